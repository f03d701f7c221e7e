/*
 * Moves whole files between disk and byte vectors, and lists a folder's files of one extension.
 * The list is sorted by path because directory iteration order is unspecified and callers want a
 * repeatable order.
 */
#include "support/bytes.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace vellomir::test {

Bytes LoadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A stream that failed to open gives an empty istreambuf_iterator range, so an unreadable path
  // yields an empty vector rather than an error.
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

bool SaveFile(const std::filesystem::path& path, const Bytes& content) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(content.data()),
            static_cast<std::streamsize>(content.size()));
  return static_cast<bool>(out);
}

std::vector<std::filesystem::path> FilesWithExtension(const std::filesystem::path& folder,
                                                      const std::string& extension) {
  std::vector<std::filesystem::path> files;
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error)) return files;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error))
    if (entry.path().extension() == extension) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace vellomir::test
