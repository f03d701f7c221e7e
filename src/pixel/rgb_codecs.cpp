// Codecs of the packed RGB formats (unsigned, with or without alpha).
#include "pixel/codec_support.h"

namespace vellomir {
namespace {

using namespace codec;

// A code as the unsigned bits that are shifted into place.
inline uint32_t W(int32_t code) { return static_cast<uint32_t>(code); }

// Threshold-free building blocks, so each format reads like its layout.
inline float F(uint32_t code, float inv) { return static_cast<float>(code) * inv; }
// A short name for EncodeUnsigned; t is this pixel's dither threshold.
inline uint32_t U(float v, float scale, float t) { return EncodeUnsigned(v, scale, t); }

#if defined(__SSE2__)
using namespace codec::vector;

// Four B, G, R, X/A pixels to colours; keep and alpha select whether the fourth byte is
// alpha (all kept, no alpha added) or ignored (alpha becomes 1).
inline void DecodeBgrx4(const uint8_t* p, FloatColor* out, __m128 keep, __m128 alpha) {
  // Sixteen bytes hold four pixels. Two unpack steps widen each byte to a 32-bit lane, leaving
  // bytes[i] as the B, G, R, X of pixel i.
  const __m128i zero = _mm_setzero_si128();
  const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i lo = _mm_unpacklo_epi8(px, zero);
  const __m128i hi = _mm_unpackhi_epi8(px, zero);
  const __m128i bytes[4] = {_mm_unpacklo_epi16(lo, zero), _mm_unpackhi_epi16(lo, zero),
                            _mm_unpacklo_epi16(hi, zero), _mm_unpackhi_epi16(hi, zero)};
  for (int i = 0; i < 4; ++i) {
    // _MM_SHUFFLE(3, 0, 1, 2) swaps lanes 0 and 2, turning B, G, R, X into FloatColor's R, G, B, X
    // order.
    const __m128i rgba = _mm_shuffle_epi32(bytes[i], _MM_SHUFFLE(3, 0, 1, 2));
    const __m128 v = _mm_mul_ps(_mm_cvtepi32_ps(rgba), _mm_set1_ps(kInv255));
    // keep decides whether the fourth lane survives, and alpha is ORed in; the callers pair an
    // all-ones keep with NoAlpha to keep a real alpha byte, and KeepRgb with AlphaOne to force
    // alpha 1.
    _mm_storeu_ps(&out[i].r, _mm_or_ps(_mm_and_ps(v, keep), alpha));
  }
}

// Four 8-bit codes at p as four float lanes times inv.
inline __m128 Bytes4(const uint8_t* p, float inv) {
  const __m128i zero = _mm_setzero_si128();
  // Only the four bytes at p are read, widened to four 32-bit lanes.
  const __m128i b = _mm_unpacklo_epi16(
      _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(Load32(p))), zero), zero);
  return _mm_mul_ps(_mm_cvtepi32_ps(b), _mm_set1_ps(inv));
}

// A mask with every bit set, for a fourth byte that is real alpha.
inline __m128 AllLanes() { return _mm_castsi128_ps(_mm_set1_epi32(-1)); }
#endif

