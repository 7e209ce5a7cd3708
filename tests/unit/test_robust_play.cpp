// Random play: long random input, played through the whole game in-process.
// Nothing may crash or hang (the sanitizer build runs the same), and after
// every mouse read "data.sv" is absent or whole and nothing lies beside it.
//
// The input comes from a random player that glances at the screen (the texts
// the last frame drew) and leans toward what that screen offers: the menu's
// mode buttons, OK buttons, tabs, settings, strokes around the centre. A good
// part of its input is chaos whatever the screen: the pointer anywhere (also
// far outside the window, up to the ends of int32), random buttons, Escape,
// strokes of any size, strokes that run into the point limit. Seeded, so the
// same seed plays the same game; a failing seed leaves its script behind for
// quillaro-replay.
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/metrics.h"
#include "game/save_record.h"
#include "game/state.h"
#include "game/stroke.h"
#include "platform/headless.h"
#include "platform/kit.h"
#include "support/game_fixture.h"

namespace {

constexpr double kPi = 3.141592653589793;
constexpr long long kIntMin = std::numeric_limits<int32_t>::min();
constexpr long long kIntMax = std::numeric_limits<int32_t>::max();

// Mouse reads per seed; the seeds together make well over 200 000.
constexpr long kReadsPerSeed = 24000;
constexpr int kSeeds = 10;
// Far beyond any honest run of one seed, even sanitized on a slow machine.
constexpr unsigned kWatchdogSeconds = 600;

// ---- Deterministic randomness ------------------------------------------------------

class Rng {
 public:
  explicit Rng(uint64_t seed) : state_(seed) {}
  uint64_t Next() { return NextSplitMix64(state_); }
  // Uniform in [lo, hi].
  long long Int(long long lo, long long hi) {
    return lo + static_cast<long long>(Next() % static_cast<uint64_t>(hi - lo + 1));
  }
  double Real(double lo, double hi) {
    return lo + (hi - lo) * (static_cast<double>(Next() >> 11) / 9007199254740992.0);
  }
  bool Chance(double p) { return Real(0.0, 1.0) < p; }

 private:
  uint64_t state_;
};

// ---- What the screen shows ------------------------------------------------------------

// Told apart by texts that the screen draws every frame (or, for a
// measurement's stroke, by drawing none).
enum class Screen { kMenu, kOkButton, kSettings, kLevels, kRecords, kPracticeStroke,
                    kMinuteStroke, kQuiet, kOther };

Screen Classify(const std::vector<headless::TextRecord>& texts) {
  if (texts.empty()) return Screen::kQuiet;
  auto drawn = [&](int x, int y) {
    for (const auto& t : texts) {
      if (t.x == x && t.y == y) return true;
    }
    return false;
  };
  if (drawn(5, 620)) return Screen::kMenu;          // the maker's link
  if (drawn(50, 10)) return Screen::kSettings;      // "円の大きさ"
  if (drawn(100, 300)) return Screen::kLevels;      // "易"
  if (drawn(508, 574)) return Screen::kRecords;     // the back tab
  if (drawn(280, 520)) return Screen::kOkButton;    // OK label
  if (drawn(538, 554)) return Screen::kPracticeStroke;  // practice back button
  if (drawn(10, 10)) return Screen::kMinuteStroke;  // the minute's seconds
  return Screen::kOther;
}

// ---- The player --------------------------------------------------------------------------

struct Target {
  int x;
  int y;
  int radius;
};

constexpr Target kMenuModes[4] = {{230, 230, 75}, {410, 230, 75}, {230, 410, 75}, {410, 410, 75}};
constexpr Target kQuit = {560, 560, 50};
constexpr Target kLink = {110, 630, 8};
constexpr Target kOk = {320, 540, 75};  // also the start buttons of practice and one-minute
constexpr Target kTabs[5] = {
    {100, 490, 45}, {200, 490, 45}, {100, 590, 45}, {200, 590, 45}, {540, 590, 45}};
constexpr Target kSettings[11] = {
    {70, 100, 30},  {170, 100, 30}, {270, 100, 30}, {370, 100, 30},
    {470, 100, 30}, {570, 100, 30}, {120, 250, 50}, {320, 250, 50},
    {520, 250, 50}, {220, 400, 50}, {420, 400, 50}};
constexpr Target kLevels[3] = {{120, 320, 75}, {320, 320, 75}, {520, 320, 75}};
constexpr Target kBack = {570, 570, 50};  // practice

class Player {
 public:
  // `seen`: the marks of the screens reached so far.
  Player(uint64_t seed, const std::set<std::string>& seen) : rng_(seed), seen_(seen) {}

