// Codecs of the uncompressed formats of today's texture files: 8- and 16-bit unsigned
// normalized channels in R, G, B, A memory order, one- and two-channel red/green formats, and
// the floating-point formats (half, single, packed small floats, shared exponent).
//
// The one- and two-channel formats decode their missing colour channels as 0 and alpha as 1.
// The float formats pass their values through as they are, outside [0, 1] too: their codecs
// are unbounded (a blit into a bounded format clamps, see PixelCodec::clampToRange), and their
// encoders store what they get, ignoring the dither threshold.
#include "base/half_float.h"
#include "pixel/codec_support.h"

namespace vellomir {
namespace {

using namespace codec;

inline uint32_t W(int32_t code) { return static_cast<uint32_t>(code); }
inline float F8(uint32_t code) { return static_cast<float>(code) * kInv255; }
inline float F16(uint32_t code) { return static_cast<float>(code) * kInv65535; }

inline float LoadFloat(const uint8_t* p) {
  float v;
  std::memcpy(&v, p, 4);
  return v;
}
inline void StoreFloat(uint8_t* p, float v) { std::memcpy(p, &v, 4); }
inline float LoadHalf(const uint8_t* p) { return HalfToFloat(Load16(p)); }
inline void StoreHalf(uint8_t* p, float v) { Store16(p, FloatToHalf(v)); }

// Bytes R, G, B, A.
struct A8B8G8R8 {
  static constexpr uint32_t kBits = 32;
  static constexpr ChannelRange kRange = Unsigned;
  static FloatColor Decode(const uint8_t* p) { return {F8(p[0]), F8(p[1]), F8(p[2]), F8(p[3])}; }
  static void Encode(uint8_t* p, const FloatColor& c, float t) {
    const ChannelCodes k = EncodeChannels(c, 255.0f, 255.0f, 255.0f, 255.0f, t);
    Store32(p, (W(k.a) << 24) | (W(k.b) << 16) | (W(k.g) << 8) | W(k.r));
  }
};

// 16-bit words R, G, B, A.
struct A16B16G16R16 {
  static constexpr uint32_t kBits = 64;
  static constexpr ChannelRange kRange = Unsigned;
  static FloatColor Decode(const uint8_t* p) {
    return {F16(Load16(p)), F16(Load16(p + 2)), F16(Load16(p + 4)), F16(Load16(p + 6))};
  }
  static void Encode(uint8_t* p, const FloatColor& c, float t) {
    const ChannelCodes k = EncodeChannels(c, 65535.0f, 65535.0f, 65535.0f, 65535.0f, t);
    Store64(p, (static_cast<uint64_t>(W(k.a)) << 48) | (static_cast<uint64_t>(W(k.b)) << 32) |
                   (static_cast<uint64_t>(W(k.g)) << 16) | W(k.r));
  }
};

// One byte of red.
struct R8 {
  static constexpr uint32_t kBits = 8;
  static constexpr ChannelRange kRange = Unsigned;
  static FloatColor Decode(const uint8_t* p) { return {F8(p[0]), 0.0f, 0.0f, 1.0f}; }
  static void Encode(uint8_t* p, const FloatColor& c, float t) {
    p[0] = static_cast<uint8_t>(EncodeUnsigned(c.r, 255.0f, t));
  }
};

// Bytes R, G.
struct R8G8 {
  static constexpr uint32_t kBits = 16;
  static constexpr ChannelRange kRange = Unsigned;
  static FloatColor Decode(const uint8_t* p) { return {F8(p[0]), F8(p[1]), 0.0f, 1.0f}; }
  static void Encode(uint8_t* p, const FloatColor& c, float t) {
    Store16(p, (EncodeUnsigned(c.g, 255.0f, t) << 8) | EncodeUnsigned(c.r, 255.0f, t));
  }
};

// One 16-bit word of red.
struct R16 {
  static constexpr uint32_t kBits = 16;
  static constexpr ChannelRange kRange = Unsigned;
  static FloatColor Decode(const uint8_t* p) { return {F16(Load16(p)), 0.0f, 0.0f, 1.0f}; }
  static void Encode(uint8_t* p, const FloatColor& c, float t) {
    Store16(p, EncodeUnsigned(c.r, 65535.0f, t));
  }
};

// Half floats R[, G[, B, A]] in memory order.
struct R16F {
  static constexpr uint32_t kBits = 16;
  static constexpr ChannelRange kRange = Unsigned;
  static FloatColor Decode(const uint8_t* p) { return {LoadHalf(p), 0.0f, 0.0f, 1.0f}; }
  static void Encode(uint8_t* p, const FloatColor& c, float) { StoreHalf(p, c.r); }
};
struct G16R16F {
  static constexpr uint32_t kBits = 32;
  static constexpr ChannelRange kRange = Unsigned;
  static FloatColor Decode(const uint8_t* p) { return {LoadHalf(p), LoadHalf(p + 2), 0.0f, 1.0f}; }
  static void Encode(uint8_t* p, const FloatColor& c, float) {
    StoreHalf(p, c.r);
    StoreHalf(p + 2, c.g);
  }
};
struct A16B16G16R16F {
  static constexpr uint32_t kBits = 64;
  static constexpr ChannelRange kRange = Unsigned;
  static FloatColor Decode(const uint8_t* p) {
    return {LoadHalf(p), LoadHalf(p + 2), LoadHalf(p + 4), LoadHalf(p + 6)};
  }
  static void Encode(uint8_t* p, const FloatColor& c, float) {
    StoreHalf(p, c.r);
    StoreHalf(p + 2, c.g);
    StoreHalf(p + 4, c.b);
    StoreHalf(p + 6, c.a);
  }
};

// Single floats R[, G[, B, A]] in memory order.
struct R32F {
  static constexpr uint32_t kBits = 32;
  static constexpr ChannelRange kRange = Unsigned;
  static FloatColor Decode(const uint8_t* p) { return {LoadFloat(p), 0.0f, 0.0f, 1.0f}; }
  static void Encode(uint8_t* p, const FloatColor& c, float) { StoreFloat(p, c.r); }
};
struct G32R32F {
  static constexpr uint32_t kBits = 64;
  static constexpr ChannelRange kRange = Unsigned;
  static FloatColor Decode(const uint8_t* p) {
    return {LoadFloat(p), LoadFloat(p + 4), 0.0f, 1.0f};
  }
  static void Encode(uint8_t* p, const FloatColor& c, float) {
    StoreFloat(p, c.r);
    StoreFloat(p + 4, c.g);
  }
};
struct A32B32G32R32F {
  static constexpr uint32_t kBits = 128;
  static constexpr ChannelRange kRange = Unsigned;
  static FloatColor Decode(const uint8_t* p) {
    FloatColor c;
    std::memcpy(&c, p, sizeof c);  // r, g, b, a: the memory order of the pixel
    return c;
  }
  static void Encode(uint8_t* p, const FloatColor& c, float) { std::memcpy(p, &c, sizeof c); }
};

// Unsigned small floats: R bits 0-10, G 11-21, B 22-31.
struct R11G11B10F {
  static constexpr uint32_t kBits = 32;
  static constexpr ChannelRange kRange = Unsigned;
  static FloatColor Decode(const uint8_t* p) {
    float rgb[3];
    UnpackR11G11B10F(Load32(p), rgb);
    return {rgb[0], rgb[1], rgb[2], 1.0f};
  }
  static void Encode(uint8_t* p, const FloatColor& c, float) {
    Store32(p, PackR11G11B10F(c.r, c.g, c.b));
  }
};

// Three 9-bit mantissas sharing a 5-bit exponent.
struct R9G9B9E5 {
  static constexpr uint32_t kBits = 32;
  static constexpr ChannelRange kRange = Unsigned;
  static FloatColor Decode(const uint8_t* p) {
    float rgb[3];
    UnpackRgb9e5(Load32(p), rgb);
    return {rgb[0], rgb[1], rgb[2], 1.0f};
  }
  static void Encode(uint8_t* p, const FloatColor& c, float) {
    Store32(p, PackRgb9e5(c.r, c.g, c.b));
  }
};

template <class F>
std::unique_ptr<PixelCodec> MakeBounded(const ImageDesc& d) {
  return AllocateObject<PackedCodec<F>>(d);
}

template <class F>
std::unique_ptr<PixelCodec> MakeUnbounded(const ImageDesc& d) {
  std::unique_ptr<PixelCodec> codec = AllocateObject<PackedCodec<F>>(d);
  if (codec) codec->unboundedValues = true;
  return codec;
}

}  // namespace

std::unique_ptr<PixelCodec> MakeA8B8G8R8Codec(const ImageDesc& d) {
  return MakeBounded<A8B8G8R8>(d);
}
std::unique_ptr<PixelCodec> MakeA16B16G16R16Codec(const ImageDesc& d) {
  return MakeBounded<A16B16G16R16>(d);
}
std::unique_ptr<PixelCodec> MakeR8Codec(const ImageDesc& d) { return MakeBounded<R8>(d); }
std::unique_ptr<PixelCodec> MakeR8G8Codec(const ImageDesc& d) { return MakeBounded<R8G8>(d); }
std::unique_ptr<PixelCodec> MakeR16Codec(const ImageDesc& d) { return MakeBounded<R16>(d); }
std::unique_ptr<PixelCodec> MakeR16FCodec(const ImageDesc& d) { return MakeUnbounded<R16F>(d); }
std::unique_ptr<PixelCodec> MakeG16R16FCodec(const ImageDesc& d) {
  return MakeUnbounded<G16R16F>(d);
}
std::unique_ptr<PixelCodec> MakeA16B16G16R16FCodec(const ImageDesc& d) {
  return MakeUnbounded<A16B16G16R16F>(d);
}
std::unique_ptr<PixelCodec> MakeR32FCodec(const ImageDesc& d) { return MakeUnbounded<R32F>(d); }
std::unique_ptr<PixelCodec> MakeG32R32FCodec(const ImageDesc& d) {
  return MakeUnbounded<G32R32F>(d);
}
std::unique_ptr<PixelCodec> MakeA32B32G32R32FCodec(const ImageDesc& d) {
  return MakeUnbounded<A32B32G32R32F>(d);
}
std::unique_ptr<PixelCodec> MakeR11G11B10FCodec(const ImageDesc& d) {
  return MakeUnbounded<R11G11B10F>(d);
}
std::unique_ptr<PixelCodec> MakeR9G9B9E5Codec(const ImageDesc& d) {
  return MakeUnbounded<R9G9B9E5>(d);
}

}  // namespace vellomir
