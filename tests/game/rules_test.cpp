// The rules of the game, step by step, and the calls that draw each scene's frame: headless,
// with scripted keys, stand-in batches and a device that writes down what it is asked.
#include <gtest/gtest.h>

#include <cmath>

#include "game/scenes.h"
#include "game_fakes.h"
#include "platform/runtime/win32/testing.h"

namespace {

namespace t = vellomir::platform::testing;
using namespace vellomir;
using game_fakes::Log;

// The generator as the game's rules describe it, written out here independently.
struct Lcg {
  // Each draw updates the state as state * 214013 + 2531011 (mod 2^32) and returns bits 16..30, in
  // 0..32767. From state 1: 2745024 >> 16 = 41.
  uint32_t state = 1;
  int32_t Next() {
    state = state * 214013u + 2531011u;
    return static_cast<int32_t>((state >> 16) & 0x7FFF);
  }
};
// Even the largest draw, 32767, times kScale stays just under 1, so r * kScale * 601 + 10
// truncates to 10..610.
constexpr double kScale = 0.000030518416338339375;

class RulesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    t::ResetAll();
    t::SetHeadless(true);
    // The seed must be set before InitGameState, because start-up already takes ten draws for the
    // object places.
    RandomState() = 1;
    InitGameState();
  }
  void TearDown() override { t::ResetAll(); }

  // A game in progress with every object far above the screen, so none lands or collides.
  static void StartPlaying(int32_t playerX) {
    GameWorld& w = World();
    w.scene = ScenePlaying;
    w.playerX = playerX;
    w.playerY = 264;
    for (FallingObject& o : w.objects) o = {300, -5000};
    for (Explosion& e : w.explosions) e = {};
  }

  // A default FrameTarget has null pointers, which the steps treat as "draw nothing".
  const FrameTarget noDevice{};  // steps update the game but draw nothing
};

TEST_F(RulesTest, FirstGameTakesTheGeneratorsDrawsAfterTheStartUpPlaces) {
  Lcg lcg;
  const GameWorld& w = World();
  EXPECT_EQ(w.scene, SceneTitle);
  EXPECT_EQ(w.playerX, 285);
  EXPECT_EQ(w.playerY, 264);
  for (int i = 0; i < 5; ++i) {
    const double r1 = lcg.Next(), r2 = lcg.Next();
    // At start-up each object takes two draws, x first, and sits at -10 - r * 1013.
    EXPECT_EQ(w.objects[i].x, static_cast<int32_t>(std::trunc(r1 * kScale * 601.0 + 10.0))) << i;
    EXPECT_EQ(w.objects[i].y, static_cast<int32_t>(std::trunc(-10.0 - r2 * kScale * 1013.0))) << i;
  }
  // The very first draws of a never-seeded generator: 41 then 18467.
  EXPECT_EQ(Lcg{}.Next(), 41);

  TitleStep(noDevice);  // Enter is up: nothing starts
  EXPECT_EQ(w.scene, SceneTitle);
  t::SetKeyDown(VK_RETURN, true);
  TitleStep(noDevice);
  EXPECT_EQ(w.scene, ScenePlaying);
  for (int i = 0; i < 5; ++i) {
    // A new game goes on with the same generator, placing each object at -20 - r * 1003, so after
    // the twenty draws the game's state equals lcg.state.
    const double r1 = lcg.Next(), r2 = lcg.Next();
    const int32_t x = static_cast<int32_t>(std::trunc(r1 * kScale * 601.0 + 10.0));
    const int32_t y = static_cast<int32_t>(std::trunc(-20.0 - r2 * kScale * 1003.0));
    EXPECT_EQ(w.objects[i].x, x) << i;
    EXPECT_EQ(w.objects[i].y, y) << i;
    EXPECT_TRUE(x >= 10 && x <= 610 && y >= -1022 && y <= -20) << i;
    EXPECT_EQ(w.explosions[i].timer, 0);
  }
  EXPECT_EQ(RandomState(), lcg.state);
}

