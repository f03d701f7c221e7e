// The device's display port: what a device does headless, and what it takes from a plugged
// port (frames, the desktop mode, a window's client area).
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "d3d8/testing.h"
#include "platform/api/d3d8.h"
#include "platform/api/display_port.h"

using namespace vellomir::platform::testing;
using vellomir::DisplayPort;
using vellomir::FrameSink;

namespace {

// What the test port saw.
struct PortLog {
  std::vector<HWND> sinkWindows;  // one per sink made
  uint32_t frames = 0;
  uint32_t width = 0, height = 0;
  uint32_t firstPixel = 0;
};
PortLog portLog;

class LoggingSink final : public FrameSink {
 public:
  void Show(const uint32_t* pixels, uint32_t width, uint32_t height) override {
    ++portLog.frames;
    portLog.width = width;
    portLog.height = height;
    portLog.firstPixel = pixels[0];
  }
};

std::unique_ptr<FrameSink> MakeSink(HWND window) {
  portLog.sinkWindows.push_back(window);
  return std::make_unique<LoggingSink>();
}
bool DesktopOf1920x1200(uint32_t* width, uint32_t* height, uint32_t* refreshRate) {
  *width = 1920;
  *height = 1200;
  *refreshRate = 75;
  return true;
}
BOOL ClientOf300x200(HWND, RECT* rect) {
  *rect = RECT{0, 0, 300, 200};
  return TRUE;
}

const HWND kWindow = reinterpret_cast<HWND>(uintptr_t{0x1234});

class DisplayPortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetDirect3D();
    portLog = {};
    windowSystemPort = vellomir::PluggedDisplayPort();
    d3d = Direct3DCreate8(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
  }
  void TearDown() override {
    if (device) device->Release();
    if (d3d) d3d->Release();
    vellomir::PlugDisplayPort(windowSystemPort);
    ResetDirect3D();
  }
  // A device for `window` with back-buffer size width x height (0: the port's or the default).
  HRESULT Create(HWND window, UINT width, UINT height) {
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = width;
    pp.BackBufferHeight = height;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.Windowed = TRUE;
    params = pp;
    return d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_SOFTWARE_VERTEXPROCESSING,
                             &params, &device);
  }
  HRESULT PresentClear(D3DCOLOR color) {
    HRESULT hr = device->Clear(0, nullptr, D3DCLEAR_TARGET, color, 1.0f, 0);
    return SUCCEEDED(hr) ? device->Present(nullptr, nullptr, nullptr, nullptr) : hr;
  }

  const DisplayPort* windowSystemPort = nullptr;
  IDirect3D8* d3d = nullptr;
  IDirect3DDevice8* device = nullptr;
  D3DPRESENT_PARAMETERS params{};
};

// This test program links the window system, which plugs its port in before main.
TEST_F(DisplayPortTest, TheWindowSystemPlugsItsPortInAndKeepsAPortAProgramChose) {
  ASSERT_NE(windowSystemPort, nullptr);
  EXPECT_NE(windowSystemPort->createFrameSink, nullptr);
  EXPECT_NE(windowSystemPort->desktopMode, nullptr);
  EXPECT_NE(windowSystemPort->clientRect, nullptr);
  const DisplayPort own{&MakeSink, nullptr, nullptr};
  vellomir::PlugDisplayPort(&own);
  EXPECT_FALSE(vellomir::PlugDisplayPortIfNone(windowSystemPort));
  EXPECT_EQ(vellomir::PluggedDisplayPort(), &own);
  vellomir::PlugDisplayPort(nullptr);
  EXPECT_TRUE(vellomir::PlugDisplayPortIfNone(windowSystemPort));
  EXPECT_EQ(vellomir::PluggedDisplayPort(), windowSystemPort);
}

