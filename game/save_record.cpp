#include "game/save_record.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

SaveRecord saveRecord;

namespace {

constexpr const char* kSavePath = "data.sv";
// Fixed, so that one left behind by a crash is found and replaced.
constexpr const char* kTempPath = "data.sv.tmp";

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

bool WriteAll(int fd, const void* data, size_t size) {
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t written = write(fd, bytes, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

// A failed round: the result screen stores it as all zeros with a score of 1.
// No finished lap has both a balance and a width of 0.0.
bool IsFailedRound(const MeasurementTally& m, int round) {
  return m.balance[round] == 0.0 && m.width[round] == 0.0 && m.roundness[round] == 0.0 &&
         m.score[round] == 1;
}

}  // namespace

void LoadSaveRecord() {
  std::memset(&saveRecord, 0, sizeof saveRecord);
  saveRecord.bestWidth = 9999;
  std::FILE* file = std::fopen(kSavePath, "rb");
  if (file == nullptr) return;
  // Byte-sized items: a short file fills exactly the bytes it has, the rest
  // stays fresh; a longer one is cut.
  static_cast<void>(std::fread(&saveRecord, 1, sizeof saveRecord, file));
  std::fclose(file);
}

void WriteSaveRecord() {
  // A read-only "data.sv" is kept, as writing it in place would fail.
  if (faccessat(AT_FDCWD, kSavePath, W_OK, AT_EACCESS) != 0 && errno != ENOENT) return;

  // The record goes to a fresh file first and replaces "data.sv" only once it
  // is whole on disk, so a crash or a full disk never loses the old records.
  unlink(kTempPath);
  const int fd = open(kTempPath, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return;
  bool ok = WriteAll(fd, &saveRecord, sizeof saveRecord);
  ok = ok && fsync(fd) == 0;
  ok = (close(fd) == 0) && ok;
  ok = ok && std::rename(kTempPath, kSavePath) == 0;
  if (!ok) {
    unlink(kTempPath);
    return;
  }
  // Makes the rename itself durable; the new file is in place either way.
  const int dir = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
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
