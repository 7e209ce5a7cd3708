// Measurement mode: five circles of growing size, averaged and recorded.
#pragma once

void RunMeasurement();
void FinishMeasurement();
