// Processor features as the toolkit's fast paths see them: the cpuid bits, the registry
// switches under HKEY_LOCAL_MACHINE "Software\Direct3D", and the combined answers for SSE,
// SSE2, 3DNow! and MMX. The math dispatch, the box filter's packed halving and the JPEG reader
// ask here, and nowhere else.
#pragma once

#include <cstdint>

#include "platform/api/win_types.h"

namespace vellomir {

// Feature bits of cpuid leaf 1 (EDX) and of the extended leaf 0x80000001 (EDX).
inline constexpr uint32_t kCpuIdEdx1Mmx = 1u << 23;
inline constexpr uint32_t kCpuIdEdx1Sse = 1u << 25;
inline constexpr uint32_t kCpuIdEdx1Sse2 = 1u << 26;
inline constexpr uint32_t kCpuIdExtEdx3DNow = 1u << 31;
inline constexpr uint32_t kCpuIdExtEdx3DNowExt = 1u << 30;
inline constexpr uint32_t kCpuIdExtEdxMmxExt = 1u << 22;

// EDX of cpuid leaf 1, or 0 when the processor has no cpuid (every register reads 0) or
// reports no leaf beyond 0.
uint32_t CpuIdLeaf1Edx();
// EDX of extended leaf 0x80000001, or 0 when the processor does not report that leaf.
uint32_t CpuIdExtendedLeaf1Edx();

// Reads one value under HKEY_LOCAL_MACHINE "Software\Direct3D" into data (at most size bytes).
// Returns 1 only when the key opens, the query succeeds and the stored type is expectedType.
int ReadDirect3DSwitch(DWORD expectedType, LPCSTR valueName, void* data, DWORD size);

// feature: PF_XMMI_INSTRUCTIONS_AVAILABLE (SSE), PF_3DNOW_INSTRUCTIONS_AVAILABLE or
// PF_XMMI64_INSTRUCTIONS_AVAILABLE (SSE2). Non-zero when the processor has the instructions and
// the operating system supports them.
int IsProcessorFeatureAvailable(DWORD feature);

// 1 when MMX code may be used, else 0. "DisableMMX" in the registry is honoured on every call;
// the processor is asked once per process (thread-safe).
int IsMmxEnabled();

namespace base_testing {
// Forgets the processor's MMX answer, so the next IsMmxEnabled() asks cpuid again.
void ResetMmxAnswer();
}  // namespace base_testing

}  // namespace vellomir
