// Owned images: reading files into a chosen format (plain RGBA bytes included), converting,
// writing DDS files, and every failure leaving the caller's image as it was. Mip chains: their
// sizes and content, DXT chains compressed once per level, and 2-D, cube and volume chains
// written as DDS and read back level for level.
#include "texture/image_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/allocation.h"
#include "loader_support.h"

namespace vellomir::test {
namespace {

namespace fs = std::filesystem;

// A path in the temporary folder, removed at the end of the scope.
struct TempPath {
  // The process id in the name keeps concurrent runs of the test binary apart; within one process,
  // two live TempPaths with the same name share one path.
  explicit TempPath(const std::string& name)
      : path(fs::temp_directory_path() /
             ("vellomir_image_" + std::to_string(getpid()) + "_" + name)) {}
  // The error_code overload of remove is used, so a path that was never written, or that a test
  // already removed, doesn't throw from the destructor.
  ~TempPath() {
    std::error_code ignored;
    fs::remove(path, ignored);
  }
  // The stream opens with truncation, so any earlier content at the path is replaced in full;
  // write errors go unchecked.
  void Write(const Bytes& content) const {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(content.data()),
              static_cast<std::streamsize>(content.size()));
  }
  fs::path path;
};

// Reads the four bytes at column x of row y as one host-order word, stepping rows by RowPitch so
// padded rows also work; only meaningful for 32-bit pixels. For A8R8G8B8 on a little-endian host
// the word reads as 0xAARRGGBB.
uint32_t Pixel32(const OwnedImage& image, uint32_t x, uint32_t y) {
  uint32_t v;
  std::memcpy(&v, image.Bits() + size_t{y} * image.RowPitch() + x * 4, 4);
  return v;
}

TEST(ImageFile, ReadsIntoTheChosenFormat) {
  const Bytes bmp = Bmp24(5, 3, Pattern);
  OwnedImage argb, rgba, asIs;
  ImageInfo info{};
  // The same 24-bit BMP is read three ways, and only the first call asks for ImageInfo.
  ASSERT_EQ(ReadImageFromMemory(bmp.data(), bmp.size(), D3DFMT_A8R8G8B8, &argb, &info), D3D_OK);
  ASSERT_EQ(ReadImageFromMemory(bmp.data(), bmp.size(), FMT_RGBA8, &rgba), D3D_OK);
  // Format 0 keeps whatever format the file decodes to, which is why asIs is compared against
  // info.format below.
  ASSERT_EQ(ReadImageFromMemory(bmp.data(), bmp.size(), 0, &asIs), D3D_OK);
  EXPECT_EQ(info.width, 5u);
  EXPECT_EQ(info.fileFormat, uint32_t{Bmp});
  EXPECT_EQ(asIs.Format(), info.format);

  ASSERT_EQ(argb.Width(), 5u);
  ASSERT_EQ(argb.Height(), 3u);
  // Five pixels of four bytes make 20, so no padding is added to rows.
  EXPECT_EQ(argb.RowPitch(), 20u);  // tightly packed
  EXPECT_EQ(rgba.Format(), FMT_RGBA8);
  for (uint32_t y = 0; y < 3; ++y) {
    for (uint32_t x = 0; x < 5; ++x) {
      const uint32_t v = Pattern(x, y);
      EXPECT_EQ(Pixel32(argb, x, y), v);
      const uint8_t* p = rgba.Bits() + size_t{y} * rgba.RowPitch() + x * 4;
      // RGBA8 keeps bytes in memory as red, green, blue, alpha, so byte 0 must equal bits 16 to 23
      // of the ARGB word; alpha is 0xFF because a 24-bit BMP carries none.
      EXPECT_EQ(p[0], (v >> 16) & 0xFF);  // red first
      EXPECT_EQ(p[1], (v >> 8) & 0xFF);
      EXPECT_EQ(p[2], v & 0xFF);
      EXPECT_EQ(p[3], 0xFF);
    }
  }
}

TEST(ImageFile, ConversionsRoundTrip) {
  const Bytes bmp = Bmp24(7, 4, Pattern);
  OwnedImage argb;
  ASSERT_EQ(ReadImageFromMemory(bmp.data(), bmp.size(), D3DFMT_A8R8G8B8, &argb), D3D_OK);
  OwnedImage rgba, back;
  ASSERT_EQ(ConvertImage(argb, FMT_RGBA8, &rgba), D3D_OK);
  ASSERT_EQ(ConvertImage(rgba, D3DFMT_A8R8G8B8, &back), D3D_OK);
  ASSERT_EQ(back.ByteSize(), argb.ByteSize());
  // The trip through RGBA8 and back has to be byte-exact, not just close.
  EXPECT_EQ(std::memcmp(back.Bits(), argb.Bits(), argb.ByteSize()), 0);

  // In place, into a block format: a 7x4 image is two DXT1 blocks of 8 bytes.
  ASSERT_EQ(ConvertImage(back, D3DFMT_DXT1, &back), D3D_OK);
  // Source and destination are the same object here. A 7x4 DXT1 image is ceil(7/4) = 2 blocks wide
  // and 1 block high at 8 bytes a block, giving a 16-byte row pitch and 16 bytes in all.
  EXPECT_EQ(back.Format(), uint32_t{D3DFMT_DXT1});
  EXPECT_EQ(back.RowPitch(), 16u);
  EXPECT_EQ(back.ByteSize(), 16u);
}

TEST(ImageFile, WrittenDdsFilesReadBackUnchanged) {
  const Bytes bmp = Bmp24(9, 6, Pattern);
  for (uint32_t format :
       {uint32_t{D3DFMT_A8R8G8B8}, uint32_t{D3DFMT_R5G6B5}, uint32_t{D3DFMT_DXT5}, FMT_RGBA8}) {
    // SCOPED_TRACE adds the format value to any failure in this iteration.
    SCOPED_TRACE(format);
    OwnedImage image;
    ASSERT_EQ(ReadImageFromMemory(bmp.data(), bmp.size(), format, &image), D3D_OK);
    // A new TempPath per iteration removes the file when the iteration ends.
    TempPath file("written.dds");
    ASSERT_EQ(WriteImageDds(file.path.c_str(), image), D3D_OK);
    OwnedImage again;
    ImageInfo info{};
    ASSERT_EQ(ReadImage(file.path.c_str(), format, &again, &info), D3D_OK);
    EXPECT_EQ(info.fileFormat, uint32_t{Dds});
    // An RGBA8 image is stored as A8R8G8B8, so the file reports that format, while asking for
    // RGBA8 again still gives back the same bytes.
    EXPECT_EQ(info.format, format == FMT_RGBA8 ? uint32_t{D3DFMT_A8R8G8B8} : format);
    ASSERT_EQ(again.ByteSize(), image.ByteSize());
    EXPECT_EQ(std::memcmp(again.Bits(), image.Bits(), image.ByteSize()), 0);
  }
}

TEST(ImageFile, WrittenPngFilesReadBackAsTheSamePixels) {
  const Bytes bmp = Bmp24(9, 6, Pattern);
  OwnedImage reference;
  ASSERT_EQ(ReadImageFromMemory(bmp.data(), bmp.size(), D3DFMT_A8R8G8B8, &reference), D3D_OK);
  // Exact 8-bit sources (through the codec, and RGBA bytes as they are), and a palette.
  for (uint32_t format : {uint32_t{D3DFMT_A8R8G8B8}, FMT_RGBA8, uint32_t{D3DFMT_X8R8G8B8}}) {
    SCOPED_TRACE(format);
    OwnedImage image;
    ASSERT_EQ(ReadImageFromMemory(bmp.data(), bmp.size(), format, &image), D3D_OK);
    TempPath file("written.png");
    ASSERT_EQ(WriteImagePng(file.path.c_str(), image), D3D_OK);
    OwnedImage again;
    ImageInfo info{};
    // Every variant is read back as A8R8G8B8, whatever format it was written from, so all compare
    // against one reference.
    ASSERT_EQ(ReadImage(file.path.c_str(), D3DFMT_A8R8G8B8, &again, &info), D3D_OK);
    EXPECT_EQ(info.fileFormat, uint32_t{Png});
    ASSERT_EQ(again.ByteSize(), reference.ByteSize());
    // The reference's alpha is forced to 0xFF, so only opaque pixels in the read-back image can
    // match.
    for (uint32_t y = 0; y < 6; ++y)
      for (uint32_t x = 0; x < 9; ++x)
        EXPECT_EQ(Pixel32(again, x, y), Pixel32(reference, x, y) | 0xFF000000u) << x << "," << y;
  }
  // A null path is an invalid call, while a folder that does not exist gives E_FAIL.
  EXPECT_EQ(WriteImagePng(nullptr, reference), D3DERR_INVALIDCALL);
  EXPECT_EQ(WriteImagePng("/nonexistent/x.png", reference), E_FAIL);
}

TEST(ImageFile, PalettizedImagesKeepTheirPalette) {
  // A 4x2 palette image of red, green and blue entries whose index, x % 3, depends only on the
  // column, so the BMP's row order cannot change what any pixel holds.
  const Bytes bmp = Bmp8(4, 2, {0xFF0000, 0x00FF00, 0x0000FF}, [](UINT x, UINT) { return x % 3; });
  OwnedImage p8;
  ASSERT_EQ(ReadImageFromMemory(bmp.data(), bmp.size(), 0, &p8), D3D_OK);
  ASSERT_EQ(p8.Format(), uint32_t{D3DFMT_P8});
  ASSERT_NE(p8.Palette(), nullptr);
  // Pixel 1 of the first row holds index 1, and entry 1 is the green one.
  EXPECT_EQ(p8.Bits()[1], 1);
  EXPECT_EQ(p8.Palette()[1].peGreen, 0xFF);
  TempPath file("palette.dds");
  ASSERT_EQ(WriteImageDds(file.path.c_str(), p8), D3D_OK);
  OwnedImage again;
  ASSERT_EQ(ReadImage(file.path.c_str(), D3DFMT_A8R8G8B8, &again), D3D_OK);
  // (0,0) has index 0, red, and (2,1) has index 2, blue; both come back opaque after the palette
  // is expanded.
  EXPECT_EQ(Pixel32(again, 0, 0), 0xFFFF0000u);
  EXPECT_EQ(Pixel32(again, 2, 1), 0xFF0000FFu);
}

TEST(ImageFile, FailuresLeaveTheImageAlone) {
  const Bytes bmp = Bmp24(4, 4, Pattern);
  const Bytes garbage = FromString("not an image at all");
  OwnedImage image;
  ASSERT_EQ(ReadImageFromMemory(bmp.data(), bmp.size(), D3DFMT_X8R8G8B8, &image), D3D_OK);
  // Keeping the pixel pointer shows that no failing call swaps the buffer, not only that the
  // format survives.
  const uint8_t* const bits = image.Bits();
  // A braced initializer is evaluated left to right, so every call runs in order against the same
  // image before any check; each case sees what the earlier ones left behind.
  const struct {
    const char* what;
    HRESULT result;
    HRESULT expected;
  } cases[] = {
      {"garbage", ReadImageFromMemory(garbage.data(), garbage.size(), 0, &image),
       TEXERR_INVALIDDATA},
      {"no data", ReadImageFromMemory(nullptr, 10, 0, &image), D3DERR_INVALIDCALL},
      {"no bytes", ReadImageFromMemory(bmp.data(), 0, 0, &image), D3DERR_INVALIDCALL},
      {"no image", ReadImageFromMemory(bmp.data(), bmp.size(), 0, nullptr), D3DERR_INVALIDCALL},
      {"no path", ReadImage(nullptr, 0, &image), D3DERR_INVALIDCALL},
      {"missing file", SUCCEEDED(ReadImage("/nonexistent/vellomir.bmp", 0, &image)) ? S_OK : E_FAIL,
       E_FAIL},
      {"palette from nowhere", ReadImageFromMemory(bmp.data(), bmp.size(), D3DFMT_P8, &image),
       D3DERR_INVALIDCALL},
      {"format without a codec", ReadImageFromMemory(bmp.data(), bmp.size(), D3DFMT_D32, &image),
       E_FAIL},
      {"format without a layout", ConvertImage(image, D3DFMT_UNKNOWN, &image), D3DERR_INVALIDCALL},
      {"empty source", ConvertImage(OwnedImage(), D3DFMT_A8R8G8B8, &image), D3DERR_INVALIDCALL},
      {"write without a path", WriteImageDds(nullptr, image), D3DERR_INVALIDCALL},
      {"write an empty image", WriteImageDds("/tmp/x.dds", OwnedImage()), D3DERR_INVALIDCALL},
      {"write where no file can be", WriteImageDds("/nonexistent/x.dds", image), E_FAIL},
      // A device is not a file to write (one that fails writes would then be "cleaned up").
      {"write DDS to a device", WriteImageDds("/dev/null", image), E_FAIL},
      {"write PNG to a device", WriteImagePng("/dev/null", image), E_FAIL},
      {"write to a folder", WriteImagePng(fs::temp_directory_path().c_str(), image), E_FAIL},
  };
  // The results were all produced during the initialization above; this loop only checks them, one
  // case at a time.
  for (const auto& c : cases) {
    EXPECT_EQ(c.result, c.expected) << c.what;
    // An unchanged pointer and format after every case means no failure has replaced or released
    // the image.
    EXPECT_EQ(image.Bits(), bits) << c.what;
    EXPECT_EQ(image.Format(), uint32_t{D3DFMT_X8R8G8B8}) << c.what;
  }
}

TEST(ImageFile, OutOfMemoryIsReportedAndNothingChanges) {
  OwnedImage image;
  ASSERT_EQ(image.Allocate(D3DFMT_A8R8G8B8, 2, 2), D3D_OK);
  // Countdown 0 fails the very next allocation, 1 lets one succeed first, and -1 turns failures
  // off again.
  SetAllocationFailureCountdown(0);
  EXPECT_EQ(image.Allocate(D3DFMT_A8R8G8B8, 64, 64), E_OUTOFMEMORY);
  SetAllocationFailureCountdown(1);  // the pixels, not the palette
  EXPECT_EQ(image.Allocate(D3DFMT_P8, 64, 64), E_OUTOFMEMORY);
  SetAllocationFailureCountdown(-1);
  EXPECT_EQ(image.Width(), 2u);
  // 2 x 2 x 4 = 16 bytes shows the old image survived both refused allocations.
  EXPECT_EQ(image.ByteSize(), 16u);
  // Sizes beyond what the toolkit decodes are refused without trying.
  EXPECT_EQ(image.Allocate(D3DFMT_A8R8G8B8, 0x10000, 0x10000), E_OUTOFMEMORY);
  // A zero edge is an invalid call rather than an allocation failure.
  EXPECT_EQ(image.Allocate(D3DFMT_A8R8G8B8, 0, 4), D3DERR_INVALIDCALL);
}

// The file's bytes, for reading back with the reader dispatch.
Bytes ReadBack(const fs::path& path) {
  // Reads the whole file through stream iterators; a missing file gives an empty result rather
  // than an error.
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Checks sizes and row pitch first, then compares every row of every slice, so a loaded level must
// match the owned image exactly, including block formats.
bool SameBytes(const LoadedImage& level, const OwnedImage& image) {
  if (level.width != image.Width() || level.height != image.Height() ||
      level.rowPitch != image.RowPitch())
    return false;
  // SlicePitch / RowPitch counts rows of storage, which for block formats are rows of blocks: a
  // 13x6 DXT5 level has 2.
  const size_t rows = image.SlicePitch() / image.RowPitch();
  for (uint32_t z = 0; z < image.Depth(); ++z)
    for (size_t r = 0; r < rows; ++r)
      if (std::memcmp(level.bits + size_t{z} * level.slicePitch + r * level.rowPitch,
                      image.Slice(z) + r * image.RowPitch(), image.RowPitch()) != 0)
        return false;
  return true;
}

// An A8R8G8B8 image (or volume) with a reproducible pattern in every slice.
OwnedImage PatternImage(uint32_t width, uint32_t height, uint32_t depth = 1, uint32_t seed = 0) {
  OwnedImage image;
  // EXPECT rather than ASSERT because gtest's ASSERT can only be used in functions returning void;
  // a failed allocation is reported without ending the test.
  EXPECT_EQ(image.Allocate(D3DFMT_A8R8G8B8, width, height, depth), D3D_OK);
  for (uint32_t z = 0; z < depth; ++z)
    for (uint32_t y = 0; y < height; ++y)
      for (uint32_t x = 0; x < width; ++x) {
        // The seed shifts x and XORs the same value into the three low bytes, and 7 * z shifts y
        // per slice, so faces and slices built with different arguments differ.
        const uint32_t v = Pattern(x + seed, y + 7 * z) ^ (seed * 0x010101u);
        std::memcpy(image.Slice(z) + size_t{y} * image.RowPitch() + x * 4, &v, 4);
      }
  return image;
}

TEST(ImageFile, MipChainsHalveEveryEdgeDownToOne) {
  struct Case {
    // full is the level count expected from FullMipLevelCount, counting halvings until every edge
    // reaches 1.
    uint32_t width, height, depth, full;
  } cases[] = {
      {7, 3, 1, 3},    // 7x3, 3x1, 1x1
      {1, 9, 1, 4},    // 1x9, 1x4, 1x2, 1x1
      {16, 16, 1, 5},  //
      {5, 4, 3, 3},    // a volume: 5x4x3, 2x2x1, 1x1x1
      {1, 1, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "x" << c.depth);
    EXPECT_EQ(FullMipLevelCount(c.width, c.height, c.depth), c.full);
    const OwnedImage source = PatternImage(c.width, c.height, c.depth);
    OwnedMipChain chain;
    ASSERT_EQ(MakeMipChain(source, FilterBox, 0, &chain), D3D_OK);
    ASSERT_EQ(chain.LevelCount(), c.full);
    uint32_t w = c.width, h = c.height, d = c.depth;
    for (uint32_t l = 0; l < c.full; ++l) {
      EXPECT_EQ(chain.Level(l).Width(), w) << l;
      EXPECT_EQ(chain.Level(l).Height(), h) << l;
      EXPECT_EQ(chain.Level(l).Depth(), d) << l;
      EXPECT_EQ(chain.Level(l).Format(), uint32_t{D3DFMT_A8R8G8B8});
      // Each edge halves with the result rounded down, but never below 1, matching the sizes
      // listed in the cases.
      w = std::max(1u, w / 2), h = std::max(1u, h / 2), d = std::max(1u, d / 2);
    }
    // Level 0 is the source; a shorter chain is the top of the full one.
    EXPECT_EQ(std::memcmp(chain.Level(0).Bits(), source.Bits(), source.ByteSize()), 0);
    OwnedMipChain part;
    // A triangle filter with a count of 2 (1 for a 1x1 source) must give exactly that many levels.
    ASSERT_EQ(MakeMipChain(source, FilterTriangle, c.full > 1 ? 2 : 1, &part), D3D_OK);
    EXPECT_EQ(part.LevelCount(), c.full > 1 ? 2u : 1u);
    // One level more than the full chain is refused, and the earlier two-level chain in part is
    // kept.
    EXPECT_EQ(MakeMipChain(source, FilterBox, c.full + 1, &part), D3DERR_INVALIDCALL);
    EXPECT_EQ(part.LevelCount(), c.full > 1 ? 2u : 1u) << "a refusal leaves the chain alone";
  }
}

TEST(ImageFile, BoxChainsAreTheMeansOfTheLevelAbove) {
  // 4x2 -> 2x1 -> 1x1. Each 2x2 block sums to a multiple of 4 in every channel, so the means
  // are exact. The same pixels as RGBA bytes give the same chain with red and blue in place.
  const uint32_t pixels[8] = {0xC0102030, 0xC0304050, 0x80000000, 0x40FC0000,
                              0xC0506070, 0xC0708090, 0x00000004, 0x40FC00FC};
  for (uint32_t format : {uint32_t{D3DFMT_A8R8G8B8}, FMT_RGBA8}) {
    SCOPED_TRACE(format);
    OwnedImage argb;
    ASSERT_EQ(argb.Allocate(D3DFMT_A8R8G8B8, 4, 2), D3D_OK);
    std::memcpy(argb.Bits(), pixels, sizeof pixels);
    OwnedImage source;
    // For RGBA8 the chain is built from converted pixels, then turned back into ARGB so both
    // passes check the same words.
    ASSERT_EQ(ConvertImage(argb, format, &source), D3D_OK);
    OwnedMipChain chain, back;
    ASSERT_EQ(MakeMipChain(source, FilterBox, 0, &chain), D3D_OK);
    ASSERT_EQ(chain.LevelCount(), 3u);
    EXPECT_EQ(chain.Format(), format);
    ASSERT_EQ(ConvertMipChain(chain, D3DFMT_A8R8G8B8, &back), D3D_OK);
    // Level 1 pixel 0 is the mean of the first 2x2 block: red (0x10+0x30+0x50+0x70)/4 = 0x40,
    // green 0x50, blue 0x60, alpha 0xC0.
    EXPECT_EQ(Pixel32(back.Level(1), 0, 0), 0xC0405060u);
    // Second block: alpha (0x80+0x40+0x00+0x40)/4 = 0x40, red (0xFC+0xFC)/4 = 0x7E, green 0, blue
    // (0x04+0xFC)/4 = 0x40.
    EXPECT_EQ(Pixel32(back.Level(1), 1, 0), 0x407E0040u);
    // Level 2 averages the two level-1 pixels: alpha (0xC0+0x40)/2 = 0x80, red (0x40+0x7E)/2 =
    // 0x5F, green 0x50/2 = 0x28, blue (0x60+0x40)/2 = 0x50.
    EXPECT_EQ(Pixel32(back.Level(2), 0, 0), 0x805F2850u);
  }
}

TEST(ImageFile, DxtChainsCompressEachLevelOnceFromUncompressedPixels) {
  // Without a DXT codec the whole test is skipped, not failed.
  if (!HaveDxtCodec()) GTEST_SKIP() << "no DXT codec";
  const OwnedImage source = PatternImage(12, 8);
  OwnedMipChain argb, dxt;
  ASSERT_EQ(MakeMipChain(source, FilterBox, 0, &argb), D3D_OK);
  ASSERT_EQ(ConvertMipChain(argb, D3DFMT_DXT5, &dxt), D3D_OK);
  ASSERT_EQ(dxt.LevelCount(), 4u);  // 12x8, 6x4, 3x2, 1x1
  // Each compressed level must equal its uncompressed level compressed alone, so no level may come
  // from the DXT output of the level above.
  for (uint32_t l = 0; l < dxt.LevelCount(); ++l) {
    OwnedImage once;
    ASSERT_EQ(ConvertImage(argb.Level(l), D3DFMT_DXT5, &once), D3D_OK);
    EXPECT_EQ(dxt.Level(l).Format(), uint32_t{D3DFMT_DXT5});
    ASSERT_EQ(dxt.Level(l).ByteSize(), once.ByteSize()) << l;
    EXPECT_EQ(std::memcmp(dxt.Level(l).Bits(), once.Bits(), once.ByteSize()), 0) << l;
  }

  // From a compressed image: level 0 stays as it is, and the levels below come from the
  // decoded pixels filtered without going through DXT again.
  OwnedMipChain fromDxt, wide, expected;
  // Built from level 0 of the DXT chain, so the source here is already compressed.
  ASSERT_EQ(MakeMipChain(dxt.Level(0), FilterBox, 0, &fromDxt), D3D_OK);
  OwnedImage decoded;
  ASSERT_EQ(ConvertImage(dxt.Level(0), D3DFMT_A8R8G8B8, &decoded), D3D_OK);
  ASSERT_EQ(MakeMipChain(decoded, FilterBox, 0, &wide), D3D_OK);
  // The expected lower levels come from decoding level 0, box-filtering as ARGB, then compressing
  // each level once.
  ASSERT_EQ(ConvertMipChain(wide, D3DFMT_DXT5, &expected), D3D_OK);
  ASSERT_EQ(fromDxt.LevelCount(), 4u);
  // Level 0 has to be the compressed source as it was, not a decode and recompress.
  EXPECT_EQ(std::memcmp(fromDxt.Level(0).Bits(), dxt.Level(0).Bits(), dxt.Level(0).ByteSize()), 0);
  for (uint32_t l = 1; l < 4; ++l)
    EXPECT_EQ(std::memcmp(fromDxt.Level(l).Bits(), expected.Level(l).Bits(),
                          expected.Level(l).ByteSize()),
              0)
        << l;
}

TEST(ImageFile, ChainsCubesAndVolumesWrittenAsDdsReadBackLevelForLevel) {
  TempPath file("chain.dds");
  auto readBack = [&](LoadedImage* head, ImageInfo* info, Bytes* bytes) {
    *bytes = ReadBack(file.path);
    // ASSERT inside the lambda only returns from the lambda, and the calling test goes on.
    ASSERT_EQ(ReadImageFile(head, bytes->data(), static_cast<uint32_t>(bytes->size()), info),
              D3D_OK);
  };
  auto expectChain = [](const LoadedImage* level, const OwnedMipChain& chain) {
    // Follows nextLevel links, one per level of the owned chain; a link that ends early stops the
    // walk.
    for (uint32_t l = 0; l < chain.LevelCount(); ++l, level = level->nextLevel) {
      ASSERT_NE(level, nullptr) << l;
      EXPECT_EQ(level->format,
                chain.Format() == FMT_RGBA8 ? uint32_t{D3DFMT_A8R8G8B8} : chain.Format());
      if (chain.Format() == FMT_RGBA8) {
        OwnedImage stored;
        ASSERT_EQ(ConvertImage(chain.Level(l), D3DFMT_A8R8G8B8, &stored), D3D_OK);
        EXPECT_TRUE(SameBytes(*level, stored)) << l;
      } else {
        EXPECT_TRUE(SameBytes(*level, chain.Level(l))) << l;
      }
    }
    // After the last level the link must be null, so the file holds exactly LevelCount levels.
    EXPECT_EQ(level, nullptr);
  };

  // 2-D: a DXT5 chain and an RGBA chain of an odd size.
  for (uint32_t format : {uint32_t{D3DFMT_DXT5}, FMT_RGBA8}) {
    if (format == D3DFMT_DXT5 && !HaveDxtCodec()) continue;
    SCOPED_TRACE(format);
    OwnedMipChain chain, converted;
    // 13x6 halves to 6x3, 3x1 and 1x1: four levels, the count checked against info.mipLevels.
    ASSERT_EQ(MakeMipChain(PatternImage(13, 6), FilterBox, 0, &chain), D3D_OK);
    ASSERT_EQ(ConvertMipChain(chain, format, &converted), D3D_OK);
    ASSERT_EQ(WriteMipChainDds(file.path.c_str(), converted), D3D_OK);
    LoadedImage head;
    ImageInfo info{};
    Bytes bytes;
    readBack(&head, &info, &bytes);
    EXPECT_EQ(info.resourceType, uint32_t{D3DRTYPE_TEXTURE});
    EXPECT_EQ(info.mipLevels, 4u);
    expectChain(&head, converted);
  }

  // A cube: six different faces, three levels each.
  {
    OwnedCubeMap cube;
    for (uint32_t f = 0; f < 6; ++f)
      ASSERT_EQ(MakeMipChain(PatternImage(8, 8, 1, f + 1), FilterBox, 3, &cube[f]), D3D_OK);
    ASSERT_EQ(WriteCubeMapDds(file.path.c_str(), cube), D3D_OK);
    LoadedImage head;
    ImageInfo info{};
    Bytes bytes;
    readBack(&head, &info, &bytes);
    EXPECT_EQ(info.resourceType, uint32_t{D3DRTYPE_CUBETEXTURE});
    const LoadedImage* face = &head;
    // Faces are linked through nextFace, each the head of its own level list; after six faces the
    // link must be null.
    for (uint32_t f = 0; f < 6; ++f, face = face->nextFace) {
      ASSERT_NE(face, nullptr);
      SCOPED_TRACE(testing::Message() << "face " << f);
      expectChain(face, cube[f]);
    }
    EXPECT_EQ(face, nullptr);
  }

  // A volume: slices filled one by one, box-filtered in three dimensions; a one-level volume
  // through WriteImageDds too.
  {
    OwnedImage volume;
    ASSERT_EQ(volume.Allocate(D3DFMT_A8R8G8B8, 2, 2, 2), D3D_OK);
    for (uint32_t z = 0; z < 2; ++z)
      for (uint32_t i = 0; i < 4; ++i) {
        // i walks the four pixels of a 2x2 slice in memory order, relying on rows of 8 bytes with
        // no padding.
        const uint32_t v = 0xFF000000u | (z * 0x80 + i * 0x10);  // blue 0x00..0xB0
        std::memcpy(volume.Slice(z) + i * 4, &v, 4);
      }
    OwnedMipChain chain;
    ASSERT_EQ(MakeMipChain(volume, FilterBox, 0, &chain), D3D_OK);
    ASSERT_EQ(chain.LevelCount(), 2u);
    // The eight blue values 0x00, 0x10, 0x20, 0x30, 0x80, 0x90, 0xA0 and 0xB0 add up to 704, and
    // 704 / 8 = 88 = 0x58.
    EXPECT_EQ(Pixel32(chain.Level(1), 0, 0), 0xFF000058u);  // the mean of all eight
    ASSERT_EQ(WriteMipChainDds(file.path.c_str(), chain), D3D_OK);
    LoadedImage head;
    ImageInfo info{};
    Bytes bytes;
    readBack(&head, &info, &bytes);
    EXPECT_EQ(info.resourceType, uint32_t{D3DRTYPE_VOLUMETEXTURE});
    EXPECT_EQ(info.depth, 2u);
    expectChain(&head, chain);

    const OwnedImage slices = PatternImage(5, 3, 4);
    // A volume converts slice by slice, as each slice would on its own.
    OwnedImage r5g6b5;
    ASSERT_EQ(ConvertImage(slices, D3DFMT_R5G6B5, &r5g6b5), D3D_OK);
    ASSERT_EQ(r5g6b5.Depth(), 4u);
    for (uint32_t z = 0; z < 4; ++z) {
      OwnedImage slice, alone;
      ASSERT_EQ(slice.Allocate(D3DFMT_A8R8G8B8, 5, 3), D3D_OK);
      // Copies slice z as one block of 5 x 3 x 4 = 60 bytes, which relies on each slice being
      // stored contiguously.
      std::memcpy(slice.Bits(), slices.Slice(z), slice.ByteSize());
      ASSERT_EQ(ConvertImage(slice, D3DFMT_R5G6B5, &alone), D3D_OK);
      EXPECT_EQ(std::memcmp(r5g6b5.Slice(z), alone.Bits(), alone.ByteSize()), 0) << z;
    }
    // A single volume image written without a chain must still come back as four slices and one
    // level.
    ASSERT_EQ(WriteImageDds(file.path.c_str(), slices), D3D_OK);
    LoadedImage single;
    readBack(&single, &info, &bytes);
    EXPECT_EQ(info.depth, 4u);
    EXPECT_EQ(info.mipLevels, 1u);
    EXPECT_TRUE(SameBytes(single, slices));
  }
}

TEST(ImageFile, ChainAndWriteErrorsLeaveNothingBehind) {
  OwnedMipChain chain;
  ASSERT_EQ(MakeMipChain(PatternImage(8, 8), FilterBox, 0, &chain), D3D_OK);
  OwnedMipChain untouched;
  OwnedImage wrongSize = PatternImage(3, 4);
  const uint8_t* wrongBits = wrongSize.Bits();
  OwnedCubeMap notSquare, unequal;
  for (uint32_t f = 0; f < 6; ++f) {
    // Face 5 is 8x4, so the cube is not square; every chain has a single level.
    ASSERT_EQ(MakeMipChain(PatternImage(8, f == 5 ? 4 : 8), FilterBox, 1, &notSquare[f]), D3D_OK);
    // Face 2 stops at two levels while the other faces have three.
    ASSERT_EQ(MakeMipChain(PatternImage(8, 8), FilterBox, f == 2 ? 2 : 3, &unequal[f]), D3D_OK);
  }
  TempPath file("refused.dds");
  // The pointer stays valid only while file is alive, which covers the whole test.
  const char* path = file.path.c_str();
  // These calls also run in order during initialization, and the Append calls change untouched and
  // chain for every later case.
  const struct {
    const char* what;
    HRESULT result, expected;
  } cases[] = {
      {"chain of an empty image", MakeMipChain(OwnedImage(), FilterBox, 0, &untouched),
       D3DERR_INVALIDCALL},
      {"no filter", MakeMipChain(chain.Level(0), 0, 0, &untouched), D3DERR_INVALIDCALL},
      {"reserved filter bits", MakeMipChain(chain.Level(0), FilterBox | 0x100000, 0, &untouched),
       D3DERR_INVALIDCALL},
      {"no chain to fill", MakeMipChain(chain.Level(0), FilterBox, 0, nullptr), D3DERR_INVALIDCALL},
      {"convert an empty chain", ConvertMipChain(OwnedMipChain(), D3DFMT_DXT1, &untouched),
       D3DERR_INVALIDCALL},
      {"convert to a format without a layout", ConvertMipChain(chain, D3DFMT_UNKNOWN, &untouched),
       D3DERR_INVALIDCALL},
      {"a level of the wrong size",
       untouched.Append(std::move(wrongSize)) == D3D_OK ? untouched.Append(PatternImage(1, 1))
                                                        : E_FAIL,
       D3DERR_INVALIDCALL},
      {"below 1x1", chain.Append(PatternImage(1, 1)), D3DERR_INVALIDCALL},
      {"write an empty chain", WriteMipChainDds(path, OwnedMipChain()), D3DERR_INVALIDCALL},
      {"write without a path", WriteMipChainDds(nullptr, chain), D3DERR_INVALIDCALL},
      {"cube with a face not square", WriteCubeMapDds(path, notSquare), D3DERR_INVALIDCALL},
      {"cube with unequal chains", WriteCubeMapDds(path, unequal), D3DERR_INVALIDCALL},
      {"cube of empty chains", WriteCubeMapDds(path, OwnedCubeMap()), D3DERR_INVALIDCALL},
      {"where no file can be", WriteMipChainDds("/nonexistent/x.dds", chain), E_FAIL},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.result, c.expected) << c.what;
    // The file check gives the same answer for every case, since every call has already run;
    // looping only names each case in output.
    EXPECT_FALSE(fs::exists(file.path)) << c.what;
  }
  // The 3x4 level was taken, while the 1x1 was refused because the next level after 3x4 must be
  // 1x2.
  EXPECT_EQ(untouched.LevelCount(), 1u) << "only the 3x4 level went in";
  EXPECT_EQ(untouched.Level(0).Bits(), wrongBits);
  // The 8x8 chain already ends at 1x1 after four levels, so the extra Append was refused.
  EXPECT_EQ(chain.LevelCount(), 4u);

  // A writer that refuses its image leaves an existing file as it was.
  file.Write(FromString("keep me"));
  OwnedImage noCodec;
  ASSERT_EQ(noCodec.Allocate(D3DFMT_D32, 2, 2), D3D_OK);
  // A D32 image is expected to have no PNG codec, so the write fails before the existing file is
  // touched.
  EXPECT_EQ(WriteImagePng(path, noCodec), E_FAIL);
  EXPECT_EQ(ReadBack(file.path), FromString("keep me"));

  // A write the file system stops half-way (a file-size limit, as a full disk would) fails and
  // removes the incomplete file.
  fs::remove(file.path);
  struct rlimit old;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  // SIGXFSZ ends the process by default; ignoring it turns an over-limit write into an ordinary
  // write error.
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  // Only the soft limit drops to 1000 bytes, so the hard limit stays and the old limit can be
  // restored below.
  small.rlim_cur = 1000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  // Level 0 alone is 64 x 64 x 4 = 16384 bytes, far beyond the limit.
  OwnedMipChain large;  // 64 x 64 x 4 bytes and more
  ASSERT_EQ(MakeMipChain(PatternImage(64, 64), FilterBox, 0, &large), D3D_OK);
  const HRESULT dds = WriteMipChainDds(path, large);
  const bool ddsLeft = fs::exists(file.path);
  const HRESULT png = WriteImagePng(path, chain.Level(0));  // 8x8 noise-free: under the limit
  // A 200x200 pattern is expected to exceed 1000 bytes even as PNG.
  const HRESULT bigPng = WriteImagePng(path, PatternImage(200, 200));
  // Limits and handler are restored before any check, since every result was captured first.
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(dds, E_FAIL);
  EXPECT_FALSE(ddsLeft);
  EXPECT_EQ(png, D3D_OK);
  EXPECT_EQ(bigPng, E_FAIL);
  // The failed large PNG also removes the file left by the successful 8x8 write.
  EXPECT_FALSE(fs::exists(file.path));
}

TEST(ImageFile, ChainsUnderFailingAllocationsFailCleanlyOrComeOutWhole) {
  const OwnedImage source = PatternImage(9, 5);
  OwnedMipChain reference;
  ASSERT_EQ(MakeMipChain(source, FilterBox, 0, &reference), D3D_OK);
  bool succeeded = false;
  // allowed is how many allocations may succeed before one fails; the loop stops at the first full
  // success, and 200 is the cap.
  for (int allowed = 0; allowed < 200 && !succeeded; ++allowed) {
    OwnedMipChain chain;
    SetAllocationFailureCountdown(allowed);
    const HRESULT hr = MakeMipChain(source, FilterBox, 0, &chain);
    SetAllocationFailureCountdown(-1);
    // A failure leaves the chain alone, and only a whole chain is a success.
    if (FAILED(hr)) {
      EXPECT_EQ(hr, E_OUTOFMEMORY) << allowed;
      // A failure must report E_OUTOFMEMORY and leave the chain with no levels at all.
      EXPECT_TRUE(chain.Empty()) << allowed;
      continue;
    }
    succeeded = true;
    // The first successful run must match the reference level for level and byte for byte.
    ASSERT_EQ(chain.LevelCount(), reference.LevelCount());
    for (uint32_t l = 0; l < chain.LevelCount(); ++l)
      EXPECT_EQ(std::memcmp(chain.Level(l).Bits(), reference.Level(l).Bits(),
                            reference.Level(l).ByteSize()),
                0)
          << "level " << l << " after " << allowed << " allocations";
  }
  // 200 permitted allocations must be enough to build the 9x5 chain.
  EXPECT_TRUE(succeeded);
}

}  // namespace
}  // namespace vellomir::test