TEST_F(RulesTest, PlayerMovesInStepsOfFiveWithinZeroTo450) {
  struct Case {
    int32_t from;
    bool left, right;
    int32_t to;
  } cases[] = {
      {0, true, true, 5},      {450, true, true, 450},  {225, true, true, 225},
      {0, true, false, 0},     {450, false, true, 450}, {285, true, false, 280},
      {285, false, true, 290}, {5, true, false, 0},     {445, false, true, 450},
  };
  for (const Case& c : cases) {
    StartPlaying(c.from);
    t::SetKeyDown(VK_LEFT, c.left);
    t::SetKeyDown(VK_RIGHT, c.right);
    HandlePlayerInput();
    EXPECT_EQ(World().playerX, c.to) << c.from << " left " << c.left << " right " << c.right;
  }
  // Held for longer than the field is wide, the player stops at each end.
  for (int key : {VK_LEFT, VK_RIGHT}) {
    StartPlaying(285);
    t::SetKeyDown(VK_LEFT, key == VK_LEFT);
    t::SetKeyDown(VK_RIGHT, key == VK_RIGHT);
    // 200 steps of 5 make 1000, more than the 450 wide field, so both ends are reached.
    for (int i = 0; i < 200; ++i) {
      PlayStep(noDevice);
      ASSERT_EQ(World().playerX % 5, 0);
      ASSERT_TRUE(World().playerX >= 0 && World().playerX <= 450);
    }
    EXPECT_EQ(World().playerX, key == VK_LEFT ? 0 : 450);
  }
}

TEST_F(RulesTest, OnlyAnObjectStrictlyInsideThePlayersWidthCollides) {
  const int32_t px = 200;
  struct Case {
    int32_t x, y;  // before the step
    bool collides;
  } cases[] = {
      {px + 1, 200, true},    {px + 133, 200, true}, {px, 200, false},
      {px + 134, 200, false}, {px - 20, 200, false}, {px + 150, 200, false},
      {px + 60, 103, false},  {px + 60, 104, true},  {px + 60, 400, true},
  };
  for (const Case& c : cases) {
    StartPlaying(px);
    World().objects[2] = {c.x, c.y};
    PlayStep(noDevice);
    EXPECT_EQ(World().scene, c.collides ? SceneGameOver : ScenePlaying) << c.x - px << " " << c.y;
    if (c.collides) {
      // A collision starts the game-over count at 0.
      EXPECT_EQ(World().gameOverFrames, 0);
    }
  }
}

TEST_F(RulesTest, CollisionIsTestedBeforeTheLandingOfTheSameStep) {
  StartPlaying(200);
  World().objects[1] = {260, 400};  // collides and lands in one step
  PlayStep(noDevice);
  const GameWorld& w = World();
  EXPECT_EQ(w.scene, SceneGameOver);
  // The explosion is placed from the object's position after its one-pixel fall: x - 90 and 401 -
  // 140.
  EXPECT_EQ(w.explosions[1].x, 260 - 90);
  EXPECT_EQ(w.explosions[1].y, 401 - 140);
  EXPECT_EQ(w.explosions[1].timer, 299);  // set to 300 and counted down in the same step
  EXPECT_LE(w.objects[1].y, -20);         // spawned anew
}

TEST_F(RulesTest, TwoCollisionsInOneStepAndLaterObjectsStillFallAndLand) {
  StartPlaying(200);
  GameWorld& w = World();
  w.objects[0] = {250, 300};
  w.objects[1] = {300, 150};
  // Objects 0 and 1 both collide, yet each still falls by one. Object 3, well left of the player,
  // lands and explodes in the same step.
  w.objects[3] = {20, 400};  // after both collisions, away from the player: lands
  w.objects[4] = {500, 10};
  PlayStep(noDevice);
  EXPECT_EQ(w.scene, SceneGameOver);
  EXPECT_EQ(w.gameOverFrames, 0);
  EXPECT_EQ(w.objects[0].y, 301);
  EXPECT_EQ(w.objects[1].y, 151);
  EXPECT_EQ(w.objects[4].y, 11);
  EXPECT_EQ(w.explosions[3].timer, 299);
  EXPECT_EQ(w.explosions[3].x, 20 - 90);
  EXPECT_EQ(w.explosions[3].y, 401 - 140);
}

TEST_F(RulesTest, ScoreRisesInThe11thStepAndEveryTenthAfter) {
  StartPlaying(200);
  // Pairs of (steps taken, expected score). Nothing is scored in the first ten steps, then 1 at
  // step 11 and one more every ten steps.
  const int checks[][2] = {{1, 0}, {10, 0}, {11, 1}, {20, 1}, {21, 2}, {31, 3}, {101, 10}};
  int steps = 0;
  for (const auto& check : checks) {
    while (steps < check[0]) {
      PlayStep(noDevice);
      ++steps;
    }
    EXPECT_EQ(World().score, check[1]) << "after " << steps << " steps";
  }
}

