#include "game/stroke.h"

#include <cmath>
#include <cstdlib>

#include "game/state.h"
#include "game/widgets.h"
#include "platform/kit.h"

Stroke stroke;

namespace {

constexpr double kQuarterTurn = 1.5707963267948966;
constexpr double kHalfTurn = 3.141592653589793;
constexpr double kFullTurn = 6.283185307179586;
// Wider than any honest one-frame step, narrower than a full seam jump.
constexpr double kSeamThreshold = 3.0;
constexpr int kMoveThreshold = 3;

// Offsets in 64 bits: the same as 32 for any real pointer, and no overflow
// for the extreme positions a script can give.
double CentreOffset(int32_t v, int32_t centre) {
  return static_cast<double>(static_cast<int64_t>(v) - centre);
}

double CentreDistance(int32_t x, int32_t y) {
  return std::sqrt(std::pow(CentreOffset(x, kCentreX), 2.0) +
                   std::pow(CentreOffset(y, kCentreY), 2.0));
}

void DrawCornerScore() {
  const bool shows = game.mode == 2 || (game.mode == 3 && game.showEachResult == 1);
  if (shows && game.lastScore > 0) {
    DrawBox(0, 590, 100, 640, kColorGrey, TRUE);
    DrawFormatStringToHandle(10, 600, kColorWhite, game.font32, "%d", game.lastScore);
  }
}

// One-minute mode: the point must stay within the double ring of this stroke.
void TestRing(double distance) {
  const int32_t k = (game.strokeNumber - 1) % 5;
  const int32_t radius = 60 * (k + 1);
  const double lower = static_cast<double>(radius - game.halfGap);
  const double upper = static_cast<double>(radius + game.halfGap);
  if (distance < lower || distance > upper) game.outOfBand = 1;
}

}  // namespace

double StrokeAngle(int32_t x, int32_t y) {
  return std::atan2(CentreOffset(x, kCentreX), CentreOffset(y, kCentreY));
}

int32_t StepSense(double from, double to) {
  const double diff = from - to;
  if (diff > kSeamThreshold) return -1;
  if (diff < -kSeamThreshold) return +1;
  if (to > from) return -1;
  return +1;
}

void TickMinuteTimer() {
  DrawBox(0, 0, 100, 50, kColorGrey, TRUE);
  DrawFormatStringToHandle(10, 10, kColorWhite, game.font40, "%d", game.secondsLeft);
  game.frameCount += 1;
  if (game.frameCount > 59) {
    game.frameCount = 0;
    game.secondsLeft -= 1;
    if (game.secondsLeft < 1) game.endFlag = 1;
  }
}

void WaitStrokeStart() {
  DrawCornerScore();
  // A press already under way (or first seen in the first frame) counts on
  // from 2 and is never a click: the player must press afresh.
  game.pressFrames = 2;
  for (;;) {
    if (game.mode == 2) TickMinuteTimer();
    if (game.mode == 3) UpdateBackButton();
    if (game.endFlag != 0) return;
    UpdateMouse();
    ScreenFlip();
    if (game.pressFrames == 1) break;
  }
  const int32_t x = game.mouseX;
  const int32_t y = game.mouseY;
  stroke.direction = 0;
  stroke.state = 0;
  stroke.lastX = x;
  stroke.lastY = y;
  stroke.startAngle = StrokeAngle(x, y);
  stroke.angle = stroke.startAngle;
  stroke.distance[0] = CentreDistance(x, y);
}

void CaptureStroke() {
  stroke.pointCount = 1;
  for (;;) {
    ScreenFlip();
    if (game.mode == 2) TickMinuteTimer();
    if (game.mode == 3) UpdateBackButton();
    if (game.endFlag != 0) return;
    UpdateMouse();

    // Measured from the last accepted point, so slow motion adds up.
    const int64_t moved = std::llabs(static_cast<int64_t>(stroke.lastX) - game.mouseX) +
                          std::llabs(static_cast<int64_t>(stroke.lastY) - game.mouseY);
    if (moved < kMoveThreshold) continue;

    DrawLineAA(static_cast<float>(stroke.lastX), static_cast<float>(stroke.lastY),
               static_cast<float>(game.mouseX), static_cast<float>(game.mouseY), kColorWhite,
               2.0f);
    const double previousAngle = stroke.angle;
    stroke.lastX = game.mouseX;
    stroke.lastY = game.mouseY;
    stroke.angle = StrokeAngle(game.mouseX, game.mouseY);
    const double distance = CentreDistance(game.mouseX, game.mouseY);
    stroke.distance[stroke.pointCount] = distance;
    if (game.mode == 2) TestRing(distance);

    stroke.pointCount += 1;
    if (stroke.pointCount >= kMaxStrokePoints) {
      stroke.state = -2;
      return;
    }

    if (stroke.direction == 0) {
      // A move along the ray through the first point decides nothing.
      if (stroke.angle != stroke.startAngle) {
        stroke.direction = StepSense(stroke.startAngle, stroke.angle);
      }
      continue;
    }

    if (stroke.angle != previousAngle && StepSense(previousAngle, stroke.angle) != stroke.direction) {
      stroke.state = -1;
      return;
    }
    stroke.state = AdvanceQuarter();
    if (stroke.state == 4) return;
  }
}

int8_t AdvanceQuarter() {
  const int8_t q = stroke.state;
  const int32_t d = stroke.direction;
  if (d == 0) return q;
  const double h = d * kQuarterTurn;
  double a = stroke.startAngle - (q + 1) * h;
  double b = a - h;
  while (a < -kHalfTurn || a > kHalfTurn) a += d * kFullTurn;
  while (b < -kHalfTurn || b > kHalfTurn) b += d * kFullTurn;

  // Strictly inside the arc from boundary q+1 to boundary q+2.
  const double c = stroke.angle;
  bool advance;
  if (d == +1) {
    if (a > b) {
      advance = b < c && c < a;
    } else {
      advance = c < a || c > b;  // the arc crosses the seam
    }
  } else {
    if (b > a) {
      advance = a < c && c < b;
    } else {
      advance = c > a || c < b;
    }
  }
  return advance ? static_cast<int8_t>(q + 1) : q;
}
