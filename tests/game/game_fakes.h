// Stand-ins that write down what the game asks of them: a device, a Direct3D object and sprite
// batches. With them a test sees the exact calls of a frame or of the scene set-up; pixels come
// from the software device in the frame tests.
#pragma once

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/api/d3d8.h"
#include "sprite/sprite_batch.h"
#include "support/stub_device.h"

namespace game_fakes {

using Log = std::vector<std::string>;

// Eight upper-case hex digits: a colour of 0xFFFFFFFF gives "FFFFFFFF", and clear flags of 3 give
// "00000003".
inline std::string Hex(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%08X", v);
  return buf;
}

// %g drops trailing zeros: 1.0f gives "1" and 10.5f gives "10.5".
inline std::string FloatText(float v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v));
  return buf;
}

// Names for the texture pointers a test hands the game, so logs read "hito" instead of an
// address. The pointers are never dereferenced by the fakes.
class TextureNames {
 public:
  IDirect3DTexture8* Make(const std::string& name) {
    // Each call takes the row of storage_ indexed by how many names exist so far, so every call
    // yields a distinct 8-byte-aligned address that only serves as a map key.
    auto* texture = reinterpret_cast<IDirect3DTexture8*>(&storage_[names_.size()]);
    names_[texture] = name;
    return texture;
  }
  std::string Name(IDirect3DTexture8* texture) const {
    // A null texture logs as "null" and a pointer not made here logs as "?".
    if (!texture) return "null";
    auto it = names_.find(texture);
    return it == names_.end() ? "?" : it->second;
  }

 private:
  alignas(8) char storage_[16][8] = {};
  std::map<IDirect3DTexture8*, std::string> names_;
};

// Logs "<name>.Begin", "<name>.Draw <texture> (l,t,r,b) at (x,y) <colour>" and "<name>.End";
// a draw with scaling, a rotation centre or a rotation says so.
class LoggingBatch final : public vellomir::SpriteBatch {
 public:
  // The log and the names are borrowed, so both must outlive the batch.
  LoggingBatch(std::string name, Log* log, const TextureNames* textures)
      : name_(std::move(name)), log_(log), textures_(textures) {}
  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  // Fixed reference counts: the fake lives on the stack and never deletes itself.
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT GetDevice(IDirect3DDevice8**) override { return E_NOTIMPL; }
  HRESULT Begin() override {
    log_->push_back(name_ + ".Begin");
    return S_OK;
  }
  HRESULT Draw(IDirect3DTexture8* texture, const RECT* r, const vellomir::Vec2* scaling,
               const vellomir::Vec2* centre, float rotation, const vellomir::Vec2* at,
               D3DCOLOR colour) override {
    char text[160];
    // The texture part is always logged; the source rectangle and the position appear only when
    // non-null.
    std::snprintf(text, sizeof text, "%s.Draw %s", name_.c_str(), textures_->Name(texture).c_str());
    std::string s = text;
    if (r) {
      std::snprintf(text, sizeof text, " (%ld,%ld,%ld,%ld)", static_cast<long>(r->left),
                    static_cast<long>(r->top), static_cast<long>(r->right),
                    static_cast<long>(r->bottom));
      s.append(text);
    }
    if (at) {
      std::snprintf(text, sizeof text, " at (%g,%g)", static_cast<double>(at->x),
                    static_cast<double>(at->y));
      s.append(text);
    }
    if (scaling) s.append(" scaled");
    if (centre) s.append(" centred");
    // Only a rotation of exactly 0 is left unmentioned.
    if (rotation != 0.0f) s.append(" rotated");
    s.append(" ").append(Hex(colour));
    log_->push_back(s);
    return S_OK;
  }
  // Logs only the batch name, not the texture, the rectangle, the matrix or the colour.
  HRESULT DrawWithMatrix(IDirect3DTexture8*, const RECT*, const vellomir::Matrix4*,
                         D3DCOLOR) override {
    log_->push_back(name_ + ".DrawWithMatrix");
    return S_OK;
  }
  HRESULT End() override {
    log_->push_back(name_ + ".End");
    return S_OK;
  }
  HRESULT DeviceLost() override { return S_OK; }
  HRESULT DeviceReset() override { return S_OK; }

 private:
  std::string name_;
  Log* log_;
  const TextureNames* textures_;
};

// Answers the format question with a chosen result and logs it.
class FakeDirect3D final : public vellomir::testsupport::StubDirect3D {
 public:
  explicit FakeDirect3D(Log* log) : log_(log) {}
  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  UINT GetAdapterCount() override { return 1; }
  HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                            D3DRESOURCETYPE resourceType, D3DFORMAT format) override {
    // Logs each argument as a number, with usage in hex, so a test can check the exact format
    // question.
    log_->push_back("CheckDeviceFormat " + std::to_string(adapter) + " " + std::to_string(type) +
                    " " + std::to_string(adapterFormat) + " " + Hex(usage) + " " +
                    std::to_string(resourceType) + " " + std::to_string(format));
    // Tests set checkResult to make the format check fail.
    return checkResult;
  }
  HRESULT checkResult = D3D_OK;

 private:
  Log* log_;
};

