// Practice mode, replayed headless through the whole game: menu, intro,
// settings, strokes, the back button and the return to the menu.
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "game/practice.h"
#include "game/state.h"
#include "platform/headless.h"
#include "support/game_fixture.h"

namespace {

constexpr double kTurn = 6.283185307179586;
constexpr int kReadsPerTurn = 100;

struct Point {
  int x;
  int y;
};

// Point at the given stroke angle (0 below the centre, growing
// counter-clockwise on screen) on the circle of radius r about (320, 320).
Point OnCircle(int r, double angle) {
  return {320 + static_cast<int>(std::lround(r * std::sin(angle))),
          320 + static_cast<int>(std::lround(r * std::cos(angle)))};
}

// A replay script that counts the mouse reads it answers.
class Script {
 public:
  // Adds a line; returns the number of the last read it answers.
  long Add(long n, int x, int y, int button, int escape = 0) {
    text_ << n << ' ' << x << ' ' << y << ' ' << button << ' ' << escape << '\n';
    reads_ += n;
    return reads_;
  }
  // The button seen up for one frame, then pressed; returns the press's read.
  long Click(int x, int y) {
    Add(1, x, y, 0);
    return Add(1, x, y, 1);
  }
  long Click(Point p) { return Click(p.x, p.y); }

  // Menu "練習", then the intro's "次へ".
  void EnterPractice() {
    Click(230, 410);
    Click(320, 540);
  }
  void ClickStart() { Click(320, 540); }
  // Escape read by the menu loop (the first read after a transition is the
  // menu's own, before its loop).
  void QuitFromMenu() { Add(2, 20, 20, 0, 1); }

  // A stroke around the circle of radius r, starting with a click, the
  // pointer then followed with the button up for 1.2 turns. Reads left over
  // after the lap are taken by the next screen, button up. Returns the
  // click's read.
  long Lap(int r) {
    const double start = 0.3;
    const long press = Click(OnCircle(r, start));
    for (int i = 1; i <= kReadsPerTurn * 6 / 5; ++i) {
      const Point p = OnCircle(r, start + i * kTurn / kReadsPerTurn);
      Add(1, p.x, p.y, 0);
    }
    return press;
  }
  // A stroke that turns back after a tenth of a turn.
  long Reversed(int r) {
    const double start = 0.3;
    const long press = Click(OnCircle(r, start));
    for (int i = 1; i <= 10; ++i) {
      const Point p = OnCircle(r, start + i * kTurn / kReadsPerTurn);
      Add(1, p.x, p.y, 0);
    }
    for (int i = 9; i >= 5; --i) {
      const Point p = OnCircle(r, start + i * kTurn / kReadsPerTurn);
      Add(1, p.x, p.y, 0);
    }
    return press;
  }
  // Part of a clockwise stroke from the right of the centre, then the
  // pointer moves onto the back button (still turning the same way) and
  // presses it. Returns the press's read.
  long BackDuringStroke(int r) {
    const double start = kTurn / 4;
    Click(OnCircle(r, start));
    for (int i = 1; i <= 10; ++i) {
      const Point p = OnCircle(r, start - i * kTurn / kReadsPerTurn);
      Add(1, p.x, p.y, 0);
    }
    Add(1, 570, 570, 0);
    return Add(1, 570, 570, 1);
  }
  // The back button clicked while the game waits for a stroke.
  long BackDuringWait() { return Click(570, 570); }

  std::string text() const { return text_.str(); }
  long reads() const { return reads_; }

