/*
 * Parses the arguments of the formats, diff, sheet and view commands and hands the options to
 * their runners. RunArtistCommand picks a handler by name, and SplitArguments first splits each
 * --name=value into two words. Every handler scans its list once: --help or -h anywhere prints the
 * usage and exits 0, while a bad argument prints one complaint line and exits 2. PNG outputs are
 * checked before any work starts. view either draws a screenshot itself or replaces this process
 * with the separate window program.
 */
#include "artist_commands.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "diff.h"
#include "file_checks.h"
#include "formats_command.h"
#include "sheet.h"
#include "view.h"

namespace vellomir::vmtex {

namespace {

constexpr int kExitFileFailed = 1;
constexpr int kExitUsage = 2;

const char kFormatsUsage[] =
    "usage: vmtex formats [--json]\n"
    "Lists every pixel format the toolkit knows with its names; whether a DDS file stores it;\n"
    "how a PNG file holds it (exact: the very values; decoded: the decoded pixels in 8 or 16\n"
    "bits; no); whether the toolkit decodes and encodes it. Formats marked 'files only' are\n"
    "read and written but never given to the device.\n";

const char kSheetUsage[] =
    "usage: vmtex sheet IN... -o OUT.png [--tile N]\n"
    "Lays many pictures out on one page: every IN is a picture file or a folder (whose picture\n"
    "files are all taken). Each picture shows every level, face and slice over a checkerboard,\n"
    "labelled with its file name, size, format and level count. --tile N: level 0 is shown at\n"
    "most N pixels wide and high (default 256), the other levels alike.\n";

const char kDiffUsage[] =
    "usage: vmtex diff A B [--json] [--max-rmse X]\n"
    "Compares two pictures or textures of any readable formats (a DDS against its source PNG):\n"
    "every face and level both have, channel by channel: PSNR, RMSE and the largest error, and\n"
    "the same over R, G and B. Pictures of up to 8 bits per channel are compared in 8 bits\n"
    "(errors in steps of 1/255), wider or floating-point ones as floats (errors in units of\n"
    "full scale). --max-rmse X: exit 1 when the RGB RMSE over all compared levels is above X.\n";

// One line that says what is wrong and where the command's options are described.
int Usage(const char* command, const std::string& complaint) {
  std::fprintf(stderr, "vmtex: %s; see `vmtex %s --help`\n", complaint.c_str(), command);
  return kExitUsage;
}

bool IsHelp(const std::string& arg) { return arg == "--help" || arg == "-h"; }

std::string LowerExtension(const std::string& path) {
  // A dot before the last slash belongs to a folder, so 'a.b/c' has no extension. 'x.PNG' gives
  // 'png', and a trailing dot gives an empty string.
  const size_t slash = path.find_last_of('/'), dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string ext = path.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

// A PNG output that may be written; otherwise the exit code in *exitCode.
bool PngOutputAllowed(const std::string& path, const char* command, int* exitCode) {
  std::string error;
  // The replace check comes first, so a path that may not be replaced exits 1 even if it is not a
  // PNG.
  if (!MayReplace(path, &error)) {
    std::fprintf(stderr, "vmtex: %s: %s\n", path.c_str(), error.c_str());
    *exitCode = kExitFileFailed;
    return false;
  }
  if (LowerExtension(path) != "png") {
    *exitCode = Usage(command, "the output is a PNG file: '" + path + "'");
    return false;
  }
  return true;
}

int Formats(const Arguments& args) {
  bool json = false;
  for (const std::string& arg : args) {
    if (IsHelp(arg)) {
      std::fputs(kFormatsUsage, stdout);
      return 0;
    }
    // Only --json is accepted; repeating it changes nothing.
    if (arg != "--json") return Usage("formats", "unknown argument '" + arg + "'");
    json = true;
  }
  return RunFormats(json);
}

int Diff(const Arguments& args) {
  DiffOptions o;
  std::vector<std::string> files;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (IsHelp(arg)) {
      std::fputs(kDiffUsage, stdout);
      return 0;
    } else if (arg == "--json") {
      o.json = true;
    } else if (arg == "--max-rmse") {
      char* end = nullptr;
      errno = 0;
      // With no value after the flag, end stays null and the check fails. The check refuses
      // trailing text such as '0.5x', out-of-range input (errno), NaN and negatives (!(v >= 0)
      // holds for NaN), and anything above 1e30.
      const double v = i + 1 < args.size() ? std::strtod(args[++i].c_str(), &end) : -1;
      if (!end || *end || errno || !(v >= 0) || v > 1e30)
        return Usage("diff", "--max-rmse wants a number of 0 or more");
      o.maxRmse = v;
    } else if (arg.size() > 1 && arg[0] == '-') {
      return Usage("diff", "unknown option '" + arg + "'");
    } else {
      files.push_back(arg);
    }
  }
  if (files.size() != 2) return Usage("diff", "diff compares two files");
  o.a = files[0];
  o.b = files[1];
  return RunDiff(o);
}

int Sheet(const Arguments& args) {
  SheetOptions o;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (IsHelp(arg)) {
      std::fputs(kSheetUsage, stdout);
      return 0;
    } else if (arg == "-o" || arg == "--output") {
      if (i + 1 >= args.size()) return Usage("sheet", arg + " needs a path");
      o.output = args[++i];
    } else if (arg == "--tile") {
      // A missing value leaves end null, and a word such as 'abc' parses to 0 with end on its
      // first letter, so both are refused.
      const std::string v = i + 1 < args.size() ? args[++i] : "";
      char* end = nullptr;
      const long n = v.empty() ? 0 : std::strtol(v.c_str(), &end, 10);
      if (!end || *end || n < 8 || n > 4096)
        return Usage("sheet", "--tile wants a size from 8 to 4096");
      o.tile = static_cast<uint32_t>(n);
    } else if (arg.size() > 1 && arg[0] == '-') {
      return Usage("sheet", "unknown option '" + arg + "'");
    } else {
      o.inputs.push_back(arg);
    }
  }
  if (o.inputs.empty() || o.output.empty())
    return Usage("sheet", "sheet needs inputs and -o OUT.png");
  int exitCode;
  if (!PngOutputAllowed(o.output, "sheet", &exitCode)) return exitCode;
  return RunSheet(o);
}

// The window program sits beside this one; it is built only where a window system is.
std::string WindowProgram() {
  // readlink does not add a terminator, so the path is built from the returned length n. A failed
  // or empty read gives an empty string, which View reads as no window program.
  char self[4096];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return {};
  std::string path(self, static_cast<size_t>(n));
  const size_t slash = path.find_last_of('/');
  return (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + "vmtex-view";
}

int View(const Arguments& args) {
  ViewOptions o;
  bool help = false;
  const std::string complaint = ParseViewOptions(args, &o, &help);
  // --help wins over any complaint, so 'view --bad --help' still prints the usage.
  if (help) {
    std::fputs(kViewUsage, stdout);
    return 0;
  }
  if (!complaint.empty()) return Usage("view", complaint);
  // A screenshot is drawn in this process and needs no window program.
  if (!o.screenshot.empty()) {
    int exitCode;
    if (!PngOutputAllowed(o.screenshot, "view", &exitCode)) return exitCode;
    return RunViewScreenshot(o);
  }
  const std::string program = WindowProgram();
  if (program.empty() || ::access(program.c_str(), X_OK) != 0) {
    std::fprintf(stderr,
                 "vmtex: view needs a window system: this build has none (no SDL2); "
                 "--screenshot OUT.png draws without one\n");
    return kExitFileFailed;
  }
  // The window program gets its own path as argv[0], then the view arguments already split by
  // SplitArguments, ending in the null pointer that execv needs.
  std::vector<char*> programArgs{const_cast<char*>(program.c_str())};
  for (const std::string& arg : args) programArgs.push_back(const_cast<char*>(arg.c_str()));
  programArgs.push_back(nullptr);
  ::execv(program.c_str(), programArgs.data());
  // execv returns only on failure, with errno set; on success this process image is replaced and
  // nothing after the call runs.
  std::fprintf(stderr, "vmtex: %s: cannot start: %s\n", program.c_str(), std::strerror(errno));
  return kExitFileFailed;
}

}  // namespace

// Takes argv from index first on. Only words starting with '--' are split, at the first '='.
// '--tile=64' becomes '--tile' and '64', and '--max-rmse=' becomes '--max-rmse' and an empty
// value, while '-o=x' stays whole.
Arguments SplitArguments(int argc, char** argv, int first) {
  Arguments args;
  for (int i = first; i < argc; ++i) {
    const std::string arg = argv[i];
    const size_t equals = arg.find('=');
    if (arg.rfind("--", 0) == 0 && equals != std::string::npos) {
      args.push_back(arg.substr(0, equals));
      args.push_back(arg.substr(equals + 1));
    } else {
      args.push_back(arg);
    }
  }
  return args;
}

// For an unknown name it returns false and leaves *exitCode untouched. Otherwise the handler
// receives argv from index 2 on, after the program name and the command.
bool RunArtistCommand(const std::string& command, int argc, char** argv, int* exitCode) {
  int (*run)(const Arguments&) = command == "formats" ? Formats
                                 : command == "diff"  ? Diff
                                 : command == "sheet" ? Sheet
                                 : command == "view"  ? View
                                                      : nullptr;
  if (!run) return false;
  *exitCode = run(SplitArguments(argc, argv, 2));
  return true;
}

}  // namespace vellomir::vmtex
