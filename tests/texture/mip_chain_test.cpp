// Mip chains with options: filtering in linear light, alpha coverage kept, normals
// renormalised, the windowed sinc, each level encoded once from uncompressed pixels, and the
// refusals and out-of-memory paths leaving the caller's chain alone.
#include "texture/mip_chain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "base/allocation.h"

namespace vellomir {
namespace {

// An A8R8G8B8 image whose pixel (x, y) is argb(x, y).
OwnedImage Make(uint32_t width, uint32_t height,
                const std::function<uint32_t(uint32_t, uint32_t)>& argb, uint32_t depth = 1) {
  OwnedImage image;
  EXPECT_EQ(image.Allocate(D3DFMT_A8R8G8B8, width, height, depth), D3D_OK);
  for (uint32_t z = 0; z < depth; ++z)
    for (uint32_t y = 0; y < height; ++y)
      for (uint32_t x = 0; x < width; ++x) {
        const uint32_t v = argb(x, y);
        std::memcpy(image.Slice(z) + size_t{y} * image.RowPitch() + x * 4, &v, 4);
      }
  return image;
}

// Every pixel of an image (every slice) as A8R8G8B8.
std::vector<uint32_t> Pixels(const OwnedImage& image) {
  OwnedImage argb;
  EXPECT_EQ(ConvertImage(image, D3DFMT_A8R8G8B8, &argb), D3D_OK);
  std::vector<uint32_t> out(argb.ByteSize() / 4);
  std::memcpy(out.data(), argb.Bits(), argb.ByteSize());
  return out;
}

float Channel(uint32_t pixel, int shift) { return ((pixel >> shift) & 0xFF) / 255.0f; }

TEST(MipChain, CheckerHalvesInLinearLightWhenTakenAsSrgb) {
  // One-texel black and white checker: half the light is sRGB 188, the mean of the codes 128.
  const OwnedImage checker =
      Make(8, 8, [](uint32_t x, uint32_t y) { return ((x + y) & 1) ? 0xFFFFFFFFu : 0xFF000000u; });
  const struct {
    const char* name;
    ColorSpace mark;
    bool unmarkedIsSrgb, linear;
    MipChainFilter filter;
    uint32_t want;
  } cases[] = {
      {"unmarked 8-bit colour", ColorSpace::Unmarked, true, false, MipChainFilter::Box, 188},
      {"the tent as well", ColorSpace::Unmarked, true, false, MipChainFilter::Triangle, 188},
      {"marked sRGB", ColorSpace::Srgb, false, false, MipChainFilter::Box, 188},
      {"linear switch", ColorSpace::Srgb, true, true, MipChainFilter::Box, 128},
      {"marked linear", ColorSpace::Linear, true, false, MipChainFilter::Box, 128},
      {"unmarked, not taken as sRGB", ColorSpace::Unmarked, false, false, MipChainFilter::Box, 128},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OwnedImage source;
    ASSERT_EQ(ConvertImage(checker, D3DFMT_A8R8G8B8, &source), D3D_OK);
    source.SetColorSpace(c.mark);
    MipChainOptions options;
    options.unmarkedIsSrgb = c.unmarkedIsSrgb;
    options.linear = c.linear;
    options.filter = c.filter;
    options.wrap = true;  // the checker tiles; clamped, the tent would see a doubled edge
    OwnedMipChain chain;
    ASSERT_EQ(MakeMipChain(source, options, 0, &chain), D3D_OK);
    ASSERT_EQ(chain.LevelCount(), 4u);
    EXPECT_EQ(Pixels(chain.Level(0)), Pixels(source));
    for (uint32_t l = 1; l < 4; ++l) {
      EXPECT_EQ(chain.Level(l).GetColorSpace(), c.mark);
      for (uint32_t p : Pixels(chain.Level(l))) {
        EXPECT_EQ(p >> 24, 255u);
        for (int shift : {0, 8, 16}) EXPECT_NEAR((p >> shift) & 0xFF, c.want, 1) << "level " << l;
      }
    }
  }
  // The call without options keeps filtering the stored codes.
  OwnedMipChain old;
  ASSERT_EQ(MakeMipChain(checker, FilterBox, 0, &old), D3D_OK);
  EXPECT_EQ(Pixels(old.Level(1))[0], 0xFF808080u);
}

// Thin leaves: a few percent of fine diagonal strokes over transparent texels, which a plain
// filter blurs below the alpha-test reference level after level.
uint32_t Foliage(uint32_t x, uint32_t y) {
  const uint32_t hash = (x * 73856093u) ^ (y * 19349663u);
  const bool stroke = (x + 2 * y) % 7 == 0 || (3 * x + y) % 11 == 0;
  const uint32_t alpha = stroke ? 200 + hash % 56 : hash % 90;
  return alpha << 24 | 0x306020u;
}

double ShareAtLeast(const OwnedImage& level, float ref) {
  const std::vector<uint32_t> pixels = Pixels(level);
  size_t count = 0;
  for (uint32_t p : pixels) count += Channel(p, 24) >= ref ? 1 : 0;
  return static_cast<double>(count) / static_cast<double>(pixels.size());
}

TEST(MipChain, AlphaCoverageIsKeptOnEveryLevel) {
  const OwnedImage source = Make(128, 64, Foliage);
  for (float ref : {0.5f, 0.25f}) {
    SCOPED_TRACE(ref);
    const double share = ShareAtLeast(source, ref);
    MipChainOptions plain, kept;
    kept.alphaCoverageRef = ref;
    OwnedMipChain thin, chain;
    ASSERT_EQ(MakeMipChain(source, plain, 0, &thin), D3D_OK);
    ASSERT_EQ(MakeMipChain(source, kept, 0, &chain), D3D_OK);
    // The fixture's share drifts without help...
    EXPECT_GT(std::fabs(ShareAtLeast(thin.Level(2), ref) - share), 0.05);
    // ...and keeps its share with it: within 1 %, or half a texel's share on the tiny levels.
    for (uint32_t l = 0; l < chain.LevelCount(); ++l) {
      const OwnedImage& level = chain.Level(l);
      const double texels = double(level.Width()) * level.Height();
      EXPECT_NEAR(ShareAtLeast(level, ref), share, std::max(0.01, 0.5 / texels)) << "level " << l;
    }
  }
}

// The normal of a surface of slopes (dx, dy), stored as 0..1 for -1..1.
uint32_t Normal(double dx, double dy) {
  const double length = std::sqrt(dx * dx + dy * dy + 1);
  auto code = [](double v) { return static_cast<uint32_t>(std::lround((v + 1) * 127.5)); };
  return 0xFF000000u | code(-dx / length) << 16 | code(-dy / length) << 8 | code(1 / length);
}

uint32_t Bumpy(uint32_t x, uint32_t y) {
  return Normal(2.5 * std::cos(x * 0.9) * std::sin(y * 0.4),
                2.5 * std::sin(x * 0.3) * std::cos(y * 1.1));
}

// Gentle enough for a block's four interpolated values to follow.
uint32_t Rolling(uint32_t x, uint32_t y) {
  return Normal(0.7 * std::cos(x * 0.25), 0.7 * std::sin(y * 0.2));
}

double WorstLengthError(const OwnedImage& level) {
  double worst = 0;
  for (uint32_t p : Pixels(level)) {
    const double x = 2 * Channel(p, 16) - 1, y = 2 * Channel(p, 8) - 1, z = 2 * Channel(p, 0) - 1;
    worst = std::max(worst, std::fabs(std::sqrt(x * x + y * y + z * z) - 1));
  }
  return worst;
}

TEST(MipChain, NormalMapsKeepUnitLengthOnEveryLevel) {
  const OwnedImage bumpy = Make(64, 32, Bumpy);
  OwnedImage twoChannels;  // x and y only, signed: z is rebuilt
  ASSERT_EQ(ConvertImage(bumpy, D3DFMT_V8U8, &twoChannels), D3D_OK);
  MipChainOptions plain, normals;
  plain.linear = true;
  normals.normalMap = true;
  normals.format = D3DFMT_A8R8G8B8;
  OwnedMipChain shrunk;
  ASSERT_EQ(MakeMipChain(bumpy, plain, 0, &shrunk), D3D_OK);
  EXPECT_GT(WorstLengthError(shrunk.Level(2)), 0.1) << "the fixture's vectors shrink unaided";
  for (const OwnedImage* source : {&bumpy, static_cast<const OwnedImage*>(&twoChannels)}) {
    SCOPED_TRACE(source->Format());
    for (MipChainFilter filter : {MipChainFilter::Box, MipChainFilter::Kaiser}) {
      normals.filter = filter;
      OwnedMipChain chain;
      ASSERT_EQ(MakeMipChain(*source, normals, 0, &chain), D3D_OK);
      for (uint32_t l = 0; l < chain.LevelCount(); ++l)
        EXPECT_LT(WorstLengthError(chain.Level(l)), 0.01) << "level " << l;
    }
  }
}

TEST(MipChain, Dxt5NormalMapsHoldXInAlphaAndYInGreen) {
  const OwnedImage rolling = Make(32, 32, Rolling);
  MipChainOptions options;
  options.normalMap = true;
  OwnedMipChain wide, dxt5;
  ASSERT_EQ(MakeMipChain(rolling, options, 0, &wide), D3D_OK);
  options.format = D3DFMT_DXT5;
  ASSERT_EQ(MakeMipChain(rolling, options, 0, &dxt5), D3D_OK);
  for (uint32_t l = 0; l < dxt5.LevelCount(); ++l) {
    const std::vector<uint32_t> got = Pixels(dxt5.Level(l)), want = Pixels(wide.Level(l));
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i] & 0xFF00FFu, 0xFF0000u) << "red 1, blue 0; level " << l;
      EXPECT_NEAR(Channel(got[i], 24), Channel(want[i], 16), 0.07) << "x; level " << l;
      EXPECT_NEAR(Channel(got[i], 8), Channel(want[i], 8), 0.07) << "y; level " << l;
    }
  }
}

