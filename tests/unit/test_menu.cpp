// The menu: DrawMenuFrame in-process, and whole runs of the game through the
// replay tool (start-up, main loop, menu loop, quit).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "game/menu.h"
#include "game/state.h"
#include "platform/headless.h"
#include "platform/kit.h"
#include "support/game_fixture.h"

namespace {

class MenuFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartHeadlessGame();
    game = GameState{};
    CreateFontHandles();
    headless::ClearTexts();
    DrawBox(0, 0, 640, 640, kColorGrey, TRUE);
  }
};

TEST_F(MenuFrameTest, ModeIsWhatLiesUnderThePointer) {
  struct Case {
    int x, y, mode;
  };
  const Case cases[] = {
      {230, 230, 1}, {410, 230, 2}, {230, 410, 3}, {410, 410, 4}, {560, 560, 5},
      {305, 230, 0},  // on the rim of 計測: distance 75
      {304, 230, 1}, {320, 320, 0}, {560, 510, 0}, {560, 511, 5},
      {219, 621, 6}, {220, 621, 0}, {219, 620, 0}, {0, 639, 6}, {-40, 700, 6},
  };
  for (const Case& c : cases) {
    game.mouseX = c.x;
    game.mouseY = c.y;
    DrawMenuFrame();
    EXPECT_EQ(game.mode, c.mode) << c.x << "," << c.y;
  }
}

TEST_F(MenuFrameTest, ButtonsAndLinkInTableOrder) {
  game.mouseX = 410;
  game.mouseY = 410;
  DrawMenuFrame();
  struct Label {
    const char* text;
    int x, y, size;
    unsigned int color;
  };
  const Label expected[] = {
      {"計測", 190, 210, 40, 0xffffff}, {"１分", 370, 210, 40, 0xffffff},
      {"練習", 190, 390, 40, 0xffffff}, {"記録", 370, 390, 40, 0x505050},
      {"終了", 528, 544, 32, 0xffffff},
  };
  const auto& texts = headless::Texts();
  ASSERT_EQ(texts.size(), 6u);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(texts[i].text, expected[i].text);
    EXPECT_EQ(texts[i].x, expected[i].x);
    EXPECT_EQ(texts[i].y, expected[i].y);
    EXPECT_EQ(texts[i].size, expected[i].size);
    EXPECT_EQ(texts[i].color, expected[i].color) << expected[i].text;
  }
  EXPECT_EQ(texts[5].x, 5);
  EXPECT_EQ(texts[5].y, 620);
  EXPECT_EQ(texts[5].size, 18);
  EXPECT_EQ(texts[5].color, 0xffffffu);
  EXPECT_EQ(texts[5].text.find('/', texts[5].text.find("//") + 2), std::string::npos)
      << "the link shows the host without a path: " << texts[5].text;
  // The hovered button is a white disc (above its label), the others rings.
  EXPECT_EQ(headless::BackPixel(410, 360), 0xffffffu);
  EXPECT_EQ(headless::BackPixel(230, 360), 0x505050u);
  EXPECT_EQ(headless::BackPixel(230, 180), 0x505050u);
}

unsigned int Brightest(int cx, int cy) {
  unsigned int best = 0;
  for (int y = cy - 1; y <= cy + 1; ++y)
    for (int x = cx - 1; x <= cx + 1; ++x) best = std::max(best, headless::BackPixel(x, y) & 0xff);
  return best;
}

TEST_F(MenuFrameTest, CircleGrowsFor211FramesThenStays) {
  game.mouseX = -100;
  game.mouseY = -100;
  DrawMenuFrame();
  // The first point starts at the bottom and draws nothing.
  EXPECT_EQ(game.menuLastX, 320.0f);
  EXPECT_EQ(game.menuLastY, 576.0f);
  EXPECT_EQ(headless::BackPixel(160, 288), 0x505050u);

  double angle = 0.03;
  for (int frame = 2; frame <= 211; ++frame) {
    DrawMenuFrame();
    angle = angle + 0.03;
  }
  EXPECT_EQ(game.menuAngle, angle);
  const float lastX = game.menuLastX;
  const float lastY = game.menuLastY;
  // The last point, at 6.30 rad, lies a little past the start.
  EXPECT_NEAR(lastX, 320.0 + 256.0 * std::sin(6.30), 0.01);
  EXPECT_NEAR(lastY, 320.0 + 256.0 * std::cos(6.30), 0.01);
  EXPECT_GT(lastX, 320.0f);

  for (int frame = 212; frame <= 230; ++frame) DrawMenuFrame();
  EXPECT_EQ(game.menuAngle, angle);
  EXPECT_EQ(game.menuLastX, lastX);
  EXPECT_EQ(game.menuLastY, lastY);

  // Right, top and left of the finished circle, untouched by the clearing.
  EXPECT_GT(Brightest(576, 320), 0xc0u);
  EXPECT_GT(Brightest(320, 64), 0xc0u);
  EXPECT_GT(Brightest(64, 320), 0xc0u);
  EXPECT_GT(Brightest(320, 576), 0xc0u);
  EXPECT_EQ(headless::BackPixel(320, 320), 0x505050u);
}

