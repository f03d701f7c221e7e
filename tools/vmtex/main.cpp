// vmtex: inspect, convert, batch-convert and lay out textures with the toolkit's own readers,
// loader, blitter, codecs and mip filtering, on a headless software device.
//
// Exit codes: 0 success, 1 a file failed, 2 bad usage.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "artist_commands.h"
#include "base/memory_limits.h"
#include "dds_choices.h"
#include "file_checks.h"
#include "inputs.h"
#include "mip_chain_flags.h"
#include "names.h"
#include "output_file.h"
#include "pixel/format_layout.h"
#include "progress.h"
#include "texture/dds_writer.h"
#include "texture_output.h"
#include "texture_work.h"

using namespace vellomir;
using namespace vellomir::vmtex;
namespace fs = std::filesystem;

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFileFailed = 1;
constexpr int kExitUsage = 2;

#ifndef VELLOMIR_VERSION
#define VELLOMIR_VERSION "unknown"
#endif

const char kMainUsage[] =
    "usage: vmtex COMMAND [options]\n"
    "\n"
    "commands:\n"
    "  info FILE...              describe image files (--json for scripts)\n"
    "  convert IN -o OUT         convert one file to .dds or .png\n"
    "  batch IN... -o DIR        convert files and folders of pictures on all cores\n"
    "  formats                   every pixel format: names, DDS and PNG storage, codecs\n"
    "  sheet IN... -o OUT.png    many pictures (files or folders) on one labelled page\n"
    "  diff A B                  PSNR, RMSE and largest error per level and channel\n"
    "  view FILE...              look at pictures in a window (--screenshot without one)\n"
    "\n"
    "'vmtex COMMAND --help' describes a command's options; an option's value may follow it\n"
    "or be joined to it: --format DXT5, --format=DXT5. 'vmtex --version' names the release.\n"
    "Exit codes: 0 done, 1 a file failed (the others are still done), 2 bad usage.\n";

const char kInfoUsage[] =
    "usage: vmtex info [--json] FILE...\n"
    "Prints each file's type, size, depth, faces, levels, pixel format and the bytes of each\n"
    "level. --json prints one JSON array with an object per file.\n";

// The option lists, each written once; a command's help is its own lines followed by the
// lists of the options it takes.
const char kConversionOptions[] =
    "\nconversion:\n"
    "  --format NAME         pixel format: DXT1-DXT5 (or BC1-BC3), BC4-BC7, A8R8G8B8,\n"
    "                        R8G8B8A8, R16G16B16A16_FLOAT, R5G6B5, ... in any case, with or\n"
    "                        without a D3DFMT_, FMT_ or DXGI_FORMAT_ prefix (default: the\n"
    "                        file's)\n"
    "  --size WxH            size of level 0 (default: the file's, in every format: the blocks\n"
    "                        at the right and bottom edges of a block format may be partial)\n"
    "  --multiple-of-4       round width and height up to a multiple of 4: whole 4x4 blocks,\n"
    "                        for programs that read no partial blocks\n"
    "  --pow2                round width and height up to powers of two, for hardware that\n"
    "                        needs them\n"
    "  --mips N|all          mip levels (default: in a .dds, the file's levels when it has\n"
    "                        several, otherwise the full chain; --mips 1 for one level)\n"
    "  --filter F            resampling filter: none, point, linear, triangle or box, with\n"
    "                        +dither, +mirror (all axes) or +mirror-u, +mirror-v, +mirror-w\n"
    "                        (default: triangle+dither)\n"
    "  --mip-filter F        filter for the lower levels: box, triangle, or kaiser (a\n"
    "                        Kaiser-windowed sinc, sharper than box) (default: box)\n"
    "  --color-key 0xAARRGGBB  pixels of this colour become transparent black\n"
    "  --quality Q           effort of the block encoders: exact (the loader's own bytes),\n"
    "                        fast, normal or high (slowest, closest to the picture)\n"
    "                        (default: normal)\n"
    "  --device-limits       keep to what the software device draws with: its largest\n"
    "                        size, powers of two, whole blocks and formats (default: any\n"
    "                        size and format the file and the options ask for)\n"
    "  --max-memory SIZE     largest texture one file may become, all levels, e.g. 512M,\n"
    "                        2G or a byte count; a file that needs more is refused\n"
    "                        (default: half of the machine's memory shared among the\n"
    "                        jobs, at most 512M)\n"
    "  --element N           image N of an array DDS file (default: 0, the first)\n"
    "  --dds-header H        header of a .dds output: auto (the classic one unless the\n"
    "                        format, an array or an sRGB mark needs the extended one),\n"
    "                        legacy or extended (default: auto)\n";

const char kOutputOptions[] =
    "\noutput:\n"
    "  -y, --overwrite       replace outputs that exist (an input is never replaced)\n"
    "  --newer               skip an output that is not older than its input; replace an\n"
    "                        older one (for pipelines run again and again)\n"
    "  -q, --quiet           tell failures only\n"
    "  --json                one JSON object per file, one per line, on standard output\n";

