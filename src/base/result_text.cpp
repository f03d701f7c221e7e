/*
 * Turns an HRESULT into a fixed-size readable text by a linear search of a table of known codes,
 * copying the first row whose code matches. Any other value is formatted from its bits in
 * hexadecimal. The text lives in a 64-byte array inside the returned value, so snprintf truncates
 * anything longer and always terminates it.
 */
#include "base/result_text.h"

#include <cstdio>
#include <cstring>

namespace vellomir {
namespace {

struct ResultRow {
  HRESULT code;
  const char* text;
};

// Every code the toolkit, the readers and the software device return.
constexpr ResultRow kResults[] = {
    {D3D_OK, "D3D_OK: success"},
    {S_FALSE, "S_FALSE: success, nothing to do"},
    {D3DERR_INVALIDCALL, "D3DERR_INVALIDCALL: an argument is invalid"},
    {D3DERR_NOTAVAILABLE, "D3DERR_NOTAVAILABLE: not supported by the device"},
    {D3DERR_OUTOFVIDEOMEMORY, "D3DERR_OUTOFVIDEOMEMORY: out of video memory"},
    {D3DERR_DEVICELOST, "D3DERR_DEVICELOST: the device is lost"},
    {D3DERR_DEVICENOTRESET, "D3DERR_DEVICENOTRESET: the device needs a reset"},
    {D3DERR_WRONGTEXTUREFORMAT, "D3DERR_WRONGTEXTUREFORMAT: texture format not usable"},
    {E_FAIL, "E_FAIL: the operation failed"},
    {E_OUTOFMEMORY, "E_OUTOFMEMORY: out of memory"},
    {E_NOTIMPL, "E_NOTIMPL: not implemented"},
    {E_NOINTERFACE, "E_NOINTERFACE: interface not supported"},
    {E_INVALIDARG, "E_INVALIDARG: an argument is invalid"},
    {E_POINTER, "E_POINTER: a required pointer is null"},
    {TEXERR_INVALIDDATA, "TEXERR_INVALIDDATA: no image reader accepts the data"},
};

}  // namespace

ShortText ResultText(HRESULT result) {
  ShortText out{};
  for (const ResultRow& row : kResults) {
    if (row.code == result) {
      std::snprintf(out.text, sizeof out.text, "%s", row.text);
      return out;
    }
  }
  // The cast to unsigned makes %08X print a negative code's bit pattern, for example -1 as HRESULT
  // 0xFFFFFFFF.
  std::snprintf(out.text, sizeof out.text, "HRESULT 0x%08X", static_cast<unsigned>(result));
  return out;
}

}  // namespace vellomir
