#include "base/result_text.h"

#include <gtest/gtest.h>

#include <string>

namespace vellomir {
namespace {

// Each code comes back under its own name, followed by a few words of explanation; the words
// are free to change, the name is what a reader searches logs for.
TEST(ResultText, NamesEveryCodeTheToolkitReturns) {
  const struct {
    HRESULT code;
    const char* name;
  } cases[] = {
      {D3D_OK, "D3D_OK"},
      {S_FALSE, "S_FALSE"},
      {D3DERR_INVALIDCALL, "D3DERR_INVALIDCALL"},
      {D3DERR_NOTAVAILABLE, "D3DERR_NOTAVAILABLE"},
      {D3DERR_OUTOFVIDEOMEMORY, "D3DERR_OUTOFVIDEOMEMORY"},
      {D3DERR_DEVICELOST, "D3DERR_DEVICELOST"},
      {D3DERR_DEVICENOTRESET, "D3DERR_DEVICENOTRESET"},
      {D3DERR_WRONGTEXTUREFORMAT, "D3DERR_WRONGTEXTUREFORMAT"},
      {E_FAIL, "E_FAIL"},
      {E_OUTOFMEMORY, "E_OUTOFMEMORY"},
      {E_NOTIMPL, "E_NOTIMPL"},
      {E_NOINTERFACE, "E_NOINTERFACE"},
      {E_INVALIDARG, "E_INVALIDARG"},
      {E_POINTER, "E_POINTER"},
      {TEXERR_INVALIDDATA, "TEXERR_INVALIDDATA"},
  };
  for (const auto& c : cases) {
    const std::string text = ResultText(c.code).c_str();
    const std::string prefix = std::string(c.name) + ": ";
    EXPECT_EQ(text.substr(0, prefix.size()), prefix) << text;
    EXPECT_GT(text.size(), prefix.size() + 3) << text;  // some words follow the name
  }
  EXPECT_EQ(std::string(ResultText(D3DERR_INVALIDCALL).c_str()),
            "D3DERR_INVALIDCALL: an argument is invalid");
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
