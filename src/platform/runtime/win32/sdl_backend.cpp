// The SDL backend: one SDL window per window, SDL's event queue and keyboard state, SDL message
// boxes, and frames streamed into a texture that SDL scales to the window.
#include "platform/runtime/win32/sdl_backend.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/runtime/win32/internal.h"
#include "platform/runtime/win32/key_table.h"
#include "platform/runtime/win32/window_backend.h"

namespace vellomir::platform::detail {
namespace {

// Streams each presented frame into a streaming texture the size of the back buffer and lets
// SDL scale it to the window.
class SdlFrameSink final : public FrameSink {
 public:
  explicit SdlFrameSink(SDL_Window* window) : window_(window) {}
  ~SdlFrameSink() override {
    if (texture_) SDL_DestroyTexture(texture_);
    if (ownedRenderer_) SDL_DestroyRenderer(ownedRenderer_);
  }
  void Show(const uint32_t* pixels, uint32_t width, uint32_t height) override {
    // A renderer someone else made for the window is borrowed (and looked up each time, since
    // its owner may replace it); otherwise the sink makes and owns one.
    SDL_Renderer* renderer = SDL_GetRenderer(window_);
    if (!renderer) renderer = ownedRenderer_ = SDL_CreateRenderer(window_, -1, 0);
    if (!renderer) return;
    if (!texture_ || width != width_ || height != height_ || renderer != textureRenderer_) {
      if (texture_) SDL_DestroyTexture(texture_);
      texture_ = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                   static_cast<int>(width), static_cast<int>(height));
      width_ = width;
      height_ = height;
      textureRenderer_ = renderer;
      if (!texture_) return;
    }
    SDL_UpdateTexture(texture_, nullptr, pixels, static_cast<int>(width * 4));
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, texture_, nullptr, nullptr);
    SDL_RenderPresent(renderer);
  }

 private:
  SDL_Window* window_;
  SDL_Renderer* ownedRenderer_ = nullptr;
  SDL_Renderer* textureRenderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  uint32_t width_ = 0, height_ = 0;
};

void Deliver(const SDL_Event& e, BackendEventHandler handler) {
  switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      int vk = VirtualKeyFromSdlKey(e.key.keysym.sym);
      if (!vk) return;  // a key the system has no code for
      BackendEvent event{e.type == SDL_KEYDOWN ? BackendEvent::KeyDown : BackendEvent::KeyUp,
                         e.key.windowID, vk, static_cast<int>(e.key.keysym.scancode),
                         e.key.repeat != 0};
      handler(event);
      return;
    }
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_CLOSE)
        handler({BackendEvent::Close, e.window.windowID, 0, 0, false});
      return;
    case SDL_QUIT:
      // Closing the last window is not a quit here (see Open), so this comes from the desktop
      // session asking the program to end.
      handler({BackendEvent::QuitRequest, 0, 0, 0, false});
      return;
    default: return;
  }
}

class SdlBackend final : public WindowBackend {
 public:
  const char* Name() const override { return "sdl"; }

