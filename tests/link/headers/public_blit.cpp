// A program of the build tree written against the public surface: <vellomir/...> through the
// libraries' targets, next to an internal header of the same libraries (the build tree's public
// headers forward to the very files the libraries use, so the two roots mix without
// redefinitions). Converts a small picture with the free Blit and checks every pixel; exits
// non-zero and says why on any difference.
#include <vellomir/blit/blit.h>
#include <vellomir/toolkit.h>

#include <cstdint>
#include <cstdio>

#include "pixel/format_layout.h"

namespace {

int Fail(const char* what, HRESULT hr) {
  std::fprintf(stderr, "%s: %s\n", what, vellomir::ResultText(hr).c_str());
  return 1;
}

}  // namespace

int main() {
  // 4x2 ARGB: red, green, blue, white / black, grey, yellow, cyan; each survives 5-6-5 exactly
  // or by its known truncation.
  const uint32_t argb[8] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF,
                            0xFF000000, 0xFF808080, 0xFFFFFF00, 0xFF00FFFF};
  const uint16_t expected[8] = {0xF800, 0x07E0, 0x001F, 0xFFFF, 0x0000, 0x8410, 0xFFE0, 0x07FF};
  uint16_t rgb565[8] = {};
  const D3DBOX whole = {0, 0, 4, 2, 0, 1};
  vellomir::ImageDesc source{
      const_cast<uint32_t*>(argb), D3DFMT_A8R8G8B8, 16, 0, whole, whole, 0, 0, nullptr};
  vellomir::ImageDesc destination{rgb565, D3DFMT_R5G6B5, 8, 0, whole, whole, 0, 0, nullptr};

  HRESULT hr = vellomir::Blit(destination, source, vellomir::FilterNone);
  if (hr != D3D_OK) return Fail("Blit to R5G6B5", hr);
  for (int i = 0; i < 8; ++i) {
    if (rgb565[i] != expected[i]) {
      std::fprintf(stderr, "pixel %d: 0x%04X, expected 0x%04X\n", i, rgb565[i], expected[i]);
      return 1;
    }
  }
  // The refusals reach the program as results, before anything is written.
  hr = vellomir::Blit(destination, source, vellomir::FilterBox + 1);
  if (hr != D3DERR_INVALIDCALL) return Fail("Blit with an invalid filter", hr);
  if (vellomir::GetFormatLayout(D3DFMT_R5G6B5).blockBytes != 2) {
    std::fprintf(stderr, "%s has no 2-byte layout\n", vellomir::FormatName(D3DFMT_R5G6B5).c_str());
    return 1;
  }
  std::printf("public Blit: 8 pixels as expected\n");
  return 0;
}
