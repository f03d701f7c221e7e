// The frame record: the presenter that keeps the last presented frame for tests (see
// d3d8/testing.h) and passes every frame on to the window sink when there is one.
#pragma once

#include <cstdint>
#include <memory>

#include "d3d8/presenter.h"

namespace vellomir::d3d8 {

class FrameRecord final : public Presenter {
 public:
  FrameRecord(std::unique_ptr<Presenter> window, bool opaqueAlpha)
      : window_(std::move(window)), opaqueAlpha_(opaqueAlpha) {}
  void Show(const uint32_t* pixels, uint32_t width, uint32_t height) override;

 private:
  std::unique_ptr<Presenter> window_;  // null when headless
  bool opaqueAlpha_;
};

}  // namespace vellomir::d3d8
