// The game's pictures, painted from shapes. Each returns 0xAARRGGBB pixels (opaque), rows top to
// bottom, on the background its colour key removes.
#pragma once

#include <cstdint>
#include <vector>

namespace vellomir::pictures {

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
};

// 13 x 3 cells of 20 x 30: A-M, N-Z, 0-9; light letters with dark rims on opaque black.
Picture GlyphSheet();
// The player, 188 x 216 on opaque black.
Picture Player();
// The falling object, 54 x 160 on opaque yellow.
Picture FallingObject();
// The explosion, 245 x 207 on opaque white.
Picture Explosion();
// The screens, 640 x 480 on white. The game-over screen leaves the band from y 240 to 290
// empty for the final score.
Picture TitleScreen();
Picture GameOverScreen();

}  // namespace vellomir::pictures
