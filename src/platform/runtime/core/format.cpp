// wsprintfA: the platform's small formatter. Conversions: %c %d %i %u %x %X %s %% (with the
// flags '-', '0', '#', a width, a precision and the size prefixes 'h', 'l' and "I64"); %S and
// %ls take a wide (UTF-16) string. Output stops at 1024 bytes, terminator included.
#include <cstdint>
#include <cstring>

#include "platform/api/win32.h"
#include "platform/runtime/core/internal.h"

namespace {

// Output writes at most kMaxOutput - 1 characters plus the terminator into its buffer, so a buffer
// given to wsprintfA may receive up to this many bytes.
constexpr int kMaxOutput = 1024;  // bytes, terminator included

// Appends characters to a caller's buffer and silently drops any that would come after the 1023rd,
// so a long result is cut short instead of running past the buffer. Finish then writes the
// terminator at the current length.
class Output {
 public:
  explicit Output(char* buffer) : buffer_(buffer) {}
  void Put(char c) {
    if (length_ < kMaxOutput - 1) buffer_[length_++] = c;
  }
  void Put(const char* s, size_t n) {
    for (size_t i = 0; i < n; ++i) Put(s[i]);
  }
  void Pad(char c, int n) {
    for (int i = 0; i < n; ++i) Put(c);
  }
  // Writes the zero after the last stored character and returns the count without it; for example,
  // 5 after "hello" has been put.
  int Finish() {
    buffer_[length_] = '\0';
    return length_;
  }

