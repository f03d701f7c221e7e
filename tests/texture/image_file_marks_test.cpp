// The convenience layer and today's DDS files: the sRGB mark carried through reads, conversions,
// mip chains and the DDS and PNG writers; the header choice of the DDS writers; arrays and cube
// arrays written and read element by element; and loads of formats the device does not take.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "loader_support.h"
#include "pixel/format_name.h"
#include "texture/image_file.h"
#include "texture/testing.h"
#include "texture/texture_from_file.h"

namespace vellomir::test {
namespace {

namespace fs = std::filesystem;

// The process id in the name keeps test processes running side by side from sharing a file; the
// destructor removes it.
struct TempPath {
  explicit TempPath(const std::string& name)
      : path(fs::temp_directory_path() /
             ("vellomir_marks_" + std::to_string(getpid()) + "_" + name)) {}
  ~TempPath() {
    // The error_code overload does not throw, so a file that was never written does not fail the
    // teardown.
    std::error_code ignored;
    fs::remove(path, ignored);
  }
  const char* c_str() const { return path.c_str(); }
  fs::path path;
};

// An image of `format` whose bytes count up from `seed`.
OwnedImage Filled(uint32_t format, uint32_t width, uint32_t height, uint32_t seed,
                  ColorSpace space = ColorSpace::Unmarked) {
  OwnedImage image;
  EXPECT_EQ(image.Allocate(format, width, height), D3D_OK);
  for (size_t i = 0; i < image.ByteSize(); ++i)
    image.Bits()[i] = static_cast<uint8_t>(seed + i * 13);
  image.SetColorSpace(space);
  return image;
}

bool SameBytes(const OwnedImage& a, const OwnedImage& b) {
  // Format and size are compared first, so memcmp never reads past the end of the smaller image.
  return a.Format() == b.Format() && a.ByteSize() == b.ByteSize() &&
         std::memcmp(a.Bits(), b.Bits(), a.ByteSize()) == 0;
}

TEST(ImageFileMarks, SrgbMarkSurvivesConversionChainsAndTheDdsWriters) {
  const OwnedImage source = Filled(D3DFMT_A8R8G8B8, 8, 4, 1, ColorSpace::Srgb);
  OwnedImage converted;
  ASSERT_EQ(ConvertImage(source, FMT_RGBA8, &converted), D3D_OK);
  EXPECT_EQ(converted.GetColorSpace(), ColorSpace::Srgb);
  OwnedImage inPlace = Filled(D3DFMT_A8R8G8B8, 8, 4, 1, ColorSpace::Srgb);
  // Converting into the source object itself must keep the mark too.
  ASSERT_EQ(ConvertImage(inPlace, D3DFMT_X8R8G8B8, &inPlace), D3D_OK);
  EXPECT_EQ(inPlace.GetColorSpace(), ColorSpace::Srgb);

  OwnedMipChain chain;
  ASSERT_EQ(MakeMipChain(converted, FilterBox, 0, &chain), D3D_OK);
  for (uint32_t l = 0; l < chain.LevelCount(); ++l)
    EXPECT_EQ(chain.Level(l).GetColorSpace(), ColorSpace::Srgb) << l;
  OwnedMipChain chainX;
  ASSERT_EQ(ConvertMipChain(chain, D3DFMT_X8R8G8B8, &chainX), D3D_OK);
  // Only the last level is checked after ConvertMipChain; it is the one furthest from the original
  // image.
  EXPECT_EQ(chainX.Level(chainX.LevelCount() - 1).GetColorSpace(), ColorSpace::Srgb);

  const TempPath single("single.dds"), mips("mips.dds"), cube("cube.dds");
  ASSERT_EQ(WriteImageDds(single.c_str(), converted), D3D_OK);
  ASSERT_EQ(WriteMipChainDds(mips.c_str(), chainX), D3D_OK);
  OwnedCubeMap faces;
  const OwnedImage square = Filled(D3DFMT_A8R8G8B8, 4, 4, 1, ColorSpace::Srgb);
  // Each face is a 4x4 chain limited to 2 levels, all marked sRGB.
  for (OwnedMipChain& face : faces) ASSERT_EQ(MakeMipChain(square, FilterBox, 2, &face), D3D_OK);
  ASSERT_EQ(WriteCubeMapDds(cube.c_str(), faces), D3D_OK);
  const struct {
    const TempPath& path;
    uint32_t storedFormat;
  } written[] = {{single, D3DFMT_A8R8G8B8}, {mips, D3DFMT_X8R8G8B8}, {cube, D3DFMT_A8R8G8B8}};
  for (const auto& w : written) {
    SCOPED_TRACE(w.path.path.filename().string());
    OwnedImage back;
    ImageInfo info{};
    // Asked for format 0, the read reports the file's stored format, so the check can tell which
    // format was written.
    ASSERT_EQ(ReadImage(w.path.c_str(), 0, &back, &info), D3D_OK);
    EXPECT_EQ(info.colorSpace, ColorSpace::Srgb);
    EXPECT_EQ(info.format, w.storedFormat);
    EXPECT_EQ(back.GetColorSpace(), ColorSpace::Srgb);
  }
  OwnedImage back;
  // Reading back into FMT_RGBA8 must reproduce the converted bytes exactly, not just keep the
  // mark.
  ASSERT_EQ(ReadImage(single.c_str(), FMT_RGBA8, &back), D3D_OK);
  EXPECT_TRUE(SameBytes(back, converted));

  // Asked for the classic header, the mark is dropped and the file reads unmarked.
  ASSERT_EQ(WriteImageDds(single.c_str(), converted, DdsWriteOptions{DdsHeaderChoice::Legacy}),
            D3D_OK);
  ASSERT_EQ(ReadImage(single.c_str(), 0, &back), D3D_OK);
  EXPECT_EQ(back.GetColorSpace(), ColorSpace::Unmarked);
}

// Whether a PNG file has a chunk of this type before its image data.
bool HasChunk(const fs::path& path, const char* type) {
  // Walks the PNG chunks after the 8-byte signature; each chunk is a 4-byte length, a 4-byte type,
  // its data and a 4-byte CRC.
  const Bytes file = LoadFile(path);
  // The loop needs the 8 bytes of length and type before it reads a chunk.
  for (size_t at = 8; at + 8 <= file.size();) {
    const uint32_t length =
        (uint32_t{file[at]} << 24) | (file[at + 1] << 16) | (file[at + 2] << 8) | file[at + 3];
    if (std::memcmp(&file[at + 4], type, 4) == 0) return true;
    // Skips length plus 12 bytes: an IHDR chunk of length 13 at offset 8 puts the next chunk at
    // 33.
    at += 12 + size_t{length};
  }
  return false;
}

TEST(ImageFileMarks, PngWriterWritesTheSrgbChunkForMarkedImages) {
  for (uint32_t format : {FMT_RGBA8, uint32_t{D3DFMT_A8R8G8B8}}) {
    for (ColorSpace space : {ColorSpace::Srgb, ColorSpace::Unmarked, ColorSpace::Linear}) {
      SCOPED_TRACE(testing::Message() << format << " " << static_cast<int>(space));
      const TempPath png("marked.png");
      ASSERT_EQ(WriteImagePng(png.c_str(), Filled(format, 3, 2, 5, space)), D3D_OK);
      EXPECT_TRUE(HasChunk(png.path, "IDAT"));
      // Only the sRGB mark writes the chunk; Linear and Unmarked images get none.
      EXPECT_EQ(HasChunk(png.path, "sRGB"), space == ColorSpace::Srgb);
    }
  }
}

TEST(ImageFileMarks, HeaderChoiceOfTheWriters) {
  const TempPath path("choice.dds");
  const OwnedImage bc7 = Filled(FMT_BC7, 8, 8, 3);
  // Refused before anything is created.
  EXPECT_EQ(WriteImageDds(path.c_str(), bc7, DdsWriteOptions{DdsHeaderChoice::Legacy}),
            D3DERR_INVALIDCALL);
  EXPECT_FALSE(fs::exists(path.path));
  // DdsWriteRefusalOf returns the reason without writing anything, and nullptr when the write
  // would be accepted.
  const char* why = DdsWriteRefusalOf(bc7, DdsWriteOptions{DdsHeaderChoice::Legacy});
  ASSERT_NE(why, nullptr);
  EXPECT_NE(std::string(why).find("classic header"), std::string::npos) << why;
  EXPECT_EQ(DdsWriteRefusalOf(bc7, DdsWriteOptions{}), nullptr);

  // With default options the writer picks a header that holds BC7.
  ASSERT_EQ(WriteImageDds(path.c_str(), bc7), D3D_OK);
  OwnedImage back;
  ASSERT_EQ(ReadImage(path.c_str(), 0, &back), D3D_OK);
  EXPECT_TRUE(SameBytes(back, bc7));

  // A classic format under the extended header reads back the same.
  const OwnedImage r5 = Filled(D3DFMT_R5G6B5, 5, 3, 9);
  ASSERT_EQ(WriteImageDds(path.c_str(), r5, DdsWriteOptions{DdsHeaderChoice::Extended}), D3D_OK);
  // Byte 84 of a DDS file is the first byte of the pixel format's FourCC (4-byte magic plus 80
  // header bytes), and the extended header puts a code beginning with 'D' there.
  EXPECT_EQ(LoadFile(path.path)[84], 'D');
  ASSERT_EQ(ReadImage(path.c_str(), 0, &back), D3D_OK);
  EXPECT_TRUE(SameBytes(back, r5));
  const OwnedImage p8 = Filled(D3DFMT_P8, 4, 4, 1);
  // A palettized format is refused under the extended header.
  EXPECT_EQ(WriteImageDds(path.c_str(), p8, DdsWriteOptions{DdsHeaderChoice::Extended}),
            D3DERR_INVALIDCALL);
}

// Arrays and cube arrays: every element, face and level written and read back exactly, each
// element also alone, and arrays whose chains disagree refused.
TEST(ImageFileMarks, ArraysRoundTripElementByElement) {
  for (const bool cube : {false, true}) {
    for (const uint32_t format : {FMT_RGBA8, uint32_t{D3DFMT_DXT5}, FMT_R16F}) {
      SCOPED_TRACE(testing::Message()
                   << (cube ? "cube array " : "array ") << FormatName(format).c_str());
      OwnedTextureArray array;
      ASSERT_EQ(array.Reset(3, cube), D3D_OK);
      uint32_t seed = 0;
      for (uint32_t e = 0; e < 3; ++e)
        for (uint32_t f = 0; f < array.FaceCount(); ++f)
          for (uint32_t size = 8; size >= 2; size /= 2)
            ASSERT_EQ(array.Chain(e, f).Append(Filled(format, size, size, ++seed)), D3D_OK);
      const TempPath path("array.dds");
      ASSERT_EQ(WriteTextureArrayDds(path.c_str(), array), D3D_OK);

      OwnedTextureArray back;
      ImageInfo info{};
      ASSERT_EQ(ReadTextureArray(path.c_str(), format, &back, &info), D3D_OK);
      EXPECT_EQ(info.arraySize, 3u);
      ASSERT_EQ(back.ElementCount(), 3u);
      ASSERT_EQ(back.IsCube(), cube);
      for (uint32_t e = 0; e < 3; ++e)
        for (uint32_t f = 0; f < array.FaceCount(); ++f) {
          ASSERT_EQ(back.Chain(e, f).LevelCount(), 3u);
          for (uint32_t l = 0; l < 3; ++l)
            EXPECT_TRUE(SameBytes(back.Chain(e, f).Level(l), array.Chain(e, f).Level(l)))
                << "element " << e << " face " << f << " level " << l;
        }
      for (uint32_t e = 0; e < 3; ++e) {
        OwnedImage one;
        ASSERT_EQ(ReadImageElement(path.c_str(), e, format, &one), D3D_OK);
        // A single element read gives level 0 of that element's first chain.
        EXPECT_TRUE(SameBytes(one, array.Chain(e).Level(0))) << e;
      }
      OwnedImage untouched = Filled(D3DFMT_A8, 1, 1, 77);
      ImageInfo described{};
      // Index 3 is past the three elements: it is refused, yet the info is still filled and the
      // image given is left as it was.
      EXPECT_EQ(ReadImageElement(path.c_str(), 3, 0, &untouched, &described), D3DERR_INVALIDCALL);
      EXPECT_EQ(described.arraySize, 3u);
      EXPECT_EQ(untouched.Format(), static_cast<uint32_t>(D3DFMT_A8));
    }
  }
  // Chains that disagree in size or level count are not an array.
  OwnedTextureArray uneven;
  ASSERT_EQ(uneven.Reset(2, false), D3D_OK);
  ASSERT_EQ(uneven.Chain(0).Append(Filled(D3DFMT_A8R8G8B8, 4, 4, 1)), D3D_OK);
  ASSERT_EQ(uneven.Chain(1).Append(Filled(D3DFMT_A8R8G8B8, 4, 2, 1)), D3D_OK);
  const TempPath path("uneven.dds");
  // A 4x4 and a 4x2 chain do not make an array: the write is refused and no file is left behind.
  EXPECT_EQ(WriteTextureArrayDds(path.c_str(), uneven), D3DERR_INVALIDCALL);
  EXPECT_FALSE(fs::exists(path.path));
  OwnedTextureArray empty;
  // An array of no elements cannot be set up, and writing one that was never set up is refused
  // too.
  EXPECT_EQ(empty.Reset(0, false), D3DERR_INVALIDCALL);
  EXPECT_EQ(WriteTextureArrayDds(path.c_str(), empty), D3DERR_INVALIDCALL);
}

// The decoded-image limit holds for a whole array, not for each element alone.
TEST(ImageFileMarks, ArrayReadIsHeldToTheDecodedLimit) {
  OwnedTextureArray array;
  ASSERT_EQ(array.Reset(3, false), D3D_OK);
  for (uint32_t e = 0; e < 3; ++e)
    ASSERT_EQ(array.Chain(e).Append(Filled(D3DFMT_A8R8G8B8, 8, 8, e)), D3D_OK);  // 256 bytes
  const TempPath path("limited.dds");
  ASSERT_EQ(WriteTextureArrayDds(path.c_str(), array), D3D_OK);
  const ReaderLimits saved = GetReaderLimits();
  // 767 is one byte under the array's total and 768 is exactly enough, so the limit is applied to
  // the sum of the elements.
  for (const uint64_t limit : {uint64_t{767}, uint64_t{768}}) {
    ReaderLimits limits = saved;
    limits.maxDecodedBytes = limit;
    SetReaderLimits(limits);
    OwnedTextureArray back;
    EXPECT_EQ(ReadTextureArray(path.c_str(), 0, &back), limit < 768 ? E_OUTOFMEMORY : D3D_OK)
        << limit;
    // A refused read leaves no elements behind.
    EXPECT_EQ(back.ElementCount(), limit < 768 ? 0u : 3u);
  }
  // The limits are shared across the process, so they are restored for the tests that follow.
  SetReaderLimits(saved);
}

// A file in a format the device has no code for loads only into a format the caller names.
class NewFormatLoad : public LoaderTest {};

TEST_F(NewFormatLoad, FailsCleanlyWithoutAFormatAsked) {
  for (const uint32_t format : {FMT_BC7, FMT_R16F, FMT_A8B8G8R8}) {
    SCOPED_TRACE(FormatName(format).c_str());
    const TempPath path("new.dds");
    ASSERT_EQ(WriteImageDds(path.c_str(), Filled(format, 8, 8, 1)), D3D_OK);
    IDirect3DTexture8* texture = nullptr;
    // D3DFMT_UNKNOWN asks for the file's own format, which the device cannot create, so the load
    // fails and the out-pointer stays null.
    EXPECT_EQ(LoadTextureFromFile(device, path.c_str(), 8, 8, 1, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED,
                                  FilterNone, FilterNone, 0, nullptr, nullptr, &texture),
              D3DERR_NOTAVAILABLE);
    EXPECT_EQ(texture, nullptr);
    // The text of the last read failure names the file's format.
    EXPECT_NE(std::string(LastImageReadFailure()).find(FormatName(format).c_str()),
              std::string::npos)
        << LastImageReadFailure();

    // Asked for a device format, it goes through the codecs when there is one for the file's.
    if (!HasPixelCodec(format)) continue;
    ASSERT_EQ(
        LoadTextureFromFile(device, path.c_str(), 8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                            FilterNone, FilterNone, 0, nullptr, nullptr, &texture),
        D3D_OK);
    // The texture from the converted load is released each time round the loop.
    texture->Release();
  }
}

}  // namespace
}  // namespace vellomir::test
