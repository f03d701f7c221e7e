// Integer row conversion. The tables hold, for every destination format and dither table, the
// destination word of transparent black at each threshold position and, per channel, how the
// word changes when that channel alone takes each decoded byte value (or exactly 1.0). The
// destination formats covered store each channel in a field of its own, so a pixel's word is
// the black word with every channel's change applied: one XOR per channel.
#include "blit/fast_convert.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/allocation.h"
#include "pixel/vector_rows.h"

namespace vellomir {

namespace {

// ---- Sources -------------------------------------------------------------------------------

// Where a decoded channel comes from: a byte of the pixel (0..3), or a constant.
constexpr int8_t kZero = -1;  // always 0.0
constexpr int8_t kOne = -2;   // always 1.0

struct SourceLayout {
  uint32_t format;
  uint32_t bytes;  // bytes per pixel
  int8_t lane[4];  // r, g, b, a: byte of the pixel holding the code, or kZero / kOne
};

constexpr SourceLayout kSources[] = {
    {D3DFMT_A8R8G8B8, 4, {2, 1, 0, 3}},  {D3DFMT_X8R8G8B8, 4, {2, 1, 0, kOne}},
    {D3DFMT_R8G8B8, 3, {2, 1, 0, kOne}}, {D3DFMT_L8, 1, {0, 0, 0, kOne}},
    {D3DFMT_A8L8, 2, {0, 0, 0, 1}},      {D3DFMT_A8, 1, {kZero, kZero, kZero, 0}},
};
constexpr size_t kSourceCount = sizeof(kSources) / sizeof(kSources[0]);

constexpr uint32_t kDestinations[] = {
    D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R8G8B8,   D3DFMT_R5G6B5,   D3DFMT_X1R5G5B5,
    D3DFMT_A1R5G5B5, D3DFMT_A4R4G4B4, D3DFMT_X4R4G4B4, D3DFMT_R3G3B2,   D3DFMT_A8R3G3B2,
    D3DFMT_A8,       D3DFMT_V8U8,     D3DFMT_X8L8V8U8, D3DFMT_Q8W8V8U8,
};
constexpr size_t kDestinationCount = sizeof(kDestinations) / sizeof(kDestinations[0]);

float& Channel(FloatColor& c, int i) { return (&c.r)[i]; }
float Channel(const FloatColor& c, int i) { return (&c.r)[i]; }

uint32_t LoadWord(const uint8_t* p, uint32_t bytes) {
  uint32_t v = 0;
  std::memcpy(&v, p, bytes);  // little-endian hosts only, as the codecs
  return v;
}

// A scratch image of width x height pixels for running one real codec.
ImageDesc ScratchDesc(void* bits, uint32_t format, uint32_t rowPitch, uint32_t width,
                      uint32_t height, uint32_t dither) {
  ImageDesc d{};
  d.bits = bits;
  d.format = format;
  d.rowPitch = rowPitch;
  d.bounds = d.region = {0, 0, width, height, 0, 1};
  d.dither = dither;
  return d;
}

// The process-wide tables are shared by every later call, so building them is not charged to
// whichever call happens to come first: the allocation countdown (a test seam) is set aside
// while they are built. A real failure to allocate still leaves them unbuilt.
class AllocationCountdownPause {
 public:
  AllocationCountdownPause()
      : saved_(detail::allocationFailureCountdown.exchange(-1, std::memory_order_relaxed)) {}
  ~AllocationCountdownPause() {
    detail::allocationFailureCountdown.store(saved_, std::memory_order_relaxed);
  }

