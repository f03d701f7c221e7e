// Byte strings for building files in memory, and whole files read from disk.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vellomir::test {

using Bytes = std::vector<uint8_t>;

// Little-endian fields appended to `b`.
inline void Put8(Bytes& b, uint32_t v) { b.push_back(static_cast<uint8_t>(v)); }
inline void Put16(Bytes& b, uint32_t v) {
  Put8(b, v);
  Put8(b, v >> 8);
}
inline void Put32(Bytes& b, uint32_t v) {
  Put16(b, v);
  Put16(b, v >> 16);
}
inline void Append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }
inline Bytes FromString(const std::string& s) { return Bytes(s.begin(), s.end()); }

// The whole content of a file; empty when it cannot be read.
Bytes LoadFile(const std::filesystem::path& path);
// Writes `content` to `path`; false when it cannot.
bool SaveFile(const std::filesystem::path& path, const Bytes& content);
// The files of `folder` whose extension is `extension` (".png"), sorted; none when the folder
// is absent.
std::vector<std::filesystem::path> FilesWithExtension(const std::filesystem::path& folder,
                                                      const std::string& extension);

}  // namespace vellomir::test
