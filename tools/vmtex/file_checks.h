// What kind of file a path names, checked before the tool reads or replaces it: only regular
// files are read, and only regular files (or nothing) are replaced. A directory, FIFO, socket or
// device given by mistake is refused with a line that says what it is, never waited on (a FIFO
// would block until a writer comes) and never swapped for a regular file.
#pragma once

#include <cstdint>
#include <string>

namespace vellomir::vmtex {

// Opens `path` for reading when it is a regular file: the descriptor (close-on-exec, blocking
// reads) and the file's size in *size. -1 with the reason in *error otherwise, e.g. "cannot
// open: No such file or directory", "cannot open: Is a directory".
int OpenRegularFileForReading(const std::string& path, uint64_t* size, std::string* error);

// True when writing `path` may create it or replace it: nothing is there, or a regular file is
// (links are followed: a link to a regular file is fine, one to a device is not). False with the
// reason in *error when something else is there, or the path cannot be looked at.
bool MayReplace(const std::string& path, std::string* error);

}  // namespace vellomir::vmtex
