// Whole frames of the game on the software device, headless: the pictures the build painted are
// loaded as the game loads them, and the presented pixels are compared with the pictures.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "blit/image_blitter.h"
#include "d3d8/testing.h"
#include "game/scene_resources.h"
#include "game/scenes.h"
#include "game/shell.h"
#include "platform/runtime/win32/testing.h"
#include "texture/loaded_image.h"
#include "texture/mapped_file.h"

namespace {

namespace t = vellomir::platform::testing;
namespace fs = std::filesystem;
using namespace vellomir;

// The game loads pictures by paths relative to the working directory, so SetUp changes into this
// folder and the screenshots are written below it.
const fs::path kBuildDir = VELLOMIR_BUILD_DIR;

// A picture file decoded to 0xAARRGGBB, row by row.
struct Argb {
  // A width of 0 with no pixels means the file could not be opened or read. At indexes row-major
  // and checks no bounds.
  uint32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;
  uint32_t At(uint32_t x, uint32_t y) const { return pixels[y * width + x]; }
};

// Maps the file, reads it with the game's image reader, then blits the whole image into a 32-bit
// A8R8G8B8 buffer. This lets paletted and DDS pictures be compared pixel by pixel with the frame.
Argb Decode(const fs::path& file) {
  Argb out;
  MappedFile mapped;
  if (FAILED(mapped.Open(file.c_str(), FALSE))) return out;
  LoadedImage image;
  if (FAILED(ReadImageFile(&image, mapped.view, mapped.size, nullptr))) return out;
  out.width = image.width;
  out.height = image.height;
  out.pixels.resize(size_t{out.width} * out.height);
  // The source covers the full image, from (0,0) to (width,height) at depth 0..1.
  ImageDesc source{image.bits, image.format, image.rowPitch, 0, {}, image.region, 0,
                   0,          image.palette};
  source.bounds = D3DBOX{0, 0, image.width, image.height, 0, 1};
  // The destination is tightly packed at 4 bytes per pixel and has the same bounds as the source,
  // so the blit copies one to one with no scaling.
  ImageDesc destination{out.pixels.data(),
                        D3DFMT_A8R8G8B8,
                        out.width * 4,
                        0,
                        source.bounds,
                        source.bounds,
                        0,
                        0,
                        nullptr};
  ImageBlitter blitter;
  // If the blit fails, the pixel buffer is emptied while width and height stay set.
  if (FAILED(blitter.Blit(destination, source, FilterPoint))) out.pixels.clear();
  mapped.Close();
  return out;
}

// Gives the largest absolute difference over the blue, green and red bytes, ignoring alpha (bits
// 24..31). For example, 0x102030 against 0x0F2230 gives max(0, 2, 1) = 2.
int ChannelDistance(uint32_t a, uint32_t b) {
  int worst = 0;
  for (int shift : {0, 8, 16})
    worst = std::max(worst, std::abs(static_cast<int>((a >> shift) & 0xFF) -
                                     static_cast<int>((b >> shift) & 0xFF)));
  return worst;
}

// A mask for the RGB bytes. It also serves as the colour key and as the white clear colour seen in
// the frames.
constexpr uint32_t kWhite = 0xFFFFFF;

class FrameTest : public ::testing::Test {
 protected:
  // The order matters. The pictures must exist, the working directory is saved so TearDown can
  // restore it, and the platform and Direct3D fakes are reset with a headless presenter, so
  // presented frames can be read back. The generator is seeded with 1 before InitGameState, so
  // object placement repeats from run to run.
  void SetUp() override {
    ASSERT_TRUE(fs::exists(kBuildDir / "texture" / "title.bmp")) << "pictures not painted";
    previous = fs::current_path();
    fs::current_path(kBuildDir);
    t::ResetAll();
    t::ResetDirect3D();
    t::SetHeadless(true);
    t::ForceHeadlessPresenter(true);
    ResetShell();
    RandomState() = 1;
    InitGameState();
  }
  // Shutdown runs while the Direct3D fakes still exist; only after that are the fakes reset and
  // the working directory restored.
  void TearDown() override {
    Shutdown();
    t::ResetDirect3D();
    t::ResetAll();
    fs::current_path(previous);
  }
  // Window, device and the six loads, as WinMain does them.
  void StartUp() {
    // An ASSERT failing here returns only from StartUp, not from the calling test.
    ASSERT_EQ(CreateMainWindow(640, 480), 1);
    ASSERT_EQ(InitDevice(640, 480, Shell().mainWindow), 1);
    SetupScene(Shell().direct3d, Shell().device, Shell().deviceWindow);
  }
  // Bundles the Direct3D object, the device, the present parameters and the scene resources, which
  // is what the step and draw functions take.
  FrameTarget Target() {
    return {Shell().direct3d, Shell().device, &Shell().presentParameters, &Scene()};
  }
  static const t::PresentedFrame& Frame() { return t::LastPresentedFrame(); }

