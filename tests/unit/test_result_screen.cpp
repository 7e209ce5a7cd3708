// The stroke result screen and the shadowed result text, by texts drawn,
// frame counts and the presented picture.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/metrics.h"
#include "game/result_screen.h"
#include "game/state.h"
#include "game/stroke.h"
#include "platform/headless.h"
#include "platform/kit.h"
#include "support/game_fixture.h"

namespace {

// Unlike the records helper, this keeps the size as well, so fonts are checked too.
struct Text {
  int x;
  int y;
  unsigned int color;
  int size;
  std::string text;
};

// Copies the texts in drawing order without clearing them, so SetUp's ClearTexts marks where the
// list starts.
std::vector<Text> DrawnTexts() {
  std::vector<Text> out;
  for (const auto& t : headless::Texts()) out.push_back({t.x, t.y, t.color, t.size, t.text});
  return out;
}

// Three passes of title and lines, as the result text lays them out.
std::vector<Text> ExpectedResultText(const std::string& title,
                                     const std::vector<std::string>& lines,
                                     const std::string& failureWord) {
  // Two 0x333333 shadow passes come before the white pass. Pass j moves the title up-left by 2j
  // and the lines by j, and line k sits at y 100 + 50k. The failure word takes the slot after the
  // last line: with four lines, the white pass puts it at (48, 348).
  std::vector<Text> out;
  for (int j = 0; j < 3; ++j) {
    const unsigned int pass = j < 2 ? 0x333333u : 0xffffffu;
    out.push_back({50 - 2 * j, 50 - 2 * j, pass, 72, title});
    int k = 1;
    for (const std::string& line : lines) {
      out.push_back({50 - j, 100 + 50 * k - j, pass, 32, line});
      ++k;
    }
    if (!failureWord.empty()) out.push_back({50 - j, 100 + 50 * k - j, 0xff4444u, 40, failureWord});
  }
  return out;
}

// Asserting equal sizes first stops the loop before it indexes past either vector.
void ExpectTexts(const std::vector<Text>& expected) {
  const std::vector<Text> got = DrawnTexts();
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "text " << i << " " << expected[i].text);
    EXPECT_EQ(got[i].text, expected[i].text);
    EXPECT_EQ(got[i].x, expected[i].x);
    EXPECT_EQ(got[i].y, expected[i].y);
    EXPECT_EQ(got[i].color, expected[i].color);
    EXPECT_EQ(got[i].size, expected[i].size);
  }
}

int Red(uint32_t c) { return (c >> 16) & 0xff; }
int Green(uint32_t c) { return (c >> 8) & 0xff; }
int Blue(uint32_t c) { return c & 0xff; }

// Grey 0x50 under black at alpha 64: 80 * 191 / 255 = 59.9.
bool IsDimmedGrey(uint32_t c) {
  // Accepting both 59 and 60 allows either rounding. Requiring three equal channels rejects any
  // tinted pixel.
  return Red(c) == Green(c) && Green(c) == Blue(c) && Red(c) >= 59 && Red(c) <= 60;
}

// Whether a circle of `radius` about the centre shows on the presented
// picture, crossing the row y = 320 to the right, in a colour leaning to
// blue (cyan circles) or to red (target).
bool CircleShows(int radius, bool cyan) {
  // Five pixels around x = 320 + radius on row 320 are checked. Grey has equal channels, so only a
  // tinted circle passes the margin of 20.
  for (int x = 320 + radius - 2; x <= 320 + radius + 2; ++x) {
    const uint32_t c = headless::PresentedPixel(x, 320);
    if (cyan && Blue(c) - Red(c) > 20) return true;
    if (!cyan && Red(c) - Green(c) > 20) return true;
  }
  return false;
}

class ResultScreen : public ::testing::Test {
 protected:
  // Every tally entry starts at -7, so an entry the screen writes is distinguishable from one it
  // leaves. The counters and texts are reset after the grey fill, so they count only what the test
  // calls.
  void SetUp() override {
    StartHeadlessGame();
    game.mode = 1;
    game.circleSize = 0;
    game.strokeNumber = 1;
    for (int i = 0; i < 6; ++i) {
      tally.width[i] = tally.balance[i] = tally.roundness[i] = -7.0;
      tally.score[i] = -7;
    }
    DrawBox(0, 0, 640, 640, kColorGrey, TRUE);
    headless::ResetCounters();
    headless::ClearTexts();
  }

