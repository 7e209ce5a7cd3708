// The measurement: five framed rounds, the averages and the total, the record
// and "data.sv". Whole runs go through the replay tool from the menu to the
// quit button; the expected numbers are worked out here from the scripted
// points, independently of the game's own stroke and scoring code.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/measurement.h"
#include "game/save_record.h"
#include "game/state.h"
#include "platform/headless.h"
#include "platform/kit.h"
#include "support/game_fixture.h"

namespace {

constexpr double kPi = 3.141592653589793;
constexpr unsigned int kGrey = 0x505050;
constexpr unsigned int kWhite = 0xffffff;

struct Pt {
  int x;
  int y;
};

// ---- Strokes as per-frame pointer positions ----------------------------------

// A (possibly wobbly) circle around the centre, one point per frame, angle 0
// straight below the centre and growing counter-clockwise on screen (or
// falling with clockwise). Point 0 is where the stroke starts. A fractional
// number of points per lap keeps every point off the start's own ray.
std::vector<Pt> CirclePoints(double radius, double startAngle, double perLap, double laps,
                             bool clockwise = false, double wobble = 0.0, int lobes = 0) {
  std::vector<Pt> points;
  const int count = static_cast<int>(perLap * laps);
  for (int k = 0; k <= count; ++k) {
    const double t = 2.0 * kPi * k / perLap;
    const double a = startAngle + (clockwise ? -t : t);
    const double r = radius + wobble * std::sin(lobes * t);
    points.push_back({320 + static_cast<int>(std::lround(r * std::sin(a))),
                      320 + static_cast<int>(std::lround(r * std::cos(a)))});
  }
  return points;
}

// Starts on the circle, goes a few steps forward, then one step back.
std::vector<Pt> ReversedPoints(double radius) {
  std::vector<Pt> points = CirclePoints(radius, 1.0, 90, 0.05);
  points.push_back(points[points.size() - 3]);
  return points;
}

// ---- The expected outcome, worked out independently ---------------------------

struct Round {
  bool failed = false;
  double balance = 0.0;
  double width = 0.0;
  double roundness = 0.0;
  int32_t score = 1;
};

double Trunc2(double x) { return static_cast<double>(static_cast<int32_t>(x * 100.0)) / 100.0; }

double Dist(Pt p) {
  const double dx = p.x - 320;
  const double dy = p.y - 320;
  return std::sqrt(dx * dx + dy * dy);
}

// Follows the pointer the way a player's stroke is judged: points closer than
// 3 pixels (Manhattan) to the last kept one are skipped; the first kept move
// fixes the sense; a step against it fails the stroke; the stroke ends at the
// first point more than one full turn past the start.
Round ExpectRound(const std::vector<Pt>& points, int radius) {
  Round failed;
  failed.failed = true;
  std::vector<double> dist = {Dist(points[0])};
  Pt last = points[0];
  const double start = std::atan2(points[0].x - 320.0, points[0].y - 320.0);
  double prevAngle = start;
  double progress = 0.0;  // unwrapped, positive in the drawing sense
  int sense = 0;
  bool lap = false;
  for (size_t k = 1; k < points.size() && !lap; ++k) {
    const Pt p = points[k];
    if (std::abs(p.x - last.x) + std::abs(p.y - last.y) < 3) continue;
    last = p;
    dist.push_back(Dist(p));
    if (dist.size() >= 1000) return failed;
    const double angle = std::atan2(p.x - 320.0, p.y - 320.0);
    double step = angle - prevAngle;
    if (step > kPi) step -= 2.0 * kPi;
    if (step < -kPi) step += 2.0 * kPi;
    prevAngle = angle;
    if (step == 0.0) continue;
    if (sense == 0) {
      sense = step > 0 ? 1 : -1;
      progress = std::abs(step);
      continue;
    }
    if ((step > 0 ? 1 : -1) != sense) return failed;
    progress += std::abs(step);
    EXPECT_GT(std::abs(progress - 2.0 * kPi), 1e-6) << "a point sits on the lap boundary";
    if (progress > 2.0 * kPi) lap = true;
  }
  EXPECT_TRUE(lap) << "the scripted stroke never completes its lap";

  const double r = radius;
  double minD = 9999.0, maxD = 0.0, sum = 0.0, dev = 0.0;
  for (double d : dist) {
    minD = std::min(minD, d);
    maxD = std::max(maxD, d);
    sum += d;
    dev += std::abs(r - d);
  }
  const double n = static_cast<double>(dist.size());
  const double mean = sum / n;
  Round out;
  out.balance = Trunc2(100.0 - std::abs((maxD - mean) - (mean - minD)) / r * 100.0);
  out.width = Trunc2((maxD - minD) / r * 100.0);
  out.roundness = Trunc2(100.0 - dev / r * 100.0 / n);
  double s = out.roundness * out.balance;
  s = s * (100.0 - out.width);
  s = s / 100.0;
  s = std::sqrt(static_cast<double>(radius / 60)) * s;
  out.score = static_cast<int32_t>(s);
  if (out.roundness < 0.0 || out.width > 100.0) out.score = 1;
  return out;
}

struct Expected {
  Round rounds[5];
  double balance = 0.0, width = 0.0, roundness = 0.0;
  int32_t total = 0;
};

Expected ExpectMeasurement(const std::vector<std::vector<Pt>>& strokes) {
  Expected e;
  double b = 0.0, w = 0.0, r = 0.0;
  for (int i = 0; i < 5; ++i) {
    e.rounds[i] = ExpectRound(strokes[i], 60 * (i + 1));
    b += e.rounds[i].balance;
    w += e.rounds[i].width;
    r += e.rounds[i].roundness;
    e.total += e.rounds[i].score;
  }
  e.balance = b / 5.0;
  e.width = w / 5.0;
  e.roundness = r / 5.0;
  return e;
}

// ---- Scripts -------------------------------------------------------------------

struct Script {
  std::ostringstream text;
  long reads = 0;
  bool noise = false;  // stray clicks and Escape wherever the measurement waits

