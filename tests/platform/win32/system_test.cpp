// Formatted output, the registry, the version and processor answers, and the module table.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstring>
#include <string>

#include "platform/api/win32.h"
#include "platform/runtime/core/modules.h"
#include "platform/runtime/win32/testing.h"

namespace {

namespace t = vellomir::platform::testing;

// --- wsprintfA -------------------------------------------------------------------------------

std::string Format(const char* format, ...) {
  // The buffer is larger than the 1024-byte output limit, and filling it with '!' means a byte
  // counts as the end of the text only if wvsprintfA wrote that zero itself.
  char buffer[1100];
  std::memset(buffer, '!', sizeof buffer);
  va_list args;
  va_start(args, format);
  // The va_list form lets this helper forward its own variadic arguments; va_end has to run before
  // the buffer is returned.
  int n = wvsprintfA(buffer, format, args);
  va_end(args);
  // The return value counts the characters written without the terminator, so it must equal strlen
  // of the result.
  EXPECT_EQ(static_cast<size_t>(n), std::strlen(buffer));
  return buffer;
}

TEST(WsprintfTest, Conversions) {
  EXPECT_EQ(Format("SCORE %d", 0), "SCORE 0");
  EXPECT_EQ(Format("SCORE %d", 123456), "SCORE 123456");
  // Written as -2147483647 - 1 because the literal 2147483648 does not fit in an int; %d must
  // print the int minimum.
  EXPECT_EQ(Format("%d|%i", -2147483647 - 1, -5), "-2147483648|-5");
  EXPECT_EQ(Format("%u", 4294967295u), "4294967295");
  // %#x adds the 0x prefix, and for 255 it gives "0xff" in lower case.
  EXPECT_EQ(Format("%x %X %#x", 0xBEEFu, 0xBEEFu, 255u), "beef BEEF 0xff");
  EXPECT_EQ(Format("%c%c%%", 'o', 'k'), "ok%");
  // A null %s argument prints "(null)" instead of being read.
  EXPECT_EQ(Format("[%s] [%s]", "texture/char.dds", static_cast<const char*>(nullptr)),
            "[texture/char.dds] [(null)]");
  // %05d on -42 puts the sign first and pads with zeros to width 5, giving "-0042"; %.3d on 7 pads
  // the digits to precision 3, giving "007".
  EXPECT_EQ(Format("[%5d][%-5d][%05d][%.3d]", 42, 42, -42, 7), "[   42][42   ][-0042][007]");
  // A width pads a short string on the left, or on the right with '-'; %.2s stops after two
  // characters.
  EXPECT_EQ(Format("[%6s][%-6s][%.2s]", "ab", "ab", "abcdef"), "[    ab][ab    ][ab]");
  // %hd keeps only 16 bits, so 70000 - 65536 = 4464; %I64 reads a 64-bit argument.
  EXPECT_EQ(Format("%hd %I64d %I64u", 70000, -5000000000LL, 18446744073709551615ULL),
            "4464 -5000000000 18446744073709551615");
  // %S and %ls take UTF-16 text and write UTF-8, so U+00E9 becomes the two bytes C3 A9.
  EXPECT_EQ(Format("%S|%ls", u"wide", u"\u00e9"), "wide|\xC3\xA9");
  // Wide strings are UTF-16: a pair is one character, a lone surrogate prints as '?'.
  EXPECT_EQ(Format("%S|%S", u"\xD83C\xDFAE",
                   u"a\xDC00"
                   u"b"),
            "\xF0\x9F\x8E\xAE|a?b");
  // No argument is passed, and none is consumed for the unknown %q.
  EXPECT_EQ(Format("%q"), "q");  // unknown conversions print their character
}

TEST(WsprintfTest, OutputStopsAt1024BytesWithTerminator) {
  std::string long_text(2000, 'z');
  char buffer[1100];
  std::memset(buffer, '!', sizeof buffer);
  // The full text would be 2005 characters; output stops at 1023 characters, the terminator takes
  // index 1023, and the return value is 1023.
  EXPECT_EQ(wsprintfA(buffer, "%s tail", long_text.c_str()), 1023);
  EXPECT_EQ(buffer[1023], '\0');
  EXPECT_EQ(buffer[1024], '!');  // nothing written past the limit
  // A huge width is cut at the same limit.
  EXPECT_EQ(wsprintfA(buffer, "%99999d", 1), 1023);
}

// --- Registry ------------------------------------------------------------------------------

class RegistryTest : public ::testing::Test {
 protected:
  // Resetting both before and after keeps registry values, fake time and other seam state from
  // leaking from one test into the next.
  void SetUp() override { t::ResetAll(); }
  void TearDown() override { t::ResetAll(); }
};

TEST_F(RegistryTest, MissingKeyAndValueAreNotFound) {
  HKEY key = nullptr;
  // Before any value is set the key does not exist, and the out handle is left null.
  EXPECT_EQ(RegOpenKeyA(HKEY_LOCAL_MACHINE, "Software\\Direct3D", &key),
            static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(key, nullptr);
  // Setting a value also creates the key path it lives under, so the same open now succeeds.
  t::SetRegistryDword(HKEY_LOCAL_MACHINE, "Software\\Direct3D", "DisableMMX", 1);
  ASSERT_EQ(RegOpenKeyA(HKEY_LOCAL_MACHINE, "Software\\Direct3D", &key), 0);
  DWORD type = 0, data = 0, size = 4;
  // The key is present but this value name was never set.
  EXPECT_EQ(
      RegQueryValueExA(key, "DisablePSGP", nullptr, &type, reinterpret_cast<BYTE*>(&data), &size),
      static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(RegCloseKey(key), 0);
  // A handle is invalid after its first close, so a second close is rejected.
  EXPECT_EQ(RegCloseKey(key), static_cast<LSTATUS>(ERROR_INVALID_HANDLE));
  // The same path under another root is another key.
  EXPECT_EQ(RegOpenKeyA(HKEY_CURRENT_USER, "Software\\Direct3D", &key),
            static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND));
}

TEST_F(RegistryTest, ReadsValuesCaseInsensitivelyWithTypeAndSize) {
  // Four distinct bytes, so a swapped byte order or a truncated read would show in the value.
  t::SetRegistryDword(HKEY_LOCAL_MACHINE, "Software\\Direct3D", "DisablePSGP", 0x01020304);
  // A REG_SZ value stored as four bytes, the terminator included.
  t::SetRegistryValue(HKEY_LOCAL_MACHINE, "Software\\Direct3D", "DisableMMX", REG_SZ,
                      {'1', '2', '3', 0});
  HKEY software = nullptr, key = nullptr;
  // Key names match case-insensitively, so "SOFTWARE" finds the path that was set as "Software".
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE", 0, KEY_READ, &software), 0);
  ASSERT_EQ(RegOpenKeyA(software, "direct3d", &key), 0);  // relative to an open key

  // size goes in as the buffer's capacity and comes out as the value's length in bytes.
  DWORD type = 0, value = 0, size = sizeof value;
  ASSERT_EQ(
      RegQueryValueExA(key, "disablepsgp", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size),
      0);
  EXPECT_EQ(type, REG_DWORD);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(value, 0x01020304u);

  // A value of another type reads as what it is; a short buffer gets the needed size.
  BYTE small[2];
  // A 2-byte buffer is too small for the 4-byte string: the call fails with ERROR_MORE_DATA, yet
  // still reports the type and sets size to the 4 bytes needed.
  size = sizeof small;
  EXPECT_EQ(RegQueryValueExA(key, "DisableMMX", nullptr, &type, small, &size),
            static_cast<LSTATUS>(ERROR_MORE_DATA));
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(size, 4u);
  size = 0;
  // With no data pointer the call only measures the value, and it succeeds.
  EXPECT_EQ(RegQueryValueExA(key, "DisableMMX", nullptr, nullptr, nullptr, &size), 0);
  EXPECT_EQ(size, 4u);
  // A data buffer without a size pointer is refused, since its capacity is unknown.
  EXPECT_EQ(RegQueryValueExA(key, "DisableMMX", nullptr, nullptr, small, nullptr),
            static_cast<LSTATUS>(ERROR_INVALID_PARAMETER));
  RegCloseKey(key);
  RegCloseKey(software);

  // ClearRegistry removes keys as well as values, so the path cannot be opened again.
  t::ClearRegistry();
  EXPECT_EQ(RegOpenKeyA(HKEY_LOCAL_MACHINE, "Software\\Direct3D", &key),
            static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND));
}

// --- Version and processor ------------------------------------------------------------------

class ProcessorTest : public RegistryTest {};

TEST_F(ProcessorTest, VersionDefaultsToNt51AndFollowsTheSeam) {
  OSVERSIONINFOA info{};
  // GetVersionExA checks this size field before filling the record; 148 is accepted here and 100
  // is refused below.
  info.dwOSVersionInfoSize = 148;
  ASSERT_TRUE(GetVersionExA(&info));
  EXPECT_EQ(info.dwPlatformId, VER_PLATFORM_WIN32_NT);
  EXPECT_EQ(info.dwMajorVersion, 5u);
  EXPECT_EQ(info.dwMinorVersion, 1u);

  info.dwOSVersionInfoSize = 100;  // a record of the wrong size is refused
  EXPECT_FALSE(GetVersionExA(&info));

  info.dwOSVersionInfoSize = 148;
  // The seam replaces the platform, major, minor and build numbers that GetVersionExA reports.
  t::SetVersion(VER_PLATFORM_WIN32_WINDOWS, 4, 10, 1998);
  ASSERT_TRUE(GetVersionExA(&info));
  EXPECT_EQ(info.dwPlatformId, VER_PLATFORM_WIN32_WINDOWS);
  EXPECT_EQ(info.dwMinorVersion, 10u);
  EXPECT_EQ(info.dwBuildNumber, 1998u);
  // With fail set, the call returns FALSE whatever the record holds.
  t::SetVersion(VER_PLATFORM_WIN32_NT, 5, 1, 2600, /*fail=*/true);
  EXPECT_FALSE(GetVersionExA(&info));
}

TEST_F(ProcessorTest, FeaturesFollowCpuIdAndOverrides) {
  // A processor with MMX, SSE and SSE2 (leaf 1 EDX bits 23, 25, 26) and 3DNow! (extended leaf
  // 0x80000001 EDX bit 31).
  t::SetCpuId([](int regs[4], int leaf) {
    // Compared as unsigned, because extended leaves such as 0x80000000 are negative as int.
    unsigned l = static_cast<unsigned>(leaf);
    // Leaf 0 EAX gives the highest standard leaf, so leaf 1 may be read.
    if (l == 0) regs[0] = 1;
    if (l == 1) regs[3] = (1 << 23) | (1 << 25) | (1 << 26);
    // Leaf 0x80000000 EAX gives the highest extended leaf; 0x80000001 must be covered before its
    // 3DNow! bit counts.
    if (l == 0x80000000u) regs[0] = static_cast<int>(0x80000001u);
    // EDX bit 31 alone, which is 0x80000000.
    if (l == 0x80000001u) regs[3] = static_cast<int>(0x80000000u);
  });
  int regs[4];
  // CpuId goes through the installed stub, so leaf 1 EDX holds exactly the three bits set above.
  CpuId(regs, 1);
  EXPECT_EQ(regs[3], (1 << 23) | (1 << 25) | (1 << 26));
  EXPECT_TRUE(IsProcessorFeaturePresent(PF_MMX_INSTRUCTIONS_AVAILABLE));
  EXPECT_TRUE(IsProcessorFeaturePresent(PF_XMMI_INSTRUCTIONS_AVAILABLE));
  EXPECT_TRUE(IsProcessorFeaturePresent(PF_XMMI64_INSTRUCTIONS_AVAILABLE));
  EXPECT_TRUE(IsProcessorFeaturePresent(PF_3DNOW_INSTRUCTIONS_AVAILABLE));
  // Floating-point emulation does not follow from any of these bits and reads false.
  EXPECT_FALSE(IsProcessorFeaturePresent(PF_FLOATING_POINT_EMULATED));

  // An explicit override wins over what cpuid reports.
  t::SetProcessorFeature(PF_3DNOW_INSTRUCTIONS_AVAILABLE, false);
  EXPECT_FALSE(IsProcessorFeaturePresent(PF_3DNOW_INSTRUCTIONS_AVAILABLE));

  // A processor without cpuid reads zero everywhere.
  t::SetProcessorFeature(PF_XMMI64_INSTRUCTIONS_AVAILABLE, true);
  // The stub writes nothing, so every register stays zero and SSE reads absent; the XMMI64
  // override set just before still answers true.
  t::SetCpuId([](int[4], int) {});
  EXPECT_FALSE(IsProcessorFeaturePresent(PF_XMMI_INSTRUCTIONS_AVAILABLE));
  EXPECT_TRUE(IsProcessorFeaturePresent(PF_XMMI64_INSTRUCTIONS_AVAILABLE));  // overridden
}

#if defined(__x86_64__)
TEST_F(ProcessorTest, RealCpuIdOnThisMachine) {
  int regs[4];
  CpuId(regs, 0);
  // Leaf 0 EAX is the highest standard leaf the processor supports.
  EXPECT_GE(regs[0], 1);  // every x86-64 processor has leaf 1
  CpuId(regs, 1);
  EXPECT_NE(regs[3] & (1 << 26), 0);  // and SSE2
  EXPECT_TRUE(IsProcessorFeaturePresent(PF_XMMI64_INSTRUCTIONS_AVAILABLE));
  // A leaf above the reported maximum is answered with zeros here rather than by the hardware.
  CpuId(regs, 0x7FFFFFFF);  // far beyond the range: zeros
  EXPECT_EQ(regs[0] | regs[1] | regs[2] | regs[3], 0);
}
#endif

// --- Modules --------------------------------------------------------------------------------

int muteCalls = 0;
// Set by the exported stub, so the test can see that a call through GetProcAddress reached this
// function.
int lastMute = -1;
void DebugSetMuteStub(int mute) {
  ++muteCalls;
  lastMute = mute;
}

TEST(ModulesTest, RegisteredModulesAreFoundCaseInsensitively) {
  // Clearing the last error first shows that ERROR_MOD_NOT_FOUND comes from this lookup.
  SetLastError(0);
  EXPECT_EQ(GetModuleHandleA("d3d8test.dll"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
  // LoadLibraryA only finds registered modules, so an unregistered name gives null.
  EXPECT_EQ(LoadLibraryA("d3d8test.dll"), nullptr);  // nothing is loaded from disk

  // RegisterModule takes the module name and a table of export names with their addresses, and
  // returns the handle that later lookups give back.
  HMODULE registered = vellomir::platform::RegisterModule(
      "D3D8TEST.DLL", {{"DebugSetMute", vellomir::platform::ExportAddress(&DebugSetMuteStub)}});
  ASSERT_NE(registered, nullptr);
  EXPECT_EQ(GetModuleHandleA("d3d8test.dll"), registered);
  // Lookups ignore case and a directory part, and treat a missing ".dll" as present; only a
  // different base name such as "d3d8testd" fails.
  EXPECT_EQ(GetModuleHandleA("d3d8test"), registered);  // ".dll" is implied
  EXPECT_EQ(GetModuleHandleA("C:\\Windows\\System32\\D3d8Test.dll"), registered);
  EXPECT_EQ(GetModuleHandleA("d3d8testd.dll"), nullptr);
  EXPECT_EQ(LoadLibraryA("d3d8test.dll"), registered);

  // ProcAs casts the untyped export address back to the stub's function type.
  auto mute = vellomir::platform::ProcAs<void(int)>(GetProcAddress(registered, "DebugSetMute"));
  ASSERT_NE(mute, nullptr);
  mute(1);
  EXPECT_EQ(muteCalls, 1);
  EXPECT_EQ(lastMute, 1);
  // Export names, unlike module names, must match exactly.
  EXPECT_EQ(GetProcAddress(registered, "debugsetmute"), nullptr);  // export names are exact
  EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);

  // FreeLibrary reports success but leaves the module registered; only UnregisterModule removes
  // it.
  EXPECT_TRUE(FreeLibrary(registered));
  EXPECT_EQ(GetModuleHandleA("d3d8test.dll"), registered);  // still linked in
  vellomir::platform::UnregisterModule("d3d8test.dll");
  EXPECT_EQ(GetModuleHandleA("d3d8test.dll"), nullptr);
  // After unregistering, the old handle no longer resolves any export.
  EXPECT_EQ(GetProcAddress(registered, "DebugSetMute"), nullptr);
  // A null name asks for the handle of the running program.
  EXPECT_NE(GetModuleHandleA(nullptr), nullptr);  // the program itself
}

}  // namespace
