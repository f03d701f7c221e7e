// vmtex run as a program on small fixtures made here: each command's main path, corrupt input,
// bad usage, a batch with one bad file, JSON read back, and banded DXT encoding held to the
// one-thread result byte for byte.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "texture/dds_writer.h"
#include "texture/loaded_image.h"
#include "texture/png_writer.h"
#include "tools/json_reader.h"
#include "tools/vmtex_run.h"

using namespace vellomir;
using vellomir::test::JsonReader;
using vellomir::test::JsonValue;
using vellomir::test::ToolRun;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

class VmtexTest : public test::VmtexRunTest {
 protected:
  // An opaque RGBA picture (R, G, B, A bytes) with a pattern that DXT cannot hold exactly.
  static Bytes Picture(uint32_t w, uint32_t h) {
    Bytes rgba(size_t{w} * h * 4);
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) {
        uint8_t* p = &rgba[(size_t{y} * w + x) * 4];
        p[0] = static_cast<uint8_t>(x * 255 / (w - 1));
        p[1] = static_cast<uint8_t>(y * 255 / (h - 1));
        p[2] = static_cast<uint8_t>((x * 7 + y * 13) & 0xFF);
        p[3] = 0xFF;
      }
    return rgba;
  }
  void WritePng(const std::string& name, const Bytes& rgba, uint32_t w, uint32_t h) {
    PngRgbaImage image;
    image.bits = rgba.data();
    image.width = w;
    image.height = h;
    image.rowPitch = w * 4;
    PngFile file;
    ASSERT_EQ(EncodePng(image, &file), D3D_OK);
    Write(name, file.bytes.get(), file.size);
  }
  // A cube (6 faces) or volume A8R8G8B8 DDS with distinct texels; returns the file.
  Bytes WriteDdsFixture(const std::string& name, uint32_t type, uint32_t edge, uint32_t depth,
                        uint32_t levels) {
    const uint32_t faces = type == D3DRTYPE_CUBETEXTURE ? 6 : 1;
    std::vector<Bytes> store;
    std::vector<DdsLevelSource> sources;
    uint32_t seed = 12345;
    for (uint32_t f = 0; f < faces; ++f)
      for (uint32_t l = 0; l < levels; ++l) {
        const uint32_t e = std::max(1u, edge >> l), d = std::max(1u, depth >> l);
        store.emplace_back(size_t{e} * e * d * 4);
        for (size_t i = 0; i < store.back().size(); ++i) {
          seed = seed * 1664525u + 1013904223u;
          store.back()[i] = (i % 4 == 3) ? 0xFF : static_cast<uint8_t>(seed >> 24);
        }
      }
    for (size_t i = 0; i < store.size(); ++i) {
      const uint32_t e = std::max(1u, edge >> (i % levels));
      sources.push_back({store[i].data(), e * 4, e * e * 4});
    }
    DdsImage image;
    image.format = D3DFMT_A8R8G8B8;
    image.resourceType = type;
    image.width = image.height = edge;
    image.depth = depth;
    image.levelCount = levels;
    image.levels = sources.data();
    Bytes file(DdsFileSize(image));
    EXPECT_EQ(WriteDds(file.data(), file.size(), image), D3D_OK);
    Write(name, file.data(), file.size());
    return file;
  }
  // Names in the test folder other than the fixtures named.
  std::vector<std::string> Leftovers(std::initializer_list<std::string> fixtures) const {
    std::vector<std::string> extra;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      const std::string name = entry.path().filename().string();
      if (std::find(fixtures.begin(), fixtures.end(), name) == fixtures.end())
        extra.push_back(name);
    }
    return extra;
  }
};

struct DecodedPng {
  bool ok = false;
  uint32_t width = 0, height = 0;
  Bytes rgba;
};

DecodedPng DecodePng(const Bytes& file) {
  DecodedPng d;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) return d;
  image.format = PNG_FORMAT_RGBA;
  d.width = image.width;
  d.height = image.height;
  d.rgba.resize(PNG_IMAGE_SIZE(image));
  d.ok = png_image_finish_read(&image, nullptr, d.rgba.data(), 0, nullptr) != 0;
  return d;
}

