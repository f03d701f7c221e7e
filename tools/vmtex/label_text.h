// Small lettering for labels and title lines: the game's stroke glyphs (capitals and digits)
// with a few punctuation marks, rasterised once into coverage cells and laid over RGBA pixels.
#pragma once

#include <cstdint>
#include <string_view>

namespace vellomir::vmtex {

// Pixels of one character cell (the advance) and of one line of text.
constexpr uint32_t kTextAdvance = 8;
constexpr uint32_t kTextLineHeight = 13;

// Width in pixels of `text` on one line.
inline uint32_t TextWidth(std::string_view text) {
  return static_cast<uint32_t>(text.size()) * kTextAdvance;
}

// An RGBA picture to letter on: bytes R, G, B, A per pixel, rows `rowPitch` bytes apart.
struct RgbaTarget {
  uint8_t* bits;
  uint32_t width, height, rowPitch;
};

// Draws `text` with its top-left corner at (x, y) in colour 0xRRGGBB, blending by the glyphs'
// coverage; what falls outside the target is clipped. Lower-case letters are drawn as capitals;
// characters without a glyph leave their cell empty.
void DrawText(const RgbaTarget& target, int x, int y, std::string_view text, uint32_t rgb);

}  // namespace vellomir::vmtex
