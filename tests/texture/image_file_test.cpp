// Owned images: reading files into a chosen format (plain RGBA bytes included), converting,
// writing DDS files, and every failure leaving the caller's image as it was.
#include "texture/image_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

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
  explicit TempPath(const std::string& name)
      : path(fs::temp_directory_path() /
             ("vellomir_image_" + std::to_string(getpid()) + "_" + name)) {}
  ~TempPath() {
    std::error_code ignored;
    fs::remove(path, ignored);
  }
  void Write(const Bytes& content) const {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(content.data()),
              static_cast<std::streamsize>(content.size()));
  }
  fs::path path;
};

uint32_t Pixel32(const OwnedImage& image, uint32_t x, uint32_t y) {
  uint32_t v;
  std::memcpy(&v, image.Bits() + size_t{y} * image.RowPitch() + x * 4, 4);
  return v;
}

TEST(ImageFile, ReadsIntoTheChosenFormat) {
  const Bytes bmp = Bmp24(5, 3, Pattern);
  OwnedImage argb, rgba, asIs;
  ImageInfo info{};
  ASSERT_EQ(ReadImageFromMemory(bmp.data(), bmp.size(), D3DFMT_A8R8G8B8, &argb, &info), D3D_OK);
  ASSERT_EQ(ReadImageFromMemory(bmp.data(), bmp.size(), FMT_RGBA8, &rgba), D3D_OK);
  ASSERT_EQ(ReadImageFromMemory(bmp.data(), bmp.size(), 0, &asIs), D3D_OK);
  EXPECT_EQ(info.width, 5u);
  EXPECT_EQ(info.fileFormat, uint32_t{Bmp});
  EXPECT_EQ(asIs.Format(), info.format);

  ASSERT_EQ(argb.Width(), 5u);
  ASSERT_EQ(argb.Height(), 3u);
  EXPECT_EQ(argb.RowPitch(), 20u);  // tightly packed
  EXPECT_EQ(rgba.Format(), FMT_RGBA8);
  for (uint32_t y = 0; y < 3; ++y) {
    for (uint32_t x = 0; x < 5; ++x) {
      const uint32_t v = Pattern(x, y);
      EXPECT_EQ(Pixel32(argb, x, y), v);
      const uint8_t* p = rgba.Bits() + size_t{y} * rgba.RowPitch() + x * 4;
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
  EXPECT_EQ(std::memcmp(back.Bits(), argb.Bits(), argb.ByteSize()), 0);

  // In place, into a block format: a 7x4 image is two DXT1 blocks of 8 bytes.
  ASSERT_EQ(ConvertImage(back, D3DFMT_DXT1, &back), D3D_OK);
  EXPECT_EQ(back.Format(), uint32_t{D3DFMT_DXT1});
  EXPECT_EQ(back.RowPitch(), 16u);
  EXPECT_EQ(back.ByteSize(), 16u);
}

TEST(ImageFile, WrittenDdsFilesReadBackUnchanged) {
  const Bytes bmp = Bmp24(9, 6, Pattern);
  for (uint32_t format :
       {uint32_t{D3DFMT_A8R8G8B8}, uint32_t{D3DFMT_R5G6B5}, uint32_t{D3DFMT_DXT5}, FMT_RGBA8}) {
    SCOPED_TRACE(format);
    OwnedImage image;
    ASSERT_EQ(ReadImageFromMemory(bmp.data(), bmp.size(), format, &image), D3D_OK);
    TempPath file("written.dds");
    ASSERT_EQ(WriteImageDds(file.path.c_str(), image), D3D_OK);
    OwnedImage again;
    ImageInfo info{};
    ASSERT_EQ(ReadImage(file.path.c_str(), format, &again, &info), D3D_OK);
    EXPECT_EQ(info.fileFormat, uint32_t{Dds});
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
    ASSERT_EQ(ReadImage(file.path.c_str(), D3DFMT_A8R8G8B8, &again, &info), D3D_OK);
    EXPECT_EQ(info.fileFormat, uint32_t{Png});
    ASSERT_EQ(again.ByteSize(), reference.ByteSize());
    for (uint32_t y = 0; y < 6; ++y)
      for (uint32_t x = 0; x < 9; ++x)
        EXPECT_EQ(Pixel32(again, x, y), Pixel32(reference, x, y) | 0xFF000000u) << x << "," << y;
  }
  EXPECT_EQ(WriteImagePng(nullptr, reference), D3DERR_INVALIDCALL);
  EXPECT_EQ(WriteImagePng("/nonexistent/x.png", reference), E_FAIL);
}

TEST(ImageFile, PalettizedImagesKeepTheirPalette) {
  const Bytes bmp = Bmp8(4, 2, {0xFF0000, 0x00FF00, 0x0000FF}, [](UINT x, UINT) { return x % 3; });
  OwnedImage p8;
  ASSERT_EQ(ReadImageFromMemory(bmp.data(), bmp.size(), 0, &p8), D3D_OK);
  ASSERT_EQ(p8.Format(), uint32_t{D3DFMT_P8});
  ASSERT_NE(p8.Palette(), nullptr);
  EXPECT_EQ(p8.Bits()[1], 1);
  EXPECT_EQ(p8.Palette()[1].peGreen, 0xFF);
  TempPath file("palette.dds");
  ASSERT_EQ(WriteImageDds(file.path.c_str(), p8), D3D_OK);
  OwnedImage again;
  ASSERT_EQ(ReadImage(file.path.c_str(), D3DFMT_A8R8G8B8, &again), D3D_OK);
  EXPECT_EQ(Pixel32(again, 0, 0), 0xFFFF0000u);
  EXPECT_EQ(Pixel32(again, 2, 1), 0xFF0000FFu);
}

TEST(ImageFile, FailuresLeaveTheImageAlone) {
  const Bytes bmp = Bmp24(4, 4, Pattern);
  const Bytes garbage = FromString("not an image at all");
  OwnedImage image;
  ASSERT_EQ(ReadImageFromMemory(bmp.data(), bmp.size(), D3DFMT_X8R8G8B8, &image), D3D_OK);
  const uint8_t* const bits = image.Bits();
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
  for (const auto& c : cases) {
    EXPECT_EQ(c.result, c.expected) << c.what;
    EXPECT_EQ(image.Bits(), bits) << c.what;
    EXPECT_EQ(image.Format(), uint32_t{D3DFMT_X8R8G8B8}) << c.what;
  }
}

TEST(ImageFile, OutOfMemoryIsReportedAndNothingChanges) {
  OwnedImage image;
  ASSERT_EQ(image.Allocate(D3DFMT_A8R8G8B8, 2, 2), D3D_OK);
  SetAllocationFailureCountdown(0);
  EXPECT_EQ(image.Allocate(D3DFMT_A8R8G8B8, 64, 64), E_OUTOFMEMORY);
  SetAllocationFailureCountdown(1);  // the pixels, not the palette
  EXPECT_EQ(image.Allocate(D3DFMT_P8, 64, 64), E_OUTOFMEMORY);
  SetAllocationFailureCountdown(-1);
  EXPECT_EQ(image.Width(), 2u);
  EXPECT_EQ(image.ByteSize(), 16u);
  // Sizes beyond what the toolkit decodes are refused without trying.
  EXPECT_EQ(image.Allocate(D3DFMT_A8R8G8B8, 0x10000, 0x10000), E_OUTOFMEMORY);
  EXPECT_EQ(image.Allocate(D3DFMT_A8R8G8B8, 0, 4), D3DERR_INVALIDCALL);
}

}  // namespace
}  // namespace vellomir::test
