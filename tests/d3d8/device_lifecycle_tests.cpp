// The device over its life: Reset after a failed Present, the caps it enforces, where its
// frames go, and running out of memory while it creates things.
#include <functional>
#include <vector>

#include "base/allocation.h"
#include "d3d8/device_fixture.h"
#include "platform/runtime/win32/testing.h"
#include "sprite/sprite_batch.h"

using namespace vellomir::platform::testing;
using vellomir::SetAllocationFailureCountdown;
using vellomir::testsupport::DeviceTest;

namespace {

// Builds the same windowed FLIP, D16 setup as the fixture's CreateDevice, with the size and format
// left to the caller, for use with Reset and extra devices.
D3DPRESENT_PARAMETERS Parameters(UINT width, UINT height, D3DFORMAT format = D3DFMT_X8R8G8B8) {
  D3DPRESENT_PARAMETERS pp{};
  pp.BackBufferWidth = width;
  pp.BackBufferHeight = height;
  pp.BackBufferFormat = format;
  pp.SwapEffect = D3DSWAPEFFECT_FLIP;
  pp.Windowed = TRUE;
  pp.EnableAutoDepthStencil = TRUE;
  pp.AutoDepthStencilFormat = D3DFMT_D16;
  return pp;
}

// Presents the whole back buffer to the device's own window, so on the headless presenter it lands
// in the frame record.
HRESULT PresentFrame(IDirect3DDevice8* device) {
  return device->Present(nullptr, nullptr, nullptr, nullptr);
}

using LifecycleTest = DeviceTest;

// The game's recovery path: Present fails, Reset follows, and both sprite batches (which keep
// state-block tokens) must go on drawing.
TEST_F(LifecycleTest, SpriteBatchDrawsAgainAfterAFailedPresentAndReset) {
  vellomir::SpriteBatch* batch = nullptr;
  ASSERT_EQ(vellomir::CreateSpriteBatch(device, &batch), S_OK);
  IDirect3DTexture8* green = MakeTexture(8, 8, [](UINT, UINT) { return 0xFF00FF00u; });
  // Each call clears, draws the 8x8 green texture at (10, 20) and presents. It returns Present's
  // result, so the forced failure below can be seen.
  auto frame = [&](D3DCOLOR clear) {
    EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, clear, 1.0f, 0),
              D3D_OK);
    EXPECT_EQ(device->BeginScene(), D3D_OK);
    const vellomir::Vec2 at{10.0f, 20.0f};
    EXPECT_EQ(batch->Draw(green, nullptr, nullptr, nullptr, 0.0f, &at, 0xFFFFFFFFu), S_OK);
    EXPECT_EQ(device->EndScene(), D3D_OK);
    return PresentFrame(device);
  };
  ASSERT_EQ(frame(0xFF000000u), D3D_OK);
  // (12, 22) lies inside the sprite, which the checks below place over x 10..17 and y 20..27.
  EXPECT_EQ(LastPresentedFrame().At(12, 22), 0xFF00FF00u);
  FailPresent(true);
  // A failing HRESULT is negative, so this only checks that Present failed, whatever the exact
  // code.
  EXPECT_LT(frame(0xFF000000u), 0);
  D3DPRESENT_PARAMETERS pp = Parameters(64, 64);
  // Same 64x64 size as the fixture's device, so pixel positions mean the same before and after.
  ASSERT_EQ(device->Reset(&pp), D3D_OK);
  FailPresent(false);
  // Two frames show that the batch's state holds beyond the first draw after Reset, not just once.
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(frame(0xFF0000FFu), D3D_OK);
    EXPECT_EQ(LastPresentedFrame().At(12, 22), 0xFF00FF00u) << "frame " << i;
    // (2, 2) and (18, 22) lie outside the sprite and must show the blue clear. This proves the
    // sprite still covers only its own 8 pixels.
    EXPECT_EQ(LastPresentedFrame().At(2, 2), 0xFF0000FFu) << "frame " << i;
    EXPECT_EQ(LastPresentedFrame().At(18, 22), 0xFF0000FFu) << "frame " << i;
  }
  batch->Release();
  green->Release();
}

