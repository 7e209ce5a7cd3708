// The persistent record: the exact image of "data.sv".
#pragma once

#include <cstdint>

#include "game/measurement.h"

struct SaveRecord {
  double balanceHistory[10][6];
  double widthHistory[10][6];
  double roundnessHistory[10][6];
  int32_t scoreHistory[10][6];
  int32_t bestBalance;
  int32_t bestWidth;
  int32_t bestRoundness;
  int32_t bestTotal;
  int32_t measurementCount;
  int32_t minuteTotalHistory[10][3];
  int32_t minuteCountHistory[10][3];
  int32_t bestMinuteTotal[3];
  int32_t bestMinuteCount[3];
  int32_t minuteRuns[3];
};

extern SaveRecord saveRecord;

void LoadSaveRecord();
void WriteSaveRecord();
void RecordMeasurement(const MeasurementTally& measurement);
void RecordMinuteRun(int32_t level, int32_t total, int32_t count);
