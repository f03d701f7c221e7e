// Textures, volume textures, cube textures, the surfaces and volumes of their levels, and
// stand-alone image surfaces: the interfaces, the pool and caps rules, and creation. The pixel
// memory itself is in level.cpp, its upload for sampling in texture_upload.cpp.
#include <algorithm>
#include <new>

#include "base/allocation.h"
#include "d3d8/runtime.h"
#include "pixel/format_layout.h"

namespace vellomir::d3d8 {

namespace {

// Levels of a full mip chain down to 1x1(x1).
UINT FullChain(UINT w, UINT h, UINT d) {
  // Counts the bits of the largest extent: 256 x 64 x 1 gives 9 levels (256 down to 1), and 5 x 3
  // x 1 gives 3 (5, 2, 1).
  UINT m = std::max({w, h, d});
  UINT n = 0;
  while (m) {
    ++n;
    m >>= 1;
  }
  return n;
}

// Zero is excluded explicitly because 0 & (0 - 1) is 0; 8 & 7 is 0, so 8 passes, while 6 & 5 is 4,
// so 6 fails.
bool IsPow2(UINT v) { return v && !(v & (v - 1)); }

}  // namespace

TextureCore::~TextureCore() = default;

namespace {

// A level of a texture or cube texture, or a stand-alone image surface (then it owns its level
// and counts its own references).
class Surface final : public IDirect3DSurface8 {
 public:
  // A level wrapper neither owns its level nor takes a device reference; its lifetime is the
  // container's.
  Surface(Device* device, Level* level, TextureCore* container)
      : device_(device), level_(level), container_(container) {}
  // The stand-alone form owns its level and holds an internal device reference, which Release
  // drops once the count reaches zero.
  Surface(Device* device, std::unique_ptr<Level> owned)
      : device_(device), level_(owned.get()), owned_(std::move(owned)) {
    device_->AddInternalRef();
  }

