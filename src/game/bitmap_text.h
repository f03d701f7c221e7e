// Text drawn from the glyph sheet: one sprite per character.
#pragma once

#include "platform/api/d3d8.h"
#include "sprite/sprite_batch.h"

namespace vellomir {

// Glyph cells on the sheet, in pixels.
constexpr int kGlyphWidth = 20;
constexpr int kGlyphHeight = 30;

// Draws `text` with its first cell's top-left corner at (x, y) in window pixels, through
// `batch` from the glyph sheet `font`. Lower-case letters are upper-cased in place; a line feed
// starts the next line 30 pixels down; a blank leaves its cell empty. Stops at the first
// character without a glyph (anything but A-Z, 0-9, line feed and blank), keeping what was
// drawn before it. True when the whole string was drawn; false at such a character, or when
// there is no batch to draw with (then nothing is touched).
bool DrawBitmapText(SpriteBatch* batch, IDirect3DTexture8* font, char* text, float x, float y);

}  // namespace vellomir
