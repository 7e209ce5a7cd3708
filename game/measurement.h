// Measurement mode: five circles of growing size, averaged and recorded.
#pragma once

#include <cstdint>

struct MeasurementTally {
  double width[6];      // rounds 1..5, then the average
  double balance[6];
  double roundness[6];
  int32_t score[6];     // rounds 1..5, then the total
};

extern MeasurementTally tally;

void RunMeasurement();
void FinishMeasurement();
