// The batch against a device that only writes down what it is asked: which states go into each
// recorded block and in what order, the half-pixel world matrix, the exact vertices, and the
// order of block deletion. The software device cannot show these through pixels alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "sprite/sprite_batch.h"
#include "sprite/sprite_batch_object.h"

using namespace vellomir;

namespace {

// Call joins the operation name and three DWORDs with single spaces, so that each logged call
// compares as one whole string; unused arguments print as 0. For example, Call("Delete", 12) gives
// "Delete 12 0 0".
std::string Call(const char* op, DWORD a = 0, DWORD b = 0, DWORD c = 0) {
  return std::string(op) + " " + std::to_string(a) + " " + std::to_string(b) + " " +
         std::to_string(c);
}
// RS, TSS and XF build expected entries through Call, so they match what the device logs character
// for character.
std::string RS(D3DRENDERSTATETYPE s, DWORD v) { return Call("RS", s, v); }
std::string TSS(DWORD stage, D3DTEXTURESTAGESTATETYPE t, DWORD v) {
  return Call("TSS", stage, t, v);
}
std::string XF(D3DTRANSFORMSTATETYPE t) { return Call("XF", t); }

// FakeTexture describes a single level and nothing more. AddRef and Release always return 1 and
// change nothing, so a stack instance can be handed to the batch without ownership. Every other
// operation fails.
class FakeTexture final : public IDirect3DTexture8 {
 public:
  FakeTexture(UINT w, UINT h, D3DFORMAT f) { desc.Width = w, desc.Height = h, desc.Format = f; }
  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT GetDevice(IDirect3DDevice8**) override { return E_FAIL; }
  D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
  DWORD GetLevelCount() override { return 1; }
  // Only level 0 exists; any other level is refused, and the out-pointer is left untouched.
  HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* out) override {
    if (level != 0) return D3DERR_INVALIDCALL;
    *out = desc;
    return S_OK;
  }
  HRESULT GetSurfaceLevel(UINT, IDirect3DSurface8**) override { return E_FAIL; }
  HRESULT LockRect(UINT, D3DLOCKED_RECT*, const RECT*, DWORD) override { return E_FAIL; }
  HRESULT UnlockRect(UINT) override { return E_FAIL; }
  D3DSURFACE_DESC desc{};
};