 private:
  char* buffer_;
  int length_ = 0;
};

// One conversion's flags, width and precision as parsed from the format. A precision of -1 means
// none was given, while "%.d" yields 0.
struct Field {
  bool left = false;
  bool zero = false;
  bool alternate = false;
  int width = 0;
  int precision = -1;
};

// Lays out prefix and body in a field of field.width characters; padding is the shortfall, or zero
// when the text is already wider. Spaces go before the prefix when right-aligned, zeros go between
// prefix and body, and with '-' spaces go after, so '-' wins over '0'. Example: width 6, prefix
// "-", body "42" gives padding 3, printing "   -42", "-00042" with '0', or "-42   " with '-'.
void PutPadded(Output& out, const Field& field, const char* prefix, const char* body,
               size_t length) {
  size_t prefixLength = std::strlen(prefix);
  int padding = field.width - static_cast<int>(prefixLength + length);
  if (padding < 0) padding = 0;
  if (!field.left && !field.zero) out.Pad(' ', padding);
  out.Put(prefix, prefixLength);
  if (!field.left && field.zero) out.Pad('0', padding);
  out.Put(body, length);
  if (field.left) out.Pad(' ', padding);
}

// Writes the digits least significant first, pads them with zeros up to the precision, then
// reverses them into body. Buffers of 24 suffice because a 64-bit value has at most 20 decimal or
// 16 hex digits and the minimum is capped at 20. Example: 255 in base 16 with '#' gives the digits
// "ff" and the prefix "0x".
void PutNumber(Output& out, Field field, uint64_t magnitude, bool negative, unsigned base,
               bool upper) {
  char digits[24];
  int n = 0;
  const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  while (magnitude) {
    digits[n++] = set[magnitude % base];
    magnitude /= base;
  }
  // At least one digit, unless a precision of 0 asks for none.
  int minimum = field.precision >= 0 ? field.precision : 1;
  // A precision above 20 is treated as 20, which keeps the zero padding inside the 24-byte
  // buffers.
  if (minimum > 20) minimum = 20;
  while (n < minimum) digits[n++] = '0';
  char body[24];
  for (int i = 0; i < n; ++i) body[i] = digits[n - 1 - i];
  // Once a precision is given the '0' flag is ignored, so width padding is spaces: "%08.3d" of 5
  // gives "     005". Field is a copy, so the caller's flags are unchanged.
  if (field.precision >= 0) field.zero = false;
  const char* prefix = negative ? "-" : "";
  // The prefix needs at least one digit: with '#' a zero prints "0x0", but "%#.0x" of zero prints
  // nothing at all.
  if (base == 16 && field.alternate && n > 0) prefix = upper ? "0X" : "0x";
  PutPadded(out, field, prefix, body, static_cast<size_t>(n));
}

// Appends one code point as UTF-8 (the system's ANSI code page).
void PutUtf8(Output& out, uint32_t cp) {
  // Values above 0x10FFFF and surrogate code points become '?', so each sequence written is valid
  // UTF-8. For example, 0xE9 becomes the two bytes 0xC3 0xA9.
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = '?';
  if (cp < 0x80) {
    out.Put(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.Put(static_cast<char>(0xC0 | (cp >> 6)));
    out.Put(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.Put(static_cast<char>(0xE0 | (cp >> 12)));
    out.Put(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.Put(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.Put(static_cast<char>(0xF0 | (cp >> 18)));
    out.Put(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.Put(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.Put(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace

// Copies ordinary characters and expands each '%' specification in turn: flags, width, precision,
// size prefix, then the conversion letter. Each numeric, character or string conversion consumes
// one argument. Returns the number of characters written, without the terminator.
int wvsprintfA(LPSTR buffer, LPCSTR format, va_list args) {
  // With no buffer nothing is written and 0 is returned; a null format yields an empty string.
  if (!buffer) return 0;
  Output out(buffer);
  if (!format) return out.Finish();
  for (const char* p = format; *p;) {
    if (*p != '%') {
      out.Put(*p++);
      continue;
    }
    ++p;
    Field field;
    for (;; ++p) {
      if (*p == '-')
        field.left = true;
      else if (*p == '0')
        field.zero = true;
      else if (*p == '#')
        field.alternate = true;
      else
        break;
    }
    // Widths and precisions are limited to what fits the output anyway.
    while (*p >= '0' && *p <= '9') {
      // Digits past the limit are skipped rather than multiplied in, so "%99999d" stops growing at
      // a width of 9999.
      if (field.width < kMaxOutput) field.width = field.width * 10 + (*p - '0');
      ++p;
    }
    if (*p == '.') {
      ++p;
      // A bare '.' sets the precision to 0, which lets a zero value print no digits.
      field.precision = 0;
      while (*p >= '0' && *p <= '9') {
        if (field.precision < kMaxOutput) field.precision = field.precision * 10 + (*p - '0');
        ++p;
      }
    }
    bool isShort = false, is64 = false, wide = false;
    if (*p == 'h') {
      isShort = true;
      ++p;
    } else if (*p == 'l') {
      wide = true;  // for %ls / %lc; integers are 32-bit either way
      ++p;
    } else if (p[0] == 'I' && p[1] == '6' && p[2] == '4') {
      is64 = true;
      p += 3;
    }
    char conversion = *p;
    // A format that ends inside a specification stops here, and the partial specification produces
    // no output.
    if (!conversion) break;
    ++p;
    switch (conversion) {
      case 'd':
      case 'i': {
        // Without "I64" the argument is read as an int, even with 'l'. "h" then keeps only the low
        // 16 bits as signed, so 70000 prints as 4464.
        int64_t v = is64 ? va_arg(args, long long) : va_arg(args, int);
        if (isShort) v = static_cast<short>(v);
        // Negating in unsigned arithmetic gives the magnitude even of the most negative 64-bit
        // value, which has no positive int64_t counterpart.
        uint64_t magnitude = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
        PutNumber(out, field, magnitude, v < 0, 10, false);
        break;
      }
      case 'u':
      case 'x':
      case 'X': {
        uint64_t v = is64 ? va_arg(args, unsigned long long) : va_arg(args, unsigned int);
        if (isShort) v = static_cast<unsigned short>(v);
        PutNumber(out, field, v, false, conversion == 'u' ? 10 : 16, conversion == 'X');
        break;
      }
      case 'c':
      case 'C': {
        int v = va_arg(args, int);
        // The plain form prints the low byte. With 'l' or 'C' the int is taken as a code point and
        // encoded as up to 4 UTF-8 bytes into a small local Output.
        char body[1] = {static_cast<char>(v)};
        if (wide || conversion == 'C') {
          char utf8[8];
          Output one(utf8);
          PutUtf8(one, static_cast<uint32_t>(v));
          int n = one.Finish();
          PutPadded(out, field, "", utf8, static_cast<size_t>(n));
        } else {
          PutPadded(out, field, "", body, 1);
        }
        break;
      }
      case 's':
      case 'S': {
        if (wide || conversion == 'S') {
          const WCHAR* s = va_arg(args, const WCHAR*);
          if (!s) s = u"(null)";
          // Convert first, so that the width counts output bytes. The precision counts code
          // units; a lone surrogate prints as '?'.
          size_t units = vellomir::platform::detail::Utf16Length(s);
          // Cutting at the precision can split a surrogate pair; the high half left alone then
          // reads as -1 and prints as '?'.
          if (field.precision >= 0 && units > static_cast<size_t>(field.precision))
            units = static_cast<size_t>(field.precision);
          // The converted text is capped at 1023 bytes by its own Output before any padding is
          // applied.
          char converted[kMaxOutput];
          Output conv(converted);
          for (vellomir::platform::detail::Utf16Reader reader(s, units); !reader.Done();) {
            int32_t cp = reader.Next();
            PutUtf8(conv, cp < 0 ? '?' : static_cast<uint32_t>(cp));
          }
          int n = conv.Finish();
          PutPadded(out, field, "", converted, static_cast<size_t>(n));
        } else {
          const char* s = va_arg(args, const char*);
          if (!s) s = "(null)";
          // With a precision, strnlen stops after that many bytes, so the string need not be
          // terminated within them.
          size_t n = field.precision >= 0 ? strnlen(s, static_cast<size_t>(field.precision))
                                          : std::strlen(s);
          PutPadded(out, field, "", s, n);
        }
        break;
      }
      default:
        // '%%' and anything unknown: the character itself.
        out.Put(conversion);
        break;
    }
  }
  return out.Finish();
}

// Collects the variable arguments and passes them to wvsprintfA.
int wsprintfA(LPSTR buffer, LPCSTR format, ...) {
  va_list args;
  va_start(args, format);
  int n = wvsprintfA(buffer, format, args);
  va_end(args);
  return n;
}
