// The save record: the file image, loading, the safe rewrite and the two
// record operations.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "game/save_record.h"
#include "support/game_fixture.h"

namespace {

std::string RecordBytes() {
  // The record's raw memory as a string, so whole-image comparisons with a file's bytes and with
  // FreshBytes() can be made with EXPECT_EQ.
  return std::string(reinterpret_cast<const char*>(&saveRecord), sizeof saveRecord);
}

// A measurement of five good rounds with the given averages and total.
MeasurementTally Measurement(double balance, double width, double roundness, int32_t total) {
  // Round r gets the base value plus r, so the fifth round of a width of 12.25 is 16.25, while
  // slot 5 holds the given average and total; each round scores total / 5, for example 400 / 5 =
  // 80.
  MeasurementTally m{};
  for (int round = 0; round < 5; ++round) {
    m.balance[round] = balance + round;
    m.width[round] = width + round;
    m.roundness[round] = roundness + round;
    m.score[round] = total / 5;
  }
  m.balance[5] = balance;
  m.width[5] = width;
  m.roundness[5] = roundness;
  m.score[5] = total;
  return m;
}

// A failed round: all three measures zero and a score of 1.
void FailRound(MeasurementTally& m, int round) {
  m.balance[round] = 0.0;
  m.width[round] = 0.0;
  m.roundness[round] = 0.0;
  m.score[round] = 1;
}

// Every test runs in a fresh working folder, where "data.sv" lives.
class SaveRecordTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Games save to "data.sv" in the working folder, so each test moves into its own scratch
    // folder and moves back in TearDown.
    oldDir_ = std::filesystem::current_path();
    dir_ = MakeScratchDir();
    ASSERT_FALSE(dir_.empty());
    std::filesystem::current_path(dir_);
    std::memset(&saveRecord, 0xcd, sizeof saveRecord);  // LoadSaveRecord must clear it
  }
  void TearDown() override {
    // The folder is left before removal, and owner permissions are added back in case a test took
    // them away, so that remove_all can still enter and empty it.
    std::filesystem::current_path(oldDir_);
    std::error_code ignored;
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(dir_, ignored);
  }
  // Nothing but "data.sv": no temporary file.
  bool NoTemporaryLeft() { return FilesBesideSaveFile().empty(); }

  std::filesystem::path oldDir_;
  std::string dir_;
};

std::string FreshBytes() {
  // A fresh record is 1976 bytes, all zero except the two at 1684 and 1685.
  std::string bytes(1976, '\0');
  bytes[1684] = 0x0f;
  bytes[1685] = 0x27;
  return bytes;
}

TEST_F(SaveRecordTest, WithoutFileTheRecordIsFreshAndNothingIsCreated) {
  LoadSaveRecord();
  EXPECT_EQ(RecordBytes(), FreshBytes());
  EXPECT_EQ(saveRecord.bestWidth, 9999);
  EXPECT_FALSE(std::filesystem::exists("data.sv"));
}

TEST_F(SaveRecordTest, WrittenAndLoadedAgainIsTheSameByteForByte) {
  LoadSaveRecord();
  unsigned char* raw = reinterpret_cast<unsigned char*>(&saveRecord);
  // Gives each byte a value that depends on its position, so a shifted or dropped byte cannot go
  // unnoticed.
  for (size_t i = 0; i < sizeof saveRecord; ++i) raw[i] = static_cast<unsigned char>(i * 7 + 3);
  const std::string written = RecordBytes();
  WriteSaveRecord();
  EXPECT_EQ(ReadFileBytes("data.sv"), written);
  EXPECT_TRUE(NoTemporaryLeft());

  // Zeroed first, so that the equality below can only come from what the load read out of the
  // file.
  std::memset(&saveRecord, 0, sizeof saveRecord);
  LoadSaveRecord();
  EXPECT_EQ(RecordBytes(), written);
}

TEST_F(SaveRecordTest, ShortFileFillsOnlyItsBytes) {
  WriteFileBytes("data.sv", std::string(100, '\xab'));
  LoadSaveRecord();
  std::string expected = FreshBytes();
  // Only the file's first 100 bytes are taken; the rest keep the fresh image, including the
  // nonzero bytes at 1684.
  expected.replace(0, 100, std::string(100, '\xab'));
  EXPECT_EQ(RecordBytes(), expected);
  // The thirteenth balance (row 2, column 0) is half file, half zero.
  const unsigned char* value =
      reinterpret_cast<const unsigned char*>(&saveRecord.balanceHistory[2][0]);
  // Six doubles per row from offset 0 put this value at offset 96, so its bytes 0 to 3 come from
  // the file and byte 4 onward do not.
  EXPECT_EQ(value[3], 0xab);
  EXPECT_EQ(value[4], 0x00);
  EXPECT_EQ(saveRecord.bestWidth, 9999);
}