TEST(MipChain, EveryFilterKeepsAFlatImageFlat) {
  const struct {
    uint32_t width, height, depth;
    bool wrap;
  } sizes[] = {
      {16, 16, 1, false}, {13, 6, 1, false}, {5, 3, 3, false}, {1, 7, 1, true}, {12, 10, 1, true}};
  for (const auto& s : sizes) {
    for (MipChainFilter filter :
         {MipChainFilter::Box, MipChainFilter::Triangle, MipChainFilter::Kaiser}) {
      SCOPED_TRACE(testing::Message() << s.width << "x" << s.height << "x" << s.depth << " filter "
                                      << static_cast<int>(filter) << " wrap " << s.wrap);
      const OwnedImage flat = Make(
          s.width, s.height, [](uint32_t, uint32_t) { return 0x9A3C7FD1u; }, s.depth);
      MipChainOptions options;
      options.filter = filter;
      options.wrap = s.wrap;
      OwnedMipChain chain;
      ASSERT_EQ(MakeMipChain(flat, options, 0, &chain), D3D_OK);
      ASSERT_EQ(chain.LevelCount(), FullMipLevelCount(s.width, s.height, s.depth));
      for (uint32_t l = 1; l < chain.LevelCount(); ++l)
        for (uint32_t p : Pixels(chain.Level(l))) EXPECT_EQ(p, 0x9A3C7FD1u) << "level " << l;
    }
  }
}

