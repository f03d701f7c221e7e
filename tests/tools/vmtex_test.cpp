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
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "inputs.h"
#include "names.h"
#include "pixel/format_name.h"
#include "pixel/format_table.h"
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
  struct Shape {
    bool ok = false;
    uint32_t width = 0, height = 0, levels = 0, format = 0;
    bool operator==(const Shape&) const = default;
  };
  // What a written file holds, as the readers see it.
  Shape ShapeOf(const std::string& name) const {
    const Bytes file = ReadBytes(Path(name));
    LoadedImage head;
    ImageInfo info{};
    Shape shape;
    shape.ok = !file.empty() && SUCCEEDED(ReadImageFile(&head, file.data(),
                                                        static_cast<uint32_t>(file.size()), &info));
    if (shape.ok) shape = {true, info.width, info.height, info.mipLevels, head.format};
    return shape;
  }
  // Every regular file below `folder`, by its path relative to it, sorted.
  std::vector<std::string> FilesBelow(const std::string& folder) const {
    std::vector<std::string> files;
    if (!fs::is_directory(Path(folder))) return files;
    for (const auto& entry : fs::recursive_directory_iterator(Path(folder)))
      if (entry.is_regular_file())
        files.push_back(entry.path().lexically_relative(Path(folder)).generic_string());
    std::sort(files.begin(), files.end());
    return files;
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
        Vmtex("convert '" + Path(c.input) + "' -o '" + Path("out.dds") + "' -y " + c.options);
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
    const ToolRun run = Vmtex("convert '" + Path(name) + "' -o '" + Path("copy.dds") + "' -y");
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

// A usage error is one line: what is wrong, then where to read more; exit 2, nothing written.
TEST_F(VmtexTest, BadUsageIsOneLineThatPointsToTheHelp) {
  WritePng("picture.png", Picture(8, 8), 8, 8);
  const std::string in = "'" + Path("picture.png") + "' ";
  const std::string out = "-o '" + Path("out.dds") + "' ";
  const struct {
    const char* what;
    std::string args;
    const char* complaint;
    const char* help;  // the command named in "see `vmtex ... --help`"
  } cases[] = {
      {"unknown command", "squash", "unknown command 'squash'", ""},
      {"unknown option", "convert " + in + out + "--fast", "unknown option '--fast'", "convert "},
      {"unknown format", "convert " + in + out + "--format DXT9", "unknown format 'DXT9'",
       "convert "},
      {"joined unknown format", "convert " + in + out + "--format=DXT9", "unknown format 'DXT9'",
       "convert "},
      {"value given to a flag", "convert " + in + out + "--quiet=yes", "--quiet takes no value",
       "convert "},
      {"bad size", "convert " + in + out + "--size 12", "--size wants WxH", "convert "},
      {"zero size", "convert " + in + out + "--size=0x4", "--size wants WxH", "convert "},
      {"bad mips", "convert " + in + out + "--mips 0", "--mips wants", "convert "},
      {"bad filter", "convert " + in + out + "--filter cubic", "unknown filter 'cubic'",
       "convert "},
      {"modifier as kind", "convert " + in + out + "--filter dither", "unknown filter", "convert "},
      {"bad key", "convert " + in + out + "--color-key red", "--color-key wants", "convert "},
      {"bad quality", "convert " + in + out + "--quality best", "--quality wants exact, fast",
       "convert "},
      {"option without value", "convert " + in + out + "--format", "--format needs", "convert "},
      {"unknown output type", "convert " + in + "-o '" + Path("out.jpg") + "'", "output type",
       "convert "},
      {"no output", "convert " + in, "needs one input and -o", "convert "},
      {"format DDS cannot hold", "convert " + in + out + "--format FMT_L16",
       "L16 cannot be stored in DDS; write .png", "convert "},
      {"format DDS cannot hold, batch", "batch " + in + "-o '" + Path("out") + "' --format L16",
       "L16 cannot be stored in DDS; write .png", "batch "},
      {"batch jobs 0", "batch " + in + "-o '" + Path("") + "' --jobs 0", "--jobs wants", "batch "},
      {"empty pattern", "batch " + in + "-o '" + Path("out") + "' --include=", "--include needs",
       "batch "},
      {"patterns are batch's", "convert " + in + out + "-r", "unknown option '-r'", "convert "},
      {"sheet not png", "sheet " + in + out, "PNG", "sheet "},
      {"info without files", "info", "at least one file", "info "},
      {"overwrite is not info's", "info " + in + "-y", "unknown option '-y'", "info "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ToolRun run = Vmtex(c.args);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err.rfind("vmtex: ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find(c.complaint), std::string::npos) << run.err;
    const std::string ending = std::string("; see `vmtex ") + c.help + "--help`\n";
    ASSERT_GE(run.err.size(), ending.size()) << run.err;
    EXPECT_EQ(run.err.substr(run.err.size() - ending.size()), ending) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  }
  // Without a command the list of commands is the answer.
  const ToolRun bare = Vmtex("");
  EXPECT_EQ(bare.exitCode, 2);
  EXPECT_NE(bare.err.find("usage: vmtex COMMAND"), std::string::npos) << bare.err;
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

// Each command's help lists each of its options once, on a line of its own, and no option of
// another command.
TEST_F(VmtexTest, EveryCommandHasHelpListingEachOptionOnce) {
  const std::vector<std::string> conversion = {
      "--format",  "--size",          "--multiple-of-4", "--pow2",
      "--mips",    "--filter",        "--mip-filter",    "--color-key",
      "--quality", "--device-limits", "--max-memory",    "-y, --overwrite",
      "--newer",   "-q, --quiet",     "--json",          "--jobs"};
  const std::vector<std::string> batchOnly = {"-r, --recursive", "--include", "--exclude",
                                              "--type"};
  const struct {
    const char* command;
    std::vector<std::string> listed, absent;
  } cases[] = {
      {"info", {}, conversion},
      {"convert", conversion, batchOnly},
      {"batch", conversion, {}},
      {"sheet", {}, conversion},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    const ToolRun run = Vmtex(std::string(c.command) + " --help");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out.rfind(std::string("usage: vmtex ") + c.command, 0), 0u) << run.out;
    std::vector<std::string> listed = c.listed;
    if (std::string(c.command) == "batch")
      listed.insert(listed.end(), batchOnly.begin(), batchOnly.end());
    for (const std::string& option : listed) {
      const std::string line = "\n  " + option + " ";
      const size_t at = run.out.find(line);
      EXPECT_NE(at, std::string::npos) << option << "\n" << run.out;
      EXPECT_EQ(run.out.find(line, at + 1), std::string::npos) << option << " twice";
    }
    for (const std::string& option : c.absent)
      EXPECT_EQ(run.out.find("\n  " + option + " "), std::string::npos) << option;
  }
  const ToolRun run = Vmtex("--help");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_NE(run.out.find("batch IN... -o DIR"), std::string::npos);
  const ToolRun version = Vmtex("--version");
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out, "vmtex " VELLOMIR_VERSION "\n");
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
  WritePng("odd.png", Picture(130, 102), 130, 102);  // partial blocks at the edges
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
  for (const char* input : {"picture.png", "picture.dds", "odd.png"})
    for (const char* options : cases) {
      SCOPED_TRACE(std::string(input) + " " + options);
      Bytes reference;
      for (const char* jobs : {"1", "2", "3", "7"}) {
        const ToolRun run = Vmtex("convert '" + Path(input) + "' -o '" + Path("out.dds") + "' -y " +
                                  options + " --jobs " + jobs);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const Bytes dds = ReadBytes(Path("out.dds"));
        if (reference.empty())
          reference = dds;
        else
          EXPECT_TRUE(dds == reference) << "jobs " << jobs;
      }
      EXPECT_GE(reference.size(),
                std::string(input) == "odd.png" ? 128u + 33u * 26u * 8u : 128u + 256u * 128u / 2);
    }
}

TEST_F(VmtexTest, SheetShowsEveryFaceAndLevelOverACheckerboard) {
  const Bytes cube = WriteDdsFixture("cube.dds", D3DRTYPE_CUBETEXTURE, 16, 1, 3);
  const ToolRun run = Vmtex("sheet '" + Path("cube.dds") + "' -o '" + Path("sheet.png") + "'");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const DecodedPng png = DecodePng(ReadBytes(Path("sheet.png")));
  ASSERT_TRUE(png.ok);
  // Six rows of three tiles; each row is the tallest tile, a label and a gap.
  EXPECT_EQ(png.height, 4u + 6 * (16 + 8 + 4));
  auto pixel = [&](uint32_t x, uint32_t y) {
    const uint8_t* p = &png.rgba[(size_t{y} * png.width + x) * 4];
    return uint32_t{p[0]} << 16 | p[1] << 8 | p[2];
  };
  // The corner is checkerboard; face 0 level 0 texel (0, 0) (opaque) sits at (4, 4), and face 1
  // starts one row further down.
  EXPECT_EQ(pixel(0, 0), 0xFFFFFFu);
  const uint8_t* texel = &cube[128];  // B, G, R, A in the file
  EXPECT_EQ(pixel(4, 4), uint32_t{texel[2]} << 16 | texel[1] << 8 | texel[0]);
  const uint8_t* face1 = &cube[128 + (16 * 16 + 8 * 8 + 4 * 4) * 4];
  EXPECT_EQ(pixel(4, 4 + 28), uint32_t{face1[2]} << 16 | face1[1] << 8 | face1[0]);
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

// A DDS keeps the picture's size in every format (partial blocks at the edges, a 1x1 DXT1 is
// 1x1), rounds only when asked, and gets a full chain unless the file brings its own levels.
TEST_F(VmtexTest, DdsKeepsTheSizeAndGetsAFullChainUnlessAsked) {
  WritePng("odd.png", Picture(37, 19), 37, 19);
  WritePng("one.png", Bytes{10, 20, 30, 255}, 1, 1);
  WriteDdsFixture("chain.dds", D3DRTYPE_TEXTURE, 16, 1, 3);
  WriteDdsFixture("single.dds", D3DRTYPE_TEXTURE, 16, 1, 1);
  constexpr uint32_t kArgb = D3DFMT_A8R8G8B8;
  const struct {
    const char* input;
    const char* options;
    Shape shape;
  } cases[] = {
      {"odd.png", "--format DXT5", {true, 37, 19, 6, D3DFMT_DXT5}},
      {"odd.png", "--format=BC3 --size=37x19", {true, 37, 19, 6, D3DFMT_DXT5}},
      {"odd.png", "--format DXT5 --mips 1", {true, 37, 19, 1, D3DFMT_DXT5}},
      {"odd.png", "--format DXT5 --multiple-of-4", {true, 40, 20, 6, D3DFMT_DXT5}},
      {"odd.png", "--format DXT5 --pow2", {true, 64, 32, 7, D3DFMT_DXT5}},
      {"odd.png", "--format DXT5 --device-limits", {true, 64, 32, 7, D3DFMT_DXT5}},
      {"odd.png", "--size 10x6 --multiple-of-4", {true, 12, 8, 4, kArgb}},
      {"odd.png", "--size 5x3 --pow2 --multiple-of-4", {true, 8, 4, 4, kArgb}},
      {"odd.png", "", {true, 37, 19, 6, kArgb}},
      {"one.png", "--format DXT1", {true, 1, 1, 1, D3DFMT_DXT1}},
      {"one.png", "--format DXT1 --multiple-of-4", {true, 4, 4, 3, D3DFMT_DXT1}},
      {"chain.dds", "", {true, 16, 16, 3, kArgb}},
      {"chain.dds", "--mips all", {true, 16, 16, 5, kArgb}},
      {"single.dds", "", {true, 16, 16, 5, kArgb}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.input << " " << c.options);
    const ToolRun run =
        Vmtex("convert '" + Path(c.input) + "' -o '" + Path("out.dds") + "' -y " + c.options);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ShapeOf("out.dds"), c.shape)
        << ShapeOf("out.dds").width << "x" << ShapeOf("out.dds").height << " "
        << ShapeOf("out.dds").levels;
  }
  // A PNG holds level 0 at the same size.
  ASSERT_EQ(Vmtex("convert '" + Path("out.dds") + "' -o '" + Path("back.png") + "'").exitCode, 0);
  EXPECT_EQ(ShapeOf("back.png").width, 16u);
}

// Outputs that are there are refused unless -y; the input is never replaced, however it is
// spelled; --newer keeps an output not older than its input and replaces an older one.
TEST_F(VmtexTest, ExistingOutputsAreReplacedOnlyWhenAsked) {
  WritePng("in.png", Picture(8, 8), 8, 8);
  const Bytes input = ReadBytes(Path("in.png"));
  const std::string in = "'" + Path("in.png") + "'";
  const std::string out = " -o '" + Path("out.dds") + "'";
  const Bytes junk = {'j', 'u', 'n', 'k'};
  const auto age = [&](const char* name, int seconds) {
    fs::last_write_time(Path(name),
                        fs::last_write_time(Path("in.png")) + std::chrono::seconds(seconds));
  };
  const struct {
    const char* what;
    std::function<void()> before;
    std::string args;
    int exitCode;
    const char* message;  // on stderr ("" for none)
    bool junkRemains;     // out.dds still holds the junk written before
  } cases[] = {
      {"there, no -y", [&] { Write("out.dds", junk); }, "convert " + in + out, 1,
       ": exists; -y (--overwrite) replaces it", true},
      {"there, -y", [&] { Write("out.dds", junk); }, "convert " + in + out + " -y", 0, "", false},
      {"there, --overwrite", [&] { Write("out.dds", junk); },
       "convert " + in + out + " --overwrite", 0, "", false},
      {"--newer, output newer",
       [&] {
         Write("out.dds", junk);
         age("out.dds", 10);
       },
       "convert " + in + out + " --newer", 0, "", true},
      {"--newer, same time",
       [&] {
         Write("out.dds", junk);
         age("out.dds", 0);
       },
       "convert " + in + out + " --newer", 0, "", true},
      {"--newer, output older",
       [&] {
         Write("out.dds", junk);
         age("out.dds", -10);
       },
       "convert " + in + out + " --newer", 0, "", false},
      {"--newer, no output", [&] { fs::remove(Path("out.dds")); },
       "convert " + in + out + " --newer", 0, "", false},
      {"input as output", [] {}, "convert " + in + " -o " + in + " -y", 1,
       ": is the input itself; choose another output", false},
      {"input as output, spelled otherwise", [] {},
       "convert " + in + " -o '" + dir_.string() + "/./in.png' -y", 1, ": is the input itself",
       false},
      {"batch onto its input", [&] { Write("out.dds", junk); },
       "batch '" + Path("out.dds") + "' -o '" + dir_.string() + "' -y", 1,
       "out.dds: is the input itself", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.before();
    const ToolRun run = Vmtex(c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    if (*c.message) {
      EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
    EXPECT_EQ(ReadBytes(Path("out.dds")) == junk, c.junkRemains);
    EXPECT_EQ(ReadBytes(Path("in.png")), input) << "the input is never touched";
    if (!c.junkRemains && c.exitCode == 0) {
      EXPECT_EQ(ShapeOf("out.dds").width, 8u);
    }
  }
}

// Every name of every format leads back to it; the aliases artists type are among them.
TEST(VmtexNames, EveryNameLeadsBackToItsFormat) {
  std::map<std::string, uint32_t> owner;
  for (const uint32_t format : vmtex::NamedFormats()) {
    const std::vector<std::string> names = vmtex::NamesOf(format);
    ASSERT_GE(names.size(), 2u) << format;
    EXPECT_EQ(names[0], vmtex::FormatName(format));
    EXPECT_EQ(names[1], vellomir::FormatName(format).c_str()) << "the library's own name";
    EXPECT_FALSE(std::isdigit(static_cast<unsigned char>(names[0][0]))) << names[0];
    for (const std::string& name : names) {
      EXPECT_EQ(vmtex::ParseFormatName(name), format) << name;
      std::string upper = name;
      for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      const auto [at, fresh] = owner.emplace(upper, format);
      EXPECT_TRUE(fresh || at->second == format) << name << " names two formats";
    }
  }
  for (const FormatInfo& row : FileFormatTable())
    EXPECT_TRUE(owner.count(vmtex::FormatName(row.format))) << row.format;
  EXPECT_TRUE(vmtex::NamesOf(0x12345678).empty());
  const struct {
    const char* name;
    uint32_t format;
  } cases[] = {
      {"BC1", D3DFMT_DXT1},
      {"bc3", D3DFMT_DXT5},
      {"BC2_UNORM", D3DFMT_DXT3},
      {"D3DFMT_DXT1", D3DFMT_DXT1},
      {"FMT_L16", FMT_L16},
      {"l16", FMT_L16},
      {"dxgi_format_bc7_unorm", FMT_BC7},
      {"BC4", FMT_BC4U},
      {"BC5_SNORM", FMT_BC5S},
      {"BC6H", FMT_BC6HU},
      {"R8G8B8A8", FMT_A8B8G8R8},
      {"R16G16B16A16_FLOAT", FMT_A16B16G16R16F},
      {"R32G32B32A32_FLOAT", FMT_A32B32G32R32F},
      {"R11G11B10_FLOAT", FMT_R11G11B10F},
      {"R9G9B9E5", FMT_R9G9B9E5},
      {"B8G8R8A8_UNORM", D3DFMT_A8R8G8B8},
      {"DXT9", 0},
      {"FMT_", 0},
      {"", 0},
      {"BC", 0},
      {"DXT1 ", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(vmtex::ParseFormatName(c.name), c.format) << c.name;
}

// One slash between a folder and a name, whatever the folder ends with; patterns with a '/'
// match the path below the folder without crossing a '/', others the file name.
TEST(VmtexPaths, JoinsAndPatterns) {
  const struct {
    const char *folder, *name, *joined;
  } joins[] = {
      {"out", "a.dds", "out/a.dds"},      {"out/", "a.dds", "out/a.dds"},
      {"out///", "a.dds", "out/a.dds"},   {"/", "a.dds", "/a.dds"},
      {"//", "a.dds", "/a.dds"},          {"", "a.dds", "a.dds"},
      {"a/b/", "c/d.dds", "a/b/c/d.dds"},
  };
  for (const auto& j : joins) EXPECT_EQ(vmtex::JoinPath(j.folder, j.name), j.joined) << j.folder;
  const struct {
    const char *pattern, *path;
    bool matches;
  } patterns[] = {
      {"*.png", "a.png", true},
      {"*.png", "sub/deep/a.png", true},
      {"*.png", "A.PNG", false},
      {"sub/*.png", "sub/a.png", true},
      {"sub/*.png", "sub/deep/a.png", false},
      {"sub/*/*.png", "sub/deep/a.png", true},
      {"a?.[pt]ng", "sub/ab.tng", true},
      {"sub", "sub/a.png", false},
  };
  for (const auto& p : patterns)
    EXPECT_EQ(vmtex::MatchesPattern(p.pattern, p.path), p.matches) << p.pattern << " " << p.path;
}

// Folders as inputs: their pictures (-r: the whole tree, repeated below DIR), chosen by
// patterns; the output folder is made when missing; files reached twice are converted once.
TEST_F(VmtexTest, FoldersAndPatternsChooseTheInputs) {
  for (const char* folder : {"src/sub/deep", "empty"}) fs::create_directories(dir_ / folder);
  for (const char* name :
       {"src/a.png", "src/E.PNG", "src/skip_me.png", "src/sub/c.png", "src/sub/deep/d.png"})
    WritePng(name, Picture(8, 4), 8, 4);
  Write("src/notes.txt", "words", 5);
  const std::string src = "'" + Path("src") + "'";
  using Files = std::vector<std::string>;
  const struct {
    std::string args;
    int exitCode;
    Files outputs;
  } cases[] = {
      {src, 0, {"E.dds", "a.dds", "skip_me.dds"}},
      {src + " -r", 0, {"E.dds", "a.dds", "skip_me.dds", "sub/c.dds", "sub/deep/d.dds"}},
      {src + " -r --exclude 'skip_*'", 0, {"E.dds", "a.dds", "sub/c.dds", "sub/deep/d.dds"}},
      {src + " --recursive --include 'sub/*.png'", 0, {"sub/c.dds"}},
      {src + " -r --include='*.png' --exclude=d.png", 0, {"a.dds", "skip_me.dds", "sub/c.dds"}},
      {src + " --include '*.txt'", 1, {}},
      {"'" + Path("src/sub/c.png") + "' '" + Path("src/sub") + "/' -r", 0, {"c.dds", "deep/d.dds"}},
      {"'" + Path("empty") + "'", 1, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    fs::remove_all(dir_ / "out");
    const ToolRun run = Vmtex("batch " + c.args + " -o '" + Path("out") + "' --mips 1");
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_EQ(FilesBelow("out"), c.outputs) << run.err;
    if (c.exitCode == 0) {
      EXPECT_NE(run.err.find("vmtex: created folder " + Path("out") + "\n"), std::string::npos)
          << run.err;
    }
  }
  // Run again into a folder among the inputs, the outputs of the last run are not inputs: not
  // below DIR, nor a DDS found where it would be written onto itself.
  for (const char* out : {"src/out", "src"})
    for (int run = 0; run < 2; ++run) {
      SCOPED_TRACE(testing::Message() << out << " run " << run);
      const ToolRun again = Vmtex("batch " + src + " -r --newer --mips 1 -o '" + Path(out) + "'");
      EXPECT_EQ(again.exitCode, 0) << again.err;
      EXPECT_NE(
          again.err.find(run ? "0 converted, 0 failed, 5 up to date\n" : "5 converted, 0 failed\n"),
          std::string::npos)
          << again.err;
    }
  EXPECT_FALSE(fs::exists(dir_ / "src/out/out"));
}

// The output folder: made with every missing parent and said so (not when quiet), joined to
// the names with one slash, refused when it is a file.
TEST_F(VmtexTest, BatchMakesItsFolderAndJoinsPathsCleanly) {
  WritePng("in.png", Picture(8, 8), 8, 8);
  Write("file", "x", 1);
  const std::string in = "'" + Path("in.png") + "'";
  const struct {
    std::string args;
    int exitCode;
    std::string err;  // the whole of stderr
  } cases[] = {
      {in + " -o '" + Path("made/here") + "///'", 0,
       "vmtex: created folder " + Path("made/here") + "///\nok " + Path("in.png") + " -> " +
           Path("made/here/in.dds") + " (8x8 A8R8G8B8, 4 levels)\n1 converted, 0 failed\n"},
      {in + " -o '" + Path("quiet") + "' -q", 0, ""},
      {in + " -o '" + Path("made/here") + "/' --newer", 0,
       "up to date " + Path("in.png") + " -> " + Path("made/here/in.dds") +
           "\n0 converted, 0 failed, 1 up to date\n"},
      {in + " -o '" + Path("file") + "'", 1, "vmtex: " + Path("file") + ": not a folder\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const ToolRun run = Vmtex("batch " + c.args);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.err, c.err);
  }
  EXPECT_TRUE(fs::is_regular_file(Path("made/here/in.dds")));
  EXPECT_TRUE(fs::is_regular_file(Path("quiet/in.dds")));
}

// --json: one object per file, one per line, as each file ends; failures are still told on
// standard error, also when quiet.
TEST_F(VmtexTest, JsonGivesAnObjectPerFile) {
  WritePng("good.png", Picture(12, 8), 12, 8);
  Write("bad.png", "garbage", 7);
  const ToolRun run = Vmtex("batch '" + Path("good.png") + "' '" + Path("bad.png") + "' -o '" +
                            Path("out") + "' --json -q --jobs 1 --format DXT1");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err.rfind("vmtex: " + Path("bad.png") + ": cannot load: ", 0), 0u) << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  std::vector<JsonValue> objects;
  size_t start = 0;
  for (size_t end; (end = run.out.find('\n', start)) != std::string::npos; start = end + 1) {
    JsonValue v;
    ASSERT_TRUE(JsonReader(run.out.substr(start, end - start)).Read(&v)) << run.out;
    objects.push_back(v);
  }
  ASSERT_EQ(objects.size(), 2u) << run.out;
  EXPECT_EQ(start, run.out.size()) << "every object ends its line";
  const JsonValue& good = objects[0];
  EXPECT_EQ(good["input"].text, Path("good.png"));
  EXPECT_EQ(good["output"].text, Path("out/good.dds"));
  EXPECT_EQ(good["status"].text, "converted");
  EXPECT_EQ(good["width"].number, 12);
  EXPECT_EQ(good["height"].number, 8);
  EXPECT_EQ(good["levels"].number, 4);
  EXPECT_EQ(good["format"].text, "DXT1");
  EXPECT_EQ(good["bytes"].number, static_cast<double>(fs::file_size(Path("out/good.dds"))));
  EXPECT_EQ(good["seconds"].kind, JsonValue::Number);
  EXPECT_EQ(objects[1]["status"].text, "failed");
  EXPECT_NE(objects[1]["error"].text.find("TEXERR_INVALIDDATA"), std::string::npos);

  const ToolRun again =
      Vmtex("convert '" + Path("good.png") + "' -o '" + Path("out/good.dds") + "' --newer --json");
  EXPECT_EQ(again.exitCode, 0);
  JsonValue skipped;
  ASSERT_TRUE(JsonReader(again.out).Read(&skipped)) << again.out;
  EXPECT_EQ(skipped["status"].text, "skipped");
  EXPECT_EQ(again.err, "");
}

// On a terminal the batch draws a bar: files done of all, megapixels per second, time left.
TEST_F(VmtexTest, ATerminalGetsAProgressBar) {
  if (std::system("command -v script >/dev/null 2>&1") != 0) GTEST_SKIP() << "no script(1)";
  WritePng("a.png", Picture(64, 64), 64, 64);
  WritePng("b.png", Picture(32, 32), 32, 32);
  const std::string log = Path("terminal.txt");
  const std::string inner = "'" + std::string(VMTEX_PATH) + "' batch '" + Path("a.png") + "' '" +
                            Path("b.png") + "' -o '" + Path("out") + "' --jobs 1";
  // script(1) runs the tool on a pseudo-terminal and copies what it printed into the log.
  const std::string command = "script -qec \"" + inner + "\" '" + log + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string screen = ReadText(log);
  EXPECT_NE(screen.find("\r\033[K["), std::string::npos) << screen;
  EXPECT_NE(screen.find("] 1/2 files"), std::string::npos) << screen;
  EXPECT_NE(screen.find("] 2/2 files"), std::string::npos) << screen;
  EXPECT_NE(screen.find(" MPix/s  0 s left"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("ok "), std::string::npos) << "no plain lines on a terminal";
  EXPECT_NE(screen.find("2 converted, 0 failed"), std::string::npos) << screen;
}

// Checks that need no file run before any work: a size no budget could hold is told in one
// line naming the limit; a rounded size counts; the exact boundary is the loader's to judge.
TEST_F(VmtexTest, TooLargeSizesAreToldBeforeAnyWork) {
  WritePng("in.png", Picture(8, 8), 8, 8);
  const std::string convert =
      "convert '" + Path("in.png") + "' -o '" + Path("out.dds") + "' --max-memory 1M ";
  const std::string tooLarge = "vmtex: size too large: at most 1 MiB per file (--max-memory), and ";
  const struct {
    const char* options;
    int exitCode;
    std::string message;  // the start of stderr
  } cases[] = {
      {"--size 100000x100000", 1, tooLarge + "100000x100000 needs at least 4.7 GiB\n"},
      {"--size 100000x100000 --format A8R8G8B8", 1,
       tooLarge + "100000x100000 needs at least 37 GiB\n"},
      {"--size 513x512 --pow2 --format A8R8G8B8", 1, tooLarge + "513x512 needs at least 2 MiB\n"},
      // 1 MiB exactly for level 0: the chain below it is what the load refuses.
      {"--size 500x500 --pow2 --format A8R8G8B8", 1,
       "vmtex: " + Path("in.png") + ": refused: its texture needs 1.3 MiB"},
      {"--size 500x500 --pow2 --format A8R8G8B8 --mips 1", 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    const ToolRun run = Vmtex(convert + c.options);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.err.rfind(c.message, 0), 0u) << run.err;
    EXPECT_EQ(fs::exists(Path("out.dds")), c.exitCode == 0);
  }
  // A name the library prints is one --format takes, for a type that stores it.
  const ToolRun l16 =
      Vmtex("convert '" + Path("in.png") + "' -o '" + Path("l16.png") + "' --format FMT_L16");
  EXPECT_EQ(l16.exitCode, 0) << l16.err;
  EXPECT_TRUE(DecodePng(ReadBytes(Path("l16.png"))).ok);
}
