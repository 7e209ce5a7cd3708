// The headless back end: scripted input, counters, presented frames, URLs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/headless.h"
#include "platform/kit.h"
#include "support/game_fixture.h"

namespace {

// Before any scripted read, the pointer reports (0, 0) and Escape is up.
TEST(Headless, InputBeforeTheFirstReadIsAtOriginWithNothingHeld) {
  StartHeadlessGame();
  int x = -1, y = -1;
  GetMousePoint(&x, &y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  EXPECT_EQ(CheckHitKey(KEY_INPUT_ESCAPE), 0);
}

// Script lines are count, x, y, button, escape: the first answers two reads, the count-0 line
// answers none, and coordinates off the screen pass through unclamped.
TEST(Headless, EachMouseReadTakesTheNextScriptedLine) {
  StartHeadlessGame();
  headless::ResetCounters();
  headless::SetScript({{2, -5, 700, 1, 0}, {0, 9, 9, 1, 1}, {1, 640, -1, 0, 1}});
  struct Expected {
    int buttons, x, y, escape;
  };
  const Expected expected[] = {{1, -5, 700, 0}, {1, -5, 700, 0}, {0, 640, -1, 1}};
  for (const auto& e : expected) {
    EXPECT_EQ(GetMouseInput(), e.buttons);
    int x = 0, y = 0;
    GetMousePoint(&x, &y);
    EXPECT_EQ(x, e.x);
    EXPECT_EQ(y, e.y);
    EXPECT_EQ(CheckHitKey(KEY_INPUT_ESCAPE), e.escape);
    // Point and key answer with the latest read, however often asked.
    EXPECT_EQ(CheckHitKey(KEY_INPUT_ESCAPE), e.escape);
  }
  // Only GetMouseInput counts as a read; point and key queries add nothing.
  EXPECT_EQ(headless::MouseReads(), 3);
}

// The handlers below capture nothing, so they report through this global and a static pointer.
long gEndedAt = 0;

// One appended line answers read 1; read 2 runs out, so the end handler gets 2 and, because it
// returns, the read yields 0 buttons. Both handlers are cleared afterwards.
TEST(Headless, RunningOutOfScriptCallsTheHandlerWithTheReadNumber) {
  StartHeadlessGame();
  headless::ResetCounters();
  headless::SetScript({});
  headless::AppendInput(1, 3, 4, 1, 0);
  std::vector<long> seen;
  static std::vector<long>* seenPtr = &seen;
  headless::SetReadHandler([](long read) { seenPtr->push_back(read); });
  headless::SetScriptEndHandler([](long read) { gEndedAt = read; });  // returns: a test only
  EXPECT_EQ(GetMouseInput(), 1);
  EXPECT_EQ(GetMouseInput(), 0);
  EXPECT_EQ(gEndedAt, 2);
  EXPECT_EQ(seen, (std::vector<long>{1, 2}));
  headless::SetReadHandler(nullptr);
  headless::SetScriptEndHandler(nullptr);
}

// With no end handler, running out exits with code 3 and names the read; EXPECT_EXIT runs this in
// a child process. Counters are not reset, so the read is MouseReads() + 1.
TEST(Headless, DefaultScriptEndExitsWith3) {
  StartHeadlessGame();
  headless::SetScript({});
  const long next = headless::MouseReads() + 1;
  EXPECT_EXIT(GetMouseInput(), ::testing::ExitedWithCode(3),
              "script ended at read " + std::to_string(next));
}

// A flip copies the back screen to the presented one and keeps it, so later drawing shows only on
// the back screen until the next flip; WaitVSync counts 120 frames but no flip.
TEST(Headless, FlipPresentsACopyAndKeepsTheBackScreen) {
  StartHeadlessGame();
  headless::ResetCounters();
  DrawBox(0, 0, 640, 640, 0x505050, TRUE);
  ScreenFlip();
  DrawBox(0, 0, 10, 10, 0xffffff, TRUE);
  EXPECT_EQ(headless::PresentedPixel(5, 5), 0x505050u);
  EXPECT_EQ(headless::BackPixel(5, 5), 0xffffffu);
  ScreenFlip();
  EXPECT_EQ(headless::PresentedPixel(5, 5), 0xffffffu);
  EXPECT_EQ(headless::BackPixel(20, 20), 0x505050u);
  WaitVSync(120);
  EXPECT_EQ(headless::Flips(), 2);
  EXPECT_EQ(headless::WaitedFrames(), 120);
}

// Bytes 1..3 of a PNG signature spell "PNG"; saving into a missing directory fails instead of
// creating it.
TEST(Headless, PngsAreWritten) {
  StartHeadlessGame();
  const std::string dir = MakeScratchDir();
  ASSERT_TRUE(headless::SavePresentedPng((dir + "/p.png").c_str()));
  ASSERT_TRUE(headless::SaveBackScreenPng((dir + "/b.png").c_str()));
  EXPECT_EQ(ReadFileBytes(dir + "/p.png").substr(1, 3), "PNG");
  EXPECT_FALSE(headless::SaveBackScreenPng((dir + "/missing/b.png").c_str()));
}

// Only the "open" verb is recorded, so the "print" call leaves the list one entry longer, not two.
TEST(Headless, ShellOpenRecordsTheAddress) {
  StartHeadlessGame();
  const size_t before = headless::OpenedUrls().size();
  ShellExecuteA(nullptr, "open", "https://example.org/products/main.html", nullptr, nullptr,
                SW_SHOWNORMAL);
  ShellExecuteA(nullptr, "print", "https://example.org/other", nullptr, nullptr, SW_SHOWNORMAL);
  ASSERT_EQ(headless::OpenedUrls().size(), before + 1);
  EXPECT_EQ(headless::OpenedUrls().back(), "https://example.org/products/main.html");
}

// Comments, blank and whitespace-only lines, tabs, CRLF endings and a last line with no newline
// are all accepted, and values cover the full int range.
TEST(Headless, ScriptGrammarAcceptsCommentsBlanksAndAnyCoordinates) {
  const std::string script =
      "# a comment\n"
      "\n"
      "   \t\n"
      "  # indented comment\n"
      "3 10 20 0 0\n"
      "1\t-40   700 1 1\r\n"
      "0 2147483647 -2147483648 0 0";
  std::vector<headless::InputLine> lines;
  std::string error;
  ASSERT_TRUE(headless::ParseScript(script, &lines, &error)) << error;
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].count, 3);
  EXPECT_EQ(lines[0].y, 20);
  EXPECT_EQ(lines[1].x, -40);
  EXPECT_EQ(lines[1].y, 700);
  EXPECT_EQ(lines[1].button, 1);
  EXPECT_EQ(lines[1].escape, 1);
  EXPECT_EQ(lines[2].x, 2147483647);
}

TEST(Headless, ScriptGrammarRejectsMalformedLinesNamingThem) {
  const char* bad[] = {"1 2 3 0",     "1 2 3 0 0 9",  "x 0 0 0 0",         "-1 0 0 0 0",
                       "1 0 0 2 0",   "1 0 0 0 -1",   "1 0.5 0 0 0",       "1 99999999999 0 0 0",
                       "1 0 0 0 0 #", "1,0,0,0,0",    "1 0 0 0 0x1"};
  for (const char* line : bad) {
    std::vector<headless::InputLine> lines;
    std::string error;
    EXPECT_FALSE(headless::ParseScript(std::string("# c\n1 0 0 0 0\n") + line + "\n", &lines,
                                       &error))
        << line;
    EXPECT_NE(error.find("line 3"), std::string::npos) << error;
  }
}

}  // namespace
