#include "game/measurement.h"

#include <cstdio>

#include "game/result_screen.h"
#include "game/save_record.h"
#include "game/state.h"
#include "game/stroke.h"
#include "game/widgets.h"
#include "platform/kit.h"

namespace {

constexpr int kRounds = 5;

void DrawIntro() {
  DrawStringToHandle(50, 100, "四角の枠にぴったりはまるように", kColorWhite, game.font32, 0,
                     FALSE);
  DrawStringToHandle(50, 150, "真円を描いていきます", kColorWhite, game.font32, 0, FALSE);
  DrawStringToHandle(50, 200, "小さい円から大きな円まで", kColorWhite, game.font32, 0, FALSE);
  DrawStringToHandle(50, 250, "合計５回計測していきます", kColorWhite, game.font32, 0, FALSE);
}

// Summed in round order from 0.0, then divided (not multiplied by 0.2), so the
// stored average is the same double every time.
double AverageOfRounds(const double values[6]) {
  double sum = 0.0;
  for (int i = 0; i < kRounds; ++i) sum += values[i];
  return sum / 5.0;
}

}  // namespace

void RunMeasurement() {
  DrawIntro();
  WaitOkButton("開始");
  PlayTransition();

  for (int n = 1; n <= kRounds; ++n) {
    game.strokeNumber += 1;
    const int half = 60 * n;
    DrawBox(kCentreX - half, kCentreY - half, kCentreX + half, kCentreY + half, kColorWhite, 0);
    ScreenFlip();
    WaitStrokeStart();
    CaptureStroke();
    ShowStrokeResult();  // also fills tally entry strokeNumber - 1
    WaitOkButton("次へ");
    PlayTransition();
  }

  FinishMeasurement();
}

void FinishMeasurement() {
  tally.balance[5] = AverageOfRounds(tally.balance);
  tally.width[5] = AverageOfRounds(tally.width);
  tally.roundness[5] = AverageOfRounds(tally.roundness);
  int32_t total = 0;
  for (int i = 0; i < kRounds; ++i) total += tally.score[i];
  tally.score[5] = total;

  // The record and the file are up to date before the total is shown.
  RecordMeasurement(tally);
  WriteSaveRecord();

  char balanceText[64];
  char widthText[64];
  char roundnessText[64];
  char totalText[64];
  std::snprintf(balanceText, sizeof balanceText, "バランス：%.2f％", tally.balance[5]);
  std::snprintf(widthText, sizeof widthText, "ブレ幅　：%.2f％", tally.width[5]);
  std::snprintf(roundnessText, sizeof roundnessText, "真円度合：%.2f％", tally.roundness[5]);
  std::snprintf(totalText, sizeof totalText, "総合得点：%d点", tally.score[5]);
  const ResultLine lines[4] = {
      {balanceText, game.font32, false, 0},
      {widthText, game.font32, false, 0},
      {roundnessText, game.font32, false, 0},
      {totalText, game.font32, false, 0},
  };
  // No veil here: the totals stand on the plain grey the last wipe left.
  DrawResultText("総合結果", lines, 4);
  ScreenFlip();
  WaitOkButton("戻る");
}
