#include "output_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/result_text.h"
#include "file_checks.h"

namespace vellomir::vmtex {

namespace {
// The process's file creation mask, read once (reading it means setting it, which is not to be
// done while files are being made).
mode_t CreationMask() {
  static const mode_t mask = [] {
    const mode_t m = umask(0);
    umask(m);
    return m;
  }();
  return mask;
}

// Hands memory that already holds the whole file to the sink in one piece.
HRESULT WriteBytes(ByteSink* sink, const void* bytes, uint64_t size) {
  const auto* at = static_cast<const uint8_t*>(bytes);
  while (size > 0) {
    const size_t piece = size > (uint64_t{1} << 30) ? size_t{1} << 30 : static_cast<size_t>(size);
    const HRESULT hr = sink->Write(at, piece);
    if (FAILED(hr)) return hr;
    at += piece;
    size -= piece;
  }
  return sink->Flush();
}
}  // namespace

bool WriteFileAtomically(const std::string& path, const FileEncoder& encode, std::string* error) {
  // Before anything is written: no temporary file beside a device, for one.
  if (!MayReplace(path, error)) return false;
  CreationMask();  // before the temporary file exists
  // The temporary name sits beside the target, so the rename never crosses file systems.
  std::string pattern = path + ".tmp-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = mkstemp(name.data());
  if (fd < 0) {
    *error = std::string("cannot create a file beside it: ") + std::strerror(errno);
    return false;
  }
  bool ok = true;
  {
    FileDescriptorSink sink(fd);
    const HRESULT hr = encode(&sink);
    if (sink.Error() != 0) {
      *error = std::string("cannot write: ") + std::strerror(sink.Error());
      ok = false;
    } else if (FAILED(hr)) {
      *error = std::string("cannot encode: ") + ResultText(hr).c_str();
      ok = false;
    }
  }
  // Readable like any other file the user makes (mkstemp creates it for the owner only).
  if (ok) fchmod(fd, 0666 & ~CreationMask());
  if (::close(fd) != 0 && ok) {
    *error = std::string("cannot write: ") + std::strerror(errno);
    ok = false;
  }
  // Checked again just before the rename, which would swap a directory, FIFO or device that
  // appeared meanwhile for a regular file (the callers checked before any work).
  if (ok && !MayReplace(path, error)) ok = false;
  if (ok && std::rename(name.data(), path.c_str()) != 0) {
    *error = std::string("cannot rename into place: ") + std::strerror(errno);
    ok = false;
  }
  if (!ok) std::remove(name.data());
  return ok;
}

bool WriteFileAtomically(const std::string& path, const void* bytes, uint64_t size,
                         std::string* error) {
  return WriteFileAtomically(
      path, [&](ByteSink* sink) { return WriteBytes(sink, bytes, size); }, error);
}

}  // namespace vellomir::vmtex