  Level* level() const { return level_; }

  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDirect3DSurface8) {
      *object = static_cast<IDirect3DSurface8*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override {
    // A level wrapper shares its container's count, so holding a surface keeps the whole texture
    // alive; refs_ counts only for stand-alone surfaces.
    if (container_) return container_->AsBase()->AddRef();
    return ++refs_;
  }
  ULONG Release() override {
    if (container_) return container_->AsBase()->Release();
    ULONG left = --refs_;
    if (left == 0) {
      // The device pointer is read before delete because the member is gone afterwards, and the
      // internal reference is dropped only once the surface and its owned level are freed.
      Device* device = device_;
      delete this;
      device->ReleaseInternalRef();
    }
    return left;
  }
  HRESULT GetDevice(IDirect3DDevice8** device) override {
    if (!device) return D3DERR_INVALIDCALL;
    device_->AddRef();
    *device = device_;
    return D3D_OK;
  }
  HRESULT GetContainer(REFIID riid, void** container) override {
    if (!container) return D3DERR_INVALIDCALL;
    *container = nullptr;
    // A level answers with its texture through the texture's own QueryInterface; a stand-alone
    // surface answers with the device, and only for IUnknown or the device interface.
    if (container_) return container_->AsBase()->QueryInterface(riid, container);
    if (riid == IID_IDirect3DDevice8 || riid == IID_IUnknown)
      return GetDevice(reinterpret_cast<IDirect3DDevice8**>(container));
    return E_NOINTERFACE;
  }
  HRESULT GetDesc(D3DSURFACE_DESC* desc) override {
    if (!desc) return D3DERR_INVALIDCALL;
    desc->Format = level_->format;
    desc->Type = D3DRTYPE_SURFACE;
    desc->Usage = level_->usage;
    desc->Pool = level_->pool;
    desc->Size = static_cast<UINT>(level_->size);
    desc->MultiSampleType = D3DMULTISAMPLE_NONE;
    desc->Width = level_->width;
    desc->Height = level_->height;
    return D3D_OK;
  }
  HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override {
    if (!locked) return D3DERR_INVALIDCALL;
    // Surfaces pass no box and no slice-pitch output; bounds and flags are left to the level's
    // Lock.
    return level_->Lock(rect, nullptr, flags, &locked->pBits, &locked->Pitch, nullptr);
  }
  HRESULT UnlockRect() override { return level_->Unlock(); }

 private:
  // The destructor is private, so outside this class only SurfaceArray can delete a surface, which
  // it does for the level wrappers it holds.
  ~Surface() = default;
  friend class SurfaceArray;
  ULONG refs_ = 1;
  Device* device_;
  Level* level_;
  TextureCore* container_ = nullptr;
  std::unique_ptr<Level> owned_;
};

class Volume final : public IDirect3DVolume8 {
 public:
  Volume(Device* device, Level* level, TextureCore* container)
      : device_(device), level_(level), container_(container) {}

  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDirect3DVolume8) {
      *object = static_cast<IDirect3DVolume8*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  // Volumes exist only as levels of a volume texture, so container_ is always set and both counts
  // go to the texture.
  ULONG AddRef() override { return container_->AsBase()->AddRef(); }
  ULONG Release() override { return container_->AsBase()->Release(); }
  HRESULT GetDevice(IDirect3DDevice8** device) override {
    if (!device) return D3DERR_INVALIDCALL;
    device_->AddRef();
    *device = device_;
    return D3D_OK;
  }
  HRESULT GetContainer(REFIID riid, void** container) override {
    if (!container) return D3DERR_INVALIDCALL;
    *container = nullptr;
    return container_->AsBase()->QueryInterface(riid, container);
  }
  HRESULT GetDesc(D3DVOLUME_DESC* desc) override {
    if (!desc) return D3DERR_INVALIDCALL;
    desc->Format = level_->format;
    desc->Type = D3DRTYPE_VOLUME;
    desc->Usage = level_->usage;
    desc->Pool = level_->pool;
    desc->Size = static_cast<UINT>(level_->size);
    desc->Width = level_->width;
    desc->Height = level_->height;
    desc->Depth = level_->depth;
    return D3D_OK;
  }
  HRESULT LockBox(D3DLOCKED_BOX* locked, const D3DBOX* box, DWORD flags) override {
    if (!locked) return D3DERR_INVALIDCALL;
    return level_->Lock(nullptr, box, flags, &locked->pBits, &locked->RowPitch,
                        &locked->SlicePitch);
  }
  HRESULT UnlockBox() override { return level_->Unlock(); }

 private:
  friend class VolumeTexture;
  ~Volume() = default;
  Device* device_;
  Level* level_;
  TextureCore* container_;
};

// Reference counting and the resource queries shared by the three texture kinds.
template <class Interface>
class TextureBase : public Interface, public TextureCore {
 public:
  // Gives Surface and Volume a common way to reach the texture's reference count and queries
  // whatever the texture's kind.
  IDirect3DBaseTexture8* AsBase() override { return this; }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    ULONG left = --refs_;
    if (left == 0) {
      // The device is saved before delete; the texture's internal device reference is dropped
      // after its levels and wrappers are destroyed.
      Device* owner = device;
      delete this;
      owner->ReleaseInternalRef();
    }
    return left;
  }
  HRESULT GetDevice(IDirect3DDevice8** out) override {
    if (!out) return D3DERR_INVALIDCALL;
    device->AddRef();
    *out = device;
    return D3D_OK;
  }
  D3DRESOURCETYPE GetType() override { return kind; }
  DWORD GetLevelCount() override { return levelCount; }

