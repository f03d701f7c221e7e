#include "texture/mapped_file.h"

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "base/allocation.h"
#include "platform/api/d3d8_types.h"

namespace vellomir {

namespace {

// Set by every Open on this thread; a static text, so no lifetime to manage.
thread_local const char* lastOpenFailure = "";

constexpr char kNotFound[] = "No such file or directory";
constexpr char kIsDirectory[] = "Is a directory";
constexpr char kNotRegular[] = "Not a regular file (a FIFO, socket or device)";
constexpr char kDenied[] = "Permission denied";

// The platform refuses directories, FIFOs, sockets and devices with the same error as a file it
// may not read; the file system tells which it was. `path` is the name as given (UTF-8, either
// separator). The answer only words a failure that has already happened, so a name that
// changes meanwhile costs no more than a less precise message.
const char* WordsForDenied(const char* path) {
  try {
    std::string name(path);
    for (char& c : name)
      if (c == '\\') c = '/';
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(name, error);
    if (error) return kDenied;
    if (status.type() == std::filesystem::file_type::directory) return kIsDirectory;
    if (status.type() != std::filesystem::file_type::regular) return kNotRegular;
  } catch (...) {  // memory for the name: keep the general words
  }
  return kDenied;
}

// The words for the platform's error after a failed CreateFile of `path` (UTF-8, or null when
// the name has no such form).
const char* WordsForOpenError(DWORD error, const char* path) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return kNotFound;
    case ERROR_ACCESS_DENIED: return path ? WordsForDenied(path) : kDenied;
    case ERROR_TOO_MANY_OPEN_FILES: return "Too many open files";
    case ERROR_NOT_ENOUGH_MEMORY: return "Out of memory";
    case ERROR_INVALID_NAME: return "Invalid file name";
    default: return "The file cannot be opened";
  }
}

// The same for a wide name, which the file system is asked about in UTF-8.
const char* WordsForWideOpenError(DWORD error, LPCWSTR name) {
  if (error != ERROR_ACCESS_DENIED) return WordsForOpenError(error, nullptr);
  const int length = WideCharToMultiByte(CP_UTF8, 0, name, -1, nullptr, 0, nullptr, nullptr);
  std::unique_ptr<char[]> utf8 =
      length > 0 ? AllocateArray<char>(static_cast<size_t>(length)) : nullptr;
  if (!utf8 || WideCharToMultiByte(CP_UTF8, 0, name, -1, utf8.get(), length, nullptr, nullptr) <= 0)
    return kDenied;
  return WordsForOpenError(error, utf8.get());
}

}  // namespace

const char* LastOpenFailureText() { return lastOpenFailure; }

MappedFile::~MappedFile() {
  if (file != INVALID_HANDLE_VALUE) Close();
}

