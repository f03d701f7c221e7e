// The rules of the game and its three scenes: title, play and game over.
#include "game/scenes.h"

#include <cmath>

#include "game/bitmap_text.h"
#include "platform/api/win32.h"

namespace vellomir {
namespace {

constexpr D3DCOLOR kClearColor = 0xFFFFFFFF;  // opaque white
constexpr D3DCOLOR kOpaqueWhite = 0xFFFFFFFF;

constexpr int32_t kPlayerStartX = 285;
constexpr int32_t kPlayerStartY = 264;
constexpr int32_t kPlayerStep = 5;
constexpr int32_t kPlayerMaxX = 450;
constexpr int32_t kPlayerWidth = 188;
constexpr int32_t kPlayerHeight = 216;
constexpr int32_t kObjectWidth = 54;
constexpr int32_t kObjectHeight = 160;
constexpr int32_t kExplosionWidth = 245;
constexpr int32_t kExplosionHeight = 207;
constexpr int32_t kScreenWidth = 640;
constexpr int32_t kScreenHeight = 480;

// An object can only meet the player below this y, and lands above the next.
constexpr int32_t kCollisionTop = 104;
constexpr int32_t kLandingY = 400;
// The explosion's corner relative to the landed object's.
constexpr int32_t kExplosionOffsetX = -90;
constexpr int32_t kExplosionOffsetY = -140;
constexpr int32_t kExplosionSteps = 300;
constexpr int32_t kStepsPerPoint = 10;
constexpr int32_t kGameOverSteps = 300;

// Scales a generator result (0..32767) to [0, 1): the double nearest 1 / 32767.1.
constexpr double kRandomScale = 0.000030518416338339375;

constexpr float kScoreX = 0.0f, kScoreY = 0.0f;
constexpr float kFinalScoreX = 130.0f, kFinalScoreY = 250.0f;

// One picture of a frame: a texture slot, its source rectangle and where it goes.
struct Picture {
  int slot;
  int32_t width, height;
  int32_t x, y;
};

// A fresh place above the screen for a falling object.
void SpawnObject(FallingObject& object) {
  const double r1 = NextRandom();
  object.x = static_cast<int32_t>(std::trunc(r1 * kRandomScale * 601.0 + 10.0));
  const double r2 = NextRandom();
  object.y = static_cast<int32_t>(std::trunc(-20.0 - r2 * kRandomScale * 1003.0));
}

void StartGame(GameWorld& world) {
  world.scene = ScenePlaying;
  world.playerX = kPlayerStartX;
  world.playerY = kPlayerStartY;
  world.score = 0;
  world.scoreFrames = 0;
  for (int i = 0; i < kFallingObjectCount; ++i) {
    SpawnObject(world.objects[i]);
    world.explosions[i] = Explosion{};
  }
}

// One whole frame: clear, the pictures through the scene batch, the text through the text
// batch, present, and Reset when Present fails. False when there is no device to draw on.
bool DrawFrame(const FrameTarget& target, const Picture* pictures, int count, char* text,
               float textX, float textY) {
  IDirect3DDevice8* device = target.device;
  if (!target.direct3d || !device) return false;
  device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kClearColor, 1.0f, 0);
  device->BeginScene();
  const SceneResources* resources = target.resources;
  SpriteBatch* batch = resources ? resources->sceneBatch : nullptr;
  if (batch) {
    batch->Begin();
    for (int i = 0; i < count; ++i) {
      const Picture& p = pictures[i];
      const RECT source{0, 0, p.width, p.height};
      const Vec2 at{static_cast<float>(p.x), static_cast<float>(p.y)};
      batch->Draw(resources->Texture(p.slot), &source, nullptr, nullptr, 0.0f, &at, kOpaqueWhite);
    }
    batch->End();
  }
  if (text && resources)
    DrawBitmapText(resources->textBatch, resources->fontTexture, text, textX, textY);
  device->EndScene();
  if (FAILED(device->Present(nullptr, nullptr, nullptr, nullptr)))
    device->Reset(target.presentParameters);
  return true;
}

}  // namespace

GameWorld& World() {
  static GameWorld world;
  return world;
}

uint32_t& RandomState() {
  static uint32_t state = 1;
  return state;
}