  // Pixels of `picture` (within `cell`) where it is not `key` must show in the frame at
  // (x, y) + their offset within the cell, within `tolerance` per channel; the count of pixels
  // compared is returned.
  static int ExpectPictureAt(const Argb& picture, RECT cell, int x, int y, uint32_t key,
                             int tolerance, const char* what) {
    const t::PresentedFrame& frame = Frame();
    int compared = 0, wrong = 0;
    for (int py = cell.top; py < cell.bottom; ++py)
      for (int px = cell.left; px < cell.right; ++px) {
        // A frame position outside 640 by 480 is skipped, so a cell lying partly off screen can
        // still be compared.
        const int fx = x + px - cell.left, fy = y + py - cell.top;
        if (fx < 0 || fy < 0 || fx >= 640 || fy >= 480) continue;
        const uint32_t want = picture.At(px, py) & 0xFFFFFF;
        if (want == key) continue;
        ++compared;
        // Only the first five mismatches are reported one by one, but wrong counts all of them, so
        // the check below still fails on any mismatch.
        if (ChannelDistance(frame.At(fx, fy), want) > tolerance && wrong++ < 5)
          ADD_FAILURE() << what << ": frame (" << fx << "," << fy << ") " << std::hex
                        << frame.At(fx, fy) << " picture " << want;
      }
    EXPECT_EQ(wrong, 0) << what;
    return compared;
  }

  fs::path previous;
};

TEST_F(FrameTest, TitleFrameShowsTheTitlePictureOnWhite) {
  StartUp();
  // On this device, every scene texture slot must be filled and loaded as A8R8G8B8.
  for (int slot = 0; slot < kSceneTextureCount; ++slot) {
    ASSERT_NE(Scene().Texture(slot), nullptr) << slot;
    D3DSURFACE_DESC desc{};
    Scene().Texture(slot)->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8) << slot;
  }
  TitleStep(Target());
  const Argb title = Decode("texture/title.bmp");
  ASSERT_EQ(title.width, 640u);
  ASSERT_EQ(Frame().width, 640u);
  // Every pixel: the keyed white lets the white clear colour through, the rest is the picture.
  EXPECT_GT(ExpectPictureAt(title, {0, 0, 640, 480}, 0, 0, kWhite, 1, "title"), 50000);
  // Counts the positions where the picture is white and the frame is white too. More than 100000
  // of the 307200 pixels must pass.
  int white = 0;
  for (uint32_t y = 0; y < 480; ++y)
    for (uint32_t x = 0; x < 640; ++x)
      if ((title.At(x, y) & kWhite) == kWhite) white += (Frame().At(x, y) & kWhite) == kWhite;
  EXPECT_GT(white, 100000);
  t::WriteLastFrameToPng((kBuildDir / "screenshots" / "title.png").string());
}

