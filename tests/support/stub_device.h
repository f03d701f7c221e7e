// Direct3D objects whose every operation answers E_NOTIMPL (counts answer 0, references stay at
// 1): test fakes derive from them and override only what the test observes.
#pragma once

#include "platform/api/d3d8.h"

namespace vellomir::testsupport {

// Every method returns a fixed answer and writes no out parameter, so a fake derived from this
// struct overrides only the calls its test inspects.
struct StubDirect3D : IDirect3D8 {
  // QueryInterface refuses every interface and leaves the out pointer unset.
  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  // Reference counts are constant and Release never deletes, so the object's lifetime belongs to
  // whoever created it; a fake that counts references must override both.
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  // With no adapters, a caller that enumerates adapters finds none to query.
  UINT GetAdapterCount() override { return 0; }
  HRESULT GetAdapterDisplayMode(UINT, D3DDISPLAYMODE*) override { return E_NOTIMPL; }
  HRESULT CheckDeviceFormat(UINT, D3DDEVTYPE, D3DFORMAT, DWORD, D3DRESOURCETYPE,
                            D3DFORMAT) override {
    return E_NOTIMPL;
  }
  HRESULT GetDeviceCaps(UINT, D3DDEVTYPE, D3DCAPS8*) override { return E_NOTIMPL; }
  // CreateDevice leaves the device pointer unwritten, so callers must check the HRESULT before
  // they use it.
  HRESULT CreateDevice(UINT, D3DDEVTYPE, HWND, DWORD, D3DPRESENT_PARAMETERS*,
                       IDirect3DDevice8**) override {
    return E_NOTIMPL;
  }
};

// Device counterpart of StubDirect3D with the same rules: constant reference counts, E_NOINTERFACE
// from QueryInterface and E_NOTIMPL from everything else.
struct StubDevice : IDirect3DDevice8 {
  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  // E_NOTIMPL is a failure code, so callers that test results with FAILED take their error path
  // from the first device call on.
  HRESULT TestCooperativeLevel() override { return E_NOTIMPL; }
  HRESULT GetDirect3D(IDirect3D8**) override { return E_NOTIMPL; }
  HRESULT GetDeviceCaps(D3DCAPS8*) override { return E_NOTIMPL; }
  HRESULT GetDisplayMode(D3DDISPLAYMODE*) override { return E_NOTIMPL; }
  HRESULT GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS*) override { return E_NOTIMPL; }
  HRESULT Reset(D3DPRESENT_PARAMETERS*) override { return E_NOTIMPL; }
  HRESULT Present(const RECT*, const RECT*, HWND, const void*) override { return E_NOTIMPL; }
  // Resource creation fails without writing the output pointer, so code under test gets no texture
  // or surface unless a fake supplies one.
  HRESULT CreateTexture(UINT, UINT, UINT, DWORD, D3DFORMAT, D3DPOOL, IDirect3DTexture8**) override {
    return E_NOTIMPL;
  }
  HRESULT CreateVolumeTexture(UINT, UINT, UINT, UINT, DWORD, D3DFORMAT, D3DPOOL,
                              IDirect3DVolumeTexture8**) override {
    return E_NOTIMPL;
  }
  HRESULT CreateCubeTexture(UINT, UINT, DWORD, D3DFORMAT, D3DPOOL,
                            IDirect3DCubeTexture8**) override {
    return E_NOTIMPL;
  }
  HRESULT CreateImageSurface(UINT, UINT, D3DFORMAT, IDirect3DSurface8**) override {
    return E_NOTIMPL;
  }
  HRESULT CopyRects(IDirect3DSurface8*, const RECT*, UINT, IDirect3DSurface8*,
                    const POINT*) override {
    return E_NOTIMPL;
  }
  HRESULT UpdateTexture(IDirect3DBaseTexture8*, IDirect3DBaseTexture8*) override {
    return E_NOTIMPL;
  }
  // Scene brackets fail too, so a draw path that checks BeginScene stops before drawing.
  HRESULT BeginScene() override { return E_NOTIMPL; }
  HRESULT EndScene() override { return E_NOTIMPL; }
  HRESULT Clear(DWORD, const D3DRECT*, DWORD, D3DCOLOR, float, DWORD) override { return E_NOTIMPL; }
  HRESULT SetTransform(D3DTRANSFORMSTATETYPE, const D3DMATRIX*) override { return E_NOTIMPL; }
  HRESULT GetTransform(D3DTRANSFORMSTATETYPE, D3DMATRIX*) override { return E_NOTIMPL; }
  HRESULT SetViewport(const D3DVIEWPORT8*) override { return E_NOTIMPL; }
  HRESULT GetViewport(D3DVIEWPORT8*) override { return E_NOTIMPL; }
  HRESULT SetLight(DWORD, const D3DLIGHT8*) override { return E_NOTIMPL; }
  HRESULT GetLight(DWORD, D3DLIGHT8*) override { return E_NOTIMPL; }
  HRESULT LightEnable(DWORD, BOOL) override { return E_NOTIMPL; }
  HRESULT GetLightEnable(DWORD, BOOL*) override { return E_NOTIMPL; }
  // Setters report failure and store nothing, so the matching getters cannot return what was set
  // unless a fake keeps the state.
  HRESULT SetRenderState(D3DRENDERSTATETYPE, DWORD) override { return E_NOTIMPL; }
  HRESULT GetRenderState(D3DRENDERSTATETYPE, DWORD*) override { return E_NOTIMPL; }
  HRESULT BeginStateBlock() override { return E_NOTIMPL; }
  HRESULT EndStateBlock(DWORD*) override { return E_NOTIMPL; }
  HRESULT ApplyStateBlock(DWORD) override { return E_NOTIMPL; }
  HRESULT CaptureStateBlock(DWORD) override { return E_NOTIMPL; }
  HRESULT DeleteStateBlock(DWORD) override { return E_NOTIMPL; }
  HRESULT GetTexture(DWORD, IDirect3DBaseTexture8**) override { return E_NOTIMPL; }
  HRESULT SetTexture(DWORD, IDirect3DBaseTexture8*) override { return E_NOTIMPL; }
  HRESULT GetTextureStageState(DWORD, D3DTEXTURESTAGESTATETYPE, DWORD*) override {
    return E_NOTIMPL;
  }
  HRESULT SetTextureStageState(DWORD, D3DTEXTURESTAGESTATETYPE, DWORD) override {
    return E_NOTIMPL;
  }
  HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE, UINT, const void*, UINT) override { return E_NOTIMPL; }
  HRESULT SetVertexShader(DWORD) override { return E_NOTIMPL; }
  // Getters leave their outputs untouched, so callers must not read them after the failure.
  HRESULT GetVertexShader(DWORD*) override { return E_NOTIMPL; }
  HRESULT SetStreamSource(UINT, IDirect3DVertexBuffer8*, UINT) override { return E_NOTIMPL; }
  HRESULT GetStreamSource(UINT, IDirect3DVertexBuffer8**, UINT*) override { return E_NOTIMPL; }
};

}  // namespace vellomir::testsupport
