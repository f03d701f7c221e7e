// The tool's own path under the same promise: read, load into its default scratch pool with a
// full chain, and write the texture as DDS and as PNG. The writers stream, so a file's bytes never
// count; what may stay alive is the texture, and the peak is held to the decoded-image limit +
// that texture + the working allowance.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "base/memory_limits.h"
#include "heap_meter.h"
#include "support/bytes.h"
#include "support/image_files.h"
#include "texture/reader_limits.h"
#include "texture/testing.h"
#include "texture_output.h"
#include "texture_work.h"

namespace vellomir::test {
namespace {

// Counts the bytes it is given and keeps none of them, as a file on disk would.
class CountingSink final : public ByteSink {
 public:
  HRESULT Write(const void*, size_t count) override {
    bytes += count;
    return D3D_OK;
  }
  uint64_t bytes = 0;
};

// An RLE8 bitmap of w x h with a two-colour palette whose data is one run and the end of the
// bitmap: a few dozen bytes for any size.
Bytes TinyRle8Bmp(int32_t w, int32_t h) {
  DibSpec s;
  s.width = w;
  s.height = h;
  s.bitCount = 8;
  s.compression = 1;  // run-length encoded, 8 bits
  s.clrUsed = 2;
  s.table = {0, 0, 0, 0, 255, 255, 255, 0};
  s.pixels = {200, 1, 0, 1};  // 200 pixels of colour 1, end of bitmap
  return BmpFile(DibFile(s));
}

struct ToolCase {
  const char* name;
  Bytes file;
  uint32_t format;  // 0: the file's, as vmtex without --format
};

class VmtexCeiling : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(vmtex::Workbench::Create(vmtex::SharedDirect3D(), &bench_, &error_)) << error_;
  }
  void TearDown() override {
    SetReaderLimits(kDefaultReaderLimits);
    SetMemoryLimits(kDefaultMemoryLimits);
  }

  void ExpectWithinThePromise(const std::vector<ToolCase>& cases) {
    ASSERT_TRUE(HeapMeterActive());
    const uint64_t decodedLimit = GetReaderLimits().maxDecodedBytes;
    const uint64_t allowance = GetMemoryLimits().maxWorkingBytes;
    for (const ToolCase& c : cases) {
      SCOPED_TRACE(c.name);
      ASSERT_LT(c.file.size(), 4096u);
      vmtex::FileBytes file;
      file.size = static_cast<uint32_t>(c.file.size());
      file.data = std::make_unique<uint8_t[]>(file.size);
      std::memcpy(file.data.get(), c.file.data(), file.size);
      vmtex::LoadOptions options;
      options.format = c.format;
      options.levels = 0;  // the full chain, as --mips all asks

      const uint64_t before = HeapLiveBytes();
      ResetHeapPeak();
      uint64_t texture = 0;
      {
        vmtex::LoadedTexture loaded;
        const HRESULT hr = vmtex::LoadTexture(bench_->device(), file, options, &loaded);
        if (FAILED(hr)) {
          // Refused for its size: by the texture limit or the working allowance, or by the
          // device, which makes no scratch texture larger than it allows.
          EXPECT_TRUE(hr == E_OUTOFMEMORY || hr == D3DERR_INVALIDCALL) << std::hex << hr;
          EXPECT_LE(HeapPeakBytes() - before, decodedLimit + allowance);
          continue;
        }
        texture = HeapLiveBytes() - before;
        CountingSink dds, png;
        EXPECT_EQ(vmtex::WriteTextureDds(loaded, &dds), D3D_OK);
        EXPECT_EQ(vmtex::WriteTexturePng(loaded, &png), D3D_OK);
        EXPECT_GT(dds.bytes, 128u);
        EXPECT_GT(png.bytes, 8u);
        std::printf("  %-36s peak %7.1f MiB, texture %7.1f MiB, DDS %7.1f MiB, PNG %5.1f KiB\n",
                    c.name, (HeapPeakBytes() - before) / 1048576.0, texture / 1048576.0,
                    dds.bytes / 1048576.0, png.bytes / 1024.0);
      }
      EXPECT_LE(HeapPeakBytes() - before, decodedLimit + texture + allowance);
      EXPECT_LE(HeapLiveBytes(), before + (uint64_t{1} << 20)) << "the texture's memory returns";
    }
  }

  std::unique_ptr<vmtex::Workbench> bench_;
  std::string error_;
};

// The file that made a 1 GiB PNG buffer: refused before anything is made, as 32-bit colour.
TEST_F(VmtexCeiling, TheReportedPngCaseIsRefusedUpFront) {
  ExpectWithinThePromise(
      {{"RLE8 32768x8192 as X8R8G8B8", TinyRle8Bmp(32768, 8192), D3DFMT_X8R8G8B8}});
}

// Wide, tall and square pictures at a decoded-image limit of 2 MiB (the promise scales with
// it, and with the allowance), kept in their own format and converted to 32-bit colour and to DXT5;
// one wider than the device makes any texture.
TEST_F(VmtexCeiling, HostileShapesThroughTheToolStayWithinThePromise) {
  ReaderLimits limits = kDefaultReaderLimits;
  limits.maxDecodedBytes = uint64_t{2} << 20;
  SetReaderLimits(limits);
  // A working allowance of 4 MiB, small beside the 10 MiB textures: a writer that held a whole
  // file in memory would break the promise here.
  MemoryLimits memory = kDefaultMemoryLimits;
  memory.maxWorkingBytes = uint64_t{4} << 20;
  SetMemoryLimits(memory);
  ExpectWithinThePromise({
      {"RLE8 2096000x1 (wider than a texture)", TinyRle8Bmp(2096000, 1), 0},
      {"RLE8 16384x127", TinyRle8Bmp(16384, 127), 0},
      {"RLE8 16384x127 as A8R8G8B8", TinyRle8Bmp(16384, 127), D3DFMT_A8R8G8B8},
      {"RLE8 1x16384 as DXT5", TinyRle8Bmp(1, 16384), D3DFMT_DXT5},
      {"RLE8 2048x1023 as A8R8G8B8", TinyRle8Bmp(2048, 1023), D3DFMT_A8R8G8B8},
      {"RLE8 2048x1023 as DXT5", TinyRle8Bmp(2048, 1023), D3DFMT_DXT5},
  });
}

}  // namespace
}  // namespace vellomir::test
