// The DDS file layout shared by the reader and the writer: the header's sizes and flags, and the
// table that ties each pixel format to its description in the file. The writer writes exactly
// the descriptions the reader matches, so a written file always reads back as its format.
// Internal to the texture library.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/api/d3d8_types.h"

namespace vellomir::dds {

constexpr uint32_t kSignature = 0x20534444;  // "DDS "
constexpr uint32_t kDescriptionBytes = 124;
constexpr size_t kHeaderBytes = 4 + kDescriptionBytes;
constexpr size_t kPaletteBytes = 1024;

// Description flags.
constexpr uint32_t DDSD_CAPS = 0x1;
constexpr uint32_t DDSD_HEIGHT = 0x2;
constexpr uint32_t DDSD_WIDTH = 0x4;
constexpr uint32_t DDSD_PITCH = 0x8;
constexpr uint32_t DDSD_PIXELFORMAT = 0x1000;
constexpr uint32_t DDSD_MIPMAPCOUNT = 0x20000;
constexpr uint32_t DDSD_LINEARSIZE = 0x80000;
constexpr uint32_t DDSD_DEPTH = 0x800000;
// Capability flags.
constexpr uint32_t DDSCAPS_COMPLEX = 0x8;
constexpr uint32_t DDSCAPS_TEXTURE = 0x1000;
constexpr uint32_t DDSCAPS_MIPMAP = 0x400000;
constexpr uint32_t DDSCAPS2_CUBEMAP = 0x200;
constexpr uint32_t kCubeFaceBits = 0xFC00;  // +X, -X, +Y, -Y, +Z, -Z present
constexpr uint32_t DDSCAPS2_VOLUME = 0x200000;

constexpr uint32_t DDPF_ALPHAPIXELS = 0x1;
constexpr uint32_t DDPF_ALPHA = 0x2;
constexpr uint32_t DDPF_FOURCC = 0x4;
constexpr uint32_t DDPF_PALETTEINDEXED8 = 0x20;
constexpr uint32_t DDPF_RGB = 0x40;
constexpr uint32_t DDPF_ZBUFFER = 0x400;
constexpr uint32_t DDPF_LUMINANCE = 0x20000;
constexpr uint32_t DDPF_BUMPLUMINANCE = 0x40000;
constexpr uint32_t DDPF_BUMPDUDV = 0x80000;

// Which fields a row's flags bring into the comparison.
constexpr uint32_t kComparesBitCount = 0xC4462;
constexpr uint32_t kComparesRedMask = 0xE4040;
constexpr uint32_t kComparesGreenMask = 0xC4440;
constexpr uint32_t kComparesBlueMask = 0xC4040;
constexpr uint32_t kComparesAlphaMask = 0x80003;

// The pixel-format description of the file header.
struct DdsPixelFormat {
  uint32_t size;
  uint32_t flags;
  uint32_t fourCC;
  uint32_t bitCount;
  uint32_t redMask;
  uint32_t greenMask;
  uint32_t blueMask;
  uint32_t alphaMask;
};

static_assert(sizeof(DdsPixelFormat) == 32, "the file's pixel-format description is 32 bytes");

struct DdsFormatRow {
  uint32_t format;
  DdsPixelFormat pf;
};

// Searched in order; the first row whose flags equal the file's exactly and whose selected
// fields all match wins. A format of 0 ends the table.
constexpr DdsFormatRow kDdsPixelFormatTable[] = {
    {D3DFMT_R8G8B8, {32, DDPF_RGB, 0, 24, 0xFF0000, 0xFF00, 0xFF, 0}},
    {D3DFMT_A8R8G8B8, {32, DDPF_ALPHAPIXELS | DDPF_RGB, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000}},
    {D3DFMT_X8R8G8B8, {32, DDPF_RGB, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0}},
    {D3DFMT_R5G6B5, {32, DDPF_RGB, 0, 16, 0xF800, 0x7E0, 0x1F, 0}},
    {D3DFMT_X1R5G5B5, {32, DDPF_RGB, 0, 16, 0x7C00, 0x3E0, 0x1F, 0}},
    {D3DFMT_A8P8, {32, DDPF_ALPHAPIXELS | DDPF_PALETTEINDEXED8, 0, 16, 0, 0, 0, 0xFF00}},
    {D3DFMT_P8, {32, DDPF_PALETTEINDEXED8, 0, 8, 0, 0, 0, 0}},
    {D3DFMT_A1R5G5B5, {32, DDPF_ALPHAPIXELS | DDPF_RGB, 0, 16, 0x7C00, 0x3E0, 0x1F, 0x8000}},
    {D3DFMT_A4R4G4B4, {32, DDPF_ALPHAPIXELS | DDPF_RGB, 0, 16, 0xF00, 0xF0, 0xF, 0xF000}},
    {D3DFMT_R3G3B2, {32, DDPF_RGB, 0, 8, 0xE0, 0x1C, 0x3, 0}},
    {D3DFMT_A8, {32, DDPF_ALPHA, 0, 8, 0, 0, 0, 0xFF}},
    {D3DFMT_A8R3G3B2, {32, DDPF_ALPHAPIXELS | DDPF_RGB, 0, 16, 0xE0, 0x1C, 0x3, 0xFF00}},
    {D3DFMT_X4R4G4B4, {32, DDPF_RGB, 0, 16, 0xF00, 0xF0, 0xF, 0}},
    {D3DFMT_A2B10G10R10,
     {32, DDPF_ALPHAPIXELS | DDPF_RGB, 0, 32, 0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000}},
    {D3DFMT_G16R16, {32, DDPF_RGB, 0, 32, 0xFFFF, 0xFFFF0000, 0, 0}},
    {D3DFMT_L8, {32, DDPF_LUMINANCE, 0, 0, 0xFF, 0, 0, 0}},
    {D3DFMT_A8L8, {32, DDPF_ALPHAPIXELS | DDPF_LUMINANCE, 0, 0, 0xFF, 0, 0, 0xFF00}},
    {D3DFMT_A4L4, {32, DDPF_ALPHAPIXELS | DDPF_LUMINANCE, 0, 0, 0xF, 0, 0, 0xF0}},
    {D3DFMT_V8U8, {32, DDPF_BUMPDUDV, 0, 16, 0xFF, 0xFF00, 0, 0}},
    {D3DFMT_L6V5U5, {32, DDPF_BUMPLUMINANCE, 0, 16, 0x1F, 0x3E0, 0xFC00, 0}},
    {D3DFMT_X8L8V8U8, {32, DDPF_BUMPLUMINANCE, 0, 32, 0xFF, 0xFF00, 0xFF0000, 0}},
    {D3DFMT_Q8W8V8U8, {32, DDPF_BUMPDUDV, 0, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000}},
    {D3DFMT_V16U16, {32, DDPF_BUMPDUDV, 0, 32, 0xFFFF, 0xFFFF0000, 0, 0}},
    {D3DFMT_W11V11U10, {32, DDPF_BUMPDUDV, 0, 32, 0x3FF, 0x1FFC00, 0xFFE00000, 0}},
    {D3DFMT_A2W10V10U10,
     {32, DDPF_ALPHAPIXELS | DDPF_BUMPDUDV, 0, 32, 0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000}},
    {D3DFMT_UYVY, {32, DDPF_FOURCC, D3DFMT_UYVY, 0, 0, 0, 0, 0}},
    {D3DFMT_YUY2, {32, DDPF_FOURCC, D3DFMT_YUY2, 0, 0, 0, 0, 0}},
    {D3DFMT_DXT1, {32, DDPF_FOURCC, D3DFMT_DXT1, 0, 0, 0, 0, 0}},
    {D3DFMT_DXT2, {32, DDPF_FOURCC, D3DFMT_DXT2, 0, 0, 0, 0, 0}},
    {D3DFMT_DXT3, {32, DDPF_FOURCC, D3DFMT_DXT3, 0, 0, 0, 0, 0}},
    {D3DFMT_DXT4, {32, DDPF_FOURCC, D3DFMT_DXT4, 0, 0, 0, 0, 0}},
    {D3DFMT_DXT5, {32, DDPF_FOURCC, D3DFMT_DXT5, 0, 0, 0, 0, 0}},
    {D3DFMT_D16_LOCKABLE, {32, DDPF_ZBUFFER, 0, 16, 0, 0xFFFF, 0, 0}},
    {0, {}},
};

}  // namespace vellomir::dds
