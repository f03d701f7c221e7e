#include "base/result_text.h"

#include <gtest/gtest.h>

#include <string>

namespace vellomir {
namespace {

TEST(ResultText, NamesEveryCodeTheToolkitReturns) {
  const struct {
    HRESULT code;
    const char* text;
  } cases[] = {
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
  for (const auto& c : cases) {
    EXPECT_EQ(std::string(ResultText(c.code).c_str()), c.text);
  }
}

TEST(ResultText, UnknownCodesFallBackToHex) {
  const struct {
    HRESULT code;
    const char* text;
  } cases[] = {
      {static_cast<HRESULT>(0x88760001u), "HRESULT 0x88760001"},
      {static_cast<HRESULT>(0xFFFFFFFFu), "HRESULT 0xFFFFFFFF"},
      {2, "HRESULT 0x00000002"},
      // Neighbours of known codes are not mistaken for them.
      {static_cast<HRESULT>(0x8876086Du), "HRESULT 0x8876086D"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(std::string(ResultText(c.code).c_str()), c.text);
  }
}

}  // namespace
}  // namespace vellomir