 private:
  int saved_;
};

std::mutex g_buildMutex;

// Decoded value of each byte code: what the A8R8G8B8 decoder makes of it. Every covered
// source is checked against these values before its first use.
float g_byteValue[256];
std::atomic<bool> g_byteValuesReady{false};

bool BuildByteValues() {
  alignas(16) uint8_t pixels[256 * 4];
  for (int v = 0; v < 256; ++v) std::memset(pixels + 4 * v, v, 4);
  auto codec = CreatePixelCodec(ScratchDesc(pixels, D3DFMT_A8R8G8B8, sizeof pixels, 256, 1, 0));
  if (!codec) return false;
  FloatColor row[256];
  codec->DecodeRow(0, 0, row);
  for (int v = 0; v < 256; ++v) g_byteValue[v] = row[v].b;
  return true;
}

// 0 unchecked, 1 the decoder agrees with the layout, 2 it does not (no integer path).
std::atomic<int> g_sourceChecked[kSourceCount];

bool CheckSource(const SourceLayout& layout) {
  // Each byte of the pixel gets a different code, so a channel read from the wrong byte shows.
  alignas(16) uint8_t pixels[256 * 4];
  for (uint32_t v = 0; v < 256; ++v)
    for (uint32_t i = 0; i < layout.bytes; ++i)
      pixels[v * layout.bytes + i] = static_cast<uint8_t>(v + 37 * i);
  auto codec = CreatePixelCodec(ScratchDesc(pixels, layout.format, 256 * layout.bytes, 256, 1, 0));
  if (!codec) return false;
  FloatColor row[256];
  codec->DecodeRow(0, 0, row);
  bool agrees = codec->range == Unsigned && codec->bytesPerPixel == layout.bytes;
  for (uint32_t v = 0; v < 256 && agrees; ++v) {
    for (int c = 0; c < 4; ++c) {
      const int8_t lane = layout.lane[c];
      const float expected = lane == kZero  ? 0.0f
                             : lane == kOne ? 1.0f
                                            : g_byteValue[pixels[v * layout.bytes + lane]];
      const float got = Channel(row[v], c);
      if (std::memcmp(&got, &expected, sizeof got) != 0) agrees = false;
    }
  }
  g_sourceChecked[&layout - kSources].store(agrees ? 1 : 2, std::memory_order_release);
  return true;
}

// ---- Destination tables --------------------------------------------------------------------

// Threshold positions: 16 for the ordered table, at ((y mod 4) << 2) | ((x + z) mod 4); the
// flat table has one.
constexpr int kPositions = 16;

struct TableSet {
  uint32_t positions;
  uint32_t bytes;                       // destination bytes per pixel
  uint32_t black[kPositions];           // word of (0, 0, 0, 0)
  uint32_t one[kPositions][4];          // change when channel c alone is exactly 1.0
  uint32_t change[kPositions][4][256];  // change when channel c alone is byte value v
  bool used[4];                         // channel c changes any bit of the word
  // Channels whose change is, at every position p and for every code v, the field code
  // (v * scale + bias[p]) / 255 (integer division) at bit fieldShift, where bias[p] is the integer
  // part of 255 times the threshold: what the vector loops compute.
  bool scaled[4];
  uint16_t scale[4];
  uint16_t fieldShift[4];
  uint16_t bias[kPositions];
};

TableSet g_tables[kDestinationCount][2];  // [destination][ordered dither]
std::atomic<bool> g_tablesReady[kDestinationCount][2];

// Checks, channel by channel, whether the tables are the integer formula of the vector loops.
// The formula is the exact rational rounding floor(v * scale / 255 + t); the tables come from
// the float arithmetic, so only this check lets the formula stand in for them.
void FindScaledFields(TableSet& set, const float (*thresholds)[8]) {
  for (uint32_t p = 0; p < set.positions; ++p)
    set.bias[p] = static_cast<uint16_t>(255.0f * thresholds[p >> 2][p & 3]);  // k/32: exact
  for (int c = 0; c < 4; ++c) {
    set.scaled[c] = false;
    const uint32_t full = set.change[0][c][255];
    if (full == 0 || set.bytes != 2) continue;
    uint32_t shift = 0;
    while (((full >> shift) & 1) == 0) ++shift;
    const uint32_t scale = full >> shift;
    if (scale > 255) continue;
    bool matches = true;
    for (uint32_t p = 0; p < set.positions && matches; ++p)
      for (uint32_t v = 0; v < 256 && matches; ++v)
        matches = set.change[p][c][v] == ((v * scale + set.bias[p]) / 255) << shift;
    set.scaled[c] = matches;
    set.scale[c] = static_cast<uint16_t>(scale);
    set.fieldShift[c] = static_cast<uint16_t>(shift);
  }
}

bool BuildTables(TableSet& set, uint32_t format, bool ordered) {
  // Four rows of four pixels: pixel (x, y) of the scratch sits at threshold position
  // (y << 2) | x, since z is 0.
  alignas(16) uint8_t pixels[4 * 4 * 4] = {};
  auto dst = CreatePixelCodec(ScratchDesc(pixels, format, 16, 4, 4, ordered ? 1 : 0));
  alignas(16) uint8_t unsignedPixel[4] = {};
  auto src = CreatePixelCodec(ScratchDesc(unsignedPixel, D3DFMT_A8R8G8B8, 4, 1, 1, 0));
  if (!dst || !src || dst->bytesPerPixel == 0 || dst->bytesPerPixel > 4) return false;
  // The rows come from an unsigned source: the same range conversion as in a real blit.
  if (dst->PrepareRangeConversion(*src) < 0) return false;

  set.positions = ordered ? kPositions : 1;
  set.bytes = dst->bytesPerPixel;
  const uint32_t rows = ordered ? 4 : 1;
  const auto encode = [&](int channel, float value, uint32_t out[kPositions]) {
    FloatColor row[4] = {};
    for (FloatColor& c : row)
      if (channel >= 0) Channel(c, channel) = value;
    for (uint32_t y = 0; y < rows; ++y) {
      dst->EncodeRow(y, 0, row);
      for (uint32_t x = 0; x < 4; ++x)
        out[y * 4 + x] = LoadWord(pixels + y * 16 + x * set.bytes, set.bytes);
    }
  };

  encode(-1, 0.0f, set.black);
  uint32_t word[kPositions];
  for (int c = 0; c < 4; ++c) {
    set.used[c] = false;
    for (int v = 0; v < 256; ++v) {
      encode(c, g_byteValue[v], word);
      for (uint32_t p = 0; p < set.positions; ++p) {
        set.change[p][c][v] = word[p] ^ set.black[p];
        set.used[c] |= set.change[p][c][v] != 0;
      }
    }
    encode(c, 1.0f, word);
    for (uint32_t p = 0; p < set.positions; ++p) set.one[p][c] = word[p] ^ set.black[p];
  }
  FindScaledFields(set, ordered ? OrderedDitherTable : FlatDitherTable);
  return true;
}

// The tables for a destination, built on first use (thread-safe); null when they cannot be.
const TableSet* TablesFor(size_t destination, bool ordered) {
  std::atomic<bool>& ready = g_tablesReady[destination][ordered];
  if (ready.load(std::memory_order_acquire)) return &g_tables[destination][ordered];
  std::lock_guard<std::mutex> lock(g_buildMutex);
  if (!ready.load(std::memory_order_relaxed)) {
    AllocationCountdownPause pause;
    if (!BuildTables(g_tables[destination][ordered], kDestinations[destination], ordered))
      return nullptr;
    ready.store(true, std::memory_order_release);
  }
  return &g_tables[destination][ordered];
}

// Whether the source's decoder matches its layout, checked on first use (thread-safe).
bool SourceAgrees(size_t source) {
  int state = g_sourceChecked[source].load(std::memory_order_acquire);
  if (state == 0) {
    std::lock_guard<std::mutex> lock(g_buildMutex);
    AllocationCountdownPause pause;
    if (!g_byteValuesReady.load(std::memory_order_relaxed)) {
      if (!BuildByteValues()) return false;
      g_byteValuesReady.store(true, std::memory_order_release);
    }
    if (g_sourceChecked[source].load(std::memory_order_relaxed) == 0 &&
        !CheckSource(kSources[source])) {
      return false;
    }
    state = g_sourceChecked[source].load(std::memory_order_acquire);
  }
  return state == 1;
}

// ---- Row loops -----------------------------------------------------------------------------

template <uint32_t kBytes>
inline uint32_t Load(const uint8_t* p) {
  if constexpr (kBytes == 3) {
    // Assembled in registers: a three-byte copy into a zeroed word goes through memory, and
    // the word's load then waits for the narrower stores on every pixel.
    uint16_t low;
    std::memcpy(&low, p, 2);
    return low | (uint32_t{p[2]} << 16);
  } else {
    uint32_t v = 0;
    std::memcpy(&v, p, kBytes);
    return v;
  }
}
template <uint32_t kBytes>
inline void Store(uint8_t* p, uint32_t v) {
  std::memcpy(p, &v, kBytes);
}

// What one row needs: per pixel x, the tables and constants of position index x mod 4.
struct RowTables {
  const uint32_t* change[4];  // [channel][256] of the position
  uint32_t constant[4];       // black word with the constant channels applied
  uint32_t keyed[4];          // word of a keyed pixel (transparent black)
  uint16_t bias[4];           // integer part of 255 times the threshold
};

struct Plan {
  uint32_t srcBytes, dstBytes;
  int active;                 // channels read from the pixel that change the word
  uint32_t channel[4];        // their channel index
  uint32_t shift[4];          // and the bit position of their byte in the loaded pixel
  bool keyed;                 // a colour key can match
  uint32_t keyMask, keyBits;  // a pixel is keyed when (pixel & keyMask) == keyBits
  // Lane-preserving pairs: word = constant ^ (pixel & laneMask) at every position.
  bool lanes;
  uint32_t laneMask;
  // 32-bit sources into 16-bit destinations whose channels all follow the integer formula:
  // per channel, the field's scale and bit position.
  bool scaled;
  uint16_t scale[4];
  uint16_t fieldShift[4];
  void (*tail)(const Plan&, const RowTables&, const uint8_t*, uint8_t*, uint32_t);
};

template <uint32_t kSrc, uint32_t kDst, int kActive, bool kKeyed>
void TableRow(const Plan& plan, const RowTables& t, const uint8_t* s, uint8_t* d, uint32_t width) {
  uint32_t channel[4], shift[4];
  for (int i = 0; i < kActive; ++i) {
    channel[i] = plan.channel[i] << 8;
    shift[i] = plan.shift[i];
  }
  const uint32_t keyMask = plan.keyMask, keyBits = plan.keyBits;
  for (uint32_t x = 0; x < width; ++x, s += kSrc, d += kDst) {
    const uint32_t j = x & 3;
    const uint32_t* change = t.change[j];
    const uint32_t px = Load<kSrc>(s);
    uint32_t w = t.constant[j];
    for (int i = 0; i < kActive; ++i) w ^= change[channel[i] + ((px >> shift[i]) & 0xFF)];
    if (kKeyed && (px & keyMask) == keyBits) w = t.keyed[j];
    Store<kDst>(d, w);
  }
}

template <uint32_t kSrc, uint32_t kDst, bool kKeyed>
void LaneRow(const Plan& plan, const RowTables& t, const uint8_t* s, uint8_t* d, uint32_t width) {
  const uint32_t mask = plan.laneMask, constant = t.constant[0], keyed = t.keyed[0];
  const uint32_t keyMask = plan.keyMask, keyBits = plan.keyBits;
  for (uint32_t x = 0; x < width; ++x, s += kSrc, d += kDst) {
    const uint32_t px = Load<kSrc>(s);
    uint32_t w = constant ^ (px & mask);
    if (kKeyed && (px & keyMask) == keyBits) w = keyed;
    Store<kDst>(d, w);
  }
}

#if defined(__SSE2__)
// Four 32-bit pixels per step; the tail goes through the portable loop.
template <bool kKeyed>
void LaneRow32Vector(const Plan& plan, const RowTables& t, const uint8_t* s, uint8_t* d,
                     uint32_t width) {
  const __m128i mask = _mm_set1_epi32(static_cast<int>(plan.laneMask));
  const __m128i constant = _mm_set1_epi32(static_cast<int>(t.constant[0]));
  const __m128i keyed = _mm_set1_epi32(static_cast<int>(t.keyed[0]));
  const __m128i keyMask = _mm_set1_epi32(static_cast<int>(plan.keyMask));
  const __m128i keyBits = _mm_set1_epi32(static_cast<int>(plan.keyBits));
  uint32_t x = 0;
  for (; x + 4 <= width; x += 4, s += 16, d += 16) {
    const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    __m128i w = _mm_xor_si128(constant, _mm_and_si128(px, mask));
    if (kKeyed) {
      const __m128i hit = _mm_cmpeq_epi32(_mm_and_si128(px, keyMask), keyBits);
      w = _mm_or_si128(_mm_and_si128(hit, keyed), _mm_andnot_si128(hit, w));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), w);
  }
  LaneRow<4, 4, kKeyed>(plan, t, s, d, width - x);
}
#endif

using RowLoop = void (*)(const Plan&, const RowTables&, const uint8_t*, uint8_t*, uint32_t);

#if defined(__SSE2__)
// Eight 32-bit pixels into eight 16-bit words per step, one channel at a time: its byte of
// the eight pixels in 16-bit lanes, the code (v * scale + bias) / 255 ((v * scale + bias)
// stays below 65536, and (x * 0x8081) >> 23 is x / 255 for every 16-bit x), shifted to its
// field. The tail goes through the table loop, whose positions still line up since steps are 8.
template <int kActive, bool kKeyed>
void ScaledRow16Vector(const Plan& plan, const RowTables& t, const uint8_t* s, uint8_t* d,
                       uint32_t width) {
  __m128i scale[4], byteShift[4], fieldShift[4];
  for (int i = 0; i < kActive; ++i) {
    const uint32_t c = plan.channel[i];
    scale[i] = _mm_set1_epi16(static_cast<int16_t>(plan.scale[c]));
    byteShift[i] = _mm_cvtsi32_si128(static_cast<int>(plan.shift[i]));
    fieldShift[i] = _mm_cvtsi32_si128(static_cast<int>(plan.fieldShift[c]));
  }
  // Pixel x of a step sits at position x mod 4.
  const auto perPosition = [](const auto& v) {
    return _mm_setr_epi16(static_cast<int16_t>(v[0]), static_cast<int16_t>(v[1]),
                          static_cast<int16_t>(v[2]), static_cast<int16_t>(v[3]),
                          static_cast<int16_t>(v[0]), static_cast<int16_t>(v[1]),
                          static_cast<int16_t>(v[2]), static_cast<int16_t>(v[3]));
  };
  const __m128i bias = perPosition(t.bias);
  const __m128i constant = perPosition(t.constant);
  const __m128i keyed = perPosition(t.keyed);
  const __m128i keyMask = _mm_set1_epi32(static_cast<int>(plan.keyMask));
  const __m128i keyBits = _mm_set1_epi32(static_cast<int>(plan.keyBits));
  const __m128i divide = _mm_set1_epi16(static_cast<int16_t>(0x8081));
  const __m128i byteMask = _mm_set1_epi32(0xFF);

  uint32_t x = 0;
  for (; x + 8 <= width; x += 8, s += 32, d += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16));
    __m128i w = constant;
    for (int i = 0; i < kActive; ++i) {
      const __m128i v = _mm_packs_epi32(_mm_and_si128(_mm_srl_epi32(a, byteShift[i]), byteMask),
                                        _mm_and_si128(_mm_srl_epi32(b, byteShift[i]), byteMask));
      const __m128i sum = _mm_add_epi16(_mm_mullo_epi16(v, scale[i]), bias);
      const __m128i code = _mm_srli_epi16(_mm_mulhi_epu16(sum, divide), 7);
      w = _mm_xor_si128(w, _mm_sll_epi16(code, fieldShift[i]));
    }
    if (kKeyed) {
      const __m128i hitA = _mm_cmpeq_epi32(_mm_and_si128(a, keyMask), keyBits);
      const __m128i hitB = _mm_cmpeq_epi32(_mm_and_si128(b, keyMask), keyBits);
      const __m128i hit = _mm_packs_epi32(hitA, hitB);
      w = _mm_or_si128(_mm_and_si128(hit, keyed), _mm_andnot_si128(hit, w));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), w);
  }
  if (x < width) plan.tail(plan, t, s, d, width - x);
}

