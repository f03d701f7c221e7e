// The game's letters and digits as strokes on a 4 x 6 grid (x right, y down), for the glyph
// sheet and the lettering of the screens.
#pragma once

#include <vector>

#include "canvas.h"

namespace vellomir::pictures {

// The strokes of A-Z or 0-9 placed with the grid's top-left at `origin`, one grid unit being
// `unitX` x `unitY` pixels; empty for any other character.
std::vector<std::vector<Point>> GlyphStrokes(char c, Point origin, float unitX, float unitY);

// Strokes of a whole line of text; each character advances `advance` pixels (a blank too).
std::vector<std::vector<Point>> TextStrokes(const char* text, Point origin, float unitX,
                                            float unitY, float advance);

}  // namespace vellomir::pictures
