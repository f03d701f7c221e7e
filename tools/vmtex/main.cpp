// vmtex: inspect, convert, batch-convert and lay out textures with the toolkit's own readers,
// loader, blitter, codecs and mip filtering, on a headless software device.
//
// Exit codes: 0 success, 1 a file failed, 2 bad usage.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "artist_commands.h"
#include "base/memory_limits.h"
#include "file_checks.h"
#include "names.h"
#include "output_file.h"
#include "pixel/format_layout.h"
#include "texture_output.h"
#include "texture_work.h"

using namespace vellomir;
using namespace vellomir::vmtex;

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFileFailed = 1;
constexpr int kExitUsage = 2;

const char kMainUsage[] =
    "usage: vmtex COMMAND [options]\n"
    "\n"
    "commands:\n"
    "  info FILE...              describe image files (--json for scripts)\n"
    "  convert IN -o OUT         convert one file to .dds or .png\n"
    "  batch IN... -o DIR        convert many files on all cores\n"
    "  formats                   every pixel format: names, DDS and PNG storage, codecs\n"
    "  sheet IN... -o OUT.png    many pictures (files or folders) on one labelled page\n"
    "  diff A B                  PSNR, RMSE and largest error per level and channel\n"
    "  view FILE...              look at pictures in a window (--screenshot without one)\n"
    "\n"
    "'vmtex COMMAND --help' describes a command's options.\n";

const char kInfoUsage[] =
    "usage: vmtex info [--json] FILE...\n"
    "Prints each file's type, size, depth, faces, levels, pixel format and the bytes of each\n"
    "level. --json prints one JSON array with an object per file.\n";

const char kConvertOptions[] =
    "  --format NAME         pixel format, e.g. DXT5, A8R8G8B8, R5G6B5 (default: from the file)\n"
    "  --size WxH            size of level 0 (default: the file's)\n"
    "  --mips N|all          mip levels (default: as many as the file has)\n"
    "  --filter F            resampling filter: none, point, linear, triangle or box, with\n"
    "                        +dither, +mirror (all axes) or +mirror-u, +mirror-v, +mirror-w\n"
    "                        (default: triangle+dither)\n"
    "  --mip-filter F        filter for the lower levels (default: box)\n"
    "  --color-key 0xAARRGGBB  pixels of this colour become transparent black\n"
    "  --device-limits       keep to what the software device draws with: its largest\n"
    "                        size, powers of two and formats (default: any size and\n"
    "                        format the file and the options ask for)\n"
    "  --max-memory SIZE     largest texture one file may become, all levels, e.g. 512M,\n"
    "                        2G or a byte count; a file that needs more is refused\n"
    "                        (default: half of the machine's memory shared among the\n"
    "                        jobs, at most 512M)\n";

const char kConvertUsage[] =
    "usage: vmtex convert IN -o OUT [options] [--jobs N]\n"
    "The output type follows OUT's extension: .dds (every level, face and slice) or .png\n"
    "(level 0). --jobs N: threads that encode a DXT level 0 in bands of block rows when it\n"
    "keeps the picture's size (default: one per core; the result is the same for any N).\n"
    "options:\n";

const char kBatchUsage[] =
    "usage: vmtex batch IN... -o DIR [options] [--type dds|png] [--jobs N]\n"
    "Converts every IN to DIR/NAME.dds (or .png), one file per job, one job per core unless\n"
    "--jobs says otherwise. A failing file is reported and the others go on.\n"
    "options:\n";

struct Options {
  std::vector<std::string> inputs;
  std::string output;
  LoadOptions load;
  bool json = false;
  bool help = false;
  unsigned jobs = 0;       // 0: one per core
  uint64_t maxMemory = 0;  // per load; 0: DefaultLoadBudget
  std::string type = "dds";
};

