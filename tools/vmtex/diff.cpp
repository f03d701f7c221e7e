/*
 * Compares two image files face by face and level by level, then prints PSNR, RMSE and the largest
 * error for each channel, as a table or as JSON. RunDiff reads both files through ReadComb.
 * CompareImages checks their extents, notes any difference in face or level count, and walks both
 * chains together. CompareLevel decodes each pair of rows through pixel codecs and sums squared
 * errors per channel. Errors are counted in 1/255 steps unless either format is float or wider
 * than 8 bits. Pooled RGB figures decide --max-rmse.
 */
#include "diff.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <tuple>

#include "base/allocation.h"
#include "json_text.h"
#include "names.h"
#include "pixel/format_table.h"
#include "pixel/pixel_codec.h"
#include "texture_work.h"

namespace vellomir::vmtex {

namespace {

const char* const kChannelNames[4] = {"R", "G", "B", "A"};

// These formats hold floating point values, shared-exponent and BC6H included, so they are never
// compared after quantizing to 8 bits.
bool IsFloatFormat(uint32_t format) {
  switch (format) {
    case FMT_R16F:
    case FMT_G16R16F:
    case FMT_A16B16G16R16F:
    case FMT_R32F:
    case FMT_G32R32F:
    case FMT_A32B32G32R32F:
    case FMT_R11G11B10F:
    case FMT_R9G9B9E5:
    case FMT_BC6HU:
    case FMT_BC6HS: return true;
    default: return false;
  }
}

// Any of the five channelBits entries above 8 also counts: a single 10-bit channel in either file
// makes the whole comparison floating point.
bool IsWide(uint32_t format) {
  if (IsFloatFormat(format)) return true;
  const FormatInfo& info = GetFormatInfo(format);
  return *std::max_element(info.channelBits, info.channelBits + 5) > 8;
}

// The region of one decoded image, as the blitter and the codecs take it.
ImageDesc DescOf(const LoadedImage& image) {
  ImageDesc d{};
  d.bits = image.bits;
  d.format = image.format;
  d.rowPitch = image.rowPitch;
  d.slicePitch = image.slicePitch;
  d.bounds = image.region;
  d.region = image.region;
  d.palette = image.palette;
  return d;
}

// The member pointer chooses the chain, so one walk counts faces (nextFace) or levels (nextLevel);
// a null start gives 0.
uint32_t Count(const LoadedImage* image, LoadedImage* LoadedImage::*next) {
  uint32_t n = 0;
  for (; image; image = image->*next) ++n;
  return n;
}

// Clamps to [0, 1], then rounds to the 8-bit step: 0.5 gives 127.5, which rounds to 128 under the
// default round-to-even mode.
float Quantized(float v) { return std::nearbyint(std::clamp(v, 0.0f, 1.0f) * 255.0f); }

// Accumulates the errors of one face and level. Both images have the same region size.
bool CompareLevel(const LoadedImage& a, const LoadedImage& b, bool floatingPoint, LevelDiff* out,
                  std::string* error) {
  const ImageDesc da = DescOf(a), db = DescOf(b);
  // Each side gets its own codec, so the two formats may differ. A null codec means out of memory
  // when the format has a codec, and an unsupported format otherwise.
  std::unique_ptr<PixelCodec> ca = CreatePixelCodec(da), cb = CreatePixelCodec(db);
  for (const auto& [codec, format] : {std::pair{&ca, a.format}, std::pair{&cb, b.format}})
    if (!*codec) {
      *error = HasPixelCodec(format) ? "out of memory"
                                     : "the toolkit cannot decode " + FormatName(format);
      return false;
    }
  // The sizes come from A's codec alone; CompareImages has already checked that both regions have
  // the same extent.
  const uint32_t width = ca->width, height = ca->height, depth = ca->depth;
  auto rowA = AllocateArray<FloatColor>(width), rowB = AllocateArray<FloatColor>(width);
  if (!rowA || !rowB) {
    *error = "out of memory";
    return false;
  }
  for (uint32_t z = 0; z < depth; ++z)
    for (uint32_t y = 0; y < height; ++y) {
      ca->DecodeRow(y, z, rowA.get());
      cb->DecodeRow(y, z, rowB.get());
      for (uint32_t x = 0; x < width; ++x) {
        // Signed channels are compared where a PNG would store them: moved into [0, 1].
        const FloatColor pa = ConvertColorRange(rowA[x], ca->range, Unsigned);
        const FloatColor pb = ConvertColorRange(rowB[x], cb->range, Unsigned);
        const float va[4] = {pa.r, pa.g, pa.b, pa.a}, vb[4] = {pb.r, pb.g, pb.b, pb.a};
        for (int c = 0; c < 4; ++c) {
          // In 8-bit mode one step is an error of 1.0: A at 0.5 (128) against B at 0.498 (127)
          // gives e = 1.
          const double e = floatingPoint ? double{va[c]} - double{vb[c]}
                                         : double{Quantized(va[c])} - double{Quantized(vb[c])};
          ErrorFigures& f = out->channel[c];
          f.sumSquares += e * e;
          f.largest = std::max(f.largest, std::fabs(e));
        }
      }
    }
  // Decoding failures are checked only after the whole level, so they throw away that level's
  // figures.
  if (ca->outOfMemory || cb->outOfMemory) {
    *error = "out of memory";
    return false;
  }
  // Each channel counts one sample per pixel: a 4x4x1 level gives 16 samples per channel.
  const uint64_t samples = uint64_t{width} * height * depth;
  for (ErrorFigures& f : out->channel) f.samples = samples;
  out->width = width, out->height = height, out->depth = depth;
  return true;
}

bool ReadComb(const std::string& path, FileBytes* file, LoadedImage* head, std::string* error) {
  if (!ReadWholeFile(path, file, error)) return false;
  const HRESULT hr = ReadImageFile(head, file->data.get(), file->size, nullptr);
  if (FAILED(hr)) {
    *error = "not a readable image: " + ResultText(hr);
    return false;
  }
  return true;
}

std::string SizeText(uint32_t w, uint32_t h, uint32_t d) {
  char text[48];
  if (d > 1)
    std::snprintf(text, sizeof text, "%ux%ux%u", w, h, d);
  else
    std::snprintf(text, sizeof text, "%ux%u", w, h);
  return text;
}

std::string Describe(const LoadedImage& head) {
  const uint32_t levels = Count(&head, &LoadedImage::nextLevel);
  const uint32_t faces = Count(&head, &LoadedImage::nextFace);
  std::string text =
      std::string(FileTypeName(head.fileFormat)) + ", " +
      SizeText(head.region.Right - head.region.Left, head.region.Bottom - head.region.Top,
               head.region.Back - head.region.Front) +
      ", " + FormatName(head.format) + ", " + std::to_string(levels) +
      (levels == 1 ? " level" : " levels");
  if (faces > 1) text += ", " + std::to_string(faces) + " faces";
  return text;
}

std::string FiguresJson(const ErrorFigures& f, double peak) {
  return "{\"psnr\": " + JsonNumber(f.Psnr(peak)) + ", \"rmse\": " + JsonNumber(f.Rmse()) +
         ", \"max\": " + JsonNumber(f.largest) + "}";
}

void PrintFigures(const char* face, const char* level, const char* size, const char* channel,
                  const ErrorFigures& f, double peak, bool floatingPoint) {
  const double psnr = f.Psnr(peak);
  char psnrText[16];
  if (std::isfinite(psnr))
    std::snprintf(psnrText, sizeof psnrText, "%.2f", psnr);
  else
    std::snprintf(psnrText, sizeof psnrText, "inf");
  std::printf(floatingPoint ? "%4s %5s  %-11s %-4s %9s %10.6f %10.6f\n"
                            : "%4s %5s  %-11s %-4s %9s %10.4f %10.0f\n",
              face, level, size, channel, psnrText, f.Rmse(), f.largest);
}

}  // namespace

void ErrorFigures::Add(const ErrorFigures& other) {
  sumSquares += other.sumSquares;
  largest = std::max(largest, other.largest);
  samples += other.samples;
}

// Zero samples give 0 instead of dividing by zero.
double ErrorFigures::Rmse() const { return samples ? std::sqrt(sumSquares / samples) : 0.0; }

double ErrorFigures::Psnr(double peak) const {
  const double mse = samples ? sumSquares / samples : 0.0;
  // Identical images (mse 0) give infinity, which PrintFigures shows as "inf". For example, peak
  // 255 and mse 1 give 10*log10(65025), about 48.13 dB.
  return mse > 0 ? 10.0 * std::log10(peak * peak / mse) : INFINITY;
}

// Pools the squared errors and samples of R, G and B, so the RMSE counts three samples per pixel
// and leaves alpha out.
ErrorFigures LevelDiff::Rgb() const {
  ErrorFigures f;
  for (int c = 0; c < 3; ++c) f.Add(channel[c]);
  return f;
}

bool CompareImages(const LoadedImage& a, const LoadedImage& b, DiffResult* out,
                   std::string* error) {
  auto extent = [](const LoadedImage& i) {
    return std::array<uint32_t, 3>{i.region.Right - i.region.Left, i.region.Bottom - i.region.Top,
                                   i.region.Back - i.region.Front};
  };
  const auto ea = extent(a), eb = extent(b);
  // Only the top images' extents are checked here; each level pair is checked again in the walk
  // below.
  if (ea != eb) {
    *error = "the sizes differ: " + SizeText(ea[0], ea[1], ea[2]) + " against " +
             SizeText(eb[0], eb[1], eb[2]);
    return false;
  }
  *out = DiffResult{};
  out->floatingPoint = IsWide(a.format) || IsWide(b.format);
  const uint32_t facesA = Count(&a, &LoadedImage::nextFace);
  const uint32_t facesB = Count(&b, &LoadedImage::nextFace);
  const uint32_t levelsA = Count(&a, &LoadedImage::nextLevel);
  const uint32_t levelsB = Count(&b, &LoadedImage::nextLevel);
  auto plural = [](uint32_t n, const char* word) {
    return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
  };
  auto only = [](uint32_t n, const char* word) {
    return n == 1
               ? std::string("only ") + word + " 0 is compared"
               : std::string("only ") + word + "s 0 to " + std::to_string(n - 1) + " are compared";
  };
  if (facesA != facesB)
    out->notes.push_back("A has " + plural(facesA, "face") + ", B has " + plural(facesB, "face") +
                         ": " + only(std::min(facesA, facesB), "face"));
  if (levelsA != levelsB)
    out->notes.push_back("A has " + plural(levelsA, "level") + ", B has " +
                         plural(levelsB, "level") + ": " +
                         only(std::min(levelsA, levelsB), "level"));
  // Face and level chains advance in step and stop at the shorter one; the notes above report what
  // was left out.
  uint32_t face = 0;
  for (const LoadedImage *fa = &a, *fb = &b; fa && fb; fa = fa->nextFace, fb = fb->nextFace) {
    uint32_t level = 0;
    for (const LoadedImage *la = fa, *lb = fb; la && lb; la = la->nextLevel, lb = lb->nextLevel) {
      // A size mismatch ends this face's level walk, so none of its later levels are compared
      // either, although the note names only this one.
      if (extent(*la) != extent(*lb)) {
        out->notes.push_back("level " + std::to_string(level) + " differs in size: not compared");
        break;
      }
      LevelDiff d;
      d.face = face, d.level = level++;
      if (!CompareLevel(*la, *lb, out->floatingPoint, &d, error)) return false;
      // The overall RGB pools every compared level by sample count, so larger levels weigh more.
      out->rgb.Add(d.Rgb());
      out->levels.push_back(d);
    }
    ++face;
  }
  return true;
}

int RunDiff(const DiffOptions& o) {
  FileBytes fileA, fileB;
  LoadedImage a, b;
  std::string error;
  for (const auto& [path, file, head] :
       {std::tuple{&o.a, &fileA, &a}, std::tuple{&o.b, &fileB, &b}})
    if (!ReadComb(*path, file, head, &error)) {
      std::fprintf(stderr, "vmtex: %s: %s\n", path->c_str(), error.c_str());
      return 1;
    }
  DiffResult result;
  if (!CompareImages(a, b, &result, &error)) {
    std::fprintf(stderr, "vmtex: %s and %s: %s\n", o.a.c_str(), o.b.c_str(), error.c_str());
    return 1;
  }
  const double peak = result.Peak();
  // A negative maxRmse means no limit. The check uses the RGB RMSE pooled over all levels.
  const bool exceeded = o.maxRmse >= 0 && result.rgb.Rmse() > o.maxRmse;
  // Face numbers are printed only when A has more than one face; otherwise that column shows a
  // dash.
  const bool cube = a.nextFace != nullptr;
  if (o.json) {
    // The JSON is written by hand as one object: file names, kind of comparison and peak, then one
    // entry per level with each channel's figures and the level's RGB, then the overall RGB and
    // the notes.
    std::printf("{\"a\": %s, \"b\": %s, \"compared\": \"%s\", \"peak\": %g,\n \"levels\": [",
                JsonQuoted(o.a).c_str(), JsonQuoted(o.b).c_str(),
                result.floatingPoint ? "float" : "8-bit", peak);
    for (size_t i = 0; i < result.levels.size(); ++i) {
      const LevelDiff& d = result.levels[i];
      std::printf(
          "%s\n  {\"face\": %u, \"level\": %u, \"width\": %u, \"height\": %u, "
          "\"depth\": %u",
          i ? "," : "", d.face, d.level, d.width, d.height, d.depth);
      for (int c = 0; c < 4; ++c)
        std::printf(", \"%s\": %s", kChannelNames[c], FiguresJson(d.channel[c], peak).c_str());
      std::printf(", \"RGB\": %s}", FiguresJson(d.Rgb(), peak).c_str());
    }
    std::printf("],\n \"RGB\": %s,\n \"notes\": [", FiguresJson(result.rgb, peak).c_str());
    for (size_t i = 0; i < result.notes.size(); ++i)
      std::printf("%s%s", i ? ", " : "", JsonQuoted(result.notes[i]).c_str());
    std::printf("]");
    if (o.maxRmse >= 0)
      std::printf(",\n \"maxRmse\": %s, \"passed\": %s", JsonNumber(o.maxRmse).c_str(),
                  exceeded ? "false" : "true");
    std::printf("}\n");
  } else {
    std::printf("A: %s (%s)\nB: %s (%s)\n", o.a.c_str(), Describe(a).c_str(), o.b.c_str(),
                Describe(b).c_str());
    std::printf(result.floatingPoint
                    ? "compared as floating point: errors in units of full scale (1.0)\n"
                    : "compared in 8 bits per channel: errors in steps of 1/255\n");
    for (const std::string& note : result.notes) std::printf("note: %s\n", note.c_str());
    std::printf("%4s %5s  %-11s %-4s %9s %10s %10s\n", "face", "level", "size", "chan", "PSNR dB",
                "RMSE", "max");
    for (const LevelDiff& d : result.levels) {
      const std::string face = cube ? std::to_string(d.face) : "-";
      const std::string level = std::to_string(d.level);
      const std::string size = SizeText(d.width, d.height, d.depth);
      for (int c = 0; c < 4; ++c)
        PrintFigures(face.c_str(), level.c_str(), size.c_str(), kChannelNames[c], d.channel[c],
                     peak, result.floatingPoint);
      PrintFigures(face.c_str(), level.c_str(), size.c_str(), "RGB", d.Rgb(), peak,
                   result.floatingPoint);
    }
    PrintFigures("all", "all", "", "RGB", result.rgb, peak, result.floatingPoint);
  }
  // The figures are printed either way; exceeding the limit adds a line on stderr and makes the
  // exit code 1.
  if (exceeded) {
    std::fprintf(stderr, "vmtex: RGB RMSE %.6g is above --max-rmse %.6g\n", result.rgb.Rmse(),
                 o.maxRmse);
    return 1;
  }
  return 0;
}

}  // namespace vellomir::vmtex