  // Queues the next action for a game showing `screen`.
  void Act(Screen screen) {
    if (rng_.Chance(0.3)) {
      Chaos();
      return;
    }
    switch (screen) {
      case Screen::kMenu: {
        // Curious: a mode whose screens it has not all seen weighs more. A
        // one-minute run costs 3600 reads, so it weighs less once seen.
        const double weights[4] = {
            Unseen({"総合結果", "時間切れ", "逆走"}) ? 4.0 : 1.0,
            Unseen({"回描画"}) ? 2.0 : 0.3,
            Unseen({"円の大きさ"}) ? 4.0 : 1.0,
            Unseen({"個別得点", "平均得点", "得点易", "得点【易】"}) ? 4.0 : 1.0,
        };
        double pick = rng_.Real(0.0, weights[0] + weights[1] + weights[2] + weights[3]);
        if (rng_.Chance(0.1)) {
          const double other = rng_.Real(0.0, 1.0);
          if (other < 0.4) {
            Click(kLink);
          } else if (other < 0.7) {
            Click(kQuit);
          } else {
            Add(rng_.Int(1, 3), rng_.Int(0, 639), rng_.Int(0, 639), 0, 1);  // Escape
          }
          break;
        }
        int mode = 0;
        while (mode < 3 && pick >= weights[mode]) pick -= weights[mode++];
        Click(kMenuModes[mode]);
        break;
      }
      case Screen::kOkButton:
        Click(kOk);
        break;
      case Screen::kSettings:
        Click(rng_.Chance(0.6) ? kSettings[rng_.Int(0, 10)] : kOk);
        break;
      case Screen::kLevels:
        Click(rng_.Chance(0.5) ? kLevels[rng_.Int(0, 2)] : kOk);
        break;
      case Screen::kRecords: {
        static const char* const kViewMarks[4] = {"個別得点", "平均得点", "得点易", "得点【易】"};
        int tab = static_cast<int>(rng_.Int(0, 3));
        for (int i = 0; i < 4; ++i) {
          if (Unseen({kViewMarks[i]}) && rng_.Chance(0.7)) tab = i;
        }
        Click(kTabs[rng_.Chance(0.8) ? tab : 4]);
        break;
      }
      case Screen::kPracticeStroke:
      case Screen::kQuiet: {
        const double pick = rng_.Real(0.0, 1.0);
        const double ray = Unseen({"時間切れ"}) ? 0.3 : 0.1;
        if (pick < ray) {
          RayWander();
        } else if (pick < 0.7) {
          Stroke();
        } else if (screen == Screen::kPracticeStroke) {
          Click(kBack);
        } else {
          Chaos();
        }
        break;
      }
      case Screen::kMinuteStroke:
        Stroke();
        break;
      case Screen::kOther:
        Chaos();
        break;
    }
  }

  const std::vector<headless::InputLine>& Lines() const { return lines_; }
  long Queued() const { return total_; }

 private:
  void Add(long long count, long long x, long long y, int button, int escape) {
    headless::AppendInput(static_cast<long>(count), static_cast<int>(x), static_cast<int>(y),
                          button, escape);
    lines_.push_back({static_cast<long>(count), static_cast<int>(x), static_cast<int>(y), button,
                      escape});
    total_ += count;
  }

  void Chaos() {
    const double pick = rng_.Real(0.0, 1.0);
    if (pick < 0.4) {
      Noise();
    } else if (pick < 0.65) {
      StrayClick();
    } else if (pick < 0.85) {
      Stroke();
    } else if (pick < 0.9) {
      RayWander();
    } else {
      Idle();
    }
  }