  void Line(long n, int x, int y, int button, int escape) {
    text << n << ' ' << x << ' ' << y << ' ' << button << ' ' << escape << '\n';
    reads += n;
  }
  void Menu(int x, int y) {  // pointer up on a menu button, then a click there
    Line(1, x, y, 0, 0);
    Line(1, x, y, 1, 0);
  }
  void Ok() {
    if (noise) {
      Line(1, 100, 100, 0, 1);
      Line(2, 100, 100, 1, 1);  // a held click away from the button
      Line(1, 395, 540, 0, 1);
      Line(1, 395, 540, 1, 1);  // on the rim: not on the button
      Line(1, 395, 540, 0, 1);
    }
    Line(1, 320, 540, 0, 0);
    Line(1, 320, 540, 1, 0);
  }
  void Stroke(const std::vector<Pt>& points) {
    const int e = noise ? 1 : 0;
    Line(1, points[0].x, points[0].y, 0, e);  // seen up, then pressed
    Line(1, points[0].x, points[0].y, 1, e);
    for (size_t k = 1; k < points.size(); ++k) Line(1, points[k].x, points[k].y, 1, e);
  }
  void Measurement(const std::vector<std::vector<Pt>>& strokes) {
    Menu(230, 230);  // "計測"
    Ok();            // "開始"
    for (const auto& s : strokes) {
      Stroke(s);
      Ok();  // "次へ"
    }
    Ok();  // "戻る"
  }
};

// ---- "data.sv", read by its byte offsets ------------------------------------------

struct SaveFile {
  std::string bytes;
  double D(int offset) const {
    double v;
    std::memcpy(&v, bytes.data() + offset, 8);
    return v;
  }
  int32_t I(int offset) const {
    int32_t v;
    std::memcpy(&v, bytes.data() + offset, 4);
    return v;
  }
  double Balance(int row, int col) const { return D(0 + 48 * row + 8 * col); }
  double Width(int row, int col) const { return D(480 + 48 * row + 8 * col); }
  double Roundness(int row, int col) const { return D(960 + 48 * row + 8 * col); }
  int32_t Score(int row, int col) const { return I(1440 + 24 * row + 4 * col); }
  int32_t BestBalance() const { return I(1680); }
  int32_t BestWidth() const { return I(1684); }
  int32_t BestRoundness() const { return I(1688); }
  int32_t BestTotal() const { return I(1692); }
  int32_t Count() const { return I(1696); }
};

void ExpectRow(const SaveFile& f, int row, const Expected& e) {
  for (int c = 0; c < 5; ++c) {
    SCOPED_TRACE("round " + std::to_string(c + 1));
    EXPECT_EQ(f.Balance(row, c), e.rounds[c].balance);
    EXPECT_EQ(f.Width(row, c), e.rounds[c].width);
    EXPECT_EQ(f.Roundness(row, c), e.rounds[c].roundness);
    EXPECT_EQ(f.Score(row, c), e.rounds[c].score);
  }
  EXPECT_EQ(f.Balance(row, 5), e.balance);
  EXPECT_EQ(f.Width(row, 5), e.width);
  EXPECT_EQ(f.Roundness(row, 5), e.roundness);
  EXPECT_EQ(f.Score(row, 5), e.total);
}

// ---- --texts output -----------------------------------------------------------------

using Text = headless::TextRecord;

// The white pass of the result texts, from the given title on: title and lines.
std::vector<std::string> WhiteResult(const std::vector<Text>& texts, size_t from) {
  std::vector<std::string> out;
  for (size_t i = from; i < texts.size(); ++i) {
    const Text& t = texts[i];
    if (t.color != kWhite) continue;
    if (t.x == 46 && t.y == 46) {
      if (!out.empty()) break;
      out.push_back(t.text);
    } else if (!out.empty() && t.x == 48 && t.y >= 148 && t.y <= 348) {
      out.push_back(t.text);
    }
  }
  return out;
}

std::vector<size_t> Find(const std::vector<Text>& texts, const std::string& s) {
  std::vector<size_t> at;
  for (size_t i = 0; i < texts.size(); ++i)
    if (texts[i].text == s) at.push_back(i);
  return at;
}

std::string Fmt(const char* format, double v) {
  char buf[128];
  std::snprintf(buf, sizeof buf, format, v);
  return buf;
}

std::vector<std::string> TotalLines(const Expected& e) {
  char total[64];
  std::snprintf(total, sizeof total, "総合得点：%d点", e.total);
  return {"総合結果", Fmt("バランス：%.2f％", e.balance), Fmt("ブレ幅　：%.2f％", e.width),
          Fmt("真円度合：%.2f％", e.roundness), total};
}

// ---- Strokes used by several tests ---------------------------------------------------------

std::vector<std::vector<Pt>> FiveLaps() {
  return {
      CirclePoints(63.0, 0.3, 60.4, 1.25, false, 2.0, 3),
      CirclePoints(118.0, 2.0, 90.3, 1.25, true, 4.0, 2),
      CirclePoints(184.0, -2.5, 120.6, 1.25, false, 6.0, 5),
      CirclePoints(236.0, 3.1, 150.5, 1.25, true, 3.0, 4),
      CirclePoints(305.0, -0.7, 180.7, 1.25, false, 9.0, 3),
  };
}

struct ReplayRun {
  ReplayResult replay;
  SaveFile save;
  std::vector<Text> texts;
};

ReplayRun Replay(const Script& script) {
  const std::string dir = MakeScratchDir();
  ReplayRun run;
  run.replay = RunReplay(dir, script.text.str(), {"--texts", dir + "/texts.txt"});
  run.save.bytes = ReadFileBytes(dir + "/data.sv");
  run.texts = ParseTextsLog(ReadFileBytes(dir + "/texts.txt"));
  return run;
}

Script WholeRun(const std::vector<std::vector<std::vector<Pt>>>& measurements,
                bool noise = false) {
  Script s;
  s.noise = noise;
  for (const auto& m : measurements) s.Measurement(m);
  s.Menu(560, 560);  // "終了"
  return s;
}

// ---- Whole measurements, replayed from the menu ---------------------------------------------

TEST(MeasurementReplay, FiveLapsAreRecordedWrittenAndShown) {
  const auto strokes = FiveLaps();
  const Expected e = ExpectMeasurement(strokes);
  for (const Round& r : e.rounds) ASSERT_FALSE(r.failed);
  const ReplayRun run = Replay(WholeRun({strokes}));
  ASSERT_EQ(run.replay.exitCode, 0) << run.replay.err;

  ASSERT_EQ(run.save.bytes.size(), 1976u);
  ExpectRow(run.save, 9, e);
  for (int row = 0; row < 9; ++row)
    for (int c = 0; c < 6; ++c) {
      EXPECT_EQ(run.save.Balance(row, c), 0.0);
      EXPECT_EQ(run.save.Score(row, c), 0);
    }
  EXPECT_EQ(run.save.BestBalance(), static_cast<int32_t>(e.balance * 100.0));
  EXPECT_EQ(run.save.BestWidth(), static_cast<int32_t>(e.width * 100.0));
  EXPECT_EQ(run.save.BestRoundness(), static_cast<int32_t>(e.roundness * 100.0));
  EXPECT_EQ(run.save.BestTotal(), e.total);
  EXPECT_EQ(run.save.Count(), 1);
  EXPECT_GT(e.total, 5 * 8000);  // the scripted strokes are fair circles

  // The intro, one titled result per round, and the total.
  const auto& t = run.texts;
  const std::vector<std::pair<int, std::string>> intro = {
      {100, "四角の枠にぴったりはまるように"},
      {150, "真円を描いていきます"},
      {200, "小さい円から大きな円まで"},
      {250, "合計５回計測していきます"}};
  for (const auto& [y, s] : intro) {
    const auto at = Find(t, s);
    ASSERT_EQ(at.size(), 1u) << s;
    EXPECT_EQ(t[at[0]].x, 50);
    EXPECT_EQ(t[at[0]].y, y);
    EXPECT_EQ(t[at[0]].color, kWhite);
    EXPECT_EQ(t[at[0]].size, 32);
  }
  for (int n = 1; n <= 5; ++n) {
    const auto at = Find(t, std::to_string(n) + "回目結果");
    ASSERT_FALSE(at.empty()) << n;
    const auto lines = WhiteResult(t, at[0]);
    ASSERT_EQ(lines.size(), 5u) << n;
    EXPECT_EQ(lines[1], Fmt("バランス：%.2f％", e.rounds[n - 1].balance));
    EXPECT_EQ(lines[4], "個別得点：" + std::to_string(e.rounds[n - 1].score) + "点");
  }
  const auto total = Find(t, "総合結果");
  ASSERT_FALSE(total.empty());
  EXPECT_EQ(WhiteResult(t, total[0]), TotalLines(e));
  for (size_t i : total) EXPECT_EQ(t[i].size, 72);
}

TEST(MeasurementReplay, FailedRoundsCountAsZeroAndOneAndKeepTheBestWidth) {
  struct Case {
    const char* name;
    std::vector<std::vector<Pt>> strokes;
  };
  auto oneFailed = FiveLaps();
  oneFailed[2] = ReversedPoints(180.0);
  std::vector<std::vector<Pt>> allFailed;
  for (int n = 1; n <= 5; ++n) allFailed.push_back(ReversedPoints(60.0 * n));
  const Case cases[] = {{"round 3 reversed", oneFailed}, {"all reversed", allFailed}};

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Expected e = ExpectMeasurement(c.strokes);
    const ReplayRun run = Replay(WholeRun({c.strokes}));
    ASSERT_EQ(run.replay.exitCode, 0) << run.replay.err;
    ASSERT_EQ(run.save.bytes.size(), 1976u);
    ExpectRow(run.save, 9, e);
    EXPECT_EQ(run.save.BestBalance(), static_cast<int32_t>(e.balance * 100.0));
    EXPECT_EQ(run.save.BestRoundness(), static_cast<int32_t>(e.roundness * 100.0));
    EXPECT_EQ(run.save.BestTotal(), e.total);
    EXPECT_EQ(run.save.Count(), 1);
    // A failed round's 0.0 width would otherwise win the best width for good.
    EXPECT_EQ(run.save.BestWidth(), 9999);

    const auto total = Find(run.texts, "総合結果");
    ASSERT_FALSE(total.empty());
    EXPECT_EQ(WhiteResult(run.texts, total[0]), TotalLines(e));
  }