// State blocks are settings, not video memory: Reset restores the default state but keeps
// every block; only a recording in progress ends.
TEST_F(LifecycleTest, StateBlocksOutliveReset) {
  DWORD token = 0;
  ASSERT_EQ(device->BeginStateBlock(), D3D_OK);
  device->SetRenderState(D3DRS_ALPHAREF, 77);
  device->LightEnable(3, TRUE);
  ASSERT_EQ(device->EndStateBlock(&token), D3D_OK);
  // Recording is started again, so that Reset has a recording in progress to end.
  ASSERT_EQ(device->BeginStateBlock(), D3D_OK);  // left recording across the Reset
  D3DPRESENT_PARAMETERS pp = Parameters(32, 32);
  ASSERT_EQ(device->Reset(&pp), D3D_OK);
  DWORD unused = 0;
  // Reset ended the recording, so there is nothing left to end.
  EXPECT_EQ(device->EndStateBlock(&unused), D3DERR_INVALIDCALL);
  // The block recorded before Reset still holds alpha ref 77 and light 3 enabled, and applying it
  // brings both back over the defaults that Reset restored.
  ASSERT_EQ(device->ApplyStateBlock(token), D3D_OK);
  DWORD ref = 0;
  BOOL on = FALSE;
  EXPECT_EQ(device->GetRenderState(D3DRS_ALPHAREF, &ref), D3D_OK);
  EXPECT_EQ(ref, 77u);
  EXPECT_EQ(device->GetLightEnable(3, &on), D3D_OK);
  EXPECT_TRUE(on);
  device->SetRenderState(D3DRS_ALPHAREF, 5);
  // Capture replaces the block's stored alpha ref with the current value, 5. That value then
  // survives a second Reset.
  ASSERT_EQ(device->CaptureStateBlock(token), D3D_OK);
  ASSERT_EQ(device->Reset(&pp), D3D_OK);
  ASSERT_EQ(device->ApplyStateBlock(token), D3D_OK);
  EXPECT_EQ(device->GetRenderState(D3DRS_ALPHAREF, &ref), D3D_OK);
  EXPECT_EQ(ref, 5u);
  EXPECT_EQ(device->DeleteStateBlock(token), D3D_OK);
  // After deletion the token no longer names a block.
  EXPECT_EQ(device->ApplyStateBlock(token), D3DERR_INVALIDCALL);
}

// Creation checks read the caps the device took when it was made, which GetDeviceCaps
// reports; changing the seam afterwards changes neither, and only the next device sees it.
TEST_F(LifecycleTest, DeviceEnforcesExactlyTheCapsItReports) {
  struct Case {
    const char* name;
    void (*narrow)(D3DCAPS8*);
    std::function<HRESULT(IDirect3DDevice8*)> create;
  } cases[] = {
      {"width", [](D3DCAPS8* c) { c->MaxTextureWidth = 16; },
       [](IDirect3DDevice8* d) {
         IDirect3DTexture8* t = nullptr;
         HRESULT hr = d->CreateTexture(32, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t);
         if (t) t->Release();
         return hr;
       }},
      {"mipmaps", [](D3DCAPS8* c) { c->TextureCaps &= ~D3DPTEXTURECAPS_MIPMAP; },
       [](IDirect3DDevice8* d) {
         IDirect3DTexture8* t = nullptr;
         HRESULT hr = d->CreateTexture(16, 16, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t);
         if (t) t->Release();
         return hr;
       }},
      {"cube", [](D3DCAPS8* c) { c->TextureCaps &= ~D3DPTEXTURECAPS_CUBEMAP; },
       [](IDirect3DDevice8* d) {
         IDirect3DCubeTexture8* t = nullptr;
         HRESULT hr = d->CreateCubeTexture(8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t);
         if (t) t->Release();
         return hr;
       }},
      {"volume_extent", [](D3DCAPS8* c) { c->MaxVolumeExtent = 4; },
       [](IDirect3DDevice8* d) {
         IDirect3DVolumeTexture8* t = nullptr;
         HRESULT hr = d->CreateVolumeTexture(8, 8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t);
         if (t) t->Release();
         return hr;
       }},
  };
  const D3DCAPS8 wide = DefaultDeviceCaps();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    D3DCAPS8 narrow = wide;
    c.narrow(&narrow);
    // The device is made while the wide caps are in force; narrowing the seam only afterwards must
    // not affect this device's checks or what it reports.
    SetDeviceCaps(wide);
    CreateDevice(16, 16);
    SetDeviceCaps(narrow);
    EXPECT_EQ(c.create(device), D3D_OK);
    D3DCAPS8 reported{};
    ASSERT_EQ(device->GetDeviceCaps(&reported), D3D_OK);
    EXPECT_EQ(reported.TextureCaps, wide.TextureCaps);
    EXPECT_EQ(reported.MaxTextureWidth, wide.MaxTextureWidth);
    // This device is made while the narrow caps are in force and keeps them. Restoring the wide
    // caps afterwards does not widen it, so the same call is refused.
    CreateDevice(16, 16);
    SetDeviceCaps(wide);
    EXPECT_EQ(c.create(device), D3DERR_INVALIDCALL);
  }
}