// 3 bytes in memory order B, G, R.
struct R8G8B8 {
  // 24 bits, so three bytes per pixel, the codec's byte stride.
  static constexpr uint32_t kBits = 24;
  static constexpr ChannelRange kRange = Unsigned;
  static FloatColor Decode(const uint8_t* p) {
    // Memory order is B, G, R, so p[2] is red.
    return {F(p[2], kInv255), F(p[1], kInv255), F(p[0], kInv255), 1.0f};
  }
  static void Encode(uint8_t* p, const FloatColor& c, float t) {
    // Alpha's scale is 0 because the format stores no alpha; only three bytes are written.
    const ChannelCodes k = EncodeChannels(c, 255.0f, 255.0f, 255.0f, 0.0f, t);
    p[0] = static_cast<uint8_t>(k.b);
    p[1] = static_cast<uint8_t>(k.g);
    p[2] = static_cast<uint8_t>(k.r);
  }
#if defined(__SSE2__)
  static void DecodeVector4(const uint8_t* p, FloatColor* out) {
    // Twelve bytes, read without touching the byte after them, widened to 16-bit lanes:
    // lo = b0 g0 r0 b1 g1 r1 b2 g2, hi = r2 b3 g3 r3.
    const __m128i zero = _mm_setzero_si128();
    const __m128i lo =
        _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), zero);
    const __m128i hi = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(Load32(p + 8))), zero);
    // Pixel 0 is lanes 0-2 of lo. Shifting 6 bytes (3 lanes) gives pixel 1. Pixel 2 is lo's lanes
    // 6-7 moved down and joined by r2 from hi's lane 0, moved up to lane 2. Shifting hi by one
    // lane gives pixel 3.
    const __m128i pixels[4] = {lo, _mm_srli_si128(lo, 6),
                               _mm_or_si128(_mm_srli_si128(lo, 12), _mm_slli_si128(hi, 4)),
                               _mm_srli_si128(hi, 2)};
    for (int i = 0; i < 4; ++i) {
      // Widening to 32 bits leaves a fourth lane holding the next pixel's byte (b1 for pixel 0);
      // the KeepRgb mask below drops it before alpha 1 is set.
      const __m128i bgr = _mm_unpacklo_epi16(pixels[i], zero);
      const __m128i rgb = _mm_shuffle_epi32(bgr, _MM_SHUFFLE(3, 0, 1, 2));
      const __m128 v = _mm_mul_ps(_mm_cvtepi32_ps(rgb), _mm_set1_ps(kInv255));
      _mm_storeu_ps(&out[i].r, _mm_or_ps(_mm_and_ps(v, KeepRgb()), AlphaOne()));
    }
  }
  static void EncodeVector4(uint8_t* p, const FloatColor* c, __m128 t) {
    // Each byte keeps the low 8 bits of its code, as the one-pixel rule's byte stores do.
    const Planes v = LoadPlanes(c);
    const __m128i byte = _mm_set1_epi32(0xFF);
    const __m128i words =
        _mm_or_si128(_mm_slli_epi32(_mm_and_si128(Codes(v.r, 255.0f, t), byte), 16),
                     _mm_or_si128(_mm_slli_epi32(_mm_and_si128(Codes(v.g, 255.0f, t), byte), 8),
                                  _mm_and_si128(Codes(v.b, 255.0f, t), byte)));
    // Each w[i] is 0x00RRGGBB. Copying its first three bytes on this little-endian target writes
    // B, G, R.
    alignas(16) uint32_t w[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(w), words);
    // Writes exactly twelve bytes, so nothing past the fourth pixel is written.
    for (int i = 0; i < 4; ++i, p += 3) std::memcpy(p, &w[i], 3);
  }
#endif
};

// B 0-7, G 8-15, R 16-23, A 24-31.
struct A8R8G8B8 {
  static constexpr uint32_t kBits = 32;
  static constexpr ChannelRange kRange = Unsigned;
  static FloatColor Decode(const uint8_t* p) {
    const uint32_t w = Load32(p);
    // Red is bits 16-23 and alpha the top byte: 0x80FF0000 decodes to red 1, alpha 128/255.
    return {F((w >> 16) & 0xFF, kInv255), F((w >> 8) & 0xFF, kInv255), F(w & 0xFF, kInv255),
            F(w >> 24, kInv255)};
  }
  static void Encode(uint8_t* p, const FloatColor& c, float t) {
    const ChannelCodes k = EncodeChannels(c, 255.0f, 255.0f, 255.0f, 255.0f, t);
    // W makes each code unsigned before the shift, so alpha << 24 never shifts into an int's sign
    // bit.
    Store32(p, (W(k.a) << 24) | (W(k.r) << 16) | (W(k.g) << 8) | W(k.b));
  }
#if defined(__SSE2__)
  static void DecodeVector4(const uint8_t* p, FloatColor* out) {
    // The all-ones mask with NoAlpha keeps the decoded alpha byte.
    DecodeBgrx4(p, out, AllLanes(), NoAlpha());
  }
  static void EncodeVector4(uint8_t* p, const FloatColor* c, __m128 t) {
    const Planes v = LoadPlanes(c);
    const __m128i w =
        _mm_or_si128(_mm_or_si128(_mm_slli_epi32(Codes(v.a, 255.0f, t), 24),
                                  _mm_slli_epi32(Codes(v.r, 255.0f, t), 16)),
                     _mm_or_si128(_mm_slli_epi32(Codes(v.g, 255.0f, t), 8), Codes(v.b, 255.0f, t)));
    // One unaligned 16-byte store covers exactly the four pixels.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), w);
  }
#endif
};