template <bool kKeyed>
RowLoop ScaledLoop(int active) {
  switch (active) {
    case 1: return ScaledRow16Vector<1, kKeyed>;
    case 2: return ScaledRow16Vector<2, kKeyed>;
    case 3: return ScaledRow16Vector<3, kKeyed>;
    default: return ScaledRow16Vector<4, kKeyed>;
  }
}
#endif

template <uint32_t kSrc, uint32_t kDst, bool kKeyed>
RowLoop TableLoop(int active) {
  switch (active) {
    case 0: return TableRow<kSrc, kDst, 0, kKeyed>;
    case 1: return TableRow<kSrc, kDst, 1, kKeyed>;
    case 2: return TableRow<kSrc, kDst, 2, kKeyed>;
    case 3: return TableRow<kSrc, kDst, 3, kKeyed>;
    default: return TableRow<kSrc, kDst, 4, kKeyed>;
  }
}

template <uint32_t kSrc, uint32_t kDst>
RowLoop LoopFor(Plan& plan) {
  if (plan.lanes) {
#if defined(__SSE2__)
    if (kSrc == 4 && kDst == 4 && VectorRowsAllowed())
      return plan.keyed ? LaneRow32Vector<true> : LaneRow32Vector<false>;
#endif
    return plan.keyed ? LaneRow<kSrc, kDst, true> : LaneRow<kSrc, kDst, false>;
  }
  const RowLoop table = plan.keyed ? TableLoop<kSrc, kDst, true>(plan.active)
                                   : TableLoop<kSrc, kDst, false>(plan.active);
#if defined(__SSE2__)
  if (kSrc == 4 && kDst == 2 && plan.scaled) {
    plan.tail = table;
    return plan.keyed ? ScaledLoop<true>(plan.active) : ScaledLoop<false>(plan.active);
  }
#endif
  return table;
}