// The contrast a detail of 16 texels' period keeps on level 2, where it is 4 texels long and
// still well inside what the level can hold: the windowed sinc keeps nearly all of it.
TEST(MipChain, KaiserKeepsMoreDetailThanTheBoxAndTheTent) {
  const OwnedImage waves = Make(64, 8, [](uint32_t x, uint32_t) {
    const uint32_t v = static_cast<uint32_t>(std::lround(127.5 + 100 * std::sin(x * 0.39269908)));
    return 0xFF000000u | v << 16 | v << 8 | v;
  });
  auto contrast = [&](MipChainFilter filter) {
    MipChainOptions options;
    options.filter = filter;
    options.linear = true;
    options.wrap = true;  // the waves tile: no edge in the way
    OwnedMipChain chain;
    EXPECT_EQ(MakeMipChain(waves, options, 3, &chain), D3D_OK);
    const std::vector<uint32_t> row = Pixels(chain.Level(2));
    const auto [lo, hi] =
        std::minmax_element(row.begin(), row.begin() + 16,
                            [](uint32_t a, uint32_t b) { return (a & 0xFF) < (b & 0xFF); });
    return static_cast<int>(*hi & 0xFF) - static_cast<int>(*lo & 0xFF);
  };
  const int box = contrast(MipChainFilter::Box), tent = contrast(MipChainFilter::Triangle),
            kaiser = contrast(MipChainFilter::Kaiser);
  EXPECT_GT(kaiser, box + 8) << box;
  EXPECT_GT(box, tent);
  // Level 2 samples the wave 3/16 of a period off its peaks: 166 of level 0's 200 at most.
  EXPECT_GE(kaiser, 160);
}