// B 0-7, G 8-15, R 16-23, bits 24-31 unused (written 0).
struct X8R8G8B8 {
  static constexpr uint32_t kBits = 32;
  static constexpr ChannelRange kRange = Unsigned;
  static FloatColor Decode(const uint8_t* p) {
    const uint32_t w = Load32(p);
    // The top byte is ignored, and alpha is always 1.
    return {F((w >> 16) & 0xFF, kInv255), F((w >> 8) & 0xFF, kInv255), F(w & 0xFF, kInv255), 1.0f};
  }
  static void Encode(uint8_t* p, const FloatColor& c, float t) {
    const ChannelCodes k = EncodeChannels(c, 255.0f, 255.0f, 255.0f, 0.0f, t);
    Store32(p, (W(k.r) << 16) | (W(k.g) << 8) | W(k.b));
  }
#if defined(__SSE2__)
  static void DecodeVector4(const uint8_t* p, FloatColor* out) {
    // The alpha lane is dropped and set to 1, as Decode does.
    DecodeBgrx4(p, out, KeepRgb(), AlphaOne());
  }
  static void EncodeVector4(uint8_t* p, const FloatColor* c, __m128 t) {
    const Planes v = LoadPlanes(c);
    const __m128i w =
        _mm_or_si128(_mm_slli_epi32(Codes(v.r, 255.0f, t), 16),
                     _mm_or_si128(_mm_slli_epi32(Codes(v.g, 255.0f, t), 8), Codes(v.b, 255.0f, t)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), w);
  }
#endif
};

// B 0-4, G 5-10, R 11-15.
struct R5G6B5 {
  static constexpr uint32_t kBits = 16;
  static constexpr ChannelRange kRange = Unsigned;
  static FloatColor Decode(const uint8_t* p) {
    const uint32_t w = Load16(p);
    // Green has 6 bits and so divides by 63: 0xFFFF decodes to white, 0x07E0 to pure green.
    return {F(w >> 11, kInv31), F((w >> 5) & 63, kInv63), F(w & 31, kInv31), 1.0f};
  }
  static void Encode(uint8_t* p, const FloatColor& c, float t) {
    // The scales 31, 63 and 31 match the 5-, 6- and 5-bit fields; alpha gets 0 because it is not
    // stored.
    const ChannelCodes k = EncodeChannels(c, 31.0f, 63.0f, 31.0f, 0.0f, t);
    Store16(p, (W(k.r) << 11) | (W(k.g) << 5) | W(k.b));
  }
#if defined(__SSE2__)
  static void DecodeVector4(const uint8_t* p, FloatColor* out) {
    // The masks leave the fields in place, so each scale folds in its shift: red's field reads as
    // code * 2048, and kInv31 / 2048 brings 0xF800 back to 1.
    Decode4x16(p, out, _mm_setr_epi32(0xF800, 0x07E0, 0x001F, 0),
               _mm_setr_ps(kInv31 / 2048.0f, kInv63 / 32.0f, kInv31, 0.0f), AlphaOne());
  }
  static void EncodeVector4(uint8_t* p, const FloatColor* c, __m128 t) {
    const Planes v = LoadPlanes(c);
    // As Encode: red from bit 11, green from bit 5, blue in the low bits.
    Store4x16(p, _mm_or_si128(
                     _mm_slli_epi32(Codes(v.r, 31.0f, t), 11),
                     _mm_or_si128(_mm_slli_epi32(Codes(v.g, 63.0f, t), 5), Codes(v.b, 31.0f, t))));
  }
#endif
};

