/*
 * Builds row codecs from an ImageDesc and carries out the policies every format shares.
 * CreatePixelCodec finds the format's maker in kFactory. The maker builds a concrete codec through
 * the protected PixelCodec constructor, which copies the desc, moves bits to the region when the
 * format has a pixel size, and fills the float palette. For a keyed region, PrepareColorKey then
 * reduces the key. Before any row is encoded, the destination's PrepareRangeConversion takes the
 * source codec; after that, ConvertRange maps each incoming row into this codec's range, and
 * ApplyColorKey blanks keyed pixels of a decoded row.
 */
#include "pixel/pixel_codec.h"

#include <cstring>

#include "base/allocation.h"
#include "base/memory_limits.h"
#include "pixel/codec_support.h"
#include "pixel/dxt_codec.h"
#include "pixel/format_table.h"

namespace vellomir {

// Every threshold is 0.5, so adding it before rounding down rounds to nearest: 0.3 in a 5-bit
// field is 9.3 + 0.5, floored to 9.
const float FlatDitherTable[4][8] = {
    {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f},
    {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f},
    {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f},
    {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f},
};

// Thresholds in 1/32 steps; every 2x2 neighbourhood averages about one half.
const float OrderedDitherTable[4][8] = {
    {0.96875f, 0.46875f, 0.84375f, 0.34375f, 0.96875f, 0.46875f, 0.84375f, 0.34375f},
    {0.21875f, 0.71875f, 0.09375f, 0.59375f, 0.21875f, 0.71875f, 0.09375f, 0.59375f},
    {0.78125f, 0.28125f, 0.90625f, 0.40625f, 0.78125f, 0.28125f, 0.90625f, 0.40625f},
    {0.03125f, 0.53125f, 0.15625f, 0.65625f, 0.03125f, 0.53125f, 0.15625f, 0.65625f},
};

// Copies the desc into the shared fields. width, height and depth come from the region, not the
// whole image, and sourceRange starts at 0, so EncodeRow does no range conversion until
// PrepareRangeConversion sets it.
PixelCodec::PixelCodec(const ImageDesc& desc, uint32_t bitsPerPixel, ChannelRange codecRange)
    : format(desc.format),
      range(codecRange),
      rebased(bitsPerPixel != 0),
      colorKey(desc.colorKey),
      palettized(desc.format == D3DFMT_P8 || desc.format == D3DFMT_A8P8),
      bits(static_cast<uint8_t*>(desc.bits)),
      keyColor{0, 0, 0, 0},
      ditherTable(desc.dither != 0 ? OrderedDitherTable : FlatDitherTable),
      palette{},
      box(desc.region),
      sourceRange(static_cast<ChannelRange>(0)),
      rowPitch(desc.rowPitch),
      slicePitch(desc.slicePitch),
      width(desc.region.Right - desc.region.Left),
      height(desc.region.Bottom - desc.region.Top),
      depth(desc.region.Back - desc.region.Front),
      bytesPerRow(0),
      bytesPerPixel(bitsPerPixel / 8) {
  if (colorKey != 0) {
    // The top byte is alpha: key 0xFF804020 becomes r 128/255, g 64/255, b 32/255, a 1. A key
    // whose alpha byte is 0 is still active as long as some other byte is nonzero.
    keyColor = {static_cast<float>((colorKey >> 16) & 0xFF) * codec::kInv255,
                static_cast<float>((colorKey >> 8) & 0xFF) * codec::kInv255,
                static_cast<float>(colorKey & 0xFF) * codec::kInv255,
                static_cast<float>(colorKey >> 24) * codec::kInv255};
  }
  if (palettized) {
    for (int i = 0; i < 256; ++i) {
      if (desc.palette != nullptr) {
        const PALETTEENTRY& e = desc.palette[i];
        palette[i] = {e.peRed * codec::kInv255, e.peGreen * codec::kInv255,
                      e.peBlue * codec::kInv255, e.peFlags * codec::kInv255};
      } else {
        // Without a palette, each of the 256 indices decodes to opaque white.
        palette[i] = {1, 1, 1, 1};
      }
    }
  }
  bytesPerRow = bytesPerPixel * width;
  if (rebased) {
    // A null bits stays null; only a real pointer is moved.
    if (bits != nullptr) {
      // Moves bits to the region's first pixel: 4 bytes per pixel, Left 2, Top 3, Front 0 and
      // rowPitch 64 give 2*4 + 3*64 = 200 bytes.
      bits += static_cast<size_t>(bytesPerPixel) * desc.region.Left +
              static_cast<size_t>(rowPitch) * desc.region.Top +
              static_cast<size_t>(slicePitch) * desc.region.Front;
    }
    box = {0, 0, width, height, 0, depth};
  }
}

PixelCodec::~PixelCodec() = default;

void PixelCodec::DecodeRow(uint32_t, uint32_t, FloatColor*) {}
void PixelCodec::EncodeRow(uint32_t, uint32_t, const FloatColor*) {}

void PixelCodec::PrepareColorKey() {
  // Round-trip the key through this format's own encoder and decoder, one pixel in a scratch
  // buffer, so it becomes bit-for-bit what a decoded pixel of that colour is.
  alignas(16) uint8_t scratch[16] = {};  // one pixel of the widest format (four floats)
  // Saves every field the one-pixel round trip overrides, so the codec is exactly as before once
  // this returns.
  const uint32_t savedWidth = width;
  const uint32_t savedBytesPerRow = bytesPerRow;
  uint8_t* const savedBits = bits;
  const float(*const savedDither)[8] = ditherTable;
  const uint32_t savedKey = colorKey;
  // The key is already brought into this codec's range below; a conversion prepared for a
  // source must not be applied to it a second time.
  const ChannelRange savedSourceRange = sourceRange;

  // One pixel in scratch, with flat dithering, the key off and no range conversion. The encoder
  // then rounds the key to the nearest code, and the decoder does not blank the very key it
  // produces.
  width = 1;
  bytesPerRow = bytesPerPixel;
  bits = scratch;
  ditherTable = FlatDitherTable;
  colorKey = 0;
  sourceRange = static_cast<ChannelRange>(0);

  // keyColor was built in [0, 1], but a signed codec decodes into its own range, so the key is
  // moved there first: red 0.75 becomes 0.5 for SignedRgb.
  if (range != Unsigned) keyColor = ConvertColorRange(keyColor, Unsigned, range);
  FloatColor key = keyColor;
  EncodeRow(0, 0, &key);
  DecodeRow(0, 0, &key);
  // keyColor now holds the quantised colour the format really decodes to, not the exact byte value
  // the caller gave.
  keyColor = key;

  width = savedWidth;
  bytesPerRow = savedBytesPerRow;
  bits = savedBits;
  ditherTable = savedDither;
  colorKey = savedKey;
  sourceRange = savedSourceRange;
}

HRESULT PixelCodec::PrepareRangeConversion(const PixelCodec& source) {
  // A clamp is needed only when a float format's rows, which may hold any value, go into a bounded
  // codec.
  const bool clamp = source.unboundedValues && !unboundedValues;
  // Nothing to do: sourceRange stays 0, so EncodeRow takes rows as they come, and no buffer is
  // allocated.
  if (source.range == range && !clamp) return S_OK;
  // One row of this codec: counted in the codecs' quarter of the working allowance.
  if (uint64_t{width} * sizeof(FloatColor) > GetMemoryLimits().maxWorkingBytes / 4)
    return E_OUTOFMEMORY;
  // The limit test before this is done in 64 bits, so a huge width fails it instead of wrapping
  // around.
  std::unique_ptr<FloatColor[]> buffer = AllocateArray<FloatColor>(width);
  if (!buffer) return E_OUTOFMEMORY;
  // Fields change only after the allocation succeeded, so on E_OUTOFMEMORY the codec is left
  // untouched.
  conversionBuffer = std::move(buffer);
  sourceRange = source.range;  // equal ranges convert as a copy, then clamp
  clampToRange = clamp;
  return S_OK;
}

FloatColor ConvertColorRange(const FloatColor& c, ChannelRange from, ChannelRange to) {
  // Linear maps between [0, 1] and [-1, 1]: toUnsigned(-1) is 0 and toUnsigned(0) is 0.5;
  // toSigned(0.75) is 0.5.
  const auto toUnsigned = [](float x) { return (x + 1.0f) * 0.5f; };
  const auto toSigned = [](float x) { return x * 2.0f - 1.0f; };
  FloatColor out = c;
  if (from == to) return out;
  // r, g and b are mapped whenever exactly one side is Unsigned. Alpha is mapped only when exactly
  // one side is SignedRgba, the only range with signed alpha.
  switch (to) {
    case Unsigned:
      out.r = toUnsigned(c.r);
      out.g = toUnsigned(c.g);
      out.b = toUnsigned(c.b);
      if (from == SignedRgba) out.a = toUnsigned(c.a);
      break;
    case SignedRgb:
      if (from == Unsigned) {
        out.r = toSigned(c.r);
        out.g = toSigned(c.g);
        out.b = toSigned(c.b);
      } else {  // SignedRgba: only alpha leaves the signed range
        out.a = toUnsigned(c.a);
      }
      break;
    case SignedRgba:
      if (from == Unsigned) {
        out.r = toSigned(c.r);
        out.g = toSigned(c.g);
        out.b = toSigned(c.b);
      }
      out.a = toSigned(c.a);
      break;
  }
  return out;
}

const FloatColor* PixelCodec::ConvertRange(const FloatColor* row) {
  FloatColor* out = conversionBuffer.get();
  // Reads width entries of row and writes the same count into conversionBuffer; the caller's row
  // is left unchanged, as EncodeRow promises.
  const uint32_t n = width;
  const ChannelRange from = sourceRange;
  const ChannelRange to = range;
  for (uint32_t x = 0; x < n; ++x) out[x] = ConvertColorRange(row[x], from, to);
  if (clampToRange) {
    // Comparisons written so that NaN fails both and lands on the low end.
    const auto clamp = [](float v, float low) { return v >= low ? (v <= 1.0f ? v : 1.0f) : low; };
    // The low bound of r, g and b is -1 unless the range is Unsigned, and alpha's is -1 only in
    // SignedRgba. The high bound is always 1, so in Unsigned 2.5 becomes 1 and -3 becomes 0.
    const float lowRgb = to == Unsigned ? 0.0f : -1.0f;
    const float lowAlpha = to == SignedRgba ? -1.0f : 0.0f;
    for (uint32_t x = 0; x < n; ++x) {
      FloatColor& c = out[x];
      c = {clamp(c.r, lowRgb), clamp(c.g, lowRgb), clamp(c.b, lowRgb), clamp(c.a, lowAlpha)};
    }
  }
  return out;
}

void PixelCodec::ApplyColorKey(FloatColor* row) const {
  // The match is exact, which is why PrepareColorKey turns keyColor into a decoded value. A NaN
  // channel never compares equal, so such a pixel is never keyed.
  const FloatColor k = keyColor;
  const uint32_t n = width;
  for (uint32_t x = 0; x < n; ++x) {
    FloatColor& c = row[x];
    if (c.r == k.r && c.g == k.g && c.b == k.b && c.a == k.a) c = {0, 0, 0, 0};
  }
}

namespace {

// One named maker serves every block format, so HasPixelCodec can tell those rows apart by
// comparing the pointer.
constexpr CodecMaker kDxtMaker = MakeDxtCodec;

struct FactoryRow {
  uint32_t format;
  CodecMaker make;
};

// Searched from the front, and the first matching format wins. D3DFMT_D16_LOCKABLE and FMT_L16
// share the L16 maker.
constexpr FactoryRow kFactory[] = {
    {D3DFMT_R8G8B8, MakeR8G8B8Codec},
    {D3DFMT_A8R8G8B8, MakeA8R8G8B8Codec},
    {D3DFMT_X8R8G8B8, MakeX8R8G8B8Codec},
    {D3DFMT_R5G6B5, MakeR5G6B5Codec},
    {D3DFMT_X1R5G5B5, MakeX1R5G5B5Codec},
    {D3DFMT_A1R5G5B5, MakeA1R5G5B5Codec},
    {D3DFMT_A4R4G4B4, MakeA4R4G4B4Codec},
    {D3DFMT_A8R3G3B2, MakeA8R3G3B2Codec},
    {D3DFMT_X4R4G4B4, MakeX4R4G4B4Codec},
    {D3DFMT_A8P8, MakeA8P8Codec},
    {D3DFMT_A8L8, MakeA8L8Codec},
    {D3DFMT_R3G3B2, MakeR3G3B2Codec},
    {D3DFMT_A8, MakeA8Codec},
    {D3DFMT_P8, MakeP8Codec},
    {D3DFMT_L8, MakeL8Codec},
    {D3DFMT_A4L4, MakeA4L4Codec},
    {D3DFMT_A2B10G10R10, MakeA2B10G10R10Codec},
    {D3DFMT_G16R16, MakeG16R16Codec},
    {D3DFMT_V8U8, MakeV8U8Codec},
    {D3DFMT_L6V5U5, MakeL6V5U5Codec},
    {D3DFMT_X8L8V8U8, MakeX8L8V8U8Codec},
    {D3DFMT_V16U16, MakeV16U16Codec},
    {D3DFMT_W11V11U10, MakeW11V11U10Codec},
    {D3DFMT_A2W10V10U10, MakeA2W10V10U10Codec},
    {D3DFMT_Q8W8V8U8, MakeQ8W8V8U8Codec},
    {D3DFMT_D16_LOCKABLE, MakeL16Codec},
    {FMT_L16, MakeL16Codec},
    {FMT_A16L16, MakeA16L16Codec},
    {FMT_R16G16B16, MakeR16G16B16Codec},
    {FMT_A16R16G16B16, MakeA16R16G16B16Codec},
    {D3DFMT_DXT1, kDxtMaker},
    {D3DFMT_DXT2, kDxtMaker},
    {D3DFMT_DXT3, kDxtMaker},
    {D3DFMT_DXT4, kDxtMaker},
    {D3DFMT_DXT5, kDxtMaker},
    {FMT_BC4U, kDxtMaker},
    {FMT_BC4S, kDxtMaker},
    {FMT_BC5U, kDxtMaker},
    {FMT_BC5S, kDxtMaker},
    {FMT_BC6HU, kDxtMaker},
    {FMT_BC6HS, kDxtMaker},
    {FMT_BC7, kDxtMaker},
    {D3DFMT_UYVY, MakeYuvCodec},
    {D3DFMT_YUY2, MakeYuvCodec},
    // Uncompressed formats of today's texture files.
    {FMT_A8B8G8R8, MakeA8B8G8R8Codec},
    {FMT_A16B16G16R16, MakeA16B16G16R16Codec},
    {FMT_R8, MakeR8Codec},
    {FMT_R8G8, MakeR8G8Codec},
    {FMT_R16, MakeR16Codec},
    {FMT_R16F, MakeR16FCodec},
    {FMT_G16R16F, MakeG16R16FCodec},
    {FMT_A16B16G16R16F, MakeA16B16G16R16FCodec},
    {FMT_R32F, MakeR32FCodec},
    {FMT_G32R32F, MakeG32R32FCodec},
    {FMT_A32B32G32R32F, MakeA32B32G32R32FCodec},
    {FMT_R11G11B10F, MakeR11G11B10FCodec},
    {FMT_R9G9B9E5, MakeR9G9B9E5Codec},
};

}  // namespace

bool HasPixelCodec(uint32_t format) {
  // The block codec serves the formats whose block functions are in its table.
  for (const FactoryRow& row : kFactory)
    if (row.format == format)
      return row.make == kDxtMaker ? FindBlockFormat(format) != nullptr : row.make != nullptr;
  // A format absent from kFactory has no codec.
  return false;
}

std::unique_ptr<PixelCodec> CreatePixelCodec(const ImageDesc& desc) {
  for (const FactoryRow& row : kFactory) {
    if (row.format != desc.format) continue;
    // A row without a maker ends the search with null rather than looking further.
    if (row.make == nullptr) return nullptr;
    std::unique_ptr<PixelCodec> codec = row.make(desc);
    // A null from the maker is returned as it is; PrepareColorKey runs only on a built codec with
    // a nonzero key.
    if (codec && desc.colorKey != 0) codec->PrepareColorKey();
    return codec;
  }
  return nullptr;
}

}  // namespace vellomir
