// Fixed-function state (transforms, viewport, lights, render and texture stage states, the
// stage textures, vertex shader and stream) and state blocks: recorded between
// BeginStateBlock and EndStateBlock, captured and applied by token.
#include "base/allocation.h"
#include "d3d8/runtime.h"

namespace vellomir::d3d8 {

// A state block holds counted references on its captured textures and stream. Destroying it,
// including through DeleteStateBlock, releases them.
StateBlock::~StateBlock() {
  for (auto*& t : textures) SetReference<IDirect3DBaseTexture8>(t, nullptr);
  SetReference<IDirect3DVertexBuffer8>(stream, nullptr);
}

// The stage's mask bit marks it so that Apply and Capture touch only the stages that were set;
// SetReference swaps the counted reference.
void StateBlock::SetTexture(DWORD stage, IDirect3DBaseTexture8* texture) {
  textureMask.set(stage);
  SetReference(textures[stage], texture);
}

void StateBlock::SetStream(IDirect3DVertexBuffer8* buffer, UINT stride) {
  hasStream = true;
  SetReference(stream, buffer);
  streamStride = stride;
}

// Maps a transform type to its index in the transforms arrays: world 0, view 1, projection 2, and
// texture transforms 3 to 10. For example, D3DTS_TEXTURE2 maps to 5. Any other value gives -1,
// which every caller rejects.
int Device::TransformSlot(DWORD state) {
  switch (state) {
    case D3DTS_WORLD: return 0;
    case D3DTS_VIEW: return 1;
    case D3DTS_PROJECTION: return 2;
    default:
      if (state >= D3DTS_TEXTURE0 && state <= D3DTS_TEXTURE7)
        return 3 + static_cast<int>(state - D3DTS_TEXTURE0);
      return -1;
  }
}

// While a block is recording, setters write only into the block and set its mask bit, and the
// device state stays unchanged. The same pattern holds for every setter below.
HRESULT Device::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
  int slot = TransformSlot(state);
  if (slot < 0 || !matrix) return D3DERR_INVALIDCALL;
  if (recording_) {
    recording_->transformMask.set(slot);
    recording_->transforms[slot] = *matrix;
  } else {
    transforms_[slot] = *matrix;
  }
  return D3D_OK;
}

// Getters always read the device state, so values set during a recording do not show until the
// block is applied.
HRESULT Device::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) {
  int slot = TransformSlot(state);
  if (slot < 0 || !matrix) return D3DERR_INVALIDCALL;
  *matrix = transforms_[slot];
  return D3D_OK;
}

// The 64-bit sums stop a large X plus Width from wrapping past the back-buffer check. The depth
// test is written negated so that a NaN MinZ or MaxZ, which fails every comparison, is rejected.
HRESULT Device::SetViewport(const D3DVIEWPORT8* viewport) {
  if (!viewport) return D3DERR_INVALIDCALL;
  if (viewport->Width == 0 || viewport->Height == 0 ||
      uint64_t{viewport->X} + viewport->Width > params_.BackBufferWidth ||
      uint64_t{viewport->Y} + viewport->Height > params_.BackBufferHeight ||
      !(viewport->MinZ >= 0.0f && viewport->MaxZ <= 1.0f && viewport->MinZ <= viewport->MaxZ))
    return D3DERR_INVALIDCALL;
  if (recording_) {
    recording_->hasViewport = true;
    recording_->viewport = *viewport;
  } else {
    viewport_ = *viewport;
  }
  return D3D_OK;
}

HRESULT Device::GetViewport(D3DVIEWPORT8* viewport) {
  if (!viewport) return D3DERR_INVALIDCALL;
  *viewport = viewport_;
  return D3D_OK;
}

// Only point, spot and directional types are accepted; any other Type value is rejected. FindOrAdd
// either overwrites the entry at this index or creates it.
HRESULT Device::SetLight(DWORD index, const D3DLIGHT8* light) {
  if (!light || light->Type < D3DLIGHT_POINT || light->Type > D3DLIGHT_DIRECTIONAL)
    return D3DERR_INVALIDCALL;
  D3DLIGHT8* slot = (recording_ ? recording_->lights : lights_).FindOrAdd(index);
  if (!slot) return E_OUTOFMEMORY;
  *slot = *light;
  return D3D_OK;
}

HRESULT Device::GetLight(DWORD index, D3DLIGHT8* light) {
  const D3DLIGHT8* found = lights_.Find(index);
  if (!light || !found) return D3DERR_INVALIDCALL;
  *light = *found;
  return D3D_OK;
}

