#include "texture/closest_format.h"

#include "texture/com_ref.h"
#include "texture/mapped_file.h"

namespace vellomir {
namespace {

constexpr uint32_t kUnusable = 0xFFFFFFFFu;

// The position of a format's row in FormatTable(), or -1.
int RowOf(uint32_t format) {
  const std::span<const FormatInfo> table = FormatTable();
  for (size_t i = 0; i < table.size(); ++i)
    if (table[i].format == format) return static_cast<int>(i);
  return -1;
}

// The closest row that `accepts` (called in table order, at most once per row, and not after
// an exact match) lets through; the default row (format 0) when none fits.
template <class Accepts>
const FormatInfo& ChooseRow(const FormatInfo& wanted, Accepts&& accepts) {
  const FormatInfo* chosen = &GetFormatInfo(0);
  uint32_t best = kUnusable;
  for (const FormatInfo& row : FormatTable()) {
    if (row.format == 0) continue;
    if (!accepts(row)) continue;
    if (row.format == wanted.format) return row;
    if (!row.substitutable) continue;
    const uint32_t score = FormatDistance(wanted, row);
    if (score == kUnusable) continue;
    if (score < best || (score == best && row.bitsPerPixel < chosen->bitsPerPixel)) {
      chosen = &row;
      best = score;
    }
  }
  return *chosen;
}

// [wanted kind][candidate kind]: 1 when the candidate may stand in for the wanted format. A
// palettized or luminance format may become a colour format, never the reverse; signed and depth
// formats stay within their kind.
constexpr uint8_t kKindCompatible[5][5] = {
    {1, 0, 0, 0, 0},  // Rgb
    {1, 1, 0, 0, 0},  // Palette
    {1, 0, 1, 0, 0},  // Luminance
    {0, 0, 0, 1, 0},  // BumpMap
    {0, 0, 0, 0, 1},  // Depth
};

}  // namespace

uint32_t FormatDistance(const FormatInfo& wanted, const FormatInfo& candidate) {
  if (wanted.kind > Depth || candidate.kind > Depth ||
      !kKindCompatible[wanted.kind][candidate.kind])
    return kUnusable;
  uint32_t score = 0;
  uint32_t present = 0;
  for (int i = 0; i < 5; ++i) {
    const uint32_t a = wanted.channelBits[i];
    const uint32_t b = candidate.channelBits[i];
    if (a > 0) ++present;
    if (a < b) {
      score += a == 0 ? 0x100 : b - a;
    } else if (a > b) {
      score += b == 0 ? 0x1000000 : (a - b) * 0x10000;
    }
  }
  // A candidate that keeps none of the wanted channels is no replacement (this also rules out
  // a wanted format without channels).
  if (score / 0x1000000 == present) return kUnusable;
  return score;
}

FormatSet FormatSet::All() {
  FormatSet set;
  for (size_t i = 0; i < FormatTable().size() && i < set.rows_.size(); ++i) set.rows_.set(i);
  return set;
}

void FormatSet::Add(uint32_t format) {
  const int row = RowOf(format);
  if (row >= 0 && static_cast<size_t>(row) < rows_.size()) rows_.set(row);
}

void FormatSet::Remove(uint32_t format) {
  const int row = RowOf(format);
  if (row >= 0 && static_cast<size_t>(row) < rows_.size()) rows_.reset(row);
}

bool FormatSet::Contains(uint32_t format) const {
  const int row = RowOf(format);
  return row >= 0 && static_cast<size_t>(row) < rows_.size() && rows_.test(row);
}

D3DFORMAT NearestFormatIn(const FormatSet& allowed, const FormatInfo& wanted) {
  return static_cast<D3DFORMAT>(ChooseRow(wanted, [&](const FormatInfo& row) {
                                  return allowed.Contains(row.format);
                                }).format);
}

D3DFORMAT NearestDeviceFormat(IDirect3DDevice8* device, DWORD usage, D3DRESOURCETYPE resourceType,
                              const FormatInfo& wanted) {
  // Rejections are the normal answer here.
  MuteDebugOutput(1);
  ComRef<IDirect3D8> d3d;
  D3DCAPS8 caps{};
  D3DDISPLAYMODE mode{};
  bool usable = true;
  if (device) {
    usable = SUCCEEDED(device->GetDirect3D(d3d.Put())) && d3d &&
             SUCCEEDED(device->GetDeviceCaps(&caps)) && SUCCEEDED(device->GetDisplayMode(&mode));
  }

  const FormatInfo* chosen = &GetFormatInfo(0);
  if (usable) {
    chosen = &ChooseRow(wanted, [&](const FormatInfo& row) {
      return !d3d || SUCCEEDED(d3d->CheckDeviceFormat(caps.AdapterOrdinal, caps.DeviceType,
                                                      mode.Format, usage, resourceType,
                                                      static_cast<D3DFORMAT>(row.format)));
    });
  }
  d3d.Reset();
  MuteDebugOutput(0);
  return static_cast<D3DFORMAT>(chosen->format);
}

}  // namespace vellomir