// Without a window the frame record is the presenter: every Present is kept, with the alpha
// of formats that have none reported as opaque.
TEST_F(LifecycleTest, HeadlessFrameRecordKeepsEveryPresent) {
  struct Case {
    D3DFORMAT format;
    uint32_t cleared, presented;
  } cases[] = {{D3DFMT_X8R8G8B8, 0x12345678u, 0xFF345678u},
               {D3DFMT_A8R8G8B8, 0x12345678u, 0x12345678u}};
  // The count is taken before the loop, so each check counts only the presents made here.
  uint32_t presents = PresentCount();
  for (const Case& c : cases) {
    // With a 5x3 back buffer, (4, 2) is the last pixel. This shows the record takes the new size
    // after each Reset.
    D3DPRESENT_PARAMETERS pp = Parameters(5, 3, c.format);
    ASSERT_EQ(device->Reset(&pp), D3D_OK);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, c.cleared, 1.0f, 0), D3D_OK);
    ASSERT_EQ(PresentFrame(device), D3D_OK);
    EXPECT_EQ(PresentCount(), ++presents);
    const PresentedFrame& frame = LastPresentedFrame();
    ASSERT_EQ(frame.width, 5u);
    ASSERT_EQ(frame.height, 3u);
    EXPECT_EQ(frame.At(4, 2), c.presented);
  }
}

// In a real window the frames go to the window only, unless a test asks for the record too.
TEST_F(LifecycleTest, WindowedDeviceRecordsOnlyWhenAsked) {
  // The shared state is reset and headless mode turned off before a real window is made. On the
  // skip path below it is reset again so that nothing is left behind.
  ResetAll();
  SetHeadless(false);
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "d3d8-lifecycle";
  RegisterClassExA(&wc);
  HWND window = CreateWindowExA(0, "d3d8-lifecycle", "device", 0, 0, 0, 64, 64, nullptr, nullptr,
                                nullptr, nullptr);
  if (!window) {
    ResetAll();
    GTEST_SKIP() << "no window system to show frames in";
  }
  // This undoes the fixture's forced headless presenter. The fixture's device was made headless,
  // so it is replaced by one bound to the window.
  ResetDirect3D();  // neither forced headless nor recording
  device->Release();
  device = nullptr;
  D3DPRESENT_PARAMETERS pp = Parameters(16, 16);
  pp.hDeviceWindow = window;
  ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp,
                              &device),
            D3D_OK);
  ASSERT_EQ(PresentFrame(device), D3D_OK);
  // With no recording asked for, a windowed Present adds nothing to the count and leaves the last
  // frame empty.
  EXPECT_EQ(PresentCount(), 0u);
  EXPECT_TRUE(LastPresentedFrame().pixels.empty());
  // Recording is turned on, then the device is Reset, before the frame whose record is checked.
  RecordPresentedFrames(true);
  ASSERT_EQ(device->Reset(&pp), D3D_OK);
  ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF102030u, 1.0f, 0), D3D_OK);
  ASSERT_EQ(PresentFrame(device), D3D_OK);
  EXPECT_EQ(PresentCount(), 1u);
  EXPECT_EQ(LastPresentedFrame().At(15, 15), 0xFF102030u);
  // Released and cleared here so that TearDown does not release it a second time.
  device->Release();
  device = nullptr;
  ResetAll();
}

