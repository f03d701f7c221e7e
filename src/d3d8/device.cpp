// The device: life cycle, queries, back and depth buffers, the frame bracket, Present and
// Reset, resource creation. Copies are in device_copy.cpp, fixed-function state and state
// blocks in device_state.cpp, Clear in clear.cpp and DrawPrimitiveUP in draw.cpp.
#include <algorithm>
#include <bit>
#include <cstring>

#include "base/allocation.h"
#include "d3d8/runtime.h"
#include "platform/api/display_port.h"

namespace vellomir::d3d8 {

namespace {
// Builds the 4x4 identity matrix by zero-initialising every element and then setting only the four
// diagonal entries to 1.
D3DMATRIX Identity() {
  D3DMATRIX m{};
  m._11 = m._22 = m._33 = m._44 = 1.0f;
  return m;
}
// Float-valued render states are stored as the float's bit pattern in a DWORD, so FloatBits(1.0f)
// is not the integer 1.
DWORD FloatBits(float f) { return std::bit_cast<DWORD>(f); }
}  // namespace

// Caps are copied from CurrentCaps when the device is built. A later SetDeviceCaps seam therefore
// affects only devices created afterwards. The owner reference taken here is dropped at the end of
// the device's final Release.
Device::Device(Direct3D* owner, UINT adapter, D3DDEVTYPE type, HWND focus, DWORD behavior)
    : owner_(owner), creation_{adapter, type, focus, behavior}, caps_(CurrentCaps()) {
  caps_.DeviceType = type;
  caps_.AdapterOrdinal = adapter;
  owner_->AddRef();
}

Device::~Device() = default;

// The display mode must be read before CreateBuffers, which uses mode_.Format for an unknown
// back-buffer format. The settled parameters are written back to the caller. ResetState runs last
// because the viewport and ZENABLE defaults are taken from params_.
HRESULT Device::Initialise(D3DPRESENT_PARAMETERS* parameters) {
  mode_ = CurrentDisplayMode();
  HRESULT hr = CreateBuffers(*parameters);
  if (FAILED(hr)) return hr;
  *parameters = params_;
  ResetState();
  return D3D_OK;
}

HRESULT Device::CreateBuffers(const D3DPRESENT_PARAMETERS& p) {
  D3DPRESENT_PARAMETERS settled = p;
  if (!p.Windowed) return D3DERR_NOTAVAILABLE;  // this runtime only draws into windows
  if (settled.BackBufferFormat == D3DFMT_UNKNOWN) settled.BackBufferFormat = mode_.Format;
  if (settled.BackBufferFormat != D3DFMT_X8R8G8B8 && settled.BackBufferFormat != D3DFMT_A8R8G8B8 &&
      settled.BackBufferFormat != D3DFMT_R5G6B5 && settled.BackBufferFormat != D3DFMT_X1R5G5B5)
    return D3DERR_INVALIDCALL;
  // A count of 0 means one back buffer. Only the count is stored; a single colour array is
  // allocated whatever the count.
  if (settled.BackBufferCount > 3) return D3DERR_INVALIDCALL;
  if (settled.BackBufferCount == 0) settled.BackBufferCount = 1;
  // Relies on the swap-effect values being contiguous from DISCARD to COPY_VSYNC.
  if (settled.SwapEffect < D3DSWAPEFFECT_DISCARD || settled.SwapEffect > D3DSWAPEFFECT_COPY_VSYNC)
    return D3DERR_INVALIDCALL;
  if (settled.EnableAutoDepthStencil && settled.AutoDepthStencilFormat != D3DFMT_D16 &&
      settled.AutoDepthStencilFormat != D3DFMT_D16_LOCKABLE)
    return D3DERR_NOTAVAILABLE;  // only a 16-bit depth buffer is provided
  // A zero size in a window takes the client area; without one, a sensible default. Headless
  // (no port that knows windows) the current back buffer stands for the client area.
  HWND window = settled.hDeviceWindow ? settled.hDeviceWindow : creation_.hFocusWindow;
  // Only the zero dimension is filled. For example, width 0 with height 300 takes the client width
  // and keeps 300.
  if (settled.BackBufferWidth == 0 || settled.BackBufferHeight == 0) {
    RECT client{0, 0, 0, 0};
    const DisplayPort* port = PluggedDisplayPort();
    // If a port is plugged in but no window is known, the client rect stays all zero, and the size
    // falls back to 640x480.
    if (port && port->clientRect) {
      if (window) port->clientRect(window, &client);
    } else if (backBuffer_) {
      client.right = static_cast<LONG>(params_.BackBufferWidth);
      client.bottom = static_cast<LONG>(params_.BackBufferHeight);
    }
    if (settled.BackBufferWidth == 0)
      settled.BackBufferWidth = client.right > 0 ? static_cast<UINT>(client.right) : 640;
    if (settled.BackBufferHeight == 0)
      settled.BackBufferHeight = client.bottom > 0 ? static_cast<UINT>(client.bottom) : 480;
  }
  // With both sides capped at 16384, the pixel count is at most 268,435,456, which fits size_t
  // without overflow.
  if (settled.BackBufferWidth > 16384 || settled.BackBufferHeight > 16384)
    return D3DERR_INVALIDCALL;
  // Everything is made before anything is replaced, so a failure leaves the device as it was.
  const size_t pixels = static_cast<size_t>(settled.BackBufferWidth) * settled.BackBufferHeight;
  std::unique_ptr<uint32_t[]> color = AllocateArray<uint32_t>(pixels);
  if (!color) return E_OUTOFMEMORY;
  // The new back buffer starts as opaque black. The depth buffer starts at 0xFFFF, the farthest
  // 16-bit depth, so under LESSEQUAL the first fragment passes.
  std::fill_n(color.get(), pixels, 0xFF000000u);
  std::unique_ptr<uint16_t[]> depth;
  if (settled.EnableAutoDepthStencil) {
    depth = AllocateArray<uint16_t>(pixels);
    if (!depth) return E_OUTOFMEMORY;
    std::fill_n(depth.get(), pixels, uint16_t{0xFFFF});
  }
  std::unique_ptr<Presenter> presenter;
  // Alpha is kept only for A8R8G8B8; every other back-buffer format is shown as opaque.
  const bool opaqueAlpha = settled.BackBufferFormat != D3DFMT_A8R8G8B8;
  HRESULT hr = CreatePresenter(window, opaqueAlpha, &presenter);
  if (FAILED(hr)) return hr;
  // Nothing before this point touches the device. The move assignments free the old buffers and
  // presenter only once every new piece exists.
  backBuffer_ = std::move(color);
  depthBuffer_ = std::move(depth);
  presenter_ = std::move(presenter);
  params_ = settled;
  return D3D_OK;
}

// Bindings are released first so texture and stream references are dropped and any recording in
// progress ends. Every state is then zeroed before the non-zero defaults are written.
void Device::ResetState() {
  ReleaseBindings();
  render_.fill(0);
  render_[D3DRS_ZENABLE] = params_.EnableAutoDepthStencil ? D3DZB_TRUE : D3DZB_FALSE;
  render_[D3DRS_FILLMODE] = D3DFILL_SOLID;
  render_[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
  render_[D3DRS_ZWRITEENABLE] = TRUE;
  render_[D3DRS_LASTPIXEL] = TRUE;
  render_[D3DRS_SRCBLEND] = D3DBLEND_ONE;
  render_[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
  render_[D3DRS_CULLMODE] = D3DCULL_CCW;
  render_[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
  render_[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
  render_[D3DRS_FOGEND] = FloatBits(1.0f);
  render_[D3DRS_FOGDENSITY] = FloatBits(1.0f);
  render_[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFFu;
  render_[D3DRS_CLIPPING] = TRUE;
  render_[D3DRS_LIGHTING] = TRUE;
  render_[D3DRS_COLORVERTEX] = TRUE;
  render_[D3DRS_LOCALVIEWER] = TRUE;
  render_[D3DRS_DIFFUSEMATERIALSOURCE] = D3DMCS_COLOR1;
  render_[D3DRS_SPECULARMATERIALSOURCE] = D3DMCS_COLOR2;
  render_[D3DRS_PATCHSEGMENTS] = FloatBits(1.0f);
  render_[D3DRS_COLORWRITEENABLE] = 0xF;
  render_[D3DRS_BLENDOP] = D3DBLENDOP_ADD;
  for (UINT s = 0; s < D3D_TEXTURE_STAGES; ++s) {
    auto& st = stage_[s];
    st.fill(0);
    // Stage 0 modulates the texture with the current colour and selects texture alpha. Every later
    // stage starts disabled, which ends the cascade after stage 0.
    st[D3DTSS_COLOROP] = s == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
    st[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
    st[D3DTSS_COLORARG2] = D3DTA_CURRENT;
    st[D3DTSS_ALPHAOP] = s == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
    st[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
    st[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
    // Each stage reads the coordinate set with its own index, so stage 3 reads set 3.
    st[D3DTSS_TEXCOORDINDEX] = s;
    st[D3DTSS_ADDRESSU] = D3DTADDRESS_WRAP;
    st[D3DTSS_ADDRESSV] = D3DTADDRESS_WRAP;
    st[D3DTSS_ADDRESSW] = D3DTADDRESS_WRAP;
    st[D3DTSS_MAGFILTER] = D3DTEXF_POINT;
    st[D3DTSS_MINFILTER] = D3DTEXF_POINT;
    st[D3DTSS_MIPFILTER] = D3DTEXF_NONE;
    st[D3DTSS_MAXANISOTROPY] = 1;
  }
  transforms_.fill(Identity());
  lights_.Clear();
  lightEnables_.Clear();
  vertexShader_ = 0;
  streamStride_ = 0;
  // The viewport covers the whole back buffer from the origin, with depth 0 to 1.
  viewport_ = {0, 0, params_.BackBufferWidth, params_.BackBufferHeight, 0.0f, 1.0f};
  inScene_ = false;
}

// Setting each binding to null through SetReference releases the reference the device held on it.
void Device::ReleaseBindings() {
  for (auto*& t : textures_) SetReference<IDirect3DBaseTexture8>(t, nullptr);
  SetReference<IDirect3DVertexBuffer8>(stream_, nullptr);
  // A recording in progress ends with the state it was recording against.
  recording_.reset();
}

// Deletion waits until the public count is zero, the teardown in Release has run, and no internal
// reference remains. Any one of these still outstanding keeps the device.
void Device::ReleaseInternalRef() {
  // A device revived through a resource's GetDevice is referenced again and must stay.
  if (--internalRefs_ == 0 && released_ && refs_ == 0) delete this;
}

HRESULT Device::QueryInterface(REFIID riid, void** object) {
  if (!object) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IDirect3DDevice8) {
    *object = static_cast<IDirect3DDevice8*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG Device::AddRef() { return ++refs_; }

// On the last public release the device tears down its bindings, state blocks, presenter and
// buffers. It frees itself now only if no internal reference is left.
ULONG Device::Release() {
  ULONG left = --refs_;
  if (left == 0) {
    // Bindings hold references on textures, which must not keep the device's state alive.
    // Releasing the last binding of a texture can release that texture's internal reference;
    // the one held here keeps the device alive until its own teardown is finished.
    released_ = true;
    // This temporary internal reference stops a texture's cascade through ReleaseInternalRef from
    // deleting the device in the middle of ReleaseBindings.
    ++internalRefs_;
    ReleaseBindings();
    blocks_.Clear();
    presenter_.reset();
    backBuffer_.reset();
    depthBuffer_.reset();
    // The owner is copied to a local first because the members cannot be read after delete this.
    Direct3D* owner = owner_;
    owner_ = nullptr;
    // If a resource still holds an internal reference, deletion is deferred to ReleaseInternalRef.
    if (--internalRefs_ == 0) delete this;
    // A device revived through a resource's GetDevice has already let its owner go.
    if (owner) owner->Release();
  }
  return left;
}

// The device is never reported lost here; only Present can return DEVICELOST, through the test
// seam.
HRESULT Device::TestCooperativeLevel() { return D3D_OK; }

HRESULT Device::GetDirect3D(IDirect3D8** direct3d) {
  // owner_ is null after the final Release, so a device revived this way reports an invalid call.
  if (!direct3d || !owner_) return D3DERR_INVALIDCALL;
  owner_->AddRef();
  *direct3d = owner_;
  return D3D_OK;
}

HRESULT Device::GetDeviceCaps(D3DCAPS8* caps) {
  if (!caps) return D3DERR_INVALIDCALL;
  *caps = caps_;
  return D3D_OK;
}

HRESULT Device::GetDisplayMode(D3DDISPLAYMODE* mode) {
  if (!mode) return D3DERR_INVALIDCALL;
  *mode = mode_;
  return D3D_OK;
}

HRESULT Device::GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* parameters) {
  if (!parameters) return D3DERR_INVALIDCALL;
  *parameters = creation_;
  return D3D_OK;
}

// Unlike Initialise, Reset keeps the display mode read at creation. Because CreateBuffers commits
// last, a failed Reset leaves buffers and state unchanged.
HRESULT Device::Reset(D3DPRESENT_PARAMETERS* parameters) {
  if (!parameters) return D3DERR_INVALIDCALL;
  HRESULT hr = CreateBuffers(*parameters);
  if (FAILED(hr)) return hr;
  *parameters = params_;
  ResetState();
  return D3D_OK;
}

// The source and destination rects, the window override and the dirty region are all ignored; the
// whole back buffer is shown. Presenting inside a scene is rejected.
HRESULT Device::Present(const RECT*, const RECT*, HWND, const void*) {
  if (inScene_) return D3DERR_INVALIDCALL;
  if (GetSeams().failPresent) return D3DERR_DEVICELOST;
  presenter_->Show(backBuffer_.get(), params_.BackBufferWidth, params_.BackBufferHeight);
  return D3D_OK;
}

// All three texture kinds go through CreateTextureObject with a resource-type tag. A plain texture
// passes depth 1, and a cube texture passes its edge length as both width and height.
HRESULT Device::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                              D3DPOOL pool, IDirect3DTexture8** texture) {
  return CreateTextureObject(this, D3DRTYPE_TEXTURE, width, height, 1, levels, usage, format, pool,
                             reinterpret_cast<void**>(texture));
}

HRESULT Device::CreateVolumeTexture(UINT width, UINT height, UINT depth, UINT levels, DWORD usage,
                                    D3DFORMAT format, D3DPOOL pool,
                                    IDirect3DVolumeTexture8** texture) {
  return CreateTextureObject(this, D3DRTYPE_VOLUMETEXTURE, width, height, depth, levels, usage,
                             format, pool, reinterpret_cast<void**>(texture));
}

HRESULT Device::CreateCubeTexture(UINT edgeLength, UINT levels, DWORD usage, D3DFORMAT format,
                                  D3DPOOL pool, IDirect3DCubeTexture8** texture) {
  return CreateTextureObject(this, D3DRTYPE_CUBETEXTURE, edgeLength, edgeLength, 1, levels, usage,
                             format, pool, reinterpret_cast<void**>(texture));
}

HRESULT Device::CreateImageSurface(UINT width, UINT height, D3DFORMAT format,
                                   IDirect3DSurface8** surface) {
  return CreateImageSurfaceObject(this, width, height, format, surface);
}

// Scenes do not nest. A second BeginScene without an EndScene is rejected, and so is an EndScene
// outside a scene.
HRESULT Device::BeginScene() {
  if (inScene_) return D3DERR_INVALIDCALL;
  inScene_ = true;
  return D3D_OK;
}

HRESULT Device::EndScene() {
  if (!inScene_) return D3DERR_INVALIDCALL;
  inScene_ = false;
  return D3D_OK;
}

}  // namespace vellomir::d3d8

namespace vellomir::platform::testing {

// This is a test helper. A device from another runtime yields an empty frame. The widening to
// size_t keeps width times height from overflowing 32 bits before the copy.
PresentedFrame ReadBackBuffer(IDirect3DDevice8* device) {
  PresentedFrame frame;
  auto* d = dynamic_cast<d3d8::Device*>(device);
  if (!d) return frame;
  frame.width = d->BackBufferWidth();
  frame.height = d->BackBufferHeight();
  const uint32_t* pixels = d->BackBuffer();
  frame.pixels.assign(pixels, pixels + size_t{frame.width} * frame.height);
  return frame;
}

}  // namespace vellomir::platform::testing
