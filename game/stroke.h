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
