/*
 * Decides whether SSE, SSE2, 3DNow! and MMX paths may run by combining cpuid leaves, the Windows
 * version and a Direct3D registry switch. On NT the system is asked directly, except for SSE2,
 * which is read from cpuid leaf 1. On the Windows 95 family, SSE and SSE2 also need a version that
 * saves their registers on a task switch, and 3DNow! comes from the extended leaf. The MMX answer
 * from cpuid is cached in an atomic, while DisableMMX is read on every call.
 */
#include "base/processor.h"

#include <atomic>
#include <cstring>

#include "platform/api/win_core.h"

#if defined(__x86_64__) || defined(__i386__)
#include <mmintrin.h>
#endif

namespace vellomir {

namespace {

constexpr uint32_t kExtendedBaseLeaf = 0x80000000u;

// The processor's MMX answer: -1 until first asked, then 0 or 1. Atomic so that threads asking
// at once agree; they compute the same value.
std::atomic<int32_t> g_mmxAnswer{-1};

// Windows 95 family: whether the system saves the SSE registers on a task switch.
bool SystemSavesSseState(const OSVERSIONINFOA& info) {
  if (info.dwMajorVersion > 4) return true;
  // Version 4.10 passes only from build 1373 in the low word of dwBuildNumber; 4.00 never passes,
  // and 5 or later always does.
  return info.dwMajorVersion == 4 && info.dwMinorVersion >= 10 &&
         (info.dwBuildNumber & 0xFFFF) >= 1373;
}

}  // namespace

uint32_t CpuIdLeaf1Edx() {
  int regs[4] = {0, 0, 0, 0};
  CpuId(regs, 0);
  // Leaf 0 reports the highest standard leaf in EAX; when that is below 1, leaf 1 is not read.
  if (static_cast<uint32_t>(regs[0]) < 1) return 0;
  CpuId(regs, 1);
  return static_cast<uint32_t>(regs[3]);
}

uint32_t CpuIdExtendedLeaf1Edx() {
  int regs[4] = {0, 0, 0, 0};
  CpuId(regs, static_cast<int>(kExtendedBaseLeaf));
  // EAX of leaf 0x80000000 is the highest extended leaf, so it must exceed 0x80000000 before
  // 0x80000001 is read.
  if (static_cast<uint32_t>(regs[0]) <= kExtendedBaseLeaf) return 0;
  CpuId(regs, static_cast<int>(kExtendedBaseLeaf + 1));
  return static_cast<uint32_t>(regs[3]);
}

int ReadDirect3DSwitch(DWORD expectedType, LPCSTR valueName, void* data, DWORD size) {
  HKEY key = nullptr;
  if (RegOpenKeyA(HKEY_LOCAL_MACHINE, "Software\\Direct3D", &key) !=
      static_cast<LSTATUS>(ERROR_SUCCESS)) {
    return 0;
  }
  DWORD type = REG_NONE;
  DWORD bytes = size;
  const LSTATUS status =
      RegQueryValueExA(key, valueName, nullptr, &type, static_cast<BYTE*>(data), &bytes);
  RegCloseKey(key);
  return status == static_cast<LSTATUS>(ERROR_SUCCESS) && type == expectedType ? 1 : 0;
}

int IsProcessorFeatureAvailable(DWORD feature) {
  OSVERSIONINFOA info;
  std::memset(&info, 0, sizeof(info));
  // 148 is sizeof(OSVERSIONINFOA), as the static_assert checks, so GetVersionExA fills the basic
  // structure.
  info.dwOSVersionInfoSize = 148;
  static_assert(sizeof(OSVERSIONINFOA) == 148);
  if (!GetVersionExA(&info)) return 0;

  if (info.dwPlatformId == VER_PLATFORM_WIN32_NT) {
    if (feature == PF_XMMI64_INSTRUCTIONS_AVAILABLE)
      return (CpuIdLeaf1Edx() & kCpuIdEdx1Sse2) ? 1 : 0;
    return IsProcessorFeaturePresent(feature) ? 1 : 0;
  }
  if (info.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS) {
    switch (feature) {
      case PF_XMMI_INSTRUCTIONS_AVAILABLE:
        return SystemSavesSseState(info) && (CpuIdLeaf1Edx() & kCpuIdEdx1Sse) ? 1 : 0;
      case PF_XMMI64_INSTRUCTIONS_AVAILABLE:
        return SystemSavesSseState(info) && (CpuIdLeaf1Edx() & kCpuIdEdx1Sse2) ? 1 : 0;
      case PF_3DNOW_INSTRUCTIONS_AVAILABLE:
        return (CpuIdExtendedLeaf1Edx() & kCpuIdExtEdx3DNow) ? 1 : 0;
      default: return 0;
    }
  }
  return 0;
}

int IsMmxEnabled() {
  DWORD disable = 0;
  // A nonzero switch also stores 0 as the cached answer, so MMX stays off after the switch is
  // cleared, until ResetMmxAnswer.
  if (ReadDirect3DSwitch(REG_DWORD, "DisableMMX", &disable, sizeof(disable)) && disable != 0) {
    g_mmxAnswer.store(0, std::memory_order_relaxed);
    return 0;
  }
  int32_t answer = g_mmxAnswer.load(std::memory_order_relaxed);
  if (answer == -1) {
    answer = 0;
    if (CpuIdLeaf1Edx() & kCpuIdEdx1Mmx) {
#if defined(__x86_64__) || defined(__i386__)
      _mm_empty();  // leave the floating-point registers usable for the caller
#endif
      answer = 1;
    }
    g_mmxAnswer.store(answer, std::memory_order_relaxed);
  }
  return answer;
}

namespace base_testing {
void ResetMmxAnswer() { g_mmxAnswer.store(-1, std::memory_order_relaxed); }
}  // namespace base_testing

}  // namespace vellomir