  // pointCount is taken from the number of distances given.
  void SetStroke(int8_t state, const std::vector<double>& distances) {
    stroke.state = state;
    stroke.pointCount = static_cast<int32_t>(distances.size());
    for (size_t i = 0; i < distances.size(); ++i) stroke.distance[i] = distances[i];
  }

  void ExpectTallyUntouched(int entry) {
    EXPECT_EQ(tally.width[entry], -7.0);
    EXPECT_EQ(tally.balance[entry], -7.0);
    EXPECT_EQ(tally.roundness[entry], -7.0);
    EXPECT_EQ(tally.score[entry], -7);
  }
};

TEST_F(ResultScreen, FailedStrokeInRoundThree) {
  struct Case {
    int8_t state;
    const char* word;
  };
  // Each case calls SetUp again, so the second starts from the same state as the first.
  for (const Case& c : {Case{-1, "逆走"}, Case{-2, "時間切れ"}}) {
    SCOPED_TRACE(c.word);
    SetUp();
    game.strokeNumber = 3;
    SetStroke(c.state, {100.0, 120.0, 130.0});
    // The preset metrics are nonzero, yet a failed stroke shows 0.00 everywhere and scores 1.
    // Stroke 3 writes tally index 2, and the minimum and maximum distances keep their values.
    strokeMetrics = {55.0, 44.0, 33.0, 12.0, 34.0};
    DrawBox(600, 600, 640, 640, kColorWhite, TRUE);

    ShowStrokeResult();

    EXPECT_EQ(headless::Flips(), 1);  // no circles, no pause
    EXPECT_EQ(headless::WaitedFrames(), 0);
    ExpectTexts(ExpectedResultText(
        "3回目結果", {"バランス：0.00％", "ブレ幅　：0.00％", "真円度合：0.00％", "個別得点：1点"},
        c.word));
    EXPECT_EQ(game.strokeScore, 1);
    EXPECT_EQ(strokeMetrics.minDistance, 12.0);  // left as they were
    EXPECT_EQ(strokeMetrics.maxDistance, 34.0);
    EXPECT_EQ(tally.width[2], 0.0);
    EXPECT_EQ(tally.balance[2], 0.0);
    EXPECT_EQ(tally.roundness[2], 0.0);
    EXPECT_EQ(tally.score[2], 1);
    ExpectTallyUntouched(1);
    ExpectTallyUntouched(3);

    // Dimmed everywhere, white included; no target circle at radius 180.
    EXPECT_TRUE(IsDimmedGrey(headless::PresentedPixel(500, 320)));
    EXPECT_TRUE(IsDimmedGrey(headless::PresentedPixel(320, 620)));
    // White dimmed the same way gives 255 × 191 / 255 = 191; 190 is also allowed.
    const uint32_t white = headless::PresentedPixel(630, 630);
    EXPECT_GE(Red(white), 190);
    EXPECT_LE(Red(white), 191);
    // The last red copy of the word stands at (48, 348): something red there.
    bool red = false;
    for (int y = 348; y < 390 && !red; ++y) {
      for (int x = 48; x < 130 && !red; ++x) {
        const uint32_t p = headless::PresentedPixel(x, y);
        red = Red(p) > 200 && Green(p) < 100 && Blue(p) < 100;
      }
    }
    EXPECT_TRUE(red);
  }
}

TEST_F(ResultScreen, LapShowsCirclesThenResults) {
  // The width of 25.00 follows from (130 - 100) / 120.
  game.strokeNumber = 2;  // R 120
  SetStroke(4, {100.0, 120.0, 130.0, 130.0});

  ShowStrokeResult();

  // The circles presented, a pause of 120 vertical blanks, the results presented.
  EXPECT_EQ(headless::Flips(), 2);
  EXPECT_EQ(headless::WaitedFrames(), 120);
  ExpectTexts(ExpectedResultText(
      "2回目結果", {"バランス：91.66％", "ブレ幅　：25.00％", "真円度合：91.66％", "個別得点：8911点"},
      ""));
  EXPECT_EQ(game.strokeScore, 8911);
  // Stroke 2 writes tally index 1 only.
  EXPECT_EQ(tally.width[1], 25.00);
  EXPECT_EQ(tally.balance[1], 91.66);
  EXPECT_EQ(tally.roundness[1], 91.66);
  EXPECT_EQ(tally.score[1], 8911);
  ExpectTallyUntouched(0);
  ExpectTallyUntouched(2);

  // Nearest and farthest in cyan, target in pink, all under the dimming.
  EXPECT_TRUE(CircleShows(100, true));
  EXPECT_TRUE(CircleShows(130, true));
  EXPECT_TRUE(CircleShows(120, false));
  // The target circle at 120 leans red, not cyan.
  EXPECT_FALSE(CircleShows(120, true));
  EXPECT_TRUE(IsDimmedGrey(headless::PresentedPixel(320, 620)));
}