 private:
  std::ostringstream text_;
  long reads_ = 0;
};

using TextLine = headless::TextRecord;

struct GameRun {
  ReplayResult result;
  std::vector<TextLine> texts;
  std::string dir;
};

GameRun Replay(const Script& script, const std::string& dir = MakeScratchDir(),
           std::vector<std::string> args = {}) {
  GameRun run;
  run.dir = dir;
  const std::string textsFile = dir + "/texts.txt";
  args.push_back("--texts");
  args.push_back(textsFile);
  run.result = RunReplay(dir, script.text(), args);
  run.texts = ParseTextsLog(ReadFileBytes(textsFile));
  return run;
}

// The run ended normally from the menu, having used the script exactly.
void ExpectCleanExit(const GameRun& run, const Script& script) {
  EXPECT_EQ(run.result.exitCode, 0) << run.result.err;
  EXPECT_NE(run.result.out.find("reads " + std::to_string(script.reads()) + " "),
            std::string::npos)
      << run.result.out;
}

// Corner scores drawn before strokes, in order.
std::vector<std::string> CornerScores(const GameRun& run) {
  std::vector<std::string> scores;
  for (const TextLine& t : run.texts)
    if (t.x == 10 && t.y == 600) scores.push_back(t.text);
  return scores;
}

// A score that only a near-perfect circle measured against R = 60 * s earns.
void ExpectScoreOfSize(const std::string& score, int s) {
  const double top = 10000.0 * std::sqrt(static_cast<double>(s));
  const int value = std::stoi(score);
  EXPECT_GE(value, static_cast<int>(top * 0.9)) << "size " << s;
  EXPECT_LE(value, static_cast<int>(top)) << "size " << s;
}

// The back button click seen at `press` ends the mode at once: the last
// texts of that read are the pressed button's label and the title of the
// menu that follows.
void ExpectModeEndsAt(const GameRun& run, long press) {
  std::vector<const TextLine*> atPress;
  for (const TextLine& t : run.texts)
    if (t.read == press) atPress.push_back(&t);
  ASSERT_GE(atPress.size(), 2u);
  const TextLine& back = *atPress[atPress.size() - 2];
  EXPECT_EQ(back.text, "戻る");
  EXPECT_EQ(back.color, 0x505050u);
  EXPECT_EQ(atPress.back()->text, "クイプロジェクト");
}

// Label colours of every settings frame, keyed by the read of its mouse update.
std::map<long, std::map<std::string, unsigned>> SettingsFrames(const GameRun& run) {
  std::map<long, std::map<std::string, unsigned>> frames;
  static const std::vector<std::string> labels = {"順",   "１",   "２",   "３",   "４",   "５",
                                                  "基準", "二重", "四角", "表示", "無視", "開始"};
  for (const TextLine& t : run.texts) {
    for (const std::string& label : labels)
      if (t.text == label) frames[t.read][label] = t.color;
  }
  return frames;
}

std::vector<std::string> Selected(const std::map<std::string, unsigned>& frame) {
  std::vector<std::string> selected;
  for (const auto& [label, color] : frame)
    if (color == 0xffaaaa) selected.push_back(label);
  return selected;
}

// The first settings frame drawn at or after `read`.
const std::map<std::string, unsigned>& FrameFrom(
    const std::map<long, std::map<std::string, unsigned>>& frames, long read) {
  auto it = frames.lower_bound(read);
  static const std::map<std::string, unsigned> none;
  return it == frames.end() ? none : it->second;
}

// A PNG saved by the replay tool, as 0x00RRGGBB pixels.
class Picture {
 public:
  explicit Picture(const std::string& file) {
    cairo_surface_t* s = cairo_image_surface_create_from_png(file.c_str());
    if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
      width_ = cairo_image_surface_get_width(s);
      height_ = cairo_image_surface_get_height(s);
      const int stride = cairo_image_surface_get_stride(s);
      const unsigned char* data = cairo_image_surface_get_data(s);
      pixels_.resize(static_cast<size_t>(width_) * height_);
      for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x)
          pixels_[static_cast<size_t>(y) * width_ + x] =
              *reinterpret_cast<const uint32_t*>(data + y * stride + x * 4) & 0xffffff;
    }
    cairo_surface_destroy(s);
  }
  bool ok() const { return width_ == 640 && height_ == 640; }
  uint32_t at(int x, int y) const { return pixels_[static_cast<size_t>(y) * width_ + x]; }

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<uint32_t> pixels_;
};

int Red(uint32_t c) { return static_cast<int>(c >> 16 & 0xff); }
int Blue(uint32_t c) { return static_cast<int>(c & 0xff); }

// Strongest tint (one channel over another) within a pixel of (x, y) along
// the given axis step.
int TintNear(const Picture& p, int x, int y, int dx, int dy, int (*tint)(uint32_t)) {
  int best = -255;
  for (int k = -1; k <= 1; ++k) {
    const int px = x + k * dx;
    const int py = y + k * dy;
    if (px < 0 || py < 0 || px > 639 || py > 639) continue;
    best = std::max(best, tint(p.at(px, py)));
  }
  return best;
}
int Cyan(uint32_t c) { return Blue(c) - Red(c); }
int Pink(uint32_t c) { return Red(c) - Blue(c); }

