// The PNG writer against libpng's own reader: pixels, channel widths and refusals; the streamed
// file against the in-memory one, and a destination that refuses bytes.
#include "texture/png_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include "base/allocation.h"
#include "pixel/format_table.h"
#include "support/refusing_sink.h"

using namespace vellomir;

namespace {

// The file decoded by libpng as RGBA with its own channel width (16-bit samples in host order).
struct Decoded {
  bool ok = false;
  uint32_t width = 0, height = 0, bitDepth = 0;
  std::vector<uint8_t> pixels;
};

Decoded DecodeWithLibpng(const PngFile& file) {
  Decoded d;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, file.bytes.get(), file.size)) return d;
  d.bitDepth = (image.format & PNG_FORMAT_FLAG_LINEAR) ? 16 : 8;
  image.format = d.bitDepth == 16 ? PNG_FORMAT_LINEAR_RGB_ALPHA : PNG_FORMAT_RGBA;
  d.width = image.width;
  d.height = image.height;
  d.pixels.resize(PNG_IMAGE_SIZE(image));
  d.ok = png_image_finish_read(&image, nullptr, d.pixels.data(), 0, nullptr) != 0;
  return d;
}

TEST(PngWriter, EightBitRgbaRoundTripsExactly) {
  const uint32_t w = 7, h = 5, pitch = w * 4 + 3;  // padded rows
  std::vector<uint8_t> src(pitch * h);
  for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i * 37 + 11);
  PngRgbaImage image;
  image.bits = src.data();
  image.width = w;
  image.height = h;
  image.rowPitch = pitch;
  PngFile file;
  ASSERT_EQ(EncodePng(image, &file), D3D_OK);
  ASSERT_GT(file.size, 33u);
  EXPECT_EQ(file.bytes[24], 8);  // IHDR bit depth and colour type
  EXPECT_EQ(file.bytes[25], PNG_COLOR_TYPE_RGB_ALPHA);
  // The straight 8-bit read keeps every byte, alpha included (no premultiplication).
  png_image read{};
  read.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_memory(&read, file.bytes.get(), file.size));
  read.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> back(PNG_IMAGE_SIZE(read));
  ASSERT_TRUE(png_image_finish_read(&read, nullptr, back.data(), 0, nullptr));
  for (uint32_t y = 0; y < h; ++y)
    EXPECT_EQ(std::memcmp(back.data() + y * w * 4, src.data() + y * pitch, w * 4), 0) << y;
}

TEST(PngWriter, FromImageDecodesThroughTheCodecAndWidensWhereNeeded) {
  struct Case {
    const char* what;
    uint32_t format, bytesPerPixel;
    uint32_t expectedDepth;
  } cases[] = {
      {"A8R8G8B8 stays 8-bit", D3DFMT_A8R8G8B8, 4, 8},
      {"R5G6B5 stays 8-bit", D3DFMT_R5G6B5, 2, 8},
      {"A2B10G10R10 needs 16 bits", D3DFMT_A2B10G10R10, 4, 16},
      {"our 16-bit RGBA stays 16-bit", FMT_A16R16G16B16, 8, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const uint32_t w = 5, h = 3;
    std::vector<uint8_t> src(w * h * c.bytesPerPixel);
    for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i * 53 + 7);
    ImageDesc desc{};
    desc.bits = src.data();
    desc.format = c.format;
    desc.rowPitch = w * c.bytesPerPixel;
    desc.bounds = {0, 0, w, h, 0, 1};
    desc.region = {1, 1, w, h, 0, 1};  // a region that does not start at the origin
    PngFile file;
    ASSERT_EQ(EncodePngFromImage(desc, &file), D3D_OK);
    const Decoded d = DecodeWithLibpng(file);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(file.bytes[24], c.expectedDepth);
    EXPECT_EQ(d.width, w - 1);
    EXPECT_EQ(d.height, h - 1);
    // Pixel (0, 0) of the file is source pixel (1, 1), decoded by the codec.
    FloatColor expected;
    {
      ImageDesc one = desc;
      one.region = {1, 1, 2, 2, 0, 1};
      auto codec = CreatePixelCodec(one);
      ASSERT_NE(codec, nullptr);
      codec->DecodeRow(0, 0, &expected);
    }
    if (c.expectedDepth == 8) {
      // libpng's 8-bit RGBA read of an 8-bit file returns the stored bytes.
      EXPECT_EQ(d.pixels[0], static_cast<uint8_t>(expected.r * 255 + 0.5f));
      EXPECT_EQ(d.pixels[1], static_cast<uint8_t>(expected.g * 255 + 0.5f));
      EXPECT_EQ(d.pixels[2], static_cast<uint8_t>(expected.b * 255 + 0.5f));
      EXPECT_EQ(d.pixels[3], static_cast<uint8_t>(expected.a * 255 + 0.5f));
    } else {
      // The linear read premultiplies by alpha; compare the alpha and a premultiplied channel.
      uint16_t px[4];
      std::memcpy(px, d.pixels.data(), 8);
      EXPECT_EQ(px[3], static_cast<uint16_t>(expected.a * 65535 + 0.5f));
      EXPECT_NEAR(px[0] / 65535.0, expected.r * expected.a, 2.0 / 65535);
    }
  }
}