// Every creation path answers E_OUTOFMEMORY when any of its allocations fails, leaves nothing
// behind (the sanitizer build checks for leaks) and leaves the device working.
TEST_F(LifecycleTest, EveryCreationPathReportsOutOfMemory) {
  // A failed creation leaves the out pointer null, so the release has to accept null.
  auto release = [](IUnknown* object) {
    if (object) object->Release();
  };
  struct Case {
    const char* name;
    std::function<HRESULT()> create;
  } cases[] = {
      {"device",
       [&] {
         IDirect3DDevice8* made = nullptr;
         D3DPRESENT_PARAMETERS pp = Parameters(8, 8);
         HRESULT hr = d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr,
                                        D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &made);
         release(made);
         return hr;
       }},
      {"texture",
       [&] {
         IDirect3DTexture8* t = nullptr;
         HRESULT hr = device->CreateTexture(16, 8, 0, 0, D3DFMT_R5G6B5, D3DPOOL_MANAGED, &t);
         release(t);
         return hr;
       }},
      {"cube_texture",
       [&] {
         IDirect3DCubeTexture8* t = nullptr;
         HRESULT hr = device->CreateCubeTexture(8, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t);
         release(t);
         return hr;
       }},
      {"volume_texture",
       [&] {
         IDirect3DVolumeTexture8* t = nullptr;
         HRESULT hr =
             device->CreateVolumeTexture(8, 4, 4, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &t);
         release(t);
         return hr;
       }},
      {"image_surface",
       [&] {
         IDirect3DSurface8* s = nullptr;
         HRESULT hr = device->CreateImageSurface(8, 8, D3DFMT_A8R8G8B8, &s);
         release(s);
         return hr;
       }},
      {"state_block",
       [&] {
         HRESULT hr = device->BeginStateBlock();
         if (FAILED(hr)) return hr;
         D3DLIGHT8 light{};
         light.Type = D3DLIGHT_POINT;
         HRESULT first = D3D_OK;
         // Sets lights 0, 3, ..., 24 and enables 0, 5, ..., 40 while recording, which gives the
         // block's light tables allocations that can fail. `first` keeps the first failure from
         // either call.
         for (DWORD i = 0; i < 9; ++i) {
           const HRESULT set = device->SetLight(i * 3, &light);
           const HRESULT enable = device->LightEnable(i * 5, TRUE);
           if (SUCCEEDED(first)) first = FAILED(set) ? set : enable;
         }
         DWORD token = 0;
         hr = device->EndStateBlock(&token);
         // The block is deleted on success so that the many attempts in the loop below do not pile
         // up blocks.
         if (SUCCEEDED(hr)) device->DeleteStateBlock(token);
         return FAILED(first) ? first : hr;
       }},
      {"light_enable", [&] { return device->LightEnable(41, TRUE); }},
      {"reset",
       [&] {
         // Reset is the last case, which leaves a 24x16 back buffer. So (23, 15) below is its last
         // pixel.
         D3DPRESENT_PARAMETERS pp = Parameters(24, 16);
         return device->Reset(&pp);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int failures = 0;
    // The countdown lets `allowed` allocations succeed and fails the next one. Raising it walks
    // the failure through each allocation of the path in turn until the path completes. Every
    // earlier attempt must answer E_OUTOFMEMORY.
    for (int allowed = 0; allowed < 200; ++allowed) {
      SetAllocationFailureCountdown(allowed);
      const HRESULT hr = c.create();
      // The countdown is turned off again before asserting, so the test framework's own
      // allocations are never failed.
      SetAllocationFailureCountdown(-1);
      if (hr == D3D_OK) break;
      ASSERT_EQ(hr, E_OUTOFMEMORY) << "after " << allowed << " allocations";
      ++failures;
    }
    // At least one failure shows that the path allocates at all. The extra call after that shows
    // the failed attempts left the device able to create again.
    EXPECT_GT(failures, 0);
    EXPECT_EQ(c.create(), D3D_OK);
  }
  // The device still draws and presents.
  ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF445566u, 1.0f, 0), D3D_OK);
  ASSERT_EQ(PresentFrame(device), D3D_OK);
  EXPECT_EQ(LastPresentedFrame().At(23, 15), 0xFF445566u);
}

}  // namespace
