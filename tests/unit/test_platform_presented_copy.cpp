// Presenting copies only what was drawn since the last present: after every
// flip the presented picture must still be the back screen, whatever was
// drawn, wherever, with any blend.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/headless.h"
#include "platform/kit.h"
#include "support/game_fixture.h"

namespace {

// A fixed-seed linear congruential generator: every run draws the same sequence, returning the top
// 24 bits of the state.
struct Random {
  uint32_t s;
  uint32_t Next() {
    s = s * 1664525u + 1013904223u;
    return s >> 8;
  }
  // Inclusive range by modulo; F works in quarter steps, so F(1, 12) gives 1.0, 1.25, and so on up
  // to 12.0.
  int In(int lo, int hi) { return lo + static_cast<int>(Next() % static_cast<uint32_t>(hi - lo + 1)); }
  float F(int lo, int hi) { return static_cast<float>(In(lo * 4, hi * 4)) / 4.0f; }
};

// Zero mismatches means the partial copy left no changed pixel behind.
int Mismatches() {
  int n = 0;
  for (int y = 0; y < 640; ++y)
    for (int x = 0; x < 640; ++x) n += headless::PresentedPixel(x, y) != headless::BackPixel(x, y);
  return n;
}

TEST(PresentedCopy, EveryFlipPresentsTheWholeBackScreen) {
  StartHeadlessGame();
  const int fonts[] = {CreateFontToHandle("HG正楷書体-PRO", 72, 0, DX_FONTTYPE_ANTIALIASING, -1, -1, FALSE, -1),
                       CreateFontToHandle("HG正楷書体-PRO", 18, 0, DX_FONTTYPE_ANTIALIASING, -1, -1, FALSE, -1),
                       CreateFontToHandle("Verdana", 18, 0, DX_FONTTYPE_ANTIALIASING, -1, -1, TRUE, -1)};
  const char* texts[] = {"クイプロジェクト", "バランス：93.47％", "Wg|_", "真円度合", "jÅ"};
  Random r{7};
  // Each of 120 frames makes 0 to 6 random calls that reach past every screen edge; about one call
  // in five blends with a random alpha.
  for (int frame = 0; frame < 120; ++frame) {
    SCOPED_TRACE("frame " + std::to_string(frame));
    const int calls = r.In(0, 6);
    for (int k = 0; k < calls; ++k) {
      const unsigned int color = r.Next() & 0xffffff;
      SetDrawBlendMode(r.In(0, 4) == 0 ? DX_BLENDMODE_ALPHA : DX_BLENDMODE_NOBLEND, r.In(0, 255));
      switch (r.In(0, 5)) {
        case 0:
          // Corners are drawn independently, so the second corner may lie left of or above the
          // first.
          DrawBox(r.In(-50, 680), r.In(-50, 680), r.In(-50, 700), r.In(-50, 700), color, r.In(0, 1));
          break;
        case 1:
          DrawCircle(r.In(-100, 740), r.In(-100, 740), r.In(0, 200), color, TRUE, 1);
          break;
        case 2:
          DrawCircleAA(r.F(-100, 740), r.F(-100, 740), r.F(0, 300), r.In(3, 120), color,
                       r.In(0, 1), r.F(1, 12));
          break;
        case 3:
          DrawLineAA(r.F(-200, 840), r.F(-200, 840), r.F(-200, 840), r.F(-200, 840), color,
                     r.F(1, 8));
          break;
        case 4:
          // The same circle again and again: the cached way of drawing it.
          DrawCircleAA(230, 230, 75, 100, color, r.In(0, 1), 1.0f);
          break;
        default:
          DrawStringToHandle(r.In(-60, 660), r.In(-60, 660), texts[r.In(0, 4)], color,
                             fonts[r.In(0, 2)], 0, FALSE);
          break;
      }
    }
    SetDrawBlendMode(DX_BLENDMODE_NOBLEND, 0);
    ScreenFlip();
    // ASSERT stops at the first bad frame, because later frames would only repeat the failure.
    ASSERT_EQ(Mismatches(), 0);
  }
}

}  // namespace