// Everything the batch may call is logged; everything else fails loudly.
class RecordingDevice final : public IDirect3DDevice8 {
 public:
  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  // refs starts at 1 for the test's own hold. Release also logs itself so the tests can see
  // whether the batch lets go of the device before or after it deletes its blocks.
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override {
    log.push_back("Release");
    return --refs;
  }
  HRESULT TestCooperativeLevel() override { return Unexpected(); }
  HRESULT GetDirect3D(IDirect3D8**) override { return Unexpected(); }
  // caps and creation are set per parameter in SetUp, and these are the only two inputs that
  // decide which kind of device the batch sees.
  HRESULT GetDeviceCaps(D3DCAPS8* out) override {
    *out = caps;
    return S_OK;
  }
  HRESULT GetDisplayMode(D3DDISPLAYMODE*) override { return Unexpected(); }
  HRESULT GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* out) override {
    *out = creation;
    return S_OK;
  }
  HRESULT Reset(D3DPRESENT_PARAMETERS*) override { return Unexpected(); }
  HRESULT Present(const RECT*, const RECT*, HWND, const void*) override { return Unexpected(); }
  HRESULT CreateTexture(UINT, UINT, UINT, DWORD, D3DFORMAT, D3DPOOL, IDirect3DTexture8**) override {
    return Unexpected();
  }
  HRESULT CreateVolumeTexture(UINT, UINT, UINT, UINT, DWORD, D3DFORMAT, D3DPOOL,
                              IDirect3DVolumeTexture8**) override {
    return Unexpected();
  }
  HRESULT CreateCubeTexture(UINT, UINT, DWORD, D3DFORMAT, D3DPOOL,
                            IDirect3DCubeTexture8**) override {
    return Unexpected();
  }
  HRESULT CreateImageSurface(UINT, UINT, D3DFORMAT, IDirect3DSurface8**) override {
    return Unexpected();
  }
  HRESULT CopyRects(IDirect3DSurface8*, const RECT*, UINT, IDirect3DSurface8*,
                    const POINT*) override {
    return Unexpected();
  }
  HRESULT UpdateTexture(IDirect3DBaseTexture8*, IDirect3DBaseTexture8*) override {
    return Unexpected();
  }
  HRESULT BeginScene() override { return Unexpected(); }
  HRESULT EndScene() override { return Unexpected(); }
  HRESULT Clear(DWORD, const D3DRECT*, DWORD, D3DCOLOR, float, DWORD) override {
    return Unexpected();
  }
  // Both the transform type and the matrix are kept, so the tests can check the order of the calls
  // and also the exact world matrix given for the pixel mapping.
  HRESULT SetTransform(D3DTRANSFORMSTATETYPE t, const D3DMATRIX* m) override {
    log.push_back(XF(t));
    matrices.push_back(*m);
    return S_OK;
  }
  HRESULT GetTransform(D3DTRANSFORMSTATETYPE, D3DMATRIX*) override { return Unexpected(); }
  HRESULT SetViewport(const D3DVIEWPORT8*) override { return Unexpected(); }
  // GetViewport is logged because the place where it is called inside Open is part of the expected
  // order.
  HRESULT GetViewport(D3DVIEWPORT8* out) override {
    log.push_back("GetViewport");
    *out = viewport;
    return S_OK;
  }
  HRESULT SetLight(DWORD, const D3DLIGHT8*) override { return Unexpected(); }
  HRESULT GetLight(DWORD, D3DLIGHT8*) override { return Unexpected(); }
  HRESULT LightEnable(DWORD, BOOL) override { return Unexpected(); }
  HRESULT GetLightEnable(DWORD, BOOL*) override { return Unexpected(); }
  HRESULT SetRenderState(D3DRENDERSTATETYPE s, DWORD v) override {
    log.push_back(RS(s, v));
    return S_OK;
  }
  HRESULT GetRenderState(D3DRENDERSTATETYPE, DWORD*) override { return Unexpected(); }
  HRESULT BeginStateBlock() override {
    log.push_back("BeginStateBlock");
    return S_OK;
  }
  // failNextEnd makes exactly one recording fail, because it clears itself. Successful tokens come
  // from nextToken and are never reused, so the blocks get 11, 12, 13 and so on in the order they
  // are recorded.
  HRESULT EndStateBlock(DWORD* token) override {
    if (failNextEnd) {
      failNextEnd = false;
      log.push_back("EndStateBlock-fail");
      return E_OUTOFMEMORY;
    }
    *token = nextToken++;
    live.insert(*token);
    log.push_back(Call("EndStateBlock", *token));
    return S_OK;
  }
  HRESULT ApplyStateBlock(DWORD token) override {
    log.push_back(Call("Apply", token));
    return S_OK;
  }
  HRESULT CaptureStateBlock(DWORD token) override {
    log.push_back(Call("Capture", token));
    return S_OK;
  }
  // The call is logged even when it fails, and erasing from live returns an error for a token that
  // was never recorded or was already deleted. The live set therefore shows any block that was
  // stranded or deleted twice.
  HRESULT DeleteStateBlock(DWORD token) override {
    log.push_back(Call("Delete", token));
    return live.erase(token) ? S_OK : D3DERR_INVALIDCALL;
  }
  HRESULT GetTexture(DWORD, IDirect3DBaseTexture8**) override { return Unexpected(); }
  HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture8* t) override {
    // A null texture is logged under its own name, so the unbinding done while recording stays
    // distinct from binding the sprite's texture.
    log.push_back(Call(t ? "SetTexture" : "SetTexture-none", stage));
    return S_OK;
  }
  HRESULT GetTextureStageState(DWORD, D3DTEXTURESTAGESTATETYPE, DWORD*) override {
    return Unexpected();
  }
  HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE t, DWORD v) override {
    log.push_back(TSS(stage, t, v));
    return S_OK;
  }
  // Four vertices are copied whatever count says, which is 4 * stride / sizeof(float) floats. A
  // stride of 28 gives 28 floats (7 per vertex), and a stride of 24 gives 24 floats (6 per
  // vertex).
  HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT count, const void* v, UINT stride) override {
    log.push_back(Call("Draw", type, count, stride));
    vertices.assign(static_cast<const float*>(v),
                    static_cast<const float*>(v) + 4 * stride / sizeof(float));
    return S_OK;
  }
  HRESULT SetVertexShader(DWORD handle) override {
    log.push_back(Call("VS", handle));
    return S_OK;
  }
  HRESULT GetVertexShader(DWORD*) override { return Unexpected(); }
  HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer8* b, UINT stride) override {
    log.push_back(Call(b ? "Stream" : "Stream-none", stream, stride));
    return S_OK;
  }
  HRESULT GetStreamSource(UINT, IDirect3DVertexBuffer8**, UINT*) override { return Unexpected(); }

  // This is a non-fatal failure that returns E_FAIL, so the test keeps running and reports each
  // stray call with the rest of its expectations.
  HRESULT Unexpected() {
    ADD_FAILURE() << "the batch called a device operation it has no use for";
    return E_FAIL;
  }

  ULONG refs = 1;
  // Tokens start at 11, so a zero or a small index never matches by accident, and the expected
  // sequences can name 11 to 14 directly.
  DWORD nextToken = 11;
  D3DCAPS8 caps{};
  D3DDEVICE_CREATION_PARAMETERS creation{};
  bool failNextEnd = false;
  std::set<DWORD> live;  // blocks recorded and not yet deleted
  // The viewport origin is 7, 9 and its size is 640 by 480. The expected world matrix uses only
  // the width and height.
  D3DVIEWPORT8 viewport{7, 9, 640, 480, 0.0f, 1.0f};
  std::vector<std::string> log;
  std::vector<D3DMATRIX> matrices;
  std::vector<float> vertices;  // the last draw's four vertices, colour bits included
};

