// vmtex formats, diff, sheet and view run as a program on fixtures made here: command lines
// with their exit codes and messages, the formats' claims tried for real, diff figures against
// values computed here, sheets searched for every picture, and view screenshots against the
// frame computed here.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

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

struct Decoded {
  bool ok = false;
  uint32_t width = 0, height = 0;
  Bytes rgba;
  uint32_t Rgb(uint32_t x, uint32_t y) const {
    const uint8_t* p = &rgba[(size_t{y} * width + x) * 4];
    return uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
  }
};

Decoded DecodePngFile(const Bytes& file) {
  Decoded d;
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

uint32_t NextRandom(uint32_t* state) { return *state = *state * 1664525u + 1013904223u; }

// 0xAARRGGBB texels of one face and level of a fixture.
using Texels = std::vector<uint32_t>;

class VmtexCommandsTest : public test::VmtexRunTest {
 protected:
  // The path of a file of the test folder, quoted for the shell.
  std::string Q(const std::string& name) const {
    std::string quoted(1, '\'');
    return quoted.append(Path(name)).append(1, '\'');
  }

  // An RGBA PNG, 8 or 16 bits per channel (`rgba` holds R, G, B, A per pixel, 16-bit values
  // when bits is 16).
  void PngFixture(const std::string& name, const std::vector<uint16_t>& rgba, uint32_t w,
                  uint32_t h, uint32_t bits = 8) {
    Bytes packed;
    std::vector<uint16_t> wide;
    PngRgbaImage image;
    if (bits == 8) {
      packed.assign(rgba.begin(), rgba.end());
      image.bits = packed.data();
      image.rowPitch = w * 4;
    } else {
      wide = rgba;
      image.bits = wide.data();
      image.rowPitch = w * 8;
    }
    image.width = w;
    image.height = h;
    image.bitsPerChannel = bits;
    PngFile file;
    ASSERT_EQ(EncodePng(image, &file), D3D_OK);
    Write(name, file.bytes.get(), file.size);
  }
  void PngFixture(const std::string& name, const Texels& argb, uint32_t w, uint32_t h) {
    std::vector<uint16_t> rgba;
    for (uint32_t c : argb)
      rgba.insert(rgba.end(),
                  {static_cast<uint16_t>((c >> 16) & 0xFF), static_cast<uint16_t>((c >> 8) & 0xFF),
                   static_cast<uint16_t>(c & 0xFF), static_cast<uint16_t>(c >> 24)});
    PngFixture(name, rgba, w, h);
  }

  // An A8R8G8B8 DDS of `faces` (1 or 6) square faces with `levels` levels, or a volume when
  // `depth` is above 1; texels[f * levels + l], slice after slice.
  void DdsFixture(const std::string& name, uint32_t edge, uint32_t faces, uint32_t levels,
                  const std::vector<Texels>& texels, uint32_t depth = 1) {
    std::vector<DdsLevelSource> sources;
    for (size_t i = 0; i < texels.size(); ++i) {
      const uint32_t e = std::max(1u, edge >> (i % levels));
      sources.push_back({texels[i].data(), e * 4, e * e * 4});
    }
    DdsImage image;
    image.format = D3DFMT_A8R8G8B8;
    image.resourceType = faces == 6  ? D3DRTYPE_CUBETEXTURE
                         : depth > 1 ? D3DRTYPE_VOLUMETEXTURE
                                     : D3DRTYPE_TEXTURE;
    image.width = image.height = edge;
    image.depth = depth;
    image.levelCount = levels;
    image.levels = sources.data();
    Bytes file(DdsFileSize(image));
    ASSERT_EQ(WriteDds(file.data(), file.size(), image), D3D_OK);
    Write(name, file);
  }
  // A volume of edge x edge x depth with two levels: {level 0, level 1}, slice after slice.
  std::vector<Texels> VolumeFixture(const std::string& name, uint32_t edge, uint32_t depth,
                                    const std::vector<uint32_t>& alpha = {}) {
    std::vector<Texels> levels = {Bright(edge * edge * depth, 700, alpha),
                                  Bright(edge * edge * depth / 8, 701, alpha)};
    DdsFixture(name, edge, 1, 2, levels, depth);
    return levels;
  }
  // Slice z of a level of `edge` x `edge` texels.
  static Texels Slice(const Texels& level, uint32_t edge, uint32_t z) {
    return Texels(level.begin() + z * edge * edge, level.begin() + (z + 1) * edge * edge);
  }

  // Random texels, every channel of the colour at least 0x80 (so nothing is as dark as label
  // ink), alpha from `alpha` or opaque.
  static Texels Bright(uint32_t count, uint32_t seed, const std::vector<uint32_t>& alpha = {}) {
    Texels t(count);
    for (uint32_t i = 0; i < count; ++i)
      t[i] = (alpha.empty() ? 0xFFu : alpha[i % alpha.size()]) << 24 |
             ((NextRandom(&seed) >> 8) & 0x7F7F7F) | 0x808080;
    return t;
  }
  // A cube whose faces and levels all differ: texels[f * levels + l].
  static std::vector<Texels> CubeTexels(uint32_t edge, uint32_t levels,
                                        const std::vector<uint32_t>& alpha = {}) {
    std::vector<Texels> all;
    for (uint32_t f = 0; f < 6; ++f)
      for (uint32_t l = 0; l < levels; ++l) {
        const uint32_t e = std::max(1u, edge >> l);
        all.push_back(Bright(e * e, 1000 + f * 10 + l, alpha));
      }
    return all;
  }

  JsonValue Json(const std::string& text) {
    JsonValue v;
    EXPECT_TRUE(JsonReader(text).Read(&v)) << text;
    return v;
  }
};

TEST_F(VmtexCommandsTest, CommandLinesAnswerWithExitCodeAndMessage) {
  PngFixture("a.png", Bright(16 * 16, 1), 16, 16);
  PngFixture("b.png", Bright(8 * 8, 2), 8, 8);
  Write("broken.png", "\x89PNG\r\n\x1a\n broken", 16);
  fs::create_directory(dir_ / "empty");
  const std::string a = Q("a.png"), b = Q("b.png"), shot = " --screenshot " + Q("shot.png");
  const struct {
    std::string args;
    int exitCode;
    bool onStdout;
    std::string says;
  } cases[] = {
      {"formats --help", 0, true, "usage: vmtex formats"},
      {"diff --help", 0, true, "usage: vmtex diff"},
      {"sheet --help", 0, true, "usage: vmtex sheet"},
      {"view --help", 0, true, "usage: vmtex view"},
      {"formats --long", 2, false, "unknown argument '--long'"},
      {"diff " + a, 2, false, "diff compares two files"},
      {"diff " + a + " " + a + " --max-rmse much", 2, false, "--max-rmse wants a number"},
      {"diff " + a + " " + a + " --max-rmse -1", 2, false, "--max-rmse wants a number"},
      {"diff " + a + " " + Q("absent.png"), 1, false, Path("absent.png") + ": cannot open"},
      {"diff " + a + " " + Q("broken.png"), 1, false, "TEXERR_INVALIDDATA"},
      {"diff " + a + " " + b, 1, false, "the sizes differ: 16x16 against 8x8"},
      {"diff " + a + " " + a, 0, true, "compared in 8 bits per channel"},
      {"sheet -o " + Q("s.png"), 2, false, "sheet needs inputs"},
      {"sheet " + a + " -o " + Q("s.dds"), 2, false, "the output is a PNG file"},
      {"sheet " + a + " -o " + Q("s.png") + " --tile 2", 2, false, "--tile wants"},
      {"sheet " + Q("empty") + " -o " + Q("s.png"), 1, false, "no picture files"},
      {"sheet " + Q("broken.png") + " -o " + Q("s.png"), 1, false, "TEXERR_INVALIDDATA"},
      {"view", 2, false, "view needs at least one file"},
      {"view " + a + " " + b + shot, 2, false, "--screenshot draws one file"},
      {"view " + a + shot + " --zoom 0", 2, false, "--zoom wants"},
      {"view " + a + shot + " --size 10x10", 2, false, "--size wants"},
      {"view " + a + " --screenshot " + Q("shot.bmp"), 2, false, "the output is a PNG file"},
      {"view " + Q("broken.png") + shot, 1, false, "TEXERR_INVALIDDATA"},
      {"view " + a + " --screenshot=" + Q("shot.png") + " --zoom=0", 2, false, "--zoom wants"},
      {"sheet " + a + " --output=" + Q("s.png") + " --tile=7", 2, false, "--tile wants"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const ToolRun run = Vmtex(c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_NE((c.onStdout ? run.out : run.err).find(c.says), std::string::npos)
        << run.out << run.err;
    if (c.exitCode == 2) {
      EXPECT_NE(run.err.find("; see `vmtex "), std::string::npos);
      EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1);
    }
    // Nothing is written by a refused or failed command.
    EXPECT_FALSE(fs::exists(Path("s.png")) || fs::exists(Path("shot.png")));
  }
  const ToolRun help = Vmtex("--help");
  for (const char* command : {"formats", "sheet IN...", "diff A B", "view FILE..."})
    EXPECT_NE(help.out.find(std::string("  ") + command), std::string::npos) << command;
}

// Every format of both tables once, with its library name; what it claims is tried: a format
// that DDS stores and the toolkit encodes converts into a DDS file of that format.
TEST_F(VmtexCommandsTest, FormatsListsEveryFormatAndItsClaimsHold) {
  const ToolRun run = Vmtex("formats --json");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const JsonValue list = Json(run.out);
  std::map<uint32_t, const JsonValue*> byCode;
  for (const JsonValue& f : list.items) {
    const auto code = static_cast<uint32_t>(f["code"].number);
    EXPECT_TRUE(byCode.emplace(code, &f).second) << f["name"].text;
    const std::vector<JsonValue>& names = f["names"].items;
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names[0].text, f["name"].text);
    EXPECT_TRUE(std::any_of(names.begin(), names.end(), [&](const JsonValue& n) {
      return n.text == FormatName(code).c_str();
    })) << f["name"].text;
  }
  size_t rows = 0;
  for (auto table : {FormatTable(), FileFormatTable()})
    for (const FormatInfo& row : table)
      if (row.format != D3DFMT_UNKNOWN) {
        ++rows;
        EXPECT_TRUE(byCode.count(row.format)) << FormatName(row.format).c_str();
      }
  EXPECT_EQ(byCode.size(), rows);

  const struct {
    uint32_t format;
    bool dds;
    const char* png;
    bool decode, encode;
  } known[] = {
      {D3DFMT_A8R8G8B8, true, "exact", true, true}, {D3DFMT_DXT5, true, "decoded", true, true},
      {D3DFMT_V8U8, true, "decoded", true, true},   {FMT_A16R16G16B16, false, "exact", true, true},
      {D3DFMT_D24S8, false, "no", false, false},
  };
  for (const auto& k : known) {
    SCOPED_TRACE(FormatName(k.format).c_str());
    ASSERT_TRUE(byCode.count(k.format));
    const JsonValue& f = *byCode[k.format];
    EXPECT_EQ(f["dds"].boolean, k.dds);
    EXPECT_EQ(f["png"].text, k.png);
    EXPECT_EQ(f["decode"].boolean, k.decode);
    EXPECT_EQ(f["encode"].boolean, k.encode);
  }
  // The text table has a line per format, starting with its name.
  const ToolRun text = Vmtex("formats");
  ASSERT_EQ(text.exitCode, 0);
  for (const auto& [code, f] : byCode)
    EXPECT_NE(text.out.find("\n" + (*f)["name"].text + " "), std::string::npos)
        << (*f)["name"].text;

  PngFixture("in.png", Bright(8 * 8, 3), 8, 8);
  for (const auto& [code, f] : byCode) {
    if (!(*f)["dds"].boolean || !(*f)["encode"].boolean || (*f)["table"].text != "device") continue;
    SCOPED_TRACE((*f)["name"].text);
    const ToolRun convert = Vmtex("convert " + Q("in.png") + " -o " + Q("out.dds") +
                                  " -y --format " + (*f)["name"].text);
    ASSERT_EQ(convert.exitCode, 0) << convert.err;
    const Bytes dds = ReadBytes(Path("out.dds"));
    LoadedImage head;
    ImageInfo info{};
    ASSERT_EQ(ReadImageFile(&head, dds.data(), static_cast<uint32_t>(dds.size()), &info), D3D_OK);
    EXPECT_EQ(head.format, code);
  }
}

struct Expected {
  double sumSquares = 0, largest = 0;
  uint64_t samples = 0;
  void Add(double e) {
    sumSquares += e * e;
    largest = std::max(largest, std::fabs(e));
    ++samples;
  }
  // Float comparisons see the decoder's single-precision values: a millionth of full scale.
  void Check(const JsonValue& f, double peak, const std::string& what) const {
    SCOPED_TRACE(what);
    const double mse = sumSquares / samples, slack = peak == 1 ? 1e-6 : 0;
    EXPECT_NEAR(f["rmse"].number, std::sqrt(mse), std::sqrt(mse) * 1e-4 + slack + 1e-12);
    EXPECT_NEAR(f["max"].number, largest, largest * 1e-4 + slack);
    if (mse == 0) {
      EXPECT_EQ(f["psnr"].kind, JsonValue::Null);
    } else {
      EXPECT_NEAR(f["psnr"].number, 10 * std::log10(peak * peak / mse), 0.05);
    }
  }
};

// Two 8-bit pictures with known differences in every channel; two 16-bit ones compared as
// floats; a DDS chain against its level 0 as a PNG; and two cubes that differ in one face and
// level only.
TEST_F(VmtexCommandsTest, DiffFiguresAreTheOnesComputedHere) {
  constexpr uint32_t w = 24, h = 10;
  uint32_t seed = 77;
  std::vector<uint16_t> a(w * h * 4), b(w * h * 4), a16(w * h * 4), b16(w * h * 4);
  Expected eight[5], wide[5];  // R, G, B, A, RGB
  for (size_t i = 0; i < a.size(); ++i) {
    const int c = static_cast<int>(i % 4);
    a[i] = static_cast<uint16_t>(20 + NextRandom(&seed) % 200);
    const int delta = c == 1 ? 0 : static_cast<int>(NextRandom(&seed) % 11) - 5 + (i == 6 ? 30 : 0);
    b[i] = static_cast<uint16_t>(a[i] + delta);
    a16[i] = static_cast<uint16_t>(a[i] * 257);
    b16[i] = static_cast<uint16_t>(a16[i] + delta * 3);
    eight[c].Add(delta);
    wide[c].Add(delta * 3 / 65535.0);
    if (c < 3) eight[4].Add(delta), wide[4].Add(delta * 3 / 65535.0);
  }
  PngFixture("a.png", a, w, h);
  PngFixture("b.png", b, w, h);
  PngFixture("a16.png", a16, w, h, 16);
  PngFixture("b16.png", b16, w, h, 16);
  for (const auto& [files, expected, peak, compared] :
       {std::tuple{std::string("a.png b.png"), eight, 255.0, "8-bit"},
        std::tuple{std::string("a16.png b16.png"), wide, 1.0, "float"}}) {
    SCOPED_TRACE(files);
    const size_t space = files.find(' ');
    const ToolRun run =
        Vmtex("diff " + Q(files.substr(0, space)) + " " + Q(files.substr(space + 1)) + " --json");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const JsonValue v = Json(run.out);
    EXPECT_EQ(v["compared"].text, compared);
    ASSERT_EQ(v["levels"].items.size(), 1u);
    const JsonValue& level = v["levels"].items[0];
    const char* const names[] = {"R", "G", "B", "A", "RGB"};
    for (int c = 0; c < 5; ++c) expected[c].Check(level[names[c]], peak, names[c]);
    expected[4].Check(v["RGB"], peak, "overall");
  }
  // The gate: just above the RGB RMSE passes, just below fails.
  const double rmse = std::sqrt(eight[4].sumSquares / eight[4].samples);
  for (const auto& [gate, exitCode] : {std::pair{rmse * 1.001, 0}, std::pair{rmse * 0.999, 1}}) {
    const ToolRun run =
        Vmtex("diff " + Q("a.png") + " " + Q("b.png") + " --max-rmse " + std::to_string(gate));
    EXPECT_EQ(run.exitCode, exitCode) << gate;
    EXPECT_EQ(run.err.find("above --max-rmse") != std::string::npos, exitCode == 1) << run.err;
  }

  // A chain whose level 0 is a.png: identical where both have levels, and the rest named.
  Texels level0(w * h), level1(w / 2 * (h / 2), 0xFF000000u);
  for (uint32_t i = 0; i < w * h; ++i)
    level0[i] = uint32_t{a[i * 4 + 3]} << 24 | uint32_t{a[i * 4]} << 16 |
                uint32_t{a[i * 4 + 1]} << 8 | a[i * 4 + 2];
  {
    DdsLevelSource sources[2] = {{level0.data(), w * 4}, {level1.data(), w / 2 * 4}};
    DdsImage image;
    image.format = D3DFMT_A8R8G8B8;
    image.width = w;
    image.height = h;
    image.levelCount = 2;
    image.levels = sources;
    Bytes file(DdsFileSize(image));
    ASSERT_EQ(WriteDds(file.data(), file.size(), image), D3D_OK);
    Write("chain.dds", file);
  }
  ToolRun run = Vmtex("diff " + Q("chain.dds") + " " + Q("a.png") + " --json --max-rmse 0");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  JsonValue v = Json(run.out);
  ASSERT_EQ(v["levels"].items.size(), 1u);
  EXPECT_EQ(v["RGB"]["rmse"].number, 0);
  ASSERT_EQ(v["notes"].items.size(), 1u);
  EXPECT_EQ(v["notes"].items[0].text, "A has 2 levels, B has 1 level: only level 0 is compared");

  std::vector<Texels> cube = CubeTexels(8, 2), changed = cube;
  changed[3 * 2 + 1][5] ^= 0x00100000u;  // face 3, level 1: red of one texel off by 16
  DdsFixture("cube.dds", 8, 6, 2, cube);
  DdsFixture("changed.dds", 8, 6, 2, changed);
  run = Vmtex("diff " + Q("cube.dds") + " " + Q("changed.dds") + " --json");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  v = Json(run.out);
  ASSERT_EQ(v["levels"].items.size(), 12u);
  for (const JsonValue& level : v["levels"].items) {
    const bool hit = level["face"].number == 3 && level["level"].number == 1;
    EXPECT_EQ(level["R"]["max"].number, hit ? 16 : 0);
    EXPECT_EQ(level["G"]["max"].number + level["B"]["max"].number + level["A"]["max"].number, 0);
    if (hit) {
      EXPECT_NEAR(level["R"]["rmse"].number, std::sqrt(256.0 / 16), 1e-4);
    }
  }
}

// Where the sheet put a picture: the top-left corner of the one place where all its texels
// appear as they are (opaque texels only; others must match `blend`).
bool FindPicture(const Decoded& page, const Texels& texels, uint32_t w, uint32_t h,
                 uint32_t* atX = nullptr, uint32_t* atY = nullptr) {
  uint32_t found = 0;
  for (uint32_t y = 0; y + h <= page.height; ++y)
    for (uint32_t x = 0; x + w <= page.width; ++x) {
      bool all = true;
      for (uint32_t i = 0; all && i < w * h; ++i)
        if (texels[i] >> 24 == 0xFF) all = page.Rgb(x + i % w, y + i / w) == (texels[i] & 0xFFFFFF);
      if (all) {
        ++found;
        if (atX) *atX = x, *atY = y;
      }
    }
  return found == 1;
}

// Files and folders on one page: every face and level of a cube, pictures from a folder
// (anything else in it passed over), alpha over a checkerboard, a label under each, little of
// the page left empty; a file that cannot be read is named, and the others are still laid out.
TEST_F(VmtexCommandsTest, SheetLaysOutEveryPictureWithItsLevelsAndLabel) {
  const std::vector<Texels> cube = CubeTexels(16, 2);
  DdsFixture("cube.dds", 16, 6, 2, cube);
  const std::vector<Texels> volume = VolumeFixture("volume.dds", 8, 4);
  const Texels clear = Bright(24 * 24, 9, {0x00, 0xFF, 0x80});
  PngFixture("clear.png", clear, 24, 24);
  fs::create_directory(dir_ / "folder");
  std::vector<Texels> pictures;
  uint32_t seed = 5;
  for (int i = 0; i < 10; ++i) {
    const uint32_t pw = 8 + NextRandom(&seed) % 88, ph = 8 + NextRandom(&seed) % 88;
    pictures.push_back(Bright(pw * ph, 300 + i));
    PngFixture("folder/p" + std::to_string(i) + ".png", pictures.back(), pw, ph);
    pictures.back().insert(pictures.back().begin(), {pw, ph});  // size first
  }
  Write("folder/notes.txt", "not a picture", 13);
  Write("broken.dds", "DDS garbage", 11);

  const ToolRun run = Vmtex("sheet " + Q("cube.dds") + " " + Q("volume.dds") + " " + Q("folder") +
                            " " + Q("broken.dds") + " " + Q("clear.png") + " -o " + Q("sheet.png"));
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find(Path("broken.dds") + ": not a readable image"), std::string::npos)
      << run.err;
  EXPECT_EQ(run.err.find("notes.txt"), std::string::npos) << run.err;
  const Decoded page = DecodePngFile(ReadBytes(Path("sheet.png")));
  ASSERT_TRUE(page.ok);

  for (uint32_t f = 0; f < 6; ++f)
    for (uint32_t l = 0; l < 2; ++l)
      EXPECT_TRUE(FindPicture(page, cube[f * 2 + l], 16 >> l, 16 >> l)) << f << " " << l;
  for (uint32_t l = 0; l < 2; ++l)
    for (uint32_t z = 0; z < (4u >> l); ++z)
      EXPECT_TRUE(FindPicture(page, Slice(volume[l], 8 >> l, z), 8 >> l, 8 >> l)) << l << " " << z;
  for (size_t i = 0; i < pictures.size(); ++i) {
    const Texels texels(pictures[i].begin() + 2, pictures[i].end());
    EXPECT_TRUE(FindPicture(page, texels, pictures[i][0], pictures[i][1])) << i;
  }
  // Transparent texels show the checkerboard's two greys; half-transparent ones lie between.
  uint32_t x0 = 0, y0 = 0;
  ASSERT_TRUE(FindPicture(page, clear, 24, 24, &x0, &y0));
  std::set<uint32_t> under;
  for (uint32_t i = 0; i < 24 * 24; ++i) {
    const uint32_t shown = page.Rgb(x0 + i % 24, y0 + i / 24);
    if (clear[i] >> 24 == 0) under.insert(shown);
    if (clear[i] >> 24 == 0x80)
      for (int s = 0; s < 24; s += 8) {
        const int c = static_cast<int>((clear[i] >> s) & 0xFF), v = (shown >> s) & 0xFF;
        EXPECT_TRUE(std::abs(v - (c * 128 + 0xFF * 127) / 255) <= 1 ||
                    std::abs(v - (c * 128 + 0xC0 * 127) / 255) <= 1)
            << i;
      }
  }
  EXPECT_EQ(under, (std::set<uint32_t>{0xFFFFFF, 0xC0C0C0}));
  // Label ink (dark; every fixture colour is bright) in the rows under the picture.
  bool ink = false;
  for (uint32_t y = y0 + 24; y < std::min(page.height, y0 + 24 + 30); ++y)
    for (uint32_t x = x0; x < x0 + 24; ++x) ink = ink || page.Rgb(x, y) < 0x606060;
  EXPECT_TRUE(ink);
  // The page background shows only between cards.
  size_t empty = 0;
  for (uint32_t y = 0; y < page.height; ++y)
    for (uint32_t x = 0; x < page.width; ++x) empty += page.Rgb(x, y) == 0xE4E4E4;
  EXPECT_LT(static_cast<double>(empty) / (size_t{page.width} * page.height), 0.3);

  // Shown at half size, each level is drawn from the file's next level, texel for texel.
  const std::vector<Texels> chain = CubeTexels(16, 3);
  DdsFixture("chain.dds", 16, 6, 3, chain);
  ASSERT_EQ(Vmtex("sheet " + Q("chain.dds") + " --tile 8 -o " + Q("half.png")).exitCode, 0);
  const Decoded half = DecodePngFile(ReadBytes(Path("half.png")));
  ASSERT_TRUE(half.ok);
  for (uint32_t f = 0; f < 6; ++f)
    for (uint32_t l = 1; l < 3; ++l)
      EXPECT_TRUE(FindPicture(half, chain[f * 3 + l], 16 >> l, 16 >> l)) << f << " " << l;
}

