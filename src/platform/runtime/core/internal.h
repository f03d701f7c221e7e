// State shared between the units of the runtime's core (and with the window system built on
// it). Not for use outside src/platform/runtime.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/api/win32.h"

namespace vellomir::platform::detail {

// Maps an errno value to the closest Win32 error code.
DWORD ErrorFromErrno(int error);

// ASCII lower case; names of modules, registry keys and window classes compare this way.
char AsciiLower(char c);
bool SameAsciiName(const char* a, const char* b);

// UTF-16 text, one code point at a time: a surrogate pair is one code point; a lone surrogate
// (a high one without its low partner, or a low one on its own) reads as -1.
class Utf16Reader {
 public:
  Utf16Reader(const char16_t* units, size_t count) : p_(units), end_(units + count) {}
  bool Done() const { return p_ == end_; }
  int32_t Next();

 private:
  const char16_t* p_;
  const char16_t* end_;
};

// Units before the terminating zero.
size_t Utf16Length(const char16_t* units);
// UTF-8 bytes of one code point (1 to 4), and the writer of those bytes; returns the end.
size_t Utf8Length(uint32_t codePoint);
char* PutUtf8(char* out, uint32_t codePoint);
// Bytes that `count` units take as UTF-8; false when they hold a lone surrogate.
bool Utf16ToUtf8Size(const char16_t* units, size_t count, size_t* bytes);
// Writes that many bytes (no terminator). Only for text that Utf16ToUtf8Size accepted.
void Utf16ToUtf8(const char16_t* units, size_t count, char* out);

// Whether timeGetTime reads the fake clock of the test seams (waiting then moves no time).
bool FakeClockActive();
// Sleeps for about `ms` milliseconds of real time, unless the fake clock is active.
void SleepUnlessFakeClock(int ms);

// The resets of the seams. Units outside the core (the window system) add theirs once, so that
// testing::ResetAll restores whatever runtime is linked.
void ResetRegistry();
void ResetProcessor();
void ResetClock();
void AddSeamReset(void (*reset)());

}  // namespace vellomir::platform::detail
