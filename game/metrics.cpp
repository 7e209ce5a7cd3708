#include "game/metrics.h"

StrokeMetrics strokeMetrics;

void ComputeStrokeMetrics(int32_t) {}
int32_t ScoreStroke(double, double, double, int32_t, bool) { return 0; }
