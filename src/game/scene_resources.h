// The scene's textures, fixed device state, camera and sprite batches: set up once after the
// device exists, released at shutdown.
#pragma once

#include "math/math.h"
#include "platform/api/d3d8.h"
#include "platform/api/win32.h"
#include "sprite/sprite_batch.h"

namespace vellomir {

// Slots of the texture list.
enum SceneTexture : int {
  TexturePlayer = 0,
  TextureFallingObject = 1,
  TextureExplosion = 2,
  TextureTitle = 3,
  TextureGameOver = 4,
  kSceneTextureCount = 5,
};

// Everything the frames draw with. A texture that failed to load stays null (its pictures are
// missing from the frame); a sprite batch that could not be created stays null and nothing is
// drawn through it.
struct SceneResources {
  IDirect3DTexture8* fontTexture = nullptr;
  SpriteBatch* textBatch = nullptr;
  IDirect3DTexture8** textures = nullptr;  // kSceneTextureCount entries on the heap, or null
  SpriteBatch* sceneBatch = nullptr;
  D3DLIGHT8 light{};

  IDirect3DTexture8* Texture(int slot) const { return textures ? textures[slot] : nullptr; }
};

SceneResources& Scene();

// Loads the six pictures, fixes the device state, places the camera and creates both sprite
// batches. `direct3d` answers the format question; `deviceWindow` gives the projection's
// aspect ratio. No result is checked: what fails stays null.
void SetupScene(IDirect3D8* direct3d, IDirect3DDevice8* device, HWND deviceWindow);

// A8R8G8B8 when the adapter takes it as a render-target texture format; otherwise A4R4G4B4 for
// names containing ".DDS" (case-sensitive) and A1R5G5B5 for the rest.
D3DFORMAT ChooseTextureFormat(IDirect3D8* direct3d, const char* fileName);

// A grey directional light pointing along +y.
void SetupLight(D3DLIGHT8* light);
void SetupRenderStates(IDirect3DDevice8* device, HWND deviceWindow, const D3DLIGHT8& light);
void SetupCamera(IDirect3DDevice8* device, const Vec3& eye, const Vec3& at);

// Releases whatever SetupScene obtained; safe to call again, or without SetupScene.
void ReleaseScene();

}  // namespace vellomir
