// Size arithmetic that cannot wrap: every byte count computed from untrusted numbers (file
// headers, caller-supplied sizes) goes through these, against an explicit limit.
#pragma once

#include <cstdint>

namespace vellomir {

// a * b into *out when the product is at most `limit`; otherwise false and *out untouched.
inline bool CheckedMultiply(uint64_t a, uint64_t b, uint64_t limit, uint64_t* out) {
  if (a != 0 && b > limit / a) return false;
  *out = a * b;
  return true;
}

// a + b into *out when the sum is at most `limit`; otherwise false and *out untouched.
inline bool CheckedAdd(uint64_t a, uint64_t b, uint64_t limit, uint64_t* out) {
  if (a > limit || b > limit - a) return false;
  *out = a + b;
  return true;
}

}  // namespace vellomir