  // The round that failed: zeros, a score of 1, and the others as measured.
  const Expected one = ExpectMeasurement(oneFailed);
  ASSERT_TRUE(one.rounds[2].failed);
  EXPECT_EQ(one.rounds[2].score, 1);
  EXPECT_EQ(one.total, one.rounds[0].score + one.rounds[1].score + 1 + one.rounds[3].score +
                           one.rounds[4].score);
  const Expected all = ExpectMeasurement(allFailed);
  for (const Round& r : all.rounds) ASSERT_TRUE(r.failed);
  EXPECT_EQ(all.total, 5);
  EXPECT_EQ(TotalLines(all)[1], "バランス：0.00％");
}

TEST(MeasurementReplay, SecondMeasurementReplacesEveryTallyEntry) {
  const auto laps = FiveLaps();
  std::vector<std::vector<Pt>> failed;
  for (int n = 1; n <= 5; ++n) failed.push_back(ReversedPoints(60.0 * n));
  const Expected first = ExpectMeasurement(laps);
  const Expected second = ExpectMeasurement(failed);

  const ReplayRun run = Replay(WholeRun({laps, failed}));
  ASSERT_EQ(run.replay.exitCode, 0) << run.replay.err;
  ExpectRow(run.save, 8, first);
  ExpectRow(run.save, 9, second);
  EXPECT_EQ(run.save.Count(), 2);
  EXPECT_EQ(run.save.BestTotal(), first.total);
  EXPECT_EQ(run.save.BestWidth(), static_cast<int32_t>(first.width * 100.0));

  // The second run counts its rounds from 1 again and totals only its own.
  const auto titles = Find(run.texts, "1回目結果");
  EXPECT_GE(titles.size(), 2u);
  const auto totals = Find(run.texts, "総合結果");
  ASSERT_FALSE(totals.empty());
  EXPECT_EQ(WhiteResult(run.texts, totals[0]), TotalLines(first));
  EXPECT_EQ(WhiteResult(run.texts, totals.back()), TotalLines(second));
}

