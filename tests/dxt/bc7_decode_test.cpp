/*
 * Tests the BC7 partition tables and block decoder. The table test checks, for every two- and
 * three-subset partition, that no subset is empty and that each anchor texel falls in its own
 * subset. Hand-built blocks, one or more per mode, are decoded both to bytes and to floats and
 * compared with listed texels, the float path by rounding each channel times 255. A block with no
 * mode bit decodes to transparent black. Two stored files are decoded block by block and must
 * match reference PNG decodes exactly, and the test skips when that data is absent.
 */
#include <gtest/gtest.h>
#include <png.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "dxt/bc7_block.h"
#include "dxt/bc7_tables.h"

namespace vellomir {
namespace {

using Rgba = std::array<uint8_t, 4>;

// The anchor's index is stored one bit shorter, so each anchor must be a texel of its own subset
// for the index widths to be read in the right places.
TEST(Bc7Tables, EveryAnchorLiesInItsSubsetAndNoSubsetIsEmpty) {
  for (int subsets = 2; subsets <= 3; ++subsets)
    for (int p = 0; p < 64; ++p) {
      // Three counters serve both subset counts; with two subsets the third stays 0 and is never
      // checked.
      int size[3] = {};
      for (int i = 0; i < 16; ++i) ++size[bc7::SubsetOf(subsets, p, i)];
      for (int s = 0; s < subsets; ++s) {
        EXPECT_GT(size[s], 0) << subsets << " subsets, partition " << p;
        EXPECT_EQ(bc7::SubsetOf(subsets, p, bc7::AnchorOf(subsets, p, s)), s)
            << subsets << " subsets, partition " << p << ", subset " << s;
      }
    }
}

// Blocks built field by field (mode bits, partition, rotation, selector, end points channel
// by channel, p-bits, indices with the anchors one bit shorter), with the texels their fields
// give. Together they cover every mode, shared and per-end p-bits, anchors after pixel 0
// (including a third-subset anchor before the second's), both index-width selections of mode
// 4, and rotations.
struct HandBuilt {
  // Shown in failure messages to tell the entries apart.
  const char* name;
  uint8_t block[16];
  // The expected decoder output, four channels per pixel, in the same pixel order as the decoder
  // writes them.
  Rgba texels[16];
};
// The two mode 4 entries share every byte but the first, so the difference in their texels comes
// from the bits of that byte alone.
const HandBuilt kHandBuilt[] = {
    {"mode 0, three subsets, p-bit per end",
     {0x1B, 0x3E, 0x1C, 0xE1, 0x41, 0x1A, 0x7F, 0x72, 0x18, 0xCF, 0xE6, 0xB9, 0x57, 0x73, 0x4E,
      0xEF},
     {{0, 247, 49, 255},
      {231, 214, 198, 255},
      {121, 156, 138, 255},
      {8, 255, 123, 255},
      {219, 42, 141, 255},
      {111, 114, 116, 255},
      {103, 172, 135, 255},
      {45, 223, 128, 255},
      {36, 213, 64, 255},
      {231, 214, 198, 255},
      {64, 206, 130, 255},
      {84, 189, 133, 255},
      {72, 180, 79, 255},
      {231, 214, 198, 255},
      {45, 223, 128, 255},
      {84, 189, 133, 255}}},
    {"mode 1, two subsets, shared p-bits",
     {0x46, 0xC0, 0xAF, 0xF0, 0x3F, 0xE0, 0xA1, 0x14, 0x2A, 0x53, 0x7D, 0x0B, 0xE7, 0xA4, 0x72,
      0xCC},
     {{109, 148, 116, 255},
      {241, 161, 80, 255},
      {97, 132, 167, 255},
      {184, 149, 114, 255},
      {2, 255, 82, 255},
      {219, 38, 152, 255},
      {38, 219, 93, 255},
      {241, 161, 80, 255},
      {148, 109, 129, 255},
      {148, 109, 129, 255},
      {73, 184, 105, 255},
      {38, 219, 93, 255},
      {255, 2, 163, 255},
      {2, 255, 82, 255},
      {109, 148, 116, 255},
      {219, 38, 152, 255}}},
    {"mode 2, three subsets, anchors out of order",
     {0x1C, 0xC0, 0x27, 0xFE, 0xE0, 0x0F, 0x10, 0x3D, 0xA0, 0x68, 0xA8, 0xFE, 0xE8, 0x79, 0x93,
      0x36},
     {{84, 171, 98, 255},
      {152, 19, 100, 255},
      {198, 0, 24, 255},
      {103, 38, 179, 255},
      {0, 255, 41, 255},
      {255, 0, 214, 255},
      {198, 0, 24, 255},
      {152, 19, 100, 255},
      {84, 171, 98, 255},
      {171, 84, 157, 255},
      {33, 66, 132, 255},
      {103, 98, 116, 255},
      {255, 0, 214, 255},
      {177, 133, 98, 255},
      {103, 98, 116, 255},
      {33, 66, 132, 255}}},
    {"mode 3, two subsets, anchor 6",
     {0x28, 0x02, 0xFE, 0xE4, 0xC1, 0x1F, 0x20, 0xD3, 0x02, 0x03, 0x19, 0x7C, 0x5E, 0xB6, 0xE4,
      0x93},
     {{84, 171, 87, 255},
      {7, 181, 241, 255},
      {171, 84, 44, 255},
      {200, 100, 50, 255},
      {7, 181, 241, 255},
      {171, 84, 44, 255},
      {137, 127, 113, 255},
      {171, 84, 44, 255},
      {1, 255, 129, 255},
      {137, 127, 113, 255},
      {171, 84, 44, 255},
      {7, 181, 241, 255},
      {7, 181, 241, 255},
      {1, 255, 129, 255},
      {137, 127, 113, 255},
      {171, 84, 44, 255}}},
    {"mode 4, rotation and 3-bit alpha",
     {0x50, 0xE0, 0x2B, 0xFA, 0xC1, 0x0F, 0x5C, 0xF2, 0xC9, 0x06, 0x7F, 0xC0, 0x5A, 0x3F, 0x32,
      0x95},
     {{84, 147, 171, 109},
      {255, 0, 0, 165},
      {171, 219, 84, 138},
      {0, 255, 255, 82},
      {84, 108, 171, 109},
      {171, 72, 84, 138},
      {255, 36, 0, 165},
      {255, 183, 0, 165},
      {0, 0, 255, 82},
      {84, 0, 171, 109},
      {171, 255, 84, 138},
      {84, 219, 171, 109},
      {255, 147, 0, 165},
      {0, 183, 255, 82},
      {0, 72, 255, 82},
      {171, 108, 84, 138}}},
    {"mode 4, selector: 3-bit colour",
     {0x90, 0xE0, 0x2B, 0xFA, 0xC1, 0x0F, 0x5C, 0xF2, 0xC9, 0x06, 0x7F, 0xC0, 0x5A, 0x3F, 0x32,
      0x95},
     {{108, 117, 147, 171},
      {255, 165, 0, 0},
      {36, 94, 219, 84},
      {0, 82, 255, 255},
      {147, 130, 108, 171},
      {183, 142, 72, 84},
      {219, 153, 36, 0},
      {72, 105, 183, 0},
      {255, 165, 0, 255},
      {255, 165, 0, 171},
      {0, 82, 255, 84},
      {36, 94, 219, 171},
      {108, 117, 147, 0},
      {72, 105, 183, 255},
      {183, 142, 72, 255},
      {147, 130, 108, 84}}},
    {"mode 5, rotation of red",
     {0x60, 0x05, 0xFC, 0x1F, 0xC0, 0x33, 0x22, 0x37, 0xC8, 0x37, 0x4A, 0x99, 0xB3, 0x4E, 0xF0,
      0x99},
     {{139, 255, 120, 10},
      {200, 171, 127, 86},
      {13, 84, 134, 165},
      {74, 0, 141, 241},
      {74, 0, 141, 241},
      {13, 84, 134, 165},
      {200, 171, 127, 86},
      {139, 255, 120, 10},
      {200, 171, 127, 86},
      {200, 171, 127, 86},
      {13, 84, 134, 165},
      {13, 84, 134, 165},
      {139, 255, 120, 10},
      {74, 0, 141, 241},
      {139, 255, 120, 10},
      {74, 0, 141, 241}}},
    {"mode 6, 4-bit indices",
     {0x40, 0xC0, 0xFF, 0x0F, 0x00, 0x02, 0xFF, 0xFF, 0xF0, 0x75, 0x21, 0x43, 0x98, 0xBA, 0xDC,
      0x6E},
     {{1, 255, 129, 255},
      {254, 0, 128, 254},
      {84, 171, 129, 255},
      {120, 135, 129, 255},
      {17, 239, 129, 255},
      {37, 219, 129, 255},
      {52, 203, 129, 255},
      {68, 187, 129, 255},
      {135, 120, 128, 254},
      {151, 104, 128, 254},
      {171, 84, 128, 254},
      {187, 68, 128, 254},
      {203, 52, 128, 254},
      {218, 36, 128, 254},
      {238, 16, 128, 254},
      {104, 151, 129, 255}}},
    {"mode 7, two subsets with alpha",
     {0x80, 0x00, 0xF8, 0x2A, 0x7F, 0x40, 0xDF, 0x83, 0xBE, 0x7C, 0x50, 0x78, 0x77, 0x9C, 0xE0,
      0xF3},
     {{85, 171, 127, 171},
      {170, 84, 128, 84},
      {207, 125, 44, 231},
      {85, 166, 247, 44},
      {170, 84, 128, 84},
      {251, 0, 130, 0},
      {85, 166, 247, 44},
      {125, 153, 180, 105},
      {4, 255, 125, 255},
      {4, 255, 125, 255},
      {207, 125, 44, 231},
      {207, 125, 44, 231},
      {85, 171, 127, 171},
      {170, 84, 128, 84},
      {207, 125, 44, 231},
      {125, 153, 180, 105}}},
};

// Each of the 64 output bytes is compared separately, so a failure names the entry, the pixel and
// the channel.
TEST(DecodeBc7, HandBuiltBlocksOfEveryMode) {
  for (const HandBuilt& c : kHandBuilt) {
    uint8_t out[64];
    DecodeBc7BlockBytes(out, c.block);
    for (int i = 0; i < 16; ++i)
      for (int ch = 0; ch < 4; ++ch)
        EXPECT_EQ(out[4 * i + ch], c.texels[i][ch])
            << c.name << ", pixel " << i << ", channel " << ch;
  }
}

TEST(DecodeBc7, BlocksWithoutAModeAreTransparentBlack) {
  uint8_t block[16];
  // The rest of the block is a non-zero pattern, so the result cannot come from the remaining bits
  // happening to be zero.
  for (int i = 0; i < 16; ++i) block[i] = static_cast<uint8_t>(0xA5 + 37 * i);
  // A first byte of 0 has none of the eight mode bits set.
  block[0] = 0;
  uint8_t out[64];
  // Filling the output with 0x77 first means a decoder that left any byte unwritten would fail the
  // check below.
  std::memset(out, 0x77, sizeof out);
  DecodeBc7BlockBytes(out, block);
  for (int k = 0; k < 64; ++k) ASSERT_EQ(out[k], 0) << "byte " << k;
  FloatColor colours[16];
  // The float path reports success for such a block rather than an error; only red and alpha are
  // checked.
  EXPECT_EQ(DecodeBc7Block(colours, block), D3D_OK);
  for (const FloatColor& c : colours) {
    EXPECT_EQ(c.r, 0.0f);
    EXPECT_EQ(c.a, 0.0f);
  }
}

TEST(DecodeBc7, ColoursAreTheBytesOver255) {
  for (const HandBuilt& c : kHandBuilt) {
    FloatColor out[16];
    ASSERT_EQ(DecodeBc7Block(out, c.block), D3D_OK);
    for (int i = 0; i < 16; ++i) {
      const float got[4] = {out[i].r, out[i].g, out[i].b, out[i].a};
      for (int ch = 0; ch < 4; ++ch) {
        // Adding 0.5 before truncating rounds to the nearest byte, e.g. 171 / 255 = 0.6706, times
        // 255 gives 171.0, plus 0.5 truncates to 171; a float slightly off either way still maps
        // back to the same byte.
        EXPECT_EQ(static_cast<int>(got[ch] * 255.0f + 0.5f), c.texels[i][ch]) << c.name;
        EXPECT_TRUE(got[ch] >= 0.0f && got[ch] <= 1.0f) << c.name;
      }
    }
  }
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  // A file that cannot be opened gives an empty vector, which the caller treats as missing test
  // data.
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Files written by another tool, against an independent decoder's output. The payload is
// read past the file's 148-byte header (the extended header of a BC7 file).
TEST(DecodeBc7, FilesMatchTheirReferenceDecodes) {
  const std::string dir = std::string(VELLOMIR_TESTDATA_DIR) + "/dds-oiio/";
  for (const char* name : {"dds_bc7", "dds_dxgi_bc7_srgb"}) {
    const std::vector<uint8_t> dds = ReadFile(dir + name + ".dds");
    // GTEST_SKIP returns from the test, so a missing file also skips every file listed after it.
    if (dds.empty()) GTEST_SKIP() << "test data absent";
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(
        png_image_begin_read_from_file(&image, (dir + "reference/" + name + ".png").c_str()))
        << name;
    // Asking for RGBA makes libpng convert whatever the PNG stores into four bytes per pixel, the
    // same layout as the decoder's output, and PNG_IMAGE_SIZE then sizes the buffer for that
    // format.
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> reference(PNG_IMAGE_SIZE(image));
    // A row stride of 0 lets libpng use the tightly packed stride, w pixels of 4 bytes.
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, reference.data(), 0, nullptr)) << name;
    const uint32_t w = image.width, h = image.height;
    // The payload must be exactly one 16-byte block per 4x4 tile, e.g. a 128x64 image needs 148 +
    // 32 * 16 * 16 = 8340 bytes.
    ASSERT_EQ(dds.size(), 148 + size_t{w / 4} * (h / 4) * 16) << name;
    for (uint32_t by = 0; by < h / 4; ++by)
      for (uint32_t bx = 0; bx < w / 4; ++bx) {
        uint8_t out[64];
        // Blocks are stored row by row, w / 4 blocks to a row, each 16 bytes after the header.
        DecodeBc7BlockBytes(out, &dds[148 + (by * (w / 4) + bx) * 16]);
        for (int i = 0; i < 16; ++i) {
          // Pixel i of a block is at row i / 4 and column i % 4 within it, offset by the block's
          // position in the reference image.
          const uint8_t* want = &reference[((by * 4 + i / 4) * w + bx * 4 + i % 4) * 4];
          for (int ch = 0; ch < 4; ++ch)
            ASSERT_EQ(out[4 * i + ch], want[ch])
                << name << " block " << bx << "," << by << " pixel " << i << " channel " << ch;
        }
      }
  }
}

}  // namespace
}  // namespace vellomir
