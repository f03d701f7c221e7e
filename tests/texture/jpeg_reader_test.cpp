#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "base/processor.h"
#include "png_jpeg_support.h"
#include "texture/testing.h"

namespace vellomir::test {
namespace {

HRESULT ReadJpegBytes(LoadedImage& image, const Bytes& file) {
  return ReadJpeg(&image, file.data(), static_cast<uint32_t>(file.size()));
}

Bytes Gradient(uint32_t width, uint32_t height, int components) {
  Bytes samples;
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x)
      for (int c = 0; c < components; ++c)
        samples.push_back(static_cast<uint8_t>(x * 8 + y * 6 + c * 40));
  return samples;
}

TEST(JpegReader, GreyIsL8WithUnroundedPitch) {
  const Bytes samples = Gradient(13, 5, 1);
  const Bytes file = EncodeJpeg(13, 5, 1, samples, 100);
  LoadedImage image;
  ImageInfo info;
  ASSERT_EQ(Read(image, file, &info), D3D_OK);
  EXPECT_EQ(info.fileFormat, Jpg);
  EXPECT_EQ(image.format, uint32_t{D3DFMT_L8});
  EXPECT_EQ(image.width, 13u);
  EXPECT_EQ(image.height, 5u);
  EXPECT_EQ(image.rowPitch, 13u);
  for (size_t i = 0; i < samples.size(); ++i) EXPECT_NEAR(image.bits[i], samples[i], 3) << i;
}

TEST(JpegReader, ColourIsX8R8G8B8WithTopByteZero) {
  const Bytes samples = Gradient(9, 7, 3);
  const Bytes file = EncodeJpeg(9, 7, 3, samples, 100);
  LoadedImage image;
  ASSERT_EQ(ReadJpegBytes(image, file), D3D_OK);
  EXPECT_EQ(image.format, uint32_t{D3DFMT_X8R8G8B8});
  EXPECT_EQ(image.rowPitch, 36u);
  for (uint32_t y = 0; y < 7; ++y) {
    for (uint32_t x = 0; x < 9; ++x) {
      const uint32_t pixel = Pixel32(image, x, y);
      const uint8_t* s = &samples[(y * 9 + x) * 3];
      EXPECT_EQ(pixel >> 24, 0u);
      EXPECT_NEAR((pixel >> 16) & 0xFF, s[0], 8);
      EXPECT_NEAR((pixel >> 8) & 0xFF, s[1], 8);
      EXPECT_NEAR(pixel & 0xFF, s[2], 8);
    }
  }
}

// The library's own decode of a whole file, a row per call in its plain output (grey, or red,
// green, blue): what the reader's rows must equal, byte for byte, once laid out as L8 or
// X8R8G8B8 with the X byte 0. Warnings (a truncated file) are dropped; the file must be valid.
Bytes LibraryDecode(const Bytes& file, uint32_t* width, uint32_t* height) {
  jpeg_decompress_struct d;
  jpeg_error_mgr e;
  d.err = jpeg_std_error(&e);
  e.output_message = [](j_common_ptr) {};
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, file.data(), file.size());
  jpeg_read_header(&d, TRUE);
  if (!IsMmxEnabled()) d.dct_method = JDCT_IFAST;
  jpeg_start_decompress(&d);
  *width = d.output_width;
  *height = d.output_height;
  const int components = d.output_components;
  Bytes row(size_t{d.output_width} * components), out;
  while (d.output_scanline < d.output_height) {
    JSAMPROW target = row.data();
    jpeg_read_scanlines(&d, &target, 1);
    for (uint32_t x = 0; x < d.output_width; ++x) {
      if (components == 1) {
        out.push_back(row[x]);
      } else {
        for (uint8_t v : {row[3 * x + 2], row[3 * x + 1], row[3 * x], uint8_t{0}}) out.push_back(v);
      }
    }
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  return out;
}

// Pictures with detail in every row, so that a row taken from the wrong place of a strip shows.
Bytes Speckled(uint32_t width, uint32_t height, int components) {
  Bytes samples;
  uint32_t noise = 2024;
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x)
      for (int c = 0; c < components; ++c) {
        noise = noise * 1103515245 + 12345;
        samples.push_back(static_cast<uint8_t>(x * 3 + y * 5 + c * 70 + ((noise >> 16) & 31)));
      }
  return samples;
}

