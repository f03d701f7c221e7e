// FilterTriangle (and the fallback of every other kind): each source sample scatters its
// colour under a tent, integrated exactly over each destination sample. Destination rows (or
// slices) accumulate in buffers that are encoded once their last contributing source row (or
// slice) has been added, then recycled.
#include "blit/triangle_filter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/allocation.h"
#include "base/memory_limits.h"
#include "blit/image_blitter.h"

namespace vellomir {

namespace {

constexpr float kMinWeight = 0.00001f;

static_assert(sizeof(TrianglePair) == 8, "records are laid out in 32-bit words");

// One axis: c source samples spread over n destination samples.
struct TriangleAxis {
  uint32_t c;
  uint32_t n;
  int wrap;
  float b;            // destination samples per source sample
  float halfOverB;    // 0.5 / b
  uint64_t maxWords;  // 32-bit words one record can take, its length word included
};

TriangleAxis MakeAxis(uint32_t c, uint32_t n, int wrap) {
  TriangleAxis axis{c, n, wrap, 0.0f, 0.0f, 0};
  axis.b = static_cast<float>(n) / static_cast<float>(c);
  axis.halfOverB = 0.5f / axis.b;
  // Each half of a tent spans b destination cells and so touches at most ceil(b) + 1 of them;
  // a run of cells with one index adds one pair, so a record holds at most 2 * (ceil(b) + 2)
  // pairs of two words each.
  const uint64_t pairs = 2 * (static_cast<uint64_t>(std::ceil(axis.b)) + 2);
  axis.maxWords = 1 + 2 * pairs;
  return axis;
}

// Writes the record of source sample j at `record` and returns the word after it. A record
// depends on j alone: the running weight restarts at 0 with every source sample, so the index
// carried over from the previous sample could only ever be flushed empty. That is what lets a
// caller make the records of any range of samples when it needs them instead of holding all.
uint32_t* WriteRecord(const TriangleAxis& axis, uint32_t j, uint32_t* record) {
  const uint32_t c = axis.c;
  const uint32_t n = axis.n;
  const float b = axis.b;
  uint32_t* cursor = record + 1;
  int32_t d = 0;  // running pair: destination index and weight
  float s = 0.0f;
  auto flush = [&] {
    if (s > kMinWeight) {
      TrianglePair pair{d, s};
      std::memcpy(cursor, &pair, sizeof pair);
      cursor += 2;
    }
  };
  for (int l = 0; l < 2; ++l) {
    const float e = static_cast<float>(j) + static_cast<float>(l) - 0.5f;
    float g = e * b;  // start of this half, in destination coordinates
    float o = g + b;  // its end
    if (!axis.wrap) {
      if (g < 0.0f) g = 0.0f;
      if (o > static_cast<float>(n)) o = static_cast<float>(n);
    }
    // floorf is exact and does not depend on the rounding mode.
    for (int32_t m = static_cast<int32_t>(std::floor(g)); static_cast<float>(m) < o; ++m) {
      int32_t u = m;
      if (m < 0) {
        u = m + static_cast<int32_t>(n);
      } else if (m >= static_cast<int32_t>(n)) {
        u = m - static_cast<int32_t>(n);
      }
      const float mf = static_cast<float>(m);
      const float hi = mf + 1.0f < o ? mf + 1.0f : o;
      const float lo = mf > g ? mf : g;
      if (u != d) {
        flush();
        s = 0.0f;
        d = u;
      }
      // Tent height at the middle of [lo, hi]. Mirrored, the outer halves of the first and
      // last samples are clipped at the edge and kept at full height (the fold-back).
      float a = (lo + hi) * axis.halfOverB - e;
      if (!axis.wrap) {
        if (e < 0.0f) {
          a = 1.0f;
        } else if (e + 1.0f >= static_cast<float>(c)) {
          a = 0.0f;
        }
      }
      if (l == 1) a = 1.0f - a;
      s += (hi - lo) * a;
    }
  }
  flush();
  record[0] = static_cast<uint32_t>(cursor - record) * 4;
  return cursor;
}

}  // namespace

std::unique_ptr<TriangleWeightList> BuildTriangleWeights(uint32_t sourceCount,
                                                         uint32_t destinationCount, int wrap) {
  if (sourceCount == 0 || destinationCount == 0) return nullptr;
  const TriangleAxis axis = MakeAxis(sourceCount, destinationCount, wrap);
  // Sized for the bound, in 32-bit words; the lengths are 32-bit byte counts, and the whole
  // list is scratch that must fit the working allowance.
  const uint64_t words = 1 + static_cast<uint64_t>(sourceCount) * axis.maxWords;
  if (words > UINT32_MAX / 4 || !FitsWorkingMemory(words * 4)) return nullptr;
  auto storage = AllocateArray<uint32_t>(static_cast<size_t>(words));
  if (!storage) return nullptr;
  uint32_t* out = storage.get() + 1;
  for (uint32_t j = 0; j < sourceCount; ++j) out = WriteRecord(axis, j, out);
  storage[0] = static_cast<uint32_t>(out - storage.get()) * 4;
  return AllocateObject<TriangleWeightList>(std::move(storage), sourceCount);
}

namespace {

// A destination row (2-D) or slice (3-D) being accumulated.
struct Accumulator {
  FloatColor* buffer = nullptr;  // taken from the pool while the row (slice) is open
  uint32_t pending = 0;          // contributing source rows (slices) not yet added
  bool encoded = false;
};

// Owns every accumulator buffer of one call and recycles them through a free list, so that
// the live buffers are about the rows (slices) in flight, not the whole destination. Never
// more than `capacity` buffers exist.
class BufferPool {
 public:
  explicit BufferPool(size_t entries) : entries_(entries) {}

