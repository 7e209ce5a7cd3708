#include "game/records.h"

void DrawMeasurementGraph() {}
void DrawMinuteGraph() {}
