// Lap counting, the sense of a step, and the capture fed scripted pointer paths.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/state.h"
#include "game/stroke.h"
#include "platform/headless.h"
#include "support/game_fixture.h"

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kHalfPi = 1.5707963267948966;

// ---- The sense of a step and AdvanceQuarter: pure logic ----------------------

TEST(StepSense, Table) {
  struct Case {
    double from, to;
    int32_t sense;
  };
  const Case cases[] = {
      {0.0, 0.1, -1},    // growing
      {0.1, 0.0, +1},    // falling
      {3.1, -3.1, -1},   // across the seam, growing
      {-3.1, 3.1, +1},   // across the seam, falling
      {1.5, -1.55, -1},  // diff 3.05: read as a seam crossing although the angle fell
      {-1.55, 1.5, +1},
      {1.5, -1.5, +1},   // diff exactly 3.0: the plain comparison decides
      {-1.5, 1.5, -1},
      {kPi, -3.1, -1},   // from straight above, to the left
      {kPi, 3.1, +1},    // from straight above, to the right
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StepSense(c.from, c.to), c.sense) << c.from << " -> " << c.to;
  }
}

TEST(AdvanceQuarter, Table) {
  struct Case {
    const char* name;
    double startAngle;
    int32_t direction;
    int8_t state;
    double angle;
    int8_t expected;
  };
  const Case cases[] = {
      // Counter-clockwise (-1) from straight below: windows (pi/2, pi), (pi, 3pi/2), ...
      {"ccw first window", 0.0, -1, 0, 2.0, 1},
      {"ccw before first window", 0.0, -1, 0, 1.0, 0},
      {"ccw boundary 1 exactly", 0.0, -1, 0, kHalfPi, 0},
      {"ccw boundary 2 exactly", 0.0, -1, 0, kPi, 0},
      {"ccw jump over the next window", 0.0, -1, 0, -2.0, 0},
      {"ccw second window across the seam", 0.0, -1, 1, -2.0, 2},
      {"ccw second window, still in the first", 0.0, -1, 1, 3.0, 1},
      {"ccw lap window", 0.0, -1, 3, 0.1, 4},
      {"ccw lap: the start angle itself", 0.0, -1, 3, 0.0, 3},
      {"ccw lap window, not yet", 0.0, -1, 3, -0.1, 3},
      // Clockwise (+1) from straight below: windows (-pi, -pi/2), ...
      {"cw first window", 0.0, +1, 0, -2.0, 1},
      {"cw boundary 1 exactly", 0.0, +1, 0, -kHalfPi, 0},
      {"cw boundary 2 exactly", 0.0, +1, 0, -kPi, 0},
      {"cw boundary 2 as +pi", 0.0, +1, 0, kPi, 0},
      {"cw lap window", 0.0, +1, 3, -0.1, 4},
      {"cw lap: the start angle itself", 0.0, +1, 3, 0.0, 3},
      // Counter-clockwise from straight above: the lap window is (-pi, -pi/2).
      {"ccw from top, first window", kPi, -1, 0, -1.0, 1},
      {"ccw from top, lap window", kPi, -1, 3, -3.0, 4},
      {"ccw from top, lap window far end", kPi, -1, 3, -1.6, 4},
      {"ccw from top, before the lap", kPi, -1, 3, 3.0, 3},
      {"ccw from top, past the lap window", kPi, -1, 3, -1.5, 3},
      // Clockwise from just right of -pi: boundary 5 takes two shifts.
      {"cw near seam, first window", -3.1, +1, 0, 1.0, 1},
      {"cw near seam, lap just past start", -3.1, +1, 3, -3.12, 4},
      {"cw near seam, lap across the seam", -3.1, +1, 3, 3.0, 4},
      {"cw near seam, lap window far end", -3.1, +1, 3, 2.0, 4},
      {"cw near seam, past the lap window", -3.1, +1, 3, 1.0, 3},
      {"cw near seam, before the start", -3.1, +1, 3, -3.0, 3},
      // Counter-clockwise from just left of +pi: the mirror image.
      {"ccw near seam, lap across the seam", 3.1, -1, 3, -3.0, 4},
      // Clockwise from straight above, boundary 4 reduces to -pi: +pi lies past it.
      {"cw from top, the start angle itself", kPi, +1, 3, kPi, 4},
      {"cw from top, boundary 4 itself", kPi, +1, 3, -kPi, 3},
      {"ccw near seam, past the lap window", 3.1, -1, 3, -1.0, 3},
      {"undecided direction", 0.0, 0, 2, 1.0, 2},
  };
  for (const Case& c : cases) {
    stroke.startAngle = c.startAngle;
    stroke.direction = c.direction;
    stroke.state = c.state;
    stroke.angle = c.angle;
    EXPECT_EQ(AdvanceQuarter(), c.expected) << c.name;
    EXPECT_EQ(stroke.state, c.state) << c.name << ": writes nothing";
  }
}

