// Scene resources: the six pictures, the fixed device state every frame relies on, the camera
// and the two sprite batches.
#include "game/scene_resources.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "base/allocation.h"
#include "base/result_text.h"
#include "texture/image_file.h"
#include "texture/texture_from_file.h"

namespace vellomir {
namespace {

struct Picture {
  const char* fileName;
  D3DCOLOR colorKey;
};

constexpr Picture kFontPicture = {"texture/char.dds", 0xFF000000};  // black is transparent
constexpr Picture kScenePictures[kSceneTextureCount] = {
    {"texture/hito.dds", 0xFF000000},
    {"texture/nm.dds", 0xFFFFFF00},
    {"texture/bakuhatu.dds", 0xFFFFFFFF},
    // Alpha 0: matches the white of a 24-bit picture (a source without alpha reads the key
    // without it) but no entry of an 8-bit palette, whose entries are opaque.
    {"texture/title.bmp", 0x00FFFFFF},
    {"texture/gameover.bmp", 0x00FFFFFF},
};

constexpr UINT kSizeFromFile = 0xFFFFFFFF;
// The folder of the names above, relative to the working directory.
constexpr char kPictureFolder[] = "texture";

// 85 degrees, as the float with bits 0x3FBDE44F.
constexpr float kFieldOfViewY = 1.4835299f;
constexpr float kNearPlane = 1.0f;
constexpr float kFarPlane = 10000.0f;
constexpr float kFogDensity = 0.0002f;  // bits 0x3951B717

DWORD FloatBits(float f) {
  DWORD bits;
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}

D3DMATRIX ToD3DMatrix(const Matrix4& m) {
  D3DMATRIX out;
  static_assert(sizeof out == sizeof m);
  std::memcpy(&out, &m, sizeof out);
  return out;
}

// How a picture's load went, kept for the one report after all loads.
struct LoadOutcome {
  const char* fileName = nullptr;
  HRESULT result = D3D_OK;
  const char* openFailure = "";  // static text; empty when the file opened
};

IDirect3DTexture8* LoadPicture(IDirect3D8* direct3d, IDirect3DDevice8* device,
                               const Picture& picture, LoadOutcome* outcome) {
  IDirect3DTexture8* texture = nullptr;
  outcome->fileName = picture.fileName;
  outcome->result =
      LoadTextureFromFile(device, picture.fileName, kSizeFromFile, kSizeFromFile, 1, 0,
                          ChooseTextureFormat(direct3d, picture.fileName), D3DPOOL_MANAGED,
                          FilterNone, FilterNone, picture.colorKey, nullptr, nullptr, &texture);
  outcome->openFailure = FAILED(outcome->result) ? LastFileOpenFailure() : "";
  return texture;
}

// The absolute form of a name relative to the working directory, for messages; the name as it
// stands when the working directory cannot be read.
std::string AbsoluteName(const char* name) {
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(name, error);
  return error ? std::string(name) : absolute.lexically_normal().string();
}

// A picture that fails to load is simply missing from the frames; the player learns on stderr
// where it was looked for. A missing folder is one line rather than one per picture.
void ReportMissingPictures(const LoadOutcome* outcomes, int count) {
  bool anyMissing = false;
  for (int i = 0; i < count; ++i) anyMissing |= FAILED(outcomes[i].result);
  if (!anyMissing) return;
  try {
    const std::string folder = AbsoluteName(kPictureFolder);
    std::error_code error;
    if (!std::filesystem::is_directory(kPictureFolder, error)) {
      std::fprintf(stderr,
                   "vellomir: the pictures' folder %s is missing; the game runs without "
                   "pictures (start it in the folder that holds %s/)\n",
                   folder.c_str(), kPictureFolder);
      return;
    }
    for (int i = 0; i < count; ++i) {
      if (SUCCEEDED(outcomes[i].result)) continue;
      const std::string name = AbsoluteName(outcomes[i].fileName);
      std::fprintf(stderr, "vellomir: picture %s not loaded: %s\n", name.c_str(),
                   *outcomes[i].openFailure ? outcomes[i].openFailure
                                            : ResultText(outcomes[i].result).c_str());
    }
  } catch (...) {  // no memory for the names: the game goes on without the message
  }
}

template <class T>
void ReleaseAndClear(T*& object) {
  if (object) {
    object->Release();
    object = nullptr;
  }
}

}  // namespace

SceneResources& Scene() {
  static SceneResources scene;
  return scene;
}

D3DFORMAT ChooseTextureFormat(IDirect3D8* direct3d, const char* fileName) {
  HRESULT hr = direct3d ? direct3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_A8R8G8B8,
                                                      D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE,
                                                      D3DFMT_A8R8G8B8)
                        : D3DERR_NOTAVAILABLE;
  if (hr == D3D_OK) return D3DFMT_A8R8G8B8;
  return (fileName && std::strstr(fileName, ".DDS")) ? D3DFMT_A4R4G4B4 : D3DFMT_A1R5G5B5;
}