TEST(MeasurementReplay, StrayClicksAndEscapeChangeNothing) {
  const auto strokes = FiveLaps();
  const ReplayRun quiet = Replay(WholeRun({strokes}));
  const ReplayRun noisy = Replay(WholeRun({strokes}, true));
  ASSERT_EQ(quiet.replay.exitCode, 0) << quiet.replay.err;
  ASSERT_EQ(noisy.replay.exitCode, 0) << noisy.replay.err;
  EXPECT_EQ(noisy.save.bytes, quiet.save.bytes);

  // The same screens with the same texts, in the same order; only later.
  auto strip = [](const std::vector<Text>& texts) {
    std::vector<std::string> out;
    for (const Text& t : texts) {
      if (t.size == 40 && t.y == 520) continue;  // the OK button's label follows the pointer
      out.push_back(std::to_string(t.x) + "," + std::to_string(t.y) + " " + t.text);
    }
    return out;
  };
  EXPECT_EQ(strip(noisy.texts), strip(quiet.texts));
}

// ---- In-process: frames, the total screen and its rounding --------------------------------

std::vector<uint32_t> presentedAtRead;  // a copy of the picture at one chosen read
long captureRead = 0;
std::vector<long> frameReads;           // reads at which the frames are checked
std::vector<std::vector<uint32_t>> frames;