// DeviceKind holds the caps and creation flags fed to the device, together with two outcomes the
// expectations depend on: pretransformed (screen-space vertices, no transforms) and canBlend
// (alpha blending rather than alpha testing).
struct DeviceKind {
  const char* name;
  DWORD miscCaps, srcBlend, destBlend, behavior;
  bool pretransformed, canBlend;
};
// The first row lacks CLIPTLVERTS and has both blend factors, and the test expects the
// transformed, blending path. The second row clips pretransformed vertices but has no INVSRCALPHA
// destination. The third row is a pure device without SRCALPHA. For both of those, the tests
// expect pretransformed vertices and alpha testing.
const DeviceKind kKinds[] = {
    {"TransformedBlending", 0, D3DPBLENDCAPS_SRCALPHA, D3DPBLENDCAPS_INVSRCALPHA, 0, false, true},
    {"ClipTLVertsAlphaTest", D3DPMISCCAPS_CLIPTLVERTS, D3DPBLENDCAPS_SRCALPHA, 0, 0, true, false},
    {"PureDeviceNoSrcAlpha", 0, 0, D3DPBLENDCAPS_INVSRCALPHA, D3DCREATE_PUREDEVICE, true, false},
};

// PrintTo lets gtest name the parameter in failure messages instead of dumping its bytes.
void PrintTo(const DeviceKind& k, std::ostream* os) { *os << k.name; }