// While recording, only the enable flag is stored and no default light is made. That happens when
// the block is applied, because Apply calls back into this method.
HRESULT Device::LightEnable(DWORD index, BOOL enable) {
  if (recording_) {
    BOOL* slot = recording_->lightEnables.FindOrAdd(index);
    if (!slot) return E_OUTOFMEMORY;
    *slot = enable ? TRUE : FALSE;
    return D3D_OK;
  }
  // Enabling a light that was never set gives it the default light, as drivers do. Both
  // entries are made before either is filled, so running out of memory changes nothing.
  const bool known = lights_.Find(index) != nullptr;
  D3DLIGHT8* light = lights_.FindOrAdd(index);
  if (!light) return E_OUTOFMEMORY;
  BOOL* slot = lightEnables_.FindOrAdd(index);
  if (!slot) {
    // This rollback removes the light entry that was just added, so the failed call leaves the
    // light table as it was.
    if (!known) lights_.Erase(index);
    return E_OUTOFMEMORY;
  }
  if (!known) {
    *light = D3DLIGHT8{};
    light->Type = D3DLIGHT_DIRECTIONAL;
    light->Diffuse = {1.0f, 1.0f, 1.0f, 0.0f};
    light->Direction = {0.0f, 0.0f, 1.0f};
  }
  *slot = enable ? TRUE : FALSE;
  return D3D_OK;
}

// The light itself must exist. A light set with SetLight but never enabled has no enable entry and
// reads as FALSE.
HRESULT Device::GetLightEnable(DWORD index, BOOL* enable) {
  if (!enable || !lights_.Find(index)) return D3DERR_INVALIDCALL;
  const BOOL* on = lightEnables_.Find(index);
  *enable = on ? *on : FALSE;
  return D3D_OK;
}

// Index 0 is not a state and is always rejected.
HRESULT Device::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
  if (state == 0 || state >= D3DRS_STATE_COUNT) return D3DERR_INVALIDCALL;
  if (recording_) {
    recording_->renderMask.set(state);
    recording_->render[state] = value;
  } else {
    render_[state] = value;
  }
  return D3D_OK;
}

HRESULT Device::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) {
  if (state == 0 || state >= D3DRS_STATE_COUNT || !value) return D3DERR_INVALIDCALL;
  *value = render_[state];
  return D3D_OK;
}

// State blocks cannot be nested; only one recording exists at a time.
HRESULT Device::BeginStateBlock() {
  if (recording_) return D3DERR_INVALIDCALL;
  recording_ = AllocateObject<StateBlock>();
  return recording_ ? D3D_OK : E_OUTOFMEMORY;
}

HRESULT Device::EndStateBlock(DWORD* token) {
  if (!recording_ || !token) return D3DERR_INVALIDCALL;
  // The recording ends either way; out of memory, no block is made and no token handed out.
  std::unique_ptr<StateBlock> recorded = std::move(recording_);
  std::unique_ptr<StateBlock>* slot = blocks_.FindOrAdd(nextToken_);
  if (!slot) return E_OUTOFMEMORY;
  *slot = std::move(recorded);
  *token = nextToken_++;
  return D3D_OK;
}

// Only entries whose mask bit or presence flag is set are copied, so a block overrides just what
// was recorded. Applying a block is refused while another recording is in progress.
HRESULT Device::ApplyStateBlock(DWORD token) {
  const std::unique_ptr<StateBlock>* found = blocks_.Find(token);
  if (recording_ || !found) return D3DERR_INVALIDCALL;
  const StateBlock& b = **found;
  for (UINT s = 1; s < D3DRS_STATE_COUNT; ++s)
    if (b.renderMask.test(s)) render_[s] = b.render[s];
  for (UINT st = 0; st < D3D_TEXTURE_STAGES; ++st)
    for (UINT s = 0; s < D3DTSS_STATE_COUNT; ++s)
      if (b.stageMask[st].test(s)) stage_[st][s] = b.stage[st][s];
  for (int slot = 0; slot < kTransformSlots; ++slot)
    if (b.transformMask.test(slot)) transforms_[slot] = b.transforms[slot];
  // Out of memory, a light that did not exist yet stays missing; the block stays valid.
  for (const auto& entry : b.lights)
    if (D3DLIGHT8* light = lights_.FindOrAdd(entry.key)) *light = entry.value;
  // Because recording_ is null here, this call takes the device path. Enabling a light that was
  // never set therefore creates the default directional light.
  for (const auto& entry : b.lightEnables) LightEnable(entry.key, entry.value);
  for (UINT st = 0; st < D3D_TEXTURE_STAGES; ++st)
    if (b.textureMask.test(st)) SetReference(textures_[st], b.textures[st]);
  if (b.hasVertexShader) vertexShader_ = b.vertexShader;
  if (b.hasStream) {
    SetReference(stream_, b.stream);
    streamStride_ = b.streamStride;
  }
  if (b.hasViewport) viewport_ = b.viewport;
  return D3D_OK;
}

