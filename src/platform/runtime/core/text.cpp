// Text helpers of the runtime, and WideCharToMultiByte. Wide text is UTF-16; the system's ANSI
// code page is UTF-8, so every well-formed wide text converts and nothing needs a stand-in
// character. Malformed text (a lone surrogate) is refused rather than changed, so that a wide
// file name never turns into the name of a different file.
#include <cstring>

#include "platform/runtime/core/internal.h"

namespace vellomir::platform::detail {

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameAsciiName(const char* a, const char* b) {
  if (!a || !b) return false;
  for (; *a && *b; ++a, ++b)
    if (AsciiLower(*a) != AsciiLower(*b)) return false;
  return *a == *b;
}

int32_t Utf16Reader::Next() {
  uint32_t unit = *p_++;
  if (unit >= 0xD800 && unit <= 0xDBFF) {
    if (p_ != end_ && *p_ >= 0xDC00 && *p_ <= 0xDFFF) {
      uint32_t low = *p_++;
      return static_cast<int32_t>(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
    }
    return -1;
  }
  if (unit >= 0xDC00 && unit <= 0xDFFF) return -1;
  return static_cast<int32_t>(unit);
}

size_t Utf16Length(const char16_t* units) {
  size_t n = 0;
  while (units[n]) ++n;
  return n;
}

size_t Utf8Length(uint32_t cp) { return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4; }

char* PutUtf8(char* out, uint32_t cp) {
  if (cp < 0x80) {
    *out++ = static_cast<char>(cp);
  } else if (cp < 0x800) {
    *out++ = static_cast<char>(0xC0 | (cp >> 6));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    *out++ = static_cast<char>(0xE0 | (cp >> 12));
    *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    *out++ = static_cast<char>(0xF0 | (cp >> 18));
    *out++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

bool Utf16ToUtf8Size(const char16_t* units, size_t count, size_t* bytes) {
  size_t total = 0;
  for (Utf16Reader reader(units, count); !reader.Done();) {
    int32_t cp = reader.Next();
    if (cp < 0) return false;
    total += Utf8Length(static_cast<uint32_t>(cp));
  }
  *bytes = total;
  return true;
}

void Utf16ToUtf8(const char16_t* units, size_t count, char* out) {
  for (Utf16Reader reader(units, count); !reader.Done();)
    out = PutUtf8(out, static_cast<uint32_t>(reader.Next()));
}

}  // namespace vellomir::platform::detail

using namespace vellomir::platform::detail;

int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int wideCount, LPSTR multi,
                        int multiCount, LPCSTR defaultChar, BOOL* usedDefaultChar) {
  bool utf8 = codePage == CP_UTF8;
  if ((codePage != CP_ACP && !utf8) || flags != 0 || !wide || wideCount == 0 || wideCount < -1 ||
      multiCount < 0 || (multiCount > 0 && !multi) || (utf8 && (defaultChar || usedDefaultChar))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // -1: the whole zero-terminated text, terminator included.
  size_t count = wideCount == -1 ? Utf16Length(wide) + 1 : static_cast<size_t>(wideCount);
  size_t needed = 0;
  if (!Utf16ToUtf8Size(wide, count, &needed)) {
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return 0;
  }
  if (needed > 0x7FFFFFFF) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // Every code point has a UTF-8 form: the default character is never needed.
  if (usedDefaultChar) *usedDefaultChar = FALSE;
  if (multiCount == 0) return static_cast<int>(needed);
  if (needed > static_cast<size_t>(multiCount)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  Utf16ToUtf8(wide, count, multi);
  return static_cast<int>(needed);
}