template <uint32_t kSrc>
RowLoop LoopForSource(Plan& plan) {
  switch (plan.dstBytes) {
    case 1: return LoopFor<kSrc, 1>(plan);
    case 2: return LoopFor<kSrc, 2>(plan);
    case 3: return LoopFor<kSrc, 3>(plan);
    default: return LoopFor<kSrc, 4>(plan);
  }
}

RowLoop ChooseLoop(Plan& plan) {
  switch (plan.srcBytes) {
    case 1: return LoopForSource<1>(plan);
    case 2: return LoopForSource<2>(plan);
    case 3: return LoopForSource<3>(plan);
    default: return LoopForSource<4>(plan);
  }
}

// ---- Planning ------------------------------------------------------------------------------

// The code whose decoded value equals v (floating-point equality, as the key comparison), or
// -1 when no code decodes to v.
int CodeOf(float v) {
  for (int code = 0; code < 256; ++code)
    if (g_byteValue[code] == v) return code;
  return -1;
}

// Fills the key test of the plan from the source's prepared key colour. A key that no pixel
// of the source can decode to is dropped, as it would never match.
void PlanKey(Plan& plan, const SourceLayout& layout, const PixelCodec& src) {
  plan.keyed = false;
  plan.keyMask = plan.keyBits = 0;
  if (src.colorKey == 0) return;
  int codeOfLane[4] = {-1, -1, -1, -1};
  for (int c = 0; c < 4; ++c) {
    const float k = Channel(src.keyColor, c);
    const int8_t lane = layout.lane[c];
    if (lane == kZero || lane == kOne) {
      if (!(k == (lane == kOne ? 1.0f : 0.0f))) return;
      continue;
    }
    const int code = CodeOf(k);
    if (code < 0 || (codeOfLane[lane] >= 0 && codeOfLane[lane] != code)) return;
    codeOfLane[lane] = code;
  }
  for (int lane = 0; lane < 4; ++lane) {
    if (codeOfLane[lane] < 0) continue;
    plan.keyMask |= 0xFFu << (8 * lane);
    plan.keyBits |= static_cast<uint32_t>(codeOfLane[lane]) << (8 * lane);
  }
  plan.keyed = true;
}