const char kInputOptions[] =
    "\ninputs:\n"
    "  -r, --recursive       take the pictures in the folders' subfolders too; the outputs\n"
    "                        repeat the tree below DIR\n"
    "  --include PATTERN     take a folder's files that match the pattern (*, ?, [...]);\n"
    "                        without '/' it matches the file name, with '/' the path below\n"
    "                        the folder ('*' stops at '/'); may be repeated (default: the\n"
    "                        types the readers know: .png .tga .jpg .jpeg .bmp .dib .dds\n"
    "                        .ppm, in any case)\n"
    "  --exclude PATTERN     leave out a folder's files that match; may be repeated\n"
    "  --type dds|png        output type (default: dds)\n"
    "  --jobs N              files converted at once (default: one per core)\n";

const char kConvertUsage[] =
    "usage: vmtex convert IN -o OUT [options]\n"
    "Converts one file. The output type follows OUT's extension: .dds (every level, face and\n"
    "slice) or .png (level 0).\n"
    "  --jobs N              threads that encode a DXT level 0 in bands of block rows when it\n"
    "                        keeps the picture's size (default: one per core; the result is\n"
    "                        the same for any N)\n";

const char kBatchUsage[] =
    "usage: vmtex batch IN... -o DIR [options]\n"
    "Converts every IN to DIR/NAME.dds (or .png), one file per job. An IN that is a folder\n"
    "gives its pictures. DIR is created when missing. A failing file is reported and the\n"
    "others go on. On a terminal a bar shows the files done, megapixels per second and the\n"
    "time left; otherwise each file is a line.\n";

struct Options {
  std::vector<std::string> inputs;
  std::string output;
  LoadOptions load;
  bool json = false;
  bool help = false;
  bool mipsAsked = false;
  bool overwrite = false;
  bool newer = false;
  bool quiet = false;
  InputRules rules;
  MipChainFlags chain;     // the lower levels from the picture in floating point
  unsigned jobs = 0;       // 0: one per core
  uint64_t maxMemory = 0;  // per load; 0: DefaultLoadBudget
  std::string type = "dds";
};

// A usage error: one line that says what is wrong and where to read more.
int Usage(const std::string& command, const std::string& complaint) {
  std::fprintf(stderr, "vmtex: %s; see `vmtex %s--help`\n", complaint.c_str(),
               command.empty() ? "" : (command + " ").c_str());
  return kExitUsage;
}

bool ParseUnsigned(const std::string& text, uint32_t* out) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const unsigned long long v = std::strtoull(text.c_str(), &end, 0);
  if (errno || *end || text[0] == '-' || v > 0xFFFFFFFFull) return false;
  *out = static_cast<uint32_t>(v);
  return true;
}

// "WxH" for --size; an empty return means success. The loader reads 0 and 0xFFFFFFFF as "the
// file's size", so neither may come from a number the user typed: 0 is refused as too small
// and 0xFFFFFFFF as out of range, like any larger number.
std::string ParseSize(const std::string& text, uint32_t* width, uint32_t* height) {
  constexpr uint64_t kLargest = 0xFFFFFFFEu;
  const size_t x = text.find('x');
  const auto digits = [](const std::string& s) {
    return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
  };
  const std::string w = x == std::string::npos ? text : text.substr(0, x);
  const std::string h = x == std::string::npos ? std::string() : text.substr(x + 1);
  if (!digits(w) || !digits(h)) return "--size wants WxH with both at least 1, not '" + text + "'";
  uint64_t values[2] = {};
  const std::string* parts[2] = {&w, &h};
  for (int i = 0; i < 2; ++i) {
    // Leading zeros aside, more than 10 digits is out of range whatever they say.
    const size_t first = std::min(parts[i]->find_first_not_of('0'), parts[i]->size());
    if (parts[i]->size() - first > 10)
      values[i] = kLargest + 1;
    else
      values[i] = std::strtoull(parts[i]->c_str(), nullptr, 10);
  }
  if (values[0] == 0 || values[1] == 0)
    return "--size wants WxH with both at least 1, not '" + text + "'";
  if (values[0] > kLargest || values[1] > kLargest)
    return "--size " + text + " is out of range: width and height go from 1 to 4294967294";
  *width = static_cast<uint32_t>(values[0]);
  *height = static_cast<uint32_t>(values[1]);
  return {};
}

bool ParseFilter(const std::string& text, BlitFilter* out) {
  uint32_t numeric;
  if (ParseUnsigned(text, &numeric)) {
    *out = numeric;
    return IsValidBlitFilter(numeric);
  }
  BlitFilter filter = 0;
  size_t start = 0;
  bool first = true;
  while (start <= text.size()) {
    const size_t plus = text.find('+', start);
    const std::string word =
        text.substr(start, plus == std::string::npos ? std::string::npos : plus - start);
    static const struct {
      const char* word;
      BlitFilter bits;
      bool kind;
    } kWords[] = {
        {"none", FilterNone, true},
        {"point", FilterPoint, true},
        {"linear", FilterLinear, true},
        {"triangle", FilterTriangle, true},
        {"box", FilterBox, true},
        {"dither", FilterDither, false},
        {"mirror", FilterMirrorU | FilterMirrorV | FilterMirrorW, false},
        {"mirror-u", FilterMirrorU, false},
        {"mirror-v", FilterMirrorV, false},
        {"mirror-w", FilterMirrorW, false},
    };
    bool known = false;
    for (const auto& w : kWords)
      if (word == w.word && w.kind == first) {
        filter |= w.bits;
        known = true;
      }
    if (!known) return false;
    first = false;
    if (plus == std::string::npos) break;
    start = plus + 1;
  }
  *out = filter;
  return IsValidBlitFilter(filter);
}

