// Blit refuses descriptions of memory it must not touch, before creating anything, and writes
// nothing: the destination sits between guard bytes that must survive every refused call.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "blit/image_blitter.h"
#include "blit_test_support.h"

namespace vellomir {
namespace {

using blit_test::Image;

// Guard bytes sit on each side of the image, so a write that runs past either end of the described
// memory lands in them and changes their value.
constexpr size_t kGuard = 256;
// Every byte, guards and image alike, starts at this value; Untouched compares against it to
// detect any write at all.
constexpr uint8_t kFill = 0xCD;

// An image of `depth` slices of width x height pixels at `bytesPerPixel`, with guard bytes on
// both sides of it.
struct GuardedImage {
  std::vector<uint8_t> bytes;
  ImageDesc desc{};

  // The vector holds rowPitch * rows * depth image bytes plus kGuard on each side. Here rows
  // counts pitch rows, which can differ from height: an 8x8 DXT1 image has 2 block rows. For
  // example, pitch 32, 8 rows and depth 1 give 256 + 512 = 768 bytes.
  GuardedImage(uint32_t format, uint32_t rowPitch, uint32_t rows, uint32_t width, uint32_t height,
               uint32_t depth)
      : bytes(2 * kGuard + size_t{rowPitch} * rows * depth, kFill) {
    desc.bits = bytes.data() + kGuard;
    desc.format = format;
    desc.rowPitch = rowPitch;
    // A single slice gets slicePitch 0. A volume gets one slice's worth of rows.
    desc.slicePitch = depth > 1 ? rowPitch * rows : 0;
    desc.bounds = {0, 0, width, height, 0, depth};
    // The region equals the bounds, so the unspoiled description covers the whole image.
    desc.region = desc.bounds;
  }
  // The scan covers the image bytes as well as the guards, because a refused call must write
  // nothing anywhere.
  bool Untouched() const {
    for (uint8_t b : bytes)
      if (b != kFill) return false;
    return true;
  }
};

struct BadCase {
  const char* what;
  // Each spoil edits a copy of an otherwise valid pair, so that only one rule is broken per case.
  std::function<void(ImageDesc& dst, ImageDesc& src)> spoil;
};

const BadCase kBadCases[] = {
    {"null destination bits", [](ImageDesc& d, ImageDesc&) { d.bits = nullptr; }},
    {"null source bits", [](ImageDesc&, ImageDesc& s) { s.bits = nullptr; }},
    {"destination region wider than its image",
     [](ImageDesc& d, ImageDesc&) { d.region.Right = d.bounds.Right + 1; }},
    {"destination region taller than its image",
     [](ImageDesc& d, ImageDesc&) { d.region.Bottom = 1000; }},
    {"destination region behind its image", [](ImageDesc& d, ImageDesc&) { d.region.Back = 2; }},
    {"source region larger than its image",
     [](ImageDesc&, ImageDesc& s) { s.region = {0, 0, 64, 64, 0, 1}; }},
    {"source region left of its bounds",
     [](ImageDesc&, ImageDesc& s) {
       // The region starts one pixel left of the bounds. That pixel still lies inside the
       // allocated memory, so only the bounds check can catch it.
       s.bounds.Left = 2;
       s.region.Left = 1;
     }},
    {"empty destination region", [](ImageDesc& d, ImageDesc&) { d.region.Right = d.region.Left; }},
    {"empty source region", [](ImageDesc&, ImageDesc& s) { s.region.Bottom = s.region.Top; }},
    {"no slice in the region", [](ImageDesc& d, ImageDesc&) { d.region.Back = d.region.Front; }},
    {"inverted destination region",
     [](ImageDesc& d, ImageDesc&) { d.region = {6, 0, 2, 8, 0, 1}; }},
    {"inverted source region", [](ImageDesc&, ImageDesc& s) { s.region = {0, 6, 8, 2, 0, 1}; }},
    {"inverted bounds",
     [](ImageDesc& d, ImageDesc&) {
       // Left is greater than Right. The region is set equal to these bounds, so the bounds are
       // the only fault.
       d.bounds = {8, 0, 0, 8, 0, 1};
       d.region = d.bounds;
     }},
    {"destination row pitch shorter than a row",
     [](ImageDesc& d, ImageDesc&) { d.rowPitch = 8 * 4 - 1; }},
    {"source row pitch shorter than a row", [](ImageDesc&, ImageDesc& s) { s.rowPitch = 0; }},
};

TEST(BlitArguments, BadDescriptionsAreRefusedAndNothingIsWritten) {
  for (const BadCase& c : kBadCases) {
    // The destination pitch is exactly one row of 8 pixels at 4 bytes. Its size and format match
    // the source, so the unspoiled pair would be copied raw.
    GuardedImage dst(D3DFMT_A8R8G8B8, 8 * 4, 8, 8, 8, 1);
    Image src(D3DFMT_A8R8G8B8, 4, 8, 8);
    src.Randomize(7);
    ImageDesc d = dst.desc, s = src.Desc();
    c.spoil(d, s);
    ImageBlitter blitter;
    // Equal sizes would take a raw copy, different ones a filter: try both kinds of path.
    for (BlitFilter filter : {FilterNone, FilterBox, FilterTriangle | FilterDither}) {
      // Every filter must refuse the call, whichever path it would take.
      EXPECT_EQ(blitter.Blit(d, s, filter), D3DERR_INVALIDCALL) << c.what;
    }
    // This is checked after all three calls, so a write by any one of them fails the case.
    EXPECT_TRUE(dst.Untouched()) << c.what;
  }
}

TEST(BlitArguments, TheUnspoiledCallWritesOnlyTheImage) {
  GuardedImage dst(D3DFMT_A8R8G8B8, 8 * 4, 8, 8, 8, 1);
  Image src(D3DFMT_A8R8G8B8, 4, 8, 8);
  src.Randomize(7);
  ImageBlitter blitter;
  ASSERT_EQ(blitter.Blit(dst.desc, src.Desc(), FilterNone), D3D_OK);
  // The source has no padding, so its 256 bytes are exactly the destination image bytes.
  EXPECT_EQ(std::memcmp(dst.bytes.data() + kGuard, src.bytes.data(), src.bytes.size()), 0);
  for (size_t i = 0; i < kGuard; ++i) {
    ASSERT_EQ(dst.bytes[i], kFill);
    ASSERT_EQ(dst.bytes[dst.bytes.size() - 1 - i], kFill);
  }
}

TEST(BlitArguments, PitchesAreMeasuredInTheFormatsOwnBlocks) {
  Image src(D3DFMT_A8R8G8B8, 4, 8, 8);
  src.Randomize(3);
  const struct {
    const char* what;
    uint32_t format, rowPitch, rows, width, height, depth, slicePitch;
    HRESULT expected;
  } cases[] = {
      // An 8x8 DXT1 image is two blocks of 8 bytes per block row.
      {"DXT1 pitch of two blocks", D3DFMT_DXT1, 16, 2, 8, 8, 1, 0, D3D_OK},
      {"DXT1 pitch of one block", D3DFMT_DXT1, 8, 2, 8, 8, 1, 0, D3DERR_INVALIDCALL},
      // A 2x2 level still takes a whole block.
      {"DXT5 level smaller than a block", D3DFMT_DXT5, 16, 1, 2, 2, 1, 0, D3D_OK},
      {"DXT5 pitch short of a block", D3DFMT_DXT5, 15, 1, 2, 2, 1, 0, D3DERR_INVALIDCALL},
      // 6 YUY2 pixels are three pairs of 4 bytes.
      {"YUY2 pitch of three pairs", D3DFMT_YUY2, 12, 8, 6, 8, 1, 0, D3D_OK},
      {"YUY2 pitch of two pairs", D3DFMT_YUY2, 8, 8, 6, 8, 1, 0, D3DERR_INVALIDCALL},
      {"volume with whole slices", D3DFMT_R5G6B5, 16, 8, 8, 8, 2, 128, D3D_OK},
      {"volume slices overlapping", D3DFMT_R5G6B5, 16, 8, 8, 8, 2, 127, D3DERR_INVALIDCALL},
      {"volume without a slice pitch", D3DFMT_R5G6B5, 16, 8, 8, 8, 2, 0, D3DERR_INVALIDCALL},
  };
  for (const auto& c : cases) {
    GuardedImage dst(c.format, c.rowPitch, c.rows, c.width, c.height, c.depth);
    // This overrides the constructor's slicePitch. For the volume cases, 16 * 8 gives 128 bytes
    // per slice: 127 makes the slices overlap, and 0 leaves them without a pitch.
    dst.desc.slicePitch = c.slicePitch;
    ImageBlitter blitter;
    EXPECT_EQ(blitter.Blit(dst.desc, src.Desc(), FilterTriangle), c.expected) << c.what;
    // A negative HRESULT is a failure. Only refused calls must leave the buffer untouched, since
    // an accepted one writes the image.
    if (c.expected < 0) {
      EXPECT_TRUE(dst.Untouched()) << c.what;
    }
  }
}

}  // namespace
}  // namespace vellomir