// The pair keeps every active channel in its own byte, unchanged, at every position, and the
// constants do not depend on the position: the word is a masked copy of the pixel.
bool LanePreserving(const Plan& plan, const TableSet& set, const uint32_t constant[],
                    const uint32_t keyed[]) {
  for (uint32_t p = 1; p < set.positions; ++p)
    if (constant[p] != constant[0] || keyed[p] != keyed[0]) return false;
  for (int i = 0; i < plan.active; ++i) {
    if (plan.shift[i] >= 8 * plan.dstBytes) return false;
    for (uint32_t p = 0; p < set.positions; ++p)
      for (uint32_t v = 0; v < 256; ++v)
        if (set.change[p][plan.channel[i]][v] != v << plan.shift[i]) return false;
  }
  return true;
}

template <class T>
int IndexOf(const T* list, size_t count, uint32_t format) {
  for (size_t i = 0; i < count; ++i)
    if (list[i].format == format) return static_cast<int>(i);
  return -1;
}

int DestinationIndex(uint32_t format) {
  for (size_t i = 0; i < kDestinationCount; ++i)
    if (kDestinations[i] == format) return static_cast<int>(i);
  return -1;
}

// First and one-past-last byte that a codec's region touches.
// (As addresses: the two sides may be unrelated arrays.)
void Extent(const PixelCodec& c, uintptr_t& first, uintptr_t& last) {
  first = reinterpret_cast<uintptr_t>(c.bits);
  last = first + static_cast<size_t>(c.depth - 1) * c.slicePitch +
         static_cast<size_t>(c.height - 1) * c.rowPitch + c.bytesPerRow;
}

}  // namespace