bool ParseQuality(const std::string& text, uint32_t* out) {
  static const struct {
    const char* word;
    uint32_t quality;
  } kWords[] = {
      {"exact", EncodeExact}, {"fast", EncodeFast}, {"normal", EncodeNormal}, {"high", EncodeHigh}};
  for (const auto& w : kWords)
    if (text == w.word) {
      *out = w.quality;
      return true;
    }
  return false;
}

// Which options a command takes.
struct OptionGroups {
  bool convertOptions = false;  // kConversionOptions
  bool batch = false;           // kInputOptions
  bool json = false;            // --json
  bool jobs = false;            // --jobs
  bool writes = false;          // -y, --newer, -q
};

// Parses argv[first..] for a command taking `groups`. A long option's value may be joined to
// it with '=' ("--format=DXT5"). An empty return means success.
std::string ParseOptions(int argc, char** argv, int first, const OptionGroups& groups, Options* o) {
  for (int i = first; i < argc; ++i) {
    std::string arg = argv[i];
    // "--name=value" is "--name value"; the value is split at the first '='.
    bool joined = false;
    std::string joinedValue;
    const size_t equals = arg.find('=');
    if (arg.size() > 2 && arg.compare(0, 2, "--") == 0 && equals != std::string::npos) {
      joined = true;
      joinedValue = arg.substr(equals + 1);
      arg.resize(equals);
    }
    auto value = [&](std::string* out) {
      if (joined) {
        joined = false;
        *out = joinedValue;
        return true;
      }
      if (i + 1 >= argc) return false;
      *out = argv[++i];
      return true;
    };
    std::string v;
    std::string chainComplaint;
    if (groups.convertOptions && TakeMipChainFlag(arg, value, &o->chain, &chainComplaint)) {
      if (!chainComplaint.empty()) return chainComplaint;
    } else if (arg == "--help" || arg == "-h") {
      o->help = true;
    } else if (groups.json && arg == "--json") {
      o->json = true;
    } else if (arg == "-o" || arg == "--output") {
      if (!value(&o->output)) return arg + " needs a path";
    } else if (groups.convertOptions && arg == "--format") {
      if (!value(&v)) return "--format needs a format name";
      o->load.format = ParseFormatName(v);
      if (!o->load.format) return "unknown format '" + v + "'";
    } else if (groups.convertOptions && arg == "--size") {
      if (!value(&v)) return "--size needs WxH";
      const std::string complaint = ParseSize(v, &o->load.width, &o->load.height);
      if (!complaint.empty()) return complaint;
    } else if (groups.convertOptions && arg == "--multiple-of-4") {
      o->load.multipleOf4 = true;
    } else if (groups.convertOptions && arg == "--pow2") {
      o->load.powerOfTwo = true;
    } else if (groups.convertOptions && arg == "--mips") {
      if (!value(&v)) return "--mips needs a count or 'all'";
      uint32_t n;
      if (v == "all")
        o->load.levels = 0;
      else if (ParseUnsigned(v, &n) && n >= 1 && n <= 32)
        o->load.levels = n;
      else
        return "--mips wants a count from 1 to 32 or 'all', not '" + v + "'";
      o->mipsAsked = true;
    } else if (groups.convertOptions && (arg == "--filter" || arg == "--mip-filter")) {
      if (!value(&v)) return arg + " needs a filter";
      if (arg == "--mip-filter" && TakeMipChainFilter(v, &o->chain)) continue;
      BlitFilter f;
      if (!ParseFilter(v, &f)) return "unknown filter '" + v + "'";
      (arg == "--filter" ? o->load.filter : o->load.mipFilter) = f;
    } else if (groups.convertOptions && arg == "--color-key") {
      uint32_t key;
      if (!value(&v) || !ParseUnsigned(v, &key)) return "--color-key wants 0xAARRGGBB";
      o->load.colorKey = key;
    } else if (groups.convertOptions && arg == "--quality") {
      if (!value(&v) || !ParseQuality(v, &o->load.quality))
        return "--quality wants exact, fast, normal or high";
    } else if (groups.convertOptions && arg == "--device-limits") {
      o->load.pool = D3DPOOL_SYSTEMMEM;
    } else if (groups.convertOptions && arg == "--max-memory") {
      if (!value(&v) || !ParseByteCount(v, &o->maxMemory))
        return "--max-memory wants a size such as 512M, 2G or a byte count, not '" + v + "'";
    } else if (groups.convertOptions && arg == "--element") {
      if (!value(&v) || !ParseUnsigned(v, &o->load.element))
        return "--element wants an image number from 0";
    } else if (groups.convertOptions && arg == "--dds-header") {
      if (!value(&v) || !ParseDdsHeaderChoice(v, &o->load.ddsHeader))
        return "--dds-header wants auto, legacy or extended";
    } else if (groups.writes && (arg == "-y" || arg == "--overwrite")) {
      o->overwrite = true;
    } else if (groups.writes && arg == "--newer") {
      o->newer = true;
    } else if (groups.writes && (arg == "-q" || arg == "--quiet")) {
      o->quiet = true;
    } else if (groups.jobs && arg == "--jobs") {
      uint32_t n;
      if (!value(&v) || !ParseUnsigned(v, &n) || n == 0 || n > 256)
        return "--jobs wants a count from 1 to 256";
      o->jobs = n;
    } else if (groups.batch && arg == "--type") {
      if (!value(&v) || (v != "dds" && v != "png")) return "--type wants dds or png";
      o->type = v;
    } else if (groups.batch && (arg == "-r" || arg == "--recursive")) {
      o->rules.recursive = true;
    } else if (groups.batch && (arg == "--include" || arg == "--exclude")) {
      if (!value(&v) || v.empty()) return arg + " needs a pattern such as '*.png'";
      (arg == "--include" ? o->rules.includes : o->rules.excludes).push_back(v);
    } else if (arg.size() > 1 && arg[0] == '-') {
      return "unknown option '" + arg + "'";
    } else {
      o->inputs.push_back(arg);
    }
    if (joined) return arg + " takes no value";
  }
  return {};
}

