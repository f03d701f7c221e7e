/*
 * Implements SeedFolder; success accumulates in ok_ across Open and every Save, and ExitCode
 * reports it.
 */
#include "support/seed_folder.h"

#include <cstdio>
#include <system_error>

namespace vellomir::test {

bool SeedFolder::Open(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
    return false;
  }
  path_ = argv[1];
  std::error_code error;
  std::filesystem::create_directories(path_, error);
  // A creation failure still returns true, so seeds are attempted; ExitCode reports the failure.
  if (error) ok_ = false;
  return true;
}

void SeedFolder::Save(const std::string& name, const Bytes& content) {
  // SaveFile still runs after an earlier failure, because ok_ is tested last.
  ok_ = !content.empty() && SaveFile(path_ / name, content) && ok_;
}

int SeedFolder::ExitCode() const {
  if (ok_) return 0;
  std::fprintf(stderr, "some seeds could not be written to %s\n", path_.c_str());
  return 1;
}

}  // namespace vellomir::test