class SpriteCallsTest : public ::testing::TestWithParam<DeviceKind> {
 protected:
  // Caps are set before the batch is created. The log is cleared afterwards, so every expected
  // sequence starts at the test's first call.
  void SetUp() override {
    const DeviceKind& k = GetParam();
    device.caps.PrimitiveMiscCaps = k.miscCaps;
    device.caps.SrcBlendCaps = k.srcBlend;
    device.caps.DestBlendCaps = k.destBlend;
    device.creation.BehaviorFlags = k.behavior;
    ASSERT_EQ(CreateSpriteBatch(&device, &batch), S_OK);
    device.log.clear();
  }
  void TearDown() override {
    if (batch) batch->Release();
  }
  // One recording pass, written out from the list of sprite states.
  std::vector<std::string> Pass(int pass) const {
    // Pass 0 is recorded into the first token, which Open uses as the caller's saved block. Pass 1
    // is recorded into the second token, which Open applies as the sprite state. tl picks the
    // vertex shader handle the batch is expected to set.
    const bool tl = GetParam().pretransformed;
    std::vector<std::string> p{"BeginStateBlock", Call("VS", tl ? 0x144u : 0x142u)};
    // View and projection appear only on the transformed path. The world matrix appears only in
    // pass 0, because Open sets it again on every Begin.
    if (!tl) {
      p.push_back(XF(D3DTS_VIEW));
      p.push_back(XF(D3DTS_PROJECTION));
      if (pass == 0) p.push_back(XF(D3DTS_WORLD));
    }
    for (auto s :
         {RS(D3DRS_ZENABLE, 0), RS(D3DRS_FILLMODE, 3), RS(D3DRS_CULLMODE, 1), RS(D3DRS_WRAP0, 0),
          RS(D3DRS_CLIPPING, 1), RS(D3DRS_VERTEXBLEND, 0), RS(D3DRS_CLIPPLANEENABLE, 0),
          RS(D3DRS_PATCHSEGMENTS, 1), RS(D3DRS_INDEXEDVERTEXBLENDENABLE, 0)})
      p.push_back(s);
    // Fog, specular, stencil, lighting and the material source are expected only when vertices go
    // through the transform path.
    if (!tl)
      for (auto s :
           {RS(D3DRS_FOGENABLE, 0), RS(D3DRS_SPECULARENABLE, 0), RS(D3DRS_STENCILENABLE, 0),
            RS(D3DRS_LIGHTING, 0), RS(D3DRS_DIFFUSEMATERIALSOURCE, 1)})
        p.push_back(s);
    for (auto s :
         {TSS(0, D3DTSS_COLOROP, 4), TSS(0, D3DTSS_COLORARG1, 2), TSS(0, D3DTSS_COLORARG2, 0),
          TSS(0, D3DTSS_ALPHAOP, 4), TSS(0, D3DTSS_ALPHAARG1, 2), TSS(0, D3DTSS_ALPHAARG2, 0),
          TSS(1, D3DTSS_COLOROP, 1), TSS(1, D3DTSS_ALPHAOP, 1), TSS(0, D3DTSS_MAGFILTER, 2),
          TSS(0, D3DTSS_MINFILTER, 2), TSS(0, D3DTSS_MIPFILTER, 0), TSS(0, D3DTSS_TEXCOORDINDEX, 0),
          TSS(0, D3DTSS_ADDRESSU, 3), TSS(0, D3DTSS_ADDRESSV, 3),
          TSS(0, D3DTSS_TEXTURETRANSFORMFLAGS, 0)})
      p.push_back(s);
    // canBlend picks the group of states that ends each pass: blending with source and inverse
    // source alpha, or an alpha test with reference 127.
    if (GetParam().canBlend)
      for (auto s : {RS(D3DRS_ALPHABLENDENABLE, 1), RS(D3DRS_SRCBLEND, 5), RS(D3DRS_DESTBLEND, 6),
                     RS(D3DRS_BLENDOP, 1)})
        p.push_back(s);
    else
      for (auto s : {RS(D3DRS_ALPHATESTENABLE, 1), RS(D3DRS_ALPHAFUNC, 7), RS(D3DRS_ALPHAREF, 127)})
        p.push_back(s);
    // Only pass 0 unbinds the texture and stream 0.
    if (pass == 0) {
      p.push_back(Call("SetTexture-none", 0));
      p.push_back(Call("Stream-none", 0, 0));
    }
    return p;
  }
  // Begin after the blocks exist: capture the caller, apply the sprite state, map pixels.
  std::vector<std::string> Open(DWORD saved, DWORD sprite) const {
    // The expected Open sequence captures the caller's state into the saved block before applying
    // the sprite block, so the capture takes the caller's values and not the sprite's. On the
    // transformed path it then reads the viewport and sets the world matrix.
    std::vector<std::string> p{Call("Capture", saved), Call("Apply", sprite)};
    if (!GetParam().pretransformed) {
      p.push_back("GetViewport");
      p.push_back(XF(D3DTS_WORLD));
    }
    return p;
  }
  static void Append(std::vector<std::string>& to, const std::vector<std::string>& more) {
    to.insert(to.end(), more.begin(), more.end());
  }

  RecordingDevice device;
  SpriteBatch* batch = nullptr;
};