TEST_F(ResultScreen, TargetRadiusByModeAndStroke) {
  struct Case {
    const char* name;
    int8_t mode;
    int32_t circleSize;
    int32_t strokeNumber;
    int32_t radius;
    // The score lines follow 60 × index as the radius: index 5 gives 300 and 22360.
    const char* scoreLine;  // 10000 x sqrt(size index), truncated
  };
  // Measurement uses radius 60 × stroke and ignores circleSize. Practice uses 60 × circleSize, or
  // with size 0 it cycles 60 × ((stroke − 1) mod 5 + 1): stroke 7 gives 120, 10 gives 300 and 11
  // gives 60.
  const Case cases[] = {
      {"measurement round 5", 1, 0, 5, 300, "個別得点：22360点"},
      {"measurement ignores a practice size left over", 1, 4, 2, 120, "個別得点：14142点"},
      {"practice fixed size 3, stroke 7", 3, 3, 7, 180, "個別得点：17320点"},
      {"practice cycling, stroke 7", 3, 0, 7, 120, "個別得点：14142点"},
      {"practice cycling, stroke 10", 3, 0, 10, 300, "個別得点：22360点"},
      {"practice cycling, stroke 11", 3, 0, 11, 60, "個別得点：10000点"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    game.mode = c.mode;
    game.circleSize = c.circleSize;
    game.strokeNumber = c.strokeNumber;
    // Every point on the target circle: perfect only against the right radius.
    const double r = c.radius;
    SetStroke(4, {r, r, r});

    ShowStrokeResult();

    ExpectTexts(ExpectedResultText(
        std::to_string(c.strokeNumber) + "回目結果",
        {"バランス：100.00％", "ブレ幅　：0.00％", "真円度合：100.00％", c.scoreLine}, ""));
    // Only mode 1 writes the tally; practice leaves all six entries at -7.
    if (c.mode == 1) {
      EXPECT_EQ(tally.roundness[c.strokeNumber - 1], 100.0);
      EXPECT_EQ(tally.width[c.strokeNumber - 1], 0.0);
    } else {
      for (int i = 0; i < 6; ++i) ExpectTallyUntouched(i);
    }
  }
}

TEST_F(ResultScreen, LapOutsideScoringRange) {
  game.strokeNumber = 1;  // R 60: every point 67.5 beyond it
  SetStroke(4, {127.5, 127.5});

  ShowStrokeResult();

  EXPECT_EQ(headless::Flips(), 2);
  EXPECT_EQ(headless::WaitedFrames(), 120);
  // Roundness: 67.5 / 60 = 112.5 %, so 100 - 112.5 = -12.50. The score then falls to the token 1.
  ExpectTexts(ExpectedResultText(
      "1回目結果", {"バランス：100.00％", "ブレ幅　：0.00％", "真円度合：-12.50％", "個別得点：1点"},
      ""));
}

TEST_F(ResultScreen, TwoLinesLeaveTheRestAlone) {
  // The white box is drawn after the dimming, so (320, 400) stays pure white while (600, 100)
  // shows dimmed grey.
  DimScreen();
  DrawBox(0, 300, 640, 640, kColorWhite, TRUE);
  // Each line takes its font's size: font40 gives 40 and font32 gives 32, at y 150 and 200.
  const ResultLine lines[] = {{"一行目", game.font40, false, 0}, {"二行目", game.font32, false, 0}};
  DrawResultText("題", lines, 2);
  ScreenFlip();

  std::vector<Text> expected;
  for (int j = 0; j < 3; ++j) {
    const unsigned int pass = j < 2 ? 0x333333u : 0xffffffu;
    expected.push_back({50 - 2 * j, 50 - 2 * j, pass, 72, "題"});
    expected.push_back({50 - j, 150 - j, pass, 40, "一行目"});
    expected.push_back({50 - j, 200 - j, pass, 32, "二行目"});
  }
  ExpectTexts(expected);
  // Only the explicit ScreenFlip counts, so neither DimScreen nor DrawResultText presents a frame.
  EXPECT_EQ(headless::Flips(), 1);
  EXPECT_EQ(headless::PresentedPixel(320, 400), 0xffffffu);  // drawn after the dimming
  EXPECT_TRUE(IsDimmedGrey(headless::PresentedPixel(600, 100)));
}

}  // namespace
