// Whole one-minute runs replayed by the replay tool from the menu onward:
// the strokes and their scores, the minute timer, the end screen and
// "data.sv". Expected scores are worked out here from the generated points.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "support/game_fixture.h"

namespace {

constexpr double kPi = 3.141592653589793;
// The 3600th timer step ends the minute before that frame's mouse read.
constexpr long kRunReads = 3599;
// Menu (2), intro (2), difficulty screen (4): the run's first read is the 9th.
constexpr long kPreambleReads = 8;
constexpr long kEndScreenRead = kPreambleReads + kRunReads;

struct Pt {
  int x;
  int y;
};

// The stroke angle: 0 straight below the centre, pi/2 to its right.
Pt PointAt(double angle, double radius) {
  return {320 + static_cast<int>(std::lround(radius * std::sin(angle))),
          320 + static_cast<int>(std::lround(radius * std::cos(angle)))};
}

double DistanceOf(Pt p) {
  const double dx = p.x - 320;
  const double dy = p.y - 320;
  return std::sqrt(dx * dx + dy * dy);
}

struct PlannedStroke {
  std::vector<Pt> points;  // the click, then one point per frame
  bool failed = false;     // ends by a reversal
  bool finished = true;    // false: still in hand when the minute ends
};

using RadiusAt = std::function<double(int k, double angle)>;

// One lap: the click, then points 9 degrees apart, shifted half a step so that
// none lies near a quarter boundary; sense +1 turns the angle upward. The 41st
// point is the first more than a full turn ahead (364.5 degrees) and ends it.
PlannedStroke LapStroke(double start, int sense, const RadiusAt& radius) {
  const double step = 2 * kPi / 40;
  PlannedStroke s;
  s.points.push_back(PointAt(start, radius(0, start)));
  for (int k = 1; k <= 41; ++k) {
    const double a = start + sense * (k - 0.5) * step;
    s.points.push_back(PointAt(a, radius(k, a)));
  }
  return s;
}

// Two steps forward, then one back: reversed at the third point.
PlannedStroke ReversedStroke(double start, double radius) {
  const double step = 2 * kPi / 40;
  PlannedStroke s;
  s.points = {PointAt(start, radius), PointAt(start + 0.5 * step, radius),
              PointAt(start + 1.5 * step, radius), PointAt(start + 0.5 * step, radius)};
  s.failed = true;
  return s;
}

// The first `points` points of a lap; the pointer then rests there.
PlannedStroke UnfinishedStroke(double start, double radius, int points) {
  PlannedStroke s = LapStroke(start, -1, [radius](int, double) { return radius; });
  s.points.resize(points);
  s.finished = false;
  return s;
}

double TruncTwoDecimals(double x) {
  return static_cast<double>(static_cast<int32_t>(x * 100.0)) / 100.0;
}

struct Scored {
  int score;
  bool outOfBand;
};

Scored ExpectedScore(const PlannedStroke& s, int sizeIndex, int halfGap) {
  if (s.failed) return {1, false};
  const double r = 60.0 * sizeIndex;
  bool outOfBand = false;
  double minD = 9999.0, maxD = 0.0, sum = 0.0, deviation = 0.0;
  for (size_t i = 0; i < s.points.size(); ++i) {
    const double d = DistanceOf(s.points[i]);
    if (i > 0 && (d < r - halfGap || d > r + halfGap)) outOfBand = true;
    if (d < minD) minD = d;
    if (d > maxD) maxD = d;
    sum += d;
    deviation += std::fabs(r - d);
  }
  const double n = static_cast<double>(s.points.size());
  const double mean = sum / n;
  const double balance =
      TruncTwoDecimals(100 - std::fabs((maxD - mean) - (mean - minD)) / r * 100);
  const double width = TruncTwoDecimals((maxD - minD) / r * 100);
  const double roundness = TruncTwoDecimals(100 - deviation / r * 100 / n);
  double p = roundness * balance;
  p = p * (100 - width);
  p = p / 100;
  p = std::sqrt(static_cast<double>(sizeIndex)) * p;
  int score = static_cast<int32_t>(p);
  if (outOfBand) score = score / 2;
  if (roundness < 0 || width > 100) score = 1;
  return {score, outOfBand};
}

// ---- the script ----

struct Script {
  std::ostringstream text;
  long reads = 0;
  void Add(long n, Pt p, int button, int escape = 0) {
    text << n << ' ' << p.x << ' ' << p.y << ' ' << button << ' ' << escape << '\n';
    reads += n;
  }
};

const Pt kLevelButton[3] = {{120, 320}, {320, 320}, {520, 320}};
const Pt kOkButton = {320, 540};  // also the difficulty screen's "開始"

// Menu, "１分", "次へ", the level, "開始", the strokes, rest until the minute
// is over, "戻る", and Escape in the menu.
std::string BuildScript(int level, const std::vector<PlannedStroke>& strokes) {
  Script s;
  s.Add(1, {410, 230}, 0);
  s.Add(1, {410, 230}, 1);
  s.Add(1, kOkButton, 0);
  s.Add(1, kOkButton, 1);
  s.Add(1, kLevelButton[level], 0);
  s.Add(1, kLevelButton[level], 1);
  s.Add(1, kOkButton, 0);
  s.Add(1, kOkButton, 1);
  EXPECT_EQ(s.reads, kPreambleReads);

  Pt rest = {320, 320};
  for (const PlannedStroke& stroke : strokes) {
    // The wait needs the button seen up, then pressed; the capture follows
    // the pointer with the button up.
    s.Add(1, stroke.points[0], 0);
    s.Add(1, stroke.points[0], 1);
    for (size_t k = 1; k < stroke.points.size(); ++k) s.Add(1, stroke.points[k], 0);
    rest = stroke.points.back();
  }
  const long used = s.reads - kPreambleReads;
  EXPECT_LT(used, kRunReads);
  s.Add(kRunReads - used, rest, 0);
  s.Add(1, kOkButton, 1);
  s.Add(2, {0, 0}, 0, 1);
  return s.text.str();
}

// ---- the record file ----

int32_t GetI32(const std::string& b, size_t offset) {
  int32_t v;
  std::memcpy(&v, b.data() + offset, 4);
  return v;
}
void SetI32(std::string& b, size_t offset, int32_t v) { std::memcpy(b.data() + offset, &v, 4); }

size_t MinuteTotalAt(int row, int level) { return 1700 + 12 * row + 4 * level; }
size_t MinuteCountAt(int row, int level) { return 1820 + 12 * row + 4 * level; }
size_t BestMinuteTotalAt(int level) { return 1940 + 4 * level; }
size_t BestMinuteCountAt(int level) { return 1952 + 4 * level; }
size_t MinuteRunsAt(int level) { return 1964 + 4 * level; }

// Distinct values in every field, so that any stray write shows.
std::string SeedRecord() {
  std::string b(1976, '\0');
  for (size_t i = 0; i < 1700; ++i) b[i] = static_cast<char>((i * 37 + 11) & 0x3f);
  for (int r = 0; r < 10; ++r) {
    for (int l = 0; l < 3; ++l) {
      SetI32(b, MinuteTotalAt(r, l), 1000 * (l + 1) + r);
      SetI32(b, MinuteCountAt(r, l), 100 * (l + 1) + r);
    }
  }
  for (int l = 0; l < 3; ++l) {
    SetI32(b, BestMinuteTotalAt(l), 5);    // any run with points beats it
    SetI32(b, BestMinuteCountAt(l), 999);  // no run reaches it
    SetI32(b, MinuteRunsAt(l), 7 + l);
  }
  return b;
}

std::string FreshRecord() {
  std::string b(1976, '\0');
  SetI32(b, 1684, 9999);
  return b;
}

std::string AfterRun(std::string b, int level, int32_t total, int32_t count) {
  for (int r = 0; r < 9; ++r) {
    SetI32(b, MinuteTotalAt(r, level), GetI32(b, MinuteTotalAt(r + 1, level)));
    SetI32(b, MinuteCountAt(r, level), GetI32(b, MinuteCountAt(r + 1, level)));
  }
  SetI32(b, MinuteTotalAt(9, level), total);
  SetI32(b, MinuteCountAt(9, level), count);
  if (GetI32(b, BestMinuteTotalAt(level)) < total) SetI32(b, BestMinuteTotalAt(level), total);
  if (GetI32(b, BestMinuteCountAt(level)) < count) SetI32(b, BestMinuteCountAt(level), count);
  SetI32(b, MinuteRunsAt(level), GetI32(b, MinuteRunsAt(level)) + 1);
  return b;
}

// ---- the replay ----

using TextLine = headless::TextRecord;

struct Picture {
  std::vector<uint32_t> pixels;
  uint32_t at(int x, int y) const { return pixels[y * 640 + x]; }
};

Picture LoadPng(const std::string& path) {
  Picture p;
  cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
  if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS && cairo_image_surface_get_width(s) == 640 &&
      cairo_image_surface_get_height(s) == 640) {
    cairo_surface_flush(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    p.pixels.resize(640 * 640);
    for (int y = 0; y < 640; ++y) {
      std::memcpy(&p.pixels[y * 640], data + y * stride, 640 * 4);
      for (int x = 0; x < 640; ++x) p.pixels[y * 640 + x] &= 0xffffff;
    }
  }
  cairo_surface_destroy(s);
  return p;
}

struct Replayed {
  std::string dir;
  ReplayResult result;
  std::vector<TextLine> texts;
  std::string save;
};

Replayed Replay(const std::string& script, const std::string& seed,
                const std::vector<std::string>& shots = {}) {
  Replayed r;
  r.dir = MakeScratchDir();
  if (!seed.empty()) WriteFileBytes(r.dir + "/data.sv", seed);
  std::vector<std::string> args = {"--texts", r.dir + "/texts.txt"};
  for (const std::string& shot : shots) {
    args.push_back("--shot");
    args.push_back(shot);
  }
  r.result = RunReplay(r.dir, script, args);
  r.texts = ParseTextsLog(ReadFileBytes(r.dir + "/texts.txt"));
  r.save = ReadFileBytes(r.dir + "/data.sv");
  return r;
}

// The timer drew every second from 60 down to 1 sixty times, 3600 steps in
// all, the first before the run's first read and the last before its 3599th.
void ExpectOneMinute(const std::vector<TextLine>& texts) {
  std::vector<const TextLine*> ticks;
  for (const TextLine& t : texts) {
    if (t.x == 10 && t.y == 10 && t.size == 40) ticks.push_back(&t);
  }
  ASSERT_EQ(ticks.size(), 3600u);
  for (size_t i = 0; i < ticks.size(); ++i) {
    ASSERT_EQ(ticks[i]->text, std::to_string(60 - static_cast<int>(i) / 60)) << "step " << i + 1;
    ASSERT_EQ(ticks[i]->color, 0xffffffu);
  }
  EXPECT_EQ(ticks.front()->read, kPreambleReads);
  EXPECT_EQ(ticks.back()->read, kEndScreenRead);
}

// Title and two lines, each drawn in two shadow passes and one white pass,
// right after the minute, then the "戻る" button.
void ExpectEndScreen(const std::vector<TextLine>& texts, int count, int total, int average) {
  const std::string title = std::to_string(count) + "回描画";
  const std::string totalLine = "合計得点：" + std::to_string(total) + "点";
  const std::string averageLine = "平均得点：" + std::to_string(average) + "点";
  const TextLine expected[10] = {
      {kEndScreenRead, 50, 50, 0x333333, 72, title},
      {kEndScreenRead, 50, 150, 0x333333, 32, totalLine},
      {kEndScreenRead, 50, 200, 0x333333, 32, averageLine},
      {kEndScreenRead, 48, 48, 0x333333, 72, title},
      {kEndScreenRead, 49, 149, 0x333333, 32, totalLine},
      {kEndScreenRead, 49, 199, 0x333333, 32, averageLine},
      {kEndScreenRead, 46, 46, 0xffffff, 72, title},
      {kEndScreenRead, 48, 148, 0xffffff, 32, totalLine},
      {kEndScreenRead, 48, 198, 0xffffff, 32, averageLine},
      {kEndScreenRead + 1, 280, 520, 0x505050, 40, "戻る"},
  };
  size_t first = 0;
  while (first < texts.size() && texts[first].text != title) ++first;
  ASSERT_LE(first + 10, texts.size()) << "no end screen titled " << title;
  for (int i = 0; i < 10; ++i) {
    const TextLine& got = texts[first + i];
    const TextLine& want = expected[i];
    EXPECT_EQ(got.text, want.text) << "text " << i;
    EXPECT_EQ(got.read, want.read) << want.text;
    EXPECT_EQ(got.x, want.x) << want.text;
    EXPECT_EQ(got.y, want.y) << want.text;
    EXPECT_EQ(got.color, want.color) << want.text;
    EXPECT_EQ(got.size, want.size) << want.text;
  }
}

// The corner shows each positive score before the next stroke's wait.
std::vector<std::string> CornerScores(const std::vector<TextLine>& texts) {
  std::vector<std::string> scores;
  for (const TextLine& t : texts) {
    if (t.x == 10 && t.y == 600 && t.size == 32) scores.push_back(t.text);
  }
  return scores;
}

bool IsRingPixel(uint32_t c) {
  const int r = (c >> 16) & 0xff, g = (c >> 8) & 0xff, b = c & 0xff;
  return g > 0x90 && b > 0x90 && r < 0x50;
}

bool RingNear(const Picture& p, int x, int y) {
  for (int d = -1; d <= 1; ++d) {
    if (IsRingPixel(p.at(x + d, y))) return true;
  }
  return false;
}

// ---- whole runs at each level ----

enum class Ending { kInWait, kInCapture };

struct LevelCase {
  int level;
  Ending ending;
};

class WholeRun : public testing::TestWithParam<LevelCase> {};

TEST_P(WholeRun, CountsScoresAndRecordsTheLevel) {
  const int level = GetParam().level;
  const int halfGap = 30 - 10 * level;

  // Sizes run 1, 2, 3, 4, 5, 1, 2 with the strokes.
  std::vector<PlannedStroke> strokes = {
      LapStroke(0.3, +1, [](int, double a) { return 60 + 2 * std::sin(a); }),
      // Leaves the ring at a single point.
      LapStroke(2.0, -1, [&](int k, double) { return k == 20 ? 120.0 + halfGap + 2 : 120.0; }),
      ReversedStroke(1.0, 180.0),
      // A wobble of 15: out of the ring only at the hardest level.
      LapStroke(-2.5, +1, [](int, double a) { return 240 + 15 * std::sin(3 * a); }),
      // Starts near the top, crossing the seam.
      LapStroke(3.0, -1, [](int, double a) { return 300 + 6 * std::cos(2 * a); }),
      // Far outside the ring: negative roundness, halved, still 1.
      LapStroke(1.2, +1, [](int, double) { return 130.0; }),
  };
  if (GetParam().ending == Ending::kInCapture) strokes.push_back(UnfinishedStroke(0.0, 120, 10));

  std::vector<Scored> scored;
  int total = 0;
  for (size_t i = 0; i < 6; ++i) {
    scored.push_back(ExpectedScore(strokes[i], static_cast<int>(i % 5) + 1, halfGap));
    total += scored.back().score;
  }
  ASSERT_TRUE(scored[1].outOfBand);
  ASSERT_GT(scored[1].score, 1);
  ASSERT_EQ(scored[2].score, 1);
  ASSERT_EQ(scored[3].outOfBand, level == 2);
  ASSERT_TRUE(scored[5].outOfBand);
  ASSERT_EQ(scored[5].score, 1);
  ASSERT_NE(total % 6, 0) << "pick strokes whose average truncates";

  const std::string ringShot = "ring.png";
  const std::string endShot = "end.png";
  const Replayed run =
      Replay(BuildScript(level, strokes), SeedRecord(),
             {std::to_string(kPreambleReads + 2) + ":" + ringShot,
              std::to_string(kEndScreenRead + 1) + ":" + endShot});
  ASSERT_EQ(run.result.exitCode, 0) << run.result.err;

  ExpectOneMinute(run.texts);
  ExpectEndScreen(run.texts, 6, total, total / 6);

  std::vector<std::string> corner;
  for (const Scored& s : scored) {
    if (s.score > 0) corner.push_back(std::to_string(s.score));
  }
  EXPECT_EQ(CornerScores(run.texts), corner);

  EXPECT_EQ(run.save, AfterRun(SeedRecord(), level, total, 6));

  // The first stroke's ring: R = 60 widened by the level's half gap.
  const Picture ring = LoadPng(run.dir + "/" + ringShot);
  ASSERT_FALSE(ring.pixels.empty());
  EXPECT_TRUE(RingNear(ring, 320 + 60 + halfGap, 320));
  EXPECT_TRUE(RingNear(ring, 320 - 60 + halfGap, 320));
  EXPECT_EQ(ring.at(320 + 60, 320), 0x505050u);
  EXPECT_EQ(ring.at(320 + 60 + halfGap + 4, 320), 0x505050u);
  EXPECT_EQ(ring.at(320 + 60 - halfGap - 4, 320), 0x505050u);

  // Under the dimming the seconds box still shows a white digit.
  const Picture end = LoadPng(run.dir + "/" + endShot);
  ASSERT_FALSE(end.pixels.empty());
  EXPECT_EQ(end.at(95, 5), 0x3c3c3cu);
  int bright = 0;
  for (int y = 5; y < 44; ++y) {
    for (int x = 5; x < 44; ++x) bright += ((end.at(x, y) & 0xff) > 0x90) ? 1 : 0;
  }
  EXPECT_GT(bright, 20);
}

INSTANTIATE_TEST_SUITE_P(Levels, WholeRun,
                         testing::Values(LevelCase{0, Ending::kInWait},
                                         LevelCase{1, Ending::kInCapture},
                                         LevelCase{2, Ending::kInWait},
                                         LevelCase{2, Ending::kInCapture}),
                         [](const testing::TestParamInfo<LevelCase>& info) {
                           return "Level" + std::to_string(info.param.level) +
                                  (info.param.ending == Ending::kInWait ? "EndsInWait"
                                                                        : "EndsInCapture");
                         });

// The minute runs out while the first stroke is drawn: nothing is counted,
// the average shows 0 and the run is still recorded.
TEST(OneMinuteRun, NoCountedStrokeShowsAverageZeroAndIsRecorded) {
  const std::vector<PlannedStroke> strokes = {UnfinishedStroke(0.5, 60, 12)};
  const Replayed run = Replay(BuildScript(1, strokes), "");
  ASSERT_EQ(run.result.exitCode, 0) << run.result.err;
  ExpectOneMinute(run.texts);
  ExpectEndScreen(run.texts, 0, 0, 0);
  EXPECT_TRUE(CornerScores(run.texts).empty());
  EXPECT_EQ(run.save, AfterRun(FreshRecord(), 1, 0, 0));
}

}  // namespace