TEST_F(SaveRecordTest, LongerFileIsCutAtTheNextWrite) {
  std::string bytes(3000, '\0');
  // The pattern repeats only every 251 bytes, so a misplaced byte would not match.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i % 251);
  WriteFileBytes("data.sv", bytes);
  LoadSaveRecord();
  EXPECT_EQ(RecordBytes(), bytes.substr(0, 1976));
  WriteSaveRecord();
  EXPECT_EQ(ReadFileBytes("data.sv"), bytes.substr(0, 1976));
}

TEST_F(SaveRecordTest, TemporariesOfKilledWritersAreRemoved) {
  // A temporary is the name, ".tmp-" and six letters; no game makes a bare
  // "data.sv.tmp" any more, so that one is the player's own.
  WriteFileBytes("data.sv.tmp", std::string(5000, 'x'));
  // Only this name has the exact shape of ".tmp-" plus six characters, so it is the one the save
  // removes; the bare ".tmp" and the longer suffix stay.
  WriteFileBytes("data.sv.tmp-Ab12Cd", std::string(100, 'y'));
  WriteFileBytes("data.sv.tmp-long-name", "not ours");
  LoadSaveRecord();
  WriteSaveRecord();
  EXPECT_EQ(ReadFileBytes("data.sv"), FreshBytes());
  EXPECT_EQ(FilesBesideSaveFile(),
            (std::vector<std::string>{"data.sv.tmp", "data.sv.tmp-long-name"}));
}

TEST_F(SaveRecordTest, LinksAtTemporaryNamesAreNeverFollowed) {
  WriteFileBytes("victim", "keep me");
  // Both links point at "victim"; the save must neither write through them nor replace them, and
  // the assertions below check the target and both links.
  std::filesystem::create_symlink("victim", "data.sv.tmp");
  std::filesystem::create_symlink("victim", "data.sv.tmp-Ab12Cd");
  LoadSaveRecord();
  WriteSaveRecord();
  EXPECT_EQ(ReadFileBytes("victim"), "keep me");
  EXPECT_EQ(ReadFileBytes("data.sv"), FreshBytes());
  EXPECT_TRUE(std::filesystem::is_symlink("data.sv.tmp"));
  EXPECT_TRUE(std::filesystem::is_symlink("data.sv.tmp-Ab12Cd"));
}

TEST_F(SaveRecordTest, FailedWriteLeavesTheOldFileByteForByte) {
  std::string old(1976, '\0');
  for (size_t i = 0; i < old.size(); ++i) old[i] = static_cast<char>(i % 13 + 1);
  WriteFileBytes("data.sv", old);
  LoadSaveRecord();
  RecordMinuteRun(0, 500, 10);

  // A file size limit stops the write part way, as a full disk would.
  rlimit limit;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
  // A limit of 1000 bytes is below the 1976 that a record needs. SIGXFSZ is ignored so that the
  // write fails with an error instead of killing the test process, and the old limit is restored
  // before anything else is written.
  const rlimit small{1000, limit.rlim_max};
  signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  WriteSaveRecord();
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  signal(SIGXFSZ, SIG_DFL);
  EXPECT_EQ(ReadFileBytes("data.sv"), old);
  EXPECT_TRUE(NoTemporaryLeft());
  // The in-memory record keeps the new run, and the next write goes through.
  EXPECT_EQ(saveRecord.minuteTotalHistory[9][0], 500);
  WriteSaveRecord();
  EXPECT_EQ(ReadFileBytes("data.sv"), RecordBytes());
  EXPECT_TRUE(NoTemporaryLeft());
}

TEST_F(SaveRecordTest, FirstMeasurementFillsRowNineAndTheBests) {
  LoadSaveRecord();
  RecordMeasurement(Measurement(90.5, 12.25, 80.75, 400));
  // The newest measurement goes into row 9; rows 0 to 8 keep the zeros of a fresh record.
  for (int row = 0; row < 9; ++row) EXPECT_EQ(saveRecord.balanceHistory[row][5], 0.0);
  EXPECT_EQ(saveRecord.balanceHistory[9][0], 90.5);
  EXPECT_EQ(saveRecord.balanceHistory[9][5], 90.5);
  EXPECT_EQ(saveRecord.widthHistory[9][4], 16.25);
  EXPECT_EQ(saveRecord.roundnessHistory[9][5], 80.75);
  EXPECT_EQ(saveRecord.scoreHistory[9][0], 80);
  EXPECT_EQ(saveRecord.scoreHistory[9][5], 400);
  // Bests are stored as the value times 100: 90.5 becomes 9050 and 12.25 becomes 1225.
  EXPECT_EQ(saveRecord.bestBalance, 9050);
  EXPECT_EQ(saveRecord.bestWidth, 1225);
  EXPECT_EQ(saveRecord.bestRoundness, 8075);
  EXPECT_EQ(saveRecord.bestTotal, 400);
  EXPECT_EQ(saveRecord.measurementCount, 1);
  WriteSaveRecord();
  EXPECT_EQ(ReadFileBytes("data.sv").size(), 1976u);
}