TEST_F(FrameTest, PlayFrameShowsThePlayerAtItsPlaceAndTheScoreInItsCells) {
  StartUp();
  GameWorld& w = World();
  w.scene = ScenePlaying;
  w.playerX = 200;
  w.playerY = 264;
  // Objects 3 and 4 sit at (-100,-300), fully off screen, so they cannot overlap what is checked.
  const int objects[5][2] = {{20, 200}, {500, 60}, {560, 300}, {-100, -300}, {-100, -300}};
  for (int i = 0; i < 5; ++i) w.objects[i] = {objects[i][0], objects[i][1]};
  // Explosion 1 has a live timer of 100, so it is drawn at (390,40).
  w.explosions[1] = {390, 40, 100};
  w.score = 120;
  ASSERT_TRUE(DrawPlayScene(Target()));

  const Argb hito = Decode("texture/hito.dds"), nm = Decode("texture/nm.dds");
  const Argb explosion = Decode("texture/bakuhatu.dds"), sheet = Decode("texture/char.dds");
  // The player's picture is 188 by 216, is keyed on black, and is expected at the player's
  // position (200,264).
  EXPECT_GT(ExpectPictureAt(hito, {0, 0, 188, 216}, 200, 264, 0x000000, 1, "player"), 15000);
  // The player's black surroundings are keyed: the white clear colour shows there.
  EXPECT_EQ(Frame().At(202, 266) & kWhite, kWhite);
  // The falling object is 54 by 160 and is keyed on yellow, 0xFFFF00.
  EXPECT_GT(ExpectPictureAt(nm, {0, 0, 54, 160}, 20, 200, 0xFFFF00, 1, "object"), 3000);
  // Just inside the object's corner the keyed colour must let the white clear colour show.
  EXPECT_EQ(Frame().At(21, 201) & kWhite, kWhite);
  EXPECT_GT(ExpectPictureAt(explosion, {0, 0, 245, 207}, 390, 40, kWhite, 1, "explosion"), 20000);
  // "SCORE 120": S at 0, E at 80, the empty cell at 100, then 1 2 0.
  const struct {
    RECT cell;
    int x;
  } glyphs[] = {{{100, 30, 120, 60}, 0},
                {{80, 0, 100, 30}, 80},
                {{20, 60, 40, 90}, 120},
                {{40, 60, 60, 90}, 140},
                {{0, 60, 20, 90}, 160}};
  for (const auto& g : glyphs)
    EXPECT_GT(ExpectPictureAt(sheet, g.cell, g.x, 0, 0x000000, 1, "score glyph"), 100);
  // The blank cell between "SCORE" and "120" covers x 100..119 in the top 30 rows and must stay
  // white.
  for (int y = 0; y < 30; ++y)
    for (int x = 100; x < 120; ++x) ASSERT_EQ(Frame().At(x, y) & kWhite, kWhite) << x << "," << y;
  t::WriteLastFrameToPng((kBuildDir / "screenshots" / "play-positions.png").string());
}

TEST_F(FrameTest, GameOverFrameWritesTheScoreFrom150By250) {
  StartUp();
  World().scene = SceneGameOver;
  World().score = 42;
  GameOverStep(Target());
  const Argb gameOver = Decode("texture/gameover.bmp"), sheet = Decode("texture/char.dds");
  // The 8-bit picture is not keyed: its white stays white and the rest shows as painted
  // (away from the score band).
  EXPECT_GT(ExpectPictureAt(gameOver, {0, 290, 640, 480}, 0, 290, kWhite, 1, "game over"), 10000);
  // " YOUR SCORE IS 42": the cell at 130 stays empty, Y at 150, 4 at 430 and 2 at 450.
  for (int y = 250; y < 280; ++y)
    for (int x = 130; x < 150; ++x) ASSERT_EQ(Frame().At(x, y) & kWhite, kWhite);
  EXPECT_GT(ExpectPictureAt(sheet, {220, 30, 240, 60}, 150, 250, 0, 1, "Y"), 100);
  // Each glyph takes 20 pixels: the 4 is the sixteenth of 17 characters at 130 + 15 * 20 = 430, so
  // the 2 lands at 450.
  EXPECT_GT(ExpectPictureAt(sheet, {80, 60, 100, 90}, 430, 250, 0, 1, "4"), 100);
  EXPECT_GT(ExpectPictureAt(sheet, {40, 60, 60, 90}, 450, 250, 0, 1, "2"), 100);
  t::WriteLastFrameToPng((kBuildDir / "screenshots" / "gameover.png").string());
}