  // A pointer position anywhere, mostly on the screen, sometimes very far.
  void AnyPoint(long long* x, long long* y) {
    const double where = rng_.Real(0.0, 1.0);
    if (where < 0.55) {
      *x = rng_.Int(0, 639);
      *y = rng_.Int(0, 639);
    } else if (where < 0.8) {
      *x = rng_.Int(-1000, 1640);
      *y = rng_.Int(-1000, 1640);
    } else if (where < 0.9) {
      *x = rng_.Int(-1000000, 1000000);
      *y = rng_.Int(-1000000, 1000000);
    } else {
      static const long long kExtremes[] = {kIntMin, kIntMin + 1, kIntMax, kIntMax - 1,
                                            -1000000000, 1000000000, 320, 0};
      *x = kExtremes[rng_.Int(0, 7)];
      *y = kExtremes[rng_.Int(0, 7)];
    }
  }

  void Noise() {
    const int n = static_cast<int>(rng_.Int(1, 20));
    for (int i = 0; i < n; ++i) {
      long long x = 0, y = 0;
      AnyPoint(&x, &y);
      Add(rng_.Int(1, 6), x, y, rng_.Chance(0.3) ? 1 : 0, rng_.Chance(0.01) ? 1 : 0);
    }
  }

  void Idle() {
    long long x = 0, y = 0;
    AnyPoint(&x, &y);
    Add(rng_.Int(30, 600), x, y, rng_.Chance(0.2) ? 1 : 0, 0);
  }

  // Hover, press for a few reads, release.
  void Click(const Target& t) {
    const double a = rng_.Real(0.0, 2.0 * kPi);
    const double r = rng_.Real(0.0, 0.8) * t.radius;
    const long long x = t.x + std::lround(r * std::cos(a));
    const long long y = t.y + std::lround(r * std::sin(a));
    Add(rng_.Int(1, 3), x, y, 0, 0);
    Add(rng_.Int(1, 4), x, y, 1, 0);
    Add(1, x, y, 0, 0);
  }

  void StrayClick() {
    static const Target* const kAll[] = {
        &kMenuModes[0], &kMenuModes[1], &kMenuModes[2], &kMenuModes[3], &kQuit,
        &kOk,           &kTabs[0],      &kTabs[3],      &kTabs[4],      &kLevels[0],
        &kSettings[0],  &kSettings[6],  &kSettings[9],  &kBack,         &kLink};
    Click(*kAll[rng_.Int(0, std::size(kAll) - 1)]);
  }

  // A press, then about a turn around the centre: mostly near one of the five
  // target radii, sometimes any size up to far beyond the window; sometimes
  // wobbly, short of a lap, or stepping back.
  void Stroke() {
    double radius;
    const double kind = rng_.Real(0.0, 1.0);
    if (kind < 0.7) {
      radius = 60.0 * static_cast<double>(rng_.Int(1, 5)) * rng_.Real(0.93, 1.07);
    } else if (kind < 0.93) {
      radius = rng_.Real(1.0, 500.0);
    } else {
      radius = rng_.Real(1.0e3, 1.5e9);
    }
    const double start = rng_.Real(-kPi, kPi);
    const double sense = rng_.Chance(0.5) ? 1.0 : -1.0;
    const int steps = static_cast<int>(rng_.Int(20, 200));
    const double turns = rng_.Chance(0.85) ? rng_.Real(1.05, 1.3) : rng_.Real(0.2, 1.0);
    const double wobble = rng_.Chance(0.3) ? rng_.Real(0.0, 0.3) : 0.02;
    const int reverseAt = rng_.Chance(0.1) ? static_cast<int>(rng_.Int(1, steps)) : -1;
    const double step = sense * turns * 2.0 * kPi / steps;
    const int held = rng_.Chance(0.8) ? 1 : 0;
    double angle = start;
    long long x = 0, y = 0;
    auto at = [&](double r) {
      x = std::clamp(320 + std::llround(r * std::sin(angle)), kIntMin, kIntMax);
      y = std::clamp(320 + std::llround(r * std::cos(angle)), kIntMin, kIntMax);
    };
    at(radius);
    Add(rng_.Int(1, 3), x, y, 0, 0);
    Add(1, x, y, 1, 0);
    for (int k = 1; k <= steps; ++k) {
      angle += k == reverseAt ? -3.0 * step : step;
      at(radius * (1.0 + rng_.Real(-wobble, wobble)));
      Add(1, x, y, held, 0);
    }
    Add(1, x, y, 0, 0);
  }

