// Frames that repeat the last one are not drawn again: whatever the frames
// do, every presented picture, every pixel read between calls and the text
// log must be exactly those of drawing every call.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core.h"
#include "platform/headless.h"
#include "platform/kit.h"
#include "support/game_fixture.h"

namespace {

uint64_t Digest(uint32_t (*pixel)(int, int)) {
  uint64_t h = 1469598103934665603ULL;
  for (int y = 0; y < 640; ++y)
    for (int x = 0; x < 640; ++x) h = (h ^ pixel(x, y)) * 1099511628211ULL;
  return h;
}

// Runs of frames from a few templates: most frames repeat the one before;
// a run's first frame differs (shorter, longer, one call changed, the blend
// mode left on at the end), and some frames read the back screen midway.
std::vector<uint64_t> Play(int font) {
  std::vector<uint64_t> seen;
  // 0: box, ring, text; 1: and a second ring (0 is a prefix of it); 2: the
  // first ring filled; 3: another text; 4: a dimmed corner inside the box;
  // 5: 0, then the blend mode left on; 6: a line that moves every frame.
  const int runs[][2] = {{0, 4}, {1, 5}, {0, 4}, {1, 3}, {3, 4}, {2, 3}, {4, 5}, {1, 3},
                         {0, 3}, {5, 4}, {1, 3}, {6, 4}, {0, 3}, {4, 3}, {0, 2}};
  int frame = 0;
  for (const auto& run : runs) {
    for (int k = 0; k < run[1]; ++k, ++frame) {
      const int t = run[0];
      DrawBox(100, 100, 540, 540, 0x505050, TRUE);
      DrawCircleAA(230, 230, 75, 100, 0xffffff, t == 2, 1.0f);
      if (t == 4) {
        SetDrawBlendMode(DX_BLENDMODE_ALPHA, 64);
        DrawBox(120, 120, 300, 300, 0x000000, TRUE);
        SetDrawBlendMode(DX_BLENDMODE_NOBLEND, 0);
      }
      if (t == 6) DrawLineAA(120, 480, 400, 300 + static_cast<float>(frame % 5), 0xff0000, 2.0f);
      DrawStringToHandle(120, 300, t == 3 ? "次へ" : "戻る", 0xffffff, font, 0, FALSE);
      // Midway, where the second ring is still to come (in a run's third
      // frame: its first two draw in full anyway).
      if (k == 2) seen.push_back(headless::BackPixel(410, 335) | 0x1000000u);
      if (t == 5) SetDrawBlendMode(DX_BLENDMODE_ALPHA, 128);
      if (t == 1 || t == 3) DrawCircleAA(410, 410, 75, 100, 0xffffff, FALSE, 1.0f);
      ScreenFlip();
      seen.push_back(Digest(headless::PresentedPixel));
      if (frame % 4 == 0) seen.push_back(Digest(headless::BackPixel));
    }
  }
  SetDrawBlendMode(DX_BLENDMODE_NOBLEND, 0);
  ScreenFlip();
  seen.push_back(Digest(headless::BackPixel));
  return seen;
}

std::vector<std::string> TextLog() {
  std::vector<std::string> out;
  for (const auto& t : headless::Texts())
    out.push_back(std::to_string(t.x) + "," + std::to_string(t.y) + " " + t.text);
  return out;
}

TEST(RepeatedFrames, PicturesReadsAndTextsAreThoseOfDrawingEveryCall) {
  StartHeadlessGame();
  const int font = CreateFontToHandle("HG正楷書体-PRO", 32, 0, DX_FONTTYPE_ANTIALIASING, -1, -1,
                                      FALSE, -1);
  platform::SetFrameRepeatEnabled(false);
  DrawBox(0, 0, 640, 640, 0x123456, TRUE);
  headless::ClearTexts();
  const std::vector<uint64_t> everyCall = Play(font);
  const std::vector<std::string> everyText = TextLog();

  platform::SetFrameRepeatEnabled(true);
  DrawBox(0, 0, 640, 640, 0x123456, TRUE);
  headless::ClearTexts();
  const std::vector<uint64_t> repeated = Play(font);
  EXPECT_EQ(repeated, everyCall);
  EXPECT_EQ(TextLog(), everyText);
}

}  // namespace
