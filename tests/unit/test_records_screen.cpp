// The records screen's loop: tabs, clicks, the band and the way out.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "game/records.h"
#include "game/save_record.h"
#include "game/state.h"
#include "platform/headless.h"
#include "platform/kit.h"
#include "support/game_fixture.h"

namespace {

constexpr unsigned kGrey = 0x505050, kWhite = 0xffffff, kPink = 0xffaaaa;

struct Label {
  int x, y;
  const char* text;
};
const Label kLabels[5] = {{68, 474, "計測"},
                          {168, 474, "数値"},
                          {68, 574, "１分"},
                          {168, 574, "数値"},
                          {508, 574, "戻る"}};

[[noreturn]] void ScriptRanOut(long read) {
  throw std::runtime_error("records screen still running at read " + std::to_string(read));
}

// What the player saw when each read was made.
std::vector<std::vector<uint32_t>> seenAtRead;
// Inside a tab disc below its label, the top of the graph tab's rim, the
// figures header over the first stripe.
const int kProbes[][2] = {{200, 520}, {100, 445}, {50, 20}};
void RememberPresented(long) {
  std::vector<uint32_t> pixels;
  for (const auto& p : kProbes) pixels.push_back(headless::PresentedPixel(p[0], p[1]));
  seenAtRead.push_back(pixels);
}

class RecordsScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    StartHeadlessGame();
    FreshSaveRecord();
    headless::SetScriptEndHandler(ScriptRanOut);
    headless::SetReadHandler(RememberPresented);
    seenAtRead.clear();
    headless::ClearTexts();
    headless::ResetCounters();
    // As the menu leaves it: its click is still counted.
    game.pressFrames = 1;
    game.recordsTab = 3;
  }
  void TearDown() override { headless::SetReadHandler(nullptr); }

  void Run(const std::vector<headless::InputLine>& script) {
    headless::SetScript(script);
    ASSERT_NO_THROW(RunRecords());
  }

  // The tab label colours drawn in the frame of the given read; checks that
  // the frame drew exactly the five labels before anything else.
  std::vector<unsigned> LabelColours(long read) {
    std::vector<unsigned> colours;
    for (const auto& t : headless::Texts()) {
      if (t.read != read) continue;
      if (colours.size() == 5) break;
      const Label& want = kLabels[colours.size()];
      EXPECT_EQ(t.x, want.x);
      EXPECT_EQ(t.y, want.y);
      EXPECT_EQ(t.text, want.text);
      EXPECT_EQ(t.size, 32);
      colours.push_back(t.color);
    }
    EXPECT_EQ(colours.size(), 5u) << "read " << read;
    return colours;
  }

  size_t TextsAtRead(long read) {
    size_t n = 0;
    for (const auto& t : headless::Texts()) n += t.read == read;
    return n;
  }
};

TEST_F(RecordsScreen, TabClickDrawsItsViewOverTheBandAndBackLeaves) {
  SaveRecord before;
  std::memcpy(&before, &saveRecord, sizeof before);
  Run({{1, 320, 300, 0, 0},    // 1: first frame, nothing hovered
       {1, 200, 490, 1, 0},    // 2: click on the measurement figures
       {1, 200, 490, 1, 0},    // 3: held on it
       {1, 100, 490, 0, 0},    // 4: hovering the graph tab
       {1, 540, 590, 1, 0}});  // 5: click on the way out

  EXPECT_EQ(LabelColours(1), (std::vector<unsigned>{kPink, kWhite, kWhite, kWhite, kWhite}));
  // Hovered, not yet chosen; then the figures (59 texts) drawn in the same frame.
  EXPECT_EQ(LabelColours(2), (std::vector<unsigned>{kPink, kGrey, kWhite, kWhite, kWhite}));
  EXPECT_EQ(TextsAtRead(2), 5u + 59u);
  EXPECT_EQ(game.recordsTab, 1);
  // The chosen tab keeps its pink label while hovered.
  EXPECT_EQ(LabelColours(3), (std::vector<unsigned>{kWhite, kPink, kWhite, kWhite, kWhite}));
  EXPECT_EQ(LabelColours(4), (std::vector<unsigned>{kGrey, kPink, kWhite, kWhite, kWhite}));
  EXPECT_EQ(TextsAtRead(5), 5u);

  // Before the first read: nothing presented yet. At read 2 the first frame:
  // the graph's stripes and the tab rings. At read 3 the frame of the click:
  // the figures over a bare band. At read 4 the band is back, the chosen tab filled.
  ASSERT_EQ(seenAtRead.size(), 5u);
  EXPECT_EQ(seenAtRead[1][2], 0x888888u);  // stripe at (50, 20)
  EXPECT_EQ(seenAtRead[1][0], kGrey);      // ring centre
  EXPECT_EQ(seenAtRead[2][0], kGrey);
  EXPECT_EQ(seenAtRead[2][1], kGrey);      // no ring at the top of the graph tab
  EXPECT_NE(seenAtRead[2][2], 0x888888u);  // the figures cover the stripes
  EXPECT_EQ(seenAtRead[3][0], kWhite);     // filled while hovered
  EXPECT_NE(seenAtRead[3][1], kGrey);      // the graph tab's ring is back

  // The frame of the exit click stays unpresented on the back screen.
  EXPECT_EQ(headless::Flips(), 4);
  EXPECT_EQ(headless::MouseReads(), 5);
  EXPECT_EQ(headless::BackPixel(540, 625), kWhite);
  EXPECT_EQ(headless::PresentedPixel(540, 625), kGrey);
  EXPECT_EQ(game.recordsTab, 1);
  EXPECT_EQ(std::memcmp(&before, &saveRecord, sizeof before), 0);
}

