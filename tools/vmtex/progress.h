// What the converting commands tell about each file: on a terminal a bar that is redrawn in
// place (files done of all, megapixels per second, time left), otherwise one plain line per
// file for logs; with --json one JSON object per file on standard output, one per line. Failures
// always go to standard error, even when quiet.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

namespace vellomir::vmtex {

enum class FileStatus { Converted, Skipped, Failed };

// One file's outcome.
struct FileReport {
  std::string input, output;
  FileStatus status = FileStatus::Failed;
  std::string error;  // why it failed, or why it was skipped
  // Of the written texture.
  uint32_t width = 0, height = 0, depth = 0, levels = 0;
  std::string format;
  uint64_t pixels = 0;  // of the input picture, all faces and slices: the work done
  uint64_t bytes = 0;   // of the written file
  double seconds = 0;
};

struct ReportStyle {
  bool quiet = false;     // -q: failures only
  bool json = false;      // --json: an object per file on standard output
  bool perFile = true;    // a line (or the bar) per file and a closing count; not for one file
  bool terminal = false;  // standard error is a terminal: the bar instead of lines
};

// Called from the worker threads; everything it prints is whole lines or whole redraws.
class Progress {
 public:
  Progress(size_t total, const ReportStyle& style);
  void Done(const FileReport& report);
  // The closing count ("5 converted, 1 failed, 2 up to date"), unless quiet or for one file.
  void Finish();
  size_t failed() const { return failed_; }

 private:
  void Bar();

  std::mutex mutex_;
  const size_t total_;
  const ReportStyle style_;
  size_t done_ = 0, failed_ = 0, skipped_ = 0;
  uint64_t pixels_ = 0;
  std::chrono::steady_clock::time_point start_;
};

// `s` as a JSON string literal, quotes included.
std::string JsonString(const std::string& s);

// The JSON object of one report, on one line.
std::string JsonReport(const FileReport& report);

// "12 s", "3 min 05 s", "1 h 02 min": a duration for the bar.
std::string DurationText(double seconds);

}  // namespace vellomir::vmtex