bool ConvertRowsWithTables(PixelCodec& dst, const PixelCodec& src) {
  const int sourceIndex = IndexOf(kSources, kSourceCount, src.format);
  const int destinationIndex = DestinationIndex(dst.format);
  if (sourceIndex < 0 || destinationIndex < 0) return false;
  const SourceLayout& layout = kSources[sourceIndex];
  if (!src.rebased || !dst.rebased || src.bytesPerPixel != layout.bytes) return false;
  const bool ordered = dst.ditherTable == OrderedDitherTable;
  if (!ordered && dst.ditherTable != FlatDitherTable) return false;
  if (dst.width == 0 || dst.height == 0 || dst.depth == 0) return true;

  // Rows are converted pixel by pixel in place of whole rows, so overlapping memory would
  // read pixels already written; that case keeps the row-at-a-time path.
  uintptr_t srcFirst, srcLast, dstFirst, dstLast;
  Extent(src, srcFirst, srcLast);
  Extent(dst, dstFirst, dstLast);
  if (srcFirst < dstLast && dstFirst < srcLast) return false;

  if (!SourceAgrees(static_cast<size_t>(sourceIndex))) return false;
  const TableSet* set = TablesFor(static_cast<size_t>(destinationIndex), ordered);
  if (set == nullptr || set->bytes != dst.bytesPerPixel) return false;

  Plan plan{};
  plan.srcBytes = layout.bytes;
  plan.dstBytes = set->bytes;
  uint32_t constant[kPositions], keyed[kPositions];
  for (uint32_t p = 0; p < set->positions; ++p) {
    constant[p] = keyed[p] = set->black[p];
    for (int c = 0; c < 4; ++c)
      if (layout.lane[c] == kOne) constant[p] ^= set->one[p][c];
  }
  for (int c = 0; c < 4; ++c) {
    if (layout.lane[c] < 0 || !set->used[c]) continue;
    plan.channel[plan.active] = static_cast<uint32_t>(c);
    plan.shift[plan.active] = 8u * static_cast<uint32_t>(layout.lane[c]);
    ++plan.active;
  }
  PlanKey(plan, layout, src);
  plan.lanes = LanePreserving(plan, *set, constant, keyed);
  for (int i = 0; i < plan.active; ++i) plan.laneMask |= 0xFFu << plan.shift[i];
  plan.scaled = !plan.lanes && plan.srcBytes == 4 && plan.dstBytes == 2;
  for (int i = 0; i < plan.active && plan.scaled; ++i) {
    const uint32_t c = plan.channel[i];
    plan.scaled = set->scaled[c];
    plan.scale[c] = set->scale[c];
    plan.fieldShift[c] = set->fieldShift[c];
  }
  plan.scaled = plan.scaled && VectorRowsAllowed();
  const RowLoop loop = ChooseLoop(plan);

  for (uint32_t z = 0; z < dst.depth; ++z) {
    for (uint32_t y = 0; y < dst.height; ++y) {
      RowTables t;
      for (uint32_t j = 0; j < 4; ++j) {
        const uint32_t p = ordered ? ((y & 3) << 2) | ((j + z) & 3) : 0;
        t.change[j] = set->change[p][0];
        t.constant[j] = constant[p];
        t.keyed[j] = keyed[p];
        t.bias[j] = set->bias[p];
      }
      loop(plan, t,
           src.bits + static_cast<size_t>(y) * src.rowPitch +
               static_cast<size_t>(z) * src.slicePitch,
           dst.bits + static_cast<size_t>(y) * dst.rowPitch +
               static_cast<size_t>(z) * dst.slicePitch,
           dst.width);
    }
  }
  return true;
}

}  // namespace vellomir