  // A press, then back and forth along one ray: the angle never changes, so
  // the stroke runs into the point limit. Axes and diagonals keep every point
  // exactly on the ray.
  void RayWander() {
    static const int kRays[8][2] = {{0, 1}, {1, 1},   {1, 0},  {1, -1},
                                    {0, -1}, {-1, -1}, {-1, 0}, {-1, 1}};
    const int* ray = kRays[rng_.Int(0, 7)];
    const long long k1 = rng_.Int(10, 100);
    const long long k2 = k1 + rng_.Int(10, 100);
    const long long x1 = 320 + k1 * ray[0], y1 = 320 + k1 * ray[1];
    const long long x2 = 320 + k2 * ray[0], y2 = 320 + k2 * ray[1];
    Add(1, x1, y1, 0, 0);
    for (int i = 0; i < 550; ++i) {
      Add(1, x1, y1, 1, 0);
      Add(1, x2, y2, 1, 0);
    }
    Add(1, x2, y2, 0, 0);
  }

  bool Unseen(std::initializer_list<const char*> marks) const {
    for (const char* mark : marks) {
      if (!seen_.count(mark)) return true;
    }
    return false;
  }

  Rng rng_;
  const std::set<std::string>& seen_;
  std::vector<headless::InputLine> lines_;
  long total_ = 0;
};

// ---- Watching the run ----------------------------------------------------------------------

struct ScriptEnded {};
[[noreturn]] void ThrowAtScriptEnd(long) { throw ScriptEnded{}; }

// A text that only one screen draws, for each screen.
const char* const kScreenMarks[] = {
    "クイプロジェクト",                  // menu
    "真円を描いていきます",              // measurement introduction
    "総合結果",                          // measurement totals
    "逆走",                              // a reversed stroke's result
    "時間切れ",                          // a stroke that hit the point limit
    "計測するモードです",                // one-minute introduction
    "難易度を選択してください",          // one-minute difficulty
    "どんどん真円を描いていきましょう",  // practice introduction
    "円の大きさ",                        // practice settings
    "個別得点",                          // records: measurement graph
    "平均得点",                          // records: measurement table
    "得点易",                            // records: one-minute graph
    "得点【易】",                        // records: one-minute table
};

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

struct Watch {
  Player* player = nullptr;
  long firstRead = 0;
  long budget = 0;
  ino_t startInode = 0;   // the starting file, which may have any size until replaced
  bool replaced = false;
  std::set<std::string> seen;
  std::vector<std::string> faults;
};
Watch* gWatch = nullptr;

void CheckFolder(Watch& w, long read) {
  struct stat st;
  if (stat("data.sv", &st) == 0) {
    if (st.st_ino != w.startInode) w.replaced = true;
    if (w.replaced && st.st_size != 1976) {
      w.faults.push_back("read " + std::to_string(read) + ": data.sv has " +
                         std::to_string(st.st_size) + " bytes");
    }
  } else if (!w.replaced) {
    w.faults.push_back("read " + std::to_string(read) + ": the starting data.sv is gone");
  }
  DIR* d = opendir(".");
  if (d == nullptr) return;
  while (const dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name != "." && name != ".." && name != "data.sv") {
      w.faults.push_back("read " + std::to_string(read) + ": stray file " + name);
    }
  }
  closedir(d);
}

// After every mouse read: the folder is checked, and when the queued input
// is used up the player looks at the frame and acts again.
void AfterRead(long read) {
  Watch& w = *gWatch;
  const auto& texts = headless::Texts();
  for (const headless::TextRecord& t : texts) {
    for (const char* mark : kScreenMarks) {
      if (t.text == mark) w.seen.insert(mark);
    }
    if (EndsWith(t.text, "回目結果")) w.seen.insert("回目結果");
    if (EndsWith(t.text, "回描画")) w.seen.insert("回描画");
  }
  if (w.faults.size() < 5) CheckFolder(w, read);
  const long used = read - w.firstRead + 1;
  if (used >= w.player->Queued() && w.player->Queued() < w.budget) {
    w.player->Act(Classify(texts));
  }
  headless::ClearTexts();
}