TEST_F(VmtexTest, InfoDescribesFilesAndItsJsonReadsBack) {
  WritePng("picture.png", Picture(16, 8), 16, 8);
  WriteDdsFixture("cube.dds", D3DRTYPE_CUBETEXTURE, 8, 1, 3);
  WriteDdsFixture("volume.dds", D3DRTYPE_VOLUMETEXTURE, 8, 4, 2);
  const char corrupt[] = "\x89PNG\r\n\x1a\nnot really";
  Write("corrupt.png", corrupt, sizeof corrupt - 1);

  ToolRun text = Vmtex("info '" + Path("cube.dds") + "'");
  EXPECT_EQ(text.exitCode, 0) << text.err;
  EXPECT_NE(text.out.find("DDS cube texture, 8x8, depth 1, 6 faces, 3 levels, A8R8G8B8"),
            std::string::npos)
      << text.out;

  ToolRun run = Vmtex("info --json '" + Path("picture.png") + "' '" + Path("cube.dds") + "' '" +
                      Path("volume.dds") + "' '" + Path("corrupt.png") + "'");
  EXPECT_EQ(run.exitCode, 1) << "a file failed";
  JsonValue root;
  ASSERT_TRUE(JsonReader(run.out).Read(&root)) << run.out;
  ASSERT_EQ(root.kind, JsonValue::Array);
  ASSERT_EQ(root.items.size(), 4u);
  struct Expected {
    const char* type;
    const char* resource;
    double width, height, depth, faces, levels;
    const char* format;
    std::vector<double> levelBytes;
  } expected[] = {
      {"PNG", "texture", 16, 8, 1, 1, 1, "A8R8G8B8", {512}},
      {"DDS", "cube texture", 8, 8, 1, 6, 3, "A8R8G8B8", {256, 64, 16}},
      {"DDS", "volume texture", 8, 8, 4, 1, 2, "A8R8G8B8", {1024, 128}},
  };
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const JsonValue& v = root.items[i];
    const Expected& e = expected[i];
    EXPECT_EQ(v["type"].text, e.type);
    EXPECT_EQ(v["resource"].text, e.resource);
    EXPECT_EQ(v["width"].number, e.width);
    EXPECT_EQ(v["height"].number, e.height);
    EXPECT_EQ(v["depth"].number, e.depth);
    EXPECT_EQ(v["faces"].number, e.faces);
    EXPECT_EQ(v["levels"].number, e.levels);
    EXPECT_EQ(v["format"].text, e.format);
    ASSERT_EQ(v["levelBytes"].items.size(), e.levelBytes.size());
    for (size_t l = 0; l < e.levelBytes.size(); ++l)
      EXPECT_EQ(v["levelBytes"].items[l].number, e.levelBytes[l]);
  }
  EXPECT_EQ(root.items[3]["file"].text, Path("corrupt.png"));
  EXPECT_NE(root.items[3]["error"].text.find("TEXERR_INVALIDDATA"), std::string::npos);
}

TEST_F(VmtexTest, ConvertWritesWhatTheReadersReadBack) {
  const Bytes rgba = Picture(64, 32);
  WritePng("picture.png", rgba, 64, 32);

  // To DXT5 with the whole chain: the DDS reader sees every level in the asked format.
  ToolRun run = Vmtex("convert '" + Path("picture.png") + "' -o '" + Path("out.dds") +
                      "' --format DXT5 --mips all");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  Bytes dds = ReadBytes(Path("out.dds"));
  LoadedImage head;
  ImageInfo info{};
  ASSERT_EQ(ReadImageFile(&head, dds.data(), static_cast<uint32_t>(dds.size()), &info), D3D_OK);
  EXPECT_EQ(info.fileFormat, Dds);
  EXPECT_EQ(head.format, static_cast<uint32_t>(D3DFMT_DXT5));
  EXPECT_EQ(info.width, 64u);
  EXPECT_EQ(info.height, 32u);
  EXPECT_EQ(info.mipLevels, 7u);

  // To PNG at the same size: an 8-bit picture comes back pixel for pixel.
  run = Vmtex("convert '" + Path("picture.png") + "' -o '" + Path("out.png") + "'");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  DecodedPng png = DecodePng(ReadBytes(Path("out.png")));
  ASSERT_TRUE(png.ok);
  EXPECT_EQ(png.width, 64u);
  EXPECT_EQ(png.height, 32u);
  EXPECT_EQ(png.rgba, rgba);

  // Resized with a point filter and a colour key that hits one exact pixel value.
  run = Vmtex("convert '" + Path("picture.png") + "' -o '" + Path("small.png") +
              "' --size 32x16 --filter point --color-key 0xFF000000");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  png = DecodePng(ReadBytes(Path("small.png")));
  ASSERT_TRUE(png.ok);
  EXPECT_EQ(png.width, 32u);
  EXPECT_EQ(png.height, 16u);
  // Source pixel (0, 0) is opaque black (0, 0, 0): keyed to transparent black.
  EXPECT_EQ(png.rgba[3], 0) << "keyed pixel keeps its alpha";
  EXPECT_EQ(png.rgba[4 * 5 + 3], 0xFF);
}

