// Small pieces of JSON for the commands' --json output.
#pragma once

#include <string>

namespace vellomir::vmtex {

// `s` as a JSON string literal, quotes included: quote and backslash escaped, control
// characters as \u00XX; other bytes pass through (file names are UTF-8 or opaque bytes).
std::string JsonQuoted(const std::string& s);

// A number for JSON: up to 6 significant digits; `null` for NaN and the infinities, which JSON
// cannot spell.
std::string JsonNumber(double value);

}  // namespace vellomir::vmtex
