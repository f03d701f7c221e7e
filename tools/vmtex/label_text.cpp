#include "label_text.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <vector>

#include "make_pictures/canvas.h"
#include "make_pictures/glyphs.h"

namespace vellomir::vmtex {

namespace {

using pictures::Point;
using Lines = std::vector<std::vector<Point>>;

// Glyph units are a 4 x 6 grid; a unit is this many pixels, the stroke this thick, and the
// glyph sits this far inside its cell so that its round ends stay in the cell.
constexpr float kUnitX = 1.25f, kUnitY = 1.4f, kStrokeRadius = 0.6f, kMargin = 1.5f;
constexpr uint32_t kCellWidth = kTextAdvance, kCellHeight = kTextLineHeight;

// Marks the game's lettering has no use for, on the same grid.
Lines Punctuation(char c) {
  switch (c) {
    case '.': return {{{2, 6}}};
    case ',': return {{{2, 5.5f}, {1.5f, 7}}};
    case ':': return {{{2, 2}}, {{2, 5.5f}}};
    case '-': return {{{0.5f, 3}, {3.5f, 3}}};
    case '_': return {{{0, 6.5f}, {4, 6.5f}}};
    case '+': return {{{0.5f, 3}, {3.5f, 3}}, {{2, 1.5f}, {2, 4.5f}}};
    case '/': return {{{3.5f, 0}, {0.5f, 6}}};
    case '(': return {{{2.5f, 0}, {1.5f, 1.5f}, {1.5f, 4.5f}, {2.5f, 6}}};
    case ')': return {{{1.5f, 0}, {2.5f, 1.5f}, {2.5f, 4.5f}, {1.5f, 6}}};
    case '=': return {{{0.5f, 2}, {3.5f, 2}}, {{0.5f, 4}, {3.5f, 4}}};
    case '%': return {{{4, 0}, {0, 6}}, {{0.5f, 0.5f}}, {{3.5f, 5.5f}}};
    default: return {};
  }
}

using Cell = std::array<uint8_t, kCellWidth * kCellHeight>;  // coverage 0-255

Cell Rasterise(char c) {
  const Point origin{kMargin, kMargin};
  Lines lines = pictures::GlyphStrokes(c, origin, kUnitX, kUnitY);
  if (lines.empty()) {
    lines = Punctuation(c);
    for (auto& line : lines)
      for (Point& p : line) p = {origin.x + p.x * kUnitX, origin.y + p.y * kUnitY};
  }
  Cell cell{};
  if (lines.empty()) return cell;
  const pictures::Shape shape = pictures::Strokes(lines, kStrokeRadius);
  for (uint32_t y = 0; y < kCellHeight; ++y)
    for (uint32_t x = 0; x < kCellWidth; ++x) {
      // Coverage from the signed distance at the pixel centre: a one-pixel ramp at the edge.
      const float d = shape.distance(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
      cell[y * kCellWidth + x] = static_cast<uint8_t>(std::clamp(0.5f - d, 0.0f, 1.0f) * 255.0f);
    }
  return cell;
}

// Every printable character's cell, made once.
const std::array<Cell, 128>& Cells() {
  static const std::array<Cell, 128> cells = [] {
    std::array<Cell, 128> all{};
    for (int c = 33; c < 127; ++c)
      all[c] = Rasterise(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    return all;
  }();
  return cells;
}

}  // namespace

void DrawText(const RgbaTarget& target, int x, int y, std::string_view text, uint32_t rgb) {
  const std::array<Cell, 128>& cells = Cells();
  const uint8_t colour[3] = {static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8),
                             static_cast<uint8_t>(rgb)};
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 128)
      for (uint32_t row = 0; row < kCellHeight; ++row) {
        const int64_t py = int64_t{y} + row;
        if (py < 0 || py >= target.height) continue;
        for (uint32_t col = 0; col < kCellWidth; ++col) {
          const int64_t px = int64_t{x} + col;
          const uint32_t a = cells[c][row * kCellWidth + col];
          if (!a || px < 0 || px >= target.width) continue;
          uint8_t* p = target.bits + static_cast<size_t>(py) * target.rowPitch + px * 4;
          for (int k = 0; k < 3; ++k)
            p[k] = static_cast<uint8_t>((colour[k] * a + p[k] * (255 - a) + 127) / 255);
          p[3] = static_cast<uint8_t>(a + p[3] * (255 - a) / 255);
        }
      }
    x += static_cast<int>(kTextAdvance);
  }
}

}  // namespace vellomir::vmtex
