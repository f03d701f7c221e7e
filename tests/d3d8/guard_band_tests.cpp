// Triangles far larger than the screen: their edges must stand exactly where their vertices
// put them, however far off screen those lie. Coverage is checked pixel by pixel against the
// edge functions of the float vertices, evaluated in long double (exact here: every
// coordinate is below 2^31, so each product fits the 64-bit mantissa).
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "d3d8/device_fixture.h"

using namespace vellomir::platform::testing;
using vellomir::testsupport::DeviceTest;

namespace {

struct FlatVertex {
  float x, y, z, rhw;
  DWORD color;
};

constexpr UINT kWidth = 640, kHeight = 480;
constexpr uint32_t kBackground = 0xFFFFFFFFu, kInk = 0xFF000080u;

// Whether the pixel centre (px, py) lies in the triangle: every edge function positive, or
// zero on a top or left edge, with the vertices taken clockwise on the screen.
bool Covers(const FlatVertex* t, int px, int py) {
  long double x[3], y[3];
  for (int k = 0; k < 3; ++k) {
    // Vertices this far out lie on the 1/256-pixel grid already; nearer ones are chosen on it.
    x[k] = t[k].x;
    y[k] = t[k].y;
  }
  const long double area = (x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]);
  if (area == 0) return false;
  if (area < 0) {
    std::swap(x[1], x[2]);
    std::swap(y[1], y[2]);
  }
  for (int i = 0; i < 3; ++i) {
    const int j = (i + 1) % 3;
    const long double dx = x[j] - x[i], dy = y[j] - y[i];
    const long double e = dx * (py - y[i]) - dy * (px - x[i]);
    const bool topLeft = dy < 0 || (dy == 0 && dx > 0);
    if (e < 0 || (e == 0 && !topLeft)) return false;
  }
  return true;
}

class GuardBandTest : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    CreateDevice(kWidth, kHeight);
    device->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
  }
  std::vector<uint32_t> Draw(const FlatVertex* vertices, UINT triangles, D3DPRIMITIVETYPE type) {
    EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, kBackground, 1.0f, 0), D3D_OK);
    EXPECT_EQ(device->BeginScene(), D3D_OK);
    EXPECT_EQ(device->DrawPrimitiveUP(type, triangles, vertices, sizeof(FlatVertex)), D3D_OK);
    EXPECT_EQ(device->EndScene(), D3D_OK);
    return ReadBackBuffer(device).pixels;
  }
};

// A square of side `size` turned by `angle`, as a fan, whose first edge runs through the
// point (throughX, throughY) at `back` pixels from its first corner.
struct QuadCase {
  const char* name;
  float throughX, throughY, angle, size, back;
};

TEST_F(GuardBandTest, HugeRotatedQuadsCoverExactlyWhatTheirEdgesSay) {
  const QuadCase cases[] = {
      {"corner_on_screen", 320.3f, 240.7f, 0.3f, 2.0e8f, 0.0f},
      {"corner_off_left", -100.25f, 100.5f, -0.7f, 5.0e8f, 0.0f},
      {"edge_through_the_middle", 320.5f, 240.25f, 1.1f, 1.0e9f, 3.0e7f},
      {"steep_edge", 100.0f, 300.0f, -1.5f, 3.0e8f, 2.0e8f},
      {"nearly_horizontal_edge", 10.0f, 200.0f, 0.001f, 1.5e9f, 1.0e9f},
  };
  for (const QuadCase& c : cases) {
    SCOPED_TRACE(c.name);
    const float cx = std::cos(c.angle), sy = std::sin(c.angle);
    const float x0 = c.throughX - cx * c.back, y0 = c.throughY - sy * c.back;
    const float ux = cx * c.size, uy = sy * c.size;
    const FlatVertex quad[4] = {{x0, y0, 0.5f, 1, kInk},
                                {x0 + ux, y0 + uy, 0.5f, 1, kInk},
                                {x0 + ux - uy, y0 + uy + ux, 0.5f, 1, kInk},
                                {x0 - uy, y0 + ux, 0.5f, 1, kInk}};
    const std::vector<uint32_t> pixels = Draw(quad, 2, D3DPT_TRIANGLEFAN);
    const FlatVertex first[3] = {quad[0], quad[1], quad[2]};
    const FlatVertex second[3] = {quad[0], quad[2], quad[3]};
    size_t wrong = 0, covered = 0;
    int firstX = -1, firstY = -1;
    for (int y = 0; y < static_cast<int>(kHeight); ++y)
      for (int x = 0; x < static_cast<int>(kWidth); ++x) {
        const bool expected = Covers(first, x, y) || Covers(second, x, y);
        const bool drawn = pixels[static_cast<size_t>(y) * kWidth + x] == kInk;
        covered += expected;
        if (drawn != expected && wrong++ == 0) firstX = x, firstY = y;
      }
    EXPECT_EQ(wrong, 0u) << "first at " << firstX << "," << firstY;
    // The edges cross the frame: neither all nor nothing is covered.
    EXPECT_GT(covered, kWidth * kHeight / 20);
    EXPECT_LT(covered, kWidth * kHeight * 19 / 20);
  }
}

// Beyond the guard band the triangle is clipped to it; an edge that runs straight through
// the frame stays where it is, an infinite position counts as the largest float and a NaN
// draws nothing.
TEST_F(GuardBandTest, PositionsBeyondTheBandAreClippedNotDistorted) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    FlatVertex tri[3];
    int firstRow, lastRow;  // rows fully covered; all others empty (lastRow < firstRow: none)
  } cases[] = {
      {"above_a_far_horizontal",
       {{-1e30f, 20.25f, 0.5f, 1, kInk},
        {1e30f, 20.25f, 0.5f, 1, kInk},
        {0, -1e30f, 0.5f, 1, kInk}},
       0,
       20},
      {"below_an_infinite_horizontal",
       {{-inf, 30.5f, 0.5f, 1, kInk}, {inf, 30.5f, 0.5f, 1, kInk}, {0, inf, 0.5f, 1, kInk}},
       31,
       static_cast<int>(kHeight) - 1},
      {"nan_vertex",
       {{-1e30f, 20.25f, 0.5f, 1, kInk}, {1e30f, 20.25f, 0.5f, 1, kInk}, {0, nan, 0.5f, 1, kInk}},
       0,
       -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint32_t> pixels = Draw(c.tri, 1, D3DPT_TRIANGLELIST);
    for (int y = 0; y < static_cast<int>(kHeight); ++y) {
      const bool inside = y >= c.firstRow && y <= c.lastRow;
      size_t drawn = 0;
      for (UINT x = 0; x < kWidth; ++x)
        drawn += pixels[static_cast<size_t>(y) * kWidth + x] == kInk;
      ASSERT_EQ(drawn, inside ? kWidth : 0u) << "row " << y;
    }
  }
}

}  // namespace