 protected:
  // Answers IUnknown, the resource and base-texture interfaces and the kind's own interface with
  // one pointer, cast to the kind's interface, and adds a reference.
  HRESULT QueryAs(REFIID riid, const GUID& own, void** object) {
    if (!object) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDirect3DResource8 ||
        riid == IID_IDirect3DBaseTexture8 || riid == own) {
      *object = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ~TextureBase() override = default;
  ULONG refs_ = 1;
};

// Fills the same fields as Surface::GetDesc, without needing a wrapper.
void FillSurfaceDesc(const Level& level, D3DSURFACE_DESC* desc) {
  desc->Format = level.format;
  desc->Type = D3DRTYPE_SURFACE;
  desc->Usage = level.usage;
  desc->Pool = level.pool;
  desc->Size = static_cast<UINT>(level.size);
  desc->MultiSampleType = D3DMULTISAMPLE_NONE;
  desc->Width = level.width;
  desc->Height = level.height;
}

// The level wrappers of a texture or cube texture, [face * levelCount + level]; entries not
// made yet are null.
class SurfaceArray {
 public:
  // Entries start null so that the destructor can delete a partly filled array after BuildLevels
  // stops midway; count_ is set only on success, so a failed allocation deletes nothing.
  bool Allocate(size_t count) {
    items_ = AllocateArray<Surface*>(count);
    if (!items_) return false;
    std::fill_n(items_.get(), count, nullptr);
    count_ = count;
    return true;
  }
  Surface*& operator[](size_t i) { return items_[i]; }
  ~SurfaceArray() {
    // Deleting a null entry does nothing, so levels never wrapped are skipped.
    for (size_t i = 0; i < count_; ++i) delete items_[i];
  }

 private:
  std::unique_ptr<Surface*[]> items_;
  size_t count_ = 0;
};

class Texture2D final : public TextureBase<IDirect3DTexture8> {
 public:
  SurfaceArray surfaces;
  HRESULT QueryInterface(REFIID riid, void** object) override {
    return QueryAs(riid, IID_IDirect3DTexture8, object);
  }
  HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override {
    if (level >= levelCount || !desc) return D3DERR_INVALIDCALL;
    // Face 0 stands for all faces: BuildLevels gives every face the same format, usage, pool and
    // size per level.
    FillSurfaceDesc(*LevelAt(0, level), desc);
    return D3D_OK;
  }
  HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface8** surface) override {
    if (!surface) return D3DERR_INVALIDCALL;
    *surface = nullptr;
    if (level >= levelCount) return D3DERR_INVALIDCALL;
    // The texture's count is raised, which is the count the surface's own AddRef and Release use.
    AddRef();
    *surface = surfaces[level];
    return D3D_OK;
  }
  HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override {
    if (level >= levelCount) return D3DERR_INVALIDCALL;
    return surfaces[level]->LockRect(locked, rect, flags);
  }
  HRESULT UnlockRect(UINT level) override {
    if (level >= levelCount) return D3DERR_INVALIDCALL;
    return surfaces[level]->UnlockRect();
  }
};

class CubeTexture final : public TextureBase<IDirect3DCubeTexture8> {
 public:
  SurfaceArray surfaces;
  HRESULT QueryInterface(REFIID riid, void** object) override {
    return QueryAs(riid, IID_IDirect3DCubeTexture8, object);
  }
  HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override {
    if (level >= levelCount || !desc) return D3DERR_INVALIDCALL;
    FillSurfaceDesc(*LevelAt(0, level), desc);
    return D3D_OK;
  }
  HRESULT GetCubeMapSurface(D3DCUBEMAP_FACES face, UINT level,
                            IDirect3DSurface8** surface) override {
    if (!surface) return D3DERR_INVALIDCALL;
    *surface = nullptr;
    // The faces are numbered 0 to 5, so any value past the negative-Z face lies beyond the six
    // faces' wrappers.
    if (level >= levelCount || face > D3DCUBEMAP_FACE_NEGATIVE_Z) return D3DERR_INVALIDCALL;
    AddRef();
    *surface = surfaces[face * levelCount + level];
    return D3D_OK;
  }
  HRESULT LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect,
                   DWORD flags) override {
    if (level >= levelCount || face > D3DCUBEMAP_FACE_NEGATIVE_Z) return D3DERR_INVALIDCALL;
    return surfaces[face * levelCount + level]->LockRect(locked, rect, flags);
  }
  HRESULT UnlockRect(D3DCUBEMAP_FACES face, UINT level) override {
    if (level >= levelCount || face > D3DCUBEMAP_FACE_NEGATIVE_Z) return D3DERR_INVALIDCALL;
    return surfaces[face * levelCount + level]->UnlockRect();
  }
};

