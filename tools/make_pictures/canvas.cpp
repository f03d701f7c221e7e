/*
 * Draws anti-aliased pictures from shapes described as a bounding box plus a signed distance
 * function that is negative inside. Shaders colour a sample from its position and that distance.
 * Canvas keeps a supersampled colour grid with a painted flag per sample. Fill writes every sample
 * within reach of a shape, so later fills overwrite earlier ones. Resolve then averages each
 * pixel's painted samples into opaque 0xAARRGGBB words, falling back to the background colour.
 */
#include "canvas.h"

#include <algorithm>
#include <cmath>

namespace vellomir::pictures {

namespace {

float Clamp01(float v) { return std::min(1.0f, std::max(0.0f, v)); }

// Projects p onto ab and clamps the parameter so the nearest point stays on the segment; a
// zero-length segment gives t = 0, the plain distance to a. Example: a=(0,0), b=(10,0), p=(15,3)
// gives t=1.5, clamped to 1, so the distance is sqrt(25+9), about 5.83.
float SegmentDistance(Point p, Point a, Point b) {
  const float dx = b.x - a.x, dy = b.y - a.y;
  const float len2 = dx * dx + dy * dy;
  float t = len2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0.0f;
  t = Clamp01(t);
  const float ex = p.x - (a.x + t * dx), ey = p.y - (a.y + t * dy);
  return std::sqrt(ex * ex + ey * ey);
}

}  // namespace

Rgb Mix(const Rgb& a, const Rgb& b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}
Rgb Scale(const Rgb& c, float f) { return {Clamp01(c.r * f), Clamp01(c.g * f), Clamp01(c.b * f)}; }
// Reads 0xRRGGBB, one byte per channel scaled to 0..1, so 0xFF8000 becomes (1, 128/255, 0); bits
// above the low 24 are ignored.
Rgb FromHex(uint32_t rgb) {
  return {static_cast<float>((rgb >> 16) & 0xFF) / 255.0f,
          static_cast<float>((rgb >> 8) & 0xFF) / 255.0f, static_cast<float>(rgb & 0xFF) / 255.0f};
}

// Distance is zero on the rim. Example: c=(0,0), rx=ry=10, point (15,0) gives nx=1.5 and a
// distance of (1.5-1)*10 = 5.
Shape Ellipse(Point c, float rx, float ry) {
  return {c.x - rx, c.y - ry, c.x + rx, c.y + ry, [=](float x, float y) {
            const float nx = (x - c.x) / rx, ny = (y - c.y) / ry;
            // Scaled to pixels by the smaller radius: exact for circles, close enough otherwise.
            return (std::sqrt(nx * nx + ny * ny) - 1.0f) * std::min(rx, ry);
          }};
}

Shape Circle(Point c, float r) { return Ellipse(c, r, r); }

Shape Capsule(Point a, Point b, float radius) { return Strokes({{a, b}}, radius); }

// The box spans every point widened by radius. The distance is the nearest segment of any polyline
// minus radius, giving a band radius wide on each side. A one-point line draws a round dot.
Shape Strokes(const std::vector<std::vector<Point>>& lines, float radius) {
  float l = 1e9f, t = 1e9f, r = -1e9f, b = -1e9f;
  for (const auto& line : lines)
    for (const Point& p : line) {
      l = std::min(l, p.x), t = std::min(t, p.y), r = std::max(r, p.x), b = std::max(b, p.y);
    }
  return {l - radius, t - radius, r + radius, b + radius, [=](float x, float y) {
            float best = 1e9f;
            for (const auto& line : lines) {
              if (line.size() == 1)
                best = std::min(best, SegmentDistance({x, y}, line[0], line[0]));
              for (size_t i = 1; i < line.size(); ++i)
                best = std::min(best, SegmentDistance({x, y}, line[i - 1], line[i]));
            }
            return best - radius;
          }};
}

// Sign comes from an even-odd crossing test: each edge crossing the horizontal ray to the right of
// the sample toggles inside. j starts at the last vertex so the closing edge is included.
Shape Polygon(const std::vector<Point>& pts) {
  float l = 1e9f, t = 1e9f, r = -1e9f, b = -1e9f;
  for (const Point& p : pts)
    l = std::min(l, p.x), t = std::min(t, p.y), r = std::max(r, p.x), b = std::max(b, p.y);
  return {l, t, r, b, [=](float x, float y) {
            float best = 1e9f;
            bool inside = false;
            for (size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
              best = std::min(best, SegmentDistance({x, y}, pts[j], pts[i]));
              if ((pts[i].y > y) != (pts[j].y > y) &&
                  x < (pts[j].x - pts[i].x) * (y - pts[i].y) / (pts[j].y - pts[i].y) + pts[i].x)
                inside = !inside;
            }
            return inside ? -best : best;
          }};
}

// Shrinks the half-extents by radius, measures the distance to that inner box, then subtracts
// radius to round the corners. Example: box 0..20 square, radius 4, point (10,25) gives qx=-6,
// qy=9 and a distance of 9-4 = 5.
Shape RoundedBox(float left, float top, float right, float bottom, float radius) {
  return {left, top, right, bottom, [=](float x, float y) {
            const float cx = (left + right) * 0.5f, cy = (top + bottom) * 0.5f;
            const float hx = (right - left) * 0.5f - radius, hy = (bottom - top) * 0.5f - radius;
            const float qx = std::fabs(x - cx) - hx, qy = std::fabs(y - cy) - hy;
            const float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
            return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0f) - radius;
          }};
}