void OnWatchdog(int) {
  static const char kMessage[] = "random play: no progress, the game hangs\n";
  static_cast<void>(write(2, kMessage, sizeof kMessage - 1));
  _exit(124);
}

// The file a seed starts with: none, random bytes, a record of extreme
// values, or an ordinary one.
std::string StartingFile(int seed, Rng& rng) {
  static const size_t kSizes[] = {0, 1, 100, 1975, 1976, 1977, 5000};
  std::string bytes;
  switch (seed % 4) {
    case 0:
      return {};
    case 1:
      bytes.resize(kSizes[rng.Int(0, 6)]);
      for (char& c : bytes) c = static_cast<char>(rng.Next());
      return bytes;
    case 2: {
      static const double kDoubles[] = {std::numeric_limits<double>::quiet_NaN(),
                                        std::numeric_limits<double>::infinity(),
                                        -std::numeric_limits<double>::infinity(),
                                        1e300, -1e300, 4.9e-324, -0.0, 1e9};
      static const int32_t kInts[] = {static_cast<int32_t>(kIntMin), static_cast<int32_t>(kIntMax),
                                      static_cast<int32_t>(kIntMin + 1), -1, 0, 1000000};
      SaveRecord r;
      double* d = &r.balanceHistory[0][0];
      for (int i = 0; i < 180; ++i) d[i] = kDoubles[rng.Int(0, 7)];
      int32_t* n = &r.scoreHistory[0][0];
      for (size_t i = 0; i < (sizeof r - 1440) / 4; ++i) n[i] = kInts[rng.Int(0, 5)];
      bytes.assign(reinterpret_cast<const char*>(&r), sizeof r);
      return bytes;
    }
    default: {
      SaveRecord r{};
      r.bestWidth = 9999;
      for (int row = 0; row < 10; ++row) {
        for (int c = 0; c < 6; ++c) {
          r.balanceHistory[row][c] = rng.Real(60.0, 100.0);
          r.widthHistory[row][c] = rng.Real(0.0, 40.0);
          r.roundnessHistory[row][c] = rng.Real(60.0, 100.0);
          r.scoreHistory[row][c] = static_cast<int32_t>(rng.Int(1, 20000));
        }
        for (int level = 0; level < 3; ++level) {
          r.minuteTotalHistory[row][level] = static_cast<int32_t>(rng.Int(0, 200000));
          r.minuteCountHistory[row][level] = static_cast<int32_t>(rng.Int(0, 60));
        }
      }
      bytes.assign(reinterpret_cast<const char*>(&r), sizeof r);
      return bytes;
    }
  }
}

std::string ScriptText(const std::vector<headless::InputLine>& lines) {
  std::string text;
  for (const auto& l : lines) {
    text += std::to_string(l.count) + " " + std::to_string(l.x) + " " + std::to_string(l.y) + " " +
            std::to_string(l.button) + " " + std::to_string(l.escape) + "\n";
  }
  return text;
}

class RandomPlay : public ::testing::TestWithParam<int> {};

