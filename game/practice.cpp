/*
 * Runs practice mode: an intro page, a settings screen that sets game.circleSize, game.guideLine
 * and game.showEachResult, then a stroke loop until game.endFlag is set. Each pass draws the
 * chosen guide, counts the stroke, captures it and scores it into game.lastScore, with the result
 * screen after it unless the player chose to skip it. The settings must be chosen before the loop,
 * as the guide and the scoring read them on every stroke.
 */
#include "game/practice.h"

#include "game/metrics.h"
#include "game/result_screen.h"
#include "game/state.h"
#include "game/stroke.h"
#include "game/widgets.h"
#include "platform/kit.h"

namespace {

// The settings screen's buttons: six sizes, three guides, two result
// displays, then "開始". The guide and display labels sit 4 pixels higher
// than centred.
constexpr int kButtonCount = 12;
// Must stay the last index: IsCurrentChoice and the click handler treat every index above 10 as
// this button.
constexpr int kStartButton = 11;
const RoundButton kSettingsButtons[kButtonCount] = {
    {70, 100, 30, "順", &game.font32, 54, 84},
    {170, 100, 30, "１", &game.font32, 154, 84},
    {270, 100, 30, "２", &game.font32, 254, 84},
    {370, 100, 30, "３", &game.font32, 354, 84},
    {470, 100, 30, "４", &game.font32, 454, 84},
    {570, 100, 30, "５", &game.font32, 554, 84},
    {120, 250, 50, "基準", &game.font32, 88, 230},
    {320, 250, 50, "二重", &game.font32, 288, 230},
    {520, 250, 50, "四角", &game.font32, 488, 230},
    {220, 400, 50, "表示", &game.font32, 188, 380},
    {420, 400, 50, "無視", &game.font32, 388, 380},
    {320, 540, 75, "開始", &game.font40, 280, 520},
};

// Whether button i is the current choice of its group ("開始" never is).
bool IsCurrentChoice(int i) {
  // A button's index is its group's setting plus the group's first index: guideLine 1 lights
  // button 7, "二重", and showEachResult 1 lights button 10, "無視".
  if (i <= 5) return i == game.circleSize;
  if (i <= 8) return i == game.guideLine + 6;
  if (i <= 10) return i == game.showEachResult + 9;
  return false;
}

// Size index of the stroke being counted by strokeNumber (already incremented).
int32_t PracticeSizeIndex() {
  // A fixed size is its own index; only "順" (0) takes the index from the stroke count.
  if (game.circleSize != 0) return game.circleSize;
  return CycleSizeIndex(game.strokeNumber);
}

// Centred at (320, 320): mode 0 draws the target circle, mode 1 two rings 20 pixels either side of
// it (radius 120 gives 140 and 100), any other value a square whose sides touch the target circle.
void DrawGuide(int radius) {
  const float r = static_cast<float>(radius);
  switch (game.guideLine) {
    case 0:
      DrawCircleAA(320.0f, 320.0f, r, 100, kColorTarget, FALSE, 1.0f);
      break;
    case 1:
      DrawCircleAA(320.0f, 320.0f, static_cast<float>(radius + 20), 100, kColorRing, FALSE,
                   1.0f);
      DrawCircleAA(320.0f, 320.0f, static_cast<float>(radius - 20), 100, kColorRing, FALSE,
                   1.0f);
      break;
    default:
      DrawBox(320 - radius, 320 - radius, 320 + radius, 320 + radius, kColorWhite, FALSE);
      break;
  }
}

}  // namespace

void ChoosePracticeSettings() {
  // Every visit starts from "順", "基準" and "表示", whatever was chosen before.
  game.circleSize = 0;
  game.guideLine = 0;
  game.showEachResult = 0;

  for (;;) {
    DrawBox(0, 0, 640, 640, kColorGrey, TRUE);
    UpdateMouse();
    DrawStringToHandle(50, 10, "円の大きさ", kColorWhite, game.font32, 0, FALSE);
    DrawStringToHandle(50, 160, "目安となる線", kColorWhite, game.font32, 0, FALSE);
    DrawStringToHandle(50, 310, "１回ごとに結果", kColorWhite, game.font32, 0, FALSE);

    int hoveredButton = -1;
    for (int i = 0; i < kButtonCount; ++i) {
      const bool hovered = RoundButtonHovered(kSettingsButtons[i]);
      if (hovered) hoveredButton = i;
      DrawRoundButton(kSettingsButtons[i], hovered, IsCurrentChoice(i));
    }

    // A click between buttons changes nothing.
    if (game.pressFrames == 1 && hoveredButton >= 0) {
      // "開始" leaves without presenting: the transition shows this picture.
      if (hoveredButton == kStartButton) return;
      if (hoveredButton <= 5) {
        game.circleSize = hoveredButton;
      } else if (hoveredButton <= 8) {
        game.guideLine = hoveredButton - 6;
      } else {
        game.showEachResult = hoveredButton - 9;
      }
    }
    ScreenFlip();
  }
}

void RunPractice() {
  // The menu's closing transition left the screen all grey.
  DrawStringToHandle(50, 100, "好みの設定で気楽に真円の練習をする", kColorWhite, game.font32, 0,
                     FALSE);
  DrawStringToHandle(50, 150, "モードです", kColorWhite, game.font32, 0, FALSE);
  DrawStringToHandle(50, 200, "とりあえず細かいことは気にせず", kColorWhite, game.font32, 0,
                     FALSE);
  DrawStringToHandle(50, 250, "どんどん真円を描いていきましょう", kColorWhite, game.font32, 0,
                     FALSE);
  WaitOkButton("次へ");
  PlayTransition();

  ChoosePracticeSettings();
  PlayTransition();

  // strokeNumber was cleared by the menu entry.
  game.lastScore = 0;
  game.endFlag = 0;

  while (game.endFlag == 0) {
    DrawBox(0, 0, 640, 640, kColorGrey, TRUE);
    // With "順" the guide cycles through sizes 1 to 5, using the count from before this stroke:
    // counts 0 and 5 both give size 1, radius 60.
    const int32_t sizeIndex =
        game.circleSize != 0 ? game.circleSize : game.strokeNumber % 5 + 1;
    DrawGuide(60 * sizeIndex);

    game.strokeNumber += 1;
    // Cleared for each stroke, since its non-zero value is passed to ScoreStroke below.
    game.outOfBand = 0;

    WaitStrokeStart();
    if (game.endFlag != 0) return;
    CaptureStroke();
    // The back button drops the stroke in hand.
    if (game.endFlag != 0) return;

    const int32_t s = PracticeSizeIndex();
    if (stroke.state < 0) {
      // A stroke that ends in a negative state scores 1, the same score the result screen gives
      // it.
      game.lastScore = 1;
    } else {
      ComputeStrokeMetrics(60 * s);
      game.lastScore = ScoreStroke(strokeMetrics.balance, strokeMetrics.width,
                                   strokeMetrics.roundness, s, game.outOfBand != 0);
    }

    // "無視" (showEachResult 1) goes straight to the next stroke, with no result screen or
    // transition.
    if (game.showEachResult == 1) continue;

    ShowStrokeResult();
    WaitOkButton("次へ");
    PlayTransition();
  }
}