// Level 2 of a DXT1 chain is level 2 of the uncompressed chain compressed once: nothing of the
// levels above went through DXT on the way. Every 2x2 of each level sums to a multiple of 4,
// so the uncompressed levels are exact and the comparison does not hang on rounding.
TEST(MipChain, EachLevelIsEncodedOnceFromUncompressedPixels) {
  const OwnedImage source = Make(16, 16, [](uint32_t x, uint32_t y) {
    const uint32_t base = 60 + ((x / 4) * 37 + (y / 4) * 53) % 120;  // level 2
    const int fine = ((x + y) & 1) ? 20 : -20;                       // cancels in each 2x2
    const int coarse = ((x / 2 + y / 2) & 1) ? 16 : -16;             // cancels on level 1
    const uint32_t g = static_cast<uint32_t>(static_cast<int>(base) + fine + coarse);
    return 0xFF000000u | (255 - g) << 16 | g << 8 | base;
  });
  MipChainOptions options;
  options.linear = true;
  OwnedMipChain wide, dxt;
  ASSERT_EQ(MakeMipChain(source, options, 0, &wide), D3D_OK);
  options.format = D3DFMT_DXT1;
  ASSERT_EQ(MakeMipChain(source, options, 0, &dxt), D3D_OK);
  ASSERT_EQ(dxt.LevelCount(), 5u);
  for (uint32_t l = 0; l < dxt.LevelCount(); ++l) {
    OwnedImage once;
    ASSERT_EQ(ConvertImage(wide.Level(l), D3DFMT_DXT1, &once), D3D_OK);
    ASSERT_EQ(dxt.Level(l).ByteSize(), once.ByteSize());
    EXPECT_EQ(std::memcmp(dxt.Level(l).Bits(), once.Bits(), once.ByteSize()), 0) << "level " << l;
  }
  // Any picture and filter: the levels of a float chain, each compressed once, are the
  // compressed chain.
  const OwnedImage noisy = Make(24, 20, Foliage);
  MipChainOptions sinc;
  sinc.filter = MipChainFilter::Kaiser;
  sinc.format = FMT_A32B32G32R32F;
  OwnedMipChain floats, dxt5;
  ASSERT_EQ(MakeMipChain(noisy, sinc, 0, &floats), D3D_OK);
  sinc.format = D3DFMT_DXT5;
  ASSERT_EQ(MakeMipChain(noisy, sinc, 0, &dxt5), D3D_OK);
  for (uint32_t l = 1; l < dxt5.LevelCount(); ++l) {
    OwnedImage once;
    ASSERT_EQ(ConvertImage(floats.Level(l), D3DFMT_DXT5, &once), D3D_OK);
    EXPECT_EQ(std::memcmp(dxt5.Level(l).Bits(), once.Bits(), once.ByteSize()), 0) << "level " << l;
  }
  // A compressed source keeps its level 0 as it is; its decoded pixels make the rest.
  OwnedMipChain fromDxt;
  ASSERT_EQ(MakeMipChain(dxt.Level(0), options, 0, &fromDxt), D3D_OK);
  EXPECT_EQ(std::memcmp(fromDxt.Level(0).Bits(), dxt.Level(0).Bits(), dxt.Level(0).ByteSize()), 0);
  EXPECT_EQ(fromDxt.Level(1).Format(), uint32_t{D3DFMT_DXT1});
}

