// DDS files out: the surface description, the palette of the palettized formats, then every
// level tightly packed. The pixel-format descriptions written are exactly the ones the reader
// matches, so a written file always reads back as the format it was written in.
#include "texture/dds_writer.h"

#include <cstring>

#include "pixel/format_layout.h"

namespace vellomir {

namespace {

constexpr uint32_t kDdsSignature = 0x20534444;  // "DDS "
constexpr uint32_t kDescriptionBytes = 124;
constexpr uint32_t kPixelFormatBytes = 32;
constexpr uint32_t kHeaderBytes = 4 + kDescriptionBytes;
constexpr uint32_t kPaletteBytes = 1024;
constexpr uint32_t kMaxLevels = 32;
constexpr uint64_t kMaxFileBytes = 0xFFFFFFFFu;

// Description flags: caps, height, width and pixel format are always valid; then either the
// pitch of an uncompressed level 0 or the byte size of a compressed one, and the level count
// when there is more than one.
constexpr uint32_t DDSD_CAPS = 0x1;
constexpr uint32_t DDSD_HEIGHT = 0x2;
constexpr uint32_t DDSD_WIDTH = 0x4;
constexpr uint32_t DDSD_PITCH = 0x8;
constexpr uint32_t DDSD_PIXELFORMAT = 0x1000;
constexpr uint32_t DDSD_MIPMAPCOUNT = 0x20000;
constexpr uint32_t DDSD_LINEARSIZE = 0x80000;
constexpr uint32_t DDSCAPS_COMPLEX = 0x8;
constexpr uint32_t DDSCAPS_TEXTURE = 0x1000;
constexpr uint32_t DDSCAPS_MIPMAP = 0x400000;

constexpr uint32_t DDPF_ALPHAPIXELS = 0x1;
constexpr uint32_t DDPF_ALPHA = 0x2;
constexpr uint32_t DDPF_FOURCC = 0x4;
constexpr uint32_t DDPF_PALETTEINDEXED8 = 0x20;
constexpr uint32_t DDPF_RGB = 0x40;
constexpr uint32_t DDPF_ZBUFFER = 0x400;
constexpr uint32_t DDPF_LUMINANCE = 0x20000;
constexpr uint32_t DDPF_BUMPLUMINANCE = 0x40000;
constexpr uint32_t DDPF_BUMPDUDV = 0x80000;

struct PixelFormatRow {
  uint32_t format;
  uint32_t flags, fourCC, bitCount, redMask, greenMask, blueMask, alphaMask;
};

constexpr PixelFormatRow kPixelFormats[] = {
    {D3DFMT_R8G8B8, DDPF_RGB, 0, 24, 0xFF0000, 0xFF00, 0xFF, 0},
    {D3DFMT_A8R8G8B8, DDPF_ALPHAPIXELS | DDPF_RGB, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000},
    {D3DFMT_X8R8G8B8, DDPF_RGB, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0},
    {D3DFMT_R5G6B5, DDPF_RGB, 0, 16, 0xF800, 0x7E0, 0x1F, 0},
    {D3DFMT_X1R5G5B5, DDPF_RGB, 0, 16, 0x7C00, 0x3E0, 0x1F, 0},
    {D3DFMT_A8P8, DDPF_ALPHAPIXELS | DDPF_PALETTEINDEXED8, 0, 16, 0, 0, 0, 0xFF00},
    {D3DFMT_P8, DDPF_PALETTEINDEXED8, 0, 8, 0, 0, 0, 0},
    {D3DFMT_A1R5G5B5, DDPF_ALPHAPIXELS | DDPF_RGB, 0, 16, 0x7C00, 0x3E0, 0x1F, 0x8000},
    {D3DFMT_A4R4G4B4, DDPF_ALPHAPIXELS | DDPF_RGB, 0, 16, 0xF00, 0xF0, 0xF, 0xF000},
    {D3DFMT_R3G3B2, DDPF_RGB, 0, 8, 0xE0, 0x1C, 0x3, 0},
    {D3DFMT_A8, DDPF_ALPHA, 0, 8, 0, 0, 0, 0xFF},
    {D3DFMT_A8R3G3B2, DDPF_ALPHAPIXELS | DDPF_RGB, 0, 16, 0xE0, 0x1C, 0x3, 0xFF00},
    {D3DFMT_X4R4G4B4, DDPF_RGB, 0, 16, 0xF00, 0xF0, 0xF, 0},
    // Red in the high bits, as the reader expects for this format.
    {D3DFMT_A2B10G10R10, DDPF_ALPHAPIXELS | DDPF_RGB, 0, 32, 0x3FF00000, 0xFFC00, 0x3FF,
     0xC0000000},
    {D3DFMT_G16R16, DDPF_RGB, 0, 32, 0xFFFF, 0xFFFF0000, 0, 0},
    {D3DFMT_L8, DDPF_LUMINANCE, 0, 8, 0xFF, 0, 0, 0},
    {D3DFMT_A8L8, DDPF_ALPHAPIXELS | DDPF_LUMINANCE, 0, 16, 0xFF, 0, 0, 0xFF00},
    {D3DFMT_A4L4, DDPF_ALPHAPIXELS | DDPF_LUMINANCE, 0, 8, 0xF, 0, 0, 0xF0},
    {D3DFMT_V8U8, DDPF_BUMPDUDV, 0, 16, 0xFF, 0xFF00, 0, 0},
    {D3DFMT_L6V5U5, DDPF_BUMPLUMINANCE, 0, 16, 0x1F, 0x3E0, 0xFC00, 0},
    {D3DFMT_X8L8V8U8, DDPF_BUMPLUMINANCE, 0, 32, 0xFF, 0xFF00, 0xFF0000, 0},
    {D3DFMT_Q8W8V8U8, DDPF_BUMPDUDV, 0, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000},
    {D3DFMT_V16U16, DDPF_BUMPDUDV, 0, 32, 0xFFFF, 0xFFFF0000, 0, 0},
    {D3DFMT_W11V11U10, DDPF_BUMPDUDV, 0, 32, 0x3FF, 0x1FFC00, 0xFFE00000, 0},
    {D3DFMT_A2W10V10U10, DDPF_ALPHAPIXELS | DDPF_BUMPDUDV, 0, 32, 0x3FF00000, 0xFFC00, 0x3FF,
     0xC0000000},
    {D3DFMT_UYVY, DDPF_FOURCC, D3DFMT_UYVY, 0, 0, 0, 0, 0},
    {D3DFMT_YUY2, DDPF_FOURCC, D3DFMT_YUY2, 0, 0, 0, 0, 0},
    {D3DFMT_DXT1, DDPF_FOURCC, D3DFMT_DXT1, 0, 0, 0, 0, 0},
    {D3DFMT_DXT2, DDPF_FOURCC, D3DFMT_DXT2, 0, 0, 0, 0, 0},
    {D3DFMT_DXT3, DDPF_FOURCC, D3DFMT_DXT3, 0, 0, 0, 0, 0},
    {D3DFMT_DXT4, DDPF_FOURCC, D3DFMT_DXT4, 0, 0, 0, 0, 0},
    {D3DFMT_DXT5, DDPF_FOURCC, D3DFMT_DXT5, 0, 0, 0, 0, 0},
    {D3DFMT_D16_LOCKABLE, DDPF_ZBUFFER, 0, 16, 0, 0xFFFF, 0, 0},
};

const PixelFormatRow* FindRow(uint32_t format) {
  for (const PixelFormatRow& row : kPixelFormats)
    if (row.format == format) return &row;
  return nullptr;
}

bool IsPalettized(uint32_t format) { return format == D3DFMT_P8 || format == D3DFMT_A8P8; }

uint32_t LevelExtent(uint32_t size, uint32_t level) {
  const uint32_t v = size >> level;
  return v ? v : 1;
}

// Sizes of level `level`, tightly packed; false when it cannot be laid out within the limit.
bool PackedLevel(uint32_t format, uint32_t width, uint32_t height, uint32_t level,
                 LevelSizes* out) {
  return ComputeLevelSizes(format, LevelExtent(width, level), LevelExtent(height, level), 1, 1,
                           kMaxFileBytes, out);
}

void Put32(uint8_t* at, uint32_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
  at[2] = static_cast<uint8_t>(value >> 16);
  at[3] = static_cast<uint8_t>(value >> 24);
}

}  // namespace

uint64_t DdsFileSize(uint32_t format, uint32_t width, uint32_t height, uint32_t levelCount) {
  if (!FindRow(format) || width == 0 || height == 0 || levelCount == 0 || levelCount > kMaxLevels)
    return 0;
  uint64_t total = kHeaderBytes + (IsPalettized(format) ? kPaletteBytes : 0);
  for (uint32_t level = 0; level < levelCount; ++level) {
    LevelSizes sizes;
    if (!PackedLevel(format, width, height, level, &sizes)) return 0;
    total += sizes.bytes;
    if (total > kMaxFileBytes) return 0;
  }
  return total;
}

HRESULT WriteDds(void* file, uint64_t fileSize, uint32_t format, uint32_t width, uint32_t height,
                 uint32_t levelCount, const DdsLevelSource* levels, const PALETTEENTRY* palette) {
  const PixelFormatRow* row = FindRow(format);
  if (!file || !levels || !row || (IsPalettized(format) && !palette)) return D3DERR_INVALIDCALL;
  const uint64_t needed = DdsFileSize(format, width, height, levelCount);
  if (needed == 0 || needed != fileSize) return D3DERR_INVALIDCALL;
  for (uint32_t level = 0; level < levelCount; ++level)
    if (!levels[level].bits) return D3DERR_INVALIDCALL;

  LevelSizes top;
  PackedLevel(format, width, height, 0, &top);
  const bool compressed = IsBlockCompressedFormat(format);

  uint8_t* out = static_cast<uint8_t*>(file);
  std::memset(out, 0, kHeaderBytes);
  Put32(out + 0, kDdsSignature);
  Put32(out + 4, kDescriptionBytes);
  Put32(out + 8, DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT |
                     (compressed ? DDSD_LINEARSIZE : DDSD_PITCH) |
                     (levelCount > 1 ? DDSD_MIPMAPCOUNT : 0));
  Put32(out + 12, height);
  Put32(out + 16, width);
  Put32(out + 20, static_cast<uint32_t>(compressed ? top.bytes : top.rowPitch));
  Put32(out + 28, levelCount);
  Put32(out + 76, kPixelFormatBytes);
  Put32(out + 80, row->flags);
  Put32(out + 84, row->fourCC);
  Put32(out + 88, row->bitCount);
  Put32(out + 92, row->redMask);
  Put32(out + 96, row->greenMask);
  Put32(out + 100, row->blueMask);
  Put32(out + 104, row->alphaMask);
  Put32(out + 108, DDSCAPS_TEXTURE | (levelCount > 1 ? DDSCAPS_COMPLEX | DDSCAPS_MIPMAP : 0));

  uint8_t* at = out + kHeaderBytes;
  if (IsPalettized(format)) {
    static_assert(sizeof(PALETTEENTRY) * 256 == kPaletteBytes);
    std::memcpy(at, palette, kPaletteBytes);
    at += kPaletteBytes;
  }
  for (uint32_t level = 0; level < levelCount; ++level) {
    LevelSizes sizes;
    PackedLevel(format, width, height, level, &sizes);
    const uint8_t* source = static_cast<const uint8_t*>(levels[level].bits);
    for (uint64_t r = 0; r < sizes.rows; ++r) {
      std::memcpy(at, source + r * levels[level].rowPitch, sizes.rowPitch);
      at += sizes.rowPitch;
    }
  }
  return D3D_OK;
}

}  // namespace vellomir