class VolumeTexture final : public TextureBase<IDirect3DVolumeTexture8> {
 public:
  std::unique_ptr<Volume*[]> volumes;  // entries not made yet are null
  HRESULT QueryInterface(REFIID riid, void** object) override {
    return QueryAs(riid, IID_IDirect3DVolumeTexture8, object);
  }
  HRESULT GetLevelDesc(UINT level, D3DVOLUME_DESC* desc) override {
    if (level >= levelCount || !desc) return D3DERR_INVALIDCALL;
    // The volume wrapper fills the description from its level, depth included.
    return volumes[level]->GetDesc(desc);
  }
  HRESULT GetVolumeLevel(UINT level, IDirect3DVolume8** volume) override {
    if (!volume) return D3DERR_INVALIDCALL;
    *volume = nullptr;
    if (level >= levelCount) return D3DERR_INVALIDCALL;
    AddRef();
    *volume = volumes[level];
    return D3D_OK;
  }
  HRESULT LockBox(UINT level, D3DLOCKED_BOX* locked, const D3DBOX* box, DWORD flags) override {
    if (level >= levelCount) return D3DERR_INVALIDCALL;
    return volumes[level]->LockBox(locked, box, flags);
  }
  HRESULT UnlockBox(UINT level) override {
    if (level >= levelCount) return D3DERR_INVALIDCALL;
    return volumes[level]->UnlockBox();
  }
  ~VolumeTexture() override {
    // volumes is null when BuildLevels failed before allocating it, and entries past the failure
    // point are null.
    for (UINT i = 0; volumes && i < levelCount; ++i) delete volumes[i];
  }
};

}  // namespace

TextureCore* CoreOf(IDirect3DBaseTexture8* texture) {
  // A cross-cast from the interface to TextureCore succeeds only for objects built on TextureBase,
  // so interfaces from elsewhere give null.
  return texture ? dynamic_cast<TextureCore*>(texture) : nullptr;
}

Level* LevelOf(IDirect3DSurface8* surface) {
  // Only Surface objects carry a level, so a surface made elsewhere gives null.
  Surface* s = surface ? dynamic_cast<Surface*>(surface) : nullptr;
  return s ? s->level() : nullptr;
}

namespace {

// Whether the device can hold a texture of this kind, size and level count, by its caps.
bool FitsCaps(const D3DCAPS8& caps, D3DRESOURCETYPE kind, UINT width, UINT height, UINT depth,
              UINT levels) {
  // Depth counts only for volumes; 2-D and cube textures are created with depth 1.
  const bool allPow2 =
      IsPow2(width) && IsPow2(height) && (kind != D3DRTYPE_VOLUMETEXTURE || IsPow2(depth));
  // These default bits are the 2-D texture's; volume and cube textures switch to their own caps
  // bits below.
  DWORD pow2Bit = D3DPTEXTURECAPS_POW2, mipBit = D3DPTEXTURECAPS_MIPMAP;
  if (kind == D3DRTYPE_VOLUMETEXTURE) {
    if (!(caps.TextureCaps & D3DPTEXTURECAPS_VOLUMEMAP)) return false;
    if (width > caps.MaxVolumeExtent || height > caps.MaxVolumeExtent ||
        depth > caps.MaxVolumeExtent)
      return false;
    pow2Bit = D3DPTEXTURECAPS_VOLUMEMAP_POW2;
    mipBit = D3DPTEXTURECAPS_MIPVOLUMEMAP;
  } else {
    if (width > caps.MaxTextureWidth || height > caps.MaxTextureHeight) return false;
    if (kind == D3DRTYPE_CUBETEXTURE) {
      if (!(caps.TextureCaps & D3DPTEXTURECAPS_CUBEMAP)) return false;
      pow2Bit = D3DPTEXTURECAPS_CUBEMAP_POW2;
      mipBit = D3DPTEXTURECAPS_MIPCUBEMAP;
    } else {
      if ((caps.TextureCaps & D3DPTEXTURECAPS_SQUAREONLY) && width != height) return false;
      // A ratio of 0 places no aspect limit.
      const DWORD ratio = caps.MaxTextureAspectRatio;
      // Compared by multiplying: dividing would let 4097 x 2 pass a ratio of 2048.
      if (ratio && (uint64_t{width} > uint64_t{height} * ratio ||
                    uint64_t{height} > uint64_t{width} * ratio))
        return false;
    }
  }
  // The power-of-two bit being set means sizes must be powers of two, unless the conditional case
  // below applies.
  if ((caps.TextureCaps & pow2Bit) && !allPow2) {
    // Conditional support: a single level of a 2-D texture may have any size.
    const bool conditional =
        kind == D3DRTYPE_TEXTURE && (caps.TextureCaps & D3DPTEXTURECAPS_NONPOW2CONDITIONAL);
    if (!conditional || levels != 1) return false;
  }
  // More than one level needs the kind's mipmap cap.
  return (caps.TextureCaps & mipBit) || levels <= 1;
}

// Usage, pool and format rules that hold whatever the device's caps.
bool ValidRequest(DWORD usage, D3DFORMAT format, D3DPOOL pool) {
  const DWORD knownUsage =
      D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL | D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC;
  // Any usage bit outside the four listed is refused.
  if (usage & ~knownUsage) return false;
  if (pool > D3DPOOL_SCRATCH) return false;
  const bool targets = (usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)) != 0;
  // Render targets and depth-stencil textures live only in the default pool.
  if (targets && pool != D3DPOOL_DEFAULT) return false;
  // Dynamic usage is refused in the managed pool and together with render-target or depth-stencil
  // usage.
  if ((usage & D3DUSAGE_DYNAMIC) && (pool == D3DPOOL_MANAGED || targets)) return false;
  LevelLayout probe;
  // A 1x1 layout probes whether the runtime can hold the format at all.
  return ComputeLayout(format, 1, 1, &probe);
}

