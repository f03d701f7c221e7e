/*
 * Paints the six pictures by building shapes and shaders and layering them on a Canvas in
 * painter's order, so each later Fill covers what lies under it. Each Paint helper draws a figure
 * in its own coordinate box through a Place. The same figure can then be drawn full size for its
 * own picture or scaled into the screens. Finish resolves the canvas against the background that
 * the picture's colour key removes. Irregular parts take their values from seeded Jitter
 * sequences, so every run paints the same pixels as long as the order of calls stays the same.
 */
#include "pictures.h"

#include <cmath>
#include <cstring>

#include "canvas.h"
#include "glyphs.h"

namespace vellomir::pictures {

namespace {

// 3 x 3 = 9 samples per pixel; the glyph sheet uses 4 per axis instead.
constexpr int kSamples = 3;  // per axis, per pixel

const Rgb kInk = FromHex(0x2A1A14);  // outlines: dark, never the black of a key
const Rgb kBlack = {0, 0, 0};
const Rgb kWhite = {1, 1, 1};
// The falling object's background: full red and green, no blue.
const Rgb kYellowKey = {1, 1, 0};

// Places a drawing made for a box at (0, 0) into the canvas at `origin`, `scale` times its size.
struct Place {
  Point origin;
  float scale;
  // With origin (438, 312) and scale 0.55, the explosion's centre (122, 106) lands at (505.1,
  // 370.3).
  Point operator()(float x, float y) const { return {origin.x + x * scale, origin.y + y * scale}; }
  float operator()(float length) const { return length * scale; }
};

// Deterministic jitter for the irregular shapes.
struct Jitter {
  uint32_t state;
  float Next() {  // 0..1
    // A linear congruential step that wraps modulo 2^32 through unsigned overflow. Bits 8..23
    // divided by 65535 give 0..1 inclusive. Every call advances state, so adding or reordering
    // draws changes every later shape.
    state = state * 1103515245u + 12345u;
    return static_cast<float>((state >> 8) & 0xFFFF) / 65535.0f;
  }
};

std::vector<Point> Star(Point c, float outerX, float outerY, float inner, int spikes,
                        Jitter& jitter, float turn = 0.0f) {
  std::vector<Point> points;
  // Makes 2 * spikes vertices at steps of pi / spikes, starting at angle turn. Even vertices are
  // tips at 0.8..1.0 of the outer radii; odd ones are valleys at inner times 0.85..1.15 of them.
  // Each vertex draws one jitter value.
  for (int i = 0; i < spikes * 2; ++i) {
    const float angle = turn + static_cast<float>(i) * 3.14159265f / static_cast<float>(spikes);
    const float r =
        (i % 2 == 0) ? 0.8f + 0.2f * jitter.Next() : inner * (0.85f + 0.3f * jitter.Next());
    points.push_back({c.x + std::cos(angle) * outerX * r, c.y + std::sin(angle) * outerY * r});
  }
  return points;
}

// The upper half of an ellipse closed by its horizontal diameter.
std::vector<Point> Dome(Point c, float rx, float ry) {
  std::vector<Point> points;
  for (int i = 0; i <= 24; ++i) {
    // 25 points with angles from pi to 2 pi form the upper half, since y points down. Closing the
    // polygon joins (c.x + rx, c.y) back to (c.x - rx, c.y), which gives the flat side.
    const float angle = 3.14159265f + static_cast<float>(i) * 3.14159265f / 24.0f;
    points.push_back({c.x + std::cos(angle) * rx, c.y + std::sin(angle) * ry});
  }
  return points;
}

// Bold lettering: a soft shadow, a dark rim and a gradient fill, one glyph at a time.
void Lettering(Canvas& canvas, const char* text, Point origin, float unitX, float unitY,
               float advance, float stroke, float rim, Rgb top, Rgb bottom, Rgb rimColour,
               float shadow) {
  // Six grid units; the shared gradient spans this height from origin.y.
  const float height = unitY * 6.0f;
  for (size_t i = 0; i < std::strlen(text); ++i) {
    const Point at{origin.x + advance * static_cast<float>(i), origin.y};
    auto strokes = GlyphStrokes(text[i], at, unitX, unitY);
    if (strokes.empty()) continue;
    // The shadow is grown by rim, like the rim painted after it, so only its offset edge stays
    // visible.
    if (shadow > 0) {
      auto shifted = GlyphStrokes(text[i], {at.x + shadow, at.y + shadow}, unitX, unitY);
      canvas.Fill(Strokes(shifted, stroke), Flat(FromHex(0xB8B4C8)), rim);
    }
    const Shape shape = Strokes(strokes, stroke);
    // Painted grown by rim, then covered by the same shape ungrown, which leaves a band of width
    // rim.
    canvas.Fill(shape, Flat(rimColour), rim);
    // The gradient is tied to origin.y rather than to each stroke, so every letter of a line has
    // the same colour at a given height.
    const Shader gradient = Vertical(top, bottom, origin.y, origin.y + height);
    // A lighter band along the upper edge of each stroke gives the letters some relief.
    canvas.Fill(shape, [=](float x, float y, float d) {
      const Rgb base = gradient(x, y, d);
      // d is 0 on the boundary and grows more negative inward. With stroke 8, edge is 1 at d 0,
      // 0.5 at d -2.4 and 0 from d -4.8 on, so the lightening fades within 0.6 * stroke of every
      // edge.
      const float edge = std::fmax(0.0f, 1.0f + d / (stroke * 0.6f));
      return Mix(base, kWhite, 0.25f * edge);
    });
  }
}

// Drawn in a 188 x 216 box from back to front: legs, arms, body, chest star, head, cap and face,
// each part overlapping the outline of the part before.
void PaintPlayer(Canvas& c, Place p) {
  const Rgb skin = FromHex(0xFFD3A8), shirt = FromHex(0x3C78DC), pants = FromHex(0x34345E);
  const Rgb shoe = FromHex(0x8A4A22), cap = FromHex(0xE23C2C), eye = FromHex(0x1E1E3A);
  // The outline width scales with the Place: 3 pixels at full size, 2.4 on the title screen.
  const float ink = p(3.0f);
  // Legs and shoes.
  for (float side : {-1.0f, 1.0f}) {
    // side -1 and 1 mirror each pair about x 94, the body's centre line.
    const float x = 94.0f + side * 19.0f;
    c.Outlined(Capsule(p(x, 160), p(x + side * 5.0f, 196), p(13)), Lit(pants, p(x, 178), p(24)),
               ink, kInk);
    c.Outlined(Ellipse(p(x + side * 9.0f, 203), p(21), p(10)),
               Lit(shoe, p(x + side * 9.0f, 203), p(21)), ink, kInk);
  }
  // Arms and hands.
  for (float side : {-1.0f, 1.0f}) {
    c.Outlined(Capsule(p(94 + side * 40, 112), p(94 + side * 64, 148), p(11)),
               Lit(shirt, p(94 + side * 52, 130), p(24)), ink, kInk);
    c.Outlined(Circle(p(94 + side * 66, 153), p(12)), Lit(skin, p(94 + side * 66, 153), p(12)), ink,
               kInk);
  }
  // Body with a star on the chest.
  c.Outlined(RoundedBox(p(52, 98).x, p(52, 98).y, p(136, 172).x, p(136, 172).y, p(22)),
             Lit(shirt, p(94, 135), p(48)), ink, kInk);
  // The band has no outline of its own and lies inside the body's box, so the body's outline still
  // frames it.
  c.Fill(RoundedBox(p(52, 156).x, p(52, 156).y, p(136, 166).x, p(136, 166).y, p(3)),
         Flat(FromHex(0x2A2A48)));
  std::vector<Point> star;
  for (int i = 0; i < 10; ++i) {
    // Ten vertices, starting straight up (-pi/2) at steps of pi/5 and alternating radius 17 and
    // 7.5, make a five-pointed star about (94, 128).
    const float angle = -1.5707963f + static_cast<float>(i) * 3.14159265f / 5.0f;
    const float r = (i % 2 == 0) ? 17.0f : 7.5f;
    star.push_back(p(94 + std::cos(angle) * r, 128 + std::sin(angle) * r));
  }
  c.Outlined(Polygon(star), Lit(FromHex(0xFFD23C), p(94, 128), p(17)), p(2), kInk);
  // Head, cap and face.
  c.Outlined(Circle(p(94, 60), p(42)), Lit(skin, p(94, 60), p(42), 0.2f), ink, kInk);
  // The cap follows the head so it covers the top of it, and the brim follows the cap; the brim
  // reaches x 150 on the right only.
  c.Outlined(Polygon(Dome({p(94, 44).x, p(94, 44).y}, p(43), p(32))), Lit(cap, p(94, 30), p(43)),
             ink, kInk);
  c.Outlined(RoundedBox(p(70, 38).x, p(70, 38).y, p(150, 49).x, p(150, 49).y, p(5)),
             Lit(FromHex(0xB82A22), p(110, 40), p(40)), ink, kInk);
  for (float side : {-1.0f, 1.0f}) {
    c.Outlined(Ellipse(p(94 + side * 16, 64), p(8), p(11)), Flat(kWhite), p(2), kInk);
    // The pupil sits 2 right of and 2 below the eye's centre; the glint is painted after it so it
    // stays on top.
    c.Fill(Circle(p(96 + side * 16, 66), p(5)), Flat(eye));
    c.Fill(Circle(p(94 + side * 16, 63), p(1.8f)), Flat(kWhite));
    c.Fill(Ellipse(p(94 + side * 29, 80), p(7), p(4)), Flat(FromHex(0xF49A8C)));
  }
  std::vector<Point> smile;
  for (int i = 0; i <= 10; ++i) {
    // Angles from 0.35 to pi - 0.35 trace the lower arc (y points down) of a 14 x 10 ellipse about
    // (94, 76).
    const float angle = 0.35f + static_cast<float>(i) * (3.14159265f - 0.7f) / 10.0f;
    smile.push_back(p(94 + std::cos(angle) * 14, 76 + std::sin(angle) * 10));
  }
  c.Fill(Strokes({smile}, p(2.4f)), Flat(FromHex(0x8C2A2A)));
}

// Drawn in a 54 x 160 box, flame at the top and nose at the bottom. The body is drawn after the
// fins and the nose, so it covers the fins' inner edges and the top of the nose (y 118..126).
void PaintFallingObject(Canvas& c, Place p) {
  const float ink = p(2.5f);
  // Exhaust flame at the tail (the object falls nose first).
  c.Fill(Polygon({p(13, 30), p(17, 9), p(22, 17), p(27, 0), p(32, 17), p(37, 9), p(41, 30)}),
         Vertical(FromHex(0xFF6A10), FromHex(0xFFB428), p(0, 0).y, p(0, 30).y));
  c.Fill(Polygon({p(19, 30), p(23, 15), p(27, 8), p(31, 15), p(35, 30)}), Flat(FromHex(0xFFE07A)));
  // Fins.
  const Rgb fin = FromHex(0x50586A);
  c.Outlined(Polygon({p(16, 24), p(3, 12), p(3, 52), p(16, 60)}), Lit(fin, p(9, 36), p(20)), ink,
             kInk);
  c.Outlined(Polygon({p(38, 24), p(51, 12), p(51, 52), p(38, 60)}), Lit(fin, p(45, 36), p(20)), ink,
             kInk);
  // Body with two bands, and a steel nose.
  c.Outlined(Polygon({p(14, 118), p(40, 118), p(39, 134), p(27, 157), p(15, 134)}),
             Lit(FromHex(0xB4BCC8), p(27, 132), p(20)), ink, kInk);
  c.Outlined(RoundedBox(p(12, 20).x, p(12, 20).y, p(42, 126).x, p(42, 126).y, p(13)),
             Lit(FromHex(0xD2322A), p(27, 70), p(30)), ink, kInk);
  for (float y : {44.0f, 98.0f})
    c.Fill(RoundedBox(p(12, y).x, p(12, y).y, p(42, y + 7).x, p(42, y + 7).y, p(1)),
           Lit(FromHex(0xF4F0E6), p(27, y), p(30)));
  c.Fill(Ellipse(p(20, 76), p(3), p(18)), Flat(FromHex(0xF08C80)));  // shine
}

// All the randomness comes from the one seed 12345 in paint order, so each piece's sizes depend on
// how many values the pieces before it drew.
void PaintExplosion(Canvas& c, Place p) {
  Jitter jitter{12345};
  const Point centre = p(122, 106);
  // Smoke around the blast.
  for (int i = 0; i < 11; ++i) {
    const float angle = static_cast<float>(i) * 6.2831853f / 11.0f + 0.3f;
    // Eleven smoke puffs sit at equal angles on an 80 x 64 ellipse around the centre, each with a
    // radius of 20..30.
    const Point at = p(122 + std::cos(angle) * 80, 106 + std::sin(angle) * 64);
    const float r = p(20 + 10 * jitter.Next());
    c.Outlined(Circle(at, r), Lit(FromHex(0x7A6E68), at, r), p(2.5f), FromHex(0x3C3230));
  }
  // Three bursts, hot towards the middle.
  c.Outlined(Polygon(Star(centre, p(104), p(92), 0.62f, 14, jitter)),
             Radial(FromHex(0xF05A14), FromHex(0xB41E0A), centre, p(100)), p(3), FromHex(0x5A0A00));
  c.Fill(Polygon(Star(centre, p(76), p(66), 0.66f, 12, jitter, 0.2f)),
         Radial(FromHex(0xFFD23C), FromHex(0xFF7A14), centre, p(72)));
  c.Fill(Polygon(Star(centre, p(46), p(40), 0.7f, 10, jitter, 0.5f)),
         Radial(FromHex(0xFFFCE0), FromHex(0xFFD84A), centre, p(44)));
  c.Fill(Circle(centre, p(16)), Flat(FromHex(0xFFFDEB)));
  // Sparks flying out.
  for (int i = 0; i < 9; ++i) {
    const float angle = static_cast<float>(i) * 6.2831853f / 9.0f + 0.15f;
    // Sparks start 58..68 from the centre and are 14..24 long. Their vertical offset is scaled by
    // 0.85, like the bursts' flatter vertical radii.
    const float r0 = 58 + 10 * jitter.Next(), r1 = r0 + 14 + 10 * jitter.Next();
    c.Fill(Capsule(p(122 + std::cos(angle) * r0, 106 + std::sin(angle) * r0 * 0.85f),
                   p(122 + std::cos(angle) * r1, 106 + std::sin(angle) * r1 * 0.85f), p(2.5f)),
           Flat(FromHex(0xFFE680)));
  }
}

void PaintGround(Canvas& c, float top) {
  // The box reaches past the 640 x 480 canvas on the left, right and bottom, so only its top edge
  // shows; the gradient runs from top to 480.
  c.Fill(RoundedBox(-10, top, 650, 500, 0),
         Vertical(FromHex(0x6CC04A), FromHex(0x3E7A2C), top, 480));
  c.Fill(RoundedBox(-10, top, 650, top + 5, 0), Flat(FromHex(0x2E5A22)));
  Jitter jitter{99};
  for (int i = 0; i < 40; ++i) {  // tufts of grass
    // Forty tufts are spaced 16 apart from x 8 to 632, with up to 6 of jitter. Each tip rises
    // 9..13 above the ground line.
    const float x = 8 + 16 * static_cast<float>(i) + 6 * jitter.Next();
    c.Fill(Polygon({{x - 5, top + 1}, {x - 1, top - 9 - 4 * jitter.Next()}, {x + 3, top + 1}}),
           Flat(FromHex(0x3E8A2E)));
  }
}

Picture Finish(const Canvas& canvas, Rgb background) {
  return {canvas.width(), canvas.height(), canvas.Resolve(background)};
}

}  // namespace

Picture GlyphSheet() {
  // 13 x 3 cells of 20 x 30. Four samples per axis (16 per pixel) give smoother edges to the small
  // letters.
  Canvas c(260, 90, 4);
  const char* rows[] = {"ABCDEFGHIJKLM", "NOPQRSTUVWXYZ", "0123456789"};
  for (int row = 0; row < 3; ++row)
    for (int col = 0; rows[row][col] != 0; ++col) {
      // A one-character string, so Lettering paints a single glyph at the cell's origin and its
      // advance never applies.
      const char text[2] = {rows[row][col], 0};
      // The glyph grid spans x 4..16 and y 5..25 of its 20 x 30 cell.
      Lettering(c, text, {static_cast<float>(col * 20 + 4), static_cast<float>(row * 30 + 5)}, 3.0f,
                20.0f / 6.0f, 20.0f, 1.9f, 1.3f, FromHex(0xFFE680), FromHex(0xF08400),
                FromHex(0x3A1A0A), 0.0f);
    }
  return Finish(c, kBlack);
}

Picture Player() {
  Canvas c(188, 216, kSamples);
  PaintPlayer(c, {{0, 0}, 1.0f});
  return Finish(c, kBlack);
}

Picture FallingObject() {
  Canvas c(54, 160, kSamples);
  PaintFallingObject(c, {{0, 0}, 1.0f});
  return Finish(c, kYellowKey);
}

Picture Explosion() {
  Canvas c(245, 207, kSamples);
  PaintExplosion(c, {{0, 0}, 1.0f});
  return Finish(c, kWhite);
}

Picture TitleScreen() {
  Canvas c(640, 480, kSamples);
  // The ground is painted first so the figures cover it. The player's box, at y 252 scaled by 0.8,
  // ends at y 424.8, right on the ground line at 424.
  PaintGround(c, 424);
  // The logo and the prompt.
  Lettering(c, "VELLOMIR", {52, 48}, 12, 14, 70, 8, 5, FromHex(0xFFD84A), FromHex(0xE8402C),
            FromHex(0x2A1040), 6);
  Lettering(c, "PRESS ENTER", {140, 168}, 6, 7, 34, 4, 3, FromHex(0x8CC8FF), FromHex(0x2C5ADC),
            FromHex(0x141432), 3);
  // The hero under a sky of falling objects, one of them bursting on the ground.
  PaintExplosion(c, {{438, 312}, 0.55f});
  PaintFallingObject(c, {{96, 196}, 0.85f});
  PaintFallingObject(c, {{556, 150}, 0.7f});
  PaintFallingObject(c, {{180, 250}, 0.6f});
  PaintPlayer(c, {{244, 252}, 0.8f});
  return Finish(c, kWhite);
}

Picture GameOverScreen() {
  Canvas c(640, 480, kSamples);
  PaintGround(c, 440);
  Lettering(c, "GAME OVER", {36, 70}, 12, 14, 66, 8, 5, FromHex(0xFF7A5A), FromHex(0x9A0A0A),
            FromHex(0x2A0404), 6);
  // Two rules frame the band where the final score is written.
  for (float y : {232.0f, 294.0f})
    c.Fill(RoundedBox(110, y, 530, y + 5, 2.5f), Flat(FromHex(0x8A1E1E)));
  PaintExplosion(c, {{222, 306}, 0.8f});
  return Finish(c, kWhite);
}

}  // namespace vellomir::pictures
