// Where the file writers put their bytes. A writer hands over a file in order, a few rows at a
// time, so no file ever has to be whole in memory: the sink decides whether the bytes go to a
// buffer or straight to an open file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/api/d3d8_types.h"
#include "platform/api/win_types.h"

namespace vellomir {

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Appends `count` bytes. D3D_OK; E_OUTOFMEMORY when a buffer could not grow; E_FAIL when the
  // destination refused them. After a failure the writer stops and returns that result.
  virtual HRESULT Write(const void* bytes, size_t count) = 0;
  // Passes on whatever the sink still holds back. Writers call it once, after the last byte, and
  // report success only when it succeeds.
  virtual HRESULT Flush() { return D3D_OK; }
};

// Bytes to an open file descriptor, which the sink neither owns nor closes. Small pieces are
// gathered into one buffer of kBufferBytes so that a file costs few system calls; interrupted
// and partial writes are continued.
class FileDescriptorSink final : public ByteSink {
 public:
  static constexpr size_t kBufferBytes = size_t{1} << 18;

  explicit FileDescriptorSink(int fd);
  FileDescriptorSink(const FileDescriptorSink&) = delete;
  FileDescriptorSink& operator=(const FileDescriptorSink&) = delete;

  HRESULT Write(const void* bytes, size_t count) override;
  HRESULT Flush() override;

  // The errno of the first write that failed (ENOSPC for a full disk, EIO for a short write that
  // made no progress), or 0 while every write succeeded. Once set, every later call fails.
  int Error() const { return error_; }
  // Bytes handed to the system so far (buffered bytes are not counted until flushed).
  uint64_t BytesWritten() const { return written_; }

 private:
  HRESULT WriteThrough(const uint8_t* bytes, size_t count);

  int fd_;
  int error_ = 0;
  uint64_t written_ = 0;
  // Without a buffer (its allocation failed) every piece goes straight to the system; the
  // bytes are the same, only the number of calls differs.
  std::unique_ptr<uint8_t[]> buffer_;
  size_t buffered_ = 0;
};

}  // namespace vellomir
