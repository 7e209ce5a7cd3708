// Damaged save files: random bytes of every awkward size, and records full of
// extreme doubles and integers. Each is loaded, shown in all four records
// views, and then a measurement is recorded and written on top of it. Nothing
// may crash, hang or trip the sanitizers, and "data.sv" ends up whole: 1976
// bytes, the record in memory, with the new measurement in row 9.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/measurement.h"
#include "game/records.h"
#include "game/save_record.h"
#include "game/state.h"
#include "platform/headless.h"
#include "platform/kit.h"
#include "support/game_fixture.h"

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr int32_t kIntMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kIntMax = std::numeric_limits<int32_t>::max();
constexpr unsigned kWatchdogSeconds = 300;

class Rng {
 public:
  explicit Rng(uint64_t seed) : state_(seed) {}
  uint64_t Next() { return NextSplitMix64(state_); }
  size_t Below(size_t n) { return static_cast<size_t>(Next() % n); }

 private:
  uint64_t state_;
};

// ---- The damaged files ------------------------------------------------------------------

struct DamagedFile {
  std::string name;
  std::string bytes;
};
void PrintTo(const DamagedFile& file, std::ostream* out) { *out << file.name; }

double Bits(uint64_t bits) {
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

const double kOddDoubles[] = {
    kNaN, -kNaN, Bits(0x7ff0000000000001ULL) /* signalling NaN */,
    Bits(0xfff8deadbeef0001ULL) /* NaN with a payload */,
    kInf, -kInf, 1e300, -1e300, 4.9e-324, -4.9e-324, 2.2250738585072e-308 /* largest denormal */,
    -0.0, 2147483648.0, -2147483649.0, 1e9};
const int32_t kOddInts[] = {kIntMin, kIntMax, kIntMin + 1, kIntMax - 1, -1, 0, 9999, 1000000};

// An ordinary record, as ten measurements and some one-minute runs leave it.
SaveRecord OrdinaryRecord() {
  SaveRecord r{};
  for (int row = 0; row < 10; ++row) {
    for (int c = 0; c < 6; ++c) {
      r.balanceHistory[row][c] = 90.0 + 0.25 * c;
      r.widthHistory[row][c] = 10.0 + row;
      r.roundnessHistory[row][c] = 95.5 - row;
      r.scoreHistory[row][c] = c == 5 ? 40000 : 8000 + 100 * row;
    }
    for (int level = 0; level < 3; ++level) {
      r.minuteTotalHistory[row][level] = 100000 + 1000 * row;
      r.minuteCountHistory[row][level] = 20 + row;
    }
  }
  r.bestBalance = 9700;
  r.bestWidth = 800;
  r.bestRoundness = 9600;
  r.bestTotal = 42000;
  r.measurementCount = 10;
  for (int level = 0; level < 3; ++level) {
    r.bestMinuteTotal[level] = 120000;
    r.bestMinuteCount[level] = 35;
    r.minuteRuns[level] = 10;
  }
  return r;
}

double* Doubles(SaveRecord& r) { return &r.balanceHistory[0][0]; }
constexpr size_t kDoubleCount = 180;
int32_t* Ints(SaveRecord& r) { return &r.scoreHistory[0][0]; }
constexpr size_t kIntCount = (sizeof(SaveRecord) - offsetof(SaveRecord, scoreHistory)) / 4;

std::string Show(double d) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", d);
  return text;
}

std::string BytesOf(const SaveRecord& r) {
  return std::string(reinterpret_cast<const char*>(&r), sizeof r);
}

