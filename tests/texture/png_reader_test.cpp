/*
 * Tests the PNG reader by building small PNG files in memory with EncodePng from a PngSpec and
 * decoding them, either through the dispatcher (Read, ReadImageFile) or through ReadPng directly.
 * The checks cover the decoded and reported formats, the row bytes and the palette for each colour
 * type and bit depth, with and without tRNS, along with gamma, interlacing and broken input.
 * ProgressLog records the RowProgress callbacks so the tests can check which rows were reported
 * final and when a report was withdrawn. The allocation-failure countdown is global state, so each
 * test that arms it resets it to -1 right after the read.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/allocation.h"
#include "pixel/format_table.h"
#include "png_jpeg_support.h"

namespace vellomir::test {
namespace {

// Goes straight to ReadPng without the dispatcher, so failures come back as ReadPng's own codes,
// such as E_FAIL for a cut file, rather than the dispatcher's TEXERR_INVALIDDATA.
HRESULT ReadPngBytes(LoadedImage& image, const Bytes& file) {
  return ReadPng(&image, file.data(), static_cast<uint32_t>(file.size()));
}

// Each case is one row of two pixels, so the expected row is the whole image and the image's
// rowPitch must equal its size.
struct PngCase {
  const char* name;
  int colourType, bitDepth;
  bool trns;
  Bytes samples;      // two pixels, one row
  uint32_t format;    // 0: declined
  uint32_t reported;  // ImageInfo format
  Bytes expected;     // the decoded row
};

TEST(PngReader, ColourTypesDepthsAndTransparency) {
  // For example, rgb8 samples 10,20,30 decode to 30,20,10,255: blue first, with an opaque filler.
  // 16-bit samples are big-endian in the file and little-endian once decoded, so 1,2 becomes 2,1
  // inside each channel. grey2 0x90 holds pixels 2 and 1, which scale by 85 to 170 and 85. grey4
  // 0xF5 holds 15 and 5, which scale by 17 to 255 and 85.
  const PngCase cases[] = {
      {"rgb8",
       2,
       8,
       false,
       {10, 20, 30, 40, 50, 60},
       D3DFMT_X8R8G8B8,
       D3DFMT_X8R8G8B8,
       {30, 20, 10, 255, 60, 50, 40, 255}},
      {"rgb8 tRNS",
       2,
       8,
       true,
       {10, 20, 30, 40, 50, 60},
       D3DFMT_A8R8G8B8,
       D3DFMT_A8R8G8B8,
       {30, 20, 10, 0, 60, 50, 40, 255}},
      {"rgb16",
       2,
       16,
       false,
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
       FMT_R16G16B16,
       D3DFMT_R8G8B8,
       {6, 5, 4, 3, 2, 1, 12, 11, 10, 9, 8, 7}},
      {"rgb16 tRNS",
       2,
       16,
       true,
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
       FMT_A16R16G16B16,
       D3DFMT_A8R8G8B8,
       {6, 5, 4, 3, 2, 1, 0, 0, 12, 11, 10, 9, 8, 7, 255, 255}},
      {"grey1", 0, 1, false, {0x80}, D3DFMT_L8, D3DFMT_L8, {255, 0}},
      {"grey2", 0, 2, false, {0x90}, D3DFMT_L8, D3DFMT_L8, {170, 85}},
      {"grey4", 0, 4, false, {0xF5}, D3DFMT_L8, D3DFMT_L8, {255, 85}},
      {"grey8", 0, 8, false, {7, 9}, D3DFMT_L8, D3DFMT_L8, {7, 9}},
      {"grey8 tRNS", 0, 8, true, {10, 9}, D3DFMT_A8L8, D3DFMT_A8L8, {10, 0, 9, 255}},
      {"grey1 tRNS", 0, 1, true, {0x40}, D3DFMT_A8L8, D3DFMT_A8L8, {0, 255, 255, 0}},
      {"grey16",
       0,
       16,
       false,
       {0x12, 0x34, 0xAB, 0xCD},
       FMT_L16,
       D3DFMT_L8,
       {0x34, 0x12, 0xCD, 0xAB}},
      {"grey16 tRNS",
       0,
       16,
       true,
       {0x12, 0x34, 0x00, 0x0A},
       FMT_A16L16,
       D3DFMT_A8L8,
       {0x34, 0x12, 0x00, 0x00, 0x0A, 0x00, 0xFF, 0xFF}},
      {"grey-alpha8", 4, 8, false, {1, 2, 3, 4}, D3DFMT_A8L8, D3DFMT_A8L8, {1, 2, 3, 4}},
      {"grey-alpha16",
       4,
       16,
       false,
       {1, 2, 3, 4, 5, 6, 7, 8},
       FMT_A16L16,
       D3DFMT_A8L8,
       {2, 1, 4, 3, 6, 5, 8, 7}},
      {"rgba8",
       6,
       8,
       false,
       {1, 2, 3, 4, 5, 6, 7, 8},
       D3DFMT_A8R8G8B8,
       D3DFMT_A8R8G8B8,
       {3, 2, 1, 4, 7, 6, 5, 8}},
      {"rgba16",
       6,
       16,
       false,
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16},
       FMT_A16R16G16B16,
       D3DFMT_A8R8G8B8,
       {6, 5, 4, 3, 2, 1, 8, 7, 14, 13, 12, 11, 10, 9, 16, 15}},
      {"palette8", 3, 8, false, {1, 0}, D3DFMT_P8, D3DFMT_P8, {1, 0}},
      {"palette4", 3, 4, false, {0x21}, D3DFMT_P8, D3DFMT_P8, {2, 1}},
      {"palette2 tRNS", 3, 2, true, {0xC0}, D3DFMT_P8, D3DFMT_P8, {3, 0}},
  };
  for (const PngCase& c : cases) {
    SCOPED_TRACE(c.name);
    PngSpec spec;
    spec.width = 2;
    spec.colourType = c.colourType;
    spec.bitDepth = c.bitDepth;
    spec.samples = c.samples;
    // Palette tRNS gives alpha only to entries 0 and 1, and the pixels stay P8 indices. The alpha
    // shows up in the palette, not in the decoded row.
    if (c.colourType == 3) {
      spec.palette = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}};
      if (c.trns) spec.trnsAlpha = {0, 128};
    } else if (c.trns) {
      // The key's gray value is 1 at bit depth 1, so in grey1 tRNS the second pixel (value 1)
      // turns transparent, which gives 0,255 then 255,0.
      spec.trnsColour = true;
      // The first pixel's colour (grey 10 / rgb 10,20,30 / 16-bit 0x1234 and 0x0102...).
      spec.transparent =
          c.bitDepth == 16
              ? png_color_16{0, 0x0102, 0x0304, 0x0506, 0x1234}
              : png_color_16{0, 10, 20, 30, static_cast<png_uint_16>(c.bitDepth == 1 ? 1 : 10)};
    }
    const Bytes file = EncodePng(spec);
    ASSERT_FALSE(file.empty());
    LoadedImage image;
    ImageInfo info;
    ASSERT_EQ(Read(image, file, &info), D3D_OK);
    EXPECT_EQ(info.fileFormat, Png);
    EXPECT_EQ(image.format, c.format);
    EXPECT_EQ(info.format, c.reported);
    EXPECT_EQ(image.rowPitch, c.expected.size());
    EXPECT_EQ(image.ownsBits, 1u);
    // The index is streamed after each mismatch so a failure names the byte.
    for (size_t i = 0; i < c.expected.size(); ++i) EXPECT_EQ(image.bits[i], c.expected[i]) << i;
    // Only a P8 result carries a palette.
    EXPECT_EQ(image.palette != nullptr, c.format == D3DFMT_P8);
  }
}

// Entries 2 and 3 get no tRNS alpha and read as 255. Entries 4 to 255 are absent from the file and
// are filled opaque white, so the palette always has 256 entries.
TEST(PngReader, PaletteTransparencyAndFill) {
  PngSpec spec;
  spec.colourType = 3;
  spec.samples = {0};
  spec.palette = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}};
  spec.trnsAlpha = {0, 128};
  const Bytes file = EncodePng(spec);
  LoadedImage image;
  ASSERT_EQ(ReadPngBytes(image, file), D3D_OK);
  ASSERT_NE(image.palette, nullptr);
  EXPECT_EQ(image.ownsPalette, 1u);
  const PALETTEENTRY* p = image.palette;
  EXPECT_EQ(p[0].peRed, 1);
  EXPECT_EQ(p[0].peFlags, 0);
  EXPECT_EQ(p[1].peBlue, 6);
  EXPECT_EQ(p[1].peFlags, 128);
  EXPECT_EQ(p[2].peGreen, 8);
  EXPECT_EQ(p[2].peFlags, 255);
  EXPECT_EQ(p[3].peRed, 10);
  EXPECT_EQ(p[3].peFlags, 255);
  for (int i = 4; i < 256; ++i)
    EXPECT_TRUE(p[i].peRed == 255 && p[i].peGreen == 255 && p[i].peBlue == 255 &&
                p[i].peFlags == 255)
        << i;
}

TEST(PngReader, PaletteGammaTable) {
  PngSpec spec;
  spec.colourType = 3;
  spec.samples = {0};
  spec.palette = {{0, 64, 128}, {200, 255, 1}};
  spec.gamma = 0.5;
  const Bytes file = EncodePng(spec);
  LoadedImage image;
  ASSERT_EQ(ReadPngBytes(image, file), D3D_OK);
  // A file gamma of 0.5 on a 2.2 display gives an exponent of 1/1.1, about 0.909. For example,
  // table(64) = 255 × 0.251^0.909 + 0.5, about 73.1, which truncates to 73.
  const double exponent = 1.0 / (0.5 * 2.2);
  auto table = [&](int v) { return static_cast<int>(255 * std::pow(v / 255.0, exponent) + 0.5); };
  EXPECT_EQ(image.palette[0].peRed, table(0));
  EXPECT_EQ(image.palette[0].peGreen, table(64));
  EXPECT_EQ(image.palette[0].peBlue, table(128));
  EXPECT_EQ(image.palette[1].peRed, table(200));
  EXPECT_NE(table(64), 64);  // the case shows the table at work

  // An sRGB chunk leaves the palette as stored.
  spec.gamma = 0;
  // Gamma 0 with intent 0 writes an sRGB chunk and no gAMA, and the reader then applies no table,
  // so 64 stays 64.
  spec.srgbIntent = 0;
  const Bytes srgb = EncodePng(spec);
  LoadedImage plain;
  ASSERT_EQ(ReadPngBytes(plain, srgb), D3D_OK);
  EXPECT_EQ(plain.palette[0].peGreen, 64);
}

TEST(PngReader, GammaCorrectsTrueColour) {
  PngSpec spec;
  spec.colourType = 0;
  spec.samples = {64};
  // The exponent is 1/2.2, so 64 maps to 255 × 0.251^0.4545 + 0.5, about 136.6, which truncates to
  // 136. The tolerance of 1 allows for libpng rounding its own gamma arithmetic differently from
  // this double calculation.
  spec.gamma = 1.0;  // linear samples, shown on a 2.2 screen
  const Bytes file = EncodePng(spec);
  LoadedImage image;
  ASSERT_EQ(ReadPngBytes(image, file), D3D_OK);
  const int expected = static_cast<int>(255 * std::pow(64 / 255.0, 1 / 2.2) + 0.5);
  EXPECT_NEAR(image.bits[0], expected, 1);
}

TEST(PngReader, InterlacedMatchesProgressive) {
  PngSpec spec;
  // With odd sizes like 13 x 11, the Adam7 passes end in partial blocks.
  spec.width = 13;
  spec.height = 11;
  spec.colourType = 6;
  for (uint32_t i = 0; i < 13 * 11 * 4; ++i) spec.samples.push_back(static_cast<uint8_t>(i * 7));
  const Bytes plainFile = EncodePng(spec);
  spec.interlaced = true;
  const Bytes interlacedFile = EncodePng(spec);
  LoadedImage plain, interlaced;
  ASSERT_EQ(ReadPngBytes(plain, plainFile), D3D_OK);
  ASSERT_EQ(ReadPngBytes(interlaced, interlacedFile), D3D_OK);
  EXPECT_EQ(0, std::memcmp(plain.bits, interlaced.bits, 13 * 11 * 4));
}

TEST(PngReader, TruncatedAndCorruptFilesAreDeclined) {
  PngSpec spec;
  spec.width = 64;
  spec.height = 64;
  spec.colourType = 2;
  for (int i = 0; i < 64 * 64 * 3; ++i)
    spec.samples.push_back(static_cast<uint8_t>(i * 31 + i / 7));
  const Bytes file = EncodePng(spec);
  // Keeping 8 bytes leaves only the signature, and 20 ends inside IHDR. Cutting 13 bytes removes
  // the 12-byte IEND chunk and the last CRC byte before it.
  for (size_t keep : {size_t{8}, size_t{20}, size_t{40}, file.size() / 2, file.size() - 13}) {
    SCOPED_TRACE(keep);
    const Bytes cut(file.begin(), file.begin() + keep);
    LoadedImage image;
    EXPECT_EQ(ReadPngBytes(image, cut), E_FAIL);
  }
  Bytes corrupt = file;
  // Byte 40 is past the 8-byte signature and the 25-byte IHDR chunk.
  corrupt[40] ^= 0xFF;  // inside the compressed data: a CRC error
  LoadedImage image;
  EXPECT_EQ(ReadPngBytes(image, corrupt), E_FAIL);
  const Bytes notPng = FromString("\x89PNG but not really");
  EXPECT_EQ(ReadPngBytes(image, notPng), E_FAIL);
}

// What a progress consumer saw: each report's row count, and a copy of the rows it was told were
// final, taken at the moment of the report.
struct ProgressLog {
  // The row count passed to each Ready call, in order.
  std::vector<uint32_t> counts;
  // The rows copied so far. Each report appends only the rows between the previous total and the
  // new count.
  Bytes seen;
  const LoadedImage* image = nullptr;
  bool withdrawn = false;
  bool bitsAliveAtWithdrawal = false;

  static void Ready(void* context, const LoadedImage& image, uint32_t rows) {
    auto* log = static_cast<ProgressLog*>(context);
    log->image = &image;
    // If a report's count is not above what was already copied, nothing is appended, but the count
    // is still logged.
    const size_t from = log->seen.size(), to = size_t{rows} * image.rowPitch;
    if (to > from) log->seen.insert(log->seen.end(), image.bits + from, image.bits + to);
    log->counts.push_back(rows);
  }
  static void Withdrawn(void* context) {
    auto* log = static_cast<ProgressLog*>(context);
    log->withdrawn = true;
    // Records whether the decoded buffer still existed when the report was withdrawn.
    log->bitsAliveAtWithdrawal = log->image && log->image->bits;
  }
  // Passes this log as the callbacks' context, so the log must outlive the read.
  RowProgress Progress() { return {&Ready, &Withdrawn, this}; }
};

PngSpec Noise(uint32_t width, uint32_t height, bool interlaced) {
  PngSpec spec;
  spec.width = width;
  spec.height = height;
  spec.colourType = 6;
  spec.interlaced = interlaced;
  // Noise: the compressed rows are about as large as the rows, so a cut file ends mid-picture.
  uint32_t state = 12345;
  for (uint32_t i = 0; i < width * height * 4; ++i) {
    // A linear congruential step; only the top byte is kept as a sample.
    state = state * 1664525u + 1013904223u;
    spec.samples.push_back(static_cast<uint8_t>(state >> 24));
  }
  return spec;
}

// Rows reported final are final: what a consumer copied at each report is the decoded picture,
// and the counts grow to the height. Interlaced files and other readers report nothing.
TEST(PngReader, ProgressReportsFinalRows) {
  const Bytes file = EncodePng(Noise(37, 70, false));
  ProgressLog log;
  const RowProgress progress = log.Progress();
  LoadedImage image;
  ASSERT_EQ(
      ReadImageFile(&image, file.data(), static_cast<uint32_t>(file.size()), nullptr, &progress),
      D3D_OK);
  // Two or more reports show that rows arrived in stages, not only at the end.
  ASSERT_GE(log.counts.size(), 2u);
  EXPECT_TRUE(std::is_sorted(log.counts.begin(), log.counts.end()));
  EXPECT_EQ(log.counts.back(), 70u);
  ASSERT_EQ(log.seen.size(), size_t{70} * image.rowPitch);
  // Rows copied during decoding must match the finished image, which shows no reported row changed
  // afterwards.
  EXPECT_EQ(0, std::memcmp(log.seen.data(), image.bits, log.seen.size()));
  EXPECT_FALSE(log.withdrawn);

  const Bytes interlaced = EncodePng(Noise(37, 70, true));
  // A 2 x 1 binary PPM, a reader with no progress support.
  const Bytes ppm = PpmFile(false, 2, 1, 255, {1, 2, 3, 4, 5, 6});
  for (const Bytes* other : {&interlaced, &ppm}) {
    ProgressLog quiet;
    const RowProgress silent = quiet.Progress();
    LoadedImage decoded;
    EXPECT_EQ(ReadImageFile(&decoded, other->data(), static_cast<uint32_t>(other->size()), nullptr,
                            &silent),
              D3D_OK);
    EXPECT_TRUE(quiet.counts.empty());
  }
}

// A file that breaks after some rows were reported is withdrawn while its rows still exist.
TEST(PngReader, ProgressIsWithdrawnBeforeAFailedReadFreesTheRows) {
  const Bytes file = EncodePng(Noise(64, 256, false));
  // Because the noise barely compresses, cutting at three quarters leaves some rows decodable and
  // then fails inside the pixel data.
  const Bytes cut(file.begin(), file.begin() + file.size() * 3 / 4);
  ProgressLog log;
  const RowProgress progress = log.Progress();
  LoadedImage image;
  EXPECT_EQ(
      ReadImageFile(&image, cut.data(), static_cast<uint32_t>(cut.size()), nullptr, &progress),
      TEXERR_INVALIDDATA);
  ASSERT_FALSE(log.counts.empty());
  EXPECT_LT(log.counts.back(), 256u);
  EXPECT_TRUE(log.withdrawn);
  // The buffer must still be non-null when Withdrawn runs, so a consumer can drop its references
  // to the rows before they are freed.
  EXPECT_TRUE(log.bitsAliveAtWithdrawal);
}

TEST(PngReader, OutOfMemoryIsReported) {
  PngSpec spec;
  spec.samples = {1, 2, 3};
  const Bytes file = EncodePng(spec);
  LoadedImage image;
  // A countdown of 0 makes the very next allocation fail; -1 switches failures off again right
  // after the read.
  SetAllocationFailureCountdown(0);
  const HRESULT hr = ReadPngBytes(image, file);
  SetAllocationFailureCountdown(-1);
  EXPECT_EQ(hr, E_OUTOFMEMORY);
}

}  // namespace
}  // namespace vellomir::test