// ---- Whole runs through the replay tool ----------------------------------

struct ReplayRun {
  int exitCode;
  std::string out;
  std::string err;
  std::vector<headless::TextRecord> texts;
  int opens = 0;
  std::string openLine;
};

ReplayRun Replay(const std::string& script) {
  const std::string dir = MakeScratchDir();
  const ReplayResult r = RunReplay(dir, script, {"--texts", dir + "/texts.txt"});
  ReplayRun run{r.exitCode, r.out, r.err, {}, 0, {}};
  run.texts = ParseTextsLog(ReadFileBytes(dir + "/texts.txt"));
  std::istringstream out(r.out);
  std::string line;
  while (std::getline(out, line)) {
    if (line.rfind("open ", 0) == 0) {
      ++run.opens;
      run.openLine = line;
    }
  }
  std::filesystem::remove_all(dir);
  return run;
}

int CountTexts(const ReplayRun& run, const std::string& text) {
  int n = 0;
  for (const auto& t : run.texts) n += t.text == text;
  return n;
}

// Every run: the opening wipe (53 frames), one menu frame per read after the
// first of each menu entry, and the closing wipe (53 frames).
TEST(MenuReplay, MenuRuns) {
  struct Case {
    const char* what;
    const char* script;
    const char* counts;  // the tool's last line
    int opens;
    int titles;
  };
  const Case cases[] = {
      {"a click on 終了 quits", "1 560 560 0 0\n1 560 560 1 0\n", "reads 2 flips 107", 0, 1},
      {"Escape quits after the first menu frame", "2 0 0 0 1\n", "reads 2 flips 107", 0, 1},
      {"a press that slides onto 終了 chooses nothing",
       "1 100 300 0 0\n1 100 300 1 0\n3 560 560 1 0\n1 560 560 0 1\n", "reads 6 flips 111", 0, 1},
      {"a press held from before the menu is no click", "2 560 560 1 0\n1 560 560 0 1\n",
       "reads 3 flips 108", 0, 1},
      {"the choice follows the frame shown, not the later pointer",
       "1 560 560 0 0\n1 230 230 1 0\n", "reads 2 flips 107", 0, 1},
      {"the link opens once while held", "1 100 630 0 0\n3 100 630 1 0\n1 100 630 0 1\n",
       "reads 5 flips 110", 1, 1},
      {"a click on the link with Escape held opens; Escape quits on the next frame",
       "1 100 630 0 1\n2 100 630 1 1\n", "reads 3 flips 108", 1, 1},
      // The two below go to the records screen and back with its "戻る" at
      // (540, 590): 53 frames for each wipe and one for the records frame.
      {"a click on a mode button with Escape held starts the mode (frame shown: 記録);"
       " Escape still held quits after the next menu's first frame",
       "1 410 410 0 1\n1 560 560 1 1\n1 540 590 0 1\n1 540 590 1 1\n2 0 0 0 1\n",
       "reads 6 flips 215", 0, 2},
      {"a press held on from a mode's click is no click in the next menu, even over 終了",
       "1 410 410 0 0\n1 410 410 1 0\n1 540 590 0 0\n3 540 590 1 0\n1 540 590 0 1\n",
       "reads 7 flips 216", 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ReplayRun run = Replay(c.script);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find(c.counts), std::string::npos) << run.out;
    EXPECT_EQ(run.opens, c.opens) << run.out;
    EXPECT_EQ(CountTexts(run, "クイプロジェクト"), c.titles);
  }
}

TEST(MenuReplay, LinkTextIsDrawnEveryFrameAndOpensTheProductsPage) {
  const ReplayRun run = Replay("1 100 630 0 0\n3 100 630 1 0\n1 100 630 0 1\n");
  std::vector<std::string> links;
  for (const auto& t : run.texts) {
    if (t.x == 5 && t.y == 620) {
      EXPECT_EQ(t.color, 0xffffffu);
      EXPECT_EQ(t.size, 18);
      links.push_back(t.text);
    }
  }
  ASSERT_EQ(links.size(), 4u);  // one a menu frame
  EXPECT_EQ(run.openLine, "open " + links[0] + "/products/main.html");

  // The title: once per menu entry, at its place, before any menu frame.
  ASSERT_FALSE(run.texts.empty());
  EXPECT_EQ(run.texts[0].text, "クイプロジェクト");
  EXPECT_EQ(run.texts[0].x, 40);
  EXPECT_EQ(run.texts[0].y, 70);
  EXPECT_EQ(run.texts[0].size, 72);
  EXPECT_EQ(run.texts[0].read, 0);
}

TEST(MenuReplay, RunWithoutAMeasurementLeavesNoFile) {
  const std::string dir = MakeScratchDir();
  const ReplayResult r = RunReplay(dir, "2 0 0 0 1\n");
  EXPECT_EQ(r.exitCode, 0);
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    EXPECT_EQ(entry.path().filename().string().rfind("data.sv", 0), std::string::npos)
        << entry.path();
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
