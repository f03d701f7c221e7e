/*
 * Lists every pixel format the toolkit knows and finds out by trial what each one supports.
 * ListFormats walks the device's table and then the file formats' table, and Describe builds one
 * FormatAbilities per row. Describe takes the names, asks the DDS writer to size a 4x4 image, and
 * runs TryCodec, which encodes a small grey picture into a scratch buffer and decodes it back. The
 * PNG verdict depends on the decode result, so TryCodec must run first. RunFormats prints the list
 * as an aligned table or as a JSON array.
 */
#include "formats_command.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "json_text.h"
#include "names.h"
#include "pixel/format_layout.h"
#include "pixel/format_table.h"
#include "pixel/pixel_codec.h"
#include "texture/dds_writer.h"

namespace vellomir::vmtex {

namespace {

// Also sizes the scratch buffer: 4 x 4 pixels x 16 bytes = 256 bytes, which is enough for four
// 32-bit float channels per pixel.
constexpr uint32_t kEdge = 4;  // one block of every block format

// Formats whose channels are stored as floats, packed ones included. These never get Exact PNG
// storage.
bool IsFloatStorage(uint32_t format) {
  switch (format) {
    case FMT_R16F:
    case FMT_G16R16F:
    case FMT_A16B16G16R16F:
    case FMT_R32F:
    case FMT_G32R32F:
    case FMT_A32B32G32R32F:
    case FMT_R11G11B10F:
    case FMT_R9G9B9E5: return true;
    default: return false;
  }
}

// A 4x4 image of the format in `bytes` (zeroed, big enough for any format).
ImageDesc Scratch(uint32_t format, uint8_t* bytes, const PALETTEENTRY* palette) {
  // When ComputeLevelSizes refuses the format, rowPitch becomes 0, and TryCodec treats that as
  // "nothing to try".
  LevelSizes sizes;
  ImageDesc d{};
  d.bits = bytes;
  d.format = format;
  d.rowPitch = ComputeLevelSizes(format, kEdge, kEdge, 1, 1, 4096, &sizes)
                   ? static_cast<uint32_t>(sizes.rowPitch)
                   : 0;
  d.bounds = d.region = {0, 0, kEdge, kEdge, 0, 1};
  d.palette = palette;
  return d;
}

// Encodes mid-grey at half alpha and reads it back: a codec without an encoder leaves the
// bytes zero, one without a decoder leaves the row as it was.
void TryCodec(uint32_t format, FormatAbilities* out) {
  if (!HasPixelCodec(format)) return;
  alignas(16) uint8_t bytes[kEdge * kEdge * 16] = {};
  // Entry i holds i in all four bytes, so a palettised format has a ramp of distinct entries to
  // encode into and decode from, not 256 identical zeros.
  PALETTEENTRY palette[256] = {};
  for (int i = 0; i < 256; ++i)
    palette[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i),
                  static_cast<uint8_t>(i)};
  const ImageDesc desc = Scratch(format, bytes, palette);
  if (desc.rowPitch == 0) return;
  FloatColor row[kEdge];
  {
    std::unique_ptr<PixelCodec> codec = CreatePixelCodec(desc);
    if (!codec) return;
    std::fill(row, row + kEdge, FloatColor{0.5f, 0.5f, 0.5f, 0.5f});
    for (uint32_t y = 0; y < kEdge; ++y) codec->EncodeRow(y, 0, row);
  }  // block codecs store their last block row when they go
  // Any non-zero byte counts as a sign that the encoder wrote something.
  out->encodes = std::any_of(bytes, bytes + sizeof bytes, [](uint8_t b) { return b != 0; });
  // Decoding uses a new codec over the bytes just encoded.
  std::unique_ptr<PixelCodec> codec = CreatePixelCodec(desc);
  if (!codec) return;
  // The row is filled with -7 so a change can be seen. For example, a decoder that writes 0.5 into
  // red or alpha of pixel 0 sets decodes.
  constexpr float kUntouched = -7.0f;
  std::fill(row, row + kEdge, FloatColor{kUntouched, kUntouched, kUntouched, kUntouched});
  codec->DecodeRow(0, 0, row);
  out->decodes = row[0].r != kUntouched || row[0].a != kUntouched;
}

FormatAbilities Describe(const FormatInfo& row, bool deviceTable) {
  FormatAbilities f;
  f.format = row.format;
  f.deviceTable = deviceTable;
  f.names = NamesOf(row.format);
  if (f.names.empty()) f.names.push_back(FormatName(row.format));
  f.dds = DdsFileSize(row.format, kEdge, kEdge, 1) != 0;
  TryCodec(row.format, &f);
  // channelBits has five entries, and the widest one decides the 16-bit limit for Exact.
  const uint32_t widest = *std::max_element(row.channelBits, row.channelBits + 5);
  // When nothing decodes, png keeps its default of None. Otherwise Exact needs every test to pass;
  // a block, float, pair, bump-map or depth format, or any channel wider than 16 bits, gives
  // Decoded.
  if (f.decodes)
    f.png = row.kind != BumpMap && row.kind != Depth && !IsBlockCompressedFormat(row.format) &&
                    !IsPairFormat(row.format) && !IsFloatStorage(row.format) && widest <= 16
                ? PngStorage::Exact
                : PngStorage::Decoded;
  return f;
}

// None, the default case, prints as "no".
const char* PngWord(PngStorage png) {
  switch (png) {
    case PngStorage::Exact: return "exact";
    case PngStorage::Decoded: return "decoded";
    default: return "no";
  }
}

}  // namespace

