// The blitter within the working allowance: filters that need more scratch than it allows
// either work in bands, giving the very same bits, or refuse with E_OUTOFMEMORY; codecs that
// lose a row for lack of memory make the blit fail instead of succeed.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/allocation.h"
#include "base/memory_limits.h"
#include "blit/image_blitter.h"
#include "blit_test_support.h"
#include "pixel/format_layout.h"

namespace vellomir {
namespace {

using blit_test::BlitFloat;
using blit_test::FloatImage;
using blit_test::Image;

// Sets the working allowance for one scope and restores the defaults after it.
class WorkingAllowance {
 public:
  explicit WorkingAllowance(uint64_t bytes) {
    MemoryLimits limits = kDefaultMemoryLimits;
    limits.maxWorkingBytes = bytes;
    SetMemoryLimits(limits);
  }
  ~WorkingAllowance() { SetMemoryLimits(kDefaultMemoryLimits); }
};

// Values that differ at every position and channel, so a weight applied to the wrong sample
// or in another order shows in the bits.
void Scramble(FloatImage& img, uint32_t seed) {
  uint32_t v = seed * 2654435761u + 1;
  for (FloatColor& p : img.px) {
    auto next = [&] {
      v = v * 1664525u + 1013904223u;
      return static_cast<float>(v >> 8) * (1.0f / 16777216.0f);
    };
    p = {next(), next(), next(), next()};
  }
}

bool SameBits(const std::vector<FloatColor>& a, const std::vector<FloatColor>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof a[0]) == 0;
}

TEST(WorkingAllowance, BandedTriangleFilterGivesTheSameBits) {
  // Allowances small enough that the source columns, the destination rows (slices) in flight,
  // or both, no longer fit at once; the result must not change by a bit.
  struct Case {
    uint32_t sw, sh, sd, dw, dh, dd;
    uint64_t allowance;
  } cases[] = {
      {37, 29, 1, 80, 70, 1, 24000},  // enlarged: columns and rows in bands
      {300, 7, 1, 9, 5, 1, 12000},    // reduced: source columns in bands
      {3, 2, 1, 40, 120, 1, 48000},   // enlarged tall: rows in bands of 16
      {5, 4, 3, 7, 6, 9, 24000},      // volume: slices in bands
      {90, 3, 2, 11, 4, 3, 12000},    // volume: source columns in bands
  };
  for (const Case& c : cases) {
    for (BlitFilter mirror : {0u, FilterMirrorU | FilterMirrorV | FilterMirrorW}) {
      SCOPED_TRACE(testing::Message() << c.sw << "x" << c.sh << "x" << c.sd << " -> " << c.dw << "x"
                                      << c.dh << "x" << c.dd << " mirror " << mirror);
      FloatImage src(c.sw, c.sh, c.sd), whole(c.dw, c.dh, c.dd), banded(c.dw, c.dh, c.dd);
      Scramble(src, c.sw + c.dh);
      ASSERT_EQ(BlitFloat(whole, src, FilterTriangle | mirror), D3D_OK);
      {
        WorkingAllowance small(c.allowance);
        ASSERT_EQ(BlitFloat(banded, src, FilterTriangle | mirror), D3D_OK);
      }
      EXPECT_TRUE(SameBits(whole.px, banded.px));
      for (const auto& [row, count] : banded.calls.encoded) EXPECT_EQ(count, 1);
      EXPECT_EQ(banded.calls.encoded.size(), size_t{c.dh} * c.dd);
    }
  }
}

// A DXT1 image of w x h with every block different.
Image DxtSource(uint32_t w, uint32_t h) {
  const uint32_t blockBytes = 8;
  Image img(D3DFMT_DXT1, 0, w, h);
  img.rowPitch = (w + 3) / 4 * blockBytes;
  img.bytes.assign(size_t{img.rowPitch} * ((h + 3) / 4), 0);
  img.Randomize(w * 31 + h);
  return img;
}

TEST(WorkingAllowance, BandedTriangleFilterOnRealFormats) {
  // Block-compressed on either side: the source is read through a window of columns, the
  // destination receives its rows band by band.
  struct Case {
    const char* name;
    bool dxtSource;
    uint32_t sw, sh, dw, dh;
    uint32_t dstFormat, dstBytesPerPixel;
  } cases[] = {
      {"A8R8G8B8 into DXT1", false, 130, 41, 24, 20, D3DFMT_DXT1, 0},
      {"DXT1 into A8R8G8B8", true, 256, 12, 40, 30, D3DFMT_A8R8G8B8, 4},
      {"X8R8G8B8 into R5G6B5", false, 1000, 3, 50, 9, D3DFMT_R5G6B5, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Image src = c.dxtSource ? DxtSource(c.sw, c.sh) : Image(D3DFMT_X8R8G8B8, 4, c.sw, c.sh);
    if (!c.dxtSource) src.Randomize(c.sw);
    auto makeDst = [&] {
      if (c.dstFormat != D3DFMT_DXT1) return Image(c.dstFormat, c.dstBytesPerPixel, c.dw, c.dh);
      Image d(D3DFMT_DXT1, 0, c.dw, c.dh);
      d.rowPitch = (c.dw + 3) / 4 * 8;
      d.bytes.assign(size_t{d.rowPitch} * ((c.dh + 3) / 4), 0);
      return d;
    };
    Image whole = makeDst(), banded = makeDst();
    ImageBlitter blitter;
    const BlitFilter filter = FilterTriangle | FilterDither;
    ASSERT_EQ(blitter.Blit(whole.Desc(), src.Desc(), filter), D3D_OK);
    {
      WorkingAllowance small(16000);
      ASSERT_EQ(blitter.Blit(banded.Desc(), src.Desc(), filter), D3D_OK);
    }
    EXPECT_EQ(whole.bytes, banded.bytes);
  }
}

TEST(WorkingAllowance, RequestsBeyondTheAllowanceAreRefused) {
  // One destination row of 2048 FloatColor (32 KiB) cannot fit 4 KiB: every method refuses
  // before allocating, the blit says E_OUTOFMEMORY, and the destination is untouched.
  for (BlitFilter f : {FilterNone, FilterPoint, FilterLinear, FilterTriangle, FilterBox}) {
    SCOPED_TRACE(f);
    Image src(D3DFMT_A8R8G8B8, 4, 4096, 2), dst(D3DFMT_R5G6B5, 2, 2048, 1);
    src.Randomize(7);
    std::memset(dst.bytes.data(), 0x5A, dst.bytes.size());
    const std::vector<uint8_t> before = dst.bytes;
    ImageBlitter blitter;
    {
      WorkingAllowance tiny(4096);
      EXPECT_EQ(blitter.Blit(dst.Desc(), src.Desc(), f), E_OUTOFMEMORY);
    }
    EXPECT_EQ(dst.bytes, before);
    // With the default allowance the same blit is fine.
    EXPECT_EQ(blitter.Blit(dst.Desc(), src.Desc(), f), D3D_OK);
  }
}

TEST(WorkingAllowance, BlockCodecBuffersBeyondTheAllowanceFailTheBlit) {
  // Same size, so the rows go straight to the codec: a block row of 256 blocks needs 64 KiB
  // of texels, more than a quarter of 128 KiB. The blit must not report success.
  Image src(D3DFMT_A8R8G8B8, 4, 1024, 8), dst(D3DFMT_DXT1, 0, 1024, 8);
  dst.rowPitch = 1024 / 4 * 8;
  dst.bytes.assign(size_t{dst.rowPitch} * 2, 0);
  src.Randomize(3);
  ImageBlitter blitter;
  {
    WorkingAllowance small(128 * 1024);
    EXPECT_EQ(blitter.Blit(dst.Desc(), src.Desc(), FilterNone), E_OUTOFMEMORY);
  }
  EXPECT_EQ(blitter.Blit(dst.Desc(), src.Desc(), FilterNone), D3D_OK);
}

// Every allocation of a blit into a block format fails in turn. A blit that reports success
// has written exactly what an unhindered blit writes; every other one reports a failure.
TEST(WorkingAllowance, AllocationFailuresIntoBlockFormatsNeverReportSuccess) {
  for (uint32_t format : {D3DFMT_DXT1, D3DFMT_DXT5}) {
    for (BlitFilter f : {FilterNone, FilterTriangle | FilterDither, FilterBox, FilterLinear}) {
      SCOPED_TRACE(testing::Message() << "format " << format << " filter " << f);
      const uint32_t blockBytes = GetFormatLayout(format).blockBytes;
      Image src(D3DFMT_A8R8G8B8, 4, 12, 12);
      src.Randomize(format + f);
      const uint32_t size = (f & 0xFF) == FilterNone ? 12 : 6;
      auto makeDst = [&] {
        Image d(format, 0, size, size);
        d.rowPitch = (size + 3) / 4 * blockBytes;
        d.bytes.assign(size_t{d.rowPitch} * ((size + 3) / 4), 0);
        return d;
      };
      Image reference = makeDst();
      ImageBlitter blitter;
      ASSERT_EQ(blitter.Blit(reference.Desc(), src.Desc(), f), D3D_OK);
      bool finished = false;
      for (int allowed = 0; allowed < 200 && !finished; ++allowed) {
        Image dst = makeDst();
        SetAllocationFailureCountdown(allowed);
        const HRESULT hr = blitter.Blit(dst.Desc(), src.Desc(), f);
        // Allowance left over: no allocation of this blit failed, the sweep is complete.
        finished = detail::allocationFailureCountdown.load() > 0;
        SetAllocationFailureCountdown(-1);
        if (SUCCEEDED(hr)) {
          EXPECT_EQ(dst.bytes, reference.bytes) << "allowance " << allowed;
        } else {
          EXPECT_EQ(hr, E_OUTOFMEMORY) << "allowance " << allowed;
        }
      }
      EXPECT_TRUE(finished);
    }
  }
}

}  // namespace
}  // namespace vellomir
