/*
 * Escapes strings and formats numbers for the commands' hand-built JSON output.
 */
#include "json_text.h"

#include <cmath>
#include <cstdio>

namespace vellomir::vmtex {

std::string JsonQuoted(const std::string& s) {
  std::string out = "\"";
  for (const char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", static_cast<unsigned>(c));
      out += esc;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string JsonNumber(double value) {
  if (!std::isfinite(value)) return "null";
  char text[32];
  // %.6g keeps 6 significant digits: 1.0/3 gives 0.333333, and 1e20 gives 1e+20.
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

}  // namespace vellomir::vmtex
