// Test seams of the runtime's core: everything a test needs to run without a real clock,
// registry or particular processor. Every setter holds until the matching reset; ResetAll()
// restores the defaults of every seam of the runtime that is linked (the window system's too).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/api/win32.h"

namespace vellomir::platform::testing {

// Restores every seam to its default (real clock, empty registry, real processor, and, when
// the window system is linked, its defaults as well).
void ResetAll();

// --- Clock -------------------------------------------------------------------------------
// From now on timeGetTime() returns `ms` until changed again.
void SetFakeTime(DWORD ms);
void AdvanceFakeTime(DWORD ms);
void UseRealTime();

// --- Registry ------------------------------------------------------------------------------
void SetRegistryDword(HKEY root, const std::string& subKey, const std::string& valueName,
                      DWORD value);
// Stores a value of any type (for the wrong-type cases).
void SetRegistryValue(HKEY root, const std::string& subKey, const std::string& valueName,
                      DWORD type, const std::vector<BYTE>& data);
void ClearRegistry();

// --- Version and processor ---------------------------------------------------------------
// What GetVersionExA reports; fail makes it return FALSE.
void SetVersion(DWORD platformId, DWORD major, DWORD minor, DWORD build, bool fail = false);
// Overrides IsProcessorFeaturePresent for one feature.
void SetProcessorFeature(DWORD feature, bool present);
// Replaces the cpuid instruction; a null function restores the real one.
void SetCpuId(std::function<void(int regs[4], int leaf)> cpuid);

}  // namespace vellomir::platform::testing
