// Runs a fuzz target's entry point once over each given file, and over every file (sorted by
// path) of each given folder: the regression run of a seed corpus in the ordinary build, where
// the target is linked without the fuzzing engine. A finding aborts, so the run fails; a
// missing file or folder fails too, so that an empty corpus cannot pass unnoticed.
//
// -malloc_limit_mb=N aborts on any single allocation above N MiB, as the fuzzing engine's
// option of that name does, so that an input which once reserved far more than the memory
// promise of the call it exercises fails here as it failed under the fuzzer. The check sits in
// the sanitizer's allocation hook, or without a sanitizer in front of the C library's allocator.
//
// usage: <target>_corpus [-malloc_limit_mb=N] <file or folder>...
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

#if defined(__SANITIZE_ADDRESS__)
#define VELLOMIR_CORPUS_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELLOMIR_CORPUS_ASAN 1
#endif
#endif

namespace {

std::atomic<size_t> g_allocationLimit{0};  // bytes; 0: no limit

// Called from inside the allocator: formats on the stack and writes without allocating.
void CheckAllocation(size_t size) {
  const size_t limit = g_allocationLimit.load(std::memory_order_relaxed);
  if (limit == 0 || size <= limit) return;
  char line[160];
  const int n = std::snprintf(line, sizeof line,
                              "allocation of %zu bytes exceeds -malloc_limit_mb (%zu MiB)\n", size,
                              limit >> 20);
  if (n > 0) {
    const ssize_t written = write(2, line, static_cast<size_t>(n));
    (void)written;
  }
  std::abort();
}

}  // namespace

#ifdef VELLOMIR_CORPUS_ASAN
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*,
                                                                            size_t),
                                                         void (*freeHook)(const volatile void*));
namespace {
void OnMalloc(const volatile void*, size_t size) { CheckAllocation(size); }
void OnFree(const volatile void*) {}
// The runtime takes a pair of hooks or none.
bool InstallAllocationCheck() {
  return __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree) != 0;
}
}  // namespace
#else
// The C library's own entry points; these wrappers replace the public names for the whole
// process (operator new, libpng and libjpeg included) and only add the size check.
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* pointer, size_t size);
void* __libc_memalign(size_t alignment, size_t size);

void* malloc(size_t size) {
  CheckAllocation(size);
  return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
  size_t bytes = 0;
  if (!__builtin_mul_overflow(count, size, &bytes)) CheckAllocation(bytes);
  return __libc_calloc(count, size);
}
void* realloc(void* pointer, size_t size) {
  CheckAllocation(size);
  return __libc_realloc(pointer, size);
}
void* memalign(size_t alignment, size_t size) {
  CheckAllocation(size);
  return __libc_memalign(alignment, size);
}
void* aligned_alloc(size_t alignment, size_t size) {
  CheckAllocation(size);
  return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, size_t alignment, size_t size) {
  if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) return EINVAL;
  CheckAllocation(size);
  void* p = __libc_memalign(alignment, size);
  if (!p) return ENOMEM;
  *out = p;
  return 0;
}
}
namespace {
bool InstallAllocationCheck() { return true; }
}  // namespace
#endif

namespace {

bool RunFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", path.c_str());
    return false;
  }
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
  // A copy of exactly the file's size, so that a read past the input is a read past a heap
  // block (the sanitizer build sees it).
  std::vector<uint8_t> data(bytes.begin(), bytes.end());
  LLVMFuzzerTestOneInput(data.empty() ? nullptr : data.data(), data.size());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int first = 1;
  size_t limitMiB = 0;
  if (argc > 1 && std::sscanf(argv[1], "-malloc_limit_mb=%zu", &limitMiB) == 1) ++first;
  if (argc <= first) {
    std::fprintf(stderr, "usage: %s [-malloc_limit_mb=N] <file or folder>...\n", argv[0]);
    return 2;
  }
  if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
  if (limitMiB && !InstallAllocationCheck()) {
    std::fprintf(stderr, "cannot check allocations against -malloc_limit_mb\n");
    return 1;
  }
  g_allocationLimit = limitMiB << 20;
  size_t runs = 0;
  for (int i = first; i < argc; ++i) {
    const std::filesystem::path arg = argv[i];
    std::error_code error;
    std::vector<std::filesystem::path> files;
    if (std::filesystem::is_directory(arg, error)) {
      for (const auto& entry : std::filesystem::directory_iterator(arg, error))
        if (entry.is_regular_file()) files.push_back(entry.path());
      std::sort(files.begin(), files.end());
    } else {
      files.push_back(arg);
    }
    if (error || files.empty()) {
      std::fprintf(stderr, "no inputs in %s\n", arg.c_str());
      return 1;
    }
    for (const auto& file : files) {
      if (!RunFile(file)) return 1;
      ++runs;
    }
  }
  std::printf("%zu inputs ran without a finding\n", runs);
  return 0;
}