TEST_P(SpriteCallsTest, BeginRecordsBothBlocksOnceAndMapsPixelsWithHalfPixelShift) {
  ASSERT_EQ(batch->Begin(), S_OK);
  // The expected first Begin is: record pass 0 and get token 11, record pass 1 and get token 12,
  // then open with saved block 11 and sprite block 12.
  std::vector<std::string> want = Pass(0);
  want.push_back(Call("EndStateBlock", 11));
  Append(want, Pass(1));
  want.push_back(Call("EndStateBlock", 12));
  Append(want, Open(11, 12));
  EXPECT_EQ(device.log, want);
  if (!GetParam().pretransformed) {
    const D3DMATRIX& w = device.matrices.back();
    // With a = 1/640, _11 = 2/640 stretches 640 pixels over the 2 clip units. _41 = -1 - 1/640
    // moves the origin by half a pixel, since half of 2/640 is 1/640. For example, pixel x 0 maps
    // to -1.0015625 and pixel x 640 maps to 0.9984375. _22 is negative because y points down in
    // pixels and up in clip space.
    const float a = 1.0f / 640.0f, b = 1.0f / 480.0f;
    D3DMATRIX expect{};
    expect._11 = a + a;
    expect._22 = b * -2.0f;
    expect._41 = -a - 1.0f;
    expect._42 = b + 1.0f;
    expect._44 = 1.0f;
    // memcmp compares bits, so the expected entries are computed the same way and in the same
    // order, and every other entry must be exactly zero.
    EXPECT_EQ(std::memcmp(&w, &expect, sizeof w), 0);
    // Pixel (0, 0) lands half a pixel left of and above the top-left clip corner.
    EXPECT_FLOAT_EQ(w._41, -1.0f - 1.0f / 640.0f);
    EXPECT_FLOAT_EQ(w._42, 1.0f + 1.0f / 480.0f);
  }
  ASSERT_EQ(batch->End(), S_OK);

  // A second frame reuses the blocks; a lost device forgets them (sprite block first) and the
  // next Begin records fresh ones.
  device.log.clear();
  ASSERT_EQ(batch->Begin(), S_OK);
  ASSERT_EQ(batch->End(), S_OK);
  // A later Begin records nothing; it only opens. End is expected to show up as a single Apply of
  // saved block 11, which puts the caller's state back.
  want = Open(11, 12);
  want.push_back(Call("Apply", 11));
  EXPECT_EQ(device.log, want);

  device.log.clear();
  EXPECT_EQ(batch->DeviceLost(), S_OK);
  // The second DeviceLost must not delete anything again, and the log shows only two deletes.
  // DeleteStateBlock would also report an error for a token that is already gone.
  EXPECT_EQ(batch->DeviceLost(), S_OK);
  EXPECT_EQ(batch->DeviceReset(), S_OK);
  EXPECT_EQ(device.log, (std::vector<std::string>{Call("Delete", 12), Call("Delete", 11)}));
  device.log.clear();
  ASSERT_EQ(batch->Begin(), S_OK);
  // The expected size is Open plus both passes plus their two EndStateBlock entries. Subtracting 1
  // from want removes the Apply that End added. The entry right after pass 0 proves that fresh
  // token 13 was recorded.
  ASSERT_EQ(device.log.size(), want.size() - 1 + Pass(0).size() + Pass(1).size() + 2);
  EXPECT_EQ(device.log[Pass(0).size()], Call("EndStateBlock", 13));

  // Destruction deletes the sprite block, then the saved one, then lets go of the device.
  device.log.clear();
  // refs of 2 are the test's own hold plus the one the batch holds.
  EXPECT_EQ(device.refs, 2u);
  // 14 is the sprite block and 13 the saved one. The device is released last, after both deletes,
  // and live must end up empty.
  EXPECT_EQ(batch->Release(), 0u);
  batch = nullptr;
  EXPECT_EQ(device.log,
            (std::vector<std::string>{Call("Delete", 14), Call("Delete", 13), "Release"}));
  EXPECT_EQ(device.refs, 1u);
  EXPECT_TRUE(device.live.empty());
}

TEST_P(SpriteCallsTest, FailedRecordingLeavesNoOrphanBlock) {
  // The caller's block fails to record, the sprite block succeeds: the next Begin records both
  // again and must not strand the first sprite block on the device.
  device.failNextEnd = true;
  // The first EndStateBlock fails, so the sprite block becomes 11, and Begin still reports S_OK.
  // The second Begin records 12 and 13. live holding only those two proves that 11 was deleted
  // rather than left behind.
  EXPECT_EQ(batch->Begin(), S_OK);
  EXPECT_EQ(batch->End(), S_OK);
  EXPECT_EQ(device.live, (std::set<DWORD>{11}));
  EXPECT_EQ(batch->Begin(), S_OK);
  EXPECT_EQ(batch->End(), S_OK);
  EXPECT_EQ(device.live, (std::set<DWORD>{12, 13}));
  EXPECT_EQ(batch->Release(), 0u);
  batch = nullptr;
  EXPECT_TRUE(device.live.empty());
}

