// Whole loads from files on disk: one small file of each type, and every good file of the
// third-party suites.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "loader_support.h"
#include "png_jpeg_support.h"
#include "texture/image_file.h"
#include "texture/texture_from_file.h"

namespace vellomir::test {
namespace {

namespace fs = std::filesystem;

constexpr UINT kW = 8, kH = 4;

// The picture every fixture stores, as 0x00RRGGBB.
uint32_t Rgb(UINT x, UINT y) { return Pattern(x, y) & 0xFFFFFF; }

Bytes RgbSamples() {
  Bytes b;
  for (UINT y = 0; y < kH; ++y)
    for (UINT x = 0; x < kW; ++x) {
      Put8(b, Rgb(x, y) >> 16);
      Put8(b, Rgb(x, y) >> 8);
      Put8(b, Rgb(x, y));
    }
  return b;
}

Bytes TgaFixture() {
  TgaSpec s;
  s.width = kW, s.height = kH;
  for (UINT y = 0; y < kH; ++y)
    for (UINT x = 0; x < kW; ++x) {
      Put8(s.pixels, Rgb(x, y));
      Put8(s.pixels, Rgb(x, y) >> 8);
      Put8(s.pixels, Rgb(x, y) >> 16);
    }
  return TgaFile(s);
}

Bytes PpmFixture() {
  Bytes b = FromString("P6\n8 4\n255\n");
  Append(b, RgbSamples());
  return b;
}

Bytes PngFixture() {
  PngSpec s;
  s.width = kW, s.height = kH;
  s.samples = RgbSamples();
  return EncodePng(s);
}

// A file in the temporary folder, removed again at the end of the scope.
struct TempFile {
  TempFile(const std::string& name, const Bytes& content)
      : path(fs::temp_directory_path() /
             ("vellomir_load_" + std::to_string(getpid()) + "_" + name)) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(content.data()),
              static_cast<std::streamsize>(content.size()));
  }
  ~TempFile() {
    std::error_code ignored;
    fs::remove(path, ignored);
  }
  fs::path path;
};

class LoadFromDiskTest : public LoaderTest {};

