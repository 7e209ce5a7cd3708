#include "game/records.h"

// Until the screen is built, its menu button leads straight back to the menu.
void RunRecords() {}
void DrawMeasurementTable() {}
void DrawMinuteTable() {}
