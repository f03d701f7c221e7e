// vmtex and today's DDS files: `info` reports the array size, colour space and alpha mode, and
// for a refused file why; `convert` takes one element of an array (--element), keeps the sRGB
// mark, and writes the header asked for (--dds-header).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "texture/image_file.h"
#include "tools/vmtex_run.h"

using namespace vellomir;
using vellomir::test::ToolRun;

namespace {

class VmtexDdsTest : public test::VmtexRunTest {
 protected:
  // An sRGB-marked A8R8G8B8 array of three 4x4 images of one level, each of its own bytes.
  std::string SrgbArray() {
    OwnedTextureArray array;
    EXPECT_EQ(array.Reset(3, false), D3D_OK);
    for (uint32_t e = 0; e < 3; ++e) {
      OwnedImage image;
      EXPECT_EQ(image.Allocate(D3DFMT_A8R8G8B8, 4, 4), D3D_OK);
      // Each element's bytes count up from e * 50, so element 2 holds 100 to 163 across its 64
      // bytes (4 x 4 x 4) and reads back different from elements 0 and 1.
      for (size_t i = 0; i < image.ByteSize(); ++i)
        image.Bits()[i] = static_cast<uint8_t>(e * 50 + i);
      // Every element carries the sRGB mark that `info` must report and `convert` must keep.
      image.SetColorSpace(ColorSpace::Srgb);
      EXPECT_EQ(array.Chain(e).Append(std::move(image)), D3D_OK);
    }
    const std::string path = Path("array.dds");
    EXPECT_EQ(WriteTextureArrayDds(path.c_str(), array), D3D_OK);
    return path;
  }
  // In a DDS file, bytes 84 to 87 are the pixel format's FourCC: 4 magic bytes, then offset 80 in
  // the 124-byte header. "DX10" there means a 20-byte extended header follows at 128. The size
  // check keeps memcmp inside the file.
  static bool Extended(const Bytes& file) {
    return file.size() > 88 && std::memcmp(&file[84], "DX10", 4) == 0;
  }
};

TEST_F(VmtexDdsTest, InfoReportsArrayColourSpaceAndRefusals) {
  const std::string array = SrgbArray();
  ToolRun run = Vmtex("info '" + array + "'");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("array of 3 images"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("colour space: sRGB"), std::string::npos) << run.out;
  run = Vmtex("info --json '" + array + "'");
  EXPECT_NE(run.out.find("\"arraySize\": 3"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\"colorSpace\": \"sRGB\""), std::string::npos) << run.out;

  // A depth/stencil format by its DXGI number: refused, and the reason names it.
  Bytes file = ReadBytes(array);
  // The array was written with the extended header, so offset 128 is its DXGI format field.
  // Writing 45 there makes the file claim D24_UNORM_S8_UINT.
  const uint32_t depthStencil = 45;
  std::memcpy(&file[128], &depthStencil, 4);
  Write("depth.dds", file);
  run = Vmtex("info '" + Path("depth.dds") + "'");
  EXPECT_NE(run.exitCode, 0);
  EXPECT_NE(run.err.find("D24_UNORM_S8_UINT"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("depth/stencil"), std::string::npos) << run.err;
}

TEST_F(VmtexDdsTest, ConvertTakesAnElementAndKeepsTheMark) {
  const std::string array = SrgbArray();
  const std::string out = Path("element.dds");
  ToolRun run = Vmtex("convert '" + array + "' --element 2 -o '" + out + "'");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  OwnedImage converted, expected;
  ImageInfo info{};
  ASSERT_EQ(ReadImage(out.c_str(), 0, &converted, &info), D3D_OK);
  // The expected pixels come straight from the array's third element, so the comparison below
  // checks that --element picked the right image.
  ASSERT_EQ(ReadImageElement(array.c_str(), 2, 0, &expected), D3D_OK);
  // The output is a plain texture, not an array of one image.
  EXPECT_EQ(info.arraySize, 1u);
  EXPECT_EQ(info.colorSpace, ColorSpace::Srgb);
  ASSERT_EQ(converted.ByteSize(), expected.ByteSize());
  EXPECT_EQ(std::memcmp(converted.Bits(), expected.Bits(), expected.ByteSize()), 0);
  EXPECT_TRUE(Extended(ReadBytes(out))) << "the sRGB twin needs the extended header";

  // Elements are numbered 0 to 2, so 3 is one past the end and must be refused with the count
  // named.
  run = Vmtex("convert '" + array + "' --element 3 -o '" + Path("beyond.dds") + "'");
  EXPECT_NE(run.exitCode, 0);
  EXPECT_NE(run.err.find("holds 3 images"), std::string::npos) << run.err;
}

TEST_F(VmtexDdsTest, ConvertWritesTheHeaderAsked) {
  const std::string array = SrgbArray();
  // Only a legacy header loses the sRGB mark, which reads back as Unmarked. For this sRGB input,
  // auto must choose the extended header, just as extended does.
  const struct {
    const char* header;
    bool extended;
    ColorSpace space;
  } cases[] = {
      {"auto", true, ColorSpace::Srgb},
      {"legacy", false, ColorSpace::Unmarked},
      {"extended", true, ColorSpace::Srgb},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.header);
    // Each header gets its own output file, so a case never reads a file left by another.
    const std::string out = Path(std::string(c.header) + ".dds");
    const ToolRun run =
        Vmtex("convert '" + array + "' --dds-header " + c.header + " -o '" + out + "'");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(Extended(ReadBytes(out)), c.extended);
    OwnedImage image;
    ASSERT_EQ(ReadImage(out.c_str(), 0, &image), D3D_OK);
    EXPECT_EQ(image.GetColorSpace(), c.space);
  }
  // A value outside the three names is refused with a nonzero exit and the list of accepted names.
  const ToolRun bad =
      Vmtex("convert '" + array + "' --dds-header modern -o '" + Path("x.dds") + "'");
  EXPECT_NE(bad.exitCode, 0);
  EXPECT_NE(bad.err.find("--dds-header wants auto, legacy or extended"), std::string::npos)
      << bad.err;
}

}  // namespace
