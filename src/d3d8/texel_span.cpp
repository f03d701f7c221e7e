// The texel span: stage 0 by a constant factor, alpha test and sprite blend, four texels at a
// time with SSE2 where the processor has it. The settings that shape the loop are template
// arguments, so the loop body carries no tests of them.
#include "d3d8/texel_span.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vellomir::d3d8 {

namespace {

// How the one-to-one texel span turns texels into pixels: modulation by one constant diffuse
// colour, the alpha test, then SRCALPHA / INVSRCALPHA / ADD blending or plain replacement.
struct SpanShade {
  bool modulate = false;
  Color factor{255, 255, 255, 255};  // channels left alone carry 255: Mul255(x, 255) == x
  bool alphaTest = false;
  DWORD alphaFunc = D3DCMP_ALWAYS;
  int alphaRef = 0;
  bool blend = false;
};

// One texel c over the pixel d; returns the new pixel (d itself where nothing is drawn).
inline uint32_t ShadeTexel(uint32_t c, uint32_t d, const SpanShade& s) {
  if (s.modulate) {
    Color t = Unpack(c);
    t.r = Mul255(t.r, s.factor.r);
    t.g = Mul255(t.g, s.factor.g);
    t.b = Mul255(t.b, s.factor.b);
    t.a = Mul255(t.a, s.factor.a);
    c = Pack(t);
  }
  const int alpha = static_cast<int>(c >> 24);
  if (s.alphaTest && !Compare(s.alphaFunc, alpha, s.alphaRef)) return d;
  if (s.blend && alpha != 255) {
    if (alpha == 0) return d;
    // Two channels per 32-bit word, each in a 16-bit lane; (t + (t >> 8)) >> 8 with
    // t = x + 128 is x / 255 rounded, exactly, for every x up to 255 * 255.
    const uint32_t a = static_cast<uint32_t>(alpha), ia = 255 - a;
    constexpr uint32_t kLanes = 0x00FF00FFu;
    uint32_t rb = (c & kLanes) * a + (d & kLanes) * ia + 0x00800080u;
    uint32_t ag = ((c >> 8) & kLanes) * a + ((d >> 8) & kLanes) * ia + 0x00800080u;
    rb = ((rb + ((rb >> 8) & kLanes)) >> 8) & kLanes;
    ag = ((ag + ((ag >> 8) & kLanes)) >> 8) & kLanes;
    c = rb | (ag << 8);
  }
  return c;
}

#if defined(__SSE2__)
// All ones in each 32-bit lane whose alpha (0..255) passes the test against ref.
inline __m128i AlphaTestMask(__m128i alpha, DWORD func, __m128i ref) {
  const __m128i ones = _mm_set1_epi32(-1);
  switch (func) {
    case D3DCMP_NEVER: return _mm_setzero_si128();
    case D3DCMP_LESS: return _mm_cmplt_epi32(alpha, ref);
    case D3DCMP_EQUAL: return _mm_cmpeq_epi32(alpha, ref);
    case D3DCMP_LESSEQUAL: return _mm_xor_si128(_mm_cmpgt_epi32(alpha, ref), ones);
    case D3DCMP_GREATER: return _mm_cmpgt_epi32(alpha, ref);
    case D3DCMP_NOTEQUAL: return _mm_xor_si128(_mm_cmpeq_epi32(alpha, ref), ones);
    case D3DCMP_GREATEREQUAL: return _mm_xor_si128(_mm_cmplt_epi32(alpha, ref), ones);
    default: return ones;
  }
}

// Mul255 on eight 16-bit channels: (v * f + 127) / 255, the division as a multiply by
// 0x8081 / 2^23, which is exact for every dividend below 2^16 (v * f + 127 <= 65152).
inline __m128i Mul255x8(__m128i v, __m128i f) {
  const __m128i x = _mm_add_epi16(_mm_mullo_epi16(v, f), _mm_set1_epi16(127));
  return _mm_srli_epi16(_mm_mulhi_epu16(x, _mm_set1_epi16(static_cast<short>(0x8081))), 7);
}

// Source-alpha blend of two pixels in 16-bit channels (B, G, R, A each): the same rounding as
// ShadeTexel, which also gives back d for alpha 0 and c for alpha 255, so no lane needs a
// branch. c * a + d * (255 - a) + 128 <= 65153 never leaves the unsigned 16-bit range.
inline __m128i Blend8(__m128i c, __m128i d) {
  const __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(c, 0xFF), 0xFF);
  const __m128i ia = _mm_sub_epi16(_mm_set1_epi16(255), a);
  const __m128i x = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(c, a), _mm_mullo_epi16(d, ia)),
                                  _mm_set1_epi16(128));
  return _mm_srli_epi16(_mm_add_epi16(x, _mm_srli_epi16(x, 8)), 8);
}
#endif

