#include "game/stroke.h"

Stroke stroke;

void WaitStrokeStart() {}
void CaptureStroke() {}
int8_t AdvanceQuarter() { return stroke.state; }
void TickMinuteTimer() {}