// Gives every level its memory and its wrapper. E_OUTOFMEMORY (or the level's own refusal)
// leaves the texture partly built, for the caller to release.
HRESULT BuildLevels(TextureCore* core, UINT width, UINT height, UINT depth, Texture2D* texture,
                    CubeTexture* cube, VolumeTexture* volume) {
  // A cube holds 6 faces of levelCount levels each; other kinds have one face.
  const UINT count = core->faces * core->levelCount;
  core->levels = AllocateArray<Level>(count);
  if (!core->levels) return E_OUTOFMEMORY;
  // Which wrapper array is made follows the one non-null kind pointer; exactly one is passed.
  const bool wrappers = texture ? texture->surfaces.Allocate(count)
                        : cube  ? cube->surfaces.Allocate(count)
                                : (volume->volumes = AllocateArray<Volume*>(count)) != nullptr;
  if (!wrappers) return E_OUTOFMEMORY;
  // Null entries let ~VolumeTexture delete only the wrappers made before a failure.
  if (volume) std::fill_n(volume->volumes.get(), count, nullptr);
  const bool isVolume = core->kind == D3DRTYPE_VOLUMETEXTURE;
  for (UINT n = 0; n < count; ++n) {
    // Entry n is face n / levelCount, level n % levelCount: in a 3-level cube, n = 7 is face 2,
    // level 1.
    const UINT i = n % core->levelCount;
    Level& level = core->levels[n];
    level.format = core->format;
    level.type = isVolume ? D3DRTYPE_VOLUME : D3DRTYPE_SURFACE;
    level.usage = core->usage;
    level.pool = core->pool;
    // Each level halves and stops at 1: a 256 x 64 texture's level 7 is 2 x 1.
    level.width = std::max(1u, width >> i);
    level.height = std::max(1u, height >> i);
    level.depth = isVolume ? std::max(1u, depth >> i) : 1;
    // The rasteriser samples level 0 only (it does no mipmapping), so only that level keeps a
    // sampling copy.
    level.wantsSampling = i == 0 && core->kind == D3DRTYPE_TEXTURE &&
                          core->pool != D3DPOOL_SCRATCH && core->pool != D3DPOOL_SYSTEMMEM;
    // On failure the wrappers made so far stay in place and are freed when the caller releases the
    // texture.
    const HRESULT hr = level.Allocate();
    if (FAILED(hr)) return hr;
    if (volume) {
      volume->volumes[n] = NewObject<Volume>(core->device, &level, core);
      if (!volume->volumes[n]) return E_OUTOFMEMORY;
    } else {
      Surface*& s = texture ? texture->surfaces[n] : cube->surfaces[n];
      s = NewObject<Surface>(core->device, &level, core);
      if (!s) return E_OUTOFMEMORY;
    }
  }
  return D3D_OK;
}

}  // namespace