// Logs the frame and state calls; cannot create anything, so textures fail to load on it.
class LoggingDevice final : public vellomir::testsupport::StubDevice {
 public:
  explicit LoggingDevice(Log* log) : log_(log) {}
  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  // refs starts at 1 and is really counted, so a test can see whether the game balanced its AddRef
  // and Release calls.
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }
  HRESULT TestCooperativeLevel() override { return S_OK; }
  HRESULT GetDeviceCaps(D3DCAPS8* caps) override {
    *caps = D3DCAPS8{};
    return S_OK;
  }
  HRESULT GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* p) override {
    *p = D3DDEVICE_CREATION_PARAMETERS{};
    return S_OK;
  }
  HRESULT Reset(D3DPRESENT_PARAMETERS* pp) override {
    // The parameters are compared by pointer, not by content: "kept-parameters" means the game
    // passed back the very structure held in its FrameTarget.
    log_->push_back(pp == expectedParameters ? "Reset kept-parameters" : "Reset other");
    return S_OK;
  }
  HRESULT Present(const RECT* a, const RECT* b, HWND w, const void* r) override {
    // Any non-null argument is noted. presentResult lets a test make Present fail, for example
    // with D3DERR_DEVICELOST.
    log_->push_back(std::string("Present") + (a || b || w || r ? " with-arguments" : ""));
    return presentResult;
  }
  HRESULT BeginScene() override {
    log_->push_back("BeginScene");
    return S_OK;
  }
  HRESULT EndScene() override {
    log_->push_back("EndScene");
    return S_OK;
  }
  HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR colour, float z,
                DWORD stencil) override {
    // The game's clear logs as "Clear 0 null 00000003 FFFFFFFF 1 0": no rectangles, target and
    // z-buffer, white, depth 1, stencil 0.
    log_->push_back("Clear " + std::to_string(count) + (rects ? " rects " : " null ") + Hex(flags) +
                    " " + Hex(colour) + " " + FloatText(z) + " " + std::to_string(stencil));
    return S_OK;
  }
  HRESULT SetTransform(D3DTRANSFORMSTATETYPE t, const D3DMATRIX* m) override {
    log_->push_back("Transform " + std::to_string(t));
    // The matrix is copied by transform type for later inspection, so m must not be null.
    transforms[t] = *m;
    return S_OK;
  }
  HRESULT GetViewport(D3DVIEWPORT8* v) override {
    *v = D3DVIEWPORT8{0, 0, 640, 480, 0.0f, 1.0f};
    return S_OK;
  }
  HRESULT SetLight(DWORD index, const D3DLIGHT8* l) override {
    log_->push_back("SetLight " + std::to_string(index));
    light = *l;
    return S_OK;
  }
  HRESULT LightEnable(DWORD index, BOOL enable) override {
    log_->push_back("LightEnable " + std::to_string(index) + " " + std::to_string(enable));
    return S_OK;
  }
  HRESULT SetRenderState(D3DRENDERSTATETYPE s, DWORD v) override {
    log_->push_back("RS " + std::to_string(s) + " " + Hex(v));
    return S_OK;
  }
  HRESULT BeginStateBlock() override { return S_OK; }
  HRESULT EndStateBlock(DWORD* token) override {
    *token = 1;
    return S_OK;
  }
  HRESULT ApplyStateBlock(DWORD) override { return S_OK; }
  HRESULT CaptureStateBlock(DWORD) override { return S_OK; }
  HRESULT DeleteStateBlock(DWORD) override { return S_OK; }
  HRESULT SetTexture(DWORD, IDirect3DBaseTexture8*) override { return S_OK; }
  HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE t, DWORD v) override {
    log_->push_back("TSS " + std::to_string(stage) + " " + std::to_string(t) + " " + Hex(v));
    return S_OK;
  }
  HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE, UINT, const void*, UINT) override { return S_OK; }
  HRESULT SetVertexShader(DWORD) override { return S_OK; }
  HRESULT SetStreamSource(UINT, IDirect3DVertexBuffer8*, UINT) override { return S_OK; }

  ULONG refs = 1;
  HRESULT presentResult = D3D_OK;
  const D3DPRESENT_PARAMETERS* expectedParameters = nullptr;
  std::map<int, D3DMATRIX> transforms;
  D3DLIGHT8 light{};

 private:
  Log* log_;
};

}  // namespace game_fakes
