// Codecs of the luminance formats. Encoding stores the colour's luminance; decoding writes
// the stored value into r, g and b alike.
#include "pixel/codec_support.h"

namespace vellomir {
namespace {

using namespace codec;

// Turns a code into a float in [0, 1]: code 255 with kInv255 gives 1, and code 15 with kInv15
// gives 1.
inline float F(uint32_t code, float inv) { return static_cast<float>(code) * inv; }
// A short name for EncodeUnsigned, so each Encode reads like its bit layout; t is this pixel's
// dither threshold.
inline uint32_t U(float v, float scale, float t) { return EncodeUnsigned(v, scale, t); }

#if defined(__SSE2__)
using namespace codec::vector;
#endif

// L 0-7.
struct L8 {
  static constexpr uint32_t kBits = 8;
  static constexpr ChannelRange kRange = Unsigned;
  static FloatColor Decode(const uint8_t* p) {
    const float l = F(p[0], kInv255);
    return {l, l, l, 1.0f};
  }
  static void Encode(uint8_t* p, const FloatColor& c, float t) {
    p[0] = static_cast<uint8_t>(U(Luminance(c), 255.0f, t));
  }
#if defined(__SSE2__)
  // Four bytes become four 32-bit lanes, one grey each, scaled to [0, 1]. Each lane is then spread
  // into a full colour with alpha 1, matching Decode's {l, l, l, 1}.
  static void DecodeVector4(const uint8_t* p, FloatColor* out) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i codes = _mm_unpacklo_epi16(
        _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(Load32(p))), zero), zero);
    const __m128 l = _mm_mul_ps(_mm_cvtepi32_ps(codes), _mm_set1_ps(kInv255));
    for (int i = 0; i < 4; ++i) {
      const __m128 v = _mm_and_ps(Broadcast(_mm_castps_si128(l), i), KeepRgb());
      _mm_storeu_ps(&out[i].r, _mm_or_ps(v, AlphaOne()));
    }
  }
  static void EncodeVector4(uint8_t* p, const FloatColor* c, __m128 t) {
    // Four luminances are computed at once from the colours laid out as planes, then stored one
    // byte each.
    Store4x8(p, Codes(Luminance4(LoadPlanes(c)), 255.0f, t));
  }
#endif
};

// L 0-7, A 8-15.
struct A8L8 {
  static constexpr uint32_t kBits = 16;
  static constexpr ChannelRange kRange = Unsigned;
  static FloatColor Decode(const uint8_t* p) {
    const uint32_t w = Load16(p);
    const float l = F(w & 0xFF, kInv255);
    return {l, l, l, F(w >> 8, kInv255)};
  }
  static void Encode(uint8_t* p, const FloatColor& c, float t) {
    // Alpha's code goes into the high byte and luminance's into the low one: alpha 1 with grey 0
    // gives 0xFF00.
    Store16(p, (U(c.a, 255.0f, t) << 8) | U(Luminance(c), 255.0f, t));
  }
#if defined(__SSE2__)
  static void DecodeVector4(const uint8_t* p, FloatColor* out) {
    // The masks leave each field where it lies, so the scale folds in the shift: the alpha field
    // reads as code * 256, and kInv255 / 256 brings it back to code / 255.
    Decode4x16(p, out, _mm_setr_epi32(0x00FF, 0x00FF, 0x00FF, 0xFF00),
               _mm_setr_ps(kInv255, kInv255, kInv255, kInv255 / 256.0f), NoAlpha());
  }
  static void EncodeVector4(uint8_t* p, const FloatColor* c, __m128 t) {
    const Planes v = LoadPlanes(c);
    Store4x16(
        p, _mm_or_si128(_mm_slli_epi32(Codes(v.a, 255.0f, t), 8), Codes(Luminance4(v), 255.0f, t)));
  }
#endif
};

// L 0-3, A 4-7.
struct A4L4 {
  static constexpr uint32_t kBits = 8;
  static constexpr ChannelRange kRange = Unsigned;
  static FloatColor Decode(const uint8_t* p) {
    const uint32_t w = p[0];
    const float l = F(w & 15, kInv15);
    // Both nibbles are 4-bit codes, so 0xF0 decodes to black with alpha 1.
    return {l, l, l, F(w >> 4, kInv15)};
  }
  static void Encode(uint8_t* p, const FloatColor& c, float t) {
    // Luminance fills the low nibble and alpha the high one, each scaled by 15.
    p[0] = static_cast<uint8_t>((U(c.a, 15.0f, t) << 4) | U(Luminance(c), 15.0f, t));
  }
};

// L 0-15. Also serves the lockable 16-bit depth format: a depth d reads as the grey d/65535.
struct L16 {
  static constexpr uint32_t kBits = 16;
  static constexpr ChannelRange kRange = Unsigned;
  static FloatColor Decode(const uint8_t* p) {
    const float l = F(Load16(p), kInv65535);
    // Stored 65535 reads as white and 0 as black.
    return {l, l, l, 1.0f};
  }
  static void Encode(uint8_t* p, const FloatColor& c, float t) {
    Store16(p, U(Luminance(c), 65535.0f, t));
  }
};

// L 0-15, A 16-31.
struct A16L16 {
  static constexpr uint32_t kBits = 32;
  static constexpr ChannelRange kRange = Unsigned;
  static FloatColor Decode(const uint8_t* p) {
    const uint32_t w = Load32(p);
    const float l = F(w & 0xFFFF, kInv65535);
    // Luminance is in the low half-word and alpha in the high one: 0xFFFF0000 decodes to black
    // with alpha 1.
    return {l, l, l, F(w >> 16, kInv65535)};
  }
  static void Encode(uint8_t* p, const FloatColor& c, float t) {
    Store32(p, (U(c.a, 65535.0f, t) << 16) | U(Luminance(c), 65535.0f, t));
  }
};

// One codec class per format, named after it.
using L8Codec = PackedCodec<L8>;
using A8L8Codec = PackedCodec<A8L8>;
using A4L4Codec = PackedCodec<A4L4>;
using L16Codec = PackedCodec<L16>;
using A16L16Codec = PackedCodec<A16L16>;

}  // namespace

// Each maker returns whatever AllocateObject gives, so a failed allocation reaches
// CreatePixelCodec as null.
std::unique_ptr<PixelCodec> MakeL8Codec(const ImageDesc& d) { return AllocateObject<L8Codec>(d); }
std::unique_ptr<PixelCodec> MakeA8L8Codec(const ImageDesc& d) {
  return AllocateObject<A8L8Codec>(d);
}
std::unique_ptr<PixelCodec> MakeA4L4Codec(const ImageDesc& d) {
  return AllocateObject<A4L4Codec>(d);
}
std::unique_ptr<PixelCodec> MakeL16Codec(const ImageDesc& d) { return AllocateObject<L16Codec>(d); }
std::unique_ptr<PixelCodec> MakeA16L16Codec(const ImageDesc& d) {
  return AllocateObject<A16L16Codec>(d);
}

}  // namespace vellomir