TEST_P(SpriteCallsTest, DrawBuildsTheQuadAndBracketsItself) {
  // The texture is 8 by 16 and the source rectangle is 4 by 5 texels. This gives u in eighths and
  // v in sixteenths, both exact in binary, so the texture coordinates can be compared with ==.
  FakeTexture tex(8, 16, D3DFMT_X8R8G8B8);
  const RECT src{2, 3, 6, 8};
  const Vec2 at{10.0f, 20.0f};
  ASSERT_EQ(batch->Begin(), S_OK);
  ASSERT_EQ(batch->End(), S_OK);
  device.log.clear();
  // No Begin is open here, so the draw is expected to wrap itself in Open and a final Apply of the
  // saved block.
  ASSERT_EQ(batch->Draw(&tex, &src, nullptr, nullptr, 0.0f, &at, 0xFF102030u), S_OK);

  const bool tl = GetParam().pretransformed;
  std::vector<std::string> want = Open(11, 12);
  want.push_back(Call("SetTexture", 0));
  // The format has no alpha and the colour's alpha is 0xFF, so the gate state is expected to be 0.
  want.push_back(RS(GetParam().canBlend ? D3DRS_ALPHABLENDENABLE : D3DRS_ALPHATESTENABLE, 0));
  // Two triangles form the fan. The stride is 28 bytes (x, y, z, rhw, colour, u, v) on the
  // pretransformed path and 24 bytes without rhw.
  want.push_back(Call("Draw", D3DPT_TRIANGLEFAN, 2, tl ? 28 : 24));
  want.push_back(Call("Apply", 11));
  EXPECT_EQ(device.log, want);

  // Fan order (0,0) (0,h) (w,h) (w,0); u in eighths, v in sixteenths of the source texels.
  const float xy[4][2] = {{0, 0}, {0, 5}, {4, 5}, {4, 0}};
  const float uv[4][2] = {{2, 3}, {2, 8}, {6, 8}, {6, 3}};
  // stride here counts floats, not bytes: 7 or 6.
  const size_t stride = tl ? 7 : 6;
  ASSERT_EQ(device.vertices.size(), 4 * stride);
  for (int i = 0; i < 4; ++i) {
    const float* v = &device.vertices[i * stride];
    // Pretransformed corners sit half a pixel up and to the left, so corner (0, 0) at (10, 20) is
    // expected at (9.5, 19.5). The transformed path leaves the shift to the world matrix.
    const float shift = tl ? 0.5f : 0.0f;
    EXPECT_EQ(v[0], 10.0f + xy[i][0] - shift) << i;
    EXPECT_EQ(v[1], 20.0f + xy[i][1] - shift) << i;
    EXPECT_EQ(v[2], 0.0f) << i;
    if (tl) {
      EXPECT_EQ(v[3], 1.0f) << i;
    }
    DWORD color;
    // The colour is stored as raw DWORD bits in a float slot, so it is copied out rather than
    // compared as a float.
    std::memcpy(&color, &v[stride - 3], 4);
    EXPECT_EQ(color, 0xFF102030u) << i;
    EXPECT_EQ(v[stride - 2], uv[i][0] * (1.0f / 8.0f)) << i;
    EXPECT_EQ(v[stride - 1], uv[i][1] * (1.0f / 16.0f)) << i;
  }
}

