// DXT sources decoded straight to 8-bit words must give the very bytes of the row-by-row
// conversion through FloatColor: random and edge blocks of every DXT format, into both
// 32-bit destinations, whole images with partial edge blocks, sub-regions and volumes.
#include "blit/dxt_byte_rows.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "blit/blit.h"
#include "pixel/format_layout.h"

namespace vellomir {
namespace {

constexpr uint32_t kDxtFormats[] = {D3DFMT_DXT1, D3DFMT_DXT2, D3DFMT_DXT3, D3DFMT_DXT4,
                                    D3DFMT_DXT5};
constexpr uint32_t kDestinations[] = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8};

// A DXT image of whole blocks and a 32-bit destination, each a plain array.
struct Pair {
  uint32_t format, width, height, depth;
  uint32_t srcPitch, srcSlice;
  std::vector<uint8_t> blocks;
  uint32_t dstFormat, dstPitch, dstSlice;
  std::vector<uint8_t> pixels;

  Pair(uint32_t fmt, uint32_t w, uint32_t h, uint32_t d, uint32_t dstFmt, uint32_t dstPad = 0)
      : format(fmt), width(w), height(h), depth(d), dstFormat(dstFmt) {
    const uint32_t blockBytes = GetFormatLayout(fmt).blockBytes;
    srcPitch = (w + 3) / 4 * blockBytes;
    srcSlice = srcPitch * ((h + 3) / 4);
    blocks.assign(static_cast<size_t>(srcSlice) * d, 0);
    dstPitch = 4 * w + dstPad;
    dstSlice = dstPitch * h;
    pixels.assign(static_cast<size_t>(dstSlice) * d, 0xA5);
  }
  ImageDesc Source(const D3DBOX& region) {
    ImageDesc s{};
    s.bits = blocks.data();
    s.format = format;
    s.rowPitch = srcPitch;
    s.slicePitch = depth > 1 ? srcSlice : 0;
    s.bounds = {0, 0, width, height, 0, depth};
    s.region = region;
    return s;
  }
  // The destination's region has the source region's size, at `x`, `y` of the destination.
  ImageDesc Destination(const D3DBOX& region, uint32_t x = 0, uint32_t y = 0) {
    ImageDesc d{};
    d.bits = pixels.data();
    d.format = dstFormat;
    d.rowPitch = dstPitch;
    d.slicePitch = depth > 1 ? dstSlice : 0;
    d.bounds = {0, 0, width, height, 0, depth};
    d.region = {
        x,          y, x + region.Right - region.Left, y + region.Bottom - region.Top, region.Front,
        region.Back};
    return d;
  }
};

// The destination written the way the row conversion does it: each source row decoded to
// FloatColor by the source's codec and encoded by the destination's.
std::vector<uint8_t> ThroughFloat(Pair p, const ImageDesc& src, const ImageDesc& dstIn) {
  ImageDesc dst = dstIn;
  dst.bits = p.pixels.data();
  ImageDesc source = src;
  source.bits = p.blocks.data();
  auto decoder = CreatePixelCodec(source);
  auto encoder = CreatePixelCodec(dst);
  EXPECT_TRUE(decoder && encoder);
  EXPECT_EQ(encoder->PrepareRangeConversion(*decoder), S_OK);
  std::vector<FloatColor> row(decoder->width);
  for (uint32_t z = 0; z < decoder->depth; ++z) {
    for (uint32_t y = 0; y < decoder->height; ++y) {
      decoder->DecodeRow(y, z, row.data());
      encoder->EncodeRow(y, z, row.data());
    }
  }
  return p.pixels;
}

// The direct path on the same pair; it must take the pair.
std::vector<uint8_t> Direct(Pair& p, const ImageDesc& src, const ImageDesc& dst) {
  auto decoder = CreatePixelCodec(src);
  auto encoder = CreatePixelCodec(dst);
  EXPECT_TRUE(decoder && encoder);
  EXPECT_TRUE(DecodeDxtToByteRows(*encoder, *decoder));
  return p.pixels;
}

// Random blocks, with the three-colour order (c0 <= c1) and both alpha orders of DXT5 in about
// half the blocks each; every index pattern is random.
void FillRandom(std::vector<uint8_t>& blocks, uint32_t format, uint32_t seed) {
  std::mt19937 rng(seed);
  for (auto& b : blocks) b = static_cast<uint8_t>(rng());
  const uint32_t blockBytes = GetFormatLayout(format).blockBytes;
  const uint32_t colour = blockBytes == 16 ? 8 : 0;
  for (size_t at = 0; at + blockBytes <= blocks.size(); at += blockBytes) {
    uint8_t* b = blocks.data() + at;
    uint16_t c0, c1;
    std::memcpy(&c0, b + colour, 2);
    std::memcpy(&c1, b + colour + 2, 2);
    if ((rng() & 1) != (c0 <= c1)) {  // swap to the other order half the time
      std::memcpy(b + colour, &c1, 2);
      std::memcpy(b + colour + 2, &c0, 2);
    }
    if (rng() % 8 == 0) std::memcpy(b + colour + 2, b + colour, 2);  // c0 == c1
  }
}

// Blocks that reach the ends of every range: endpoints 0 and 0xFFFF in both orders, equal
// endpoints, each index; alpha codes all 0 or all 15, DXT5 alpha ends 0/255 both ways, and
// every pair of DXT5 alpha ends.
std::vector<uint8_t> EdgeBlocks(uint32_t format) {
  const bool wide = GetFormatLayout(format).blockBytes == 16;
  std::vector<uint8_t> out;
  const uint16_t ends[][2] = {{0xFFFF, 0},      {0, 0xFFFF},      {0, 0},
                              {0xFFFF, 0xFFFF}, {0xF800, 0x07E0}, {0x001F, 0xF81F}};
  const uint8_t alphaEnds[][2] = {{255, 0}, {0, 255}, {0, 0}, {255, 255}, {1, 254}, {128, 127}};
  const uint32_t indexWords[] = {0x00000000u, 0x55555555u, 0xAAAAAAAAu, 0xFFFFFFFFu, 0xE4E4E4E4u};
  for (const auto& e : ends) {
    for (uint32_t indices : indexWords) {
      for (const auto& a : alphaEnds) {
        uint8_t block[16] = {};
        uint8_t* colour = block + (wide ? 8 : 0);
        std::memcpy(colour, &e[0], 2);
        std::memcpy(colour + 2, &e[1], 2);
        std::memcpy(colour + 4, &indices, 4);
        if (format == D3DFMT_DXT2 || format == D3DFMT_DXT3) {
          std::memset(block, a[0] > a[1] ? 0xFF : (a[0] == 0 ? 0x00 : 0x7F), 8);
        } else if (wide) {
          block[0] = a[0];
          block[1] = a[1];
          // Index k on texel k (mod 8): every entry of the alpha palette appears.
          const uint64_t ramp = 0xFAC688FAC688ull;  // 0,1,..,7,0,1,..,7 in 3-bit fields
          std::memcpy(block + 2, &ramp, 6);
        }
        out.insert(out.end(), block, block + (wide ? 16 : 8));
        if (!wide) break;  // DXT1 has no alpha block
      }
    }
  }
  if (format == D3DFMT_DXT4 || format == D3DFMT_DXT5) {
    // Every pair of alpha end points, each with every entry of its palette.
    std::mt19937 rng(format);
    for (uint32_t pair = 0; pair < 65536; ++pair) {
      uint8_t block[16];
      for (auto& b : block) b = static_cast<uint8_t>(rng());
      block[0] = static_cast<uint8_t>(pair);
      block[1] = static_cast<uint8_t>(pair >> 8);
      const uint64_t ramp = 0xFAC688FAC688ull;
      std::memcpy(block + 2, &ramp, 6);
      out.insert(out.end(), block, block + 16);
    }
  }
  return out;
}

TEST(DxtByteRows, EveryBlockGivesTheBytesOfTheFloatPath) {
  for (uint32_t format : kDxtFormats) {
    const uint32_t blockBytes = GetFormatLayout(format).blockBytes;
    std::vector<uint8_t> edge = EdgeBlocks(format);
    const uint32_t edgeBlocks = static_cast<uint32_t>(edge.size() / blockBytes);
    // 4096 random blocks, then the edge table; 64 blocks to a block row.
    const uint32_t blocks = (4096 + edgeBlocks + 63) / 64 * 64;
    for (uint32_t dstFormat : kDestinations) {
      SCOPED_TRACE(testing::Message() << "format " << format << " into " << dstFormat);
      Pair p(format, 256, blocks / 16, 1, dstFormat);
      FillRandom(p.blocks, format, format + dstFormat);
      std::memcpy(p.blocks.data() + 4096 * size_t{blockBytes}, edge.data(), edge.size());
      const D3DBOX all = {0, 0, p.width, p.height, 0, 1};
      const std::vector<uint8_t> want = ThroughFloat(p, p.Source(all), p.Destination(all));
      const std::vector<uint8_t> got = Direct(p, p.Source(all), p.Destination(all));
      for (uint32_t b = 0; b < blocks; ++b) {
        for (uint32_t r = 0; r < 4; ++r) {
          const size_t at = size_t{b / 64 * 4 + r} * p.dstPitch + 16 * size_t{b % 64};
          ASSERT_EQ(std::memcmp(&got[at], &want[at], 16), 0)
              << "block " << b << (b >= 4096 ? " (edge table)" : "") << " row " << r;
        }
      }
    }
  }
}

// Regions that cut blocks on every side, single texels, an image whose size is not a multiple
// of 4, destinations with padded rows and offset regions, and two slices.
TEST(DxtByteRows, RegionsAndPartialBlocksMatchTheFloatPath) {
  const struct {
    uint32_t width, height, depth;
    D3DBOX region;
    uint32_t dstX, dstY, pad;
  } cases[] = {
      {13, 11, 1, {0, 0, 13, 11, 0, 1}, 0, 0, 0},  // partial blocks right and bottom
      {13, 11, 1, {1, 2, 12, 9, 0, 1}, 0, 0, 12},  // cut on all four sides, padded rows
      {13, 11, 1, {5, 5, 6, 6, 0, 1}, 3, 4, 0},    // one texel, placed elsewhere
      {16, 16, 1, {4, 4, 12, 8, 0, 1}, 1, 1, 4},   // whole blocks, destination off-grid
      {3, 2, 1, {0, 0, 3, 2, 0, 1}, 0, 0, 0},      // smaller than a block
      {10, 7, 2, {2, 1, 9, 7, 0, 2}, 0, 0, 8},     // a volume
      {10, 7, 3, {0, 3, 10, 5, 1, 3}, 0, 0, 0},    // slices 1 and 2 only
  };
  for (uint32_t format : kDxtFormats) {
    for (uint32_t dstFormat : kDestinations) {
      for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "format " << format << " into " << dstFormat << " image " << c.width << "x"
                     << c.height << "x" << c.depth << " region " << c.region.Left << ","
                     << c.region.Top << "-" << c.region.Right << "," << c.region.Bottom);
        Pair p(format, c.width, c.height, c.depth, dstFormat, c.pad);
        FillRandom(p.blocks, format, c.width * 31 + c.region.Left);
        const ImageDesc src = p.Source(c.region);
        const ImageDesc dst = p.Destination(c.region, c.dstX, c.dstY);
        const std::vector<uint8_t> want = ThroughFloat(p, src, dst);
        EXPECT_EQ(Direct(p, src, dst), want);  // texels outside the region untouched too
        std::fill(p.pixels.begin(), p.pixels.end(), 0xA5);
        ASSERT_EQ(Blit(dst, src, FilterNone), D3D_OK);  // the blitter takes the same path
        EXPECT_EQ(p.pixels, want);
      }
    }
  }
}