TEST_P(RandomPlay, EveryScreenSurvivesRandomInput) {
  const int seed = GetParam();
  StartHeadlessGame();
  const std::string dir = MakeScratchDir();
  ASSERT_FALSE(dir.empty());
  char oldDir[4096];
  ASSERT_NE(getcwd(oldDir, sizeof oldDir), nullptr);
  ASSERT_EQ(chdir(dir.c_str()), 0);

  Rng fileRng(0x5eed0000u + static_cast<uint64_t>(seed));
  const std::string start = StartingFile(seed, fileRng);
  if (seed % 4 != 0) WriteFileBytes("data.sv", start);

  Watch watch;
  Player player(0x9a11ULL * 1000003u + static_cast<uint64_t>(seed), watch.seen);
  watch.player = &player;
  watch.budget = kReadsPerSeed;
  struct stat st;
  // Without a starting file, any data.sv is the game's own.
  watch.replaced = stat("data.sv", &st) != 0;
  if (!watch.replaced) watch.startInode = st.st_ino;
  gWatch = &watch;

  headless::SetScript({});
  player.Act(Screen::kOther);
  headless::SetScriptEndHandler(ThrowAtScriptEnd);
  headless::SetReadHandler(AfterRead);
  headless::ClearTexts();
  watch.firstRead = headless::MouseReads() + 1;

  signal(SIGALRM, OnWatchdog);
  alarm(kWatchdogSeconds);
  int starts = 0;
  bool ended = false;
  while (!ended) {
    // As a fresh process would: zeroed globals; the file the last run left.
    game = GameState{};
    stroke = Stroke{};
    strokeMetrics = StrokeMetrics{};
    ++starts;
    try {
      char commandLine[] = "";
      const int code = WinMain(nullptr, nullptr, commandLine, SW_SHOWNORMAL);
      EXPECT_EQ(code, 0);
      if (code != 0) break;
    } catch (const ScriptEnded&) {
      ended = true;
    }
    if (!watch.faults.empty()) break;
  }
  alarm(0);
  headless::SetReadHandler(nullptr);
  headless::SetScriptEndHandler(nullptr);
  gWatch = nullptr;
  const long reads = headless::MouseReads() - watch.firstRead + 1;
  ASSERT_EQ(chdir(oldDir), 0);

  bool failed = !watch.faults.empty();
  for (const std::string& fault : watch.faults) ADD_FAILURE() << "seed " << seed << ", " << fault;
  if (ended) {
    EXPECT_GE(reads, kReadsPerSeed);
  }
  std::string missing;
  for (const char* mark : kScreenMarks) {
    if (!watch.seen.count(mark)) missing += std::string(" ") + mark;
  }
  for (const char* mark : {"回目結果", "回描画"}) {
    if (!watch.seen.count(mark)) missing += std::string(" ") + mark;
  }
  EXPECT_EQ(missing, "") << "seed " << seed << " (" << starts << " starts) never reached these";
  failed = failed || !missing.empty();

  if (failed) {
    // The game restarts with the file the last run left, which the replay
    // tool does not: this reproduces the run up to the first restart.
    WriteFileBytes(dir + "/script.txt", ScriptText(player.Lines()));
    if (seed % 4 != 0) WriteFileBytes(dir + "/start.sv", start);
    ADD_FAILURE() << "script in " << dir << "/script.txt";
  } else {
    unlink((dir + "/data.sv").c_str());
    rmdir(dir.c_str());
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomPlay, ::testing::Range(1, kSeeds + 1));

// A stroke through points millions of pixels away: the percentages saturate
// at the ends of what two decimals in int32 hold (the conversion beyond them
// was undefined), and the score is the token point, halved or not.
TEST(ExtremeStroke, MetricsSaturateAndTheScoreIsOne) {
  stroke.pointCount = 3;
  stroke.distance[0] = 60.0;
  stroke.distance[1] = 3.0e9;
  stroke.distance[2] = 60.0;
  ComputeStrokeMetrics(60);
  EXPECT_EQ(strokeMetrics.width, 21474836.47);
  EXPECT_EQ(strokeMetrics.balance, -21474836.48);
  EXPECT_EQ(strokeMetrics.roundness, -21474836.48);
  EXPECT_EQ(strokeMetrics.maxDistance, 3.0e9);
  for (int32_t s = 1; s <= 5; ++s) {
    EXPECT_EQ(ScoreStroke(strokeMetrics.balance, strokeMetrics.width, strokeMetrics.roundness, s,
                          false),
              1);
    EXPECT_EQ(ScoreStroke(strokeMetrics.balance, strokeMetrics.width, strokeMetrics.roundness, s,
                          true),
              1);
  }
  // Just inside: two decimals of a width near the int32 end still truncate.
  stroke.distance[1] = 60.0 + 12884901.0;  // width 21474835.00
  ComputeStrokeMetrics(60);
  EXPECT_EQ(strokeMetrics.width, 21474835.0);
}

}  // namespace
