/*
 * Holds each supported character as polylines on the 4 x 6 grid and maps them into canvas pixels.
 * Letter returns a character's strokes in grid units, GlyphStrokes scales and offsets every point,
 * and TextStrokes repeats that for each character at a fixed advance. It joins all the strokes
 * into one list that a single Strokes shape can paint. O and P share their outlines with Q, R and
 * 0 through kO and kP.
 */
#include "glyphs.h"

#include <cstring>

namespace vellomir::pictures {

namespace {

using Line = std::vector<Point>;
using Glyph = std::vector<Line>;

// A closed outline: the first and last points coincide, so the stroked line has no gap, and each
// corner is cut one unit in.
const Line kO = {{1, 0}, {3, 0}, {4, 1}, {4, 5}, {3, 6}, {1, 6}, {0, 5}, {0, 1}, {1, 0}};
// Starts at the foot of the stem and ends where the bowl closes at y 3.5; R's leg starts on that
// same edge.
const Line kP = {{0, 6}, {0, 0}, {3, 0}, {4, 1}, {4, 2.5f}, {3, 3.5f}, {0, 3.5f}};

// Returns a fresh copy of the strokes. Lower case, blanks and anything else outside A-Z and 0-9
// give an empty glyph.
Glyph Letter(char c) {
  switch (c) {
    case 'A':
      return {{{0, 6}, {0, 1.5f}, {1, 0}, {3, 0}, {4, 1.5f}, {4, 6}}, {{0, 3.5f}, {4, 3.5f}}};
    case 'B':
      return {{{0, 3}, {0, 0}, {3, 0}, {4, 0.8f}, {4, 2.2f}, {3, 3}, {0, 3}},
              {{0, 3}, {0, 6}, {3, 6}, {4, 5.2f}, {4, 3.8f}, {3, 3}}};
    case 'C': return {{{4, 1}, {3, 0}, {1, 0}, {0, 1}, {0, 5}, {1, 6}, {3, 6}, {4, 5}}};
    case 'D': return {{{0, 0}, {0, 6}, {2.5f, 6}, {4, 4.5f}, {4, 1.5f}, {2.5f, 0}, {0, 0}}};
    case 'E': return {{{4, 0}, {0, 0}, {0, 6}, {4, 6}}, {{0, 3}, {3, 3}}};
    case 'F': return {{{4, 0}, {0, 0}, {0, 6}}, {{0, 3}, {3, 3}}};
    case 'G':
      return {{{4, 1},
               {3, 0},
               {1, 0},
               {0, 1},
               {0, 5},
               {1, 6},
               {3, 6},
               {4, 5},
               {4, 3.5f},
               {2.2f, 3.5f}}};
    case 'H': return {{{0, 0}, {0, 6}}, {{4, 0}, {4, 6}}, {{0, 3}, {4, 3}}};
    case 'I': return {{{1, 0}, {3, 0}}, {{2, 0}, {2, 6}}, {{1, 6}, {3, 6}}};
    case 'J': return {{{1, 0}, {4, 0}}, {{3, 0}, {3, 5}, {2, 6}, {1, 6}, {0, 5}}};
    case 'K': return {{{0, 0}, {0, 6}}, {{4, 0}, {0, 3.6f}}, {{1.4f, 2.6f}, {4, 6}}};
    case 'L': return {{{0, 0}, {0, 6}, {4, 6}}};
    case 'M': return {{{0, 6}, {0, 0}, {2, 3}, {4, 0}, {4, 6}}};
    case 'N': return {{{0, 6}, {0, 0}, {4, 6}, {4, 0}}};
    case 'O': return {kO};
    case 'P': return {kP};
    // The tail ends at y 6.2, just past the grid's bottom, so it pokes out below the ring.
    case 'Q': return {kO, {{2.5f, 4.5f}, {4, 6.2f}}};
    case 'R': return {kP, {{2, 3.5f}, {4, 6}}};
    case 'S':
      return {{{4, 1},
               {3, 0},
               {1, 0},
               {0, 1},
               {0, 2},
               {1, 3},
               {3, 3},
               {4, 4},
               {4, 5},
               {3, 6},
               {1, 6},
               {0, 5}}};
    case 'T': return {{{0, 0}, {4, 0}}, {{2, 0}, {2, 6}}};
    case 'U': return {{{0, 0}, {0, 5}, {1, 6}, {3, 6}, {4, 5}, {4, 0}}};
    case 'V': return {{{0, 0}, {2, 6}, {4, 0}}};
    case 'W': return {{{0, 0}, {1, 6}, {2, 3}, {3, 6}, {4, 0}}};
    case 'X': return {{{0, 0}, {4, 6}}, {{4, 0}, {0, 6}}};
    case 'Y': return {{{0, 0}, {2, 3}, {4, 0}}, {{2, 3}, {2, 6}}};
    case 'Z': return {{{0, 0}, {4, 0}, {0, 6}, {4, 6}}};
    // A diagonal slash through the shared ring tells zero apart from O.
    case '0': return {kO, {{3.2f, 1.2f}, {0.8f, 4.8f}}};
    case '1': return {{{0.8f, 1.2f}, {2, 0}, {2, 6}}, {{0.8f, 6}, {3.2f, 6}}};
    case '2': return {{{0, 1}, {1, 0}, {3, 0}, {4, 1}, {4, 2.2f}, {0, 6}, {4, 6}}};
    case '3':
      return {
          {{0, 1}, {1, 0}, {3, 0}, {4, 1}, {4, 2}, {3, 3}, {4, 4}, {4, 5}, {3, 6}, {1, 6}, {0, 5}},
          {{1.5f, 3}, {3, 3}}};
    case '4': return {{{3, 6}, {3, 0}, {0, 4}, {4, 4}}};
    case '5': return {{{4, 0}, {0, 0}, {0, 3}, {3, 3}, {4, 4}, {4, 5}, {3, 6}, {0, 6}}};
    case '6':
      return {{{3.5f, 0}, {1, 0}, {0, 1}, {0, 5}, {1, 6}, {3, 6}, {4, 5}, {4, 4}, {3, 3}, {0, 3}}};
    case '7': return {{{0, 0}, {4, 0}, {1.5f, 6}}};
    case '8':
      return {{{1, 3},
               {0, 2},
               {0, 1},
               {1, 0},
               {3, 0},
               {4, 1},
               {4, 2},
               {3, 3},
               {1, 3},
               {0, 4},
               {0, 5},
               {1, 6},
               {3, 6},
               {4, 5},
               {4, 4},
               {3, 3}}};
    case '9':
      return {{{4, 3}, {1, 3}, {0, 2}, {0, 1}, {1, 0}, {3, 0}, {4, 1}, {4, 5}, {3, 6}, {0.5f, 6}}};
    default: return {};
  }
}

}  // namespace

// Each grid point becomes (origin.x + x * unitX, origin.y + y * unitY). For example, with origin
// (4, 5), unitX 3 and unitY 20/6, the corner (4, 6) lands on (16, 25). Thickness is not applied
// here; it comes from the radius later given to Strokes.
std::vector<std::vector<Point>> GlyphStrokes(char c, Point origin, float unitX, float unitY) {
  Glyph glyph = Letter(c);
  for (Line& line : glyph)
    for (Point& p : line) p = {origin.x + p.x * unitX, origin.y + p.y * unitY};
  return glyph;
}

std::vector<std::vector<Point>> TextStrokes(const char* text, Point origin, float unitX,
                                            float unitY, float advance) {
  std::vector<std::vector<Point>> all;
  // Character i starts at origin.x + i * advance, so a blank or an unknown character keeps its
  // slot even though it adds no strokes.
  for (size_t i = 0; i < std::strlen(text); ++i) {
    auto glyph =
        GlyphStrokes(text[i], {origin.x + advance * static_cast<float>(i), origin.y}, unitX, unitY);
    all.insert(all.end(), glyph.begin(), glyph.end());
  }
  return all;
}

}  // namespace vellomir::pictures
