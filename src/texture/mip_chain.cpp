#include "texture/mip_chain.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <utility>

#include "base/allocation.h"
#include "base/checked_size.h"
#include "blit/image_blitter.h"
#include "pixel/format_table.h"
#include "pixel/pixel_codec.h"
#include "texture/reader_limits.h"

namespace vellomir {
namespace {

// The windowed sinc: its reach in coarse texels each way and the Kaiser window's alpha. Three
// texels hold the sinc's main lobe and its first two side lobes; alpha 4 keeps the window's own
// leakage near -30 dB while the main lobe stays narrow enough to be sharper than the tent.
constexpr double kKaiserRadius = 3.0;
constexpr double kKaiserAlpha = 4.0;
constexpr double kPi = 3.14159265358979323846;

// A level in floating point: R, G, B, A per texel, rows of `width` then slices. Values are in
// the unsigned range (0..1; a signed format's -1..1 mapped onto it).
struct FloatLevel {
  std::unique_ptr<FloatColor[]> texels;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t depth = 0;
  size_t Count() const { return size_t{width} * height * depth; }
};

HRESULT AllocateLevel(uint32_t width, uint32_t height, uint32_t depth, FloatLevel* out) {
  out->texels = AllocateArray<FloatColor>(size_t{width} * height * depth);
  if (!out->texels) return E_OUTOFMEMORY;
  out->width = width;
  out->height = height;
  out->depth = depth;
  return D3D_OK;
}

uint32_t HalfExtent(uint32_t extent) { return extent > 1 ? extent / 2 : 1; }

uint32_t StoredFormat(uint32_t format) { return format == FMT_RGBA8 ? D3DFMT_A8R8G8B8 : format; }

bool IsPalettized(uint32_t format) { return format == D3DFMT_P8 || format == D3DFMT_A8P8; }

ImageDesc DescOf(const OwnedImage& image) {
  ImageDesc d{};
  d.bits = const_cast<uint8_t*>(image.Bits());
  d.format = StoredFormat(image.Format());
  d.rowPitch = image.RowPitch();
  d.slicePitch = image.Depth() > 1 ? static_cast<uint32_t>(image.SlicePitch()) : 0;
  d.bounds = {0, 0, image.Width(), image.Height(), 0, image.Depth()};
  d.region = d.bounds;
  d.palette = image.Palette();
  return d;
}

// Colour of 8 bits a channel or fewer (the DXT formats and BC7 included): what pictures are
// stored as, nearly always sRGB-encoded. One- and two-channel formats hold data, not colour.
bool HasEightBitColour(uint32_t format) {
  const FormatInfo& info = GetFormatInfo(StoredFormat(format));
  const uint32_t* bits = info.channelBits;
  if (info.kind == Palette) return true;
  if (info.kind == Luminance) return bits[2] != 0 && bits[2] <= 8;
  if (info.kind != Rgb || bits[2] == 0 || bits[3] == 0 || bits[4] == 0) return false;
  return std::max({bits[2], bits[3], bits[4]}) <= 8;
}

// Formats that store only x and y of a normal: red and green, or the signed U and V.
bool HoldsTwoChannels(uint32_t format) {
  const FormatInfo& info = GetFormatInfo(format);
  const uint32_t* bits = info.channelBits;
  if (info.kind == Rgb) return bits[2] != 0 && bits[3] != 0 && bits[4] == 0;
  if (info.kind == BumpMap) return bits[3] != 0 && bits[4] != 0 && bits[2] == 0;
  return false;
}

// The published sRGB transfer curve, both ways; values outside 0..1 are clamped first.
float SrgbToLinear(float v) {
  v = std::clamp(v, 0.0f, 1.0f);
  return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
}

float LinearToSrgb(float v) {
  v = std::clamp(v, 0.0f, 1.0f);
  return v <= 0.0031308f ? v * 12.92f : 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f;
}

// Serves the rows of a float level to the blitter as a source codec, so that each level
// reaches its format through the same row conversion (range, dithering, block encoder) as any
// other blit, without being rounded to an intermediate format first. Its format code is none
// of the table's, so no raw copy or byte-table path ever takes it for the destination's.
class FloatRows final : public PixelCodec {
 public:
  FloatRows(const ImageDesc& desc, const FloatColor* texels)
      : PixelCodec(desc, 0, Unsigned), texels_(texels) {}
  void DecodeRow(uint32_t y, uint32_t z, FloatColor* row) override {
    if (y >= height || z >= depth) return;
    std::memcpy(row, texels_ + (size_t{z} * height + y) * width + box.Left,
                size_t{width} * sizeof(FloatColor));
  }
  void EncodeRow(uint32_t, uint32_t, const FloatColor*) override {}