  // Room to track `capacity` buffers; false when out of memory.
  bool Init(size_t capacity) {
    capacity_ = capacity;
    owned_ = AllocateArray<std::unique_ptr<FloatColor[]>>(capacity);
    free_ = AllocateArray<FloatColor*>(capacity);
    return owned_ && free_;
  }

  // A zeroed buffer, or null when memory runs out or `capacity` buffers are all in use.
  FloatColor* Take() {
    FloatColor* buffer;
    if (freeCount_ > 0) {
      buffer = free_[--freeCount_];
    } else {
      if (ownedCount_ == capacity_) return nullptr;
      auto fresh = AllocateArray<FloatColor>(entries_);
      if (!fresh) return nullptr;
      buffer = fresh.get();
      owned_[ownedCount_++] = std::move(fresh);
    }
    std::memset(buffer, 0, sizeof(FloatColor) * entries_);
    return buffer;
  }
  void Give(FloatColor* buffer) { free_[freeCount_++] = buffer; }

 private:
  size_t entries_;
  size_t capacity_ = 0;
  std::unique_ptr<std::unique_ptr<FloatColor[]>[]> owned_;
  std::unique_ptr<FloatColor*[]> free_;
  size_t ownedCount_ = 0;
  size_t freeCount_ = 0;
};

using Record = TriangleWeightList::Cursor;

// Decodes columns [first, first + count) of a source row by narrowing the codec's region for
// the one call: a rebased codec moves its first pixel, the block and YUV codecs their box.
void DecodeColumns(PixelCodec& codec, uint32_t y, uint32_t z, uint32_t first, uint32_t count,
                   FloatColor* row) {
  uint8_t* const bits = codec.bits;
  const D3DBOX box = codec.box;
  const uint32_t width = codec.width;
  const uint32_t bytesPerRow = codec.bytesPerRow;
  if (codec.rebased) {
    codec.bits += static_cast<size_t>(first) * codec.bytesPerPixel;
    codec.box.Right = count;
  } else {
    codec.box.Left += first;
    codec.box.Right = codec.box.Left + count;
  }
  codec.width = count;
  codec.bytesPerRow = count * codec.bytesPerPixel;
  codec.DecodeRow(y, z, row);
  codec.bits = bits;
  codec.box = box;
  codec.width = width;
  codec.bytesPerRow = bytesPerRow;
}

// Adds `count` decoded source pixels, whose x records start at `xRec`, times their row and
// slice weights into the open units: 2-D, `rowRec` names destination rows (and `sliceRec` is
// unused); 3-D, `sliceRec` names destination slices and `rowRec` the rows within them. Units
// outside [lo, hi) are skipped when the destination is made in bands. One instance per shape
// keeps those questions out of the per-pixel loop; the sums are the same expressions in the
// same order in every instance.
template <bool kVolume, bool kBanded>
void ScatterColumns(const FloatColor* row, uint32_t count, Record xRec, const Record& rowRec,
                    const Record& sliceRec, Accumulator* acc, uint64_t lo, uint64_t hi,
                    uint32_t dstWidth) {
  auto inBand = [lo, hi](int32_t index) {
    return !kBanded || (static_cast<uint64_t>(index) >= lo && static_cast<uint64_t>(index) < hi);
  };
  for (uint32_t x = 0; x < count; ++x, xRec.Next()) {
    const FloatColor px = row[x];
    if constexpr (!kVolume) {
      for (const TrianglePair py : rowRec) {
        if (!inBand(py.index)) continue;
        FloatColor* target = acc[py.index].buffer;
        for (const TrianglePair pxw : xRec) {
          const float w = pxw.weight * py.weight;
          FloatColor& t = target[pxw.index];
          t.r += w * px.r;
          t.g += w * px.g;
          t.b += w * px.b;
          t.a += w * px.a;
        }
      }
    } else {
      for (const TrianglePair pz : sliceRec) {
        if (!inBand(pz.index)) continue;
        FloatColor* slice = acc[pz.index].buffer;
        for (const TrianglePair py : rowRec) {
          FloatColor* target = slice + static_cast<size_t>(py.index) * dstWidth;
          for (const TrianglePair pxw : xRec) {
            const float w = (pxw.weight * py.weight) * pz.weight;
            FloatColor& t = target[pxw.index];
            t.r += w * px.r;
            t.g += w * px.g;
            t.b += w * px.b;
            t.a += w * px.a;
          }
        }
      }
    }
  }
}

// The scatter of both methods. The destination is made of units: rows (2-D) or slices (3-D),
// each accumulated in a buffer of FloatColor. Every scratch buffer is sized against the working
// allowance before anything is allocated:
//   - an eighth for the per-unit bookkeeping and the records of the current row and slice;
//   - an eighth for the source columns in hand: their x records and decoded pixels. When a
//     whole source row does not fit, rows are decoded and weighted in bands of columns (the x
//     records of a band are made again for every row);
//   - a quarter for the unit buffers. When the units in flight could exceed it, the destination
//     is made in bands of units, one pass over the source rows (slices) that touch each band.
// The rest is left to the codecs. Contributions still reach every destination entry in the
// same order (source slices, rows, then columns ascending), so banding changes no bit.
HRESULT ResampleTriangle(PixelCodec& src, PixelCodec& dst, bool volume, int wrapX, int wrapY,
                         int wrapZ) {
  if (src.width == 0 || src.height == 0 || src.depth == 0 || dst.width == 0 || dst.height == 0 ||
      dst.depth == 0)
    return E_FAIL;  // an empty axis has no weights
  const TriangleAxis xAxis = MakeAxis(src.width, dst.width, wrapX);
  const TriangleAxis yAxis = MakeAxis(src.height, dst.height, wrapY);
  const TriangleAxis zAxis = MakeAxis(src.depth, dst.depth, wrapZ);
  const TriangleAxis& unitAxis = volume ? zAxis : yAxis;
  const uint64_t unitEntries = volume ? uint64_t{dst.width} * dst.height : dst.width;
  const uint64_t unitBytes = unitEntries * sizeof(FloatColor);
  const uint64_t allowance = GetMemoryLimits().maxWorkingBytes;

  const uint64_t bookkeeping = uint64_t{unitAxis.n} * (sizeof(Accumulator) + 2 * sizeof(void*)) +
                               (yAxis.maxWords + zAxis.maxWords) * 4;
  if (bookkeeping > allowance / 8) return E_OUTOFMEMORY;
  const uint64_t columnBytes = xAxis.maxWords * 4 + sizeof(FloatColor);
  const uint32_t bandColumns =
      static_cast<uint32_t>(std::min<uint64_t>(src.width, allowance / 8 / columnBytes));
  const uint64_t maxUnits = allowance / 4 / unitBytes;
  if (bandColumns == 0 || maxUnits == 0) return E_OUTOFMEMORY;
  // Units in flight at once: those under the tents of the current source row (slice), at most
  // ceil(2b) + 3, and with wrapping those at the far edge that the first and last source rows
  // share, at most ceil(b) + 2 at either edge.
  const uint64_t inFlight =
      std::min<uint64_t>(unitAxis.n, 4 * static_cast<uint64_t>(std::ceil(unitAxis.b)) + 12);
  uint64_t bandUnits = unitAxis.n;
  uint64_t capacity = inFlight;
  if (inFlight > maxUnits) {
    // Whole block rows per band where possible, so a block-compressed destination completes
    // its block rows within one pass.
    bandUnits = maxUnits >= 8 ? maxUnits & ~uint64_t{3} : maxUnits;
    capacity = bandUnits;
  }

  auto acc = AllocateArray<Accumulator>(unitAxis.n);
  auto unitWords = AllocateArray<uint32_t>(unitAxis.maxWords);
  auto rowWords = AllocateArray<uint32_t>(yAxis.maxWords);
  auto xWords = AllocateArray<uint32_t>(uint64_t{bandColumns} * xAxis.maxWords);
  auto srcRow = AllocateArray<FloatColor>(bandColumns);
  BufferPool pool(unitEntries);
  if (!acc || !unitWords || !rowWords || !xWords || !srcRow || !pool.Init(capacity))
    return E_OUTOFMEMORY;

  for (uint32_t u = 0; u < unitAxis.c; ++u) {
    WriteRecord(unitAxis, u, unitWords.get());
    for (const TrianglePair p : Record(unitWords.get())) ++acc[p.index].pending;
  }
  const bool xBanded = bandColumns < src.width;
  if (!xBanded) {
    uint32_t* out = xWords.get();
    for (uint32_t j = 0; j < src.width; ++j) out = WriteRecord(xAxis, j, out);
  }

  uint64_t lo = 0;
  uint64_t hi = 0;
  auto inBand = [&](int32_t index) {
    return static_cast<uint64_t>(index) >= lo && static_cast<uint64_t>(index) < hi;
  };
  const uint32_t dstWidth = dst.width;
  // Adds source row y of slice z. 2-D: `rowRec` names destination rows and `sliceRec` is
  // unused; 3-D: `sliceRec` names destination slices and `rowRec` the rows within them.
  auto addRow = [&](uint32_t y, uint32_t z, const Record& rowRec, const Record& sliceRec) {
    for (uint32_t x0 = 0; x0 < src.width; x0 += std::min(bandColumns, src.width - x0)) {
      const uint32_t count = std::min(bandColumns, src.width - x0);
      if (xBanded) {
        DecodeColumns(src, y, z, x0, count, srcRow.get());
        uint32_t* out = xWords.get();
        for (uint32_t j = x0; j < x0 + count; ++j) out = WriteRecord(xAxis, j, out);
      } else {
        src.DecodeRow(y, z, srcRow.get());
      }
      const Record xRec(xWords.get());
      const bool banded = bandUnits < unitAxis.n;
      if (!volume && !banded) {
        ScatterColumns<false, false>(srcRow.get(), count, xRec, rowRec, sliceRec, acc.get(), lo, hi,
                                     dstWidth);
      } else if (!volume) {
        ScatterColumns<false, true>(srcRow.get(), count, xRec, rowRec, sliceRec, acc.get(), lo, hi,
                                    dstWidth);
      } else if (!banded) {
        ScatterColumns<true, false>(srcRow.get(), count, xRec, rowRec, sliceRec, acc.get(), lo, hi,
                                    dstWidth);
      } else {
        ScatterColumns<true, true>(srcRow.get(), count, xRec, rowRec, sliceRec, acc.get(), lo, hi,
                                   dstWidth);
      }
    }
  };
  auto encodeUnit = [&](uint32_t k, const FloatColor* buffer) {
    if (!volume) {
      dst.EncodeRow(k, 0, buffer);
      return;
    }
    for (uint32_t row = 0; row < dst.height; ++row)
      dst.EncodeRow(row, k, buffer + static_cast<size_t>(row) * dstWidth);
  };

  for (lo = 0; lo < unitAxis.n; lo = hi) {
    hi = std::min<uint64_t>(unitAxis.n, lo + bandUnits);
    for (uint32_t u = 0; u < unitAxis.c; ++u) {
      WriteRecord(unitAxis, u, unitWords.get());
      const Record unitRec(unitWords.get());
      bool touches = false;
      for (const TrianglePair p : unitRec) {
        if (!inBand(p.index)) continue;
        touches = true;
        Accumulator& a = acc[p.index];
        if (!a.buffer && !(a.buffer = pool.Take())) return E_OUTOFMEMORY;
      }
      if (!touches) continue;
      if (!volume) {
        addRow(u, 0, unitRec, unitRec);
      } else {
        for (uint32_t y = 0; y < src.height; ++y) {
          WriteRecord(yAxis, y, rowWords.get());
          addRow(y, u, Record(rowWords.get()), unitRec);
        }
      }
      for (const TrianglePair p : unitRec) {
        if (!inBand(p.index)) continue;
        Accumulator& a = acc[p.index];
        if (--a.pending == 0) {
          encodeUnit(static_cast<uint32_t>(p.index), a.buffer);
          a.encoded = true;
          pool.Give(a.buffer);
          a.buffer = nullptr;
        }
      }
    }
  }
  // Every unit is encoded exactly once, even one whose weights all fell below the cut-off (a
  // reduction by more than 1 : 100000), which then holds transparent black.
  for (uint32_t k = 0; k < unitAxis.n; ++k) {
    if (acc[k].encoded) continue;
    FloatColor* blank = pool.Take();
    if (!blank) return E_OUTOFMEMORY;
    encodeUnit(k, blank);
    pool.Give(blank);
  }
  return D3D_OK;
}

}  // namespace

HRESULT ImageBlitter::ResampleTriangle2D() {
  if (source_->depth != 1 || destination_->depth != 1) return E_FAIL;
  return ResampleTriangle(*source_, *destination_, false, Wrap(FilterMirrorU), Wrap(FilterMirrorV),
                          Wrap(FilterMirrorW));
}

HRESULT ImageBlitter::ResampleTriangle3D() {
  return ResampleTriangle(*source_, *destination_, true, Wrap(FilterMirrorU), Wrap(FilterMirrorV),
                          Wrap(FilterMirrorW));
}

}  // namespace vellomir
