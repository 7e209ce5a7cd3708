// The records graphs: where each value plots and which line lies on top.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/records.h"
#include "game/save_record.h"
#include "game/state.h"
#include "platform/headless.h"
#include "platform/kit.h"
#include "support/game_fixture.h"

namespace {

constexpr unsigned kGrey = 0x505050, kStripe = 0x888888;
constexpr unsigned kRed = 0xff5555, kGreen = 0x99ff99, kCyan = 0x55ffff, kOrange = 0xffaa55,
                   kYellow = 0xffff00, kMagenta = 0xff55ff;

struct Segment {
  float x1, y1, x2, y2;
  unsigned color;
  float thickness;
};

// The frame both graphs stand on.
void DrawFrame() {
  DrawBox(0, 0, 640, 640, kGrey, TRUE);
  for (int left = 5; left <= 485; left += 120) DrawBox(left, 0, left + 60, 420, kStripe, TRUE);
}

struct Rect {
  int x1, y1, x2, y2;  // right and bottom exclusive
};

std::vector<uint32_t> Capture(const Rect& r) {
  std::vector<uint32_t> pixels;
  for (int y = r.y1; y < r.y2; ++y) {
    for (int x = r.x1; x < r.x2; ++x) pixels.push_back(headless::BackPixel(x, y));
  }
  return pixels;
}

// The view's pixels in `area` against the frame with `segments` drawn on it in order.
::testing::AssertionResult MatchesReference(void (*view)(), const std::vector<Segment>& segments,
                                            const std::vector<Rect>& areas) {
  view();
  std::vector<std::vector<uint32_t>> got;
  for (const auto& a : areas) got.push_back(Capture(a));
  DrawFrame();
  for (const auto& s : segments) DrawLineAA(s.x1, s.y1, s.x2, s.y2, s.color, s.thickness);
  for (size_t i = 0; i < areas.size(); ++i) {
    const Rect& a = areas[i];
    const auto want = Capture(a);
    for (size_t p = 0; p < want.size(); ++p) {
      if (got[i][p] != want[p]) {
        const int w = a.x2 - a.x1;
        return ::testing::AssertionFailure()
               << "pixel (" << a.x1 + static_cast<int>(p) % w << ", "
               << a.y1 + static_cast<int>(p) / w << ") is " << std::hex << got[i][p]
               << ", reference " << want[p];
      }
    }
  }
  return ::testing::AssertionSuccess();
}

class RecordsGraphs : public ::testing::Test {
 protected:
  void SetUp() override {
    StartHeadlessGame();
    FreshSaveRecord();
  }
};

TEST_F(RecordsGraphs, FreshMeasurementLinesLieOnTheBaseline) {
  DrawMeasurementGraph();
  auto px = [](int x, int y) { return headless::BackPixel(x, y); };
  // Before any percentage point: only the round-score line, 2 px over the stripe.
  EXPECT_EQ(px(15, 399), kOrange);
  EXPECT_EQ(px(15, 400), kOrange);
  EXPECT_EQ(px(15, 397), kStripe);
  EXPECT_EQ(px(15, 402), kStripe);
  // The one pass: the round segment 290-310 is drawn after the total segment
  // 240-300 and before the total segment 300-360.
  EXPECT_EQ(px(295, 399), kOrange);
  EXPECT_EQ(px(295, 400), kOrange);
  EXPECT_EQ(px(295, 398), kYellow);
  EXPECT_EQ(px(295, 401), kYellow);
  for (int y = 398; y <= 401; ++y) EXPECT_EQ(px(305, y), kYellow) << y;
  EXPECT_EQ(px(305, 397), kGrey);  // the stripe ends at 304
  EXPECT_EQ(px(315, 402), kGrey);
  // The total line alone at its right end, the round line ends at 590.
  EXPECT_EQ(px(595, 398), kYellow);
  EXPECT_EQ(px(595, 401), kYellow);
  // Nothing above or below the baseline.
  for (int x = 0; x < 640; x += 5) {
    for (int y : {0, 50, 225, 390, 396, 404, 415}) {
      const uint32_t p = px(x, y);
      EXPECT_TRUE(p == kGrey || p == kStripe) << x << "," << y;
    }
  }

  // The percentage lines alone past the score lines: balance, width, then roundness.
  const std::vector<Rect> tail = {{604, 390, 612, 410}};
  EXPECT_TRUE(MatchesReference(DrawMeasurementGraph,
                               {{600, 400, 610, 400, kRed, 1},
                                {600, 400, 610, 400, kGreen, 1},
                                {600, 400, 610, 400, kCyan, 1}},
                               tail));
  // The reference tells the orders apart.
  EXPECT_FALSE(MatchesReference(DrawMeasurementGraph,
                                {{600, 400, 610, 400, kRed, 1},
                                 {600, 400, 610, 400, kCyan, 1},
                                 {600, 400, 610, 400, kGreen, 1}},
                                tail));
}

TEST_F(RecordsGraphs, FreshMinuteLinesLieOnTheBaselineHardCountOnTop) {
  // Clear of the joints at 270 and 330.
  const std::vector<Rect> middle = {{312, 390, 328, 410}};
  std::vector<Segment> order;
  for (unsigned c : {kRed, kOrange, kGreen, kYellow, kCyan, kMagenta}) {
    order.push_back({270, 400, 330, 400, c, 1});
  }
  EXPECT_TRUE(MatchesReference(DrawMinuteGraph, order, middle));
  std::swap(order[4], order[5]);
  EXPECT_FALSE(MatchesReference(DrawMinuteGraph, order, middle));

  // Flat from 30 to 570 and nothing else.
  DrawMinuteGraph();
  for (int x = 0; x < 640; x += 3) {
    for (int y = 0; y < 420; ++y) {
      const uint32_t p = headless::BackPixel(x, y);
      const bool background = p == kGrey || p == kStripe;
      const bool onLine = x >= 30 && x < 570 && (y == 399 || y == 400);
      if (onLine) {
        EXPECT_FALSE(background) << x << "," << y;
      } else if (x < 28 || x > 572 || y < 398 || y > 401) {
        EXPECT_TRUE(background) << x << "," << y;
      }
    }
  }
}

TEST_F(RecordsGraphs, TotalsThreeAndOneScaleToThree) {
  // Rows 3 and 4 total 3, rows 6 and 7 total 1: flat stretches of the total line.
  saveRecord.scoreHistory[3][5] = 3;
  saveRecord.scoreHistory[4][5] = 3;
  saveRecord.scoreHistory[6][5] = 1;
  saveRecord.scoreHistory[7][5] = 1;
  DrawMeasurementGraph();
  auto px = [](int x, int y) { return headless::BackPixel(x, y); };
  // 3 at y = 50: 4 px thick over rows 48 to 51.
  for (int y = 48; y <= 51; ++y) EXPECT_EQ(px(270, y), kYellow) << y;
  EXPECT_EQ(px(270, 47), kStripe);
  EXPECT_EQ(px(270, 52), kStripe);
  // 1 at 400 - 1050 / 3 truncated = 284, not 283.33.
  for (int y = 282; y <= 285; ++y) EXPECT_EQ(px(450, y), kYellow) << y;
  EXPECT_EQ(px(450, 281), kGrey);
  EXPECT_EQ(px(450, 286), kGrey);
  // The round scores stay on the baseline with their own scale of 1.
  EXPECT_EQ(px(15, 400), kOrange);
  EXPECT_EQ(px(15, 397), kStripe);
}

TEST_F(RecordsGraphs, RoundScalesAndMinuteScalesAreSeparate) {
  // Round scores: largest 7 gives y = 50; 2 gives 400 - 700 / 7 = 300.
  saveRecord.scoreHistory[2][1] = 7;
  saveRecord.scoreHistory[2][2] = 7;
  saveRecord.scoreHistory[2][3] = 2;
  saveRecord.scoreHistory[2][4] = 2;
  saveRecord.scoreHistory[9][5] = 1000;  // the total scale does not lift them
  DrawMeasurementGraph();
  EXPECT_EQ(headless::BackPixel(145, 50), kOrange);   // x 140-150 at 7
  EXPECT_EQ(headless::BackPixel(145, 49), kOrange);
  EXPECT_EQ(headless::BackPixel(165, 300), kOrange);  // x 160-170 at 2
  EXPECT_EQ(headless::BackPixel(165, 299), kOrange);

  // One-minute: each level on its own scale; 50 of 100 at 225, 50 of 200 at 400 - 87 = 313.
  FreshSaveRecord();
  saveRecord.minuteTotalHistory[0][0] = 100;
  saveRecord.minuteTotalHistory[4][0] = 50;
  saveRecord.minuteTotalHistory[5][0] = 50;
  saveRecord.minuteTotalHistory[0][1] = 200;
  saveRecord.minuteTotalHistory[7][1] = 50;
  saveRecord.minuteTotalHistory[8][1] = 50;
  const std::vector<Rect> areas = {{0, 0, 640, 390}};
  std::vector<Segment> lines;
  auto level = [&](const float (&y)[10], unsigned color) {
    for (int k = 0; k < 9; ++k) {
      lines.push_back({30.0f + 60 * k, y[k], 30.0f + 60 * (k + 1), y[k + 1], color, 1});
    }
  };
  level({50, 400, 400, 400, 225, 225, 400, 400, 400, 400}, kRed);
  level({50, 400, 400, 400, 400, 400, 400, 313, 313, 400}, kGreen);
  EXPECT_TRUE(MatchesReference(DrawMinuteGraph, lines, areas));
}

TEST_F(RecordsGraphs, PercentagesPlotAtThreeAndAHalfPixelsAPercent) {
  const double row8[6] = {100, 100, 50, 50, 0, 0};
  const double row9[6] = {-10, -10, 120, 120, 0, 0};
  std::memcpy(saveRecord.balanceHistory[8], row8, sizeof row8);
  std::memcpy(saveRecord.balanceHistory[9], row9, sizeof row9);
  // The expected heights of 100, 50, 0, -10 and 120.
  const float want[12] = {50, 50, 225, 225, 400, 400, 435, 435, -20, -20, 400, 400};
  std::vector<Segment> balance;
  for (int t = 47; t < 59; ++t) {
    const float y1 = t < 48 ? 400.0f : want[t - 48];
    balance.push_back({20.0f + 10 * t, y1, 30.0f + 10 * t, want[t + 1 - 48], kRed, 1});
  }
  // Clear of the baseline's other lines and of the legend.
  const std::vector<Rect> areas = {{470, 0, 640, 390}, {525, 403, 640, 440}};
  EXPECT_TRUE(MatchesReference(DrawMeasurementGraph, balance, areas));

  DrawMeasurementGraph();
  // The 50 stretch (x 520-530) and the -10 stretch (x 560-570) are really drawn.
  EXPECT_NE(headless::BackPixel(525, 224), kStripe);
  EXPECT_NE(headless::BackPixel(565, 434), kGrey);
  EXPECT_EQ(headless::BackPixel(565, 430), kGrey);
}

TEST_F(RecordsGraphs, LegendsAndBand) {
  struct Want {
    int x;
    const char* text;
    unsigned color;
  };
  const std::vector<Want> measurement = {{50, "バランス", kRed},
                                         {150, "ブレ幅", kGreen},
                                         {250, "真円度合", kCyan},
                                         {350, "個別得点", kOrange},
                                         {450, "総合得点", kYellow}};
  const std::vector<Want> minute = {{20, "得点易", kRed},    {120, "中", kGreen},
                                    {220, "難", kCyan},      {320, "回数易", kOrange},
                                    {420, "中", kYellow},    {520, "難", kMagenta}};
  using View = void (*)();
  for (auto [view, legend] : {std::pair<View, std::vector<Want>>{DrawMeasurementGraph, measurement},
                              std::pair<View, std::vector<Want>>{DrawMinuteGraph, minute}}) {
    DrawBox(0, 0, 640, 640, 0x123456, TRUE);
    headless::ClearTexts();
    view();
    const auto& texts = headless::Texts();
    ASSERT_EQ(texts.size(), legend.size());
    for (size_t k = 0; k < legend.size(); ++k) {
      EXPECT_EQ(texts[k].x, legend[k].x);
      EXPECT_EQ(texts[k].y, 420);
      EXPECT_EQ(texts[k].text, legend[k].text);
      EXPECT_EQ(texts[k].color, legend[k].color);
      EXPECT_EQ(texts[k].size, 18);
    }
    for (int y = 440; y < 640; ++y) {
      for (int x = 0; x < 640; ++x) ASSERT_EQ(headless::BackPixel(x, y), kGrey) << x << "," << y;
    }
    // Stripes from row 0 to 419, 60 wide.
    for (int left = 5; left <= 485; left += 120) {
      EXPECT_EQ(headless::BackPixel(left - 1, 10), kGrey);
      EXPECT_EQ(headless::BackPixel(left, 10), kStripe);
      EXPECT_EQ(headless::BackPixel(left + 59, 419), kStripe);
      EXPECT_EQ(headless::BackPixel(left + 60, 10), kGrey);
    }
  }
}

}  // namespace
