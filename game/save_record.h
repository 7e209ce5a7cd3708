// The persistent record: the exact image of "data.sv".
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "game/state.h"

// Row 0 of every history is the oldest entry, row 9 the newest.
struct SaveRecord {
  double balanceHistory[10][6];    // columns: rounds 1..5, then the average
  double widthHistory[10][6];
  double roundnessHistory[10][6];
  int32_t scoreHistory[10][6];     // columns: rounds 1..5, then the total
  int32_t bestBalance;             // best averages as percent x 100, truncated
  int32_t bestWidth;               // lower is better; 9999 when fresh
  int32_t bestRoundness;
  int32_t bestTotal;
  int32_t measurementCount;
  int32_t minuteTotalHistory[10][3];  // column: level
  int32_t minuteCountHistory[10][3];
  int32_t bestMinuteTotal[3];
  int32_t bestMinuteCount[3];
  int32_t minuteRuns[3];
};

// The file is this structure's bytes as they lie in memory, so the layout
// must be exactly the file's: little-endian, IEEE doubles, no padding.
static_assert(std::endian::native == std::endian::little);
static_assert(std::numeric_limits<double>::is_iec559 && sizeof(double) == 8);
static_assert(sizeof(int32_t) == 4);
static_assert(sizeof(SaveRecord) == 1976);
static_assert(offsetof(SaveRecord, balanceHistory) == 0);
static_assert(offsetof(SaveRecord, widthHistory) == 480);
static_assert(offsetof(SaveRecord, roundnessHistory) == 960);
static_assert(offsetof(SaveRecord, scoreHistory) == 1440);
static_assert(offsetof(SaveRecord, bestBalance) == 1680);
static_assert(offsetof(SaveRecord, bestWidth) == 1684);
static_assert(offsetof(SaveRecord, bestRoundness) == 1688);
static_assert(offsetof(SaveRecord, bestTotal) == 1692);
static_assert(offsetof(SaveRecord, measurementCount) == 1696);
static_assert(offsetof(SaveRecord, minuteTotalHistory) == 1700);
static_assert(offsetof(SaveRecord, minuteCountHistory) == 1820);
static_assert(offsetof(SaveRecord, bestMinuteTotal) == 1940);
static_assert(offsetof(SaveRecord, bestMinuteCount) == 1952);
static_assert(offsetof(SaveRecord, minuteRuns) == 1964);

extern SaveRecord saveRecord;

// Fresh record (all zero, bestWidth 9999), then the first bytes of "data.sv"
// in the working folder if it is a file that opens. A "data.sv" that is
// there but cannot be read leaves the record fresh, and this run's saves
// leave that file alone.
void LoadSaveRecord();
// Replaces "data.sv" with the whole record; on failure the old file stays.
void WriteSaveRecord();
void RecordMeasurement(const MeasurementTally& measurement);
void RecordMinuteRun(int32_t level, int32_t total, int32_t count);
