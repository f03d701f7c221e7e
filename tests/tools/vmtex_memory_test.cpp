// vmtex's memory budget per file: --max-memory as the texture limit to the byte, the refusal
// line, batch going on past a refused file, the default refusing a tiny file that asks for
// gigabytes, and sizes that are not sizes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "texture/png_writer.h"
#include "tools/vmtex_run.h"

using namespace vellomir;
using vellomir::test::ToolRun;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

class VmtexMemoryTest : public test::VmtexRunTest {
 protected:
  // An opaque w x h RGBA PNG: loaded as is, an A8R8G8B8 texture of w * h * 4 bytes.
  void WritePng(const std::string& name, uint32_t w, uint32_t h) {
    Bytes rgba(size_t{w} * h * 4, 0xFF);
    for (size_t i = 0; i < rgba.size(); i += 4) rgba[i] = static_cast<uint8_t>(i / 4);
    PngRgbaImage image;
    image.bits = rgba.data();
    image.width = w;
    image.height = h;
    image.rowPitch = w * 4;
    PngFile file;
    ASSERT_EQ(EncodePng(image, &file), D3D_OK);
    Write(name, Bytes(file.bytes.get(), file.bytes.get() + file.size));
  }

  std::vector<std::string> Names(const fs::path& folder) const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

void Put16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(Bytes& b, uint32_t v) {
  Put16(b, v);
  Put16(b, v >> 16);
}

// A 1,080-byte BMP of 16384 x 16384 run-length-encoded 8-bit pixels whose only code is "end of
// bitmap": read, 256 MiB of indices; as a 32-bit texture, 1 GiB, and 1.3 GiB with its chain.
Bytes HugeRunLengthBmp() {
  Bytes b = {'B', 'M'};
  Put32(b, 1080);  // file size
  Put32(b, 0);
  Put32(b, 14 + 40 + 1024);  // offset of the pixel data
  Put32(b, 40);              // header size
  Put32(b, 16384);           // width
  Put32(b, 16384);           // height, bottom-up
  Put16(b, 1);               // planes
  Put16(b, 8);               // bits per pixel
  Put32(b, 1);               // run-length encoded, 8 bits
  Put32(b, 2);               // bytes of pixel data
  Put32(b, 0);
  Put32(b, 0);
  Put32(b, 256);  // colours used
  Put32(b, 0);
  for (int i = 0; i < 256; ++i) Put32(b, 0x00406080);
  b.push_back(0x00);
  b.push_back(0x01);
  return b;
}

TEST_F(VmtexMemoryTest, MaxMemoryIsTheTextureLimitToTheByte) {
  WritePng("in.png", 64, 64);  // 16 KiB as A8R8G8B8, one level
  struct Case {
    const char* size;
    int exitCode;
  } cases[] = {
      {"16K", 0}, {"16KiB", 0}, {"16384", 0}, {"16383", 1}, {"15k", 1}, {"1M", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    const ToolRun run = Vmtex("convert '" + Path("in.png") + "' -o '" + Path("out.dds") +
                              "' --mips 1 --max-memory " + c.size);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_EQ(fs::exists(Path("out.dds")), c.exitCode == 0);
    if (c.exitCode == 1) {
      EXPECT_NE(run.err.find(Path("in.png") + ": refused: its texture needs 16 KiB"),
                std::string::npos)
          << run.err;
      EXPECT_NE(run.err.find("--max-memory"), std::string::npos) << run.err;
    }
    fs::remove(Path("out.dds"));
  }
}

TEST_F(VmtexMemoryTest, BatchReportsARefusedFileAndGoesOn) {
  fs::create_directory(dir_ / "out");
  WritePng("small.png", 16, 16);  // 1 KiB
  WritePng("big.png", 64, 64);    // 16 KiB
  WritePng("other.png", 32, 16);  // 2 KiB
  const ToolRun run =
      Vmtex("batch '" + Path("small.png") + "' '" + Path("big.png") + "' '" + Path("other.png") +
            "' -o '" + Path("out") + "' --max-memory 8K --jobs 2");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find(Path("big.png") + ": refused"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("2 converted, 1 failed"), std::string::npos) << run.err;
  EXPECT_EQ(Names(dir_ / "out"), (std::vector<std::string>{"other.dds", "small.dds"}));
}

TEST_F(VmtexMemoryTest, DefaultBudgetRefusesATinyFileThatAsksForGigabytes) {
  Write("huge.bmp", HugeRunLengthBmp());
  ASSERT_EQ(fs::file_size(Path("huge.bmp")), 1080u);
  for (const char* output : {"out.dds", "out.png"}) {
    SCOPED_TRACE(output);
    const ToolRun run = Vmtex("convert '" + Path("huge.bmp") + "' -o '" + Path(output) +
                              "' --format X8R8G8B8 --mips all");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("refused: its texture needs 1.3 GiB"), std::string::npos) << run.err;
    EXPECT_EQ(Names(dir_), std::vector<std::string>{"huge.bmp"}) << "nothing left behind";
  }
}

TEST_F(VmtexMemoryTest, SizesThatAreNotSizesAreUsageErrors) {
  WritePng("in.png", 4, 4);
  for (const char* size :
       {"0", "0M", "12X", "-5", "1.5G", "M", "4MBB", "99999999999999999999", "17179869184G"}) {
    SCOPED_TRACE(size);
    const ToolRun run = Vmtex("convert '" + Path("in.png") + "' -o '" + Path("out.dds") +
                              "' --max-memory '" + size + "'");
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("--max-memory wants a size"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(Path("out.dds")));
  }
}

}  // namespace