// By default the file's size and format are kept; --device-limits applies the software device's
// (powers of two, at most 2048 wide).
TEST_F(VmtexTest, DeviceLimitsOnlyWhenAskedFor) {
  WritePng("picture.png", Picture(12, 8), 12, 8);
  WritePng("wide.png", Picture(4096, 4), 4096, 4);
  const struct {
    const char* input;
    const char* options;
    uint32_t width, height, format;
  } cases[] = {
      {"picture.png", "", 12, 8, D3DFMT_A8R8G8B8},
      {"picture.png", "--device-limits", 16, 8, D3DFMT_A8R8G8B8},
      {"picture.png", "--format R8G8B8", 12, 8, D3DFMT_R8G8B8},
      {"picture.png", "--format R8G8B8 --device-limits", 16, 8, D3DFMT_R8G8B8},
      {"wide.png", "--format DXT1", 4096, 4, D3DFMT_DXT1},
      {"wide.png", "--format DXT1 --device-limits", 2048, 4, D3DFMT_DXT1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.input << " " << c.options);
    const ToolRun run =
        Vmtex("convert '" + Path(c.input) + "' -o '" + Path("out.dds") + "' " + c.options);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const Bytes dds = ReadBytes(Path("out.dds"));
    LoadedImage head;
    ASSERT_EQ(ReadImageFile(&head, dds.data(), static_cast<uint32_t>(dds.size()), nullptr), D3D_OK);
    EXPECT_EQ(head.width, c.width);
    EXPECT_EQ(head.height, c.height);
    EXPECT_EQ(head.format, c.format);
  }
}

TEST_F(VmtexTest, CubeAndVolumeFilesConvertToIdenticalFiles) {
  for (const auto& [name, type, depth] : {std::tuple{"cube.dds", D3DRTYPE_CUBETEXTURE, 1u},
                                          std::tuple{"volume.dds", D3DRTYPE_VOLUMETEXTURE, 4u}}) {
    SCOPED_TRACE(name);
    const Bytes original = WriteDdsFixture(name, type, 8, depth, 3);
    const ToolRun run = Vmtex("convert '" + Path(name) + "' -o '" + Path("copy.dds") + "'");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ReadBytes(Path("copy.dds")), original);
  }
}

