#include "game/one_minute.h"

#include <cstdint>
#include <cstdio>

#include "game/metrics.h"
#include "game/result_screen.h"
#include "game/save_record.h"
#include "game/state.h"
#include "game/stroke.h"
#include "game/widgets.h"
#include "platform/kit.h"

namespace {

// The difficulty buttons in level order, then the start button.
constexpr int kStartButton = 3;
constexpr RoundButton kLevelButtons[4] = {
    {120, 320, 75, "易", &game.font40, 100, 300},
    {320, 320, 75, "中", &game.font40, 300, 300},
    {520, 320, 75, "難", &game.font40, 500, 300},
    {320, 540, 75, "開始", &game.font40, 280, 520},
};

void DrawIntro() {
  static const char* const kLines[6] = {
      "１分間でどれだけ真円を描けるか", "計測するモードです",
      "二重線の内側を通るように",       "素早く真円を描いていってください",
      "二重線からはみ出ると減点となります", "難易度は３つの中から選択できます",
  };
  for (int i = 0; i < 6; ++i) {
    DrawStringToHandle(50, 100 + 50 * i, kLines[i], kColorWhite, game.font32, 0, FALSE);
  }
}

// Draws the ring, then waits for and captures one stroke and adds its score.
// Returns false when the minute ran out: that stroke is dropped unscored.
bool PlayOneStroke() {
  DrawBox(0, 0, 640, 640, kColorGrey, TRUE);

  // Taken before the increment: the strokes run through sizes 1, 2, 3, 4, 5, 1 ...
  const int32_t sizeIndex = game.strokeNumber % 5 + 1;
  const int32_t radius = 60 * sizeIndex;
  DrawCircleAA(static_cast<float>(kCentreX), static_cast<float>(kCentreY),
               static_cast<float>(radius + game.halfGap), 100, kColorRing, FALSE, 1.0f);
  DrawCircleAA(static_cast<float>(kCentreX), static_cast<float>(kCentreY),
               static_cast<float>(radius - game.halfGap), 100, kColorRing, FALSE, 1.0f);

  game.strokeNumber += 1;
  game.outOfBand = 0;

  WaitStrokeStart();
  if (game.endFlag != 0) return false;
  CaptureStroke();
  if (game.endFlag != 0) return false;

  int32_t score = 1;  // a reversal or the point limit
  if (stroke.state >= 0) {
    ComputeStrokeMetrics(radius);
    score = ScoreStroke(strokeMetrics.balance, strokeMetrics.width, strokeMetrics.roundness,
                        sizeIndex, game.outOfBand != 0);
  }
  game.lastScore = score;
  game.minuteTotal += score;
  return true;
}

void ShowEndScreen() {
  const int32_t count = game.strokeNumber - 1;  // the interrupted stroke is not counted
  const int32_t total = game.minuteTotal;
  // A run that ended before its first stroke did has no average; show 0.
  const int32_t average = count > 0 ? total / count : 0;

  char title[32];
  char totalLine[64];
  char averageLine[64];
  std::snprintf(title, sizeof title, "%d回描画", count);
  std::snprintf(totalLine, sizeof totalLine, "合計得点：%d点", total);
  std::snprintf(averageLine, sizeof averageLine, "平均得点：%d点", average);
  const ResultLine lines[2] = {
      {totalLine, game.font32, false, 0},
      {averageLine, game.font32, false, 0},
  };

  DimScreen();
  DrawResultText(title, lines, 2);
  ScreenFlip();

  RecordMinuteRun(game.level, total, count);
  WriteSaveRecord();

  WaitOkButton("戻る");
}

}  // namespace

void RunOneMinute() {
  DrawIntro();
  WaitOkButton("次へ");
  PlayTransition();

  DrawStringToHandle(50, 100, "難易度を選択してください", kColorWhite, game.font32, 0, FALSE);
  ChooseLevel();
  PlayTransition();

  game.minuteTotal = 0;
  game.lastScore = 0;
  game.secondsLeft = 60;
  game.frameCount = 0;

  while (PlayOneStroke()) {
  }

  ShowEndScreen();
}

void ChooseLevel() {
  game.level = 0;
  for (;;) {
    DrawBox(0, 150, 640, 640, kColorGrey, TRUE);
    UpdateMouse();

    int hovered = -1;
    for (int i = 0; i < 4; ++i) {
      const bool isHovered = RoundButtonHovered(kLevelButtons[i]);
      if (isHovered) hovered = i;
      DrawRoundButton(kLevelButtons[i], isHovered, i != kStartButton && i == game.level);
    }

    if (game.pressFrames == 1 && hovered >= 0) {
      if (hovered == kStartButton) {
        game.halfGap = 30 - 10 * game.level;
        return;  // the transition starts from this unpresented frame
      }
      game.level = hovered;
    }

    ScreenFlip();
  }
}
