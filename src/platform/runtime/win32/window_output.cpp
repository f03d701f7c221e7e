// Frames in the SDL window behind a window handle, and the desktop's display mode.
#include "platform/runtime/win32/window_output.h"

#include <SDL.h>

#include "platform/runtime/win32/window.h"

namespace vellomir::platform {

namespace {

// Streams each presented frame into a streaming texture the size of the back buffer and lets
// SDL scale it to the window.
class SdlFrameSink final : public FrameSink {
 public:
  explicit SdlFrameSink(SDL_Window* window) : window_(window) {}
  ~SdlFrameSink() override {
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
  }
  void Show(const uint32_t* pixels, uint32_t width, uint32_t height) override {
    if (!renderer_) {
      renderer_ = SDL_GetRenderer(window_);
      ownsRenderer_ = renderer_ == nullptr;
      if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, 0);
      if (!renderer_) return;
      if (!ownsRenderer_) renderer_ = nullptr;  // not ours to destroy; looked up again below
    }
    SDL_Renderer* renderer = renderer_ ? renderer_ : SDL_GetRenderer(window_);
    if (!renderer) return;
    if (!texture_ || width != width_ || height != height_) {
      if (texture_) SDL_DestroyTexture(texture_);
      texture_ = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                   SDL_TEXTUREACCESS_STREAMING, static_cast<int>(width),
                                   static_cast<int>(height));
      width_ = width;
      height_ = height;
      if (!texture_) return;
    }
    SDL_UpdateTexture(texture_, nullptr, pixels, static_cast<int>(width * 4));
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, texture_, nullptr, nullptr);
    SDL_RenderPresent(renderer);
  }

 private:
  SDL_Window* window_;
  SDL_Renderer* renderer_ = nullptr;
  bool ownsRenderer_ = false;
  SDL_Texture* texture_ = nullptr;
  uint32_t width_ = 0, height_ = 0;
};

}  // namespace

std::unique_ptr<FrameSink> CreateWindowFrameSink(HWND window) {
  SDL_Window* sdl = window ? SdlWindowOf(window) : nullptr;
  if (!sdl) return nullptr;
  return std::make_unique<SdlFrameSink>(sdl);
}

bool DesktopDisplayMode(uint32_t* width, uint32_t* height, uint32_t* refreshRate) {
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return false;
  SDL_DisplayMode desktop;
  if (SDL_GetDesktopDisplayMode(0, &desktop) != 0 || desktop.w <= 0 || desktop.h <= 0) return false;
  *width = static_cast<uint32_t>(desktop.w);
  *height = static_cast<uint32_t>(desktop.h);
  *refreshRate = desktop.refresh_rate > 0 ? static_cast<uint32_t>(desktop.refresh_rate) : 0;
  return true;
}

}  // namespace vellomir::platform