TEST(JpegReader, RowsEqualTheLibrarysOwnDecode) {
  // Sizes around the reader's strips of several rows: heights that leave a short last strip,
  // rows wide enough to shrink the strip to a few rows, widths off the vector step.
  struct Case {
    const char* name;
    uint32_t width, height;
    int components;
    JpegOptions options;
    size_t keepPercent;  // of the file; below 100 a truncated file decodes partially
  };
  JpegOptions progressive;
  progressive.progressive = true;
  JpegOptions fullChroma;
  fullChroma.fullChroma = true;
  const Case cases[] = {
      {"grey 1x1", 1, 1, 1, {}, 100},
      {"grey 37x45", 37, 45, 1, {}, 100},
      {"colour 1x1", 1, 1, 3, {}, 100},
      {"colour 4:2:0 301x70", 301, 70, 3, {}, 100},
      {"colour 4:4:4 17x33", 17, 33, 3, fullChroma, 100},
      {"colour progressive 45x50", 45, 50, 3, progressive, 100},
      {"colour wide 6003x21", 6003, 21, 3, {}, 100},
      {"colour truncated 130x90", 130, 90, 3, {}, 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes file = EncodeJpeg(c.width, c.height, c.components,
                            Speckled(c.width, c.height, c.components), c.options);
    file.resize(file.size() * c.keepPercent / 100);
    uint32_t width = 0, height = 0;
    const Bytes expected = LibraryDecode(file, &width, &height);
    LoadedImage image;
    ASSERT_EQ(ReadJpegBytes(image, file), D3D_OK);
    ASSERT_EQ(image.width, width);
    ASSERT_EQ(image.height, height);
    ASSERT_EQ(size_t{image.rowPitch} * image.height, expected.size());
    EXPECT_EQ(Bytes(image.bits, image.bits + expected.size()), expected);
  }
}

TEST(JpegReader, RefusesFourComponentsAndForeignDataSilently) {
  const Bytes cmyk = EncodeJpeg(8, 8, 4, Gradient(8, 8, 4));
  LoadedImage image;
  EXPECT_EQ(ReadJpegBytes(image, cmyk), E_FAIL);

  const Bytes text = FromString("definitely not a JPEG file");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(ReadJpegBytes(image, text), E_FAIL);
  const Bytes empty;
  EXPECT_EQ(ReadJpeg(&image, "", 0), E_FAIL);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST(JpegReader, TruncatedFilesNeverReadPastTheBlock) {
  const Bytes samples = Gradient(64, 48, 3);
  const Bytes file = EncodeJpeg(64, 48, 3, samples);
  // Every cut either fails or yields a partial picture; under the sanitizers no read may
  // leave the (exactly sized) copy.
  int accepted = 0;
  for (size_t keep = 0; keep < file.size(); keep += 37) {
    const Bytes cut(file.begin(), file.begin() + keep);
    LoadedImage image;
    const HRESULT hr = ReadJpegBytes(image, cut);
    EXPECT_TRUE(hr == D3D_OK || hr == E_FAIL) << keep;
    if (hr == D3D_OK) {
      ++accepted;
      EXPECT_EQ(image.width, 64u);
      EXPECT_EQ(image.height, 48u);
    }
  }
  EXPECT_GT(accepted, 0);  // cuts after the header decode as partial pictures
}

// Rewrites the size in the frame header (baseline 0xC0 or progressive 0xC2) of a JPEG file;
// `progressive` also marks a baseline frame progressive.
void SetFrameSize(Bytes& file, uint16_t width, uint16_t height, bool progressive) {
  for (size_t i = 0; i + 8 < file.size(); ++i) {
    if (file[i] == 0xFF && (file[i + 1] == 0xC0 || file[i + 1] == 0xC2)) {
      if (progressive) file[i + 1] = 0xC2;
      file[i + 5] = static_cast<uint8_t>(height >> 8);
      file[i + 6] = static_cast<uint8_t>(height);
      file[i + 7] = static_cast<uint8_t>(width >> 8);
      file[i + 8] = static_cast<uint8_t>(width);
      return;
    }
  }
  ADD_FAILURE() << "no frame header";
}

TEST(JpegReader, OversizedHeaderIsRefusedBeforeTheLibraryAllocates) {
  // A small progressive file whose frame header claims 60000 x 60000 pixels: the library
  // would reserve gigabytes of coefficients when decompression starts.
  Bytes file = EncodeJpeg(8, 8, 3, Gradient(8, 8, 3));
  SetFrameSize(file, 60000, 60000, true);
  LoadedImage image;
  EXPECT_EQ(ReadJpegBytes(image, file), E_FAIL);
  EXPECT_EQ(image.bits, nullptr);
}

TEST(JpegReader, TinyProgressiveFileClaimingAHugePictureIsRefusedQuickly) {
  // 8192 x 8192: the picture alone (four bytes per pixel) just fits the default limit, but a
  // progressive file also makes the library keep every coefficient (six bytes per pixel at
  // full chroma): hundreds of megabytes reserved for a file of a few hundred bytes.
  JpegOptions options;
  options.progressive = true;
  options.fullChroma = true;
  Bytes file = EncodeJpeg(8, 8, 3, Gradient(8, 8, 3), options);
  SetFrameSize(file, 8192, 8192, false);
  ASSERT_LT(file.size(), 1024u);
  const auto start = std::chrono::steady_clock::now();
  LoadedImage image;
  EXPECT_EQ(ReadJpegBytes(image, file), E_FAIL);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(image.bits, nullptr);
  // Refused from the header: nothing is reserved, zeroed or decoded.
  EXPECT_LT(elapsed, std::chrono::milliseconds(500));
}

TEST(JpegReader, CoefficientBuffersOfProgressiveFilesCountAgainstTheLimit) {
  // 256 x 256 at full chroma: the picture takes 4 x 65536 bytes; a progressive file's
  // coefficients 3 components x 32 x 32 blocks x 128 bytes besides. A baseline file of the
  // same picture is decoded a row of blocks at a time.
  const Bytes samples = Gradient(256, 256, 3);
  JpegOptions options;
  options.fullChroma = true;
  const Bytes baseline = EncodeJpeg(256, 256, 3, samples, options);
  options.progressive = true;
  const Bytes progressive = EncodeJpeg(256, 256, 3, samples, options);
  const uint64_t picture = 4 * 256 * 256;
  const uint64_t coefficients = 3 * 32 * 32 * 128;

  struct Case {
    const char* name;
    const Bytes& file;
    uint64_t limit;
    HRESULT expected;
  };
  const Case cases[] = {
      {"baseline below picture + coefficients", baseline, picture + coefficients - 1, D3D_OK},
      {"progressive below picture + coefficients", progressive, picture + coefficients - 1, E_FAIL},
      {"progressive with room to spare", progressive, picture + coefficients + (256 << 10), D3D_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReaderLimits limits = kDefaultReaderLimits;
    limits.maxDecodedBytes = c.limit;
    SetReaderLimits(limits);
    LoadedImage image;
    const HRESULT hr = ReadJpegBytes(image, c.file);
    SetReaderLimits(kDefaultReaderLimits);
    EXPECT_EQ(hr, c.expected);
    if (hr == D3D_OK) {
      EXPECT_EQ(image.width, 256u);
    }
  }
}

}  // namespace
}  // namespace vellomir::test
