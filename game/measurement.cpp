#include "game/measurement.h"

MeasurementTally tally;

// Until the mode is built, its menu button leads straight back to the menu.
void RunMeasurement() {}
void FinishMeasurement() {}