HRESULT CreateTextureObject(Device* device, D3DRESOURCETYPE kind, UINT width, UINT height,
                            UINT depth, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                            void** out) {
  if (!out) return D3DERR_INVALIDCALL;
  *out = nullptr;
  // A zero extent is refused for every kind, so 2-D and cube callers pass depth 1.
  if (width == 0 || height == 0 || depth == 0) return D3DERR_INVALIDCALL;
  if (!ValidRequest(usage, format, pool)) return D3DERR_INVALIDCALL;
  // Depth is left out unless the texture is a volume, so it cannot lengthen a 2-D chain.
  const UINT full = FullChain(width, height, kind == D3DRTYPE_VOLUMETEXTURE ? depth : 1);
  // A level count of 0 asks for the full chain: a 256 x 64 texture gets 9 levels.
  if (levels == 0) levels = full;
  if (levels > full) return D3DERR_INVALIDCALL;
  // Scratch resources never reach the device, so its limits do not apply to them. The limits
  // are the device's own caps, the ones GetDeviceCaps reports.
  if (pool != D3DPOOL_SCRATCH) {
    if (!FormatSupported(format, kind, usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)))
      return D3DERR_INVALIDCALL;
    if (!FitsCaps(device->Caps(), kind, width, height, depth, levels)) return D3DERR_INVALIDCALL;
  }

  // One of the three kind pointers is set, and core points at the same object.
  TextureCore* core = nullptr;
  Texture2D* texture = nullptr;
  CubeTexture* cube = nullptr;
  VolumeTexture* volume = nullptr;
  if (kind == D3DRTYPE_TEXTURE)
    core = texture = NewObject<Texture2D>();
  else if (kind == D3DRTYPE_CUBETEXTURE)
    core = cube = NewObject<CubeTexture>();
  else
    core = volume = NewObject<VolumeTexture>();
  if (!core) return E_OUTOFMEMORY;
  core->kind = kind;
  core->device = device;
  core->format = format;
  core->pool = pool;
  core->usage = usage;
  core->levelCount = levels;
  core->faces = kind == D3DRTYPE_CUBETEXTURE ? 6 : 1;
  // The internal reference is taken before the build, so the Release on failure drops it like any
  // other.
  device->AddInternalRef();
  const HRESULT hr = BuildLevels(core, width, height, depth, texture, cube, volume);
  if (FAILED(hr)) {
    // Release brings the count from 1 to 0, deleting the partial texture, its levels and wrappers,
    // then dropping the internal reference.
    core->AsBase()->Release();
    return hr;
  }
  // The pointer handed out is cast to the kind's own interface, the same one QueryAs gives.
  if (texture) *out = static_cast<IDirect3DTexture8*>(texture);
  if (cube) *out = static_cast<IDirect3DCubeTexture8*>(cube);
  if (volume) *out = static_cast<IDirect3DVolumeTexture8*>(volume);
  return D3D_OK;
}

HRESULT CreateImageSurfaceObject(Device* device, UINT width, UINT height, D3DFORMAT format,
                                 IDirect3DSurface8** out) {
  if (!out) return D3DERR_INVALIDCALL;
  *out = nullptr;
  // An image surface is a lone system-memory level: no usage, no sampling copy and no caps check.
  std::unique_ptr<Level> level = AllocateObject<Level>();
  if (!level) return E_OUTOFMEMORY;
  level->format = format;
  level->pool = D3DPOOL_SYSTEMMEM;
  level->width = width;
  level->height = height;
  HRESULT hr = level->Allocate();
  // On failure the unique_ptr frees the level and no device reference has been taken yet.
  if (FAILED(hr)) return hr;
  // Ownership of the level moves into the surface, whose constructor takes the internal device
  // reference.
  Surface* surface = NewObject<Surface>(device, std::move(level));
  if (!surface) return E_OUTOFMEMORY;
  *out = surface;
  return D3D_OK;
}

}  // namespace vellomir::d3d8