TEST_P(SpriteCallsTest, AlphaIsNeededForTranslucentColoursAndAlphaFormats) {
  const D3DRENDERSTATETYPE gate =
      GetParam().canBlend ? D3DRS_ALPHABLENDENABLE : D3DRS_ALPHATESTENABLE;
  struct Case {
    D3DFORMAT format;
    D3DCOLOR color;
    DWORD want;
  };
  // With an opaque colour, 0 is expected only for X8R8G8B8, R5G6B5, DXT1 and A2B10G10R10. Every
  // other listed format, and any colour alpha below 0xFF, expects the gate on.
  const Case cases[] = {
      {D3DFMT_X8R8G8B8, 0xFFFFFFFFu, 0}, {D3DFMT_R5G6B5, 0xFFFFFFFFu, 0},
      {D3DFMT_DXT1, 0xFFFFFFFFu, 0},     {D3DFMT_A2B10G10R10, 0xFFFFFFFFu, 0},
      {D3DFMT_X8R8G8B8, 0xFEFFFFFFu, 1}, {D3DFMT_R5G6B5, 0x00FFFFFFu, 1},
      {D3DFMT_A8R8G8B8, 0xFFFFFFFFu, 1}, {D3DFMT_A1R5G5B5, 0xFFFFFFFFu, 1},
      {D3DFMT_A4R4G4B4, 0xFFFFFFFFu, 1}, {D3DFMT_A8, 0xFFFFFFFFu, 1},
      {D3DFMT_A8R3G3B2, 0xFFFFFFFFu, 1}, {D3DFMT_A8P8, 0xFFFFFFFFu, 1},
      {D3DFMT_P8, 0xFFFFFFFFu, 1},       {D3DFMT_A8L8, 0xFFFFFFFFu, 1},
      {D3DFMT_A4L4, 0xFFFFFFFFu, 1},     {D3DFMT_DXT2, 0xFFFFFFFFu, 1},
      {D3DFMT_DXT3, 0xFFFFFFFFu, 1},     {D3DFMT_DXT4, 0xFFFFFFFFu, 1},
      {D3DFMT_DXT5, 0xFFFFFFFFu, 1},
  };
  ASSERT_EQ(batch->Begin(), S_OK);
  for (const Case& c : cases) {
    FakeTexture tex(4, 4, c.format);
    device.log.clear();
    ASSERT_EQ(batch->DrawWithMatrix(&tex, nullptr, nullptr, c.color), S_OK);
    // Inside an open batch a draw is expected to log exactly SetTexture, the gate state and Draw,
    // so the gate is always at index 1.
    ASSERT_EQ(device.log.size(), 3u);
    EXPECT_EQ(device.log[1], RS(gate, c.want)) << c.format << " " << std::hex << c.color;
  }
  ASSERT_EQ(batch->End(), S_OK);
}

TEST_P(SpriteCallsTest, RefusedDrawsTouchNothing) {
  FakeTexture tex(8, 8, D3DFMT_A8R8G8B8);
  // In order, these rectangles have left past right, a negative top, a negative left, top past
  // bottom, left past the width of 8, and top past the height of 8.
  const RECT bad[] = {{5, 0, 4, 8}, {0, -1, 8, 8}, {-1, 0, 8, 8},
                      {0, 5, 8, 4}, {9, 0, 12, 8}, {0, 9, 8, 12}};
  for (const RECT& r : bad)
    EXPECT_EQ(batch->DrawWithMatrix(&tex, &r, nullptr, 0xFFFFFFFFu), D3DERR_INVALIDCALL);
  EXPECT_EQ(batch->DrawWithMatrix(nullptr, nullptr, nullptr, 0xFFFFFFFFu), D3DERR_INVALIDCALL);
  // No Begin is open, so an empty log also shows that a refused draw opens no bracket.
  EXPECT_TRUE(device.log.empty());
  // The edges themselves are allowed: an empty rectangle at the far corner.
  const RECT corner{8, 8, 8, 8};
  EXPECT_EQ(batch->DrawWithMatrix(&tex, &corner, nullptr, 0xFFFFFFFFu), S_OK);
}

// A batch whose own operations note themselves in the device's log before doing the batch's
// work (or, when told to, fail instead): it shows which operations a draw reaches through the
// operation table.
class WatchedBatch final : public SpriteBatchObject {
 public:
  // The batch writes into the device's own log, so its operations and the device calls fall into
  // one sequence in the order they happened.
  explicit WatchedBatch(RecordingDevice* device) : SpriteBatchObject(device), log(&device->log) {}
  HRESULT Begin() override {
    log->push_back("batch.Begin");
    // A failing beginResult returns before the real Begin runs, so nothing is captured or applied.
    return FAILED(beginResult) ? beginResult : SpriteBatchObject::Begin();
  }
  HRESULT End() override {
    log->push_back("batch.End");
    // The real End always runs, restoring the caller's state, before endResult replaces the
    // result.
    const HRESULT hr = SpriteBatchObject::End();
    return FAILED(endResult) ? endResult : hr;
  }
  HRESULT DrawWithMatrix(IDirect3DTexture8* texture, const RECT* sourceRect,
                         const Matrix4* transform, D3DCOLOR color) override {
    log->push_back("batch.DrawWithMatrix");
    return SpriteBatchObject::DrawWithMatrix(texture, sourceRect, transform, color);
  }
  std::vector<std::string>* log;
  HRESULT beginResult = S_OK;
  HRESULT endResult = S_OK;
};

