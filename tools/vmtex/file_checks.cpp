#include "file_checks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vellomir::vmtex {

namespace {

// What a non-regular file is, for the refusal.
const char* KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "Is a directory";
  if (S_ISFIFO(mode)) return "Is a FIFO, not a regular file";
  if (S_ISSOCK(mode)) return "Is a socket, not a regular file";
  if (S_ISCHR(mode)) return "Is a character device, not a regular file";
  if (S_ISBLK(mode)) return "Is a block device, not a regular file";
  return "Not a regular file";
}

std::string SystemWords(int error) {
  char buffer[128];
  // The GNU strerror_r returns the text, which may or may not be in the buffer; safe on the
  // batch's worker threads, unlike strerror.
  return strerror_r(error, buffer, sizeof buffer);
}

}  // namespace

int OpenRegularFileForReading(const std::string& path, uint64_t* size, std::string* error) {
  // Non-blocking, so that a FIFO is refused below instead of waiting for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    *error = "cannot open: " + SystemWords(errno);
    return -1;
  }
  struct stat st;
  if (fstat(fd, &st) != 0) {
    *error = "cannot open: " + SystemWords(errno);
    ::close(fd);
    return -1;
  }
  if (!S_ISREG(st.st_mode)) {
    *error = std::string("cannot open: ") + KindOf(st.st_mode);
    ::close(fd);
    return -1;
  }
  // Reads of a regular file never wait anyway; clear the flag so no read can say EAGAIN.
  const int flags = fcntl(fd, F_GETFL);
  if (flags != -1) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  *size = static_cast<uint64_t>(st.st_size);
  return fd;
}

bool MayReplace(const std::string& path, std::string* error) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return true;  // nothing there (or a dangling link): created anew
    *error = "cannot write: " + SystemWords(errno);
    return false;
  }
  if (S_ISREG(st.st_mode)) return true;
  *error = std::string(KindOf(st.st_mode)) + "; only regular files are replaced";
  return false;
}

}  // namespace vellomir::vmtex