// One frame drawn without a window against the frame computed here: the level, face and mode
// asked for, at the zoom asked for (or the largest whole zoom that fits), centred below the
// title line, alpha over a screen-aligned checkerboard.
TEST_F(VmtexCommandsTest, ViewScreenshotIsTheFrameComputedHere) {
  constexpr uint32_t edge = 8, width = 96, height = 64, title = 18;
  const std::vector<uint32_t> alpha = {0x00, 0xFF, 0x80, 0xFF, 0x40};
  const std::vector<Texels> cube = CubeTexels(edge, 2, alpha);
  DdsFixture("cube.dds", edge, 6, 2, cube);
  const std::vector<Texels> volume = VolumeFixture("volume.dds", edge, 4, alpha);
  enum Mode { Blend, Alpha, Colour };
  const struct {
    std::string options;
    bool isVolume;
    uint32_t level, face, slice;
    Mode mode;
    uint32_t zoom;
  } cases[] = {
      {"--zoom 2", false, 0, 0, 0, Blend, 2},
      {"", false, 0, 0, 0, Blend, 5},  // fits 96 x 46: five screen pixels per texel
      {"--zoom 2 --level 1", false, 1, 0, 0, Blend, 2},
      {"--zoom 3 --face 3 --alpha", false, 0, 3, 0, Alpha, 3},
      {"--zoom 2 --face 5 --level 1 --colour", false, 1, 5, 0, Colour, 2},
      {"--zoom 2 --slice 2", true, 0, 0, 2, Blend, 2},
      {"--zoom 2 --level 1 --slice 1 --alpha", true, 1, 0, 1, Alpha, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options + (c.isVolume ? " (volume)" : ""));
    const ToolRun run = Vmtex("view " + Q(c.isVolume ? "volume.dds" : "cube.dds") +
                              " --size 96x64 --screenshot " + Q("shot.png") + " " + c.options);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const Decoded frame = DecodePngFile(ReadBytes(Path("shot.png")));
    ASSERT_TRUE(frame.ok);
    ASSERT_EQ(frame.width, width);
    ASSERT_EQ(frame.height, height);
    const uint32_t shown = edge * c.zoom;
    const uint32_t left = (width - shown) / 2, top = title + (height - title - shown) / 2;
    const uint32_t levelEdge = edge >> c.level;
    const Texels texels =
        c.isVolume ? Slice(volume[c.level], levelEdge, c.slice) : cube[c.face * 2 + c.level];
    int worst = 0;
    for (uint32_t y = title; y < height; ++y)
      for (uint32_t x = 0; x < width; ++x) {
        uint32_t expected = 0x303030;
        if (x >= left && x < left + shown && y >= top && y < top + shown) {
          const uint32_t t =
              texels[((y - top) * levelEdge / shown) * levelEdge + (x - left) * levelEdge / shown];
          const uint32_t a = t >> 24;
          const uint32_t checker = ((x / 8) + ((y - title) / 8)) & 1 ? 0xC0 : 0xFF;
          expected = 0;
          for (int s = 0; s < 24; s += 8) {
            const uint32_t v = (t >> s) & 0xFF;
            const uint32_t out = c.mode == Alpha    ? a
                                 : c.mode == Colour ? v
                                                    : (v * a + checker * (255 - a) + 127) / 255;
            expected |= out << s;
          }
        }
        const uint32_t got = frame.Rgb(x, y);
        for (int s = 0; s < 24; s += 8)
          worst = std::max(worst, std::abs(static_cast<int>((got >> s) & 0xFF) -
                                           static_cast<int>((expected >> s) & 0xFF)));
        if (worst > 1) {
          ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << got << " not "
                        << expected;
          y = height;
          break;
        }
      }
    // The title line is lettered.
    std::set<uint32_t> titleColours;
    for (uint32_t y = 0; y < title; ++y)
      for (uint32_t x = 0; x < width; ++x) titleColours.insert(frame.Rgb(x, y));
    EXPECT_GT(titleColours.size(), 2u);
    fs::remove(Path("shot.png"));
  }
}

}  // namespace