int32_t NextRandom() {
  uint32_t& state = RandomState();
  state = state * 214013u + 2531011u;
  return static_cast<int32_t>((state >> 16) & 0x7FFF);
}

bool IsKeyDown(int virtualKey) { return (GetAsyncKeyState(virtualKey) & 0x8000) != 0; }

void InitGameState() {
  GameWorld& world = World();
  world = GameWorld{};
  world.scene = SceneTitle;
  world.playerX = kPlayerStartX;
  world.playerY = kPlayerStartY;
  // The start-up places differ from a new game's; the draws still advance the generator.
  for (FallingObject& object : world.objects) {
    const double r1 = NextRandom();
    object.x = static_cast<int32_t>(std::trunc(r1 * kRandomScale * 601.0 + 10.0));
    const double r2 = NextRandom();
    object.y = static_cast<int32_t>(std::trunc(-10.0 - r2 * kRandomScale * 1013.0));
  }
}

void TitleStep(const FrameTarget& target) {
  GameWorld& world = World();
  if (IsKeyDown(VK_RETURN)) StartGame(world);
  // The title is drawn also in the step that starts a game.
  const Picture title{TextureTitle, kScreenWidth, kScreenHeight, 0, 0};
  DrawFrame(target, &title, 1, nullptr, 0.0f, 0.0f);
}

void HandlePlayerInput() {
  GameWorld& world = World();
  if (IsKeyDown(VK_LEFT) && world.playerX > 0) world.playerX -= kPlayerStep;
  if (IsKeyDown(VK_RIGHT) && world.playerX < kPlayerMaxX) world.playerX += kPlayerStep;
}

bool DrawPlayScene(const FrameTarget& target) {
  const GameWorld& world = World();
  Picture pictures[1 + 2 * kFallingObjectCount];
  int count = 0;
  pictures[count++] = {TexturePlayer, kPlayerWidth, kPlayerHeight, world.playerX, world.playerY};
  for (int i = 0; i < kFallingObjectCount; ++i) {
    pictures[count++] = {TextureFallingObject, kObjectWidth, kObjectHeight, world.objects[i].x,
                         world.objects[i].y};
    const Explosion& e = world.explosions[i];
    if (e.timer > 0)
      pictures[count++] = {TextureExplosion, kExplosionWidth, kExplosionHeight, e.x, e.y};
  }
  char text[64];
  wsprintfA(text, "SCORE %d", world.score);
  return DrawFrame(target, pictures, count, text, kScoreX, kScoreY);
}

void PlayStep(const FrameTarget& target) {
  GameWorld& world = World();
  HandlePlayerInput();
  // The frame shows the objects where they were before this step moves them.
  DrawPlayScene(target);

  if (world.scoreFrames == kStepsPerPoint) {
    world.score += 1;
    world.scoreFrames = 0;
  }
  world.scoreFrames += 1;

  const int32_t px = world.playerX;
  for (int i = 0; i < kFallingObjectCount; ++i) {
    FallingObject& object = world.objects[i];
    Explosion& explosion = world.explosions[i];
    object.y += 1;
    // Only an object strictly inside the player's width ends the game; the remaining objects
    // still move in this step.
    if (object.y > kCollisionTop && px < object.x && object.x < px + kPlayerWidth &&
        px < object.x + kObjectWidth && object.x + kObjectWidth < px + kPlayerWidth) {
      world.scene = SceneGameOver;
      world.gameOverFrames = 0;
    }
    if (object.y > kLandingY) {
      explosion.x = object.x + kExplosionOffsetX;
      explosion.y = object.y + kExplosionOffsetY;
      explosion.timer = kExplosionSteps;
      SpawnObject(object);
    }
    if (explosion.timer > 0) explosion.timer -= 1;
  }
}

void GameOverStep(const FrameTarget& target) {
  GameWorld& world = World();
  world.gameOverFrames += 1;
  if (world.gameOverFrames > kGameOverSteps) world.scene = SceneTitle;
  const Picture gameOver{TextureGameOver, kScreenWidth, kScreenHeight, 0, 0};
  char text[64];
  wsprintfA(text, " YOUR SCORE IS %d", world.score);
  DrawFrame(target, &gameOver, 1, text, kFinalScoreX, kFinalScoreY);
}

}  // namespace vellomir
