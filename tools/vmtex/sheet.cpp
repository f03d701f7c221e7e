#include "sheet.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/allocation.h"
#include "base/checked_size.h"

namespace vellomir::vmtex {

namespace {

constexpr uint32_t kGap = 4;         // pixels around and between tiles
constexpr uint32_t kGlyphWidth = 3;  // pixels, one column of space follows each glyph
constexpr uint32_t kGlyphHeight = 5;
constexpr uint32_t kLabelHeight = kGlyphHeight + 3;
constexpr uint32_t kCheckerCell = 8;
constexpr uint32_t kMaxSheetBytes = 1u << 30;

// Rows of the digits 0-9 and 'x', three bits each (bit 2 is the left column).
constexpr uint8_t kGlyphs[11][kGlyphHeight] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 3, 1, 7},
    {5, 5, 7, 1, 1}, {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 2, 2},
    {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7}, {0, 5, 2, 5, 0},
};

uint32_t LabelWidth(uint32_t width, uint32_t height) {
  char label[32];
  const int n = std::snprintf(label, sizeof label, "%ux%u", width, height);
  return static_cast<uint32_t>(n) * (kGlyphWidth + 1);
}

struct Tile {
  uint32_t face, level, slice;
  uint32_t x, y, width, height;
};

class Canvas {
 public:
  bool Allocate(uint32_t width, uint32_t height) {
    uint64_t bytes;
    if (!CheckedMultiply(uint64_t{width} * 4, height, kMaxSheetBytes, &bytes)) return false;
    pixels_ = AllocateArray<uint8_t>(static_cast<size_t>(bytes));
    width_ = width;
    height_ = height;
    if (!pixels_) return false;
    for (uint32_t y = 0; y < height; ++y)
      for (uint32_t x = 0; x < width; ++x) {
        const bool dark = ((x / kCheckerCell) + (y / kCheckerCell)) & 1;
        Put(x, y, dark ? 0xC0 : 0xFF, dark ? 0xC0 : 0xFF, dark ? 0xC0 : 0xFF);
      }
    return true;
  }
  void Put(uint32_t x, uint32_t y, uint8_t r, uint8_t g, uint8_t b) {
    uint8_t* p = pixels_.get() + (size_t{y} * width_ + x) * 4;
    p[0] = r, p[1] = g, p[2] = b, p[3] = 0xFF;
  }
  // Lays an A8R8G8B8 row over the checkerboard.
  void Blend(uint32_t x, uint32_t y, const uint8_t* argb, uint32_t count) {
    uint8_t* p = pixels_.get() + (size_t{y} * width_ + x) * 4;
    for (uint32_t i = 0; i < count; ++i, p += 4, argb += 4) {
      const uint32_t a = argb[3];
      for (int c = 0; c < 3; ++c)  // file red, green, blue from memory bytes 2, 1, 0
        p[c] = static_cast<uint8_t>((argb[2 - c] * a + p[c] * (255 - a) + 127) / 255);
    }
  }
  void Text(uint32_t x, uint32_t y, const char* text) {
    for (; *text; ++text, x += kGlyphWidth + 1) {
      const int glyph = *text == 'x' ? 10 : *text - '0';
      for (uint32_t row = 0; row < kGlyphHeight; ++row)
        for (uint32_t col = 0; col < kGlyphWidth; ++col)
          if ((kGlyphs[glyph][row] >> (kGlyphWidth - 1 - col)) & 1 && x + col < width_)
            Put(x + col, y + row, 0x20, 0x20, 0x20);
    }
  }
  PngRgbaImage Image() const {
    PngRgbaImage image;
    image.bits = pixels_.get();
    image.width = width_;
    image.height = height_;
    image.rowPitch = width_ * 4;
    return image;
  }

 private:
  std::unique_ptr<uint8_t[]> pixels_;
  uint32_t width_ = 0, height_ = 0;
};

}  // namespace

HRESULT MakeSheet(const LoadedTexture& texture, ByteSink* sink) {
  const uint32_t levels = texture.texture->GetLevelCount();
  const bool volume = texture.resourceType == D3DRTYPE_VOLUMETEXTURE;
  const uint32_t faces = texture.resourceType == D3DRTYPE_CUBETEXTURE ? 6 : 1;

  // Layout: rows of tiles, each row as tall as its tallest tile plus a label.
  std::vector<Tile> tiles;
  uint32_t sheetWidth = 0, y = kGap;
  auto layRow = [&](std::vector<Tile> row) {
    uint32_t x = kGap, tallest = 0;
    for (Tile& t : row) {
      t.x = x, t.y = y;
      x += std::max(t.width, LabelWidth(t.width, t.height)) + kGap;
      tallest = std::max(tallest, t.height);
    }
    sheetWidth = std::max(sheetWidth, x);
    y += tallest + kLabelHeight + kGap;
    tiles.insert(tiles.end(), row.begin(), row.end());
  };
  for (uint32_t outer = 0; outer < (volume ? levels : faces); ++outer) {
    std::vector<Tile> row;
    if (volume) {
      LevelView view;
      const HRESULT hr = view.Lock(texture, 0, outer);
      if (FAILED(hr)) return hr;
      for (uint32_t z = 0; z < view.depth; ++z)
        row.push_back({0, outer, z, 0, 0, view.width, view.height});
    } else {
      for (uint32_t l = 0; l < levels; ++l) {
        LevelView view;
        const HRESULT hr = view.Lock(texture, outer, l);
        if (FAILED(hr)) return hr;
        row.push_back({outer, l, 0, 0, 0, view.width, view.height});
      }
    }
    layRow(std::move(row));
  }

  Canvas canvas;
  if (!canvas.Allocate(sheetWidth, y)) return E_OUTOFMEMORY;
  for (const Tile& t : tiles) {
    LevelView view;
    const HRESULT hr = view.Lock(texture, t.face, t.level);
    if (FAILED(hr)) return hr;
    if (view.desc.format != D3DFMT_A8R8G8B8) return D3DERR_INVALIDCALL;
    const auto* slice =
        static_cast<const uint8_t*>(view.desc.bits) + size_t{t.slice} * view.desc.slicePitch;
    for (uint32_t row = 0; row < t.height; ++row)
      canvas.Blend(t.x, t.y + row, slice + size_t{row} * view.desc.rowPitch, t.width);
    char label[32];
    std::snprintf(label, sizeof label, "%ux%u", t.width, t.height);
    canvas.Text(t.x, t.y + t.height + 2, label);
  }
  return WritePng(sink, canvas.Image());
}

}  // namespace vellomir::vmtex