TEST(MipChain, RefusalsAndLackOfMemoryLeaveTheChainAlone) {
  const OwnedImage source = Make(8, 4, Foliage), empty;
  OwnedMipChain chain;
  ASSERT_EQ(MakeMipChain(source, MipChainOptions{}, 2, &chain), D3D_OK);
  auto with = [](auto change) {
    MipChainOptions o;
    change(o);
    return o;
  };
  const struct {
    const char* name;
    const OwnedImage& image;
    MipChainOptions options;
    uint32_t levels;
    HRESULT want;
  } cases[] = {
      {"empty source", empty, {}, 0, D3DERR_INVALIDCALL},
      {"more levels than the chain has", source, {}, 5, D3DERR_INVALIDCALL},
      {"coverage above 1", source, with([](auto& o) { o.alphaCoverageRef = 1.5f; }), 0,
       D3DERR_INVALIDCALL},
      {"coverage not a number", source,
       with([](auto& o) { o.alphaCoverageRef = std::numeric_limits<float>::quiet_NaN(); }), 0,
       D3DERR_INVALIDCALL},
      {"unknown filter", source, with([](auto& o) { o.filter = static_cast<MipChainFilter>(7); }),
       0, D3DERR_INVALIDCALL},
      {"palette from nowhere", source, with([](auto& o) { o.format = D3DFMT_P8; }), 0,
       D3DERR_INVALIDCALL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MakeMipChain(c.image, c.options, c.levels, &chain), c.want);
    EXPECT_EQ(chain.LevelCount(), 2u);
  }
  EXPECT_EQ(MakeMipChain(source, MipChainOptions{}, 0, nullptr), D3DERR_INVALIDCALL);

  // Every allocation that can fail fails once in turn: E_OUTOFMEMORY, the chain untouched.
  MipChainOptions options;
  options.filter = MipChainFilter::Kaiser;
  options.alphaCoverageRef = 0.5f;
  options.format = D3DFMT_DXT5;
  HRESULT hr = E_OUTOFMEMORY;
  for (int allowed = 0; hr == E_OUTOFMEMORY; ++allowed) {
    SetAllocationFailureCountdown(allowed);
    hr = MakeMipChain(source, options, 0, &chain);
    SetAllocationFailureCountdown(-1);
    if (hr == E_OUTOFMEMORY) {
      EXPECT_EQ(chain.LevelCount(), 2u) << allowed;
    }
  }
  EXPECT_EQ(hr, D3D_OK);
  EXPECT_EQ(chain.LevelCount(), 4u);
}

TEST(MipChain, FilterNames) {
  const struct {
    const char* name;
    bool known;
    MipChainFilter filter;
  } cases[] = {{"box", true, MipChainFilter::Box},
               {"Triangle", true, MipChainFilter::Triangle},
               {"KAISER", true, MipChainFilter::Kaiser},
               {"lanczos", false, MipChainFilter::Box},
               {"", false, MipChainFilter::Box}};
  for (const auto& c : cases) {
    MipChainFilter filter = MipChainFilter::Box;
    EXPECT_EQ(ParseMipChainFilter(c.name, &filter), c.known) << c.name;
    EXPECT_EQ(filter, c.filter) << c.name;
  }
}

}  // namespace
}  // namespace vellomir