// Float pixels outside [0, 1] saturate; NaN and infinities store defined samples.
TEST(PngWriter, FloatPixelsSaturate) {
  const float reds[6] = {std::nanf(""), -1.0f, 2.0f, 0.5f, INFINITY, -INFINITY};
  ImageDesc desc{};
  desc.bits = const_cast<float*>(reds);
  desc.format = FMT_R32F;
  desc.rowPitch = sizeof reds;
  desc.bounds = desc.region = {0, 0, 6, 1, 0, 1};
  PngFile file;
  ASSERT_EQ(EncodePngFromImage(desc, &file), D3D_OK);
  const Decoded d = DecodeWithLibpng(file);
  ASSERT_TRUE(d.ok);
  ASSERT_EQ(d.bitDepth, 16u);
  const uint16_t expected[6] = {0, 0, 65535, 32768, 65535, 0};
  for (int x = 0; x < 6; ++x) {
    uint16_t px[4];
    std::memcpy(px, d.pixels.data() + 8 * x, 8);
    EXPECT_EQ(px[0], expected[x]) << x;
    EXPECT_EQ(px[3], 65535) << x;
  }
}

TEST(PngWriter, RefusesBadArgumentsAndReportsOutOfMemory) {
  uint8_t pixels[64] = {};
  struct Case {
    const char* what;
    uint32_t width, height, pitch, bits;
  } cases[] = {
      {"zero width", 0, 2, 16, 8},          {"zero height", 2, 0, 16, 8},
      {"pitch below a row", 4, 2, 15, 8},   {"16-bit pitch below a row", 2, 2, 15, 16},
      {"other channel width", 2, 2, 16, 4},
  };
  PngFile file;
  for (const Case& c : cases) {
    PngRgbaImage image;
    image.bits = pixels;
    image.width = c.width;
    image.height = c.height;
    image.rowPitch = c.pitch;
    image.bitsPerChannel = c.bits;
    EXPECT_EQ(EncodePng(image, &file), D3DERR_INVALIDCALL) << c.what;
  }
  PngRgbaImage image;
  image.bits = pixels;
  image.width = 4;
  image.height = 4;
  image.rowPitch = 16;
  EXPECT_EQ(EncodePng(image, nullptr), D3DERR_INVALIDCALL);
  // The output buffer cannot grow: the error leaves through libpng and comes back as
  // out-of-memory with nothing in the file.
  SetAllocationFailureCountdown(0);
  const HRESULT hr = EncodePng(image, &file);
  SetAllocationFailureCountdown(-1);
  EXPECT_EQ(hr, E_OUTOFMEMORY);
  EXPECT_EQ(file.size, 0u);
}

// The bytes a writer streams into a file through a FileDescriptorSink.
std::vector<uint8_t> StreamedThroughAFile(const std::function<HRESULT(ByteSink*)>& write) {
  std::FILE* file = std::tmpfile();
  EXPECT_NE(file, nullptr);
  if (!file) return {};
  FileDescriptorSink sink(fileno(file));
  EXPECT_EQ(write(&sink), D3D_OK);
  EXPECT_EQ(sink.Error(), 0);
  std::vector<uint8_t> bytes(static_cast<size_t>(sink.BytesWritten()));
  std::rewind(file);
  EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), file), bytes.size());
  EXPECT_EQ(std::fgetc(file), EOF) << "nothing beyond what the sink counted";
  std::fclose(file);
  return bytes;
}

std::vector<uint8_t> Noise(size_t size, uint32_t seed) {
  std::vector<uint8_t> bytes(size);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
  return bytes;
}

