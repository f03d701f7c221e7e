// Files are never left half-written: the bytes go to a temporary file in the target folder,
// which is renamed over the target only once everything is written.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "texture/byte_sink.h"

namespace vellomir::vmtex {

// Writes the file's bytes into the sink it is given and returns the writer's result.
using FileEncoder = std::function<HRESULT(ByteSink* sink)>;

// Streams a file into place: `encode` writes it into a sink over the temporary file, a buffer's
// worth at a time, so the file is never whole in memory. False with the reason in *error
// ("cannot write: " and the system's reason when the file refused bytes, as on a full disk;
// "cannot encode: " and the result when `encode` failed otherwise); then neither the target nor
// a temporary file is left. A target that is there and is not a regular file (see MayReplace)
// is left as it is.
bool WriteFileAtomically(const std::string& path, const FileEncoder& encode, std::string* error);

// The same for bytes already in memory.
bool WriteFileAtomically(const std::string& path, const void* bytes, uint64_t size,
                         std::string* error);

}  // namespace vellomir::vmtex