 private:
  const FloatColor* texels_;
};

HRESULT DecodeLevel(const OwnedImage& source, FloatLevel* out) {
  const ImageDesc desc = DescOf(source);
  std::unique_ptr<PixelCodec> codec = CreatePixelCodec(desc);
  if (!codec) return HasPixelCodec(desc.format) ? E_OUTOFMEMORY : E_FAIL;
  FloatLevel level;
  HRESULT hr = AllocateLevel(source.Width(), source.Height(), source.Depth(), &level);
  if (FAILED(hr)) return hr;
  FloatColor* row = level.texels.get();
  for (uint32_t z = 0; z < level.depth; ++z) {
    for (uint32_t y = 0; y < level.height; ++y, row += level.width) {
      codec->DecodeRow(y, z, row);
      if (codec->range != Unsigned) {
        for (uint32_t x = 0; x < level.width; ++x)
          row[x] = ConvertColorRange(row[x], codec->range, Unsigned);
      }
    }
  }
  if (codec->outOfMemory) return E_OUTOFMEMORY;
  // Memory holds B, G, R, A for FMT_RGBA8's R, G, B, A; the codec read it as A8R8G8B8.
  if (source.Format() == FMT_RGBA8) {
    for (size_t i = 0; i < level.Count(); ++i) std::swap(level.texels[i].r, level.texels[i].b);
  }
  *out = std::move(level);
  return D3D_OK;
}

// Encodes a float level into a new image of `format`, once.
HRESULT EncodeLevel(const FloatLevel& level, uint32_t format, const PALETTEENTRY* palette,
                    EncodeQuality quality, OwnedImage* out) {
  if (IsPalettized(format) && !palette) return D3DERR_INVALIDCALL;
  OwnedImage image;
  HRESULT hr = image.Allocate(StoredFormat(format), level.width, level.height, level.depth);
  if (FAILED(hr)) return hr;
  if (IsPalettized(format)) std::memcpy(image.Palette(), palette, 256 * sizeof(PALETTEENTRY));

  ImageDesc dst = DescOf(image);
  dst.quality = quality;
  std::unique_ptr<PixelCodec> dstCodec = CreatePixelCodec(dst);
  if (!dstCodec) return HasPixelCodec(dst.format) ? E_OUTOFMEMORY : E_FAIL;
  ImageDesc src{};
  src.bits = level.texels.get();
  src.format = D3DFMT_UNKNOWN;
  src.rowPitch = static_cast<uint32_t>(level.width * sizeof(FloatColor));
  src.slicePitch = static_cast<uint32_t>(size_t{level.height} * src.rowPitch);
  src.bounds = {0, 0, level.width, level.height, 0, level.depth};
  src.region = src.bounds;
  std::unique_ptr<PixelCodec> srcCodec = AllocateObject<FloatRows>(src, level.texels.get());
  if (!srcCodec) return E_OUTOFMEMORY;
  ImageBlitter blitter;
  hr = blitter.BlitCodecs(std::move(dstCodec), std::move(srcCodec), FilterNone);
  if (FAILED(hr)) return hr;
  if (format == FMT_RGBA8) {
    hr = ConvertImage(image, FMT_RGBA8, &image);
    if (FAILED(hr)) return hr;
  }
  *out = std::move(image);
  return D3D_OK;
}

// Modified Bessel function of the first kind, order 0, by its power series (converges fast
// for the window's arguments, at most kKaiserAlpha).
double BesselI0(double x) {
  double sum = 1.0, term = 1.0;
  for (int k = 1; k < 40 && term > 1e-16 * sum; ++k) {
    term *= (x / (2.0 * k)) * (x / (2.0 * k));
    sum += term;
  }
  return sum;
}

// The weights that make each coarse texel of one axis from the fine texels: `taps` source
// indices and weights (summing to 1) per coarse texel, edges already clamped or wrapped.
struct AxisKernel {
  uint32_t taps = 0;
  std::unique_ptr<uint32_t[]> index;
  std::unique_ptr<float[]> weight;
};

HRESULT MakeAxisKernel(MipChainFilter filter, bool wrap, uint32_t from, uint32_t to,
                       AxisKernel* out) {
  // Coarse texel i covers fine texels [i s, (i + 1) s): the whole level above, odd sizes too.
  const double scale = static_cast<double>(from) / to;
  const double reach = filter == MipChainFilter::Box        ? 0.5
                       : filter == MipChainFilter::Triangle ? 1.0
                                                            : kKaiserRadius;  // coarse texels
  const double support = reach * scale;                                       // fine texels
  const uint32_t taps = static_cast<uint32_t>(std::ceil(2 * support)) + 2;
  double weights[64];  // a level halves, so `scale` is at most 3 (3 texels to 1): 20 taps
  if (taps > 64) return E_FAIL;
  AxisKernel kernel;
  kernel.taps = taps;
  kernel.index = AllocateArray<uint32_t>(size_t{to} * taps);
  kernel.weight = AllocateArray<float>(size_t{to} * taps);
  if (!kernel.index || !kernel.weight) return E_OUTOFMEMORY;
  const double windowNorm = 1.0 / BesselI0(kKaiserAlpha);
  for (uint32_t i = 0; i < to; ++i) {
    const double center = (i + 0.5) * scale;
    const int64_t first = static_cast<int64_t>(std::floor(center - support));
    double sum = 0;
    for (uint32_t t = 0; t < taps; ++t) {
      const int64_t j = first + t;
      const double u = (j + 0.5 - center) / scale;  // distance in coarse texels
      double w = 0;
      if (filter == MipChainFilter::Box) {
        w = std::max(0.0, std::min<double>(j + 1, center + scale / 2) -
                              std::max<double>(j, center - scale / 2));
      } else if (filter == MipChainFilter::Triangle) {
        w = std::max(0.0, 1.0 - std::fabs(u));
      } else if (std::fabs(u) < kKaiserRadius) {
        const double sinc = u == 0 ? 1.0 : std::sin(kPi * u) / (kPi * u);
        const double r = u / kKaiserRadius;
        w = sinc * BesselI0(kKaiserAlpha * std::sqrt(1 - r * r)) * windowNorm;
      }
      weights[t] = w;
      sum += w;
      const int64_t at = wrap ? ((j % from) + from) % from : std::clamp<int64_t>(j, 0, from - 1);
      kernel.index[size_t{i} * taps + t] = static_cast<uint32_t>(at);
    }
    for (uint32_t t = 0; t < taps; ++t)
      kernel.weight[size_t{i} * taps + t] = static_cast<float>(weights[t] / sum);
  }
  *out = std::move(kernel);
  return D3D_OK;
}

// Shrinks one axis of `src`, seen as [outer][from][inner] texels, into [outer][to][inner].
void ResampleAxis(const AxisKernel& kernel, const FloatColor* src, size_t outer, uint32_t from,
                  uint32_t to, size_t inner, FloatColor* dst) {
  const uint32_t taps = kernel.taps;
  for (size_t o = 0; o < outer; ++o) {
    const FloatColor* block = src + o * from * inner;
    for (uint32_t i = 0; i < to; ++i, dst += inner) {
      const uint32_t* index = &kernel.index[size_t{i} * taps];
      const float* weight = &kernel.weight[size_t{i} * taps];
      for (size_t n = 0; n < inner; ++n) dst[n] = {0, 0, 0, 0};
      for (uint32_t t = 0; t < taps; ++t) {
        const float w = weight[t];
        if (w == 0) continue;
        const FloatColor* line = block + size_t{index[t]} * inner;
        for (size_t n = 0; n < inner; ++n) {
          dst[n].r += w * line[n].r;
          dst[n].g += w * line[n].g;
          dst[n].b += w * line[n].b;
          dst[n].a += w * line[n].a;
        }
      }
    }
  }
}

// The next level from `above`, one axis at a time (the filters are separable); an axis
// already 1 texel long is left alone. Every filter works from the level above, the windowed
// sinc too: from level 0 it would cost 12 taps per level-0 texel for every level (the kernel
// widens with the scale), from the level above a third more than level 1 alone in all; the
// chain of halvings passes what each level can hold nearly untouched, as the sinc is flat
// well past the band the next halving keeps.
HRESULT FilterDown(const FloatLevel& above, MipChainFilter filter, bool wrap, FloatLevel* out) {
  const uint32_t w = above.width, h = above.height, d = above.depth;
  const uint32_t to[3] = {HalfExtent(w), HalfExtent(h), HalfExtent(d)};
  FloatLevel current;  // the latest pass's result; `above` until the first pass
  const FloatColor* from = above.texels.get();
  uint32_t size[3] = {w, h, d};
  for (int axis = 0; axis < 3; ++axis) {
    if (size[axis] == to[axis]) continue;
    AxisKernel kernel;
    HRESULT hr = MakeAxisKernel(filter, wrap, size[axis], to[axis], &kernel);
    if (FAILED(hr)) return hr;
    uint32_t next[3] = {size[0], size[1], size[2]};
    next[axis] = to[axis];
    FloatLevel pass;
    hr = AllocateLevel(next[0], next[1], next[2], &pass);
    if (FAILED(hr)) return hr;
    const size_t inner = axis == 0 ? 1 : axis == 1 ? size[0] : size_t{size[0]} * size[1];
    const size_t outer = axis == 0 ? size_t{size[1]} * size[2] : axis == 1 ? size[2] : 1;
    ResampleAxis(kernel, from, outer, size[axis], to[axis], inner, pass.texels.get());
    current = std::move(pass);
    from = current.texels.get();
    size[axis] = to[axis];
  }
  if (!current.texels) {  // a 1x1x1 level has no level below; callers never ask
    return D3DERR_INVALIDCALL;
  }
  *out = std::move(current);
  return D3D_OK;
}

// Share of texels whose alpha is at least `ref`.
double Coverage(const FloatLevel& level, float ref) {
  size_t count = 0;
  for (size_t i = 0; i < level.Count(); ++i) count += level.texels[i].a >= ref ? 1 : 0;
  return static_cast<double>(count) / static_cast<double>(level.Count());
}

// Scales the level's alpha so that the share of texels at or above `ref` is `share` (to the
// nearest texel). The scale is found by selection rather than by search: the k-th largest
// alpha is the one the scale must lift to `ref`. `step` is the output's alpha step (1/255 for 8
// bits, 1 for DXT1): texels meant to pass get at least the first stored value at or above
// `ref`, the others at most the one below it, so the format's rounding cannot move a texel
// across.
HRESULT KeepCoverage(FloatLevel& level, float ref, double share, float step) {
  const size_t n = level.Count();
  const size_t k = static_cast<size_t>(std::llround(share * static_cast<double>(n)));
  std::unique_ptr<float[]> alphas = AllocateArray<float>(n);
  if (!alphas) return E_OUTOFMEMORY;
  for (size_t i = 0; i < n; ++i) alphas[i] = std::clamp(level.texels[i].a, 0.0f, 1.0f);
  float threshold = 2.0f;  // no texel reaches it: k is 0
  float scale = 1.0f;
  if (k == 0) {
    const float top = *std::max_element(alphas.get(), alphas.get() + n);
    if (top >= ref) scale = ref / top;
  } else {
    std::nth_element(alphas.get(), alphas.get() + (k - 1), alphas.get() + n, std::greater<>());
    threshold = alphas[k - 1];
    if (threshold > 0) scale = ref / threshold;
  }
  const float passing = std::min(1.0f, std::ceil(ref / step - 1e-3f) * step);
  const float failing = std::max(0.0f, passing - step);
  for (size_t i = 0; i < n; ++i) {
    float& a = level.texels[i].a;
    a = std::clamp(a, 0.0f, 1.0f);
    const bool covered = threshold > 0 && a >= threshold;
    a = std::min(1.0f, a * scale);
    a = covered ? std::max(a, passing) : std::min(a, failing);
  }
  return D3D_OK;
}

// What a chain does beside filtering, settled once from the options and the formats.
struct ChainPlan {
  bool srgb = false;            // filter colour in linear light
  bool normalMap = false;       // renormalise every level
  bool normalInTwo = false;     // the source holds x, y in red, green; z is rebuilt
  bool normalInAlpha = false;   // the source holds x in alpha, y in green (DXT5)
  bool normalOutAlpha = false;  // write x to alpha, y to green, red 1, blue 0 (DXT5)
  float coverageRef = -1.0f;    // keep alpha coverage when above 0
  float alphaStep = 0;          // of the chain's format
  double coverage = 0;          // level 0's share at or above coverageRef
};

ChainPlan PlanChain(const OwnedImage& source, const MipChainOptions& options, uint32_t format) {
  ChainPlan plan;
  plan.normalMap = options.normalMap;
  if (options.normalMap) {
    plan.normalInTwo = HoldsTwoChannels(StoredFormat(source.Format()));
    plan.normalInAlpha = source.Format() == D3DFMT_DXT5;
    plan.normalOutAlpha = format == D3DFMT_DXT5;
  } else if (!options.linear) {
    const ColorSpace space = source.GetColorSpace();
    plan.srgb =
        space == ColorSpace::Srgb || (space == ColorSpace::Unmarked && options.unmarkedIsSrgb &&
                                      HasEightBitColour(source.Format()));
  }
  // Alpha carries x of a DXT5 normal map, and a format without alpha has none to keep.
  const uint32_t alphaBits = std::min(GetFormatInfo(StoredFormat(format)).channelBits[1], 24u);
  if (options.alphaCoverageRef > 0 && !plan.normalOutAlpha && alphaBits > 0) {
    plan.coverageRef = options.alphaCoverageRef;
    plan.alphaStep = 1.0f / static_cast<float>((1u << alphaBits) - 1);
  }
  return plan;
}

void Renormalize(FloatLevel& level, const ChainPlan& plan) {
  for (size_t i = 0; i < level.Count(); ++i) {
    FloatColor& c = level.texels[i];
    double x = 2.0 * (plan.normalInAlpha ? c.a : c.r) - 1.0;
    double y = 2.0 * c.g - 1.0;
    double z = plan.normalInTwo || plan.normalInAlpha ? std::sqrt(std::max(0.0, 1 - x * x - y * y))
                                                      : 2.0 * c.b - 1.0;
    const double length = std::sqrt(x * x + y * y + z * z);
    if (length > 1e-12) {
      x /= length, y /= length, z /= length;
    } else {
      x = 0, y = 0, z = 1;  // no direction left: face straight out
    }
    if (plan.normalOutAlpha) {
      c = {1.0f, static_cast<float>((y + 1) / 2), 0.0f, static_cast<float>((x + 1) / 2)};
    } else {
      c.r = static_cast<float>((x + 1) / 2);
      c.g = static_cast<float>((y + 1) / 2);
      c.b = static_cast<float>((z + 1) / 2);
      if (plan.normalInAlpha) c.a = 1.0f;  // alpha held x
    }
  }
}

// Turns a filtered level into what is encoded: vectors renormalised, coverage kept, colour
// back to sRGB. The filtered values are no longer needed afterwards, so this works in place.
HRESULT FinishLevel(FloatLevel& level, const ChainPlan& plan, bool keepCoverage) {
  if (plan.normalMap) Renormalize(level, plan);
  if (keepCoverage) {
    const HRESULT hr = KeepCoverage(level, plan.coverageRef, plan.coverage, plan.alphaStep);
    if (FAILED(hr)) return hr;
  }
  // The windowed sinc rings a little past 0 and 1 at hard edges; the stored range ends there.
  for (size_t i = 0; i < level.Count(); ++i) {
    FloatColor& c = level.texels[i];
    if (plan.srgb)
      c = {LinearToSrgb(c.r), LinearToSrgb(c.g), LinearToSrgb(c.b), c.a};
    else
      c = {std::clamp(c.r, 0.0f, 1.0f), std::clamp(c.g, 0.0f, 1.0f), std::clamp(c.b, 0.0f, 1.0f),
           c.a};
    c.a = std::clamp(c.a, 0.0f, 1.0f);
  }
  return D3D_OK;
}

}  // namespace

HRESULT MakeMipChain(const OwnedImage& source, const MipChainOptions& options, uint32_t levelCount,
                     OwnedMipChain* out) {
  if (!out || source.Empty()) return D3DERR_INVALIDCALL;
  if (!(options.alphaCoverageRef <= 1.0f) && !(options.alphaCoverageRef < 0))
    return D3DERR_INVALIDCALL;  // above 1, or not a number
  if (options.filter != MipChainFilter::Box && options.filter != MipChainFilter::Triangle &&
      options.filter != MipChainFilter::Kaiser)
    return D3DERR_INVALIDCALL;
  const uint32_t full = FullMipLevelCount(source.Width(), source.Height(), source.Depth());
  if (levelCount == 0) levelCount = full;
  if (levelCount > full) return D3DERR_INVALIDCALL;
  const uint32_t format = options.format != 0 ? options.format : source.Format();
  if (IsPalettized(format) && !source.Palette()) return D3DERR_INVALIDCALL;

  // The float copy of level 0 counts against the decoded-image limit; the working set is at
  // most 1.75 times it (level 0, the half-filtered pass, the level below). Within 4 GiB, a
  // level's row and slice pitches fit the blitter's 32-bit fields.
  const uint64_t limit = std::min<uint64_t>(GetReaderLimits().maxDecodedBytes, UINT32_MAX);
  uint64_t bytes = 0;
  if (!CheckedMultiply(uint64_t{source.Width()} * source.Height(), source.Depth(), UINT64_MAX,
                       &bytes) ||
      !CheckedMultiply(bytes, sizeof(FloatColor), limit, &bytes))
    return E_OUTOFMEMORY;

  ChainPlan plan = PlanChain(source, options, format);
  FloatLevel level;
  HRESULT hr = DecodeLevel(source, &level);
  if (FAILED(hr)) return hr;
  if (plan.coverageRef > 0) plan.coverage = Coverage(level, plan.coverageRef);
  if (plan.srgb) {
    for (size_t i = 0; i < level.Count(); ++i) {
      FloatColor& c = level.texels[i];
      c = {SrgbToLinear(c.r), SrgbToLinear(c.g), SrgbToLinear(c.b), c.a};
    }
  }

  const bool keepLevel0 = format == source.Format() && !options.normalMap;
  OwnedMipChain chain;
  for (uint32_t l = 0; l < levelCount; ++l) {
    // The level below comes from this one as filtered, before it is finished for encoding.
    FloatLevel below;
    if (l + 1 < levelCount) {
      hr = FilterDown(level, options.filter, options.wrap, &below);
      if (FAILED(hr)) return hr;
    }
    OwnedImage image;
    if (l == 0 && keepLevel0) {
      hr = ConvertImage(source, format, &image);
    } else {
      hr = FinishLevel(level, plan, l > 0 && plan.coverageRef > 0);
      if (SUCCEEDED(hr)) hr = EncodeLevel(level, format, source.Palette(), options.quality, &image);
    }
    if (FAILED(hr)) return hr;
    image.SetColorSpace(source.GetColorSpace());
    hr = chain.Append(std::move(image));
    if (FAILED(hr)) return hr;
    level = std::move(below);
  }
  *out = std::move(chain);
  return D3D_OK;
}

bool ParseMipChainFilter(const char* name, MipChainFilter* out) {
  if (!name || !out) return false;
  static constexpr struct {
    const char* name;
    MipChainFilter filter;
  } kNames[] = {{"box", MipChainFilter::Box},
                {"triangle", MipChainFilter::Triangle},
                {"kaiser", MipChainFilter::Kaiser}};
  for (const auto& entry : kNames) {
    if (strcasecmp(name, entry.name) == 0) {
      *out = entry.filter;
      return true;
    }
  }
  return false;
}

}  // namespace vellomir
