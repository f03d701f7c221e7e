// Scene set-up against a device that writes down its calls: the loads and their formats, the
// fixed device state in its order, the projection and view, the light, and the release.
#include "game/scene_resources.h"

#include <gtest/gtest.h>

#include <cstring>

#include "game/shell.h"
#include "game_fakes.h"
#include "platform/runtime/win32/testing.h"

namespace {

namespace t = vellomir::platform::testing;
using namespace vellomir;
using game_fakes::Hex;
using game_fakes::Log;

// Builds the log entry the LoggingDevice writes for a render state, the state's enum number in
// decimal and its value through Hex, so the expected order below is compared as plain strings.
std::string RS(D3DRENDERSTATETYPE s, DWORD v) { return "RS " + std::to_string(s) + " " + Hex(v); }
// The stage is fixed at 0 because every texture stage state SetupScene sets is expected on stage
// 0.
std::string TSS(D3DTEXTURESTAGESTATETYPE s, DWORD v) {
  return "TSS 0 " + std::to_string(s) + " " + Hex(v);
}

// Compares all 64 bytes of the sixteen floats bit for bit, so -0.0 against 0.0 or a different
// rounding in the last bit counts as a difference; it relies on D3DMATRIX and Matrix4 sharing one
// layout.
bool SameMatrix(const D3DMATRIX& a, const Matrix4& b) { return std::memcmp(&a, &b, 64) == 0; }

// A CheckDeviceFormat result of exactly D3D_OK gives A8R8G8B8 whatever the name; any other result
// gives A4R4G4B4 when ".DDS" in capitals appears in the name, even before another suffix as in
// "a.DDS.bmp", and A1R5G5B5 otherwise.
TEST(ChooseTextureFormat, FollowsTheRenderTargetAnswerAndTheDdsSuffix) {
  Log log;
  game_fakes::FakeDirect3D direct3d(&log);
  struct Case {
    HRESULT answer;
    const char* name;
    D3DFORMAT want;
  } cases[] = {
      {D3D_OK, "texture/char.dds", D3DFMT_A8R8G8B8},
      {D3D_OK, "texture/title.bmp", D3DFMT_A8R8G8B8},
      // Only ".DDS" in capitals counts, so the game's own lower-case names get A1R5G5B5.
      {D3DERR_NOTAVAILABLE, "texture/char.dds", D3DFMT_A1R5G5B5},
      {D3DERR_NOTAVAILABLE, "texture/title.bmp", D3DFMT_A1R5G5B5},
      {D3DERR_NOTAVAILABLE, "TEXTURE/CHAR.DDS", D3DFMT_A4R4G4B4},
      {D3DERR_NOTAVAILABLE, "a.DDS.bmp", D3DFMT_A4R4G4B4},
      {S_FALSE, "a.DDS", D3DFMT_A4R4G4B4},  // only exactly 0 means yes
      {S_FALSE, "a.bmp", D3DFMT_A1R5G5B5},
  };
  for (const Case& c : cases) {
    // Cleared per case so each case proves that exactly one query was made.
    log.clear();
    direct3d.checkResult = c.answer;
    EXPECT_EQ(ChooseTextureFormat(&direct3d, c.name), c.want) << c.name << " " << c.answer;
    // The query never depends on the name: the name only chooses between the two fallbacks after
    // the answer.
    EXPECT_EQ(log, (Log{"CheckDeviceFormat 0 1 21 00000001 3 21"}));
  }
}

TEST(SceneResources, SetupFixesTheDeviceStateInOrderAndReleaseUndoesEverything) {
  t::ResetAll();
  t::SetHeadless(true);
  ResetShell();
  // SetupScene takes Shell().mainWindow, and its projection uses that window's 640x480 client
  // area, so the window must exist first.
  ASSERT_EQ(CreateMainWindow(640, 480), 1);
  Log log;
  game_fakes::FakeDirect3D direct3d(&log);
  game_fakes::LoggingDevice device(&log);

  // No picture can be loaded onto this device: every texture stays null.
  SetupScene(&direct3d, &device, Shell().mainWindow);
  const std::string check = "CheckDeviceFormat 0 1 21 00000001 3 21";
  // Six format queries come before the first device state, all with the same arguments.
  Log want(6, check);
  // The log is compared whole, so moving any SetRenderState, SetTextureStageState or SetTransform
  // call in SetupScene breaks this list.
  for (auto s : {RS(D3DRS_ZENABLE, 1),
                 RS(D3DRS_ZWRITEENABLE, 1),
                 RS(D3DRS_CULLMODE, 1),
                 std::string("Transform ") + std::to_string(D3DTS_PROJECTION),
                 TSS(D3DTSS_MIPFILTER, 2),
                 TSS(D3DTSS_MAGFILTER, 2),
                 TSS(D3DTSS_MINFILTER, 2),
                 RS(D3DRS_NORMALIZENORMALS, 1),
                 RS(D3DRS_SHADEMODE, 2),
                 RS(D3DRS_FOGENABLE, 1),
                 RS(D3DRS_FOGCOLOR, 0xFFFFFFFF),
                 RS(D3DRS_FOGTABLEMODE, 2),
                 RS(D3DRS_FOGDENSITY, 0x3951B717),
                 TSS(D3DTSS_COLOROP, 2),
                 TSS(D3DTSS_COLORARG1, 2),
                 TSS(D3DTSS_COLORARG2, 1),
                 RS(D3DRS_LIGHTING, 1),
                 RS(D3DRS_AMBIENT, 0x00404040),
                 RS(D3DRS_DITHERENABLE, 1),
                 RS(D3DRS_SPECULARENABLE, 1),
                 std::string("SetLight 0"),
                 std::string("LightEnable 0 1"),
                 RS(D3DRS_ALPHABLENDENABLE, 1),
                 std::string("Transform ") + std::to_string(D3DTS_VIEW)})
    want.push_back(s);
  EXPECT_EQ(log, want);

  // 85 degrees as the float 0x3FBDE44F, the client area's aspect, near 1 and far 10000.
  const float fov = 1.4835299f;
  uint32_t bits;
  std::memcpy(&bits, &fov, 4);
  // Checks that the literal rounds to exactly the float SetupScene uses, so the rebuilt projection
  // can match it bit for bit.
  EXPECT_EQ(bits, 0x3FBDE44Fu);
  Matrix4 projection, view;
  // The aspect 640 / 480 = 1.3333 comes from the client area of the window created above.
  BuildPerspectiveRightHanded(&projection, fov, 640.0f / 480.0f, 1.0f, 10000.0f);
  const Vec3 eye{0, 0, 0}, at{0, 0, 100}, up{0, 1, 0};
  BuildLookAtRightHanded(&view, &eye, &at, &up);
  // The fake device keeps the last matrix set for each transform state type.
  EXPECT_TRUE(SameMatrix(device.transforms[D3DTS_PROJECTION], projection));
  EXPECT_TRUE(SameMatrix(device.transforms[D3DTS_VIEW], view));

  const D3DLIGHT8& light = device.light;
  EXPECT_EQ(light.Type, D3DLIGHT_DIRECTIONAL);
  EXPECT_EQ(light.Diffuse.r, 0.5f);
  EXPECT_EQ(light.Diffuse.a, 0.0f);
  EXPECT_EQ(light.Ambient.g, 0.5f);
  EXPECT_EQ(light.Specular.r, 0.0f);
  EXPECT_EQ(light.Direction.x, 0.0f);
  EXPECT_EQ(light.Direction.y, 1.0f);
  EXPECT_EQ(light.Range, 0.0f);

  SceneResources& scene = Scene();
  EXPECT_EQ(scene.fontTexture, nullptr);
  ASSERT_NE(scene.textures, nullptr);
  // Every slot stays null because the fake device can load no picture.
  for (int slot = 0; slot < kSceneTextureCount; ++slot) EXPECT_EQ(scene.Texture(slot), nullptr);
  EXPECT_NE(scene.textBatch, nullptr);
  EXPECT_NE(scene.sceneBatch, nullptr);
  // The device starts with one reference, and each of the two batches holds one more.
  EXPECT_EQ(device.refs, 3u);  // one reference per sprite batch

  ReleaseScene();
  EXPECT_EQ(scene.textBatch, nullptr);
  EXPECT_EQ(scene.sceneBatch, nullptr);
  EXPECT_EQ(scene.textures, nullptr);
  // Releasing both batches drops the count back to the device's own reference.
  EXPECT_EQ(device.refs, 1u);
  // A second release must cope with members that are already null.
  ReleaseScene();  // nothing left to release
  t::ResetAll();
}

}  // namespace
