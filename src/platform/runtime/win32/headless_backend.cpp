// The headless backend: windows are records only. Nothing is shown, no input arrives (tests
// post what they need), message boxes are never shown and there is no desktop.
#include <memory>
#include <vector>

#include "platform/runtime/core/internal.h"
#include "platform/runtime/win32/window_backend.h"

namespace vellomir::platform::detail {
namespace {

// Keeps each created window as its requested position and client size; a window's id is its index
// plus one, so ids start at 1 and 0 stays free to mean no window. DestroyWindow removes nothing,
// so an id keeps reading its area until Reset.
class Headless final : public WindowBackend {
 public:
  const char* Name() const override { return "headless"; }

  BackendWindowId CreateWindow(const BackendWindowLayout& layout) override {
    windows_.push_back({layout.x, layout.y, layout.clientWidth, layout.clientHeight});
    return static_cast<BackendWindowId>(windows_.size());
  }
  void ShowWindow(BackendWindowId, bool) override {}
  void DestroyWindow(BackendWindowId) override {}
  bool ClientArea(BackendWindowId id, int* x, int* y, int* width, int* height) override {
    // Ids are 1-based into windows_: after two creations, id 2 reads windows_[1], while ids 0 and
    // 3 return false and leave the outputs untouched.
    if (id == 0 || id > windows_.size()) return false;
    const Area& area = windows_[id - 1];
    *x = area.x;
    *y = area.y;
    *width = area.width;
    *height = area.height;
    return true;
  }
  void PumpEvents(BackendEventHandler) override {}
  // No events ever arrive here, so waiting is only a sleep, and it is skipped under a fake clock.
  void Wait(int ms, BackendEventHandler) override { SleepUnlessFakeClock(ms); }
  bool KeyDown(int) override { return false; }
  bool ShowMessageBox(BackendWindowId, const char*, const char*, UINT) override { return false; }
  std::unique_ptr<FrameSink> CreateFrameSink(BackendWindowId) override { return nullptr; }
  bool DesktopMode(uint32_t*, uint32_t*, uint32_t*) override { return false; }
  // Clearing the records also restarts numbering: the next window created gets id 1 again.
  void Reset() override { windows_.clear(); }

 private:
  struct Area {
    int x, y, width, height;
  };
  std::vector<Area> windows_;
};

}  // namespace

WindowBackend* HeadlessBackend() {
  static Headless backend;
  return &backend;
}

}  // namespace vellomir::platform::detail