std::vector<DamagedFile> DamagedFiles() {
  std::vector<DamagedFile> files;
  Rng rng(0xdada5eedULL);
  const size_t kSizes[] = {0, 1, 100, 1975, 1976, 1977, 5000};

  // Random bytes, several files of each size.
  for (size_t size : kSizes) {
    for (int k = 0; k < 6; ++k) {
      std::string bytes(size, '\0');
      for (char& c : bytes) c = static_cast<char>(rng.Next());
      files.push_back({"random " + std::to_string(size) + " #" + std::to_string(k), bytes});
    }
  }
  // One odd double in every double field, then one odd integer in every
  // integer field, of an otherwise ordinary record; then both at once.
  for (size_t d = 0; d < std::size(kOddDoubles); ++d) {
    SaveRecord r = OrdinaryRecord();
    for (size_t i = 0; i < kDoubleCount; ++i) Doubles(r)[i] = kOddDoubles[d];
    files.push_back({"every double " + Show(kOddDoubles[d]), BytesOf(r)});
  }
  for (size_t n = 0; n < std::size(kOddInts); ++n) {
    SaveRecord r = OrdinaryRecord();
    for (size_t i = 0; i < kIntCount; ++i) Ints(r)[i] = kOddInts[n];
    files.push_back({"every integer " + std::to_string(kOddInts[n]), BytesOf(r)});
  }
  for (size_t d = 0; d < std::size(kOddDoubles); d += 2) {
    for (size_t n = 0; n < 4; ++n) {
      SaveRecord r = OrdinaryRecord();
      for (size_t i = 0; i < kDoubleCount; ++i) Doubles(r)[i] = kOddDoubles[d];
      for (size_t i = 0; i < kIntCount; ++i) Ints(r)[i] = kOddInts[n];
      files.push_back({"doubles " + Show(kOddDoubles[d]) + ", integers " +
                           std::to_string(kOddInts[n]),
                       BytesOf(r)});
    }
  }
  // Every field drawn at random from the odd values, whole and cut at the
  // awkward sizes (a longer file goes on with random bytes).
  for (int k = 0; k < 40; ++k) {
    SaveRecord r;
    for (size_t i = 0; i < kDoubleCount; ++i) {
      Doubles(r)[i] = kOddDoubles[rng.Below(std::size(kOddDoubles))];
    }
    for (size_t i = 0; i < kIntCount; ++i) Ints(r)[i] = kOddInts[rng.Below(std::size(kOddInts))];
    std::string bytes = BytesOf(r);
    const size_t size = kSizes[k % std::size(kSizes)];
    while (bytes.size() < size) bytes.push_back(static_cast<char>(rng.Next()));
    bytes.resize(size);
    files.push_back({"mixed odd values, " + std::to_string(size) + " bytes #" + std::to_string(k),
                     bytes});
  }
  return files;
}

// ---- Helpers ---------------------------------------------------------------------------

struct ScriptEnded {};
[[noreturn]] void ThrowAtScriptEnd(long) { throw ScriptEnded{}; }

void OnWatchdog(int) {
  static const char kMessage[] = "damaged save files: no progress, the game hangs\n";
  static_cast<void>(write(2, kMessage, sizeof kMessage - 1));
  _exit(124);
}

// An ordinary measurement: five rounds, averages and total left for
// FinishMeasurement to fill in.
MeasurementTally SampleMeasurement() {
  MeasurementTally m{};
  for (int i = 0; i < 5; ++i) {
    m.balance[i] = 96.12 - i;
    m.width[i] = 8.5 + i;
    m.roundness[i] = 97.03 - 0.5 * i;
    m.score[i] = 8400 + 700 * i;
  }
  return m;
}

// The game in a scratch folder of its own, as its working folder.
class DamagedSave : public ::testing::Test {
 protected:
  void SetUp() override {
    StartHeadlessGame();
    dir_ = MakeScratchDir();
    ASSERT_FALSE(dir_.empty());
    ASSERT_NE(getcwd(oldDir_, sizeof oldDir_), nullptr);
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    headless::SetScriptEndHandler(ThrowAtScriptEnd);
    signal(SIGALRM, OnWatchdog);
    alarm(kWatchdogSeconds);
  }
  void TearDown() override {
    alarm(0);
    headless::SetScriptEndHandler(nullptr);
    headless::SetScript({});
    headless::ClearTexts();
    unlink("data.sv");
    ASSERT_EQ(chdir(oldDir_), 0);
    rmdir(dir_.c_str());
  }

  std::string dir_;
  char oldDir_[4096];
};

