// vmtex's chain path: a picture made into a block-compressed DDS chain at a quality above exact,
// or into a format only files hold (BC4-BC7), or with a chain flag, is the library's chain maker
// run on the picture; exact and the loader's options keep the loader's path.
#include <gtest/gtest.h>

#include <string>

#include "texture/image_file.h"
#include "texture/mip_chain.h"
#include "tools/vmtex_run.h"

using namespace vellomir;
using vellomir::test::ToolRun;

namespace {

class VmtexChainTest : public test::VmtexRunTest {
 protected:
  // A 24x20 PNG: a one-texel black and white checker on the left, a colour ramp on the right.
  std::string Picture() {
    OwnedImage image;
    EXPECT_EQ(image.Allocate(FMT_RGBA8, 24, 20), D3D_OK);
    for (uint32_t y = 0; y < 20; ++y)
      for (uint32_t x = 0; x < 24; ++x) {
        uint8_t* p = image.Bits() + y * image.RowPitch() + x * 4;
        const uint8_t c = ((x + y) & 1) ? 255 : 0;
        p[0] = x < 12 ? c : static_cast<uint8_t>(x * 10);
        p[1] = x < 12 ? c : static_cast<uint8_t>(y * 12);
        p[2] = x < 12 ? c : 90;
        p[3] = 255;
      }
    const std::string path = Path("picture.png");
    EXPECT_EQ(WriteImagePng(path.c_str(), image), D3D_OK);
    return path;
  }

  // What the library's chain maker makes of the picture, written as the tool writes it.
  Bytes LibraryChain(const std::string& picture, uint32_t format, EncodeQuality quality,
                     MipChainFilter filter = MipChainFilter::Box) {
    OwnedImage source;
    EXPECT_EQ(ReadImage(picture.c_str(), 0, &source), D3D_OK);
    MipChainOptions options;
    options.format = format;
    options.quality = quality;
    options.filter = filter;
    OwnedMipChain chain;
    EXPECT_EQ(MakeMipChain(source, options, 0, &chain), D3D_OK);
    const std::string path = Path("library.dds");
    EXPECT_EQ(WriteMipChainDds(path.c_str(), chain), D3D_OK);
    return ReadBytes(path);
  }
};

TEST_F(VmtexChainTest, ChainsComeFromTheLibrarysChainMakerWhereTheyShould) {
  const std::string picture = Picture();
  const struct {
    const char* args;
    uint32_t format;
    EncodeQuality quality;
    MipChainFilter filter;
  } cases[] = {
      {"--format DXT5", D3DFMT_DXT5, EncodeNormal, MipChainFilter::Box},
      {"--format DXT1 --quality high", D3DFMT_DXT1, EncodeHigh, MipChainFilter::Box},
      {"--format BC7 --quality fast", FMT_BC7, EncodeFast, MipChainFilter::Box},
      {"--format BC5", FMT_BC5U, EncodeNormal, MipChainFilter::Box},
      {"--format A8R8G8B8 --mip-filter kaiser", D3DFMT_A8R8G8B8, EncodeNormal,
       MipChainFilter::Kaiser},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const ToolRun run =
        Vmtex("convert '" + picture + "' -o '" + Path("out.dds") + "' -y " + c.args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ReadBytes(Path("out.dds")), LibraryChain(picture, c.format, c.quality, c.filter));
  }
}

TEST_F(VmtexChainTest, ExactKeepsTheLoadersChainAndReshapingRefusesFileFormats) {
  const std::string picture = Picture();
  // Exact: the loader's chain, whose level 1 is filtered from the compressed level 0 in stored
  // values; the chain maker's differs (linear light, from the unrounded level above).
  ToolRun run = Vmtex("convert '" + picture + "' -o '" + Path("exact.dds") +
                      "' --format DXT1 --quality exact");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(ReadBytes(Path("exact.dds")), LibraryChain(picture, D3DFMT_DXT1, EncodeExact));

  const struct {
    const char* args;
    const char* says;
  } refused[] = {
      {"--format BC7 --size 8x8", "BC7 take the picture's own size"},
      {"--format DXT5 --linear --color-key 0xFF000000", "the chain flags take"},
      {"--alpha-coverage 2", "--alpha-coverage wants"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.args);
    run = Vmtex("convert '" + picture + "' -o '" + Path("no.dds") + "' " + c.args);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
  }
}

}  // namespace
