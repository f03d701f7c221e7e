#include "texture/byte_sink.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/allocation.h"

namespace vellomir {

FileDescriptorSink::FileDescriptorSink(int fd) : fd_(fd) {
  buffer_ = AllocateArray<uint8_t>(kBufferBytes);
}

HRESULT FileDescriptorSink::WriteThrough(const uint8_t* bytes, size_t count) {
  if (error_) return E_FAIL;
  while (count > 0) {
    // One call moves at most 1 GiB, well inside what every system takes at once.
    const size_t piece = count < (size_t{1} << 30) ? count : size_t{1} << 30;
    const ssize_t done = ::write(fd_, bytes, piece);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) {
      error_ = done < 0 ? errno : EIO;
      return E_FAIL;
    }
    bytes += done;
    count -= static_cast<size_t>(done);
    written_ += static_cast<uint64_t>(done);
  }
  return D3D_OK;
}

HRESULT FileDescriptorSink::Write(const void* bytes, size_t count) {
  if (error_) return E_FAIL;
  const auto* at = static_cast<const uint8_t*>(bytes);
  if (!buffer_) return WriteThrough(at, count);
  if (count > kBufferBytes - buffered_) {
    const HRESULT hr = Flush();
    if (FAILED(hr)) return hr;
    // A piece as large as the buffer gains nothing from a copy.
    if (count >= kBufferBytes) return WriteThrough(at, count);
  }
  std::memcpy(buffer_.get() + buffered_, at, count);
  buffered_ += count;
  return D3D_OK;
}

HRESULT FileDescriptorSink::Flush() {
  const size_t count = buffered_;
  buffered_ = 0;
  return count ? WriteThrough(buffer_.get(), count) : (error_ ? E_FAIL : D3D_OK);
}

}  // namespace vellomir