TEST_F(LoadFromDiskTest, EachFileTypeLoadsItsPixelsIntoLevelZero) {
  const Bytes jpeg = EncodeJpeg(kW, kH, 3, RgbSamples());
  // The JPEG's pixels are what our reader decodes, not the samples that went in.
  LoadedImage decodedJpeg;
  ASSERT_EQ(Read(decodedJpeg, jpeg), D3D_OK);
  ASSERT_EQ(decodedJpeg.format, static_cast<uint32_t>(D3DFMT_X8R8G8B8));
  struct Case {
    const char* name;
    Bytes file;
    bool lossy;
  } cases[] = {
      {"picture.bmp", Bmp24(kW, kH, Pattern), false},
      {"picture.dds",
       Dds32(kW, kH, 0, 1, 0, [](UINT, UINT, UINT x, UINT y, UINT) { return Pattern(x, y); }),
       false},
      {"picture.tga", TgaFixture(), false},
      {"picture.ppm", PpmFixture(), false},
      {"picture.png", PngFixture(), false},
      {"picture.jpg", jpeg, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFile file(c.name, c.file);
    ImageInfo info{};
    IDirect3DTexture8* t = nullptr;
    ASSERT_EQ(LoadTextureFromFile(device, file.path.c_str(), 0xFFFFFFFFu, 0xFFFFFFFFu, 1, 0,
                                  D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, FilterNone, FilterNone, 0,
                                  &info, nullptr, &t),
              D3D_OK);
    EXPECT_EQ(info.width, kW);
    EXPECT_EQ(info.height, kH);
    const std::vector<uint32_t> got = ReadLevel32(t, 0);
    ASSERT_EQ(got.size(), size_t{kW} * kH);
    for (UINT y = 0; y < kH; ++y)
      for (UINT x = 0; x < kW; ++x) {
        const uint32_t want = c.lossy ? Pixel32(decodedJpeg, x, y) & 0xFFFFFF : Rgb(x, y);
        EXPECT_EQ(got[y * kW + x], 0xFF000000u | want) << x << ", " << y;
      }
    t->Release();
  }
}

TEST_F(LoadFromDiskTest, MissingFileIsInvalidDataAndTheOutPointerStays) {
  IDirect3DTexture8* t = reinterpret_cast<IDirect3DTexture8*>(0x99);
  const fs::path missing = fs::temp_directory_path() / "vellomir_no_such_file.bmp";
  EXPECT_EQ(
      LoadTextureFromFile(device, missing.c_str(), 0xFFFFFFFFu, 0xFFFFFFFFu, 1, 0, D3DFMT_UNKNOWN,
                          D3DPOOL_MANAGED, FilterNone, FilterNone, 0, nullptr, nullptr, &t),
      TEXERR_INVALIDDATA);
  EXPECT_EQ(t, reinterpret_cast<IDirect3DTexture8*>(0x99));
}

// What is not a readable file keeps its result code (invalid data, the out-pointer untouched),
// and the thread learns why in words; the open never waits on a FIFO, which has no writer here.
TEST_F(LoadFromDiskTest, FilesThatCannotBeOpenedSayWhy) {
  const fs::path dir = fs::temp_directory_path() / ("vellomir_open_" + std::to_string(getpid()));
  fs::create_directories(dir);
  ASSERT_EQ(mkfifo((dir / "fifo.bmp").c_str(), 0600), 0);
  std::ofstream(dir / "empty.bmp").close();
  std::ofstream(dir / "text.bmp") << "not an image";
  const struct {
    std::string path;
    const char* why;  // empty: the file opened and its data was refused
  } cases[] = {
      {(dir / "missing.bmp").string(), "No such file or directory"},
      {(dir / "missing" / "a.bmp").string(), "No such file or directory"},
      {dir.string(), "Is a directory"},
      {(dir / "fifo.bmp").string(), "Not a regular file (a FIFO, socket or device)"},
      {"/dev/null", "Not a regular file (a FIFO, socket or device)"},
      {(dir / "empty.bmp").string(), "The file is empty"},
      {(dir / "text.bmp").string(), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    IDirect3DTexture8* t = reinterpret_cast<IDirect3DTexture8*>(0x99);
    EXPECT_EQ(
        LoadTextureFromFile(device, c.path.c_str(), 0xFFFFFFFFu, 0xFFFFFFFFu, 1, 0, D3DFMT_UNKNOWN,
                            D3DPOOL_MANAGED, FilterNone, FilterNone, 0, nullptr, nullptr, &t),
        TEXERR_INVALIDDATA);
    EXPECT_EQ(t, reinterpret_cast<IDirect3DTexture8*>(0x99));
    EXPECT_STREQ(LastFileOpenFailure(), c.why);
    OwnedImage image;
    EXPECT_EQ(ReadImage(c.path.c_str(), 0, &image), TEXERR_INVALIDDATA);
    EXPECT_STREQ(LastFileOpenFailure(), c.why);
  }

  // The words belong to the thread: another thread's failure leaves this one's alone, and a
  // successful open clears them.
  OwnedImage image;
  EXPECT_EQ(ReadImage(dir.c_str(), 0, &image), TEXERR_INVALIDDATA);
  std::string other;
  std::thread([&] {
    OwnedImage mine;
    ReadImage((dir / "missing.bmp").c_str(), 0, &mine);
    other = LastFileOpenFailure();
  }).join();
  EXPECT_EQ(other, "No such file or directory");
  EXPECT_STREQ(LastFileOpenFailure(), "Is a directory");
  TempFile good("good.bmp", Bmp24(kW, kH, Pattern));
  EXPECT_EQ(ReadImage(good.path.c_str(), 0, &image), D3D_OK);
  EXPECT_STREQ(LastFileOpenFailure(), "");
  fs::remove_all(dir);
}

std::vector<fs::path> SuiteFiles() {
  const fs::path root = VELLOMIR_TESTDATA_DIR;
  std::vector<fs::path> files;
  auto add = [&](const fs::path& folder, auto keep) {
    if (!fs::is_directory(folder)) return;
    for (const auto& entry : fs::directory_iterator(folder))
      if (keep(entry.path())) files.push_back(entry.path());
  };
  add(root / "bmpsuite" / "g", [](const fs::path& p) { return p.extension() == ".bmp"; });
  // PNG suite files whose name starts with "x" are the corrupt ones.
  add(root / "pngsuite", [](const fs::path& p) {
    const std::string name = p.filename().string();
    return p.extension() == ".png" && name[0] != 'x';
  });
  add(root / "kodak", [](const fs::path& p) { return p.extension() == ".png"; });
  std::sort(files.begin(), files.end());
  return files;
}

// Format chosen from the file, full mip chain, default filters. A file that the readers
// themselves refuse (a few variants of the BMP suite's good folder) must be reported as invalid
// data; every other file must load.
TEST_F(LoadFromDiskTest, EveryGoodSuiteFileLoads) {
  const std::vector<fs::path> files = SuiteFiles();
  if (files.empty()) GTEST_SKIP() << "no image suites under " << VELLOMIR_TESTDATA_DIR;
  int loaded = 0;
  std::string refused;
  for (const fs::path& path : files) {
    SCOPED_TRACE(path.filename().string());
    std::ifstream in(path, std::ios::binary);
    const Bytes bytes{std::istreambuf_iterator<char>(in), {}};
    LoadedImage probe;
    const bool readable = Read(probe, bytes) == D3D_OK;
    ImageInfo info{};
    IDirect3DTexture8* t = nullptr;
    const HRESULT hr =
        LoadTextureFromFile(device, path.c_str(), 0xFFFFFFFFu, 0xFFFFFFFFu, 0, 0, D3DFMT_UNKNOWN,
                            D3DPOOL_MANAGED, 0xFFFFFFFF, 0xFFFFFFFF, 0, &info, nullptr, &t);
    if (!readable) {
      EXPECT_EQ(hr, TEXERR_INVALIDDATA);
      refused += path.filename().string() + " ";
      continue;
    }
    ASSERT_EQ(hr, D3D_OK);
    D3DSURFACE_DESC d{};
    ASSERT_EQ(t->GetLevelDesc(0, &d), D3D_OK);
    EXPECT_GE(d.Width, info.width);
    EXPECT_GE(d.Height, info.height);
    UINT chain = 0;
    for (UINT m = std::max(d.Width, d.Height); m; m >>= 1) ++chain;
    EXPECT_EQ(t->GetLevelCount(), chain);
    t->Release();
    ++loaded;
  }
  std::printf("[          ] suites: %d loaded; refused by the readers: %s\n", loaded,
              refused.c_str());
  EXPECT_GE(loaded, 170);
}

}  // namespace
}  // namespace vellomir::test