TEST_F(DisplayPortTest, HeadlessTheDeviceRecordsFramesAndAnswersWithoutADisplay) {
  vellomir::PlugDisplayPort(nullptr);
  D3DDISPLAYMODE mode{};
  ASSERT_EQ(d3d->GetAdapterDisplayMode(0, &mode), D3D_OK);
  EXPECT_EQ(mode.Width, 1024u);
  EXPECT_EQ(mode.Height, 768u);
  EXPECT_EQ(mode.RefreshRate, 60u);
  EXPECT_EQ(mode.Format, D3DFMT_X8R8G8B8);

  // A zero size takes 640x480 at first; on Reset the back buffer it already has.
  ASSERT_EQ(Create(kWindow, 0, 0), D3D_OK);
  EXPECT_EQ(params.BackBufferWidth, 640u);
  EXPECT_EQ(params.BackBufferHeight, 480u);
  D3DPRESENT_PARAMETERS pp = params;
  pp.BackBufferWidth = 96;
  pp.BackBufferHeight = 40;
  ASSERT_EQ(device->Reset(&pp), D3D_OK);
  pp.BackBufferWidth = 0;
  pp.BackBufferHeight = 0;
  ASSERT_EQ(device->Reset(&pp), D3D_OK);
  EXPECT_EQ(pp.BackBufferWidth, 96u);
  EXPECT_EQ(pp.BackBufferHeight, 40u);

  ASSERT_EQ(PresentClear(0xFF336699u), D3D_OK);
  EXPECT_EQ(LastPresentedFrame().width, 96u);
  EXPECT_EQ(LastPresentedFrame().At(95, 39), 0xFF336699u);
}

TEST_F(DisplayPortTest, APluggedPortGetsTheFramesAndAnswersForTheDisplay) {
  const DisplayPort port{&MakeSink, &DesktopOf1920x1200, &ClientOf300x200};
  vellomir::PlugDisplayPort(&port);
  D3DDISPLAYMODE mode{};
  ASSERT_EQ(d3d->GetAdapterDisplayMode(0, &mode), D3D_OK);
  EXPECT_EQ(mode.Width, 1920u);
  EXPECT_EQ(mode.Height, 1200u);
  EXPECT_EQ(mode.RefreshRate, 75u);

  ASSERT_EQ(Create(kWindow, 0, 0), D3D_OK);
  EXPECT_EQ(params.BackBufferWidth, 300u);
  EXPECT_EQ(params.BackBufferHeight, 200u);
  ASSERT_EQ(portLog.sinkWindows, std::vector<HWND>{kWindow});
  ASSERT_EQ(PresentClear(0xFF00FF00u), D3D_OK);
  ASSERT_EQ(PresentClear(0xFFFF0000u), D3D_OK);
  EXPECT_EQ(portLog.frames, 2u);
  EXPECT_EQ(portLog.width, 300u);
  EXPECT_EQ(portLog.height, 200u);
  EXPECT_EQ(portLog.firstPixel & 0xFFFFFFu, 0xFF0000u);
  EXPECT_EQ(PresentCount(), 0u);  // the port's sink alone, no record

  // Reset makes the back buffer, and so the sink, anew.
  D3DPRESENT_PARAMETERS pp = params;
  ASSERT_EQ(device->Reset(&pp), D3D_OK);
  EXPECT_EQ(portLog.sinkWindows.size(), 2u);
}

TEST_F(DisplayPortTest, APortThatAnswersOnlySomeQuestionsLeavesTheRestHeadless) {
  const DisplayPort framesOnly{&MakeSink, nullptr, nullptr};
  vellomir::PlugDisplayPort(&framesOnly);
  D3DDISPLAYMODE mode{};
  ASSERT_EQ(d3d->GetAdapterDisplayMode(0, &mode), D3D_OK);
  EXPECT_EQ(mode.Width, 1024u);
  ASSERT_EQ(Create(nullptr, 0, 0), D3D_OK);
  EXPECT_EQ(params.BackBufferWidth, 640u);
  EXPECT_EQ(params.BackBufferHeight, 480u);
  // No window: the port still gets the chance to show the frames somewhere.
  ASSERT_EQ(portLog.sinkWindows, std::vector<HWND>{nullptr});
  ASSERT_EQ(PresentClear(0xFF0000FFu), D3D_OK);
  EXPECT_EQ(portLog.frames, 1u);

  // The seam that forces the record wins over the port.
  ForceHeadlessPresenter(true);
  device->Release();
  device = nullptr;
  ASSERT_EQ(Create(nullptr, 16, 16), D3D_OK);
  ASSERT_EQ(PresentClear(0xFF0000FFu), D3D_OK);
  EXPECT_EQ(portLog.frames, 1u);
  EXPECT_EQ(LastPresentedFrame().width, 16u);
}

}  // namespace
