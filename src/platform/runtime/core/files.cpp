// Files and read-only mappings over POSIX open/mmap, and the thread's last error. File names in
// the ANSI code page are UTF-8, as the file system takes them.
#include <errno.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <new>

#include "platform/runtime/core/internal.h"

namespace vellomir::platform::detail {
namespace {

thread_local DWORD lastError = ERROR_SUCCESS;

// Views are mapped in whole granules from granule-aligned offsets, as on the platform.
constexpr uint64_t kAllocationGranularity = 65536;

enum class Kind { File, Mapping };

struct HandleObject {
  Kind kind;
  int fd;         // owned; a mapping holds its own duplicate so it outlives the file handle
  uint64_t size;  // mappings: the mapped size in bytes
};

struct FileState {
  std::map<uintptr_t, HandleObject> handles;
  std::map<uintptr_t, size_t> views;  // base address -> length in bytes
  uintptr_t nextHandle = 0x100;
};

FileState& State() {
  static FileState state;
  return state;
}

HANDLE AddHandle(HandleObject object) {
  FileState& s = State();
  // Handle values are multiples of 4 and never null or INVALID_HANDLE_VALUE.
  uintptr_t value = s.nextHandle;
  s.nextHandle += 4;
  s.handles.emplace(value, object);
  return reinterpret_cast<HANDLE>(value);
}

HandleObject* Find(HANDLE handle, Kind kind) {
  auto it = State().handles.find(reinterpret_cast<uintptr_t>(handle));
  if (it == State().handles.end() || it->second.kind != kind) return nullptr;
  return &it->second;
}

bool FileSize(int fd, uint64_t* size) {
  struct stat st;
  if (fstat(fd, &st) != 0) return false;
  *size = static_cast<uint64_t>(st.st_size);
  return true;
}

// A file name as the file system takes it: a zero-terminated copy of `length` bytes of `name`
// in which the platform's separator, the backslash, has become a slash. Null when memory is
// short.
std::unique_ptr<char[]> SystemPath(const char* name, size_t length) {
  std::unique_ptr<char[]> path(new (std::nothrow) char[length + 1]);
  if (!path) return nullptr;
  for (size_t i = 0; i < length; ++i) path[i] = name[i] == '\\' ? '/' : name[i];
  path[length] = '\0';
  return path;
}

// `path` is a name as SystemPath returns it.
HANDLE OpenFile(const char* path, DWORD access, DWORD disposition) {
  if (!*path) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  // Non-blocking: opening a FIFO for reading would otherwise wait for a writer. It is refused
  // below; for a regular file the flag changes nothing.
  int flags = O_CLOEXEC | O_NONBLOCK;
  bool read = (access & GENERIC_READ) != 0, write = (access & GENERIC_WRITE) != 0;
  flags |= read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY;
  switch (disposition) {
    case CREATE_NEW: flags |= O_CREAT | O_EXCL; break;
    case CREATE_ALWAYS: flags |= O_CREAT | O_TRUNC; break;
    case OPEN_EXISTING: break;
    case OPEN_ALWAYS: flags |= O_CREAT; break;
    case TRUNCATE_EXISTING:
      if (!write) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
      }
      flags |= O_TRUNC;
      break;
    default: SetLastError(ERROR_INVALID_PARAMETER); return INVALID_HANDLE_VALUE;
  }
  int fd = open(path, flags, 0666);
  if (fd < 0) {
    SetLastError(ErrorFromErrno(errno));
    return INVALID_HANDLE_VALUE;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    // Handles of this runtime are sized and mapped, which only regular files can be: a
    // directory, FIFO, socket or device is not a file that can be read.
    close(fd);
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  SetLastError(ERROR_SUCCESS);
  return AddHandle({Kind::File, fd, 0});
}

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

using namespace vellomir::platform::detail;

DWORD GetLastError() { return lastError; }
void SetLastError(DWORD error) { lastError = error; }

HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD, SECURITY_ATTRIBUTES*, DWORD disposition, DWORD,
                   HANDLE) {
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  std::unique_ptr<char[]> path = SystemPath(name, std::strlen(name));
  if (!path) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return INVALID_HANDLE_VALUE;
  }
  return OpenFile(path.get(), access, disposition);
}

