// The output side of a fuzz target's seed maker: one folder named by its only argument, files
// saved into it, and an exit code that says whether every one was written.
#pragma once

#include <filesystem>
#include <string>

#include "support/bytes.h"

namespace vellomir::test {

class SeedFolder {
 public:
  // Takes the folder from the command line and creates it; false (with a usage line printed)
  // unless there is exactly one argument.
  bool Open(int argc, char** argv);
  // Saves one seed; an empty seed (its maker failed) counts as a failure too.
  void Save(const std::string& name, const Bytes& content);
  // Counts a failure that happened elsewhere in the maker.
  void Fail() { ok_ = false; }
  const std::filesystem::path& path() const { return path_; }
  // 0 when every seed was written; 1 after a line naming the folder.
  int ExitCode() const;

 private:
  std::filesystem::path path_;
  bool ok_ = true;
};

}  // namespace vellomir::test
