// The reader limits are data: each reader checks its header against the limits in force, and
// the seam that changes them reaches every reader.
#include "texture/reader_limits.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "png_jpeg_support.h"
#include "texture/testing.h"

namespace vellomir::test {
namespace {

// Sets limits for one scope and restores the defaults after it.
struct ScopedLimits {
  explicit ScopedLimits(const ReaderLimits& limits) { SetReaderLimits(limits); }
  ~ScopedLimits() { SetReaderLimits(kDefaultReaderLimits); }
};

ReaderLimits WithDecodedBytes(uint64_t bytes) {
  ReaderLimits limits = kDefaultReaderLimits;
  limits.maxDecodedBytes = bytes;
  return limits;
}

ReaderLimits WithDimension(uint32_t dimension) {
  ReaderLimits limits = kDefaultReaderLimits;
  limits.maxDimension = dimension;
  return limits;
}

// One small file per reader: the bytes its decoded image takes (0 where the image is a view
// into the file and no buffer is made) and its largest dimension.
struct FileCase {
  std::string name;
  Bytes file;
  uint64_t decodedBytes;
  uint32_t largestDimension;
};

std::vector<FileCase> Files() {
  std::vector<FileCase> cases;
  DibSpec bmp;  // 3 x 2, 24 bits, bottom-up: rows of 9 bytes padded to 12
  bmp.width = 3;
  bmp.height = 2;
  bmp.pixels.resize(24, 5);
  cases.push_back({"bmp", BmpFile(DibFile(bmp)), 24, 3});
  DibSpec dib = bmp;  // top-down: used in place, but the limit still holds for its rows
  dib.height = -2;
  cases.push_back({"dib top-down", DibFile(dib), 24, 3});

  TgaSpec tga;  // 2 x 3, 24 bits, bottom-up: copied
  tga.width = 2;
  tga.height = 3;
  tga.descriptor = 0;
  tga.pixels.resize(18, 9);
  cases.push_back({"tga", TgaFile(tga), 18, 3});
  TgaSpec inPlace = tga;
  inPlace.descriptor = 0x20;
  cases.push_back({"tga in place", TgaFile(inPlace), 0, 3});

  cases.push_back({"ppm", PpmFile(false, 3, 1, 255, {1, 2, 3, 4, 5, 6, 7, 8, 9}), 12, 3});
  cases.push_back({"ppm text", PpmFile(true, 1, 3, 255, {1, 2, 3, 4, 5, 6, 7, 8, 9}), 12, 3});

  PngSpec png;  // 3 x 2 grey
  png.width = 3;
  png.height = 2;
  png.colourType = PNG_COLOR_TYPE_GRAY;
  png.samples = {1, 2, 3, 4, 5, 6};
  cases.push_back({"png", EncodePng(png), 6, 3});

  DdsSpec dds;  // 3 x 1 x 2 volume, 32 bits: a view into the file
  dds.flags |= 0x800000;
  dds.width = 3;
  dds.height = 1;
  dds.depth = 2;
  Bytes volume = DdsHeader(dds);
  volume.resize(volume.size() + 24, 0);
  cases.push_back({"dds volume", volume, 0, 3});
  return cases;
}

TEST(ReaderLimits, DefaultsAreInForceAndTheSeamSetsThem) {
  const ReaderLimits now = GetReaderLimits();
  EXPECT_EQ(now.maxDecodedBytes, kDefaultReaderLimits.maxDecodedBytes);
  EXPECT_EQ(now.maxLevels, kDefaultReaderLimits.maxLevels);
  EXPECT_EQ(now.maxDimension, kDefaultReaderLimits.maxDimension);
  EXPECT_EQ(kDefaultReaderLimits.maxDecodedBytes, uint64_t{1} << 28);
  EXPECT_EQ(kDefaultReaderLimits.maxLevels, 32u);
  {
    ScopedLimits scoped({1, 2, 3});
    const ReaderLimits set = GetReaderLimits();
    EXPECT_EQ(set.maxDecodedBytes, 1u);
    EXPECT_EQ(set.maxLevels, 2u);
    EXPECT_EQ(set.maxDimension, 3u);
  }
  EXPECT_EQ(GetReaderLimits().maxDecodedBytes, kDefaultReaderLimits.maxDecodedBytes);
}

// The dispatcher's result for `file` under `limits`.
HRESULT ReadWith(const ReaderLimits& limits, const Bytes& file) {
  ScopedLimits scoped(limits);
  LoadedImage image;
  return Read(image, file);
}

TEST(ReaderLimits, EveryReaderRefusesADecodedImageAboveTheLimit) {
  for (const FileCase& c : Files()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReadWith(kDefaultReaderLimits, c.file), D3D_OK);
    if (c.decodedBytes == 0) {  // a view: no decoded buffer to limit
      EXPECT_EQ(ReadWith(WithDecodedBytes(0), c.file), D3D_OK);
      continue;
    }
    EXPECT_EQ(ReadWith(WithDecodedBytes(c.decodedBytes), c.file), D3D_OK);
    EXPECT_EQ(ReadWith(WithDecodedBytes(c.decodedBytes - 1), c.file), TEXERR_INVALIDDATA);
  }
}

TEST(ReaderLimits, EveryReaderRefusesADimensionAboveTheLimit) {
  std::vector<FileCase> files = Files();
  Bytes grey(3 * 2, 7);
  files.push_back({"jpeg", EncodeJpeg(3, 2, 1, grey), 0, 3});
  for (const FileCase& c : files) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReadWith(WithDimension(c.largestDimension), c.file), D3D_OK);
    EXPECT_EQ(ReadWith(WithDimension(c.largestDimension - 1), c.file), TEXERR_INVALIDDATA);
  }
}

TEST(ReaderLimits, DdsLevelCountAboveTheLimitIsRefused) {
  DdsSpec dds;  // 4 x 4, 32 bits, 3 levels: 64 + 16 + 4 bytes
  dds.mipCount = 3;
  Bytes file = DdsHeader(dds);
  file.resize(file.size() + 84, 0);
  ReaderLimits limits = kDefaultReaderLimits;
  limits.maxLevels = 3;
  {
    ScopedLimits scoped(limits);
    LoadedImage image;
    ImageInfo info;
    ASSERT_EQ(Read(image, file, &info), D3D_OK);
    EXPECT_EQ(info.mipLevels, 3u);
  }
  limits.maxLevels = 2;
  ScopedLimits scoped(limits);
  LoadedImage image;
  EXPECT_EQ(ReadDds(&image, file.data(), static_cast<uint32_t>(file.size())), E_FAIL);
  EXPECT_EQ(image.nextLevel, nullptr);  // refused before any image was built
}

}  // namespace
}  // namespace vellomir::test