TEST_P(SpriteCallsTest, DrawGoesThroughDrawWithMatrixAndItsBracketsThroughTheTable) {
  // WatchedBatch is separate from the fixture's batch, which TearDown releases. This one is
  // released at the end of the test, and that Release should bring its count to 0.
  auto* watched = new WatchedBatch(&device);
  SpriteBatch* batch = watched;  // callers see only the interface
  ASSERT_EQ(batch->Begin(), S_OK);
  ASSERT_EQ(batch->End(), S_OK);
  FakeTexture tex(8, 8, D3DFMT_X8R8G8B8);
  const Vec2 at{3.0f, 4.0f};

  device.log.clear();
  ASSERT_EQ(batch->Draw(&tex, nullptr, nullptr, nullptr, 0.0f, &at, 0xFFFFFFFFu), S_OK);
  // DrawWithMatrix is logged first, and Begin is reached from inside it. Draw is expected to go
  // through DrawWithMatrix, which opens and closes the batch through the overridable Begin and
  // End.
  std::vector<std::string> want{"batch.DrawWithMatrix", "batch.Begin"};
  Append(want, Open(11, 12));
  want.push_back(Call("SetTexture", 0));
  want.push_back(RS(GetParam().canBlend ? D3DRS_ALPHABLENDENABLE : D3DRS_ALPHATESTENABLE, 0));
  want.push_back(Call("Draw", D3DPT_TRIANGLEFAN, 2, GetParam().pretransformed ? 28 : 24));
  want.push_back("batch.End");
  want.push_back(Call("Apply", 11));
  EXPECT_EQ(device.log, want);

  // Inside an open batch a draw brackets nothing.
  ASSERT_EQ(batch->Begin(), S_OK);
  device.log.clear();
  ASSERT_EQ(batch->Draw(&tex, nullptr, nullptr, nullptr, 0.0f, &at, 0xFFFFFFFFu), S_OK);
  // With the batch already open, no Begin or End entry is expected anywhere in the draw's log.
  EXPECT_EQ(device.log.front(), "batch.DrawWithMatrix");
  EXPECT_EQ(std::count(device.log.begin(), device.log.end(), "batch.Begin"), 0);
  EXPECT_EQ(std::count(device.log.begin(), device.log.end(), "batch.End"), 0);
  ASSERT_EQ(batch->End(), S_OK);

  // A refused Begin comes back unchanged and nothing is drawn; a failed End is returned after
  // the quad went out.
  watched->beginResult = E_OUTOFMEMORY;
  device.log.clear();
  EXPECT_EQ(batch->Draw(&tex, nullptr, nullptr, nullptr, 0.0f, &at, 0xFFFFFFFFu), E_OUTOFMEMORY);
  // The log stopping at batch.Begin means no texture, no state and no draw reached the device.
  EXPECT_EQ(device.log, (std::vector<std::string>{"batch.DrawWithMatrix", "batch.Begin"}));
  watched->beginResult = S_OK;
  watched->endResult = D3DERR_INVALIDCALL;
  EXPECT_EQ(batch->DrawWithMatrix(&tex, nullptr, nullptr, 0xFFFFFFFFu), D3DERR_INVALIDCALL);
  // The log since the last clear holds both draws. A count of 1 means the refused draw drew
  // nothing and the draw whose End failed still drew its quad.
  EXPECT_EQ(std::count(device.log.begin(), device.log.end(),
                       Call("Draw", D3DPT_TRIANGLEFAN, 2, GetParam().pretransformed ? 28 : 24)),
            1);
  EXPECT_EQ(batch->Release(), 0u);
}

// Each instantiation is named after its kind, so failures read as, for example,
// DeviceKinds/SpriteCallsTest.X/PureDeviceNoSrcAlpha.
INSTANTIATE_TEST_SUITE_P(DeviceKinds, SpriteCallsTest, ::testing::ValuesIn(kKinds),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