Shader Flat(Rgb colour) {
  return [=](float, float, float) { return colour; };
}

Shader Lit(Rgb colour, Point c, float radius, float highlight) {
  return [=](float x, float y, float) {
    const float dx = (x - c.x) / radius, dy = (y - c.y) / radius;
    // Light comes from the upper left.
    const float facing = -(dx * -0.6f + dy * -0.8f);
    Rgb lit = Scale(colour, 1.0f - 0.32f * facing);
    // The highlight is centred at (-0.38,-0.45) radii from c and fades to nothing 0.35 radii away.
    const float hx = dx + 0.38f, hy = dy + 0.45f;
    const float h = Clamp01(1.0f - std::sqrt(hx * hx + hy * hy) / 0.35f);
    return Mix(lit, Rgb{1, 1, 1}, h * h * highlight * 2.0f);
  };
}

Shader Vertical(Rgb topColour, Rgb bottomColour, float top, float bottom) {
  return [=](float, float y, float) {
    // Clamping holds the end colours above top and below bottom.
    return Mix(topColour, bottomColour, Clamp01((y - top) / (bottom - top)));
  };
}

Shader Radial(Rgb inner, Rgb outer, Point c, float radius) {
  return [=](float x, float y, float) {
    const float dx = x - c.x, dy = y - c.y;
    return Mix(inner, outer, Clamp01(std::sqrt(dx * dx + dy * dy) / radius));
  };
}

// Samples are stored row-major on a grid samples times finer than the pixels in each direction.
Canvas::Canvas(int width, int height, int samples)
    : width_(width),
      height_(height),
      samples_(samples),
      colour_(static_cast<size_t>(width) * height * samples * samples, Rgb{0, 0, 0}),
      painted_(colour_.size(), 0) {}

// Sample centres lie at (sx+0.5)/s in pixel units, so with s=4 sample 5 sits at 1.375. A sample is
// painted when d < grow, so a positive grow also paints a band outside the shape.
void Canvas::Fill(const Shape& shape, const Shader& shader, float grow) {
  const int s = samples_;
  const int sw = width_ * s, sh = height_ * s;
  const int x0 = std::max(0, static_cast<int>(std::floor((shape.left - grow) * s)));
  const int y0 = std::max(0, static_cast<int>(std::floor((shape.top - grow) * s)));
  const int x1 = std::min(sw - 1, static_cast<int>(std::ceil((shape.right + grow) * s)));
  const int y1 = std::min(sh - 1, static_cast<int>(std::ceil((shape.bottom + grow) * s)));
  for (int sy = y0; sy <= y1; ++sy) {
    const float y = (static_cast<float>(sy) + 0.5f) / static_cast<float>(s);
    for (int sx = x0; sx <= x1; ++sx) {
      const float x = (static_cast<float>(sx) + 0.5f) / static_cast<float>(s);
      const float d = shape.distance(x, y);
      if (d >= grow) continue;
      const size_t i = static_cast<size_t>(sy) * sw + sx;
      colour_[i] = shader(x, y, d);
      painted_[i] = 1;
    }
  }
}

// The outline fill covers the shape grown by outline. The second fill then overwrites every sample
// it reaches, so outlineColour survives only where the second fill does not.
void Canvas::Outlined(const Shape& shape, const Shader& shader, float outline, Rgb outlineColour) {
  Fill(shape, Flat(outlineColour), outline);
  Fill(shape, shader);
}

std::vector<uint32_t> Canvas::Resolve(Rgb background) const {
  std::vector<uint32_t> out(static_cast<size_t>(width_) * height_);
  const int s = samples_;
  const int sw = width_ * s;
  auto byte = [](float v) { return static_cast<uint32_t>(Clamp01(v) * 255.0f + 0.5f); };
  for (int y = 0; y < height_; ++y)
    for (int x = 0; x < width_; ++x) {
      float r = 0, g = 0, b = 0;
      int n = 0;
      for (int j = 0; j < s; ++j)
        for (int i = 0; i < s; ++i) {
          const size_t k = static_cast<size_t>(y * s + j) * sw + x * s + i;
          if (!painted_[k]) continue;
          r += colour_[k].r, g += colour_[k].g, b += colour_[k].b;
          ++n;
        }
      const uint32_t keyed =
          0xFF000000u | byte(background.r) << 16 | byte(background.g) << 8 | byte(background.b);
      uint32_t pixel = keyed;
      // A pixel takes paint only when at least half its samples are painted. For s=3 that means 5
      // of 9, since 2*4=8 falls short. Otherwise the pixel keeps the background.
      if (2 * n >= s * s) {
        pixel = 0xFF000000u | byte(r / n) << 16 | byte(g / n) << 8 | byte(b / n);
        // Paint never comes out as the background itself: a colour key would punch it out.
        if (pixel == keyed) pixel ^= 1;
      }
      out[static_cast<size_t>(y) * width_ + x] = pixel;
    }
  return out;
}

}  // namespace vellomir::pictures