TEST_F(VmtexTest, CorruptInputNamesFileAndReasonAndLeavesNothing) {
  const char broken[] = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR broken";
  Write("corrupt.png", broken, sizeof broken - 1);
  for (const char* command : {"convert", "sheet"}) {
    SCOPED_TRACE(command);
    const ToolRun run =
        Vmtex(std::string(command) + " '" + Path("corrupt.png") + "' -o '" + Path("out.png") + "'");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find(Path("corrupt.png")), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("TEXERR_INVALIDDATA"), std::string::npos) << run.err;
    EXPECT_TRUE(Leftovers({"corrupt.png"}).empty());
  }
  // A picture that breaks after its first rows: the encoders working on those rows while it was
  // read are stopped, and nothing is written.
  Bytes noise(size_t{256} * 512 * 4);
  uint32_t state = 99;
  for (uint8_t& b : noise) b = static_cast<uint8_t>((state = state * 1664525u + 1013904223u) >> 24);
  WritePng("noise.png", noise, 256, 512);
  Bytes cut = ReadBytes(Path("noise.png"));
  cut.resize(cut.size() * 3 / 4);
  Write("cut.png", cut.data(), cut.size());
  const ToolRun banded = Vmtex("convert '" + Path("cut.png") + "' -o '" + Path("out.dds") +
                               "' --format DXT1 --jobs 2");
  EXPECT_EQ(banded.exitCode, 1);
  EXPECT_NE(banded.err.find("TEXERR_INVALIDDATA"), std::string::npos) << banded.err;
  EXPECT_TRUE(Leftovers({"corrupt.png", "noise.png", "cut.png"}).empty());
  // A missing file is reported in words too.
  const ToolRun run = Vmtex("convert '" + Path("absent.png") + "' -o '" + Path("out.dds") + "'");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("No such file"), std::string::npos) << run.err;
  // An output folder that does not exist: reported, no temporary file anywhere.
  WritePng("picture.png", Picture(8, 8), 8, 8);
  const ToolRun nowhere =
      Vmtex("convert '" + Path("picture.png") + "' -o '" + Path("no/such/dir/out.dds") + "'");
  EXPECT_EQ(nowhere.exitCode, 1);
  EXPECT_NE(nowhere.err.find("no/such/dir/out.dds"), std::string::npos) << nowhere.err;
  EXPECT_TRUE(Leftovers({"corrupt.png", "noise.png", "cut.png", "picture.png"}).empty());
}

