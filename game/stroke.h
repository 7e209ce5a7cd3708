// Capturing one freehand stroke around the centre, with lap counting.
#pragma once

#include <cstdint>

constexpr int kMaxStrokePoints = 1000;

struct Stroke {
  int8_t state;        // 0..3 quarter windows reached, 4 lap, -1 reversed, -2 point limit
  int32_t direction;   // 0 undecided, -1 angle growing, +1 angle falling
  double startAngle;
  double angle;
  int32_t lastX;
  int32_t lastY;
  int32_t pointCount;
  double distance[kMaxStrokePoints];
};

extern Stroke stroke;

void WaitStrokeStart();
void CaptureStroke();
int8_t AdvanceQuarter();
void TickMinuteTimer();

// Angle of a window point about the centre: atan2(dx, dy), 0 straight below,
// +pi straight above.
double StrokeAngle(int32_t x, int32_t y);
// Sense of a step from angle `from` to a different angle `to`: -1 growing,
// +1 falling; a jump of more than 3.0 radians is read as crossing the seam.
int32_t StepSense(double from, double to);