std::vector<uint32_t> Presented() {
  std::vector<uint32_t> px(640 * 640);
  for (int y = 0; y < 640; ++y)
    for (int x = 0; x < 640; ++x) px[y * 640 + x] = headless::PresentedPixel(x, y);
  return px;
}

void OnRead(long read) {
  if (read == captureRead) presentedAtRead = Presented();
  for (long r : frameReads)
    if (r == read) frames.push_back(Presented());
}

class MeasurementInProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    StartHeadlessGame();
    dir_ = MakeScratchDir();
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    LoadSaveRecord();  // fresh: no file here
    game.mode = 1;
    game.strokeNumber = 0;
    game.endFlag = 0;
    game.pressFrames = 1;  // the menu's click
    DrawBox(0, 0, 640, 640, kGrey, TRUE);
    headless::ClearTexts();
    headless::ResetCounters();
    headless::SetReadHandler(OnRead);
    captureRead = 0;
    frameReads.clear();
    frames.clear();
    presentedAtRead.clear();
  }
  void TearDown() override { headless::SetReadHandler(nullptr); }
  std::string dir_;
};

// Builds a script and sets it as the headless input.
void Use(const Script& s) {
  std::vector<headless::InputLine> lines;
  std::string error;
  ASSERT_TRUE(headless::ParseScript(s.text.str(), &lines, &error)) << error;
  headless::SetScript(lines);
}