// ---- Capture on scripted input --------------------------------------------------

struct ScriptEnded {};
[[noreturn]] void ThrowAtScriptEnd(long) { throw ScriptEnded{}; }

struct Pt {
  int x;
  int y;
};

// A point at `degrees` of stroke angle, `radius` from the centre.
Pt OnCircle(double degrees, double radius = 100.0) {
  const double t = degrees * kPi / 180.0;
  return {320 + static_cast<int>(std::lround(radius * std::sin(t))),
          320 + static_cast<int>(std::lround(radius * std::cos(t)))};
}

class Capture : public ::testing::Test {
 protected:
  void SetUp() override {
    StartHeadlessGame();
    headless::SetScriptEndHandler(ThrowAtScriptEnd);
    game.mode = 1;
    game.endFlag = 0;
    game.pressFrames = 0;
    game.strokeNumber = 1;
    game.outOfBand = 0;
    game.lastScore = 0;
    headless::ResetCounters();
    headless::ClearTexts();
  }

  // Clicks at path[0] after one frame with the button up, then follows the rest
  // of the path one mouse read per point with the button held. True when the
  // capture returned by itself, false when it ran out of input.
  bool Run(const std::vector<Pt>& path) {
    std::vector<headless::InputLine> lines;
    lines.push_back({1, path[0].x, path[0].y, 0, 0});
    for (const Pt& p : path) lines.push_back({1, p.x, p.y, 1, 0});
    headless::SetScript(lines);
    WaitStrokeStart();
    try {
      CaptureStroke();
      return true;
    } catch (const ScriptEnded&) {
      return false;
    }
  }
};

std::vector<Pt> Circle(double startDegrees, double stepDegrees, int steps) {
  std::vector<Pt> path;
  for (int k = 0; k <= steps; ++k) path.push_back(OnCircle(startDegrees + k * stepDegrees));
  return path;
}

