// Readable names for the result codes the toolkit and the device return, so that a program can
// say what went wrong instead of printing a bare number.
#pragma once

#include "platform/api/d3d8_types.h"
#include "platform/api/win_types.h"

namespace vellomir {

// A short text held by value: no allocation, nothing to free, safe to keep.
struct ShortText {
  char text[64];
  const char* c_str() const { return text; }
};

// "NAME: what it means", for example "D3DERR_INVALIDCALL: an argument is invalid". Codes the
// toolkit does not know come back as "HRESULT 0x1234ABCD" (success codes as well).
ShortText ResultText(HRESULT result);

}  // namespace vellomir