// B 0-4, G 5-9, R 10-14, bit 15 unused (written 0).
struct X1R5G5B5 {
  static constexpr uint32_t kBits = 16;
  static constexpr ChannelRange kRange = Unsigned;
  static FloatColor Decode(const uint8_t* p) {
    const uint32_t w = Load16(p);
    // Bit 15 is never read, so either value decodes the same, as opaque.
    return {F((w >> 10) & 31, kInv31), F((w >> 5) & 31, kInv31), F(w & 31, kInv31), 1.0f};
  }
  static void Encode(uint8_t* p, const FloatColor& c, float t) {
    const ChannelCodes k = EncodeChannels(c, 31.0f, 31.0f, 31.0f, 0.0f, t);
    Store16(p, (W(k.r) << 10) | (W(k.g) << 5) | W(k.b));
  }
#if defined(__SSE2__)
  static void DecodeVector4(const uint8_t* p, FloatColor* out) {
    // The same scheme as R5G6B5 with fields at 10 and 5: red's mask 0x7C00 reads as code * 1024.
    Decode4x16(p, out, _mm_setr_epi32(0x7C00, 0x03E0, 0x001F, 0),
               _mm_setr_ps(kInv31 / 1024.0f, kInv31 / 32.0f, kInv31, 0.0f), AlphaOne());
  }
  static void EncodeVector4(uint8_t* p, const FloatColor* c, __m128 t) {
    const Planes v = LoadPlanes(c);
    Store4x16(p, _mm_or_si128(
                     _mm_slli_epi32(Codes(v.r, 31.0f, t), 10),
                     _mm_or_si128(_mm_slli_epi32(Codes(v.g, 31.0f, t), 5), Codes(v.b, 31.0f, t))));
  }
#endif
};

// B 0-4, G 5-9, R 10-14, A 15. Alpha is floor(a + t): without dithering 0.5 and above is opaque.
struct A1R5G5B5 {
  static constexpr uint32_t kBits = 16;
  static constexpr ChannelRange kRange = Unsigned;
  static FloatColor Decode(const uint8_t* p) {
    const uint32_t w = Load16(p);
    // The top bit is the whole alpha, 0 or 1, scaled by kInv1.
    return {F((w >> 10) & 31, kInv31), F((w >> 5) & 31, kInv31), F(w & 31, kInv31),
            F(w >> 15, kInv1)};
  }
  static void Encode(uint8_t* p, const FloatColor& c, float t) {
    // Alpha's scale of 1 yields a single bit; the colour fields use 31.
    const ChannelCodes k = EncodeChannels(c, 31.0f, 31.0f, 31.0f, 1.0f, t);
    Store16(p, (W(k.a) << 15) | (W(k.r) << 10) | (W(k.g) << 5) | W(k.b));
  }
#if defined(__SSE2__)
  static void DecodeVector4(const uint8_t* p, FloatColor* out) {
    // Alpha's mask 0x8000 leaves code * 32768, which its scale divides out.
    Decode4x16(p, out, _mm_setr_epi32(0x7C00, 0x03E0, 0x001F, 0x8000),
               _mm_setr_ps(kInv31 / 1024.0f, kInv31 / 32.0f, kInv31, kInv1 / 32768.0f), NoAlpha());
  }
  static void EncodeVector4(uint8_t* p, const FloatColor* c, __m128 t) {
    const Planes v = LoadPlanes(c);
    Store4x16(p, _mm_or_si128(
                     _mm_or_si128(_mm_slli_epi32(Codes(v.a, 1.0f, t), 15),
                                  _mm_slli_epi32(Codes(v.r, 31.0f, t), 10)),
                     _mm_or_si128(_mm_slli_epi32(Codes(v.g, 31.0f, t), 5), Codes(v.b, 31.0f, t))));
  }
#endif
};

