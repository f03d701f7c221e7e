// The thread's last error, which every runtime call that fails sets and every caller may read
// after it, and the mapping from POSIX errno values to the platform's error codes. Kept apart
// from the files and the text helpers so that both can set it without calling each other.
#include <errno.h>

#include "platform/runtime/core/internal.h"

namespace vellomir::platform::detail {
namespace {

// One per thread: a failure on one thread never changes what another thread reads.
thread_local DWORD lastError = ERROR_SUCCESS;

}  // namespace

DWORD ErrorFromErrno(int error) {
  switch (error) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return ERROR_ACCESS_DENIED;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EEXIST: return ERROR_FILE_EXISTS;
    case ENAMETOOLONG:
    case ELOOP: return ERROR_INVALID_NAME;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    default: return ERROR_GEN_FAILURE;
  }
}

}  // namespace vellomir::platform::detail

DWORD GetLastError() { return vellomir::platform::detail::lastError; }
void SetLastError(DWORD error) { vellomir::platform::detail::lastError = error; }