TEST_F(SaveRecordTest, EleventhMeasurementDropsTheFirst) {
  LoadSaveRecord();
  for (int n = 1; n <= 11; ++n) RecordMeasurement(Measurement(n, n, n, n * 10));
  for (int row = 0; row < 10; ++row) {
    // Ten rows hold the last ten of the eleven measurements, oldest first, so row r holds
    // measurement r + 2, while measurementCount counts all eleven.
    const int n = row + 2;  // measurement 1 is gone
    EXPECT_EQ(saveRecord.balanceHistory[row][5], n) << row;
    EXPECT_EQ(saveRecord.widthHistory[row][5], n) << row;
    EXPECT_EQ(saveRecord.roundnessHistory[row][5], n) << row;
    EXPECT_EQ(saveRecord.scoreHistory[row][5], n * 10) << row;
  }
  EXPECT_EQ(saveRecord.measurementCount, 11);
}

// The tests compare the untruncated product strictly and store it truncated.
TEST_F(SaveRecordTest, BestTestsAreStrictOnTheUntruncatedProduct) {
  struct Case {
    const char* what;
    int32_t storedBalance, storedWidth, storedRoundness;
    double balance, width, roundness;
    int32_t wantBalance, wantWidth, wantRoundness;
  };
  const Case cases[] = {
      {"95.346 stores 9534, not a rounded 9535", 9000, 9999, 0, 95.346, 50.0, 95.346, 9534, 5000, 9534},
      {"95.349 against 9534 passes and stores 9534", 9534, 9999, 9534, 95.349, 50.0, 95.349, 9534, 5000, 9534},
      {"exact ties change nothing", 9550, 1250, 7525, 95.5, 12.5, 75.25, 9550, 1250, 7525},
      {"worse values change nothing", 9600, 1000, 9000, 95.99, 10.01, 89.999, 9600, 1000, 9000},
      {"width truncates toward zero", 0, 500, 0, -1.0, 4.999, -1.0, 0, 499, 0},
      {"negative roundness never raises the fresh 0", 0, 9999, 0, -5.0, 100.0, -0.5, 0, 9999, 0},
      {"a width of 99.99 or more never replaces 9999", 0, 9999, 0, 0.0, 99.99, 0.0, 0, 9999, 0},
      {"a damaged negative best is beaten by -0.005", -1, 9999, -1, -0.005, 50.0, -0.005, 0, 5000, 0},
  };
  for (const Case& c : cases) {
    // Reloading with no file resets the record before each case, after which the stored bests are
    // set by hand.
    LoadSaveRecord();
    saveRecord.bestBalance = c.storedBalance;
    saveRecord.bestWidth = c.storedWidth;
    saveRecord.bestRoundness = c.storedRoundness;
    RecordMeasurement(Measurement(c.balance, c.width, c.roundness, 100));
    EXPECT_EQ(saveRecord.bestBalance, c.wantBalance) << c.what;
    EXPECT_EQ(saveRecord.bestWidth, c.wantWidth) << c.what;
    EXPECT_EQ(saveRecord.bestRoundness, c.wantRoundness) << c.what;
    EXPECT_EQ(saveRecord.balanceHistory[9][5], c.balance) << c.what;
  }
}

TEST_F(SaveRecordTest, BestTotalNeedsAHigherTotal) {
  LoadSaveRecord();
  RecordMeasurement(Measurement(50, 50, 50, 300));
  RecordMeasurement(Measurement(50, 50, 50, 300));
  // A total of 300 that equals the best, and the lower 200, both leave bestTotal alone, yet every
  // measurement is counted.
  RecordMeasurement(Measurement(50, 50, 50, 200));
  EXPECT_EQ(saveRecord.bestTotal, 300);
  RecordMeasurement(Measurement(50, 50, 50, 301));
  EXPECT_EQ(saveRecord.bestTotal, 301);
  EXPECT_EQ(saveRecord.measurementCount, 4);
}