// Shades `count` texels onto as many pixels; both rows are distinct memory. The settings that
// shape the loop are template arguments, so that the loop body carries no tests of them.
template <bool kModulate, bool kAlphaTest, bool kBlend>
void ShadeTexelSpan(uint32_t* dst, const uint32_t* src, size_t count, const SpanShade& s) {
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i factor =
      _mm_set_epi16(static_cast<short>(s.factor.a), static_cast<short>(s.factor.r),
                    static_cast<short>(s.factor.g), static_cast<short>(s.factor.b),
                    static_cast<short>(s.factor.a), static_cast<short>(s.factor.r),
                    static_cast<short>(s.factor.g), static_cast<short>(s.factor.b));
  const __m128i ref = _mm_set1_epi32(s.alphaRef);
  for (; i + 4 <= count; i += 4) {
    __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    __m128i lo = _mm_unpacklo_epi8(c, zero), hi = _mm_unpackhi_epi8(c, zero);
    if constexpr (kModulate) {
      lo = Mul255x8(lo, factor);
      hi = Mul255x8(hi, factor);
      c = _mm_packus_epi16(lo, hi);
    }
    __m128i* out = reinterpret_cast<__m128i*>(dst + i);
    if constexpr (!kAlphaTest && !kBlend) {
      _mm_storeu_si128(out, c);
      continue;
    }
    const __m128i alpha = _mm_srli_epi32(c, 24);
    // Lanes that take the shaded texel; the others keep the pixel. Blending leaves a pixel
    // under a transparent texel as it is, which lets whole transparent groups be skipped.
    __m128i take = _mm_set1_epi32(-1);
    if constexpr (kAlphaTest) take = AlphaTestMask(alpha, s.alphaFunc, ref);
    if constexpr (kBlend) take = _mm_andnot_si128(_mm_cmpeq_epi32(alpha, zero), take);
    if (_mm_movemask_epi8(take) == 0) continue;
    const __m128i d = _mm_loadu_si128(out);
    // A group of opaque texels (the inside of most sprites) blends to the texels themselves.
    if (kBlend && _mm_movemask_epi8(_mm_cmpeq_epi32(alpha, _mm_set1_epi32(255))) != 0xFFFF) {
      lo = Blend8(lo, _mm_unpacklo_epi8(d, zero));
      hi = Blend8(hi, _mm_unpackhi_epi8(d, zero));
      c = _mm_packus_epi16(lo, hi);
    }
    // Without the alpha test every lane blends, and alpha 0 already gives back the pixel.
    if constexpr (kAlphaTest) c = _mm_or_si128(_mm_and_si128(take, c), _mm_andnot_si128(take, d));
    _mm_storeu_si128(out, c);
  }
#endif
  for (; i < count; ++i) dst[i] = ShadeTexel(src[i], dst[i], s);
}

using SpanShader = void (*)(uint32_t*, const uint32_t*, size_t, const SpanShade&);

SpanShader ChooseSpanShader(const SpanShade& s) {
  static constexpr SpanShader kShaders[8] = {
      ShadeTexelSpan<false, false, false>, ShadeTexelSpan<false, false, true>,
      ShadeTexelSpan<false, true, false>,  ShadeTexelSpan<false, true, true>,
      ShadeTexelSpan<true, false, false>,  ShadeTexelSpan<true, false, true>,
      ShadeTexelSpan<true, true, false>,   ShadeTexelSpan<true, true, true>};
  return kShaders[(s.modulate ? 4 : 0) + (s.alphaTest ? 2 : 0) + (s.blend ? 1 : 0)];
}

}  // namespace

int SpanStageMode(DWORD op, DWORD arg1, DWORD arg2) {
  const auto isTex = [](DWORD a) { return a == D3DTA_TEXTURE; };
  const auto isDiffuse = [](DWORD a) { return a == D3DTA_DIFFUSE || a == D3DTA_CURRENT; };
  if (op == D3DTOP_SELECTARG1 && isTex(arg1)) return 0;
  if (op == D3DTOP_SELECTARG2 && isTex(arg2)) return 0;
  if (op == D3DTOP_MODULATE &&
      ((isTex(arg1) && isDiffuse(arg2)) || (isDiffuse(arg1) && isTex(arg2))))
    return 1;
  return -1;
}

void DrawTexelSpan(uint32_t* dst, const uint32_t* src, size_t count, bool opaqueTexels,
                   int colorMode, int alphaMode, const Color& diffuse, const PixelState& pixel) {
  const bool modulateColor =
      colorMode == 1 && (diffuse.r != 255 || diffuse.g != 255 || diffuse.b != 255);
  const bool modulateAlpha = alphaMode == 1 && diffuse.a != 255;
  if (opaqueTexels && !modulateColor && !modulateAlpha) {
    // Opaque texels pass through blending unchanged; the alpha test sees only 255.
    if (!pixel.alphaTest || Compare(pixel.alphaFunc, 255, pixel.alphaRef))
      std::memcpy(dst, src, count * 4);
    return;
  }
  SpanShade shade;
  shade.modulate = modulateColor || modulateAlpha;
  if (modulateColor) {
    shade.factor.r = diffuse.r;
    shade.factor.g = diffuse.g;
    shade.factor.b = diffuse.b;
  }
  if (modulateAlpha) shade.factor.a = diffuse.a;
  shade.alphaTest = pixel.alphaTest;
  shade.alphaFunc = pixel.alphaFunc;
  shade.alphaRef = pixel.alphaRef;
  shade.blend = pixel.blend;
  ChooseSpanShader(shade)(dst, src, count, shade);
}

}  // namespace vellomir::d3d8