  BackendWindowId CreateWindow(const BackendWindowLayout& layout) override {
    Uint32 flags = layout.visible ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN;
    if (!layout.framed) flags |= SDL_WINDOW_BORDERLESS;
    if (layout.resizable) flags |= SDL_WINDOW_RESIZABLE;
    if (layout.topmost) flags |= SDL_WINDOW_ALWAYS_ON_TOP;
    SDL_Window* window =
        SDL_CreateWindow(layout.title.c_str(), layout.x, layout.y, std::max(1, layout.clientWidth),
                         std::max(1, layout.clientHeight), flags);
    if (!window) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return 0;
    }
    windows_.push_back(window);
    return SDL_GetWindowID(window);
  }

  void ShowWindow(BackendWindowId id, bool visible) override {
    SDL_Window* window = Find(id);
    if (!window) return;
    if (visible) {
      SDL_ShowWindow(window);
    } else {
      SDL_HideWindow(window);
    }
  }

  void DestroyWindow(BackendWindowId id) override {
    // Only hidden: a frame sink may still hold the SDL window until the device goes away.
    if (SDL_Window* window = Find(id)) SDL_HideWindow(window);
  }

  bool ClientArea(BackendWindowId id, int* x, int* y, int* width, int* height) override {
    SDL_Window* window = Find(id);
    if (!window) return false;
    SDL_GetWindowPosition(window, x, y);
    SDL_GetWindowSize(window, width, height);
    return true;
  }

  void PumpEvents(BackendEventHandler handler) override {
    SDL_Event e;
    while (SDL_PollEvent(&e)) Deliver(e, handler);
  }

  void Wait(int ms, BackendEventHandler handler) override {
    SDL_Event e;
    if (SDL_WaitEventTimeout(&e, ms)) Deliver(e, handler);
  }

  bool KeyDown(int virtualKey) override {
    SDL_Keycode keys[kMaxKeysPerVirtualKey];
    int n = SdlKeysFromVirtualKey(virtualKey, keys);
    int count = 0;
    const Uint8* state = SDL_GetKeyboardState(&count);
    for (int i = 0; i < n; ++i) {
      SDL_Scancode code = SDL_GetScancodeFromKey(keys[i]);
      if (code > SDL_SCANCODE_UNKNOWN && code < count && state[code]) return true;
    }
    return false;
  }

  bool ShowMessageBox(BackendWindowId owner, const char* text, const char* caption,
                      UINT type) override {
    Uint32 flags = SDL_MESSAGEBOX_INFORMATION;
    UINT icon = type & 0xF0;
    if (icon == MB_ICONERROR) {
      flags = SDL_MESSAGEBOX_ERROR;
    } else if (icon == MB_ICONWARNING) {
      flags = SDL_MESSAGEBOX_WARNING;
    }
    return SDL_ShowSimpleMessageBox(flags, caption, text, Find(owner)) == 0;
  }

  std::unique_ptr<FrameSink> CreateFrameSink(BackendWindowId id) override {
    SDL_Window* window = Find(id);
    if (!window) return nullptr;
    return std::unique_ptr<FrameSink>(new (std::nothrow) SdlFrameSink(window));
  }

  bool DesktopMode(uint32_t* width, uint32_t* height, uint32_t* refreshRate) override {
    SDL_DisplayMode desktop;
    if (SDL_GetDesktopDisplayMode(0, &desktop) != 0 || desktop.w <= 0 || desktop.h <= 0)
      return false;
    *width = static_cast<uint32_t>(desktop.w);
    *height = static_cast<uint32_t>(desktop.h);
    *refreshRate = desktop.refresh_rate > 0 ? static_cast<uint32_t>(desktop.refresh_rate) : 0;
    return true;
  }

  void Reset() override {
    for (SDL_Window* window : windows_) SDL_DestroyWindow(window);
    windows_.clear();
  }

  SDL_Window* Find(BackendWindowId id) {
    if (!id) return nullptr;
    for (SDL_Window* window : windows_)
      if (SDL_GetWindowID(window) == id) return window;
    return nullptr;
  }

 private:
  std::vector<SDL_Window*> windows_;
};

SdlBackend& Instance() {
  static SdlBackend backend;
  return backend;
}

// SDL's video starts once per process and stays up: windows of an earlier choice may still be
// held by frame sinks.
bool StartSdlVideo() {
  static bool tried = false, started = false;
  if (!tried) {
    tried = true;
    // Interrupt and terminate signals are the program's to handle (see quit_signals.h): SDL
    // would otherwise take them over and deliver them only while its events are read.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Closing the window must reach the window procedure as a close, not as a second,
    // process-wide quit request.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    started = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
  }
  return started;
}

}  // namespace

WindowBackend* OpenSdlBackend(bool requireDisplay) {
  if (!StartSdlVideo()) return nullptr;
  if (requireDisplay) {
    // These drivers run without any display: whatever they "show", nobody sees.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0 ||
        std::strcmp(driver, "evdev") == 0)
      return nullptr;
  }
  return &Instance();
}

}  // namespace vellomir::platform::detail

namespace vellomir::platform {

SDL_Window* SdlWindowOf(HWND window) {
  if (detail::ChosenBackend() != &detail::Instance()) return nullptr;
  return detail::Instance().Find(detail::BackendWindowOf(window));
}

}  // namespace vellomir::platform