TEST_F(RulesTest, AnExplosionIsDrawnInTheNext299Frames) {
  StartPlaying(0);
  World().objects[4] = {500, 400};
  PlayStep(noDevice);
  ASSERT_EQ(World().explosions[4].timer, 299);
  // Frames draw the explosion while its timer is above 0 at the start of the step.
  int shown = 0;
  // The timer stands at 299 after the landing step. 400 further steps are more than enough for it
  // to reach 0 and stay there.
  for (int step = 0; step < 400; ++step) {
    if (World().explosions[4].timer > 0) ++shown;
    PlayStep(noDevice);
  }
  EXPECT_EQ(shown, 299);
  EXPECT_EQ(World().explosions[4].timer, 0);
}

TEST_F(RulesTest, GameOverLastsThreeHundredStepsAndEnterHeldStartsTheNextGameAtOnce) {
  GameWorld& w = World();
  w.scene = SceneGameOver;
  w.gameOverFrames = 0;
  w.score = 7;
  t::SetKeyDown(VK_RETURN, true);
  // Enter held throughout: 300 game-over steps keep the scene, and the 301st returns to the title.
  for (int i = 1; i <= 300; ++i) {
    GameOverStep(noDevice);
    ASSERT_EQ(w.scene, SceneGameOver) << i;
  }
  GameOverStep(noDevice);
  EXPECT_EQ(w.scene, SceneTitle);
  TitleStep(noDevice);  // Enter still held: a new game from the first title step
  EXPECT_EQ(w.scene, ScenePlaying);
  // The new game resets the score, the score step counter and the player's x.
  EXPECT_EQ(w.score, 0);
  EXPECT_EQ(w.scoreFrames, 0);
  EXPECT_EQ(w.playerX, 285);
}

// --- Frames, as calls -----------------------------------------------------------------------

class FrameCallsTest : public RulesTest {
 protected:
  void SetUp() override {
    RulesTest::SetUp();
    resources.fontTexture = names.Make("char");
    // Names the five texture slots in the order resources.textures is indexed, so log lines show
    // the slot's picture name.
    const char* slots[] = {"hito", "nm", "bakuhatu", "title", "gameover"};
    for (int i = 0; i < 5; ++i) list[i] = names.Make(slots[i]);
    resources.textures = list;
    resources.sceneBatch = &sceneBatch;
    resources.textBatch = &textBatch;
    // Reset logs "kept-parameters" only when handed this very parameters object.
    device.expectedParameters = &parameters;
    target = {&direct3d, &device, &parameters, &resources};
  }

  Log log;
  game_fakes::TextureNames names;
  IDirect3DTexture8* list[5] = {};
  game_fakes::LoggingBatch sceneBatch{"scene", &log, &names};
  game_fakes::LoggingBatch textBatch{"text", &log, &names};
  game_fakes::FakeDirect3D direct3d{&log};
  game_fakes::LoggingDevice device{&log};
  D3DPRESENT_PARAMETERS parameters{};
  SceneResources resources;
  FrameTarget target;
};

// Flags 3 is the target flag plus the z-buffer flag (1 | 2).
const char kClear[] = "Clear 0 null 00000003 FFFFFFFF 1 0";

TEST_F(FrameCallsTest, TitleFrameDrawsTheTitlePictureAndNoText) {
  TitleStep(target);
  EXPECT_EQ(log, (Log{kClear, "BeginScene", "scene.Begin",
                      "scene.Draw title (0,0,640,480) at (0,0) FFFFFFFF", "scene.End", "EndScene",
                      "Present"}));
}