unsigned Cores() {
  const unsigned n = std::thread::hardware_concurrency();
  return n ? n : 1;
}

std::string Extension(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string ext = path.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

// Why a texture in `format` cannot be written as `type`, in words; empty when it can.
std::string StorageProblem(uint32_t format, const std::string& type) {
  if (OutputCanStore(format, type)) return {};
  return type == "dds" ? FormatName(format) +
                             " cannot be stored in DDS; write .png or choose another --format"
                       : FormatName(format) + " cannot be written as PNG; write .dds";
}

// Why the last read of this thread refused a file it recognised, as " (reason)", or empty.
std::string ReasonText() {
  const std::string reason = LastImageReadFailure();
  return reason.empty() ? reason : " (" + reason + ")";
}

// What a conversion does with an output that is already there.
struct ReplaceRules {
  bool overwrite = false;  // -y
  bool newer = false;      // --newer: an output not older than its input is kept
};

// Seconds and nanoseconds of a file's last change, comparable with <.
std::pair<int64_t, int64_t> ModificationTime(const struct stat& st) {
  return {static_cast<int64_t>(st.st_mtim.tv_sec), static_cast<int64_t>(st.st_mtim.tv_nsec)};
}

// Fills the report's description of the written texture; its format, 0 when it cannot be
// looked at.
uint32_t DescribeOutput(const LoadedTexture& texture, FileReport* report) {
  LevelView view;
  if (FAILED(view.Lock(texture, 0, 0))) return 0;
  report->width = view.width;
  report->height = view.height;
  report->depth = view.depth;
  report->format = FormatName(view.desc.format);
  report->levels = texture.texture->GetLevelCount();
  return view.desc.format;
}

// Whether a file becomes its DDS output through the library's chain maker (the picture read
// once, every lower level filtered from the unrounded level above in floating point and linear
// light, each level encoded once) instead of through a device texture and the loader's level
// filtering. Asked for by a chain flag; needed by the formats the device cannot hold (BC4-BC7
// and the other file formats); and the default for the usual case of a picture made into a
// compressed chain at a quality above exact. Exact, a DDS input (its own levels and faces), a
// new size, a colour key, rounding or the device's limits keep the loader's path.
bool TakesChainPath(const LoadOptions& options, const MipChainFlags& chain, const std::string& type,
                    const FileBytes& file) {
  if (type != "dds") return false;
  if (chain.asked) return true;
  if (options.format != 0 && GetFormatInfo(options.format).format == options.format) {
    bool deviceFormat = false;
    for (const FormatInfo& row : FormatTable()) deviceFormat |= row.format == options.format;
    if (!deviceFormat) return true;
  }
  const bool ddsInput = file.size >= 4 && std::memcmp(file.data.get(), "DDS ", 4) == 0;
  return options.quality != EncodeExact && IsBlockCompressedFormat(options.format) &&
         options.levels != 1 && !ddsInput && options.width == 0xFFFFFFFFu &&
         options.height == 0xFFFFFFFFu && options.colorKey == 0 && !options.multipleOf4 &&
         !options.powerOfTwo && options.pool == D3DPOOL_SCRATCH;
}

// The chain path's conversion and DDS output (see TakesChainPath); `report` gains the written
// texture's description.
std::string ConvertByChain(const FileBytes& file, const std::string& out,
                           const LoadOptions& options, const MipChainFlags& chain,
                           FileReport* report) {
  MipChainOptions chainOptions = chain.options;
  chainOptions.quality = static_cast<EncodeQuality>(options.quality);
  const uint32_t levels = options.levels == kLevelsOfFile || options.levels == kLevelsOfFileOrChain
                              ? 0
                              : options.levels;
  OwnedMipChain made;
  const HRESULT hr =
      MakeMipChainFromFile(file.data.get(), file.size, options.format, levels, chainOptions, &made);
  if (FAILED(hr)) return "cannot load: " + ResultText(hr);
  report->pixels = uint64_t{made.Width()} * made.Height() * made.Depth();
  report->width = made.Width();
  report->height = made.Height();
  report->depth = made.Depth();
  report->levels = made.LevelCount();
  report->format = FormatName(made.Format());
  DdsLevelSource sources[kMaxMipLevels];
  for (uint32_t l = 0; l < made.LevelCount(); ++l) {
    const OwnedImage& level = made.Level(l);
    sources[l] = {level.Bits(), level.RowPitch(), static_cast<uint32_t>(level.SlicePitch())};
  }
  DdsImage image;
  image.format = made.Format();
  image.resourceType = made.Depth() > 1 ? D3DRTYPE_VOLUMETEXTURE : D3DRTYPE_TEXTURE;
  image.width = made.Width();
  image.height = made.Height();
  image.depth = made.Depth();
  image.levelCount = made.LevelCount();
  image.levels = sources;
  image.palette = made.Level(0).Palette();
  image.colorSpace = made.Level(0).GetColorSpace();
  image.header = options.ddsHeader;
  if (const char* refusal = DdsWriteRefusal(image)) return std::string("cannot write: ") + refusal;
  std::string error;
  const FileEncoder encode = [&](ByteSink* sink) { return WriteDds(sink, image); };
  if (!WriteFileAtomically(out, encode, &error)) return out + ": " + error;
  return "";
}

// One file in, one file out, on the given device (or through the chain maker).
FileReport ConvertOne(IDirect3DDevice8* device, const std::string& in, const std::string& out,
                      const std::string& type, const LoadOptions& options,
                      const MipChainFlags& chain, const ReplaceRules& replace) {
  const auto start = std::chrono::steady_clock::now();
  FileReport report;
  report.input = in;
  report.output = out;
  const auto fail = [&](const std::string& error) {
    report.status = FileStatus::Failed;
    report.error = error;
    return report;
  };
  std::string error;
  // Refused before any work; writing checks again.
  if (!MayReplace(out, &error)) return fail(out + ": " + error);
  struct stat inStat {
  }, outStat{};
  const bool inThere = ::stat(in.c_str(), &inStat) == 0;
  if (::stat(out.c_str(), &outStat) == 0) {
    if (inThere && inStat.st_dev == outStat.st_dev && inStat.st_ino == outStat.st_ino)
      return fail(out + ": is the input itself; choose another output");
    if (replace.newer && inThere && ModificationTime(outStat) >= ModificationTime(inStat)) {
      report.status = FileStatus::Skipped;
      report.error = "not older than its input";
      return report;
    }
    if (!replace.overwrite && !replace.newer)
      return fail(out + ": exists; -y (--overwrite) replaces it");
  }
  FileBytes file;
  if (!ReadWholeFile(in, &file, &error)) return fail(error);
  if (options.element != 0 && !ExtractArrayElement(FileBytes{std::move(file.data), file.size},
                                                   options.element, &file, &error))
    return fail(error);
  if (TakesChainPath(options, chain, type, file)) {
    error = ConvertByChain(file, out, options, chain, &report);
    if (!error.empty()) return fail(error);
    struct stat written {};
    if (::stat(out.c_str(), &written) == 0) report.bytes = static_cast<uint64_t>(written.st_size);
    report.status = FileStatus::Converted;
    report.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return report;
  }
  LoadedTexture texture;
  HRESULT hr = LoadTexture(device, file, options, &texture);
  if (FAILED(hr)) {
    return fail(texture.refusedBytes
                    ? "refused: its texture needs " + BytesText(texture.refusedBytes) +
                          ", more than the " + BytesText(GetMemoryLimits().maxTextureBytes) +
                          " one file may use (--max-memory)"
                    : "cannot load: " + ResultText(hr) + ReasonText());
  }
  file = FileBytes();  // the texture holds the pixels now
  report.pixels =
      uint64_t{texture.source.width} * texture.source.height * std::max(1u, texture.source.depth);
  const std::string problem = StorageProblem(DescribeOutput(texture, &report), type);
  if (!problem.empty()) return fail("the file's format: " + problem);
  if (type == "dds") {
    const std::string why = DdsRefusalOf(texture, options.ddsHeader);
    if (!why.empty()) return fail("cannot be written as DDS: " + why);
  }
  const FileEncoder encode = [&](ByteSink* sink) {
    return type == "png" ? WriteTexturePng(texture, sink)
                         : WriteTextureDds(texture, sink, options.ddsHeader);
  };
  if (!WriteFileAtomically(out, encode, &error)) return fail(out + ": " + error);
  if (::stat(out.c_str(), &outStat) == 0) report.bytes = static_cast<uint64_t>(outStat.st_size);
  report.status = FileStatus::Converted;
  report.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return report;
}

// An output that is a device, FIFO or directory is refused before its name is looked at as a
// file name (/dev/null has no extension to tell a type by): one line, and the caller exits 1.
bool DestinationReplaceable(const std::string& path) {
  std::string error;
  if (MayReplace(path, &error)) return true;
  std::fprintf(stderr, "vmtex: %s: %s\n", path.c_str(), error.c_str());
  return false;
}

bool MakeWorkbench(std::unique_ptr<Workbench>* bench) {
  std::string error;
  if (Workbench::Create(SharedDirect3D(), bench, &error)) return true;
  std::fprintf(stderr, "vmtex: %s\n", error.c_str());
  return false;
}

// --- info ---------------------------------------------------------------------------------

const char* ColorSpaceName(ColorSpace space) {
  switch (space) {
    case ColorSpace::Srgb: return "sRGB";
    case ColorSpace::Linear: return "linear";
    default: return "unmarked";
  }
}

const char* AlphaModeName(uint32_t mode) {
  switch (mode) {
    case AlphaStraight: return "straight";
    case AlphaPremultiplied: return "premultiplied";
    case AlphaOpaque: return "opaque";
    case AlphaCustom: return "custom";
    default: return "unknown";
  }
}

int RunInfo(const Options& o) {
  if (o.inputs.empty()) return Usage("info", "info needs at least one file");
  int exitCode = kExitOk;
  if (o.json) std::printf("[");
  for (size_t n = 0; n < o.inputs.size(); ++n) {
    const std::string& path = o.inputs[n];
    std::string error;
    FileBytes file;
    LoadedImage head;
    ImageInfo info{};
    if (ReadWholeFile(path, &file, &error)) {
      const HRESULT hr = ReadImageFile(&head, file.data.get(), file.size, &info);
      if (FAILED(hr)) error = "not a readable image: " + ResultText(hr) + ReasonText();
    }
    if (o.json && n) std::printf(",");
    if (!error.empty()) {
      exitCode = kExitFileFailed;
      if (o.json)
        std::printf("\n  {\"file\": %s, \"error\": %s}", JsonString(path).c_str(),
                    JsonString(error).c_str());
      std::fprintf(stderr, "vmtex: %s: %s\n", path.c_str(), error.c_str());
      continue;
    }
    uint32_t faces = 0;
    for (const LoadedImage* f = &head; f; f = f->nextFace) ++faces;
    std::vector<uint64_t> levelBytes;
    for (const LoadedImage* l = &head; l; l = l->nextLevel) {
      LevelSizes sizes;
      levelBytes.push_back(
          ComputeLevelSizes(l->format, l->width, l->height, l->depth, 1, ~uint64_t{0}, &sizes)
              ? sizes.bytes
              : 0);
    }
    const std::string format = FormatName(info.format);
    if (o.json) {
      std::printf(
          "\n  {\"file\": %s, \"type\": \"%s\", \"resource\": \"%s\", \"width\": %u, "
          "\"height\": %u, \"depth\": %u, \"faces\": %u, \"levels\": %u, \"format\": %s, "
          "\"arraySize\": %u, \"colorSpace\": \"%s\", \"alphaMode\": \"%s\", "
          "\"levelBytes\": [",
          JsonString(path).c_str(), FileTypeName(info.fileFormat),
          ResourceTypeName(info.resourceType), info.width, info.height, info.depth, faces,
          info.mipLevels, JsonString(format).c_str(), info.arraySize,
          ColorSpaceName(info.colorSpace), AlphaModeName(info.alphaMode));
      for (size_t i = 0; i < levelBytes.size(); ++i)
        std::printf("%s%llu", i ? ", " : "", static_cast<unsigned long long>(levelBytes[i]));
      std::printf("]}");
    } else {
      std::printf("%s: %s %s, %ux%u, depth %u, %u face%s, %u level%s, %s\n", path.c_str(),
                  FileTypeName(info.fileFormat), ResourceTypeName(info.resourceType), info.width,
                  info.height, info.depth, faces, faces == 1 ? "" : "s", info.mipLevels,
                  info.mipLevels == 1 ? "" : "s", format.c_str());
      if (info.arraySize != 1) std::printf("  array of %u images\n", info.arraySize);
      if (info.colorSpace != ColorSpace::Unmarked)
        std::printf("  colour space: %s\n", ColorSpaceName(info.colorSpace));
      if (info.alphaMode != AlphaUnknown)
        std::printf("  alpha: %s\n", AlphaModeName(info.alphaMode));
      uint32_t w = info.width, h = info.height, d = info.depth;
      for (size_t i = 0; i < levelBytes.size(); ++i) {
        std::printf("  level %zu: %ux%ux%u, %llu bytes%s\n", i, w, h, d,
                    static_cast<unsigned long long>(levelBytes[i]), faces > 1 ? " per face" : "");
        w = w > 1 ? w / 2 : 1, h = h > 1 ? h / 2 : 1, d = d > 1 ? d / 2 : 1;
      }
    }
  }
  if (o.json) std::printf("\n]\n");
  return exitCode;
}

// --- convert and batch ---------------------------------------------------------------------

// The smallest level 0 the options can make of any file, for a size asked with --size: at the
// asked format, or at the fewest bits any format has per pixel (4, the block formats') when the
// format is the file's.
uint64_t SmallestLevelZero(const LoadOptions& load) {
  const uint64_t w = RoundedSize(load, load.width), h = RoundedSize(load, load.height);
  LevelSizes sizes;
  if (load.format && ComputeLevelSizes(load.format, w, h, 1, 1, ~uint64_t{0}, &sizes))
    return sizes.bytes;
  return (w + 3) / 4 * ((h + 3) / 4) * 8;
}

// The checks every conversion shares before any work: the format against the output type (a
// usage error), and an asked size against the budget of one file. An empty return means both
// pass; otherwise the complaint, with the exit code in *exitCode.
std::string CheckConversion(const Options& o, const std::string& type, uint64_t budget,
                            int* exitCode) {
  if (o.load.format) {
    const std::string problem = StorageProblem(o.load.format, type);
    *exitCode = kExitUsage;
    if (!problem.empty()) return problem;
  }
  // The chain maker works on the picture as it is: no new size, key or rounding.
  const bool reshaped = o.load.width != 0xFFFFFFFFu || o.load.colorKey != 0 || o.load.multipleOf4 ||
                        o.load.powerOfTwo;
  bool fileOnly = false;
  if (o.load.format != 0 && GetFormatInfo(o.load.format).format == o.load.format) {
    fileOnly = true;
    for (const FormatInfo& row : FormatTable()) fileOnly &= row.format != o.load.format;
  }
  if (reshaped && type == "dds" && (o.chain.asked || fileOnly)) {
    *exitCode = kExitUsage;
    return (o.chain.asked ? std::string("the chain flags") : FormatName(o.load.format)) +
           " take the picture's own size: drop --size, --color-key, --multiple-of-4 and --pow2";
  }
  if (o.load.width != 0xFFFFFFFFu) {
    const uint64_t needs = SmallestLevelZero(o.load);
    *exitCode = kExitFileFailed;
    if (needs > budget) {
      char size[48];
      std::snprintf(size, sizeof size, "%ux%u", o.load.width, o.load.height);
      return "size too large: at most " + BytesText(budget) + " per file (--max-memory), and " +
             size + " needs at least " + BytesText(needs);
    }
  }
  return {};
}

// The load options a command line asks for, with the defaults that depend on the output type.
LoadOptions LoadFor(const Options& o, const std::string& type) {
  LoadOptions load = o.load;
  // A PNG holds level 0 only; a DDS gets a chain unless the file brings its own.
  if (!o.mipsAsked) load.levels = type == "png" ? 1 : kLevelsOfFileOrChain;
  return load;
}

ReportStyle StyleFor(const Options& o, bool perFile) {
  ReportStyle style;
  style.quiet = o.quiet;
  style.json = o.json;
  style.perFile = perFile;
  style.terminal = isatty(STDERR_FILENO) != 0;
  return style;
}

int RunConvert(const Options& o) {
  if (o.inputs.size() != 1 || o.output.empty())
    return Usage("convert", "convert needs one input and -o OUT");
  if (!DestinationReplaceable(o.output)) return kExitFileFailed;
  const std::string type = Extension(o.output);
  if (type != "dds" && type != "png")
    return Usage("convert", "cannot tell the output type of '" + o.output + "' (use .dds or .png)");
  const uint64_t budget = o.maxMemory ? o.maxMemory : DefaultLoadBudget(1);
  int exitCode = kExitOk;
  const std::string complaint = CheckConversion(o, type, budget, &exitCode);
  if (!complaint.empty()) {
    if (exitCode == kExitUsage) return Usage("convert", complaint);
    std::fprintf(stderr, "vmtex: %s\n", complaint.c_str());
    return exitCode;
  }
  LoadOptions load = LoadFor(o, type);
  load.threads = o.jobs ? o.jobs : Cores();
  ApplyLoadBudget(budget);
  std::unique_ptr<Workbench> bench;
  if (!MakeWorkbench(&bench)) return kExitFileFailed;
  SettleProcessWideTables();
  Progress progress(1, StyleFor(o, false));
  progress.Done(ConvertOne(bench->device(), o.inputs[0], o.output, type, load, o.chain,
                           {o.overwrite, o.newer}));
  return progress.failed() ? kExitFileFailed : kExitOk;
}

// Makes the output folder when it is missing, and says so. False (with the reason told) when
// it cannot be made or something else has its name.
bool MakeOutputFolder(const std::string& folder, bool quiet) {
  std::error_code ec;
  if (fs::is_directory(folder, ec)) return true;
  if (fs::exists(folder, ec)) {
    std::fprintf(stderr, "vmtex: %s: not a folder\n", folder.c_str());
    return false;
  }
  fs::create_directories(folder, ec);
  if (ec) {
    std::fprintf(stderr, "vmtex: %s: cannot create the folder: %s\n", folder.c_str(),
                 ec.message().c_str());
    return false;
  }
  if (!quiet) std::fprintf(stderr, "vmtex: created folder %s\n", folder.c_str());
  return true;
}

int RunBatch(const Options& o) {
  if (o.inputs.empty() || o.output.empty()) return Usage("batch", "batch needs inputs and -o DIR");
  std::vector<std::string> problems;
  InputRules rules = o.rules;
  rules.skipFolder = o.output;
  std::vector<InputFile> inputs = ExpandInputs(o.inputs, rules, &problems);
  // A file found in a folder that would be written onto itself is an output of an earlier run
  // into the same folder, not a picture to convert (one named on the command line is refused).
  std::erase_if(inputs, [&](const InputFile& in) {
    std::error_code ec;
    return !in.named && fs::equivalent(in.path, JoinPath(o.output, in.relative + "." + o.type), ec);
  });
  for (const std::string& problem : problems) std::fprintf(stderr, "vmtex: %s\n", problem.c_str());
  if (inputs.empty()) {
    if (problems.empty()) std::fprintf(stderr, "vmtex: no pictures to convert\n");
    return kExitFileFailed;
  }
  const unsigned jobs =
      static_cast<unsigned>(std::min<size_t>(o.jobs ? o.jobs : Cores(), inputs.size()));
  const uint64_t budget = o.maxMemory ? o.maxMemory : DefaultLoadBudget(jobs);
  int exitCode = kExitOk;
  const std::string complaint = CheckConversion(o, o.type, budget, &exitCode);
  if (!complaint.empty()) {
    if (exitCode == kExitUsage) return Usage("batch", complaint);
    std::fprintf(stderr, "vmtex: %s\n", complaint.c_str());
    return exitCode;
  }
  if (!MakeOutputFolder(o.output, o.quiet)) return kExitFileFailed;

  // Outputs repeat the inputs' places below their folders; two inputs that would write one
  // output (a.png and a.tga) leave it to the first.
  std::vector<std::string> outputs;
  std::set<std::string> taken;
  for (const InputFile& in : inputs) {
    const std::string out = JoinPath(o.output, in.relative + "." + o.type);
    outputs.push_back(taken.insert(out).second ? out : std::string());
    const fs::path folder = fs::path(out).parent_path();
    std::error_code ec;
    if (!outputs.back().empty() && in.relative.find('/') != std::string::npos)
      fs::create_directories(folder, ec);  // a failure is reported when the file is written
  }

  ApplyLoadBudget(budget);
  // Every device is made here, before any thread starts.
  std::vector<std::unique_ptr<Workbench>> benches(jobs);
  for (auto& bench : benches)
    if (!MakeWorkbench(&bench)) return kExitFileFailed;
  SettleProcessWideTables();

  Progress progress(inputs.size(), StyleFor(o, true));
  std::atomic<size_t> next{0};
  LoadOptions load = LoadFor(o, o.type);
  load.threads = 1;  // the files themselves are spread over the cores
  auto work = [&](Workbench* bench) {
    for (size_t i; (i = next.fetch_add(1)) < inputs.size();) {
      FileReport report;
      if (outputs[i].empty()) {
        report.input = inputs[i].path;
        report.error =
            "another input already writes " + JoinPath(o.output, inputs[i].relative + "." + o.type);
      } else {
        report = ConvertOne(bench->device(), inputs[i].path, outputs[i], o.type, load, o.chain,
                            {o.overwrite, o.newer});
      }
      progress.Done(report);
    }
  };
  std::vector<std::thread> threads;
  for (unsigned j = 1; j < jobs; ++j) threads.emplace_back(work, benches[j].get());
  work(benches[0].get());
  for (std::thread& t : threads) t.join();
  progress.Finish();
  return progress.failed() || !problems.empty() ? kExitFileFailed : kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
  // formats, sheet, diff and view parse their own options. They come before the driver setting
  // below: the window program that view starts must see the caller's display settings.
  if (int exitCode; argc >= 2 && RunArtistCommand(argv[1], argc, argv, &exitCode)) return exitCode;
  // The tool shows no window: the software device presents to nothing.
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  if (argc < 2) {
    std::fputs(kMainUsage, stderr);
    return kExitUsage;
  }
  const std::string command = argv[1];
  if (command == "--help" || command == "-h" || command == "help") {
    std::fputs(kMainUsage, stdout);
    return kExitOk;
  }
  if (command == "--version" || command == "version") {
    std::printf("vmtex %s\n", VELLOMIR_VERSION);
    return kExitOk;
  }
  Options o;
  struct Command {
    const char* name;
    const char* usage;
    OptionGroups groups;
  } const kCommands[] = {
      {"info", kInfoUsage, {.json = true}},
      {"convert",
       kConvertUsage,
       {.convertOptions = true, .json = true, .jobs = true, .writes = true}},
      {"batch",
       kBatchUsage,
       {.convertOptions = true, .batch = true, .json = true, .jobs = true, .writes = true}},
  };
  for (const Command& c : kCommands) {
    if (command != c.name) continue;
    const std::string complaint = ParseOptions(argc, argv, 2, c.groups, &o);
    if (o.help) {
      std::fputs(c.usage, stdout);
      if (c.groups.batch) std::fputs(kInputOptions, stdout);
      if (c.groups.convertOptions) {
        std::fputs(kConversionOptions, stdout);
        std::fputs(kMipChainFlagsHelp, stdout);
      }
      if (c.groups.writes) std::fputs(kOutputOptions, stdout);
      return kExitOk;
    }
    if (!complaint.empty()) return Usage(command, complaint);
    if (command == "info") return RunInfo(o);
    if (command == "convert") return RunConvert(o);
    return RunBatch(o);
  }
  return Usage("", "unknown command '" + command + "'");
}