TEST_F(VmtexTest, BadUsageExitsTwoWithUsage) {
  WritePng("picture.png", Picture(8, 8), 8, 8);
  const std::string in = "'" + Path("picture.png") + "' ";
  const std::string out = "-o '" + Path("out.dds") + "' ";
  const struct {
    const char* what;
    std::string args;
    const char* complaint;
  } cases[] = {
      {"no command", "", "usage: vmtex COMMAND"},
      {"unknown command", "squash", "unknown command"},
      {"unknown option", "convert " + in + out + "--fast", "unknown option '--fast'"},
      {"unknown format", "convert " + in + out + "--format DXT9", "unknown format 'DXT9'"},
      {"bad size", "convert " + in + out + "--size 12", "--size wants WxH"},
      {"zero size", "convert " + in + out + "--size 0x4", "--size wants WxH"},
      {"bad mips", "convert " + in + out + "--mips 0", "--mips wants"},
      {"bad filter", "convert " + in + out + "--filter cubic", "unknown filter 'cubic'"},
      {"modifier as kind", "convert " + in + out + "--filter dither", "unknown filter"},
      {"bad key", "convert " + in + out + "--color-key red", "--color-key wants"},
      {"option without value", "convert " + in + out + "--format", "--format needs"},
      {"unknown output type", "convert " + in + "-o '" + Path("out.jpg") + "'", "output type"},
      {"no output", "convert " + in, "needs one input and -o"},
      {"batch jobs 0", "batch " + in + "-o '" + Path("") + "' --jobs 0", "--jobs wants"},
      {"info without files", "info", "at least one file"},
      {"json is info's", "convert " + in + out + "--json", "unknown option '--json'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ToolRun run = Vmtex(c.args);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find(c.complaint), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("usage: vmtex"), std::string::npos) << run.err;
  }
  EXPECT_TRUE(Leftovers({"picture.png"}).empty());
}

// Inputs and outputs that are not regular files, and a size the loader would read as "the
// file's": one line that says what is wrong, the exit code, nothing written anywhere, and the
// device or folder that was named left as it was.
TEST_F(VmtexTest, BadSurroundingsAreRefusedInOneLine) {
  WritePng("picture.png", Picture(8, 8), 8, 8);
  fs::create_directory(dir_ / "folder.png");
  fs::create_directory(dir_ / "out.dds");
  ASSERT_EQ(mkfifo(Path("fifo.png").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo(Path("fifo.dds").c_str(), 0600), 0);
  fs::create_symlink("/dev/null", dir_ / "null.dds");
  const std::string in = "'" + Path("picture.png") + "'";
  const std::string out = " -o '" + Path("new.dds") + "'";
  const struct {
    const char* what;
    std::string args;
    int exitCode;
    std::string line;  // the start of a line on stderr
  } cases[] = {
      {"directory in", "info '" + Path("folder.png") + "'", 1,
       "vmtex: " + Path("folder.png") + ": cannot open: Is a directory"},
      {"missing in", "convert '" + Path("absent.png") + "'" + out, 1,
       "vmtex: " + Path("absent.png") + ": cannot open: No such file or directory"},
      {"FIFO in", "convert '" + Path("fifo.png") + "'" + out, 1,
       "vmtex: " + Path("fifo.png") + ": cannot open: Is a FIFO, not a regular file"},
      {"device in", "sheet /dev/zero -o '" + Path("sheet.png") + "'", 1,
       "vmtex: /dev/zero: cannot open: Is a character device, not a regular file"},
      {"device out", "convert " + in + " -o /dev/null", 1,
       "vmtex: /dev/null: Is a character device, not a regular file; only regular files are "
       "replaced"},
      {"link to a device out", "convert " + in + " -o '" + Path("null.dds") + "'", 1,
       "vmtex: " + Path("null.dds") + ": Is a character device"},
      {"FIFO out", "convert " + in + " -o '" + Path("fifo.dds") + "'", 1,
       "vmtex: " + Path("fifo.dds") + ": Is a FIFO, not a regular file"},
      {"directory out", "convert " + in + " -o '" + Path("out.dds") + "'", 1,
       "vmtex: " + Path("out.dds") + ": Is a directory"},
      {"device in batch", "batch " + in + " /dev/zero -o '" + dir_.string() + "' --jobs 1", 1,
       "vmtex: /dev/zero: cannot open: Is a character device"},
      {"size of the file's", "convert " + in + out + " --size 4294967295x1", 2,
       "vmtex: --size 4294967295x1 is out of range"},
      {"size past 32 bits", "convert " + in + out + " --size 8x18446744073709551617", 2,
       "vmtex: --size 8x18446744073709551617 is out of range"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ToolRun run = Vmtex(c.args);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_NE(("\n" + run.err).find("\n" + c.line), std::string::npos) << run.err;
    // A refused file is one line (a batch adds its progress; usage errors add the usage).
    if (c.exitCode == 1 && std::string(c.what).find("batch") == std::string::npos) {
      EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
    EXPECT_TRUE(fs::is_fifo(Path("fifo.dds")));
    EXPECT_TRUE(fs::is_directory(Path("out.dds")));
    EXPECT_TRUE(fs::is_empty(Path("out.dds")));
    EXPECT_TRUE(fs::is_symlink(Path("null.dds")));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
  }
  // The good file of the batch was converted beside the refused one.
  EXPECT_TRUE(fs::is_regular_file(Path("picture.dds")));
  fs::remove(Path("picture.dds"));
  EXPECT_EQ(Leftovers({"picture.png", "folder.png", "out.dds", "fifo.png", "fifo.dds", "null.dds"}),
            std::vector<std::string>{});
  // A size just inside the range is the loader's to judge, not a usage error.
  EXPECT_EQ(Vmtex("convert " + in + out + " --size 4294967294x1").exitCode, 1);
}

TEST_F(VmtexTest, EveryCommandHasHelp) {
  for (const char* command : {"info", "convert", "batch", "sheet"}) {
    const ToolRun run = Vmtex(std::string(command) + " --help");
    EXPECT_EQ(run.exitCode, 0) << command;
    EXPECT_EQ(run.out.rfind(std::string("usage: vmtex ") + command, 0), 0u) << run.out;
  }
  const ToolRun run = Vmtex("--help");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_NE(run.out.find("batch IN... -o DIR"), std::string::npos);
}

TEST_F(VmtexTest, BatchGoesOnPastABadFileAndSaysSoInTheExitCode) {
  fs::create_directory(dir_ / "out");
  std::string inputs;
  for (int i = 0; i < 5; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "good%d.png", i);
    WritePng(name, Picture(16 + 4 * i, 16), 16 + 4 * i, 16);
    inputs.append("'").append(Path(name)).append("' ");
    if (i == 2) {
      Write("bad.png", "garbage", 7);
      inputs.append("'").append(Path("bad.png")).append("' ");
    }
  }
  const ToolRun run =
      Vmtex("batch " + inputs + "-o '" + Path("out") + "' --format DXT1 --mips all --jobs 2");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find(Path("bad.png") + ": cannot load"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("5 converted, 1 failed"), std::string::npos) << run.err;
  std::vector<std::string> written;
  for (const auto& entry : fs::directory_iterator(dir_ / "out"))
    written.push_back(entry.path().filename().string());
  std::sort(written.begin(), written.end());
  EXPECT_EQ(written, (std::vector<std::string>{"good0.dds", "good1.dds", "good2.dds", "good3.dds",
                                               "good4.dds"}));
  for (const std::string& name : written) {
    const Bytes dds = ReadBytes(Path("out/" + name));
    LoadedImage head;
    EXPECT_EQ(ReadImageFile(&head, dds.data(), static_cast<uint32_t>(dds.size()), nullptr), D3D_OK)
        << name;
    EXPECT_EQ(head.format, static_cast<uint32_t>(D3DFMT_DXT1)) << name;
  }
}

// Level 0 encoded in bands on several threads is the one-thread encoding, byte for byte, for
// the DXT formats and filters, with mip levels made by the box filter and by resampling from
// the picture; from a PNG (encoded while it is decoded) and from a DDS (read whole at once).
TEST_F(VmtexTest, BandedDxtEncodingMatchesOneThread) {
  WritePng("picture.png", Picture(256, 128), 256, 128);
  ASSERT_EQ(Vmtex("convert '" + Path("picture.png") + "' -o '" + Path("picture.dds") +
                  "' --format A8R8G8B8")
                .exitCode,
            0);
  const char* const cases[] = {
      "--format DXT1 --mips 1",
      "--format DXT1 --mips all",
      "--format DXT1 --mips all --mip-filter triangle",
      "--format DXT5 --mips 1",
      "--format DXT5 --mips all",
      "--format DXT5 --mips 1 --filter point",
      "--format DXT1 --mips 1 --filter box+dither",
      "--format DXT3 --mips all --filter none",
  };
  for (const char* input : {"picture.png", "picture.dds"})
    for (const char* options : cases) {
      SCOPED_TRACE(std::string(input) + " " + options);
      Bytes reference;
      for (const char* jobs : {"1", "2", "3", "7"}) {
        const ToolRun run = Vmtex("convert '" + Path(input) + "' -o '" + Path("out.dds") + "' " +
                                  options + " --jobs " + jobs);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const Bytes dds = ReadBytes(Path("out.dds"));
        if (reference.empty())
          reference = dds;
        else
          EXPECT_TRUE(dds == reference) << "jobs " << jobs;
      }
      EXPECT_GE(reference.size(), 128u + 256u * 128u / 2);
    }
}

}  // namespace

// Output is streamed into the temporary file: a file system that stops taking bytes half-way (a
// file-size limit here, as a full disk would) gives one line with the system's reason, exit 1,
// and leaves neither the target nor a temporary file.
TEST_F(VmtexTest, AWriteTheFileSystemRefusesLeavesNothing) {
  Bytes noise(size_t{128} * 128 * 4);  // far above the limit in any of the outputs
  uint32_t state = 7;
  for (uint8_t& b : noise) b = static_cast<uint8_t>((state = state * 1664525u + 1013904223u) >> 24);
  WritePng("picture.png", noise, 128, 128);
  for (const char* command : {"convert", "sheet"})
    for (const char* output : {"out.dds", "out.png"}) {
      if (std::string(command) == "sheet" && std::string(output) == "out.dds") continue;
      SCOPED_TRACE(std::string(command) + " " + output);
      const std::string err = Path("stderr.txt");
      // Ignoring SIGXFSZ turns a write past the limit into a failed write (EFBIG).
      const std::string shell = "trap '' XFSZ; ulimit -f 16; '" + std::string(VMTEX_PATH) + "' " +
                                command + " '" + Path("picture.png") + "' -o '" + Path(output) +
                                "' 2>'" + err + "' >/dev/null";
      const int status = std::system(shell.c_str());
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
      const std::string message = ReadText(err);
      fs::remove(err);
      EXPECT_NE(message.find("cannot write: File too large"), std::string::npos) << message;
      EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
      EXPECT_TRUE(Leftovers({"picture.png"}).empty());
    }
}