// B 0-3, G 4-7, R 8-11, A 12-15.
struct A4R4G4B4 {
  static constexpr uint32_t kBits = 16;
  static constexpr ChannelRange kRange = Unsigned;
  static FloatColor Decode(const uint8_t* p) {
    const uint32_t w = Load16(p);
    // Each nibble is a 4-bit code: 0xF00F decodes to blue 1 and alpha 1, with red and green 0.
    return {F((w >> 8) & 15, kInv15), F((w >> 4) & 15, kInv15), F(w & 15, kInv15),
            F(w >> 12, kInv15)};
  }
  static void Encode(uint8_t* p, const FloatColor& c, float t) {
    const ChannelCodes k = EncodeChannels(c, 15.0f, 15.0f, 15.0f, 15.0f, t);
    Store16(p, (W(k.a) << 12) | (W(k.r) << 8) | (W(k.g) << 4) | W(k.b));
  }
#if defined(__SSE2__)
  static void DecodeVector4(const uint8_t* p, FloatColor* out) {
    // The same in-place scheme, with the shifts 256, 16 and 4096 folded into the scales.
    Decode4x16(p, out, _mm_setr_epi32(0x0F00, 0x00F0, 0x000F, 0xF000),
               _mm_setr_ps(kInv15 / 256.0f, kInv15 / 16.0f, kInv15, kInv15 / 4096.0f), NoAlpha());
  }
  static void EncodeVector4(uint8_t* p, const FloatColor* c, __m128 t) {
    const Planes v = LoadPlanes(c);
    Store4x16(p, _mm_or_si128(
                     _mm_or_si128(_mm_slli_epi32(Codes(v.a, 15.0f, t), 12),
                                  _mm_slli_epi32(Codes(v.r, 15.0f, t), 8)),
                     _mm_or_si128(_mm_slli_epi32(Codes(v.g, 15.0f, t), 4), Codes(v.b, 15.0f, t))));
  }
#endif
};

// B 0-3, G 4-7, R 8-11, bits 12-15 unused (written 0).
struct X4R4G4B4 {
  static constexpr uint32_t kBits = 16;
  static constexpr ChannelRange kRange = Unsigned;
  static FloatColor Decode(const uint8_t* p) {
    const uint32_t w = Load16(p);
    // The top nibble is ignored, and alpha is always 1.
    return {F((w >> 8) & 15, kInv15), F((w >> 4) & 15, kInv15), F(w & 15, kInv15), 1.0f};
  }
  static void Encode(uint8_t* p, const FloatColor& c, float t) {
    // Alpha's scale is 0; bits 12-15 stay 0.
    const ChannelCodes k = EncodeChannels(c, 15.0f, 15.0f, 15.0f, 0.0f, t);
    Store16(p, (W(k.r) << 8) | (W(k.g) << 4) | W(k.b));
  }
};

// B 0-1, G 2-4, R 5-7.
struct R3G3B2 {
  static constexpr uint32_t kBits = 8;
  static constexpr ChannelRange kRange = Unsigned;
  static FloatColor Decode(const uint8_t* p) {
    const uint32_t w = p[0];
    // Blue has 2 bits and divides by 3: 0xFF decodes to white, 0x03 to pure blue.
    return {F(w >> 5, kInv7), F((w >> 2) & 7, kInv7), F(w & 3, kInv3), 1.0f};
  }
  static void Encode(uint8_t* p, const FloatColor& c, float t) {
    // The scales 7, 7 and 3 match the 3-, 3- and 2-bit fields.
    const ChannelCodes k = EncodeChannels(c, 7.0f, 7.0f, 3.0f, 0.0f, t);
    p[0] = static_cast<uint8_t>((W(k.r) << 5) | (W(k.g) << 2) | W(k.b));
  }
};

