// The CPU cost of each kind of frame the game presents, on the headless back
// end: the game's own drawing functions where a frame is one function, and
// the exact call sequence of the frame's loop where the loop is the function.
// A frame here is its drawing and its mouse read; presenting is measured on
// its own (the back-screen copy here, the real window in present.cpp).
// PlainCopy, a bare copy of a 640 x 640 picture, is the yardstick that
// tools/bench.sh divides every figure by.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "game/measurement.h"
#include "game/menu.h"
#include "game/records.h"
#include "game/result_screen.h"
#include "game/save_record.h"
#include "game/state.h"
#include "game/stroke.h"
#include "game/widgets.h"
#include "platform/core.h"
#include "platform/headless.h"
#include "platform/kit.h"
#include "support/headless_game.h"

namespace {

constexpr unsigned int kGrey = kColorGrey;
constexpr unsigned int kWhite = kColorWhite;

// The pointer rests at (x, y), button up, for as many reads as any run takes.
void PointerAt(int x, int y, int button = 0) {
  headless::SetScript({});
  headless::AppendInput(std::numeric_limits<long>::max() / 2, x, y, button, 0);
}

void ClearScreen() { DrawBox(0, 0, 640, 640, kGrey, TRUE); }

// The headless back end logs every text drawn; the log is kept short so that
// its growth does not count.
void TrimTextLog() {
  if (headless::Texts().size() > 1000) headless::ClearTexts();
}

// ---- The yardstick and presenting -----------------------------------------------

void PlainCopy(benchmark::State& state) {
  std::vector<uint32_t> from(640 * 640, 0x505050), to(640 * 640);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size() * sizeof(uint32_t));
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
    from[0] ^= 1;
  }
}
BENCHMARK(PlainCopy);

// What presenting costs on this back end: the back screen compared with the
// picture presented last, and copied where it changed. "changed": the whole
// screen repainted in another colour; "same": repainted in the same colour
// (with repeated frames drawn, so that the comparison is what is timed).
void BackScreenCopy(benchmark::State& state) {
  StartHeadlessGame();
  const bool changes = state.range(0) != 0;
  platform::SetFrameRepeatEnabled(false);
  unsigned int shade = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (changes) shade ^= 0x010101;
    DrawBox(0, 0, 640, 640, kGrey ^ shade, TRUE);
    state.ResumeTiming();
    ScreenFlip();
  }
  platform::SetFrameRepeatEnabled(true);
}
BENCHMARK(BackScreenCopy)->Name("BackScreenCopy/changed")->Arg(1);
BENCHMARK(BackScreenCopy)->Name("BackScreenCopy/same")->Arg(0);

// ---- Menu ---------------------------------------------------------------------------

