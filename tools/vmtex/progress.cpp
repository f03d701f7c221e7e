/*
 * Reports each file's outcome from the worker threads. Done takes a mutex for every report,
 * updates the counters and then writes, in this order: a failure line to standard error, a JSON
 * line to standard output when --json is set, and then either the redrawn bar or a plain line. The
 * bar clears its line with "\r\033[K" before each redraw, and so does every other message printed
 * while the bar is active. Finish closes the run with the totals, and the JSON and duration
 * helpers build the text those writes use.
 */
#include "progress.h"

#include <algorithm>
#include <cmath>

namespace vellomir::vmtex {

namespace {

const char* StatusWord(FileStatus status) {
  switch (status) {
    case FileStatus::Converted: return "converted";
    case FileStatus::Skipped: return "skipped";
    default: return "failed";
  }
}

}  // namespace

Progress::Progress(size_t total, const ReportStyle& style)
    : total_(total), style_(style), start_(std::chrono::steady_clock::now()) {}

void Progress::Done(const FileReport& r) {
  std::lock_guard<std::mutex> hold(mutex_);
  ++done_;
  pixels_ += r.pixels;
  if (r.status == FileStatus::Failed) ++failed_;
  if (r.status == FileStatus::Skipped) ++skipped_;
  // The bar appears only on a terminal, with per-file reporting on and not quiet; otherwise plain
  // lines are used.
  const bool bar = style_.terminal && style_.perFile && !style_.quiet;
  if (r.status == FileStatus::Failed)
    std::fprintf(stderr, "%svmtex: %s: %s\n", bar ? "\r\033[K" : "", r.input.c_str(),
                 r.error.c_str());
  if (style_.json) {
    // The bar's line is cleared first, should both streams share the terminal.
    if (bar) {
      // Clears the bar's line and flushes standard error before the JSON line goes out, for the
      // case where both streams are the same terminal.
      std::fputs("\r\033[K", stderr);
      std::fflush(stderr);
    }
    std::printf("%s\n", JsonReport(r).c_str());
    std::fflush(stdout);  // a pipeline reading the objects sees each file as it ends
  }
  if (bar) {
    Bar();
  } else if (style_.perFile && !style_.quiet) {
    // Quiet mode reaches neither branch, so only failures are printed.
    if (r.status == FileStatus::Converted)
      std::fprintf(stderr, "ok %s -> %s (%ux%u %s, %u level%s)\n", r.input.c_str(),
                   r.output.c_str(), r.width, r.height, r.format.c_str(), r.levels,
                   r.levels == 1 ? "" : "s");
    else if (r.status == FileStatus::Skipped)
      std::fprintf(stderr, "up to date %s -> %s\n", r.input.c_str(), r.output.c_str());
  }
}

void Progress::Bar() {
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  // Throughput counts every reported pixel since construction, skipped files included, divided by
  // the wall time.
  const double megapixels = seconds > 0 ? pixels_ / 1e6 / seconds : 0;
  constexpr int kWidth = 24;
  // The filled share is rounded down, e.g. 3 files of 8 fills 24*3/8 = 9 cells; with no files at
  // all, the bar is full.
  const int filled = total_ ? static_cast<int>(kWidth * done_ / total_) : kWidth;
  std::string left = "--";
  if (done_ == total_)
    left = "0 s";
  else if (done_ > 0 && seconds > 0)
    left = DurationText(seconds / static_cast<double>(done_) * static_cast<double>(total_ - done_));
  // %.*s prints `filled` characters of the 24 '=' characters, and %*s pads the rest of the width
  // with spaces, so the bar's width never changes.
  std::fprintf(stderr, "\r\033[K[%.*s%*s] %zu/%zu files  %.1f MPix/s  %s left", filled,
               "========================", kWidth - filled, "", done_, total_, megapixels,
               left.c_str());
  std::fflush(stderr);
}

void Progress::Finish() {
  // Writes nothing when quiet or for a single file; on a terminal, a newline first ends the bar's
  // line.
  if (!style_.perFile || style_.quiet) return;
  if (style_.terminal) std::fprintf(stderr, "\n");
  // The converted count is not stored; it is what remains after taking failed and skipped files
  // from those done.
  std::fprintf(stderr, "%zu converted, %zu failed", done_ - failed_ - skipped_, failed_);
  if (skipped_) std::fprintf(stderr, ", %zu up to date", skipped_);
  std::fprintf(stderr, "\n");
}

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

std::string JsonReport(const FileReport& r) {
  std::string json = "{\"input\": " + JsonString(r.input) +
                     ", \"output\": " + JsonString(r.output) + ", \"status\": \"" +
                     StatusWord(r.status) + "\"";
  // A failed file gets only its error and a skipped one gets nothing more; only converted files
  // carry the size, format, byte and time fields.
  if (r.status == FileStatus::Failed) return json + ", \"error\": " + JsonString(r.error) + "}";
  if (r.status == FileStatus::Skipped) return json + "}";
  char numbers[256];
  std::snprintf(numbers, sizeof numbers,
                ", \"width\": %u, \"height\": %u, \"depth\": %u, \"levels\": %u, \"format\": "
                "%s, \"bytes\": %llu, \"seconds\": %.3f}",
                r.width, r.height, r.depth, r.levels, JsonString(r.format).c_str(),
                static_cast<unsigned long long>(r.bytes), r.seconds);
  return json + numbers;
}

std::string DurationText(double seconds) {
  // Negative input counts as zero and the value is rounded to whole seconds: 125 gives "2 min 05
  // s" and 3725 gives "1 h 02 min", with the seconds dropped from an hour upward.
  const long long s = std::llround(std::max(0.0, seconds));
  char text[48];
  if (s < 60)
    std::snprintf(text, sizeof text, "%lld s", s);
  else if (s < 3600)
    std::snprintf(text, sizeof text, "%lld min %02lld s", s / 60, s % 60);
  else
    std::snprintf(text, sizeof text, "%lld h %02lld min", s / 3600, s / 60 % 60);
  return text;
}

}  // namespace vellomir::vmtex