TEST(PngWriter, StreamedFileEqualsTheMemoryEncoding) {
  // 700 x 300 noise barely compresses: the file is several times the sink's buffer, so buffered
  // pieces, flushes and pieces larger than the buffer all occur.
  struct Case {
    uint32_t width, height, bits;
  } cases[] = {{700, 300, 8}, {5, 3, 16}, {1, 1, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " " << c.bits << " bits");
    const uint32_t pitch = c.width * c.bits / 2 + 6;  // padded rows
    const std::vector<uint8_t> pixels = Noise(size_t{pitch} * c.height, c.width * c.bits);
    PngRgbaImage image;
    image.bits = pixels.data();
    image.width = c.width;
    image.height = c.height;
    image.rowPitch = pitch;
    image.bitsPerChannel = c.bits;
    PngFile memory;
    ASSERT_EQ(EncodePng(image, &memory), D3D_OK);
    const std::vector<uint8_t> streamed =
        StreamedThroughAFile([&](ByteSink* sink) { return WritePng(sink, image); });
    ASSERT_EQ(streamed.size(), memory.size);
    EXPECT_EQ(std::memcmp(streamed.data(), memory.bytes.get(), memory.size), 0);
    if (c.width == 700) {
      EXPECT_GT(streamed.size(), 2 * FileDescriptorSink::kBufferBytes);
    }
  }

  // An A8R8G8B8 image decoded row by row through its codec gives the very bytes of the same
  // pixels handed over as R, G, B, A.
  const uint32_t w = 300, h = 200;
  std::vector<uint8_t> argb = Noise(size_t{w} * h * 4, 5);
  std::vector<uint8_t> rgba = argb;
  for (size_t i = 0; i < rgba.size(); i += 4) std::swap(rgba[i], rgba[i + 2]);
  ImageDesc desc{};
  desc.bits = argb.data();
  desc.format = D3DFMT_A8R8G8B8;
  desc.rowPitch = w * 4;
  desc.bounds = {0, 0, w, h, 0, 1};
  desc.region = desc.bounds;
  PngRgbaImage plain;
  plain.bits = rgba.data();
  plain.width = w;
  plain.height = h;
  plain.rowPitch = w * 4;
  PngFile expected, fromImage;
  ASSERT_EQ(EncodePng(plain, &expected), D3D_OK);
  ASSERT_EQ(EncodePngFromImage(desc, &fromImage), D3D_OK);
  const std::vector<uint8_t> streamed =
      StreamedThroughAFile([&](ByteSink* sink) { return WritePngFromImage(sink, desc); });
  ASSERT_EQ(fromImage.size, expected.size);
  EXPECT_EQ(std::memcmp(fromImage.bytes.get(), expected.bytes.get(), expected.size), 0);
  ASSERT_EQ(streamed.size(), expected.size);
  EXPECT_EQ(std::memcmp(streamed.data(), expected.bytes.get(), expected.size), 0);
}

using vellomir::test::RefusingSink;

TEST(PngWriter, ARefusedWriteStopsTheEncodeWithTheSinksResult) {
  const std::vector<uint8_t> pixels = Noise(64 * 64 * 4, 9);
  PngRgbaImage image;
  image.bits = pixels.data();
  image.width = 64;
  image.height = 64;
  image.rowPitch = 64 * 4;
  PngFile whole;
  ASSERT_EQ(EncodePng(image, &whole), D3D_OK);
  struct Case {
    const char* what;
    size_t limit;
    HRESULT refusal;
    bool refuseFlush;
  } cases[] = {
      {"the signature", 0, E_FAIL, false},
      {"the header chunk", 20, E_OUTOFMEMORY, false},
      {"the pixels", whole.size / 2, E_FAIL, false},
      {"the end chunk", whole.size - 1, E_OUTOFMEMORY, false},
      {"the final flush", whole.size, E_FAIL, true},
  };
  for (const Case& c : cases) {
    RefusingSink sink(c.limit, c.refusal, c.refuseFlush);
    EXPECT_EQ(WritePng(&sink, image), c.refusal) << c.what;
    EXPECT_FALSE(sink.writtenAfterRefusal) << c.what;
  }

  // A full disk: the system's reason is kept for the caller.
  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  if (full < 0) GTEST_SKIP() << "no /dev/full here";
  FileDescriptorSink sink(full);
  EXPECT_EQ(WritePng(&sink, image), E_FAIL);
  EXPECT_EQ(sink.Error(), ENOSPC);
  ::close(full);
}

}  // namespace