int Usage(const char* usage, const char* extra, const std::string& complaint) {
  if (!complaint.empty()) std::fprintf(stderr, "vmtex: %s\n", complaint.c_str());
  std::fputs(usage, stderr);
  if (extra) std::fputs(extra, stderr);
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

// Parses argv[first..]; `convertOptions` admits the conversion options, `batch` --jobs and
// --type, `json` --json. An empty return means success.
std::string ParseOptions(int argc, char** argv, int first, bool convertOptions, bool batch,
                         bool json, bool jobs, Options* o) {
  for (int i = first; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&](std::string* out) {
      if (i + 1 >= argc) return false;
      *out = argv[++i];
      return true;
    };
    std::string v;
    if (arg == "--help" || arg == "-h") {
      o->help = true;
    } else if (json && arg == "--json") {
      o->json = true;
    } else if (arg == "-o" || arg == "--output") {
      if (!value(&o->output)) return arg + " needs a path";
    } else if (convertOptions && arg == "--format") {
      if (!value(&v)) return "--format needs a format name";
      o->load.format = ParseFormatName(v);
      if (!o->load.format) return "unknown format '" + v + "'";
    } else if (convertOptions && arg == "--size") {
      if (!value(&v)) return "--size needs WxH";
      const std::string complaint = ParseSize(v, &o->load.width, &o->load.height);
      if (!complaint.empty()) return complaint;
    } else if (convertOptions && arg == "--mips") {
      if (!value(&v)) return "--mips needs a count or 'all'";
      uint32_t n;
      if (v == "all")
        o->load.levels = 0;
      else if (ParseUnsigned(v, &n) && n >= 1 && n <= 32)
        o->load.levels = n;
      else
        return "--mips wants a count from 1 to 32 or 'all', not '" + v + "'";
    } else if (convertOptions && (arg == "--filter" || arg == "--mip-filter")) {
      if (!value(&v)) return arg + " needs a filter";
      BlitFilter f;
      if (!ParseFilter(v, &f)) return "unknown filter '" + v + "'";
      (arg == "--filter" ? o->load.filter : o->load.mipFilter) = f;
    } else if (convertOptions && arg == "--color-key") {
      uint32_t key;
      if (!value(&v) || !ParseUnsigned(v, &key)) return "--color-key wants 0xAARRGGBB";
      o->load.colorKey = key;
    } else if (convertOptions && arg == "--device-limits") {
      o->load.pool = D3DPOOL_SYSTEMMEM;
    } else if (convertOptions && arg == "--max-memory") {
      if (!value(&v) || !ParseByteCount(v, &o->maxMemory))
        return "--max-memory wants a size such as 512M, 2G or a byte count, not '" + v + "'";
    } else if (jobs && arg == "--jobs") {
      uint32_t n;
      if (!value(&v) || !ParseUnsigned(v, &n) || n == 0 || n > 256)
        return "--jobs wants a count from 1 to 256";
      o->jobs = n;
    } else if (batch && arg == "--type") {
      if (!value(&v) || (v != "dds" && v != "png")) return "--type wants dds or png";
      o->type = v;
    } else if (arg.size() > 1 && arg[0] == '-') {
      return "unknown option '" + arg + "'";
    } else {
      o->inputs.push_back(arg);
    }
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

std::string Stem(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = name.find_last_of('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// One file in, one file out, on the given device; false with the reason in *error.
bool ConvertOne(IDirect3DDevice8* device, const std::string& in, const std::string& out,
                const std::string& type, const LoadOptions& options, std::string* error) {
  // Refused before any work; writing checks again.
  if (!MayReplace(out, error)) {
    *error = out + ": " + *error;
    return false;
  }
  FileBytes file;
  if (!ReadWholeFile(in, &file, error)) return false;
  LoadedTexture texture;
  HRESULT hr = LoadTexture(device, file, options, &texture);
  if (FAILED(hr)) {
    *error = texture.refusedBytes
                 ? "refused: its texture needs " + BytesText(texture.refusedBytes) +
                       ", more than the " + BytesText(GetMemoryLimits().maxTextureBytes) +
                       " one file may use (--max-memory)"
                 : "cannot load: " + ResultText(hr);
    return false;
  }
  const FileEncoder encode = [&](ByteSink* sink) {
    return type == "png" ? WriteTexturePng(texture, sink) : WriteTextureDds(texture, sink);
  };
  if (!WriteFileAtomically(out, encode, error)) {
    *error = out + ": " + *error;
    return false;
  }
  return true;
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

std::string JsonString(const std::string& s) {
  std::string out = "\"";
  for (const char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", c);
      out += esc;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

int RunInfo(const Options& o) {
  if (o.inputs.empty()) return Usage(kInfoUsage, nullptr, "info needs at least one file");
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
      if (FAILED(hr)) error = "not a readable image: " + ResultText(hr);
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
          "\"levelBytes\": [",
          JsonString(path).c_str(), FileTypeName(info.fileFormat),
          ResourceTypeName(info.resourceType), info.width, info.height, info.depth, faces,
          info.mipLevels, JsonString(format).c_str());
      for (size_t i = 0; i < levelBytes.size(); ++i)
        std::printf("%s%llu", i ? ", " : "", static_cast<unsigned long long>(levelBytes[i]));
      std::printf("]}");
    } else {
      std::printf("%s: %s %s, %ux%u, depth %u, %u face%s, %u level%s, %s\n", path.c_str(),
                  FileTypeName(info.fileFormat), ResourceTypeName(info.resourceType), info.width,
                  info.height, info.depth, faces, faces == 1 ? "" : "s", info.mipLevels,
                  info.mipLevels == 1 ? "" : "s", format.c_str());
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

// --- convert --------------------------------------------------------------------------------

int RunConvert(Options o) {
  const std::string options = kConvertOptions;
  if (o.inputs.size() != 1 || o.output.empty())
    return Usage(kConvertUsage, options.c_str(), "convert needs one input and -o OUT");
  if (!DestinationReplaceable(o.output)) return kExitFileFailed;
  const std::string type = Extension(o.output);
  if (type != "dds" && type != "png")
    return Usage(kConvertUsage, options.c_str(),
                 "cannot tell the output type of '" + o.output + "' (use .dds or .png)");
  o.load.threads = o.jobs ? o.jobs : Cores();
  ApplyLoadBudget(o.maxMemory ? o.maxMemory : DefaultLoadBudget(1));
  std::unique_ptr<Workbench> bench;
  if (!MakeWorkbench(&bench)) return kExitFileFailed;
  SettleProcessWideTables();
  std::string error;
  if (!ConvertOne(bench->device(), o.inputs[0], o.output, type, o.load, &error)) {
    std::fprintf(stderr, "vmtex: %s: %s\n", o.inputs[0].c_str(), error.c_str());
    return kExitFileFailed;
  }
  return kExitOk;
}

// --- batch ----------------------------------------------------------------------------------

class Progress {
 public:
  Progress(size_t total) : total_(total), terminal_(isatty(STDERR_FILENO)) {
    start_ = std::chrono::steady_clock::now();
  }
  void Done(const std::string& in, const std::string& out, const std::string& error) {
    std::lock_guard<std::mutex> hold(mutex_);
    ++done_;
    if (!error.empty()) ++failed_;
    if (terminal_) {
      if (!error.empty())
        std::fprintf(stderr, "\r\033[Kvmtex: %s: %s\n", in.c_str(), error.c_str());
      Bar();
    } else if (error.empty()) {
      std::fprintf(stderr, "ok %s -> %s\n", in.c_str(), out.c_str());
    } else {
      std::fprintf(stderr, "vmtex: %s: %s\n", in.c_str(), error.c_str());
    }
  }
  void Finish() {
    if (terminal_) std::fprintf(stderr, "\n");
    std::fprintf(stderr, "%zu converted, %zu failed\n", done_ - failed_, failed_);
  }
  size_t failed() const { return failed_; }

 private:
  void Bar() {
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    const double rate = seconds > 0 ? done_ / seconds : 0;
    const double left = rate > 0 ? (total_ - done_) / rate : 0;
    constexpr int kWidth = 30;
    const int filled = static_cast<int>(kWidth * done_ / total_);
    std::fprintf(stderr, "\r\033[K[%.*s%*s] %zu/%zu  %.1f files/s  %.0f s left", filled,
                 "==============================", kWidth - filled, "", done_, total_, rate, left);
    std::fflush(stderr);
  }

  std::mutex mutex_;
  size_t total_, done_ = 0, failed_ = 0;
  bool terminal_;
  std::chrono::steady_clock::time_point start_;
};

int RunBatch(const Options& o) {
  const std::string options = kConvertOptions;
  if (o.inputs.empty() || o.output.empty())
    return Usage(kBatchUsage, options.c_str(), "batch needs inputs and -o DIR");
  const unsigned jobs =
      static_cast<unsigned>(std::min<size_t>(o.jobs ? o.jobs : Cores(), o.inputs.size()));
  ApplyLoadBudget(o.maxMemory ? o.maxMemory : DefaultLoadBudget(jobs));
  // Every device is made here, before any thread starts.
  std::vector<std::unique_ptr<Workbench>> benches(jobs);
  for (auto& bench : benches)
    if (!MakeWorkbench(&bench)) return kExitFileFailed;
  SettleProcessWideTables();

  std::vector<std::string> outputs;
  std::set<std::string> taken;
  for (const std::string& in : o.inputs) {
    std::string out = o.output + "/" + Stem(in) + "." + o.type;
    outputs.push_back(taken.insert(out).second ? out : std::string());
  }
  Progress progress(o.inputs.size());
  std::atomic<size_t> next{0};
  LoadOptions load = o.load;
  load.threads = 1;  // the files themselves are spread over the cores
  auto work = [&](Workbench* bench) {
    for (size_t i; (i = next.fetch_add(1)) < o.inputs.size();) {
      std::string error;
      if (outputs[i].empty())
        error = "another input already writes " + Stem(o.inputs[i]) + "." + o.type;
      else
        ConvertOne(bench->device(), o.inputs[i], outputs[i], o.type, load, &error);
      progress.Done(o.inputs[i], outputs[i], error);
    }
  };
  std::vector<std::thread> threads;
  for (unsigned j = 1; j < jobs; ++j) threads.emplace_back(work, benches[j].get());
  work(benches[0].get());
  for (std::thread& t : threads) t.join();
  progress.Finish();
  return progress.failed() ? kExitFileFailed : kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
  // formats, sheet, diff and view parse their own options. They come before the driver setting
  // below: the window program that view starts must see the caller's display settings.
  if (int exitCode; argc >= 2 && RunArtistCommand(argv[1], argc, argv, &exitCode)) return exitCode;
  // The tool shows no window: the software device presents to nothing.
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  if (argc < 2) return Usage(kMainUsage, nullptr, "");
  const std::string command = argv[1];
  if (command == "--help" || command == "-h" || command == "help") {
    std::fputs(kMainUsage, stdout);
    return kExitOk;
  }
  Options o;
  struct Command {
    const char* name;
    const char* usage;
    bool convertOptions, batch, json, jobs;
  } const kCommands[] = {
      {"info", kInfoUsage, false, false, true, false},
      {"convert", kConvertUsage, true, false, false, true},
      {"batch", kBatchUsage, true, true, false, true},
  };
  for (const Command& c : kCommands) {
    if (command != c.name) continue;
    const std::string complaint =
        ParseOptions(argc, argv, 2, c.convertOptions, c.batch, c.json, c.jobs, &o);
    const char* extra = c.convertOptions ? kConvertOptions : nullptr;
    if (o.help) {
      std::fputs(c.usage, stdout);
      if (extra) std::fputs(extra, stdout);
      return kExitOk;
    }
    if (!complaint.empty()) return Usage(c.usage, extra, complaint);
    if (command == "info") return RunInfo(o);
    if (command == "convert") return RunConvert(o);
    return RunBatch(o);
  }
  return Usage(kMainUsage, nullptr, "unknown command '" + command + "'");
}