TEST_F(FrameTest, WithoutRenderTargetA8R8G8B8EveryPictureLoadsAsA1R5G5B5AndStillDraws) {
  // The fake now reports A8R8G8B8 unsupported as a render-target texture, and every load is
  // expected to fall back to A1R5G5B5.
  t::SetFormatSupport(D3DFMT_A8R8G8B8, D3DRTYPE_TEXTURE, D3DUSAGE_RENDERTARGET, false);
  StartUp();
  ASSERT_NE(Scene().fontTexture, nullptr);
  D3DSURFACE_DESC desc{};
  Scene().fontTexture->GetLevelDesc(0, &desc);
  EXPECT_EQ(desc.Format, D3DFMT_A1R5G5B5);
  for (int slot = 0; slot < kSceneTextureCount; ++slot) {
    ASSERT_NE(Scene().Texture(slot), nullptr) << slot;
    Scene().Texture(slot)->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Format, D3DFMT_A1R5G5B5) << slot;
  }
  TitleStep(Target());
  // Five bits per channel: within 8 of the picture.
  EXPECT_GT(ExpectPictureAt(Decode("texture/title.bmp"), {0, 0, 640, 480}, 0, 0, kWhite, 9,
                            "title in A1R5G5B5"),
            50000);
  World().scene = SceneGameOver;
  World().score = 7;
  // " YOUR SCORE IS 7" puts the 7 in the sixteenth cell, at 430. Its cell on the sheet is
  // (140,60).
  GameOverStep(Target());
  EXPECT_GT(ExpectPictureAt(Decode("texture/char.dds"), {140, 60, 160, 90}, 430, 250, 0, 9,
                            "7 in A1R5G5B5"),
            100);
}

// Started where there is no texture/ folder: no picture, frames still presented, and one line
// on stderr that names the folder looked in, absolute.
TEST_F(FrameTest, MissingPictureFolderIsNamedOnceAndTheGameRuns) {
  // The process id keeps concurrent runs apart. Any leftover folder from an earlier run is removed
  // first.
  const fs::path sandbox =
      fs::temp_directory_path() / ("vellomir-bare-" + std::to_string(getpid()));
  fs::remove_all(sandbox);
  fs::create_directories(sandbox);
  fs::current_path(sandbox);
  ::testing::internal::CaptureStderr();
  StartUp();
  const std::string err = ::testing::internal::GetCapturedStderr();
  // Exactly one newline in stderr means exactly one line was written.
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  // rfind with start 0 returns 0 only when the captured text begins with this message.
  EXPECT_EQ(
      err.rfind("vellomir: the pictures' folder " + (sandbox / "texture").string() + " is missing",
                0),
      0u)
      << err;
  EXPECT_EQ(Scene().fontTexture, nullptr);
  // Without pictures, a title step must still present exactly one frame.
  const uint32_t before = t::PresentCount();
  TitleStep(Target());
  EXPECT_EQ(t::PresentCount(), before + 1);
  Shutdown();
  // The working directory is moved out of the sandbox before the sandbox is deleted.
  fs::current_path(previous);
  fs::remove_all(sandbox);
}

