// The operating system version and the processor's features. The version is that of the
// platform the program was written for (an NT-family system, 5.1); features come from cpuid.
#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include <cstring>
#include <functional>
#include <map>

#include "platform/runtime/core/internal.h"
#include "platform/runtime/core/testing.h"

namespace vellomir::platform::detail {
namespace {

// GetVersionExA accepts only these two values in dwOSVersionInfoSize and rejects any other as too
// small a buffer.
constexpr DWORD kOsVersionInfoSize = 148;    // sizeof(OSVERSIONINFOA) on the platform
constexpr DWORD kOsVersionInfoExSize = 156;  // the extended record, also accepted

// Holds everything the seams can change; the defaults are what GetVersionExA reports until
// SetVersion is called. An entry in features answers IsProcessorFeaturePresent without asking
// cpuid, and an empty cpuid function means the real instruction is used.
struct ProcessorState {
  DWORD platformId = VER_PLATFORM_WIN32_NT;
  DWORD major = 5;
  DWORD minor = 1;
  DWORD build = 2600;
  bool failVersion = false;
  std::map<DWORD, bool> features;  // overrides
  std::function<void(int regs[4], int leaf)> cpuid;
};

ProcessorState& State() {
  static ProcessorState state;
  return state;
}

// Fills the four registers of one cpuid leaf, with subleaf 0; on other architectures every leaf
// reads as zero.
void RealCpuId(int regs[4], int leaf) {
  regs[0] = regs[1] = regs[2] = regs[3] = 0;
#if defined(__x86_64__) || defined(__i386__)
  unsigned int uleaf = static_cast<unsigned int>(leaf);
  // Leaves beyond the processor's range read as zero rather than as whatever the processor
  // repeats for them.
  unsigned int top = __get_cpuid_max(uleaf & 0x80000000u, nullptr);
  // Passing the leaf's top bit asks for the highest leaf of the same range, basic or extended. A
  // processor that reports 0 offers none of that range.
  if (top == 0 || uleaf > top) return;
  unsigned int a, b, c, d;
  __cpuid_count(uleaf, 0, a, b, c, d);
  regs[0] = static_cast<int>(a);
  regs[1] = static_cast<int>(b);
  regs[2] = static_cast<int>(c);
  regs[3] = static_cast<int>(d);
#endif
}

// Shifting as unsigned reads bit 31 as 1 or 0 without sign extension.
bool Bit(int value, int bit) { return (static_cast<unsigned>(value) >> bit) & 1u; }

}  // namespace

// Assigning a fresh state drops the feature overrides and the fake cpuid along with the version.
void ResetProcessor() { State() = ProcessorState{}; }

}  // namespace vellomir::platform::detail

using namespace vellomir::platform::detail;

namespace vellomir::platform::testing {

void SetVersion(DWORD platformId, DWORD major, DWORD minor, DWORD build, bool fail) {
  ProcessorState& s = State();
  s.platformId = platformId;
  s.major = major;
  s.minor = minor;
  s.build = build;
  s.failVersion = fail;
}

// A later call for the same feature replaces the earlier override.
void SetProcessorFeature(DWORD feature, bool present) { State().features[feature] = present; }

void SetCpuId(std::function<void(int regs[4], int leaf)> cpuid) {
  State().cpuid = std::move(cpuid);
}

}  // namespace vellomir::platform::testing

// Registers are zeroed before a fake runs, so a fake that sets only some of them leaves the rest
// at zero.
void CpuId(int regs[4], int leaf) {
  if (State().cpuid) {
    regs[0] = regs[1] = regs[2] = regs[3] = 0;
    State().cpuid(regs, leaf);
    return;
  }
  RealCpuId(regs, leaf);
}

BOOL GetVersionExA(OSVERSIONINFOA* info) {
  ProcessorState& s = State();
  // The size is checked before the fail flag, so a bad size reports ERROR_INSUFFICIENT_BUFFER even
  // when failure was requested.
  if (!info || (info->dwOSVersionInfoSize != kOsVersionInfoSize &&
                info->dwOSVersionInfoSize != kOsVersionInfoExSize)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  if (s.failVersion) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Only the plain record's fields are filled; an extended record's tail is left alone.
  info->dwMajorVersion = s.major;
  info->dwMinorVersion = s.minor;
  info->dwBuildNumber = s.build;
  info->dwPlatformId = s.platformId;
  // The service-pack string is always returned empty.
  std::memset(info->szCSDVersion, 0, sizeof(info->szCSDVersion));
  return TRUE;
}

BOOL IsProcessorFeaturePresent(DWORD feature) {
  // An override answers without any cpuid query.
  auto it = State().features.find(feature);
  if (it != State().features.end()) return it->second ? TRUE : FALSE;
  int basic[4], ext[4];
  CpuId(basic, 0);
  int leaf1[4] = {0, 0, 0, 0};
  // Leaf 1 is read only when leaf 0 reports it. Otherwise its registers stay zero and every
  // feature drawn from it reads as absent.
  if (basic[0] >= 1) CpuId(leaf1, 1);
  CpuId(ext, static_cast<int>(0x80000000u));
  int ext1[4] = {0, 0, 0, 0};
  // Likewise, leaf 0x80000001 is read only when leaf 0x80000000 reports it. The comparison is
  // unsigned because the value has its top bit set.
  if (static_cast<unsigned>(ext[0]) >= 0x80000001u) CpuId(ext1, static_cast<int>(0x80000001u));
  switch (feature) {
    case PF_FLOATING_POINT_PRECISION_ERRATA:
    case PF_FLOATING_POINT_EMULATED: return FALSE;
    case PF_COMPARE_EXCHANGE_DOUBLE: return Bit(leaf1[3], 8);  // CX8
    case PF_MMX_INSTRUCTIONS_AVAILABLE: return Bit(leaf1[3], 23);
    case PF_XMMI_INSTRUCTIONS_AVAILABLE: return Bit(leaf1[3], 25);
    case PF_3DNOW_INSTRUCTIONS_AVAILABLE: return Bit(ext1[3], 31);
    case PF_RDTSC_INSTRUCTION_AVAILABLE: return Bit(leaf1[3], 4);
    case PF_PAE_ENABLED: return Bit(leaf1[3], 6);
    case PF_XMMI64_INSTRUCTIONS_AVAILABLE: return Bit(leaf1[3], 26);
    // Features without a case here are reported absent.
    default: return FALSE;
  }
}
