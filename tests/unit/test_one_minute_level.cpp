// The difficulty screen on the headless back end, in-process: which label is
// marked, which presses count, and when "開始" leaves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/one_minute.h"
#include "game/state.h"
#include "platform/headless.h"
#include "support/game_fixture.h"

namespace {

constexpr unsigned kPink = 0xffaaaa;
constexpr unsigned kWhite = 0xffffff;
constexpr unsigned kGrey = 0x505050;

struct Button {
  const char* label;
  int x;
  int y;
};
const Button kButtons[4] = {{"易", 120, 320}, {"中", 320, 320}, {"難", 520, 320}, {"開始", 320, 540}};

// The colour of a label in the frame drawn after the given mouse read.
unsigned LabelColour(const std::string& label, long read) {
  for (const headless::TextRecord& t : headless::Texts()) {
    if (t.read == read && t.text == label) return t.color;
  }
  ADD_FAILURE() << label << " not drawn in frame " << read;
  return 0;
}

void Start(int pressFrames, const std::vector<headless::InputLine>& script) {
  StartHeadlessGame();
  game.pressFrames = pressFrames;
  headless::SetScript(script);
  headless::ResetCounters();
  headless::ClearTexts();
}

// Entered with the intro's "次へ" click still counted and a harder level left
// from an earlier run.
TEST(DifficultyScreen, OpensOnEasyAndCountsOnlyPressesBegunOnIt) {
  game.level = 2;
  game.halfGap = 10;
  Start(1, {
               {3, 320, 540, 1, 0},  // the intro's press, still held over "開始"
               {3, 520, 320, 1, 0},  // still held, slid onto "難"
               {1, 520, 320, 0, 0},
               {1, 320, 100, 1, 0},  // a click on no button
               {1, 320, 100, 0, 0},
               {1, 120, 320, 1, 0},  // a click on the current level
               {1, 320, 540, 0, 0},
               {1, 320, 540, 1, 0},  // "開始"
           });
  ChooseLevel();

  EXPECT_EQ(game.level, 0);
  EXPECT_EQ(game.halfGap, 30);
  EXPECT_EQ(headless::MouseReads(), 12);
  EXPECT_EQ(headless::Flips(), 11);  // the frame of the click is not presented

  for (long read = 1; read <= 12; ++read) EXPECT_EQ(LabelColour("易", read), kPink) << read;
  EXPECT_EQ(LabelColour("中", 1), kWhite);
  EXPECT_EQ(LabelColour("難", 1), kWhite);
  EXPECT_EQ(LabelColour("開始", 1), kGrey);  // hovered
  EXPECT_EQ(LabelColour("難", 4), kGrey);
  EXPECT_EQ(LabelColour("開始", 7), kWhite);
}

TEST(DifficultyScreen, StartLeavesOnTheFirstFrameOfItsPress) {
  for (int level = 0; level < 3; ++level) {
    SCOPED_TRACE(level);
    const Button& b = kButtons[level];
    Start(0, {
                 {1, b.x, b.y, 0, 0},
                 {1, b.x, b.y, 1, 0},  // choose the level
                 {1, 320, 540, 0, 0},
                 {1, 320, 540, 1, 0},  // "開始"
                 {5, 0, 0, 0, 0},      // never read
             });
    ChooseLevel();

    EXPECT_EQ(game.level, level);
    EXPECT_EQ(game.halfGap, 30 - 10 * level);
    EXPECT_EQ(headless::MouseReads(), 4);
    EXPECT_EQ(headless::Flips(), 3);

    // The frame of a choice still marks the old level; the next marks the new.
    EXPECT_EQ(LabelColour("易", 2), kPink);
    EXPECT_EQ(LabelColour(b.label, 2), level == 0 ? kPink : kGrey);
    EXPECT_EQ(LabelColour(b.label, 3), kPink);
    if (level != 0) {
      EXPECT_EQ(LabelColour("易", 3), kWhite);
    }
    EXPECT_EQ(LabelColour("開始", 4), kGrey);
  }
}

}  // namespace
