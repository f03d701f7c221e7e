// Bitmap font text. The sheet holds A-M in the first row of cells, N-Z in the second and 0-9
// in the third; a cell is 20 x 30 pixels.
#include "game/bitmap_text.h"

namespace vellomir {
namespace {

constexpr D3DCOLOR kOpaqueWhite = 0xFFFFFFFF;
constexpr int kLettersPerRow = 13;
constexpr char kLineFeed = 10;
constexpr char kBlank = 32;

// The cell of a glyph character (A-Z or 0-9).
RECT GlyphCell(char c) {
  int column, row;
  if (c >= '0' && c <= '9') {
    column = c - '0';
    row = 2;
  } else {
    column = (c - 'A') % kLettersPerRow;
    row = (c - 'A') / kLettersPerRow;
  }
  return RECT{column * kGlyphWidth, row * kGlyphHeight, column * kGlyphWidth + kGlyphWidth,
              row * kGlyphHeight + kGlyphHeight};
}

}  // namespace

bool DrawBitmapText(SpriteBatch* batch, IDirect3DTexture8* font, char* text, float x, float y) {
  if (!batch) return false;
  batch->Begin();
  int column = 0;
  int lineOffset = 0;
  for (char* p = text; *p != 0; ++p) {
    if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 'a' + 'A');
    const char c = *p;
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
      const RECT cell = GlyphCell(c);
      const Vec2 at{x + static_cast<float>(column * kGlyphWidth),
                    y + static_cast<float>(lineOffset)};
      batch->Draw(font, &cell, nullptr, nullptr, 0.0f, &at, kOpaqueWhite);
      ++column;
    } else if (c == kLineFeed) {
      lineOffset += kGlyphHeight;
      column = 0;
    } else if (c == kBlank) {
      ++column;
    } else {
      batch->End();
      return false;
    }
  }
  batch->End();
  return true;
}

}  // namespace vellomir