// A failed round enters the average as width 0.0; it must not become a best
// width that nothing can beat.
TEST_F(SaveRecordTest, MeasurementWithAFailedRoundKeepsTheBestWidth) {
  LoadSaveRecord();
  MeasurementTally allFailed{};
  for (int round = 0; round < 5; ++round) FailRound(allFailed, round);
  // Only the slot-5 total is set by hand; every measure average stays at 0.0.
  allFailed.score[5] = 5;
  RecordMeasurement(allFailed);
  EXPECT_EQ(saveRecord.bestWidth, 9999);
  EXPECT_EQ(saveRecord.bestTotal, 5);
  EXPECT_EQ(saveRecord.bestBalance, 0);
  EXPECT_EQ(saveRecord.measurementCount, 1);
  EXPECT_EQ(saveRecord.widthHistory[9][5], 0.0);
  EXPECT_EQ(saveRecord.scoreHistory[9][5], 5);

  // One failed round among good ones: the history keeps the average as
  // computed, the other bests move, the best width does not.
  MeasurementTally oneFailed = Measurement(80.0, 10.0, 70.0, 250);
  FailRound(oneFailed, 2);
  // The average in slot 5 is set by hand, and the history must store it unchanged.
  oneFailed.width[5] = 8.0;
  RecordMeasurement(oneFailed);
  EXPECT_EQ(saveRecord.bestWidth, 9999);
  EXPECT_EQ(saveRecord.widthHistory[9][5], 8.0);
  EXPECT_EQ(saveRecord.bestBalance, 8000);
  EXPECT_EQ(saveRecord.bestRoundness, 7000);
  EXPECT_EQ(saveRecord.bestTotal, 250);
  EXPECT_EQ(saveRecord.measurementCount, 2);

  // A good round of width 0.0 is no failure.
  MeasurementTally zeroWidth = Measurement(80.0, 4.0, 70.0, 250);
  // Round 0 keeps its score of 50, not FailRound's 1, so its zero width counts as a real round and
  // 4.0 × 100 = 400 becomes the best width.
  zeroWidth.width[0] = 0.0;
  RecordMeasurement(zeroWidth);
  EXPECT_EQ(saveRecord.bestWidth, 400);
}

TEST_F(SaveRecordTest, MinuteRunMovesOnlyItsLevelsColumn) {
  LoadSaveRecord();
  for (int row = 0; row < 10; ++row) {
    for (int level = 0; level < 3; ++level) {
      // Each value carries both its level and its row, so any shift into the wrong column or row
      // shows up.
      saveRecord.minuteTotalHistory[row][level] = 100 * level + row;
      saveRecord.minuteCountHistory[row][level] = 10 * level + row;
    }
  }
  RecordMinuteRun(2, 999, 0);
  for (int row = 0; row < 10; ++row) {
    for (int level = 0; level < 2; ++level) {
      EXPECT_EQ(saveRecord.minuteTotalHistory[row][level], 100 * level + row);
      EXPECT_EQ(saveRecord.minuteCountHistory[row][level], 10 * level + row);
    }
  }
  for (int row = 0; row < 9; ++row) {
    // Column 2 moved up one row: row r now holds what row r + 1 held.
    EXPECT_EQ(saveRecord.minuteTotalHistory[row][2], 200 + row + 1);
    EXPECT_EQ(saveRecord.minuteCountHistory[row][2], 20 + row + 1);
  }
  EXPECT_EQ(saveRecord.minuteTotalHistory[9][2], 999);
  EXPECT_EQ(saveRecord.minuteCountHistory[9][2], 0);  // a count of 0 is stored like any
  // minuteRuns counts runs for each level separately, so only level 2's counter moves.
  EXPECT_EQ(saveRecord.minuteRuns[2], 1);
  EXPECT_EQ(saveRecord.minuteRuns[0], 0);
  EXPECT_EQ(saveRecord.minuteRuns[1], 0);
}

TEST_F(SaveRecordTest, BestMinuteCountAndTotalComeFromDifferentRuns) {
  LoadSaveRecord();
  RecordMinuteRun(1, 800, 12);
  // The best total and the best count for a level are kept apart; each one rises only when beaten
  // strictly, so ties change nothing.
  RecordMinuteRun(1, 600, 15);  // lower total, higher count
  RecordMinuteRun(1, 800, 15);  // ties change nothing
  EXPECT_EQ(saveRecord.bestMinuteTotal[1], 800);
  EXPECT_EQ(saveRecord.bestMinuteCount[1], 15);
  EXPECT_EQ(saveRecord.bestMinuteTotal[0], 0);
  EXPECT_EQ(saveRecord.bestMinuteCount[2], 0);
  EXPECT_EQ(saveRecord.minuteRuns[1], 3);
}

}  // namespace
