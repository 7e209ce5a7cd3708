// The mouse state, the round button and the shared widgets, in-process on the
// headless back end.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <vector>

#include "game/state.h"
#include "game/widgets.h"
#include "platform/headless.h"
#include "platform/kit.h"
#include "support/game_fixture.h"

namespace {

using headless::InputLine;

class WidgetsTest : public ::testing::Test {
 protected:
  // Every test starts from a fresh GameState, an empty input script, zeroed read and flip
  // counters, no recorded texts and a back screen filled with kColorGrey.
  void SetUp() override {
    StartHeadlessGame();
    game = GameState{};
    CreateFontHandles();
    headless::SetScript({});
    headless::ResetCounters();
    headless::ClearTexts();
    DrawBox(0, 0, 640, 640, kColorGrey, TRUE);
  }
};

// Fields run centre x, centre y, radius, label, font, then the label's draw position; the label
// checks below bear this out, with 次へ drawn at (280, 520) in the 40 font.
const RoundButton kOk = {320, 540, 75, "次へ", &game.font40, 280, 520};
const RoundButton kBack = {570, 570, 50, "戻る", &game.font32, 538, 554};

TEST_F(WidgetsTest, HitTestExcludesTheRim) {
  struct Case {
    const RoundButton* button;
    int x, y;
    bool hovered;
  };
  // The hit test is strict, so a point exactly on the radius is out. For kOk, (395, 540) has dx 75
  // and (365, 600) gives 45² + 60² = 5625 = 75², both out, while (394, 540) is in. For kBack,
  // (600, 610) gives 30² + 40² = 2500 = 50², out, and (600, 609) gives 2421, in. Pointers at
  // INT_MIN and INT_MAX are out as well.
  const Case cases[] = {
      {&kOk, 395, 540, false},  {&kOk, 365, 600, false}, {&kOk, 394, 540, true},
      {&kOk, 320, 540, true},   {&kBack, 600, 610, false}, {&kBack, 600, 609, true},
      {&kBack, INT_MIN, INT_MIN, false}, {&kBack, INT_MAX, INT_MAX, false},
  };
  for (const Case& c : cases) {
    game.mouseX = c.x;
    game.mouseY = c.y;
    EXPECT_EQ(RoundButtonHovered(*c.button), c.hovered) << c.x << "," << c.y;
  }
}

TEST_F(WidgetsTest, UpdateMouseCountsTheFramesOfAPress) {
  // Each script line is a run of reads: count, x, y, button down, Escape held. Three held reads
  // count 1, 2, 3; a release drops to 0 and the next press restarts at 1. Negative coordinates, or
  // ones at 640 and beyond, come through unclamped.
  headless::SetScript({{1, -5, 700, 0, 0}, {3, 10, 20, 1, 0}, {1, 640, -1, 0, 0}, {1, 0, 0, 1, 0}});
  const int expected[][3] = {{0, -5, 700}, {1, 10, 20}, {2, 10, 20}, {3, 10, 20},
                             {0, 640, -1}, {1, 0, 0}};
  for (const auto& e : expected) {
    UpdateMouse();
    EXPECT_EQ(game.pressFrames, e[0]);
    EXPECT_EQ(game.mouseX, e[1]);
    EXPECT_EQ(game.mouseY, e[2]);
  }
}

TEST_F(WidgetsTest, UpdateMouseStopsCountingAtTheLargestCount) {
  // One held read reaches INT32_MAX, a second stays there rather than wrapping, and the release
  // still resets the count to 0.
  game.pressFrames = INT32_MAX - 1;
  headless::SetScript({{2, 320, 540, 1, 0}, {1, 320, 540, 0, 0}});
  for (const int32_t expected : {INT32_MAX, INT32_MAX, 0}) {
    UpdateMouse();
    EXPECT_EQ(game.pressFrames, expected);
  }
}

TEST_F(WidgetsTest, RoundButtonLabelColours) {
  struct Case {
    bool hovered, selected;
    unsigned int label;
  };
  // Hover turns the label from white to 0x505050; selected wins over hover and gives 0xffaaaa
  // either way.
  const Case cases[] = {{false, false, 0xffffff}, {true, false, 0x505050},
                        {false, true, 0xffaaaa}, {true, true, 0xffaaaa}};
  for (const Case& c : cases) {
    headless::ClearTexts();
    DrawBox(0, 0, 640, 640, kColorGrey, TRUE);
    DrawRoundButton(kOk, c.hovered, c.selected);
    ASSERT_EQ(headless::Texts().size(), 1u);
    const auto& text = headless::Texts()[0];
    EXPECT_EQ(text.text, "次へ");
    EXPECT_EQ(text.x, 280);
    EXPECT_EQ(text.y, 520);
    EXPECT_EQ(text.size, 40);
    EXPECT_EQ(text.color, c.label);
    // Inside the disc, clear of the label: filled only when hovered.
    EXPECT_EQ(headless::BackPixel(320, 480), c.hovered ? 0xffffffu : 0x505050u);
  }
}

// Each case: the script, then how many reads and flips WaitOkButton makes.
TEST_F(WidgetsTest, WaitOkButtonReturnsOnAFreshPressOnTheButton) {
  struct Case {
    const char* what;
    int pressFramesBefore;
    std::vector<InputLine> script;
    long reads, flips;
  };
  // WaitOkButton presents once per read, except on the read that clicks. A press held from before
  // (pressFrames 5 climbing to 6, 7, 8) never counts. Neither does a press that starts off the
  // button and slides on (1, then 2, 3). Only a release and then a fresh press on the disc end the
  // wait, hence 5 reads and 4 flips.
  const Case cases[] = {
      {"hover, then click", 0, {{3, 320, 540, 0, 0}, {1, 320, 540, 1, 0}}, 4, 3},
      {"a click at the first read presents nothing", 0, {{1, 320, 540, 1, 0}}, 1, 0},
      {"a press held from the previous screen is no click",
       5, {{3, 320, 540, 1, 0}, {1, 320, 540, 0, 0}, {1, 320, 540, 1, 0}}, 5, 4},
      {"a press that slides onto the button is no click",
       0, {{1, 100, 100, 1, 0}, {2, 320, 540, 1, 0}, {1, 320, 540, 0, 0}, {1, 320, 540, 1, 0}}, 5, 4},
      {"a click on the rim is no click",
       0, {{1, 395, 540, 1, 0}, {1, 395, 540, 0, 0}, {1, 394, 540, 1, 0}}, 3, 2},
  };
  for (const Case& c : cases) {
    game.pressFrames = c.pressFramesBefore;
    headless::SetScript(c.script);
    headless::ResetCounters();
    headless::ClearTexts();
    WaitOkButton("次へ");
    EXPECT_EQ(headless::MouseReads(), c.reads) << c.what;
    EXPECT_EQ(headless::Flips(), c.flips) << c.what;
    // Every case ends with pressFrames 1, so the wait returns on the very first frame of a press.
    EXPECT_EQ(game.pressFrames, 1) << c.what;
    // The click's frame is on the back screen, not presented: filled disc, grey label.
    ASSERT_FALSE(headless::Texts().empty());
    EXPECT_EQ(headless::Texts().back().color, 0x505050u) << c.what;
    EXPECT_EQ(headless::BackPixel(320, 480), 0xffffffu) << c.what;
  }
}

TEST_F(WidgetsTest, WaitOkButtonErasesTheOldButtonAndKeepsTheRest) {
  DrawBox(0, 0, 640, 640, 0x123456, TRUE);
  headless::SetScript({{1, 320, 540, 0, 0}, {1, 0, 0, 0, 0}, {1, 320, 540, 1, 0}});
  WaitOkButton("戻る");
  EXPECT_EQ(headless::Flips(), 2);
  // The caller's picture stays; the grey disc of radius 77 erases under the button.
  EXPECT_EQ(headless::BackPixel(10, 10), 0x123456u);
  // Row 76 above the centre lies past the button's radius of 75 yet inside the erased disc, and
  // row 79 lies outside it.
  EXPECT_EQ(headless::BackPixel(320, 540 - 76), 0x505050u);
  EXPECT_EQ(headless::BackPixel(320, 540 - 79), 0x123456u);
  // The last presented frame showed it not hovered.
  EXPECT_EQ(headless::PresentedPixel(320, 480), 0x505050u);
}

TEST_F(WidgetsTest, BackButtonSetsEndFlagOnlyOnAClickOnIt) {
  struct Case {
    int pressFrames, x, y, endBefore, endAfter;
  };
  // Only pressFrames 1 inside the back disc sets endFlag. A held press (2), no press (0) or a
  // point on the rim leaves it unchanged, and an endFlag already 1 is never cleared. The label is
  // drawn in every case.
  const Case cases[] = {
      {1, 570, 570, 0, 1}, {1, 600, 609, 0, 1}, {1, 600, 610, 0, 0},
      {2, 570, 570, 0, 0}, {0, 570, 570, 0, 0}, {1, 100, 100, 1, 1}, {0, 570, 570, 1, 1},
  };
  for (const Case& c : cases) {
    game.pressFrames = c.pressFrames;
    game.mouseX = c.x;
    game.mouseY = c.y;
    game.endFlag = c.endBefore;
    headless::ClearTexts();
    UpdateBackButton();
    EXPECT_EQ(game.endFlag, c.endAfter) << c.pressFrames << " " << c.x << "," << c.y;
    ASSERT_EQ(headless::Texts().size(), 1u);
    EXPECT_EQ(headless::Texts()[0].text, "戻る");
    EXPECT_EQ(headless::Texts()[0].x, 538);
    EXPECT_EQ(headless::Texts()[0].y, 554);
    EXPECT_EQ(headless::Texts()[0].size, 32);
  }
  // It neither reads the mouse nor presents.
  EXPECT_EQ(headless::MouseReads(), 0);
  EXPECT_EQ(headless::Flips(), 0);
}

TEST_F(WidgetsTest, PlayTransitionPresents53FramesAndLeavesAllGrey) {
  DrawBox(0, 0, 640, 640, 0x00ff00, TRUE);
  PlayTransition();
  EXPECT_EQ(headless::Flips(), 53);
  EXPECT_EQ(headless::MouseReads(), 0);
  // Both screens are checked for each pixel, so the green fill would show through anywhere the
  // transition left unpainted.
  int notGrey = 0;
  for (int y = 0; y < 640; ++y) {
    for (int x = 0; x < 640; ++x) {
      if (headless::BackPixel(x, y) != 0x505050u) ++notGrey;
      if (headless::PresentedPixel(x, y) != 0x505050u) ++notGrey;
    }
  }
  EXPECT_EQ(notGrey, 0);
}

}  // namespace