HANDLE CreateFileW(LPCWSTR name, DWORD access, DWORD, SECURITY_ATTRIBUTES*, DWORD disposition,
                   DWORD, HANDLE) {
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  // Wide names are UTF-16; the file system takes UTF-8. A name with a lone surrogate has no
  // UTF-8 form and names no file.
  size_t units = Utf16Length(name);
  size_t bytes = 0;
  if (!Utf16ToUtf8Size(name, units, &bytes)) {
    SetLastError(ERROR_INVALID_NAME);
    return INVALID_HANDLE_VALUE;
  }
  std::unique_ptr<char[]> utf8(new (std::nothrow) char[bytes + 1]);
  if (!utf8) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return INVALID_HANDLE_VALUE;
  }
  Utf16ToUtf8(name, units, utf8.get());
  std::unique_ptr<char[]> path = SystemPath(utf8.get(), bytes);
  if (!path) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return INVALID_HANDLE_VALUE;
  }
  return OpenFile(path.get(), access, disposition);
}

HANDLE CreateFileMappingA(HANDLE file, SECURITY_ATTRIBUTES*, DWORD protect, DWORD maxSizeHigh,
                          DWORD maxSizeLow, LPCSTR) {
  HandleObject* f = Find(file, Kind::File);
  if (!f) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (protect != PAGE_READONLY) {  // the only protection this runtime offers
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  uint64_t fileSize = 0;
  if (!FileSize(f->fd, &fileSize)) {
    SetLastError(ErrorFromErrno(errno));
    return nullptr;
  }
  uint64_t size = (static_cast<uint64_t>(maxSizeHigh) << 32) | maxSizeLow;
  if (size == 0) size = fileSize;
  if (size == 0) {
    // Nothing to map: an empty file cannot be mapped.
    SetLastError(ERROR_FILE_INVALID);
    return nullptr;
  }
  if (size > fileSize) {
    // A read-only mapping cannot grow the file.
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  int fd = fcntl(f->fd, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) {
    SetLastError(ErrorFromErrno(errno));
    return nullptr;
  }
  SetLastError(ERROR_SUCCESS);
  return AddHandle({Kind::Mapping, fd, size});
}

LPVOID MapViewOfFile(HANDLE mapping, DWORD access, DWORD offsetHigh, DWORD offsetLow,
                     size_t bytes) {
  HandleObject* m = Find(mapping, Kind::Mapping);
  if (!m) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (access != FILE_MAP_READ) {  // the mapping is read-only
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  uint64_t offset = (static_cast<uint64_t>(offsetHigh) << 32) | offsetLow;
  if (offset % kAllocationGranularity != 0) {
    SetLastError(ERROR_MAPPED_ALIGNMENT);
    return nullptr;
  }
  if (offset >= m->size) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  uint64_t available = m->size - offset;
  uint64_t length = bytes == 0 ? available : bytes;
  if (length > available) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  void* view = mmap(nullptr, static_cast<size_t>(length), PROT_READ, MAP_SHARED, m->fd,
                    static_cast<off_t>(offset));
  if (view == MAP_FAILED) {
    SetLastError(ErrorFromErrno(errno));
    return nullptr;
  }
  State().views[reinterpret_cast<uintptr_t>(view)] = static_cast<size_t>(length);
  SetLastError(ERROR_SUCCESS);
  return view;
}

BOOL UnmapViewOfFile(LPCVOID view) {
  auto& views = State().views;
  uintptr_t address = reinterpret_cast<uintptr_t>(view);
  // Any address inside a view names that view.
  auto it = views.upper_bound(address);
  if (!view || it == views.begin() || address >= std::prev(it)->first + std::prev(it)->second) {
    SetLastError(ERROR_INVALID_ADDRESS);
    return FALSE;
  }
  --it;
  munmap(reinterpret_cast<void*>(it->first), it->second);
  views.erase(it);
  return TRUE;
}

DWORD GetFileSize(HANDLE file, DWORD* sizeHigh) {
  HandleObject* f = Find(file, Kind::File);
  uint64_t size = 0;
  if (!f) {
    SetLastError(ERROR_INVALID_HANDLE);
    return INVALID_FILE_SIZE;
  }
  if (!FileSize(f->fd, &size)) {
    SetLastError(ErrorFromErrno(errno));
    return INVALID_FILE_SIZE;
  }
  if (sizeHigh) *sizeHigh = static_cast<DWORD>(size >> 32);
  // A size whose low word is 0xFFFFFFFF is told apart from failure by the last error.
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(size);
}

BOOL CloseHandle(HANDLE handle) {
  auto& handles = State().handles;
  auto it = handles.find(reinterpret_cast<uintptr_t>(handle));
  if (it == handles.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  close(it->second.fd);
  handles.erase(it);
  return TRUE;
}
