// The sprite batch: one quad per draw, drawn immediately, inside a saved and restored device
// state.
#include <cmath>
#include <new>

#include "sprite/sprite_batch_object.h"

namespace vellomir {

namespace {

// Pretransformed vertices carry screen position with rhw; the other format goes through the world
// transform that Begin sets.
constexpr DWORD kFvfTL = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;  // 0x144
constexpr DWORD kFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;       // 0x142

// Textures in these formats make DrawWithMatrix turn blending (or alpha testing) on even when the
// draw colour is fully opaque.
bool FormatHasAlpha(D3DFORMAT f) {
  switch (f) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_A8:
    case D3DFMT_A8R3G3B2:
    case D3DFMT_A8P8:
    case D3DFMT_P8:
    case D3DFMT_A8L8:
    case D3DFMT_A4L4:
    case D3DFMT_DXT2:
    case D3DFMT_DXT3:
    case D3DFMT_DXT4:
    case D3DFMT_DXT5: return true;
    default: return false;
  }
}

D3DMATRIX IdentityMatrix() {
  D3DMATRIX m{};
  m._11 = m._22 = m._33 = m._44 = 1.0f;
  return m;
}

}  // namespace

// Holds a device reference until the last Release. Blending needs both the source-alpha and
// inverse-source-alpha factors, else alpha testing is used; pretransformed vertices are chosen
// when the device clips them or was created pure.
SpriteBatchObject::SpriteBatchObject(IDirect3DDevice8* device) : device(device) {
  device->AddRef();
  D3DCAPS8 caps{};
  device->GetDeviceCaps(&caps);
  D3DDEVICE_CREATION_PARAMETERS creation{};
  device->GetCreationParameters(&creation);
  canBlend = (caps.SrcBlendCaps & D3DPBLENDCAPS_SRCALPHA) &&
             (caps.DestBlendCaps & D3DPBLENDCAPS_INVSRCALPHA);
  pretransformed = (caps.PrimitiveMiscCaps & D3DPMISCCAPS_CLIPTLVERTS) ||
                   (creation.BehaviorFlags & D3DCREATE_PUREDEVICE);
}

SpriteBatchObject::~SpriteBatchObject() = default;