void SetupLight(D3DLIGHT8* light) {
  *light = D3DLIGHT8{};
  light->Type = D3DLIGHT_DIRECTIONAL;
  light->Diffuse = D3DCOLORVALUE{0.5f, 0.5f, 0.5f, 0.0f};
  light->Ambient = D3DCOLORVALUE{0.5f, 0.5f, 0.5f, 0.0f};
  const Vec3 down{0.0f, 1.0f, 0.0f};
  Vec3 direction;
  NormalizeVec3(&direction, &down);
  light->Direction = D3DVECTOR{direction.x, direction.y, direction.z};
}

void SetupRenderStates(IDirect3DDevice8* device, HWND deviceWindow, const D3DLIGHT8& light) {
  RECT client{};
  GetClientRect(deviceWindow, &client);
  device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
  device->SetRenderState(D3DRS_ZWRITEENABLE, 1);
  device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);

  Matrix4 projection;
  const float aspect = static_cast<float>(client.right) / static_cast<float>(client.bottom);
  BuildPerspectiveRightHanded(&projection, kFieldOfViewY, aspect, kNearPlane, kFarPlane);
  const D3DMATRIX projectionMatrix = ToD3DMatrix(projection);
  device->SetTransform(D3DTS_PROJECTION, &projectionMatrix);

  device->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_LINEAR);
  device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
  device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);

  device->SetRenderState(D3DRS_NORMALIZENORMALS, 1);
  device->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
  device->SetRenderState(D3DRS_FOGENABLE, 1);
  device->SetRenderState(D3DRS_FOGCOLOR, 0xFFFFFFFF);
  device->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_EXP2);
  device->SetRenderState(D3DRS_FOGDENSITY, FloatBits(kFogDensity));

  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_CURRENT);

  device->SetRenderState(D3DRS_LIGHTING, 1);
  device->SetRenderState(D3DRS_AMBIENT, 0x00404040);
  device->SetRenderState(D3DRS_DITHERENABLE, 1);
  device->SetRenderState(D3DRS_SPECULARENABLE, 1);

  device->SetLight(0, &light);
  device->LightEnable(0, TRUE);
  device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
}

void SetupCamera(IDirect3DDevice8* device, const Vec3& eye, const Vec3& at) {
  const Vec3 up{0.0f, 1.0f, 0.0f};
  Matrix4 view;
  BuildLookAtRightHanded(&view, &eye, &at, &up);
  const D3DMATRIX viewMatrix = ToD3DMatrix(view);
  device->SetTransform(D3DTS_VIEW, &viewMatrix);
}

void SetupScene(IDirect3D8* direct3d, IDirect3DDevice8* device, HWND deviceWindow) {
  SceneResources& scene = Scene();
  if (!device) return;
  LoadOutcome outcomes[1 + kSceneTextureCount];
  int loads = 0;
  scene.fontTexture = LoadPicture(direct3d, device, kFontPicture, &outcomes[loads++]);
  CreateSpriteBatch(device, &scene.textBatch);

  // The list lives on the heap, like the textures it points to; without it every picture is
  // simply missing.
  scene.textures = AllocateArray<IDirect3DTexture8*>(kSceneTextureCount).release();
  if (scene.textures) {
    for (int slot = 0; slot < kSceneTextureCount; ++slot) scene.textures[slot] = nullptr;
    for (int slot = 0; slot < kSceneTextureCount; ++slot)
      scene.textures[slot] =
          LoadPicture(direct3d, device, kScenePictures[slot], &outcomes[loads++]);
  }
  ReportMissingPictures(outcomes, loads);

  SetupLight(&scene.light);
  SetupRenderStates(device, deviceWindow, scene.light);
  SetupCamera(device, Vec3{0.0f, 0.0f, 0.0f}, Vec3{0.0f, 0.0f, 100.0f});

  CreateSpriteBatch(device, &scene.sceneBatch);
}

void ReleaseScene() {
  SceneResources& scene = Scene();
  ReleaseAndClear(scene.fontTexture);
  ReleaseAndClear(scene.textBatch);
  if (scene.textures) {
    for (int slot = 0; slot < kSceneTextureCount; ++slot) ReleaseAndClear(scene.textures[slot]);
    // The list came from AllocateArray; hand it back to the same kind of owner.
    std::unique_ptr<IDirect3DTexture8*[]>(scene.textures).reset();
    scene.textures = nullptr;
  }
  ReleaseAndClear(scene.sceneBatch);
}

}  // namespace vellomir