TEST_F(RecordsScreen, HeldPressAndRimAreNoClicks) {
  Run({{2, 245, 490, 1, 0},    // 1-2: the menu's press still held; 45 px from the tab
       {1, 244, 490, 1, 0},    // 3: held onto the tab: hovered, still no click
       {1, 244, 490, 0, 0},    // 4: released
       {1, 245, 490, 1, 0},    // 5: a new press on the rim
       {1, 245, 490, 0, 0},    // 6
       {1, 540, 590, 1, 0}});  // 7: out

  EXPECT_EQ(LabelColours(1), (std::vector<unsigned>{kPink, kWhite, kWhite, kWhite, kWhite}));
  EXPECT_EQ(LabelColours(3), (std::vector<unsigned>{kPink, kGrey, kWhite, kWhite, kWhite}));
  EXPECT_EQ(LabelColours(5), (std::vector<unsigned>{kPink, kWhite, kWhite, kWhite, kWhite}));
  // No view was drawn after entry (its five legend texts): only labels.
  EXPECT_EQ(headless::Texts().size(), 5u + 5u * 7u);
  EXPECT_EQ(game.recordsTab, 0);
  EXPECT_EQ(headless::Flips(), 6);
}

TEST_F(RecordsScreen, EachTabDrawsItsViewAndAClickElsewhereNothing) {
  struct Case {
    int x, y;
    size_t viewTexts;  // texts the view draws
    int tab;
  };
  const Case cases[] = {{100, 490, 5, 0}, {200, 490, 59, 1}, {100, 590, 6, 2},
                        {200, 590, 72, 3}, {320, 300, 0, 0}, {300, 590, 0, 0}};
  for (const auto& c : cases) {
    headless::ClearTexts();
    headless::ResetCounters();
    game.pressFrames = 0;
    Run({{1, c.x, c.y, 1, 0}, {1, c.x, c.y, 0, 0}, {1, 540, 590, 1, 0}});
    EXPECT_EQ(TextsAtRead(1), 5u + c.viewTexts) << c.x << "," << c.y;
    EXPECT_EQ(game.recordsTab, c.tab) << c.x << "," << c.y;
  }
}

// From the menu through the transition in the whole game: the press that
// chose "記録" and is held on over "戻る" does not leave the screen.
TEST(RecordsReplay, PressHeldFromTheMenuIsNoClick) {
  const std::string dir = MakeScratchDir();
  const std::string script =
      "1 410 410 0 0\n"  // the menu's first read: on its records button
      "1 410 410 1 0\n"  // the click
      "3 540 590 1 0\n"  // held on through the transition, over the way out
      "1 540 590 0 0\n"
      "1 540 590 1 0\n"  // read 7: the click that leaves
      "1 0 0 0 0\n"      // the menu again
      "5 0 0 0 1\n";     // Escape quits
  const ReplayResult result = RunReplay(dir, script, {"--texts", dir + "/texts.txt"});
  ASSERT_EQ(result.exitCode, 0) << result.err;

  std::istringstream texts(ReadFileBytes(dir + "/texts.txt"));
  std::string line;
  std::vector<long> backLabelReads;
  std::vector<long> titleReads;
  while (std::getline(texts, line)) {
    std::istringstream fields(line);
    long read = 0;
    int x = 0, y = 0, size = 0;
    std::string colour, text;
    fields >> read >> x >> y >> colour >> size;
    std::getline(fields >> std::ws, text);
    if (x == 508 && y == 574 && text == "戻る") backLabelReads.push_back(read);
    if (text == "クイプロジェクト") titleReads.push_back(read);
  }
  EXPECT_EQ(backLabelReads, (std::vector<long>{3, 4, 5, 6, 7}));
  ASSERT_EQ(titleReads.size(), 2u);
  EXPECT_EQ(titleReads[1], 7);  // the menu comes back only after the new press
}

}  // namespace