TEST_F(FrameTest, MissingFallingObjectPictureLeavesTheGameRunningWithoutIt) {
  const fs::path sandbox = fs::temp_directory_path() / ("vellomir-nm-" + std::to_string(getpid()));
  fs::remove_all(sandbox);
  fs::create_directories(sandbox / "texture");
  // Every picture is copied except nm.dds, the falling object.
  for (const char* name : {"char.dds", "hito.dds", "bakuhatu.dds", "title.bmp", "gameover.bmp"})
    fs::copy_file(kBuildDir / "texture" / name, sandbox / "texture" / name);
  fs::current_path(sandbox);
  ::testing::internal::CaptureStderr();
  StartUp();
  // The whole of stderr must be this one line, naming the absolute path and the system's error
  // text.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "vellomir: picture " + (sandbox / "texture" / "nm.dds").string() +
                " not loaded: No such file or directory\n");
  EXPECT_EQ(Scene().Texture(TextureFallingObject), nullptr);
  EXPECT_NE(Scene().Texture(TexturePlayer), nullptr);
  EXPECT_NE(Scene().fontTexture, nullptr);

  // Holding Enter for one title step starts play. The key is released before the play steps, so
  // the player does not move.
  t::SetKeyDown(VK_RETURN, true);
  TitleStep(Target());
  t::SetKeyDown(VK_RETURN, false);
  ASSERT_EQ(World().scene, ScenePlaying);
  World().objects[0] = {20, 200};
  const uint32_t before = t::PresentCount();
  for (int i = 0; i < 30; ++i) PlayStep(Target());
  // Each play step presents one frame, even though the object's picture is missing.
  EXPECT_EQ(t::PresentCount(), before + 30);
  // The last frame drew object 0 at y 229: nothing of it shows, the player does.
  for (int y = 229; y < 389; y += 7)
    for (int x = 20; x < 74; x += 5) ASSERT_EQ(Frame().At(x, y) & kWhite, kWhite);
  EXPECT_GT(ExpectPictureAt(Decode("texture/hito.dds"), {0, 0, 188, 216}, World().playerX, 264, 0,
                            1, "player"),
            15000);
  Shutdown();
  fs::current_path(previous);
  fs::remove_all(sandbox);
}

TEST_F(FrameTest, ScreenshotsOfAWholeGame) {
  StartUp();
  const fs::path shots = kBuildDir / "screenshots";
  fs::create_directories(shots);
  // Time is faked: each FrameStep below advances 17 ms, and the start value of 1000 only gives the
  // clock a starting point.
  t::SetFakeTime(1000);
  FrameStep();
  ASSERT_TRUE(t::WriteLastFrameToPng((shots / "1-title.png").string()));
  // Enter starts the first game. The player dodges what comes down near it until the play
  // screenshot is taken, then walks under the next object.
  t::SetKeyDown(VK_RETURN, true);
  t::AdvanceFakeTime(17);
  FrameStep();
  t::SetKeyDown(VK_RETURN, false);
  ASSERT_EQ(World().scene, ScenePlaying);
  int steps = 0;
  bool shot = false;
  // The 5000-step cap keeps the loop finite if the player is never hit.
  while (World().scene == ScenePlaying && steps < 5000) {
    const GameWorld& w = World();
    // 94 is half of the player's 188-pixel width.
    const int centre = w.playerX + 94;
    int lowest = -1;
    // Picks the object furthest down among those above y -100. With none, lowest stays -1 and no
    // key is pressed.
    for (int i = 0; i < kFallingObjectCount; ++i)
      if (w.objects[i].y > -100 && (lowest < 0 || w.objects[i].y > w.objects[lowest].y)) lowest = i;
    bool left = false, right = false;
    if (lowest >= 0) {
      // 27 is half of the object's 54-pixel width.
      const int x = w.objects[lowest].x + 27;
      const bool near = std::abs(x - centre) < 140;
      // Before the screenshot, the player steps away from an object whose centre is within 140 of
      // its own. After it, the player steps toward the object, so a collision ends the game.
      if (!shot && near) (x > centre ? left : right) = true;
      if (shot) (x > centre ? right : left) = true;
    }
    t::SetKeyDown(VK_LEFT, left);
    t::SetKeyDown(VK_RIGHT, right);
    t::AdvanceFakeTime(17);
    FrameStep();
    ++steps;
    int exploding = 0;
    for (const Explosion& e : World().explosions) exploding += e.timer > 0;
    // The play screenshot waits until the score is at least 30 and two explosions are live, and
    // the game must still be in play.
    if (!shot && World().score >= 30 && exploding >= 2 && World().scene == ScenePlaying) {
      ASSERT_TRUE(t::WriteLastFrameToPng((shots / "2-play.png").string()));
      shot = true;
    }
  }
  EXPECT_TRUE(shot);
  ASSERT_EQ(World().scene, SceneGameOver) << "no collision in " << steps << " steps";
  // Thirty more steps show the game-over scene before its screenshot.
  for (int i = 0; i < 30; ++i) {
    t::AdvanceFakeTime(17);
    FrameStep();
  }
  ASSERT_TRUE(t::WriteLastFrameToPng((shots / "3-gameover.png").string()));
}

}  // namespace
