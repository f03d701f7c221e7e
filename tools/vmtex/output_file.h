// Files are never left half-written: the bytes go to a temporary file in the target folder,
// which is renamed over the target only once everything is written.
#pragma once

#include <cstdint>
#include <string>

namespace vellomir::vmtex {

// False with the reason in *error; then neither the target nor a temporary file is left. A
// target that is there and is not a regular file (see MayReplace) is left as it is.
bool WriteFileAtomically(const std::string& path, const void* bytes, uint64_t size,
                         std::string* error);

}  // namespace vellomir::vmtex
