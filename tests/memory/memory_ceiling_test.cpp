// Small hostile files through the loader with its default filters and a full chain, in every
// pool: each load either fails with E_OUTOFMEMORY or peaks within the promise, the decoded-image
// limit + the texture it made + the working allowance.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "base/memory_limits.h"
#include "d3d8/device_fixture.h"
#include "heap_meter.h"
#include "support/bytes.h"
#include "support/image_files.h"
#include "texture/reader_limits.h"
#include "texture/testing.h"
#include "texture/texture_from_file.h"

namespace vellomir::test {
namespace {

constexpr UINT kDefault = 0xFFFFFFFF;

// An RLE8 bitmap of w x h whose pixel data is `data` (escapes included) and whose palette has
// `colours` entries.
Bytes Rle8Bmp(int32_t w, int32_t h, uint32_t colours, Bytes data) {
  DibSpec s;
  s.width = w;
  s.height = h;
  s.bitCount = 8;
  s.compression = 1;  // run-length encoded, 8 bits
  s.clrUsed = colours;
  for (uint32_t i = 0; i < colours; ++i) {
    const uint8_t v = static_cast<uint8_t>(i * 37);
    for (uint8_t byte : {v, static_cast<uint8_t>(255 - v), static_cast<uint8_t>(i), uint8_t{0}})
      s.table.push_back(byte);
  }
  s.pixels = std::move(data);
  return BmpFile(DibFile(s));
}

// A run of `count` pixels of palette index `index` repeated `runs` times, then end of bitmap.
Bytes Runs(uint32_t runs, uint8_t count, uint8_t index) {
  Bytes b;
  for (uint32_t i = 0; i < runs; ++i) {
    b.push_back(count);
    b.push_back(index);
  }
  b.push_back(0);  // end of bitmap
  b.push_back(1);
  return b;
}

// A DDS of 8-bit luminance, w x 1, with its whole chain of `levels` levels.
Bytes LuminanceChainDds(uint32_t w, uint32_t levels) {
  DdsSpec s;
  s.flags = 0x1007 | 0x20000;  // with the mip-map count
  s.width = w;
  s.height = 1;
  s.mipCount = levels;
  s.pfFlags = 0x20000;  // luminance
  s.bitCount = 8;
  s.red = 0xFF;
  s.green = s.blue = 0;
  Bytes b = DdsHeader(s);
  // caps: complex, texture, mip-map
  b[108] = 0x08;
  b[109] = 0x10;
  b[110] = 0x40;
  for (uint32_t l = 0, n = w; l<levels; ++l, n = n> 1 ? n / 2 : 1)
    for (uint32_t i = 0; i < n; ++i) b.push_back(static_cast<uint8_t>(i * 7 + l));
  return b;
}

struct Case {
  const char* name;
  Bytes file;
  D3DFORMAT format;
  std::vector<D3DPOOL> pools;
};

const std::vector<D3DPOOL> kEveryPool = {D3DPOOL_DEFAULT, D3DPOOL_MANAGED, D3DPOOL_SYSTEMMEM,
                                         D3DPOOL_SCRATCH};

// Sets the decoded-image limit for one scope and restores the defaults after it.
class DecodedLimit {
 public:
  explicit DecodedLimit(uint64_t bytes) {
    ReaderLimits limits = kDefaultReaderLimits;
    limits.maxDecodedBytes = bytes;
    SetReaderLimits(limits);
  }
  ~DecodedLimit() { SetReaderLimits(kDefaultReaderLimits); }
};

class MemoryCeiling : public testsupport::DeviceTest {
 protected:
  // Loads every case in each of its pools with the loaders' default size, filters and a full
  // chain, and holds each load to the promise.
  void ExpectWithinThePromise(const std::vector<Case>& cases) {
    ASSERT_TRUE(HeapMeterActive());
    const uint64_t decodedLimit = GetReaderLimits().maxDecodedBytes;
    const uint64_t allowance = GetMemoryLimits().maxWorkingBytes;
    for (const Case& c : cases) {
      ASSERT_LT(c.file.size(), 4096u) << c.name;
      for (D3DPOOL pool : c.pools) {
        SCOPED_TRACE(testing::Message() << c.name << ", pool " << pool);
        IDirect3DTexture8* const sentinel = reinterpret_cast<IDirect3DTexture8*>(0x77);
        IDirect3DTexture8* texture = sentinel;
        const auto start = std::chrono::steady_clock::now();
        const uint64_t before = HeapLiveBytes();
        ResetHeapPeak();
        const HRESULT hr = LoadTextureFromFileInMemory(
            device, c.file.data(), static_cast<UINT>(c.file.size()), kDefault, kDefault, 0, 0,
            c.format, pool, kDefault, kDefault, 0, nullptr, nullptr, &texture);
        const uint64_t peak = HeapPeakBytes() - before;
        // What the load leaves alive is the texture the device made for it: every level and
        // the device's sampling copy of each.
        const uint64_t output = HeapLiveBytes() - before;
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("  %-44s pool %d: hr %08x, peak %7.1f MiB, texture %7.1f MiB, %.2f s\n", c.name,
                    static_cast<int>(pool), static_cast<unsigned>(hr), peak / 1048576.0,
                    output / 1048576.0, seconds);
        if (FAILED(hr)) {
          // Refused for its size: by the working allowance or the loaders' texture limit
          // (E_OUTOFMEMORY), or by the device, whose scratch textures keep the file's size
          // and may not be wider than it allows (D3DERR_INVALIDCALL). Nothing is left behind.
          EXPECT_TRUE(hr == E_OUTOFMEMORY || hr == D3DERR_INVALIDCALL);
          EXPECT_EQ(texture, sentinel);
          EXPECT_LE(HeapLiveBytes(), before + (uint64_t{1} << 20));
          EXPECT_LE(peak, decodedLimit + allowance);
          continue;
        }
        ASSERT_NE(texture, sentinel);
        EXPECT_LE(peak, decodedLimit + output + allowance);
        texture->Release();
        EXPECT_LE(HeapLiveBytes(), before + (uint64_t{1} << 20)) << "the texture's memory returns";
      }
    }
  }
};

// The files of the report that found the faults, as they were: a 64-byte BMP that reserved
// 2.2 GiB, its tall twin, the 443-byte one that took 303 MiB and 13 s into DXT5, and the
// 1,080-byte one that the scratch pool made a 16384 x 16384 texture of. The pools that clamp
// the size behave alike here, so the managed pool stands for them (the table below has every
// pool).
TEST_F(MemoryCeiling, TheReportedFilesStayWithinThePromise) {
  ExpectWithinThePromise({
      {"wide RLE8 33554432x1", Rle8Bmp(33554432, 1, 2, {0, 1}), D3DFMT_UNKNOWN, {D3DPOOL_MANAGED}},
      {"tall RLE8 1x33554432", Rle8Bmp(1, 33554432, 2, {0, 1}), D3DFMT_UNKNOWN, {D3DPOOL_MANAGED}},
      {"wide RLE8 4194312x2 into DXT5",
       Rle8Bmp(4194312, 2, 96, Runs(2, 255, 5)),
       D3DFMT_DXT5,
       {D3DPOOL_MANAGED}},
      {"RLE8 16384x16384 (1,080 bytes)",
       Rle8Bmp(16384, 16384, 256, {0, 1}),
       D3DFMT_UNKNOWN,
       {D3DPOOL_SCRATCH}},
  });
}

// The same shapes against a decoded-image limit of 2 MiB, in every pool: pictures at the
// limit (rows of 1-pixel pictures take 4 bytes), wide and tall ones, into a block format, and a
// DDS with its whole chain. The promise scales with the limit, so a small limit keeps the work
// small without loosening the check.
TEST_F(MemoryCeiling, HostileShapesInEveryPoolStayWithinThePromise) {
  DecodedLimit limit(uint64_t{2} << 20);
  ExpectWithinThePromise({
      {"wide RLE8 2096000x1", Rle8Bmp(2096000, 1, 2, {0, 1}), D3DFMT_UNKNOWN, kEveryPool},
      {"tall RLE8 1x524000", Rle8Bmp(1, 524000, 2, {0, 1}), D3DFMT_UNKNOWN, kEveryPool},
      {"wide RLE8 1048000x2 into DXT5", Rle8Bmp(1048000, 2, 96, Runs(2, 255, 5)), D3DFMT_DXT5,
       kEveryPool},
      {"RLE8 2048x1023 at the limit", Rle8Bmp(2048, 1023, 256, Runs(8, 250, 7)), D3DFMT_UNKNOWN,
       kEveryPool},
      {"RLE8 4096x511 at the limit, 16 colours", Rle8Bmp(4096, 511, 16, Runs(40, 200, 3)),
       D3DFMT_UNKNOWN, kEveryPool},
      {"DDS L8 1024x1 with its chain of 11", LuminanceChainDds(1024, 11), D3DFMT_UNKNOWN,
       kEveryPool},
  });
}

}  // namespace
}  // namespace vellomir::test