// B 0-1, G 2-4, R 5-7, A 8-15.
struct A8R3G3B2 {
  static constexpr uint32_t kBits = 16;
  static constexpr ChannelRange kRange = Unsigned;
  static FloatColor Decode(const uint8_t* p) {
    const uint32_t w = Load16(p);
    // Red needs & 7 here because alpha lies in the byte above it.
    return {F((w >> 5) & 7, kInv7), F((w >> 2) & 7, kInv7), F(w & 3, kInv3), F(w >> 8, kInv255)};
  }
  static void Encode(uint8_t* p, const FloatColor& c, float t) {
    const ChannelCodes k = EncodeChannels(c, 7.0f, 7.0f, 3.0f, 255.0f, t);
    // Alpha's 8-bit code goes in the high byte, above the 3-3-2 colour byte.
    Store16(p, (W(k.a) << 8) | (W(k.r) << 5) | (W(k.g) << 2) | W(k.b));
  }
};

// Alpha only; decodes to black (not white) with that alpha.
struct A8 {
  static constexpr uint32_t kBits = 8;
  static constexpr ChannelRange kRange = Unsigned;
  // The colour channels stay 0, so an A8 source blitted into an RGB format comes out black.
  static FloatColor Decode(const uint8_t* p) { return {0.0f, 0.0f, 0.0f, F(p[0], kInv255)}; }
  static void Encode(uint8_t* p, const FloatColor& c, float t) {
    // Only alpha is encoded; the colour is dropped.
    p[0] = static_cast<uint8_t>(U(c.a, 255.0f, t));
  }
#if defined(__SSE2__)
  static void DecodeVector4(const uint8_t* p, FloatColor* out) {
    const __m128 a = Bytes4(p, kInv255);
    // Only the last lane, alpha, is kept; the others become 0.
    const __m128 alphaOnly = _mm_castsi128_ps(_mm_setr_epi32(0, 0, 0, -1));
    for (int i = 0; i < 4; ++i)
      _mm_storeu_ps(&out[i].r, _mm_and_ps(Broadcast(_mm_castps_si128(a), i), alphaOnly));
  }
  static void EncodeVector4(uint8_t* p, const FloatColor* c, __m128 t) {
    // One byte per pixel, from the four alphas.
    Store4x8(p, Codes(LoadPlanes(c).a, 255.0f, t));
  }
#endif
};

// R 0-9, G 10-19, B 20-29, A 30-31 (red in the low bits, unlike the other RGB layouts).
struct A2B10G10R10 {
  static constexpr uint32_t kBits = 32;
  static constexpr ChannelRange kRange = Unsigned;
  static FloatColor Decode(const uint8_t* p) {
    const uint32_t w = Load32(p);
    // Alpha is a 2-bit code: 3 decodes to 1 and 2 to 2/3.
    return {F(w & 1023, kInv1023), F((w >> 10) & 1023, kInv1023), F((w >> 20) & 1023, kInv1023),
            F(w >> 30, kInv3)};
  }
  static void Encode(uint8_t* p, const FloatColor& c, float t) {
    const ChannelCodes k = EncodeChannels(c, 1023.0f, 1023.0f, 1023.0f, 3.0f, t);
    // Red goes in the low bits here, and blue at bit 20.
    Store32(p, (W(k.a) << 30) | (W(k.b) << 20) | (W(k.g) << 10) | W(k.r));
  }
};