// The menu as it stands once its circle is complete: the frame it idles in.
void MenuFrameIdle(benchmark::State& state) {
  StartHeadlessGame();
  ClearScreen();
  DrawStringToHandle(40, 70, "クイプロジェクト", kWhite, game.font72, 0, FALSE);
  game.menuAngle = 7.0;
  PointerAt(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  UpdateMouse();
  for (auto _ : state) {
    TrimTextLog();
    DrawMenuFrame();
    UpdateMouse();
  }
}
BENCHMARK(MenuFrameIdle)->Name("MenuFrame/idle")->Args({20, 20});

// The idle menu frame presented as well, as the game runs it: from the third
// frame on it repeats a frame that changed nothing, and is not drawn again.
void MenuFramePresented(benchmark::State& state) {
  StartHeadlessGame();
  ClearScreen();
  DrawStringToHandle(40, 70, "クイプロジェクト", kWhite, game.font72, 0, FALSE);
  game.menuAngle = 7.0;
  PointerAt(20, 20);
  UpdateMouse();
  for (auto _ : state) {
    TrimTextLog();
    DrawMenuFrame();
    ScreenFlip();
    UpdateMouse();
  }
}
BENCHMARK(MenuFramePresented)->Name("MenuFrame/idle_presented");
BENCHMARK(MenuFrameIdle)->Name("MenuFrame/hovered")->Args({230, 230});

// While the circle grows: one more segment every frame.
void MenuFrameGrowing(benchmark::State& state) {
  StartHeadlessGame();
  ClearScreen();
  PointerAt(20, 20);
  UpdateMouse();
  game.menuAngle = 0.0;
  game.menuLastX = game.menuLastY = 0.0f;
  for (auto _ : state) {
    TrimTextLog();
    if (game.menuAngle > 6.4) {
      game.menuAngle = 0.0;
      game.menuLastX = game.menuLastY = 0.0f;
    }
    DrawMenuFrame();
    UpdateMouse();
  }
}
BENCHMARK(MenuFrameGrowing)->Name("MenuFrame/growing");

// ---- The wipe -----------------------------------------------------------------------

// One step of the wipe at radius r; the last step (795: a white disc over the
// whole screen and a grey one of radius 475) is the heaviest.
void WipeFrame(benchmark::State& state) {
  StartHeadlessGame();
  const int r = static_cast<int>(state.range(0));
  for (auto _ : state) {
    DrawCircle(kCentreX, kCentreY, r, kWhite, TRUE, 1);
    if (r > 320) DrawCircle(kCentreX, kCentreY, r - 320, kGrey, TRUE, 1);
  }
}
BENCHMARK(WipeFrame)->Name("WipeFrame/heaviest")->Arg(795);

// ---- Stroke capture and the button wait -------------------------------------------------

// One capture frame that takes a point: the segment to it and its angle and
// distance, walking round a circle of radius 180 about 6 pixels a frame.
// Mode 1 is the measurement; 2 (one minute) also ticks the timer and 3
// (practice) also draws the back button, every frame.
void CaptureFrame(benchmark::State& state) {
  StartHeadlessGame();
  ClearScreen();
  game.mode = static_cast<int8_t>(state.range(0));
  game.secondsLeft = 60;
  game.frameCount = 0;
  constexpr int kPerLap = 190;
  std::vector<headless::InputLine> lap;
  for (int k = 0; k < kPerLap; ++k) {
    const double a = 2.0 * M_PI * k / kPerLap;
    lap.push_back({1, 320 + static_cast<int>(std::lround(180.0 * std::sin(a))),
                   320 + static_cast<int>(std::lround(180.0 * std::cos(a))), 1, 0});
  }
  headless::SetScript({});
  int lastX = lap.back().x, lastY = lap.back().y;
  double sum = 0.0;
  long frame = 0;
  for (auto _ : state) {
    TrimTextLog();
    if (frame++ % kPerLap == 0) {
      state.PauseTiming();
      headless::SetScript(lap);
      state.ResumeTiming();
    }
    if (game.mode == 2) {
      TickMinuteTimer();
      if (game.secondsLeft < 2) game.secondsLeft = 60;
    }
    if (game.mode == 3) UpdateBackButton();
    UpdateMouse();
    DrawLineAA(static_cast<float>(lastX), static_cast<float>(lastY),
               static_cast<float>(game.mouseX), static_cast<float>(game.mouseY), kWhite, 2.0f);
    lastX = game.mouseX;
    lastY = game.mouseY;
    sum += StrokeAngle(lastX, lastY);
    sum += std::sqrt(std::pow(lastX - 320.0, 2.0) + std::pow(lastY - 320.0, 2.0));
  }
  benchmark::DoNotOptimize(sum);
  game.mode = 0;
  game.endFlag = 0;
}
BENCHMARK(CaptureFrame)->Name("CaptureFrame/measurement")->Arg(1);
BENCHMARK(CaptureFrame)->Name("CaptureFrame/one_minute")->Arg(2);
BENCHMARK(CaptureFrame)->Name("CaptureFrame/practice")->Arg(3);

// One iteration of the OK button's wait, as WaitOkButton draws it.
void ButtonWaitFrame(benchmark::State& state) {
  StartHeadlessGame();
  ClearScreen();
  const RoundButton ok = {320, 540, 75, "次へ", &game.font40, 280, 520};
  PointerAt(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) {
    TrimTextLog();
    UpdateMouse();
    const bool hovered = RoundButtonHovered(ok);
    DrawCircle(320, 540, 77, kGrey, TRUE, 1);
    DrawRoundButton(ok, hovered, false);
  }
}
BENCHMARK(ButtonWaitFrame)->Name("ButtonWaitFrame/idle")->Args({20, 20});
BENCHMARK(ButtonWaitFrame)->Name("ButtonWaitFrame/hovered")->Args({320, 540});

// The practice settings: the heaviest choice screen, twelve buttons over a
// cleared screen (the same calls as its loop).
void PracticeSettingsFrame(benchmark::State& state) {
  StartHeadlessGame();
  static const RoundButton kButtons[12] = {
      {70, 100, 30, "順", &game.font32, 54, 84},     {170, 100, 30, "１", &game.font32, 154, 84},
      {270, 100, 30, "２", &game.font32, 254, 84},   {370, 100, 30, "３", &game.font32, 354, 84},
      {470, 100, 30, "４", &game.font32, 454, 84},   {570, 100, 30, "５", &game.font32, 554, 84},
      {120, 250, 50, "基準", &game.font32, 88, 230}, {320, 250, 50, "二重", &game.font32, 288, 230},
      {520, 250, 50, "四角", &game.font32, 488, 230}, {220, 400, 50, "表示", &game.font32, 188, 380},
      {420, 400, 50, "無視", &game.font32, 388, 380}, {320, 540, 75, "開始", &game.font40, 280, 520},
  };
  PointerAt(320, 250);
  for (auto _ : state) {
    TrimTextLog();
    DrawBox(0, 0, 640, 640, kGrey, TRUE);
    UpdateMouse();
    DrawStringToHandle(50, 10, "円の大きさ", kWhite, game.font32, 0, FALSE);
    DrawStringToHandle(50, 160, "目安となる線", kWhite, game.font32, 0, FALSE);
    DrawStringToHandle(50, 310, "１回ごとに結果", kWhite, game.font32, 0, FALSE);
    for (int i = 0; i < 12; ++i) {
      const bool hovered = RoundButtonHovered(kButtons[i]);
      DrawRoundButton(kButtons[i], hovered, i == 0 || i == 6 || i == 9);
    }
  }
}
BENCHMARK(PracticeSettingsFrame)->Name("ChoiceFrame/practice_settings");

// The records screen's tab band, redrawn every frame under the view.
void RecordsTabsFrame(benchmark::State& state) {
  StartHeadlessGame();
  ClearScreen();
  static const RoundButton kTabs[5] = {
      {100, 490, 45, "計測", &game.font32, 68, 474}, {200, 490, 45, "数値", &game.font32, 168, 474},
      {100, 590, 45, "１分", &game.font32, 68, 574}, {200, 590, 45, "数値", &game.font32, 168, 574},
      {540, 590, 45, "戻る", &game.font32, 508, 574},
  };
  PointerAt(200, 490);
  for (auto _ : state) {
    TrimTextLog();
    DrawBox(0, 440, 640, 640, kGrey, TRUE);
    UpdateMouse();
    for (int i = 0; i < 5; ++i) DrawRoundButton(kTabs[i], RoundButtonHovered(kTabs[i]), i == 0);
  }
}
BENCHMARK(RecordsTabsFrame)->Name("ChoiceFrame/records_tabs");

// ---- The result screen ----------------------------------------------------------------

// The stroke's nearest and farthest circles and the target, before the pause.
// Every stroke's circles differ, so these are rasterised afresh each time.
void ResultCirclesFrame(benchmark::State& state) {
  StartHeadlessGame();
  ClearScreen();
  long n = 0;
  for (auto _ : state) {
    const float wobble = static_cast<float>(n++ % 4096) / 256.0f;
    DrawCircleAA(320.0f, 320.0f, 166.0f + wobble, 100, kColorNearFar, FALSE, 1.0f);
    DrawCircleAA(320.0f, 320.0f, 193.0f + wobble, 100, kColorNearFar, FALSE, 1.0f);
    DrawCircleAA(320.0f, 320.0f, 180.0f, 100, kColorTarget, FALSE, 1.0f);
  }
}
BENCHMARK(ResultCirclesFrame);

// The veil and the three passes of the result text.
void ResultTextFrame(benchmark::State& state) {
  StartHeadlessGame();
  ClearScreen();
  const ResultLine lines[4] = {
      {"バランス：93.47％", game.font32, false, 0},
      {"ブレ幅　：12.05％", game.font32, false, 0},
      {"真円度合：97.81％", game.font32, false, 0},
      {"個別得点：1384点", game.font32, false, 0},
  };
  for (auto _ : state) {
    TrimTextLog();
    DimScreen();
    DrawResultText("3回目結果", lines, 4);
  }
}
BENCHMARK(ResultTextFrame);

// ---- The records ----------------------------------------------------------------------

// A full record with lively values: every row used, values that move.
void FillRecord() {
  std::memset(&saveRecord, 0, sizeof saveRecord);
  SaveRecord& r = saveRecord;
  for (int row = 0; row < 10; ++row) {
    int32_t total = 0;
    for (int c = 0; c < 5; ++c) {
      const double t = row * 6 + c;
      r.balanceHistory[row][c] = 88.0 + 9.0 * std::sin(0.7 * t) + 0.01 * (row + c);
      r.widthHistory[row][c] = 14.0 + 8.0 * std::cos(0.45 * t) + 0.03 * c;
      r.roundnessHistory[row][c] = 95.0 + 3.5 * std::sin(1.3 * t + 1.0);
      r.scoreHistory[row][c] = 600 + 75 * c + static_cast<int32_t>(180 * std::sin(0.9 * t));
      total += r.scoreHistory[row][c];
    }
    double b = 0.0, w = 0.0, o = 0.0;
    for (int c = 0; c < 5; ++c) {
      b += r.balanceHistory[row][c];
      w += r.widthHistory[row][c];
      o += r.roundnessHistory[row][c];
    }
    r.balanceHistory[row][5] = b / 5.0;
    r.widthHistory[row][5] = w / 5.0;
    r.roundnessHistory[row][5] = o / 5.0;
    r.scoreHistory[row][5] = total;
    for (int level = 0; level < 3; ++level) {
      r.minuteCountHistory[row][level] = 9 + 2 * level + (row * 7 + level * 3) % 8;
      r.minuteTotalHistory[row][level] =
          r.minuteCountHistory[row][level] * (420 + 37 * ((row + 2 * level) % 7));
    }
  }
  r.bestBalance = 9712;
  r.bestWidth = 611;
  r.bestRoundness = 9893;
  r.bestTotal = 4321;
  r.measurementCount = 37;
  for (int level = 0; level < 3; ++level) {
    r.bestMinuteTotal[level] = 9876 - 1111 * level;
    r.bestMinuteCount[level] = 21 - 2 * level;
    r.minuteRuns[level] = 15 + level;
  }
}

// The very first drawing of a view builds the layouts of all its texts; that
// happens once in a run (timed once, as the first thing the program draws).
void RecordsViewFirst(benchmark::State& state, void (*view)()) {
  StartHeadlessGame();
  FillRecord();
  // As in the game, the fonts were prepared in the slack of the first frames.
  for (int k = 0; k < 12; ++k) ScreenFlip();
  for (auto _ : state) view();
}
BENCHMARK_CAPTURE(RecordsViewFirst, measurement_table, DrawMeasurementTable)
    ->Name("RecordsView/measurement_table/first")->Iterations(1);
BENCHMARK_CAPTURE(RecordsViewFirst, minute_table, DrawMinuteTable)
    ->Name("RecordsView/minute_table/first")->Iterations(1);

void RecordsView(benchmark::State& state, void (*view)()) {
  StartHeadlessGame();
  FillRecord();
  for (auto _ : state) {
    TrimTextLog();
    view();
  }
}
BENCHMARK_CAPTURE(RecordsView, measurement_graph, DrawMeasurementGraph)
    ->Name("RecordsView/measurement_graph");
BENCHMARK_CAPTURE(RecordsView, measurement_table, DrawMeasurementTable)
    ->Name("RecordsView/measurement_table");
BENCHMARK_CAPTURE(RecordsView, minute_graph, DrawMinuteGraph)->Name("RecordsView/minute_graph");
BENCHMARK_CAPTURE(RecordsView, minute_table, DrawMinuteTable)->Name("RecordsView/minute_table");

}  // namespace

BENCHMARK_MAIN();
