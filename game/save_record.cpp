#include "game/save_record.h"

#include <cstring>

#include "game/save_file.h"

SaveRecord saveRecord;

namespace {

constexpr const char* kSavePath = "data.sv";

// Set when "data.sv" is there but could not be read: it still holds the
// player's records, so this run plays on a fresh record and never saves.
bool saveFileUnread = false;

void MakeFresh() {
  std::memset(&saveRecord, 0, sizeof saveRecord);
  saveRecord.bestWidth = 9999;
}

// Truncation toward zero. Values outside int32 (only from a damaged file)
// give INT32_MIN, as the processor's own conversion does, instead of
// undefined behaviour.
int32_t TruncateToInt32(double value) {
  if (value > -2147483649.0 && value < 2147483648.0) return static_cast<int32_t>(value);
  return std::numeric_limits<int32_t>::min();
}

// Counters wrap instead of overflowing when a damaged file holds INT32_MAX.
void AddOne(int32_t& counter) {
  counter = static_cast<int32_t>(static_cast<uint32_t>(counter) + 1u);
}

// A failed round: the result screen stores it as all zeros with a score of 1.
// No finished lap has both a balance and a width of 0.0.
bool IsFailedRound(const MeasurementTally& m, int round) {
  return m.balance[round] == 0.0 && m.width[round] == 0.0 && m.roundness[round] == 0.0 &&
         m.score[round] == 1;
}

}  // namespace

void LoadSaveRecord() {
  MakeFresh();
  // A short file fills exactly the bytes it has, the rest stays fresh; a
  // longer one is cut at the next write.
  saveFileUnread = ReadFileStart(kSavePath, &saveRecord, sizeof saveRecord) == FileRead::kUnreadable;
  if (saveFileUnread) MakeFresh();  // a read that failed part way
}

void WriteSaveRecord() {
  // On failure the old file stays as it was, and nothing is reported.
  if (saveFileUnread) return;
  static_cast<void>(ReplaceFileWhole(kSavePath, &saveRecord, sizeof saveRecord));
}

void RecordMeasurement(const MeasurementTally& measurement) {
  for (int row = 0; row < 9; ++row) {
    for (int column = 0; column < 6; ++column) {
      saveRecord.balanceHistory[row][column] = saveRecord.balanceHistory[row + 1][column];
      saveRecord.widthHistory[row][column] = saveRecord.widthHistory[row + 1][column];
      saveRecord.roundnessHistory[row][column] = saveRecord.roundnessHistory[row + 1][column];
      saveRecord.scoreHistory[row][column] = saveRecord.scoreHistory[row + 1][column];
    }
  }
  for (int column = 0; column < 6; ++column) {
    saveRecord.balanceHistory[9][column] = measurement.balance[column];
    saveRecord.widthHistory[9][column] = measurement.width[column];
    saveRecord.roundnessHistory[9][column] = measurement.roundness[column];
    saveRecord.scoreHistory[9][column] = measurement.score[column];
  }

  // Compared untruncated, stored truncated.
  const double balance = measurement.balance[5] * 100.0;
  if (balance > saveRecord.bestBalance) saveRecord.bestBalance = TruncateToInt32(balance);

  // A failed round counts as width 0.0 in the average; such a best could
  // never be beaten, so a measurement with one keeps the old best width.
  bool anyFailed = false;
  for (int round = 0; round < 5; ++round) anyFailed = anyFailed || IsFailedRound(measurement, round);
  const double width = measurement.width[5] * 100.0;
  if (!anyFailed && saveRecord.bestWidth > width) saveRecord.bestWidth = TruncateToInt32(width);

  const double roundness = measurement.roundness[5] * 100.0;
  if (roundness > saveRecord.bestRoundness) saveRecord.bestRoundness = TruncateToInt32(roundness);

  if (measurement.score[5] > saveRecord.bestTotal) saveRecord.bestTotal = measurement.score[5];
  AddOne(saveRecord.measurementCount);
}

void RecordMinuteRun(int32_t level, int32_t total, int32_t count) {
  for (int row = 0; row < 9; ++row) {
    saveRecord.minuteTotalHistory[row][level] = saveRecord.minuteTotalHistory[row + 1][level];
    saveRecord.minuteCountHistory[row][level] = saveRecord.minuteCountHistory[row + 1][level];
  }
  saveRecord.minuteTotalHistory[9][level] = total;
  saveRecord.minuteCountHistory[9][level] = count;
  // Independent: the best total and the best count may come from different runs.
  if (saveRecord.bestMinuteTotal[level] < total) saveRecord.bestMinuteTotal[level] = total;
  if (saveRecord.bestMinuteCount[level] < count) saveRecord.bestMinuteCount[level] = count;
  AddOne(saveRecord.minuteRuns[level]);
}
