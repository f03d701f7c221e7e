// The scenes of the game and their steps; FrameStep runs one step of the current scene. Each
// step updates the game state and draws one whole frame with what it is handed.
#pragma once

#include <cstdint>

#include "game/scene_resources.h"
#include "platform/api/d3d8.h"

namespace vellomir {

enum GameState : int32_t {
  SceneTitle = 0,
  ScenePlaying = 1,
  SceneGameOver = 2,
};

constexpr int kFallingObjectCount = 5;

// Window pixels, x to the right, y downward; a position is a picture's top-left corner.
struct FallingObject {
  int32_t x = 0;
  int32_t y = 0;
};
struct Explosion {
  int32_t x = 0;
  int32_t y = 0;
  int32_t timer = 0;  // steps left to show it
};

// The module-wide game state.
struct GameWorld {
  GameState scene = SceneTitle;
  int32_t playerX = 0;
  int32_t playerY = 0;
  FallingObject objects[kFallingObjectCount];
  Explosion explosions[kFallingObjectCount];  // explosion i belongs to object i
  int32_t score = 0;
  int32_t scoreFrames = 0;     // play steps since the last point
  int32_t gameOverFrames = 0;  // game-over steps so far
};

GameWorld& World();

// What a step draws with: the frame is drawn only when both Direct3D objects exist.
struct FrameTarget {
  IDirect3D8* direct3d = nullptr;
  IDirect3DDevice8* device = nullptr;
  D3DPRESENT_PARAMETERS* presentParameters = nullptr;  // for Reset after a failed Present
  const SceneResources* resources = nullptr;
};

// The pseudo-random generator: state = state * 214013 + 2531011 (mod 2^32); the result is bits
// 16-30 of the new state. The state is 1 at start-up and the game never reseeds it, so every
// run sees the same sequence.
int32_t NextRandom();
uint32_t& RandomState();

// True when the key is down now.
bool IsKeyDown(int virtualKey);

// The start-up state: title scene, player in the middle, the objects placed from the generator.
void InitGameState();

void TitleStep(const FrameTarget& target);
void PlayStep(const FrameTarget& target);
void GameOverStep(const FrameTarget& target);

// Left and right arrows move the player 5 pixels, within x 0..450.
void HandlePlayerInput();
// The playing field with the score; false when there is nothing to draw on.
bool DrawPlayScene(const FrameTarget& target);

}  // namespace vellomir