TEST_F(Capture, PerfectCircleLapsAfterOneTurn) {
  // 15-degree steps on a circle of radius 100; step 24 is back on the start pixel.
  struct Case {
    const char* name;
    double startDegrees;
    double stepDegrees;
    int32_t direction;
    int32_t pointCount;  // 26: ends one step past the start; 25: on the start pixel
  };
  const Case cases[] = {
      {"ccw from below", 0, 15, -1, 26},
      {"cw from below", 0, -15, +1, 26},
      {"ccw from straight above", 180, 15, -1, 26},
      // Boundary 4 comes out as -pi while the start is +pi: the start pixel already counts.
      {"cw from straight above", 180, -15, +1, 25},
      // Boundary 4 lands one bit beyond the start angle after its shift.
      {"cw from just left of the top", 180.6, -15, +1, 25},
      {"ccw from just right of the top", 179.4, 15, -1, 25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Pt> path = Circle(c.startDegrees, c.stepDegrees, 25);
    EXPECT_TRUE(Run(path));
    EXPECT_EQ(stroke.state, 4);
    EXPECT_EQ(stroke.direction, c.direction);
    EXPECT_EQ(stroke.pointCount, c.pointCount);
    const Pt& last = path[c.pointCount - 1];
    EXPECT_EQ(stroke.lastX, last.x);
    EXPECT_EQ(stroke.lastY, last.y);
  }
}

TEST_F(Capture, FirstPointIsTheClick) {
  ASSERT_FALSE(Run({{320, 320 + 60}}));
  EXPECT_EQ(stroke.pointCount, 1);
  EXPECT_EQ(stroke.state, 0);
  EXPECT_EQ(stroke.direction, 0);
  EXPECT_EQ(stroke.lastX, 320);
  EXPECT_EQ(stroke.lastY, 380);
  EXPECT_EQ(stroke.startAngle, 0.0);
  EXPECT_EQ(stroke.distance[0], 60.0);

  // Straight above the centre is +pi, not -pi.
  ASSERT_FALSE(Run({{320, 220}}));
  EXPECT_EQ(stroke.startAngle, kPi);
}

TEST_F(Capture, MovementThresholdFromLastAcceptedPoint) {
  struct Case {
    const char* name;
    std::vector<Pt> moves;  // after the click at (320, 420)
    int32_t pointCount;
    Pt last;
  };
  const Case cases[] = {
      {"|dx|+|dy| = 2", {{321, 421}}, 1, {320, 420}},
      {"three right", {{323, 420}}, 2, {323, 420}},
      {"two right, one down", {{322, 421}}, 2, {322, 421}},
      {"single pixels add up", {{321, 420}, {322, 420}, {323, 420}}, 2, {323, 420}},
      {"back and forth adds nothing", {{322, 420}, {320, 420}, {318, 420}}, 1, {320, 420}},
      {"next point counts from the accepted one",
       {{323, 420}, {324, 420}, {325, 420}, {326, 420}}, 3, {326, 420}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Pt> path = {{320, 420}};
    path.insert(path.end(), c.moves.begin(), c.moves.end());
    EXPECT_FALSE(Run(path));
    EXPECT_EQ(stroke.pointCount, c.pointCount);
    EXPECT_EQ(stroke.lastX, c.last.x);
    EXPECT_EQ(stroke.lastY, c.last.y);
  }
}

TEST_F(Capture, DirectionDecisionAndReversal) {
  struct Case {
    const char* name;
    std::vector<Pt> path;
    bool ends;
    int8_t state;
    int32_t direction;
    int32_t pointCount;
  };
  const Case cases[] = {
      // The deciding point sits in the first window yet advances nothing.
      {"second point decides only", {{320, 420}, {420, 300}}, false, 0, -1, 2},
      {"third point advances", {{320, 420}, {420, 300}, {421, 290}}, false, 1, -1, 3},
      {"same angle leaves it undecided", {{320, 420}, {320, 430}}, false, 0, 0, 2},
      {"decided by the next point off the ray", {{320, 420}, {320, 430}, {330, 430}}, false, 0,
       -1, 3},
      {"backward step of 3 px", {{320, 420}, {330, 420}, {327, 420}}, true, -1, -1, 3},
      {"backward step clockwise", {{320, 420}, {310, 420}, {313, 420}}, true, -1, +1, 3},
      // Back and forth along the ray at pi/2 (boundary 1 itself): no reversal, no advance.
      {"same angle after the decision is no reversal",
       {{320, 420}, {420, 320}, {430, 320}, {424, 320}}, false, 0, -1, 4},
      // First move from straight above: left is growing across the seam, right falling.
      {"from the top, left", {{320, 220}, {310, 220}}, false, 0, -1, 2},
      {"from the top, right", {{320, 220}, {330, 220}}, false, 0, +1, 2},
      // 3.04 -> 3.09 -> -3.10: growing across the seam, no reversal.
      {"seam 3.1 to -3.1 keeps going", {{330, 220}, {325, 220}, {316, 220}}, false, 0, -1, 3},
      // 1.77 -> 1.70 -> 1.50 decides +1; then 1.50 -> -1.55 reads as growing: reversed.
      {"seam 1.5 to -1.55 with direction +1", {{420, 300}, {420, 307}, {420, 327}, {220, 322}},
       true, -1, +1, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Run(c.path), c.ends);
    EXPECT_EQ(stroke.state, c.state);
    EXPECT_EQ(stroke.direction, c.direction);
    EXPECT_EQ(stroke.pointCount, c.pointCount);
  }
}

TEST_F(Capture, JumpOverAWindowNeedsAnotherTurn) {
  // Counter-clockwise from below: 0..75 degrees, then a jump to 195 past the
  // whole first window, on to 735 (two turns and a step).
  std::vector<Pt> path;
  for (int deg = 0; deg <= 75; deg += 15) path.push_back(OnCircle(deg));
  for (int deg = 195; deg <= 735; deg += 15) path.push_back(OnCircle(deg));
  EXPECT_TRUE(Run(path));
  EXPECT_EQ(stroke.state, 4);
  EXPECT_EQ(stroke.pointCount, static_cast<int32_t>(path.size()));
}

TEST_F(Capture, ThousandthPointEndsWithPointLimit) {
  // Points burnt along the ray through the click keep the angle and decide
  // nothing; a 15-degree circle then follows and completes its lap at its 25th step.
  for (int burnt : {973, 974}) {
    SCOPED_TRACE(burnt);
    std::vector<Pt> path = {{320, 420}};
    for (int i = 0; i < burnt; ++i) path.push_back(i % 2 == 0 ? Pt{320, 430} : Pt{320, 420});
    for (int k = 1; k <= 25; ++k) path.push_back(OnCircle(k * 15));
    EXPECT_TRUE(Run(path));
    if (burnt == 973) {
      EXPECT_EQ(stroke.state, 4);
      EXPECT_EQ(stroke.pointCount, 999);
    } else {
      // The lap point is the 1000th: stored and counted, then the limit wins.
      EXPECT_EQ(stroke.state, -2);
      EXPECT_EQ(stroke.pointCount, 1000);
      EXPECT_EQ(stroke.distance[999], std::sqrt(26.0 * 26 + 97.0 * 97));  // (346, 417)
    }
  }
}

TEST_F(Capture, LimitPointTakesNoPartInTheReversalTest) {
  for (int burnt : {996, 997}) {
    SCOPED_TRACE(burnt);
    std::vector<Pt> path = {{320, 420}, {420, 320}};  // decides -1 at exactly pi/2
    // Out and back along that ray: the same angle every time.
    for (int i = 0; i < burnt; ++i) path.push_back(i % 2 == 0 ? Pt{430, 320} : Pt{420, 320});
    path.push_back({420, 340});  // a step back
    EXPECT_TRUE(Run(path));
    if (burnt == 996) {
      EXPECT_EQ(stroke.state, -1);
      EXPECT_EQ(stroke.pointCount, 999);
    } else {
      EXPECT_EQ(stroke.state, -2);
      EXPECT_EQ(stroke.pointCount, 1000);
    }
  }
}

TEST_F(Capture, WaitNeedsAFreshPress) {
  struct Case {
    const char* name;
    std::vector<headless::InputLine> script;
    long reads;  // reads until the press that starts the stroke
    Pt first;
  };
  const Case cases[] = {
      {"held when the wait begins", {{5, 300, 300, 1, 0}, {1, 300, 300, 0, 0}, {1, 310, 330, 1, 0}},
       7, {310, 330}},
      {"pressed in the first frame", {{1, 300, 300, 1, 0}, {1, 300, 300, 0, 0}, {1, 310, 330, 1, 0}},
       3, {310, 330}},
      {"up, then pressed", {{2, 300, 300, 0, 0}, {3, 250, 260, 1, 0}}, 3, {250, 260}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    game.pressFrames = 0;
    headless::ResetCounters();
    headless::SetScript(c.script);
    WaitStrokeStart();
    EXPECT_EQ(headless::MouseReads(), c.reads);
    EXPECT_EQ(headless::Flips(), c.reads);
    EXPECT_EQ(stroke.lastX, c.first.x);
    EXPECT_EQ(stroke.lastY, c.first.y);
  }
}

TEST_F(Capture, ButtonIsIgnoredDuringCapture) {
  std::vector<headless::InputLine> script = {
      {1, 320, 420, 0, 0}, {1, 320, 420, 1, 0},  // click
      {1, 330, 420, 0, 0},                       // released
      {1, 340, 418, 1, 0},                       // pressed again
      {1, 350, 415, 0, 0},
  };
  headless::SetScript(script);
  WaitStrokeStart();
  EXPECT_THROW(CaptureStroke(), ScriptEnded);
  EXPECT_EQ(stroke.pointCount, 4);
  EXPECT_EQ(stroke.state, 0);
  EXPECT_EQ(stroke.lastX, 350);
}

TEST_F(Capture, RingTest) {
  struct Case {
    const char* name;
    int32_t strokeNumber;
    std::vector<Pt> path;  // click first
    int32_t outOfBand;
  };
  // Ring 60 +- 10 for strokes 1, 6, 11; 120 +- 10 for stroke 2 and 7.
  const Case cases[] = {
      {"bounds inclusive, click untested", 1, {{320, 420}, {320, 370}, {320, 390}}, 0},
      {"one past the outer bound", 1, {{320, 420}, {320, 391}}, 1},
      {"one inside the inner bound", 1, {{320, 420}, {320, 369}}, 1},
      {"stays set", 1, {{320, 420}, {320, 391}, {320, 380}}, 1},
      {"ring of stroke 7", 7, {{320, 420}, {320, 430}, {320, 450}}, 0},
      {"ring of stroke 6", 6, {{320, 420}, {320, 430}}, 1},
  };
  game.mode = 2;
  game.halfGap = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    game.strokeNumber = c.strokeNumber;
    game.outOfBand = 0;
    game.secondsLeft = 60;
    game.frameCount = 0;
    EXPECT_FALSE(Run(c.path));
    EXPECT_EQ(game.outOfBand, c.outOfBand);
  }
}

TEST_F(Capture, MinuteTimerEndsTheWaitUntouched) {
  game.mode = 2;
  game.secondsLeft = 1;
  game.frameCount = 0;
  stroke.lastX = 12345;
  headless::SetScript({{100, 300, 300, 0, 0}});
  WaitStrokeStart();
  // The 60th step sets the flag and the wait returns before its read.
  EXPECT_EQ(game.endFlag, 1);
  EXPECT_EQ(game.secondsLeft, 0);
  EXPECT_EQ(headless::MouseReads(), 59);
  EXPECT_EQ(headless::Flips(), 59);
  EXPECT_EQ(stroke.lastX, 12345);
  ASSERT_FALSE(headless::Texts().empty());
  EXPECT_EQ(headless::Texts().back().text, "1");
  EXPECT_EQ(headless::Texts().back().x, 10);
}

TEST_F(Capture, MinuteTimerEndsTheCaptureBeforeTheRead) {
  game.mode = 2;
  game.halfGap = 10;
  game.secondsLeft = 1;
  game.frameCount = 0;
  // Click on the 2nd wait frame (2 steps); capture takes 57 reads, then steps 60.
  std::vector<headless::InputLine> script = {{1, 320, 420, 0, 0}, {1, 320, 420, 1, 0}};
  // Out and back along the ray through the click: every read stores a point.
  for (int i = 0; i < 57; ++i) script.push_back({1, 320, 430 - (i % 2) * 10, 1, 0});
  headless::SetScript(script);
  WaitStrokeStart();
  CaptureStroke();
  EXPECT_EQ(game.endFlag, 1);
  EXPECT_EQ(headless::MouseReads(), 59);
  EXPECT_EQ(stroke.state, 0);
  EXPECT_EQ(stroke.pointCount, 58);
}

TEST_F(Capture, CornerScore) {
  struct Case {
    int8_t mode;
    int32_t showEachResult;
    int32_t lastScore;
    bool shown;
  };
  const Case cases[] = {
      {2, 0, 123, true},  {3, 1, 123, true},  {3, 0, 123, false},
      {1, 1, 123, false}, {2, 0, 0, false},   {2, 0, -5, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << int(c.mode) << " show " << c.showEachResult
                                    << " score " << c.lastScore);
    game.mode = c.mode;
    game.showEachResult = c.showEachResult;
    game.lastScore = c.lastScore;
    game.secondsLeft = 60;
    game.frameCount = 0;
    game.endFlag = 0;
    headless::ResetCounters();
    headless::ClearTexts();
    headless::SetScript({{1, 320, 420, 0, 0}, {1, 320, 420, 1, 0}});
    WaitStrokeStart();
    bool shown = false;
    for (const auto& t : headless::Texts()) {
      if (t.x == 10 && t.y == 600 && t.text == std::to_string(c.lastScore) && t.read == 0) {
        shown = true;
      }
    }
    EXPECT_EQ(shown, c.shown);
  }
}

TEST_F(Capture, PracticeBackButtonClickEndsCaptureAtOnce) {
  game.mode = 3;
  game.showEachResult = 0;
  // The click on the back button ends the wait and is the first point; the
  // capture's first iteration sees that press and returns.
  headless::SetScript({{1, 570, 570, 0, 0}, {1, 570, 570, 1, 0}});
  WaitStrokeStart();
  EXPECT_EQ(game.endFlag, 0);
  CaptureStroke();
  EXPECT_EQ(game.endFlag, 1);
  EXPECT_EQ(stroke.pointCount, 1);
  EXPECT_EQ(headless::MouseReads(), 2);
}

}  // namespace