// What a load must give: the file's first bytes over a fresh record.
std::string ExpectedLoad(const std::string& file) {
  SaveRecord fresh{};
  fresh.bestWidth = 9999;
  std::string bytes = BytesOf(fresh);
  std::memcpy(bytes.data(), file.data(), std::min(file.size(), bytes.size()));
  return bytes;
}

TEST_F(DamagedSave, EachIsLoadedShownAndWrittenWhole) {
  // Fonts of our own: a whole game run before this one ends the kit.
  DxLib_Init();
  CreateFontHandles();
  const std::vector<DamagedFile> files = DamagedFiles();
  ASSERT_GE(files.size(), 100u);
  for (const DamagedFile& file : files) {
    SCOPED_TRACE(file.name);
    WriteFileBytes("data.sv", file.bytes);
    LoadSaveRecord();
    const std::string loaded = BytesOf(saveRecord);
    ASSERT_EQ(loaded, ExpectedLoad(file.bytes));

    DrawMeasurementGraph();
    DrawMeasurementTable();
    DrawMinuteGraph();
    DrawMinuteTable();
    ScreenFlip();

    tally = SampleMeasurement();
    game.mode = 1;
    headless::SetScript({{1, 320, 540, 0, 0}, {1, 320, 540, 1, 0}});  // "戻る"
    try {
      FinishMeasurement();
    } catch (const ScriptEnded&) {
      FAIL() << "the totals screen did not take the click on 戻る";
    }
    headless::ClearTexts();

    const std::string written = ReadFileBytes("data.sv");
    ASSERT_EQ(written.size(), 1976u);
    EXPECT_EQ(written, BytesOf(saveRecord));
    EXPECT_TRUE(FilesBesideSaveFile().empty());
    // Rows 1..9 of the loaded tables moved up a row, byte for byte; the new
    // measurement lies in row 9.
    const SaveRecord& now = saveRecord;
    SaveRecord before;
    std::memcpy(&before, loaded.data(), sizeof before);
    EXPECT_EQ(std::memcmp(now.balanceHistory[0], before.balanceHistory[1], 9 * 6 * 8), 0);
    EXPECT_EQ(std::memcmp(now.widthHistory[0], before.widthHistory[1], 9 * 6 * 8), 0);
    EXPECT_EQ(std::memcmp(now.roundnessHistory[0], before.roundnessHistory[1], 9 * 6 * 8), 0);
    EXPECT_EQ(std::memcmp(now.scoreHistory[0], before.scoreHistory[1], 9 * 6 * 4), 0);
    EXPECT_EQ(std::memcmp(now.balanceHistory[9], tally.balance, sizeof tally.balance), 0);
    EXPECT_EQ(std::memcmp(now.scoreHistory[9], tally.score, sizeof tally.score), 0);
    EXPECT_EQ(now.scoreHistory[9][5], 8400 * 5 + 700 * 10);
    // The one-minute part is untouched by a measurement.
    EXPECT_EQ(std::memcmp(&now.minuteTotalHistory, &before.minuteTotalHistory,
                          sizeof(SaveRecord) - offsetof(SaveRecord, minuteTotalHistory)),
              0);
    if (HasFailure()) break;
  }
}

// ---- Through the whole game -------------------------------------------------------------

struct Script {
  std::vector<headless::InputLine> lines;
  void Click(int x, int y) {
    lines.push_back({1, x, y, 0, 0});
    lines.push_back({1, x, y, 1, 0});
    lines.push_back({1, x, y, 0, 0});
  }
  // A press on the target circle of round n, then a lap and a quarter.
  void Lap(int n) {
    const double radius = 60.0 * n;
    const double perLap = 90.5;
    for (int k = 0; k <= static_cast<int>(perLap * 1.25); ++k) {
      const double a = 2.0 * kPi * k / perLap;
      const int x = 320 + static_cast<int>(std::lround(radius * std::sin(a)));
      const int y = 320 + static_cast<int>(std::lround(radius * std::cos(a)));
      if (k == 0) lines.push_back({1, x, y, 0, 0});
      lines.push_back({1, x, y, 1, 0});
    }
  }
};

