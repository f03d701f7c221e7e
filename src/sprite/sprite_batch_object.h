// The sprite batch object behind CreateSpriteBatch. Callers use the SpriteBatch interface; this
// header is for code that extends the object, such as a test that watches which operations the
// batch calls on itself. Draw calls DrawWithMatrix, and DrawWithMatrix calls Begin and End,
// through the operation table, so an override of any of them takes part in every draw.
#pragma once

#include <cstdint>

#include "sprite/sprite_batch.h"

namespace vellomir {

class SpriteBatchObject : public SpriteBatch {
 public:
  // Takes a reference on the device and reads its caps; refCount starts at 1.
  explicit SpriteBatchObject(IDirect3DDevice8* device);

  HRESULT QueryInterface(REFIID riid, void** object) override;
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT GetDevice(IDirect3DDevice8** device) override;
  HRESULT Begin() override;
  HRESULT Draw(IDirect3DTexture8* texture, const RECT* sourceRect, const Vec2* scaling,
               const Vec2* rotationCentre, float rotation, const Vec2* translation,
               D3DCOLOR color) override;
  HRESULT DrawWithMatrix(IDirect3DTexture8* texture, const RECT* sourceRect,
                         const Matrix4* transform, D3DCOLOR color) override;
  HRESULT End() override;
  HRESULT DeviceLost() override;
  HRESULT DeviceReset() override;

  uint32_t refCount = 1;
  IDirect3DDevice8* device;
  uint32_t inBatch = 0;
  DWORD savedStateBlock = 0;    // the caller's state, captured at Begin, applied at End
  DWORD spriteStateBlock = 0;   // the sprite state, applied at Begin
  uint32_t canBlend = 0;        // source alpha and inverse source alpha blending available
  uint32_t pretransformed = 0;  // vertices go in screen pixels (SpriteVertexTL)

 protected:
  // Only Release destroys the object.
  virtual ~SpriteBatchObject();

 private:
  void RecordPass(int pass, DWORD* token);
};

}  // namespace vellomir