// What the direct path leaves to the float path, writing nothing.
TEST(DxtByteRows, DeclinesWhatItDoesNotReproduce) {
  Pair p(D3DFMT_DXT5, 8, 8, 1, D3DFMT_A8R8G8B8);
  FillRandom(p.blocks, D3DFMT_DXT5, 1);
  const D3DBOX all = {0, 0, 8, 8, 0, 1};
  const std::vector<uint8_t> untouched = p.pixels;
  const auto declines = [&](ImageDesc src, ImageDesc dst) {
    auto decoder = CreatePixelCodec(src);
    auto encoder = CreatePixelCodec(dst);
    EXPECT_EQ(encoder->PrepareRangeConversion(*decoder), S_OK);
    EXPECT_FALSE(DecodeDxtToByteRows(*encoder, *decoder));
    EXPECT_EQ(p.pixels, untouched);
  };
  ImageDesc keyed = p.Source(all);
  keyed.colorKey = 0xFF000000;
  declines(keyed, p.Destination(all));
  ImageDesc dithered = p.Destination(all);
  dithered.dither = 1;
  declines(p.Source(all), dithered);
  for (uint32_t other : {D3DFMT_R8G8B8, D3DFMT_R5G6B5, D3DFMT_V8U8}) {
    ImageDesc dst = p.Destination(all);
    dst.format = other;
    declines(p.Source(all), dst);
  }
  // The source's blocks inside the destination's pixels.
  ImageDesc inside = p.Destination(all);
  inside.bits = p.blocks.data();
  inside.rowPitch = 8;  // not a real picture: only the overlap matters
  inside.bounds = inside.region = {0, 0, 2, 8, 0, 1};
  ImageDesc narrow = p.Source({0, 0, 2, 8, 0, 1});
  auto decoder = CreatePixelCodec(narrow);
  auto encoder = CreatePixelCodec(inside);
  EXPECT_FALSE(DecodeDxtToByteRows(*encoder, *decoder));
}

}  // namespace
}  // namespace vellomir