// Menu, 記録 and each of its views, 戻る, 計測 with five good laps, 戻る,
// then Escape: the damaged file goes through the game as a player meets it.
std::vector<headless::InputLine> VisitRecordsThenMeasure() {
  Script s;
  s.Click(410, 410);  // 記録
  s.Click(200, 490);  // measurement table
  s.Click(100, 590);  // one-minute graph
  s.Click(200, 590);  // one-minute table
  s.Click(100, 490);  // measurement graph
  s.Click(540, 590);  // 戻る
  s.Click(230, 230);  // 計測
  s.Click(320, 540);  // 開始
  for (int n = 1; n <= 5; ++n) {
    s.Lap(n);
    s.Click(320, 540);  // 次へ
  }
  s.Click(320, 540);  // 戻る
  s.lines.push_back({2, 0, 0, 0, 1});  // Escape
  return s.lines;
}

class DamagedSaveInGame : public DamagedSave,
                          public ::testing::WithParamInterface<DamagedFile> {};

TEST_P(DamagedSaveInGame, RecordsScreenThenAMeasurement) {
  const DamagedFile& file = GetParam();
  WriteFileBytes("data.sv", file.bytes);
  const std::string loaded = ExpectedLoad(file.bytes);

  game = GameState{};
  headless::SetScript(VisitRecordsThenMeasure());
  headless::ClearTexts();
  int code = -1;
  try {
    char commandLine[] = "";
    code = WinMain(nullptr, nullptr, commandLine, SW_SHOWNORMAL);
  } catch (const ScriptEnded&) {
    FAIL() << "the game did not follow the script to its end";
  }
  EXPECT_EQ(code, 0);

  // Each of the four views was drawn.
  int views = 0;
  for (const char* mark : {"個別得点", "平均得点", "得点易", "得点【易】"}) {
    bool seen = false;
    for (const auto& t : headless::Texts()) seen = seen || t.text == mark;
    EXPECT_TRUE(seen) << mark;
    views += seen;
  }
  EXPECT_EQ(views, 4);

  const std::string written = ReadFileBytes("data.sv");
  ASSERT_EQ(written.size(), 1976u);
  EXPECT_TRUE(FilesBesideSaveFile().empty());
  SaveRecord now;
  std::memcpy(&now, written.data(), sizeof now);
  SaveRecord before;
  std::memcpy(&before, loaded.data(), sizeof before);
  for (int round = 0; round < 5; ++round) {
    EXPECT_GT(now.scoreHistory[9][round], 1) << "round " << round + 1;
  }
  EXPECT_EQ(std::memcmp(now.scoreHistory[0], before.scoreHistory[1], 9 * 6 * 4), 0);
  EXPECT_EQ(std::memcmp(now.balanceHistory[0], before.balanceHistory[1], 9 * 6 * 8), 0);
}

std::vector<DamagedFile> InGameFiles() {
  // One of each kind: every random size, each odd double, odd integers, mixtures.
  const std::vector<DamagedFile> all = DamagedFiles();
  std::vector<DamagedFile> chosen;
  for (size_t i = 0; i < all.size(); ++i) {
    const bool firstOfSize = i < 42 && i % 6 == 0;
    const bool everyDouble = all[i].name.rfind("every double", 0) == 0;
    const bool intExtreme = all[i].name == "every integer -2147483648" ||
                            all[i].name == "every integer 2147483647";
    const bool mixed = all[i].name.rfind("mixed", 0) == 0 && i % 9 == 0;
    if (firstOfSize || everyDouble || intExtreme || mixed) chosen.push_back(all[i]);
  }
  return chosen;
}

std::string FileTestName(const ::testing::TestParamInfo<DamagedFile>& info) {
  std::string name;
  for (char c : info.param.name) {
    name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  }
  return name + "_" + std::to_string(info.index);
}

INSTANTIATE_TEST_SUITE_P(Files, DamagedSaveInGame, ::testing::ValuesIn(InGameFiles()),
                         FileTestName);

}  // namespace