// Captures refresh the same set of entries that was recorded from the current device state; the
// masks themselves never grow.
HRESULT Device::CaptureStateBlock(DWORD token) {
  std::unique_ptr<StateBlock>* found = blocks_.Find(token);
  if (recording_ || !found) return D3DERR_INVALIDCALL;
  StateBlock& b = **found;
  for (UINT s = 1; s < D3DRS_STATE_COUNT; ++s)
    if (b.renderMask.test(s)) b.render[s] = render_[s];
  for (UINT st = 0; st < D3D_TEXTURE_STAGES; ++st)
    for (UINT s = 0; s < D3DTSS_STATE_COUNT; ++s)
      if (b.stageMask[st].test(s)) b.stage[st][s] = stage_[st][s];
  for (int slot = 0; slot < kTransformSlots; ++slot)
    if (b.transformMask.test(slot)) b.transforms[slot] = transforms_[slot];
  // An index is used rather than an iterator because EraseAt shifts the later entries down. After
  // an erase, i stays where it is.
  for (size_t i = 0; i < b.lights.size();) {
    auto& entry = b.lights.begin()[i];
    if (const D3DLIGHT8* current = lights_.Find(entry.key)) {
      entry.value = *current;
      ++i;
    } else {
      b.lights.EraseAt(i);  // nothing to restore for a light that does not exist
    }
  }
  // An index with no enable entry on the device is captured as disabled.
  for (auto& entry : b.lightEnables) {
    const BOOL* current = lightEnables_.Find(entry.key);
    entry.value = current ? *current : FALSE;
  }
  for (UINT st = 0; st < D3D_TEXTURE_STAGES; ++st)
    if (b.textureMask.test(st)) b.SetTexture(st, textures_[st]);
  if (b.hasVertexShader) b.vertexShader = vertexShader_;
  if (b.hasStream) b.SetStream(stream_, streamStride_);
  if (b.hasViewport) b.viewport = viewport_;
  return D3D_OK;
}

HRESULT Device::DeleteStateBlock(DWORD token) {
  if (recording_ || !blocks_.Erase(token)) return D3DERR_INVALIDCALL;
  return D3D_OK;
}

// The returned texture carries an added reference, which the caller must release.
HRESULT Device::GetTexture(DWORD stage, IDirect3DBaseTexture8** texture) {
  if (stage >= D3D_TEXTURE_STAGES || !texture) return D3DERR_INVALIDCALL;
  *texture = textures_[stage];
  if (*texture) (*texture)->AddRef();
  return D3D_OK;
}

// A null texture is always accepted and unbinds the stage.
HRESULT Device::SetTexture(DWORD stage, IDirect3DBaseTexture8* texture) {
  if (stage >= D3D_TEXTURE_STAGES) return D3DERR_INVALIDCALL;
  if (texture) {
    TextureCore* core = CoreOf(texture);
    // Only textures of this device in memory it can read can be sampled.
    if (!core || core->device != this || core->pool == D3DPOOL_SCRATCH ||
        core->pool == D3DPOOL_SYSTEMMEM)
      return D3DERR_INVALIDCALL;
  }
  if (recording_)
    recording_->SetTexture(stage, texture);
  else
    SetReference(textures_[stage], texture);
  return D3D_OK;
}

HRESULT Device::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) {
  if (stage >= D3D_TEXTURE_STAGES || type == 0 || type >= D3DTSS_STATE_COUNT || !value)
    return D3DERR_INVALIDCALL;
  *value = stage_[stage][type];
  return D3D_OK;
}

HRESULT Device::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
  if (stage >= D3D_TEXTURE_STAGES || type == 0 || type >= D3DTSS_STATE_COUNT)
    return D3DERR_INVALIDCALL;
  if (recording_) {
    recording_->stageMask[stage].set(type);
    recording_->stage[stage][type] = value;
  } else {
    stage_[stage][type] = value;
  }
  return D3D_OK;
}

// The handle is stored without any check; drawing decides what it means.
HRESULT Device::SetVertexShader(DWORD handle) {
  if (recording_) {
    recording_->hasVertexShader = true;
    recording_->vertexShader = handle;
  } else {
    vertexShader_ = handle;
  }
  return D3D_OK;
}

HRESULT Device::GetVertexShader(DWORD* handle) {
  if (!handle) return D3DERR_INVALIDCALL;
  *handle = vertexShader_;
  return D3D_OK;
}

// Only stream 0 exists, matching MaxStreams 1 in the default caps. The stride is stored without a
// range check.
HRESULT Device::SetStreamSource(UINT stream, IDirect3DVertexBuffer8* buffer, UINT stride) {
  if (stream != 0) return D3DERR_INVALIDCALL;  // one stream
  if (recording_)
    recording_->SetStream(buffer, stride);
  else {
    SetReference(stream_, buffer);
    streamStride_ = stride;
  }
  return D3D_OK;
}

// A non-null buffer is returned with an added reference.
HRESULT Device::GetStreamSource(UINT stream, IDirect3DVertexBuffer8** buffer, UINT* stride) {
  if (stream != 0 || !buffer || !stride) return D3DERR_INVALIDCALL;
  *buffer = stream_;
  if (stream_) stream_->AddRef();
  *stride = streamStride_;
  return D3D_OK;
}

}  // namespace vellomir::d3d8