// Rows of the device table with the unknown format are skipped, and every row of the file table is
// taken. Device rows come first.
std::vector<FormatAbilities> ListFormats() {
  std::vector<FormatAbilities> list;
  for (const FormatInfo& row : FormatTable())
    if (row.format != D3DFMT_UNKNOWN) list.push_back(Describe(row, true));
  for (const FormatInfo& row : FileFormatTable()) list.push_back(Describe(row, false));
  return list;
}

int RunFormats(bool json) {
  const std::vector<FormatAbilities> list = ListFormats();
  if (json) {
    std::printf("[");
    for (size_t i = 0; i < list.size(); ++i) {
      const FormatAbilities& f = list[i];
      // The first name appears twice: once as "name" and again at the head of "names".
      std::printf("%s\n  {\"name\": %s, \"names\": [", i ? "," : "",
                  JsonQuoted(f.names[0]).c_str());
      for (size_t n = 0; n < f.names.size(); ++n)
        std::printf("%s%s", n ? ", " : "", JsonQuoted(f.names[n]).c_str());
      std::printf(
          "], \"code\": %u, \"table\": \"%s\", \"dds\": %s, \"png\": \"%s\", "
          "\"decode\": %s, \"encode\": %s}",
          f.format, f.deviceTable ? "device" : "file", f.dds ? "true" : "false", PngWord(f.png),
          f.decodes ? "true" : "false", f.encodes ? "true" : "false");
    }
    std::printf("\n]\n");
    return 0;
  }
  std::printf("%-16s %-4s %-8s %-7s %-7s %s\n", "format", "dds", "png", "decode", "encode",
              "names");
  for (const FormatAbilities& f : list) {
    std::string names;
    // The first name fills the first column, so this column lists the rest. For example, names {A,
    // B, C} give "B, C".
    for (size_t n = 1; n < f.names.size(); ++n) names += (n > 1 ? ", " : "") + f.names[n];
    // Uses no leading space when there are no other names.
    if (!f.deviceTable) names += names.empty() ? "(files only)" : " (files only)";
    std::printf("%-16s %-4s %-8s %-7s %-7s %s\n", f.names[0].c_str(), f.dds ? "yes" : "no",
                PngWord(f.png), f.decodes ? "yes" : "no", f.encodes ? "yes" : "no", names.c_str());
  }
  return 0;
}

}  // namespace vellomir::vmtex
