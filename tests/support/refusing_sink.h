// A byte sink that stands for a destination that fills up: it takes `limit` bytes, then refuses
// every write with `refusal` (and the final flush too, when asked), and records whether the
// writer offered anything after the first refusal.
#pragma once

#include <cstddef>

#include "texture/byte_sink.h"

namespace vellomir::test {

class RefusingSink final : public ByteSink {
 public:
  RefusingSink(size_t limit, HRESULT refusal, bool refuseFlush = false)
      : limit_(limit), refusal_(refusal), refuseFlush_(refuseFlush) {}
  HRESULT Write(const void*, size_t count) override {
    if (refused_) writtenAfterRefusal = true;
    if (count > limit_ - taken_) {
      refused_ = true;
      return refusal_;
    }
    taken_ += count;
    return D3D_OK;
  }
  HRESULT Flush() override {
    if (refused_) writtenAfterRefusal = true;
    return refuseFlush_ ? refusal_ : D3D_OK;
  }
  bool writtenAfterRefusal = false;

 private:
  size_t limit_, taken_ = 0;
  HRESULT refusal_;
  bool refuseFlush_;
  bool refused_ = false;
};

}  // namespace vellomir::test