HRESULT SpriteBatchObject::QueryInterface(REFIID riid, void** object) {
  if (!object) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_SpriteBatch) {
    AddRef();
    *object = static_cast<SpriteBatch*>(this);
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG SpriteBatchObject::AddRef() { return ++refCount; }

// The state blocks live on the device, so they are deleted before the device reference is dropped.
ULONG SpriteBatchObject::Release() {
  ULONG left = --refCount;
  if (left == 0) {
    if (spriteStateBlock) device->DeleteStateBlock(spriteStateBlock);
    if (savedStateBlock) device->DeleteStateBlock(savedStateBlock);
    device->Release();
    delete this;
  }
  return left;
}

HRESULT SpriteBatchObject::GetDevice(IDirect3DDevice8** out) {
  if (!out) return D3DERR_INVALIDCALL;
  device->AddRef();
  *out = device;
  return S_OK;
}

// State blocks are recorded on the first Begin and again after DeviceLost zeroed them. The saved
// block is re-captured at every Begin, so End restores whatever the caller had set. A nested Begin
// fails.
HRESULT SpriteBatchObject::Begin() {
  if (inBatch) return E_FAIL;
  if (savedStateBlock == 0) {
    // A sprite block left over from a recording whose first pass failed would otherwise be
    // orphaned on the device when it is recorded again.
    if (spriteStateBlock) device->DeleteStateBlock(spriteStateBlock);
    spriteStateBlock = 0;
    RecordPass(0, &savedStateBlock);
    RecordPass(1, &spriteStateBlock);
  }
  device->CaptureStateBlock(savedStateBlock);
  device->ApplyStateBlock(spriteStateBlock);
  if (!pretransformed) {
    // Pixel (x, y) to clip space, shifted by half a pixel so that texel centres land on pixel
    // centres; every z becomes 0.
    D3DVIEWPORT8 viewport{};
    device->GetViewport(&viewport);
    // For a 640x480 viewport, x' = x*2/640 - 1 - 1/640: x=0 gives -1 - 1/640 and x=640 gives 1 -
    // 1/640, half a pixel left of the clip edges; y is flipped, so y=0 gives 1 + 1/480.
    const float a = 1.0f / static_cast<float>(viewport.Width);
    const float b = 1.0f / static_cast<float>(viewport.Height);
    D3DMATRIX world{};
    world._11 = a + a;
    world._22 = b * -2.0f;
    world._41 = -a - 1.0f;
    world._42 = b + 1.0f;
    world._44 = 1.0f;
    device->SetTransform(D3DTS_WORLD, &world);
  }
  inBatch = 1;
  return S_OK;
}

HRESULT SpriteBatchObject::Draw(IDirect3DTexture8* texture, const RECT* sourceRect,
                                const Vec2* scaling, const Vec2* rotationCentre, float rotation,
                                const Vec2* translation, D3DCOLOR color) {
  // Only the pieces whose pointer is non-null are filled and passed on; BuildTransformation gets
  // null for the rest.
  Vec3 s, c, t;
  Quaternion q;
  if (scaling) s = {scaling->x, scaling->y, 1.0f};
  if (rotationCentre) c = {rotationCentre->x, rotationCentre->y, 0.0f};
  if (translation) t = {translation->x, translation->y, 0.0f};
  const bool rotate = rotation != 0.0f;  // a NaN compares unequal, so it rotates too
  // A quaternion for a turn of -rotation about z.
  if (rotate) q = {0.0f, 0.0f, std::sin(rotation * -0.5f), std::cos(rotation * -0.5f)};
  Matrix4 m;
  BuildTransformation(&m, nullptr, nullptr, scaling ? &s : nullptr, rotationCentre ? &c : nullptr,
                      rotate ? &q : nullptr, translation ? &t : nullptr);
  // Through the operation table: an object that overrides DrawWithMatrix sees this draw.
  return this->DrawWithMatrix(texture, sourceRect, &m, color);
}

HRESULT SpriteBatchObject::DrawWithMatrix(IDirect3DTexture8* texture, const RECT* sourceRect,
                                          const Matrix4* transform, D3DCOLOR color) {
  if (!texture) return D3DERR_INVALIDCALL;
  D3DSURFACE_DESC desc{};
  HRESULT hr = texture->GetLevelDesc(0, &desc);
  if (FAILED(hr)) return hr;
  // Without a rectangle the whole top level is drawn; with one, left and top must lie within
  // 0..width and 0..height and not exceed right and bottom.
  RECT r{0, 0, static_cast<LONG>(desc.Width), static_cast<LONG>(desc.Height)};
  if (sourceRect) {
    r = *sourceRect;
    if (r.left < 0 || r.left > r.right || static_cast<int64_t>(r.left) > desc.Width || r.top < 0 ||
        r.top > r.bottom || static_cast<int64_t>(r.top) > desc.Height)
      return D3DERR_INVALIDCALL;
  }
  // Example: colour 0x80FFFFFF has alpha 0x80, so blending is on even for a format not listed as
  // having alpha.
  const bool needsAlpha = (color >> 24) != 0xFF || FormatHasAlpha(desc.Format);

  // A draw outside Begin/End wraps itself in its own pair, so the caller's state is still saved
  // and restored; inside a batch it leaves the batch open.
  const bool wasOpen = inBatch != 0;
  if (!wasOpen) {
    hr = this->Begin();
    if (FAILED(hr)) return hr;
  }
  device->SetTexture(0, texture);
  // Toggles whichever alpha mechanism RecordPass enabled for this device.
  device->SetRenderState(canBlend ? D3DRS_ALPHABLENDENABLE : D3DRS_ALPHATESTENABLE,
                         needsAlpha ? 1 : 0);

  const float w = static_cast<float>(r.right - r.left);
  const float h = static_cast<float>(r.bottom - r.top);
  // Example: a 256-wide texture with left 64 and right 128 gives u from 0.25 to 0.5 on a quad 64
  // pixels wide.
  const float iw = 1.0f / static_cast<float>(desc.Width);
  const float ih = 1.0f / static_cast<float>(desc.Height);
  const float uLeft = static_cast<float>(r.left) * iw, uRight = static_cast<float>(r.right) * iw;
  const float vTop = static_cast<float>(r.top) * ih, vBottom = static_cast<float>(r.bottom) * ih;
  // Corners in fan order: top-left, bottom-left, bottom-right, top-right, each with its texture
  // coordinates.
  const float corner[4][4] = {
      {0, 0, uLeft, vTop}, {0, h, uLeft, vBottom}, {w, h, uRight, vBottom}, {w, 0, uRight, vTop}};

  if (pretransformed) {
    SpriteVertexTL v[4];
    for (int i = 0; i < 4; ++i) {
      Vec3 p{corner[i][0], corner[i][1], 0.0f};
      if (transform) TransformVec3Coord(&p, &p, transform);
      // The half-pixel shift matches the one the world matrix gives untransformed vertices; z is 0
      // and rhw 1.
      v[i] = {p.x - 0.5f, p.y - 0.5f, 0.0f, 1.0f, color, corner[i][2], corner[i][3]};
    }
    device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, v, sizeof(SpriteVertexTL));
  } else {
    SpriteVertex v[4];
    for (int i = 0; i < 4; ++i) {
      Vec3 p{corner[i][0], corner[i][1], 0.0f};
      if (transform) TransformVec3Coord(&p, &p, transform);
      v[i] = {p.x, p.y, p.z, color, corner[i][2], corner[i][3]};
    }
    device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, v, sizeof(SpriteVertex));
  }

  if (!wasOpen) {
    hr = this->End();
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

// Restores the state captured at Begin; E_FAIL when no batch is open.
HRESULT SpriteBatchObject::End() {
  if (!inBatch) return E_FAIL;
  device->ApplyStateBlock(savedStateBlock);
  inBatch = 0;
  return S_OK;
}

// Zeroing the tokens makes the next Begin record both blocks again.
HRESULT SpriteBatchObject::DeviceLost() {
  if (spriteStateBlock) device->DeleteStateBlock(spriteStateBlock);
  if (savedStateBlock) device->DeleteStateBlock(savedStateBlock);
  spriteStateBlock = 0;
  savedStateBlock = 0;
  return S_OK;
}

// Nothing to rebuild here: the blocks are recorded again at the next Begin.
HRESULT SpriteBatchObject::DeviceReset() { return S_OK; }

// Pass 0 records the states the batch touches (their values are captured at each Begin);
// pass 1 records the sprite state itself.
void SpriteBatchObject::RecordPass(int pass, DWORD* token) {
  // Both passes set the same states, so the saved block captures exactly what the sprite block
  // changes.
  IDirect3DDevice8* d = device;
  d->BeginStateBlock();
  d->SetVertexShader(pretransformed ? kFvfTL : kFvf);
  if (!pretransformed) {
    const D3DMATRIX identity = IdentityMatrix();
    d->SetTransform(D3DTS_VIEW, &identity);
    d->SetTransform(D3DTS_PROJECTION, &identity);
    // Only pass 0 records the world transform, so End restores the caller's; the sprite block
    // leaves world to Begin.
    if (pass == 0) d->SetTransform(D3DTS_WORLD, &identity);
  }
  d->SetRenderState(D3DRS_ZENABLE, 0);
  d->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
  d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  d->SetRenderState(D3DRS_WRAP0, 0);
  d->SetRenderState(D3DRS_CLIPPING, 1);
  d->SetRenderState(D3DRS_VERTEXBLEND, 0);
  d->SetRenderState(D3DRS_CLIPPLANEENABLE, 0);
  d->SetRenderState(D3DRS_PATCHSEGMENTS, 1);
  d->SetRenderState(D3DRS_INDEXEDVERTEXBLENDENABLE, 0);
  if (!pretransformed) {
    d->SetRenderState(D3DRS_FOGENABLE, 0);
    d->SetRenderState(D3DRS_SPECULARENABLE, 0);
    d->SetRenderState(D3DRS_STENCILENABLE, 0);
    d->SetRenderState(D3DRS_LIGHTING, 0);
    d->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1);
  }
  d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
  d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
  d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
  d->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
  d->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
  d->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
  d->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_NONE);
  d->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
  d->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
  d->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
  d->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, 0);
  if (canBlend) {
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    d->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
  } else {
    d->SetRenderState(D3DRS_ALPHATESTENABLE, 1);
    d->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    d->SetRenderState(D3DRS_ALPHAREF, 127);
  }
  // Texture and stream bindings are only saved and restored; the sprite block binds nothing, and
  // Draw sets the texture itself.
  if (pass == 0) {
    d->SetTexture(0, nullptr);
    d->SetStreamSource(0, nullptr, 0);
  }
  *token = 0;
  d->EndStateBlock(token);
}

// A failed allocation yields E_OUTOFMEMORY, and *batch is left untouched.
HRESULT CreateSpriteBatch(IDirect3DDevice8* device, SpriteBatch** batch) {
  if (!device || !batch) return D3DERR_INVALIDCALL;
  auto* object = new (std::nothrow) SpriteBatchObject(device);
  if (!object) return E_OUTOFMEMORY;
  *batch = object;
  return S_OK;
}

}  // namespace vellomir