// Whether a guide line of the given tint passes at distance r from the
// centre on each of the four axes that lie on the screen.
void ExpectRingOnAxes(const Picture& p, int r, int (*tint)(uint32_t), const char* what) {
  const int axes[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
  for (const auto& a : axes) {
    const int x = 320 + a[0] * r;
    const int y = 320 + a[1] * r;
    if (x < 0 || y < 0 || x > 640 || y > 640) continue;
    EXPECT_GE(TintNear(p, std::min(x, 639), std::min(y, 639), a[0] != 0, a[1] != 0, tint), 0x20)
        << what << " radius " << r << " at (" << x << ", " << y << ")";
  }
}

void ExpectGreyOnAxes(const Picture& p, int r) {
  const int axes[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
  for (const auto& a : axes)
    EXPECT_EQ(p.at(320 + a[0] * r, 320 + a[1] * r), 0x505050u) << "radius " << r;
}

TEST(PracticeSettings, EveryEntryStartsFromTheDefaults) {
  Script s;
  s.EnterPractice();
  // The intro's press, still held on "開始", selects nothing.
  const long held = s.Add(3, 320, 540, 1);
  const long firstFrame = held - 2;
  const long pressFive = s.Click(570, 100);
  s.Add(1, 600, 200, 0);  // empty space
  s.Click(600, 200);      // a click on nothing
  s.Click(520, 250);      // "四角"
  s.Click(420, 400);      // "無視"
  s.Click(420, 400);      // the current choice again
  const long lastFrame = s.Add(1, 10, 630, 0);
  s.ClickStart();
  s.BackDuringWait();
  s.EnterPractice();
  const long secondEntry = s.Add(1, 10, 630, 0);
  s.ClickStart();
  s.BackDuringWait();
  s.QuitFromMenu();

  const GameRun run = Replay(s);
  ExpectCleanExit(run, s);
  const auto frames = SettingsFrames(run);
  const std::vector<std::string> defaults = {"基準", "表示", "順"};

  EXPECT_EQ(Selected(FrameFrom(frames, firstFrame)), defaults);
  ASSERT_TRUE(frames.count(held)) << "the held press left the settings screen";
  // The click's own frame still shows the old choice; the next shows the new.
  EXPECT_EQ(frames.at(pressFive).at("順"), 0xffaaaau);
  EXPECT_EQ(frames.at(pressFive).at("５"), 0x505050u);
  EXPECT_EQ(frames.at(pressFive + 1).at("５"), 0xffaaaau);
  EXPECT_EQ(Selected(frames.at(lastFrame)), (std::vector<std::string>{"四角", "無視", "５"}));
  EXPECT_EQ(frames.at(lastFrame).at("開始"), 0xffffffu);
  EXPECT_EQ(Selected(frames.at(secondEntry)), defaults);
}

// "開始" leaves in the frame of its click, unpresented, over the hovered button.
TEST(PracticeSettings, StartLeavesWithoutPresentingItsFrame) {
  StartHeadlessGame();
  game.pressFrames = 1;  // the intro's click, still held
  headless::SetScript({{1, 320, 540, 1, 0},
                       {1, 570, 100, 0, 0},
                       {1, 570, 100, 1, 0},
                       {1, 320, 540, 0, 0},
                       {1, 320, 540, 1, 0}});
  headless::ResetCounters();
  ChoosePracticeSettings();
  EXPECT_EQ(headless::MouseReads(), 5);
  EXPECT_EQ(headless::Flips(), 4);
  EXPECT_EQ(game.circleSize, 5);
  EXPECT_EQ(game.guideLine, 0);
  EXPECT_EQ(game.showEachResult, 0);
  EXPECT_EQ(headless::BackPixel(320, 500), 0xffffffu);  // the filled "開始" disc
}

TEST(PracticeStrokes, CyclingSizesWithCornerScores) {
  Script s;
  s.EnterPractice();
  s.Click(420, 400);  // "無視"
  s.ClickStart();
  // Strokes 1..6: radii 60, (failed), 180, 240, 300, 60.
  const int radii[6] = {60, 120, 180, 240, 300, 60};
  std::vector<long> presses;
  for (int i = 0; i < 6; ++i) presses.push_back(i == 1 ? s.Reversed(radii[i]) : s.Lap(radii[i]));
  const long back = s.BackDuringWait();
  presses.push_back(back);
  s.QuitFromMenu();

  const std::string dir = MakeScratchDir();
  std::vector<std::string> args;
  for (size_t i = 0; i < presses.size(); ++i) {
    args.push_back("--shot");
    args.push_back(std::to_string(presses[i]) + ":" + dir + "/guide" + std::to_string(i + 1) +
                   ".png");
  }
  const GameRun run = Replay(s, dir, args);
  ExpectCleanExit(run, s);

  // The first stroke has no corner score; a failed stroke shows 1.
  const std::vector<std::string> corner = CornerScores(run);
  ASSERT_EQ(corner.size(), 6u);
  ExpectScoreOfSize(corner[0], 1);
  EXPECT_EQ(corner[1], "1");
  ExpectScoreOfSize(corner[2], 3);
  ExpectScoreOfSize(corner[3], 4);
  ExpectScoreOfSize(corner[4], 5);
  ExpectScoreOfSize(corner[5], 1);

  // The target circle of each stroke, 60 .. 300 then 60 again.
  const int expected[7] = {60, 120, 180, 240, 300, 60, 120};
  for (int i = 0; i < 7; ++i) {
    const Picture p(dir + "/guide" + std::to_string(i + 1) + ".png");
    ASSERT_TRUE(p.ok()) << "stroke " << i + 1;
    ExpectRingOnAxes(p, expected[i], Pink, "target");
    for (int other = 60; other <= 300; other += 60) {
      if (other != expected[i]) {
        EXPECT_LT(TintNear(p, 320 + other, 320, 1, 0, Pink), 0x10);
      }
    }
  }

  ExpectModeEndsAt(run, back);
}

TEST(PracticeStrokes, FixedSizeScoresAgainstItsRadius) {
  Script s;
  s.EnterPractice();
  s.Click(370, 100);  // "３"
  s.Click(420, 400);  // "無視"
  s.ClickStart();
  s.Lap(180);
  s.Lap(180);
  s.Reversed(180);
  s.Lap(180);
  s.Lap(180);
  const long back = s.BackDuringStroke(180);
  s.QuitFromMenu();

  const GameRun run = Replay(s);
  ExpectCleanExit(run, s);
  const std::vector<std::string> corner = CornerScores(run);
  ASSERT_EQ(corner.size(), 5u);
  ExpectScoreOfSize(corner[0], 3);
  ExpectScoreOfSize(corner[1], 3);
  EXPECT_EQ(corner[2], "1");
  ExpectScoreOfSize(corner[3], 3);
  ExpectScoreOfSize(corner[4], 3);
  // The stroke dropped by the back button left no score behind.
  for (const TextLine& t : run.texts) {
    if (t.x == 10 && t.y == 600) {
      EXPECT_LT(t.read, back);
    }
  }
  ExpectModeEndsAt(run, back);
}

TEST(PracticeStrokes, ResultScreenAfterEachStroke) {
  Script s;
  s.EnterPractice();
  s.ClickStart();
  s.Reversed(60);
  s.Click(320, 540);  // "次へ"
  s.Lap(120);
  s.Click(320, 540);
  const long back = s.BackDuringStroke(180);
  s.QuitFromMenu();

  const GameRun run = Replay(s);
  ExpectCleanExit(run, s);
  std::vector<std::string> titles;
  std::vector<std::string> scores;
  bool reversed = false;
  for (const TextLine& t : run.texts) {
    if (t.color != 0xffffff && t.color != 0xff4444) continue;
    if (t.text.find("回目結果") != std::string::npos) titles.push_back(t.text);
    if (t.text.rfind("個別得点：", 0) == 0) scores.push_back(t.text);
    if (t.text == "逆走") reversed = true;
    EXPECT_FALSE(t.x == 10 && t.y == 600) << "corner score with result screens on";
  }
  EXPECT_EQ(titles, (std::vector<std::string>{"1回目結果", "2回目結果"}));
  EXPECT_TRUE(reversed);
  ASSERT_EQ(scores.size(), 2u);
  EXPECT_EQ(scores[0], "個別得点：1点");
  const std::string second = scores[1].substr(std::string("個別得点：").size());
  ExpectScoreOfSize(second.substr(0, second.find("点")), 2);
  ExpectModeEndsAt(run, back);
}

TEST(PracticeStrokes, BackButtonDuringTheWaitEndsOnTheCapturesFirstFrame) {
  for (int showEachResult = 0; showEachResult <= 1; ++showEachResult) {
    Script s;
    s.EnterPractice();
    if (showEachResult) s.Click(420, 400);
    s.ClickStart();
    s.Lap(60);
    if (!showEachResult) s.Click(320, 540);
    const long back = s.BackDuringWait();
    s.QuitFromMenu();

    const GameRun run = Replay(s);
    ExpectCleanExit(run, s);
    ExpectModeEndsAt(run, back);
    for (const TextLine& t : run.texts)
      EXPECT_EQ(t.text.find("2回目結果"), std::string::npos) << t.text;
  }
}

TEST(PracticeStrokes, SaveFileLeftAlone) {
  std::string record(1976, '\0');
  for (size_t i = 0; i < record.size(); ++i) record[i] = static_cast<char>(i * 37 + 11);
  const std::string withFile = MakeScratchDir();
  const std::string without = MakeScratchDir();
  WriteFileBytes(withFile + "/data.sv", record);

  Script s;
  s.EnterPractice();
  s.Click(420, 400);
  s.ClickStart();
  for (int i = 0; i < 12; ++i) (i % 4 == 3) ? s.Reversed(60 * (i % 5 + 1)) : s.Lap(60 * (i % 5 + 1));
  s.BackDuringStroke(60);
  s.EnterPractice();
  s.Click(170, 100);  // "１"
  s.ClickStart();
  for (int i = 0; i < 3; ++i) {
    s.Lap(60);
    s.Click(320, 540);
  }
  s.BackDuringWait();
  s.QuitFromMenu();

  const GameRun run = Replay(s, withFile);
  ExpectCleanExit(run, s);
  EXPECT_EQ(ReadFileBytes(withFile + "/data.sv"), record);

  const GameRun fresh = Replay(s, without);
  ExpectCleanExit(fresh, s);
  EXPECT_EQ(std::fopen((without + "/data.sv").c_str(), "rb"), nullptr);
}

struct GuideCase {
  const char* name;
  Point guideButton;
  Point sizeButton;
  int size;
};

TEST(PracticeGuides, DoubleRingAndSquareFrame) {
  const GuideCase cases[] = {
      {"double ring, size 1", {320, 250}, {170, 100}, 1},
      {"double ring, size 5", {320, 250}, {570, 100}, 5},
      {"square frame, size 1", {520, 250}, {170, 100}, 1},
      {"square frame, size 5", {520, 250}, {570, 100}, 5},
  };
  for (const GuideCase& c : cases) {
    SCOPED_TRACE(c.name);
    Script s;
    s.EnterPractice();
    s.Click(c.sizeButton);
    s.Click(c.guideButton);
    s.ClickStart();
    const long shown = s.Add(2, 100, 100, 0);
    s.BackDuringWait();
    s.QuitFromMenu();

    const std::string dir = MakeScratchDir();
    const GameRun run = Replay(s, dir, {"--shot", std::to_string(shown) + ":" + dir + "/guide.png"});
    ExpectCleanExit(run, s);
    const Picture p(dir + "/guide.png");
    ASSERT_TRUE(p.ok());
    const int r = 60 * c.size;
    // No target circle under the chosen guide (upper-right diagonal).
    const Point diagonal = OnCircle(r, kTurn * 3 / 8);
    EXPECT_EQ(p.at(diagonal.x, diagonal.y), 0x505050u);
    if (c.guideButton.x == 320) {
      ExpectRingOnAxes(p, r - 20, Cyan, "inner ring");
      ExpectRingOnAxes(p, r + 20, Cyan, "outer ring");
      ExpectGreyOnAxes(p, r - 26);
      ExpectGreyOnAxes(p, r + 14);
    } else {
      const int lo = 320 - r;
      const int hi = 320 + r - 1;
      for (const Point q : {Point{lo, 300}, Point{hi, 300}, Point{300, lo}, Point{300, hi},
                            Point{lo, lo}, Point{hi, hi}})
        EXPECT_EQ(p.at(q.x, q.y), 0xffffffu) << q.x << ", " << q.y;
      for (const Point q : {Point{lo + 1, 300}, Point{hi - 1, 300}, Point{300, lo + 1},
                            Point{300, hi - 1}})
        EXPECT_EQ(p.at(q.x, q.y), 0x505050u) << q.x << ", " << q.y;
      if (lo > 0) {
        EXPECT_EQ(p.at(lo - 1, 300), 0x505050u);
        EXPECT_EQ(p.at(hi + 1, 300), 0x505050u);
      }
    }
  }
}

}  // namespace
