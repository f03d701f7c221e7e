// A small vector painter for the game's pictures: shapes given by signed distance, painted in
// order onto a supersampled canvas. Resolving keeps the silhouette crisp against the
// background (a pixel is either background or an average of the paint on it), so a colour key
// on the background removes it without leaving a blended fringe.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace vellomir::pictures {

struct Rgb {
  float r, g, b;  // 0..1
};

Rgb Mix(const Rgb& a, const Rgb& b, float t);
Rgb Scale(const Rgb& c, float f);
Rgb FromHex(uint32_t rgb);

struct Point {
  float x, y;
};

// Signed distance in canvas pixels: negative inside, positive outside. The box bounds the
// shape (before growing).
struct Shape {
  float left, top, right, bottom;
  std::function<float(float, float)> distance;
};

Shape Ellipse(Point centre, float rx, float ry);
Shape Circle(Point centre, float r);
// A thick segment with round ends.
Shape Capsule(Point a, Point b, float radius);
// Thick polylines with round joints and ends.
Shape Strokes(const std::vector<std::vector<Point>>& lines, float radius);
// A closed polygon (any winding).
Shape Polygon(const std::vector<Point>& points);
Shape RoundedBox(float left, float top, float right, float bottom, float radius);

// The colour of a painted sample at (x, y); d is the signed distance there.
using Shader = std::function<Rgb(float x, float y, float d)>;

Shader Flat(Rgb colour);
// Lit from the upper left: brighter towards the light, darker away from it, with a soft
// highlight near the lit side. centre and radius describe the body being lit.
Shader Lit(Rgb colour, Point centre, float radius, float highlight = 0.35f);
// Top-to-bottom gradient between two colours over [top, bottom].
Shader Vertical(Rgb topColour, Rgb bottomColour, float top, float bottom);
// Radial gradient from the centre outwards over [0, radius].
Shader Radial(Rgb inner, Rgb outer, Point centre, float radius);

class Canvas {
 public:
  Canvas(int width, int height, int samples);

  // Paints every sample where the shape's distance is below `grow` (so a positive grow paints
  // an outline band around the shape when the shape itself is painted over it afterwards).
  void Fill(const Shape& shape, const Shader& shader, float grow = 0.0f);
  // Fill with a dark outline of the given width underneath.
  void Outlined(const Shape& shape, const Shader& shader, float outline, Rgb outlineColour);

  // 0xAARRGGBB per pixel, rows top to bottom, alpha 0xFF everywhere. A pixel painted in fewer
  // than half of its samples is the background; a painted pixel never equals it.
  std::vector<uint32_t> Resolve(Rgb background) const;

  int width() const { return width_; }
  int height() const { return height_; }

 private:
  int width_, height_, samples_;
  std::vector<Rgb> colour_;
  std::vector<uint8_t> painted_;
};

}  // namespace vellomir::pictures