HRESULT MappedFile::Open(const void* name, BOOL nameIsWide) {
  lastOpenFailure = "";
  if (!name) {
    lastOpenFailure = "No file name";
    return D3DERR_INVALIDCALL;
  }

  std::unique_ptr<char[]> converted;
  const char* ansiName = static_cast<const char*>(name);
  bool openWide = false;
  if (nameIsWide) {
    OSVERSIONINFOA version = {};
    version.dwOSVersionInfoSize = sizeof(version);
    if (GetVersionExA(&version) && version.dwPlatformId == VER_PLATFORM_WIN32_NT) {
      openWide = true;
    } else {
      const auto* wide = static_cast<LPCWSTR>(name);
      int length = WideCharToMultiByte(CP_ACP, 0, wide, -1, nullptr, 0, nullptr, nullptr);
      if (length <= 0) {
        lastOpenFailure = "Invalid file name";
        return TEXERR_INVALIDDATA;
      }
      converted = AllocateArray<char>(static_cast<size_t>(length));
      if (!converted) {
        lastOpenFailure = "Out of memory";
        return E_OUTOFMEMORY;
      }
      if (WideCharToMultiByte(CP_ACP, 0, wide, -1, converted.get(), length, nullptr, nullptr) <=
          0) {
        lastOpenFailure = "Invalid file name";
        return TEXERR_INVALIDDATA;
      }
      ansiName = converted.get();
    }
  }

  file = openWide ? CreateFileW(static_cast<LPCWSTR>(name), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, FILE_FLAG_RANDOM_ACCESS, nullptr)
                  : CreateFileA(ansiName, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_FLAG_RANDOM_ACCESS, nullptr);
  // The size is taken once and exactly that many bytes are mapped, so the size handed to the
  // readers is the size of the view however the file changes meanwhile (one that shrank below
  // it fails to map). An empty file has nothing to map.
  bool ok = file != INVALID_HANDLE_VALUE;
  if (!ok) {
    const DWORD error = GetLastError();
    lastOpenFailure = openWide ? WordsForWideOpenError(error, static_cast<LPCWSTR>(name))
                               : WordsForOpenError(error, ansiName);
  }
  DWORD fileSize = 0;
  if (ok) {
    fileSize = GetFileSize(file, nullptr);
    ok = fileSize != INVALID_FILE_SIZE && fileSize != 0;
    if (!ok)
      lastOpenFailure = fileSize == 0 ? "The file is empty" : "The file's size cannot be read";
  }
  if (ok) {
    // A failed mapping may come back as null as well as the invalid handle; keep the
    // closed value in both cases so that Close does not release a handle never obtained.
    HANDLE created = CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, fileSize, nullptr);
    mapping = created ? created : INVALID_HANDLE_VALUE;
    ok = mapping != INVALID_HANDLE_VALUE;
    if (!ok) lastOpenFailure = "The file cannot be mapped into memory";
  }
  if (ok) {
    view = static_cast<const uint8_t*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, fileSize));
    ok = view != nullptr;
    if (!ok) lastOpenFailure = "The file cannot be mapped into memory";
  }
  if (ok) size = fileSize;
  if (!ok) return TEXERR_INVALIDDATA;  // the platform's reason is not reported further
  return D3D_OK;
}

HRESULT MappedFile::Close() {
  if (view) {
    UnmapViewOfFile(view);
    view = nullptr;
    size = 0;
  }
  if (mapping != INVALID_HANDLE_VALUE && mapping != nullptr) CloseHandle(mapping);
  mapping = INVALID_HANDLE_VALUE;
  if (file != INVALID_HANDLE_VALUE && file != nullptr) CloseHandle(file);
  file = INVALID_HANDLE_VALUE;
  return 0;
}

namespace {
// Found once and kept for the life of the process; the module references are never released.
// Atomic: loads on several threads may look them up at once (they find the same pointers).
std::atomic<DebugSetMuteProc> retailMute{nullptr};
std::atomic<DebugSetMuteProc> debugMute{nullptr};

DebugSetMuteProc FindMute(const char* moduleName) {
  if (!GetModuleHandleA(moduleName)) return nullptr;  // never load a runtime just to mute it
  HMODULE module = LoadLibraryA(moduleName);
  if (!module) return nullptr;
  // Exports are found under a generic pointer type and called with their real signature.
  return reinterpret_cast<DebugSetMuteProc>(
      reinterpret_cast<void*>(GetProcAddress(module, "DebugSetMute")));
}
}  // namespace

void MuteDebugOutput(BOOL mute) {
  DebugSetMuteProc retail = retailMute.load(std::memory_order_acquire);
  DebugSetMuteProc debug = debugMute.load(std::memory_order_acquire);
  if (!retail && !debug) {
    retail = FindMute("d3d8.dll");
    debug = FindMute("d3d8d.dll");
    retailMute.store(retail, std::memory_order_release);
    debugMute.store(debug, std::memory_order_release);
  }
  if (retail) retail(mute);
  if (debug) debug(mute);
}

}  // namespace vellomir
