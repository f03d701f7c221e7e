// Draws a picture with the software Direct3D 8 device and no window: the picture is loaded from
// a file as a DXT5 texture and drawn over the whole 64x64 back buffer, and a display port of
// this program's own catches the presented frame. Prints the frame's size and the colours
// (0xRRGGBB) at the centres of its four quarters, top left, top right, bottom left, bottom right.
#include <vellomir/platform/api/display_port.h>
#include <vellomir/toolkit.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <vector>

namespace {

// The last frame presented, as the device hands it over: 0xAARRGGBB, rows top to bottom.
struct Frame {
  std::vector<uint32_t> pixels;
  uint32_t width = 0, height = 0;
};
Frame lastFrame;

class FrameCatcher final : public vellomir::FrameSink {
 public:
  void Show(const uint32_t* pixels, uint32_t width, uint32_t height) override {
    lastFrame.pixels.assign(pixels, pixels + size_t{width} * height);
    lastFrame.width = width;
    lastFrame.height = height;
  }
};

std::unique_ptr<vellomir::FrameSink> CatchFrames(HWND) {
  return std::unique_ptr<vellomir::FrameSink>(new (std::nothrow) FrameCatcher);
}

// Fails with the result's name when `hr` is a failure.
bool Check(HRESULT hr, const char* what) {
  if (SUCCEEDED(hr)) return true;
  std::fprintf(stderr, "%s: %s\n", what, vellomir::ResultText(hr).c_str());
  return false;
}

int Draw(IDirect3D8* d3d, const char* picture) {
  D3DPRESENT_PARAMETERS parameters{};
  parameters.BackBufferWidth = 64;
  parameters.BackBufferHeight = 64;
  parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
  parameters.BackBufferCount = 1;
  parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
  parameters.Windowed = TRUE;
  IDirect3DDevice8* device = nullptr;
  if (!Check(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_SOFTWARE_VERTEXPROCESSING,
                               &parameters, &device),
             "CreateDevice"))
    return 1;

  IDirect3DTexture8* texture = nullptr;
  const UINT fileSize = 0xFFFFFFFF;  // the file's own width and height
  HRESULT hr = vellomir::LoadTextureFromFile(device, picture, fileSize, fileSize, 1, 0, D3DFMT_DXT5,
                                             D3DPOOL_MANAGED, vellomir::FilterNone,
                                             vellomir::FilterNone, 0, nullptr, nullptr, &texture);
  D3DSURFACE_DESC level{};
  if (SUCCEEDED(hr)) hr = texture->GetLevelDesc(0, &level);
  int result = 1;
  if (Check(hr, picture)) {
    if (level.Format != D3DFMT_DXT5) {
      std::fprintf(stderr, "%s: loaded as %s\n", picture,
                   vellomir::FormatName(level.Format).c_str());
    } else {
      // Pre-transformed corners of the back buffer, the texture spread over them once.
      struct Vertex {
        float x, y, z, rhw, u, v;
      };
      const Vertex quad[4] = {
          {0, 0, 0, 1, 0, 0}, {64, 0, 0, 1, 1, 0}, {64, 64, 0, 1, 1, 1}, {0, 64, 0, 1, 0, 1}};
      device->SetTexture(0, texture);
      device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
      device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
      device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_POINT);
      device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_POINT);
      device->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_TEX1);
      hr = device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF808080, 1.0f, 0);
      if (SUCCEEDED(hr)) hr = device->BeginScene();
      if (SUCCEEDED(hr)) hr = device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(Vertex));
      if (SUCCEEDED(hr)) hr = device->EndScene();
      if (SUCCEEDED(hr)) hr = device->Present(nullptr, nullptr, nullptr, nullptr);
      if (Check(hr, "drawing") && lastFrame.width == 64 && lastFrame.height == 64) {
        auto at = [](uint32_t x, uint32_t y) {
          return static_cast<unsigned>(lastFrame.pixels[size_t{y} * 64 + x] & 0xFFFFFF);
        };
        std::printf("%ux%u %06X %06X %06X %06X\n", lastFrame.width, lastFrame.height, at(16, 16),
                    at(48, 16), at(16, 48), at(48, 48));
        result = 0;
      } else if (SUCCEEDED(hr)) {
        std::fprintf(stderr, "no 64x64 frame was presented\n");
      }
      device->SetTexture(0, nullptr);
    }
    texture->Release();
  }
  device->Release();
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return std::fprintf(stderr, "usage: %s <picture>\n", argv[0]), 2;
  // Plugged before the device is made; it must outlive the device.
  static constexpr vellomir::DisplayPort port{&CatchFrames, nullptr, nullptr};
  vellomir::PlugDisplayPort(&port);
  IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
  if (!d3d) return std::fprintf(stderr, "Direct3DCreate8 failed\n"), 1;
  const int result = Draw(d3d, argv[1]);
  d3d->Release();
  return result;
}