TEST_F(MeasurementInProcess, EachRoundPresentsItsFrameOnGrey) {
  Script s;
  s.Ok();
  for (const auto& stroke : FiveLaps()) {
    frameReads.push_back(s.reads + 1);  // the stroke wait's first read
    s.Stroke(stroke);
    s.Ok();
  }
  s.Ok();
  Use(s);
  RunMeasurement();
  EXPECT_EQ(game.strokeNumber, 5);

  ASSERT_EQ(frames.size(), 5u);
  for (int n = 1; n <= 5; ++n) {
    SCOPED_TRACE("round " + std::to_string(n));
    const int lo = 320 - 60 * n, hi = 320 + 60 * n - 1;  // outermost pixels
    int wrong = 0;
    for (int y = 0; y < 640; ++y)
      for (int x = 0; x < 640; ++x) {
        const bool inBox = x >= lo && x <= hi && y >= lo && y <= hi;
        const bool ring = inBox && (x == lo || x == hi || y == lo || y == hi);
        if (frames[n - 1][y * 640 + x] != (ring ? kWhite : kGrey)) ++wrong;
      }
    EXPECT_EQ(wrong, 0);
  }
}

TEST_F(MeasurementInProcess, TotalKeepsTheExactAverageAndShowsItRounded) {
  const double balances[5] = {90.01, 90.00, 90.00, 90.00, 90.02};
  for (int i = 0; i < 5; ++i) {
    tally.balance[i] = balances[i];
    tally.width[i] = 10.0 + i;
    tally.roundness[i] = 95.0;
    tally.score[i] = 7000 + i;
  }
  tally.balance[5] = tally.width[5] = tally.roundness[5] = -1.0;
  tally.score[5] = -1;
  Script s;
  s.Ok();  // "戻る"
  captureRead = 1;
  Use(s);
  FinishMeasurement();

  double sum = 0.0;
  for (double b : balances) sum += b;
  EXPECT_EQ(tally.balance[5], sum / 5.0);
  EXPECT_NEAR(tally.balance[5], 90.006, 1e-9);
  EXPECT_EQ(tally.width[5], 12.0);
  EXPECT_EQ(tally.roundness[5], 95.0);
  EXPECT_EQ(tally.score[5], 35010);
  EXPECT_EQ(saveRecord.balanceHistory[9][5], tally.balance[5]);
  EXPECT_EQ(saveRecord.bestBalance, 9000);

  SaveFile f{ReadFileBytes(dir_ + "/data.sv")};
  ASSERT_EQ(f.bytes.size(), 1976u);
  EXPECT_EQ(f.Balance(9, 5), sum / 5.0);
  EXPECT_EQ(f.Score(9, 5), 35010);

  bool shown = false;
  for (const auto& t : headless::Texts())
    if (t.text == "バランス：90.01％" && t.x == 48 && t.y == 148 && t.color == kWhite) shown = true;
  EXPECT_TRUE(shown);
  EXPECT_EQ(headless::MouseReads(), 2);

  // No veil: away from the text the presented total screen is plain grey.
  ASSERT_EQ(presentedAtRead.size(), 640u * 640u);
  for (int y = 400; y < 460; ++y)
    for (int x = 0; x < 640; ++x) ASSERT_EQ(presentedAtRead[y * 640 + x], kGrey) << x << "," << y;
}

}  // namespace