TEST_F(FrameCallsTest, PlayFrameDrawsPlayerObjectsAndLiveExplosionsThenTheScore) {
  StartPlaying(120);
  GameWorld& w = World();
  // All objects are above the screen but still drawn; their y values -30 to -34 tell the draws
  // apart.
  for (int i = 0; i < 5; ++i) w.objects[i] = {10 + 100 * i, -30 - i};
  // Explosion 1 (timer 1) and explosion 3 (timer 300) are live; the others have timer 0. Each live
  // explosion is expected right after its object's draw.
  w.explosions[1] = {7, 8, 1};
  w.explosions[3] = {-90, 261, 300};
  w.score = 120;
  EXPECT_TRUE(DrawPlayScene(target));
  const char at[] = "scene.Draw nm (0,0,54,160) at ";
  Log want{kClear,
           "BeginScene",
           "scene.Begin",
           "scene.Draw hito (0,0,188,216) at (120,264) FFFFFFFF",
           std::string(at) + "(10,-30) FFFFFFFF",
           std::string(at) + "(110,-31) FFFFFFFF",
           "scene.Draw bakuhatu (0,0,245,207) at (7,8) FFFFFFFF",
           std::string(at) + "(210,-32) FFFFFFFF",
           std::string(at) + "(310,-33) FFFFFFFF",
           "scene.Draw bakuhatu (0,0,245,207) at (-90,261) FFFFFFFF",
           std::string(at) + "(410,-34) FFFFFFFF",
           "scene.End",
           "text.Begin"};
  // "SCORE 120": S C O R E, a blank, 1 2 0.
  const char* cells[] = {"(100,30,120,60) at (0,0)", "(40,0,60,30) at (20,0)",
                         "(20,30,40,60) at (40,0)",  "(80,30,100,60) at (60,0)",
                         "(80,0,100,30) at (80,0)",  "(20,60,40,90) at (120,0)",
                         "(40,60,60,90) at (140,0)", "(0,60,20,90) at (160,0)"};
  for (const char* cell : cells)
    want.push_back(std::string("text.Draw char ") + cell + " FFFFFFFF");
  for (const char* s : {"text.End", "EndScene", "Present"}) want.push_back(s);
  EXPECT_EQ(log, want);
}

TEST_F(FrameCallsTest, GameOverFrameWritesTheFinalScoreFrom130By250) {
  World().scene = SceneGameOver;
  World().score = 5;
  GameOverStep(target);
  // Entries 0 to 5 are the clear, BeginScene, scene.Begin, the game-over picture, scene.End and
  // text.Begin.
  ASSERT_GE(log.size(), 8u);
  EXPECT_EQ(log[3], "scene.Draw gameover (0,0,640,480) at (0,0) FFFFFFFF");
  EXPECT_EQ(log[5], "text.Begin");
  // The leading blank leaves the cell at 130 empty: Y comes first, at 150.
  EXPECT_EQ(log[6], "text.Draw char (220,30,240,60) at (150,250) FFFFFFFF");
  // " YOUR SCORE IS 5": 12 glyphs in 16 cells, the 5 in the last cell at 130 + 15 * 20.
  EXPECT_EQ(log[6 + 11], "text.Draw char (100,60,120,90) at (430,250) FFFFFFFF");
  EXPECT_EQ(log[6 + 12], "text.End");
}

TEST_F(FrameCallsTest, FailedPresentIsFollowedByResetWithTheKeptParameters) {
  // A failed Present must be followed at once by a Reset, and that Reset must be the last call of
  // the step.
  device.presentResult = D3DERR_DEVICELOST;
  TitleStep(target);
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[log.size() - 2], "Present");
  EXPECT_EQ(log.back(), "Reset kept-parameters");
}

TEST_F(FrameCallsTest, NothingIsDrawnWithoutBothDirect3DObjects) {
  StartPlaying(100);
  FrameTarget noDirect3D = target;
  noDirect3D.direct3d = nullptr;
  // With either Direct3D pointer missing, DrawPlayScene returns false, and none of the steps may
  // reach the device.
  EXPECT_FALSE(DrawPlayScene(noDirect3D));
  FrameTarget noDevice = target;
  noDevice.device = nullptr;
  EXPECT_FALSE(DrawPlayScene(noDevice));
  TitleStep(noDevice);
  GameOverStep(noDirect3D);
  EXPECT_TRUE(log.empty());
}

TEST_F(FrameCallsTest, MissingBatchesAndTexturesLeaveTheirPicturesOut) {
  resources.sceneBatch = nullptr;
  resources.textBatch = nullptr;
  StartPlaying(100);
  EXPECT_TRUE(DrawPlayScene(target));
  // With no batches, the frame is still cleared, begun, ended and presented, and the draw reports
  // success.
  EXPECT_EQ(log, (Log{kClear, "BeginScene", "EndScene", "Present"}));

  // Without the texture list every picture is handed over as null (and the batch refuses it).
  log.clear();
  resources.sceneBatch = &sceneBatch;
  resources.textures = nullptr;
  TitleStep(target);
  // Entry 3 follows the clear, BeginScene and scene.Begin.
  EXPECT_EQ(log[3], "scene.Draw null (0,0,640,480) at (0,0) FFFFFFFF");
}

}  // namespace