// R 0-15, G 16-31. Blue and alpha are not stored and decode as 1.
struct G16R16 {
  static constexpr uint32_t kBits = 32;
  static constexpr ChannelRange kRange = Unsigned;
  static FloatColor Decode(const uint8_t* p) {
    const uint32_t w = Load32(p);
    // Red from the low half-word and green from the high: 0xFFFF0000 decodes to (0, 1, 1, 1).
    return {F(w & 0xFFFF, kInv65535), F(w >> 16, kInv65535), 1.0f, 1.0f};
  }
  static void Encode(uint8_t* p, const FloatColor& c, float t) {
    // Blue and alpha get scale 0 because they are not stored.
    const ChannelCodes k = EncodeChannels(c, 65535.0f, 65535.0f, 0.0f, 0.0f, t);
    Store32(p, (W(k.g) << 16) | W(k.r));
  }
};

// One codec class per format, named after it.
using R8G8B8Codec = PackedCodec<R8G8B8>;
using A8R8G8B8Codec = PackedCodec<A8R8G8B8>;
using X8R8G8B8Codec = PackedCodec<X8R8G8B8>;
using R5G6B5Codec = PackedCodec<R5G6B5>;
using X1R5G5B5Codec = PackedCodec<X1R5G5B5>;
using A1R5G5B5Codec = PackedCodec<A1R5G5B5>;
using A4R4G4B4Codec = PackedCodec<A4R4G4B4>;
using X4R4G4B4Codec = PackedCodec<X4R4G4B4>;
using R3G3B2Codec = PackedCodec<R3G3B2>;
using A8R3G3B2Codec = PackedCodec<A8R3G3B2>;
using A8Codec = PackedCodec<A8>;
using A2B10G10R10Codec = PackedCodec<A2B10G10R10>;
using G16R16Codec = PackedCodec<G16R16>;

}  // namespace

// Each maker returns whatever AllocateObject gives, so a failed allocation reaches
// CreatePixelCodec as null.
std::unique_ptr<PixelCodec> MakeR8G8B8Codec(const ImageDesc& d) {
  return AllocateObject<R8G8B8Codec>(d);
}
std::unique_ptr<PixelCodec> MakeA8R8G8B8Codec(const ImageDesc& d) {
  return AllocateObject<A8R8G8B8Codec>(d);
}
std::unique_ptr<PixelCodec> MakeX8R8G8B8Codec(const ImageDesc& d) {
  return AllocateObject<X8R8G8B8Codec>(d);
}
std::unique_ptr<PixelCodec> MakeR5G6B5Codec(const ImageDesc& d) {
  return AllocateObject<R5G6B5Codec>(d);
}
std::unique_ptr<PixelCodec> MakeX1R5G5B5Codec(const ImageDesc& d) {
  return AllocateObject<X1R5G5B5Codec>(d);
}
std::unique_ptr<PixelCodec> MakeA1R5G5B5Codec(const ImageDesc& d) {
  return AllocateObject<A1R5G5B5Codec>(d);
}
std::unique_ptr<PixelCodec> MakeA4R4G4B4Codec(const ImageDesc& d) {
  return AllocateObject<A4R4G4B4Codec>(d);
}
std::unique_ptr<PixelCodec> MakeX4R4G4B4Codec(const ImageDesc& d) {
  return AllocateObject<X4R4G4B4Codec>(d);
}
std::unique_ptr<PixelCodec> MakeR3G3B2Codec(const ImageDesc& d) {
  return AllocateObject<R3G3B2Codec>(d);
}
std::unique_ptr<PixelCodec> MakeA8R3G3B2Codec(const ImageDesc& d) {
  return AllocateObject<A8R3G3B2Codec>(d);
}
std::unique_ptr<PixelCodec> MakeA8Codec(const ImageDesc& d) { return AllocateObject<A8Codec>(d); }
std::unique_ptr<PixelCodec> MakeA2B10G10R10Codec(const ImageDesc& d) {
  return AllocateObject<A2B10G10R10Codec>(d);
}
std::unique_ptr<PixelCodec> MakeG16R16Codec(const ImageDesc& d) {
  return AllocateObject<G16R16Codec>(d);
}

}  // namespace vellomir
