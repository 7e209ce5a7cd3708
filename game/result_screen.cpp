/*
 * Shows one stroke's result. It measures the stroke, briefly shows its nearest and farthest
 * distances against the target circle and scores it, then dims the picture and writes the figures
 * in shadowed text. A stroke in a negative state skips measuring and scores 1; states -1 and -2
 * add a line naming the failure.
 */
#include "game/result_screen.h"

#include <cstdio>

#include "game/metrics.h"
#include "game/state.h"
#include "game/stroke.h"
#include "platform/kit.h"

// Lays black at alpha 64 over the whole frame, then turns blending off again so later drawing is
// opaque.
void DimScreen() {
  SetDrawBlendMode(DX_BLENDMODE_ALPHA, 64);
  DrawBox(0, 0, 640, 640, kColorBlack, TRUE);
  SetDrawBlendMode(DX_BLENDMODE_NOBLEND, 0);
}

void DrawResultText(const char* title, const ResultLine* lines, int lineCount) {
  // Two dark passes as a shadow, the white one on top.
  for (int j = 0; j < 3; ++j) {
    const unsigned int passColor = j < 2 ? kColorShadow : kColorWhite;
    DrawStringToHandle(50 - 2 * j, 50 - 2 * j, title, passColor, game.font72, 0, FALSE);
    for (int k = 1; k <= lineCount; ++k) {
      const ResultLine& line = lines[k - 1];
      // A line with its own colour keeps it in all three passes, so it gets no dark shadow.
      const unsigned int color = line.ownColor ? line.color : passColor;
      DrawStringToHandle(50 - j, 100 + 50 * k - j, line.text, color, line.font, 0, FALSE);
    }
  }
}

void ShowStrokeResult() {
  StrokeMetrics& m = strokeMetrics;
  if (stroke.state < 0) {
    m.balance = 0.0;
    m.width = 0.0;
    m.roundness = 0.0;
    game.strokeScore = 1;
  } else {
    const int32_t sizeNumber =
        (game.mode == 3 && game.circleSize > 0) ? game.circleSize : game.strokeNumber;
    const int32_t sizeIndex = CycleSizeIndex(sizeNumber);
    const int32_t radius = 60 * sizeIndex;
    ComputeStrokeMetrics(radius);

    // Target last, so it lies on top where the circles meet.
    DrawCircleAA(320.0f, 320.0f, static_cast<float>(m.minDistance), 100, kColorNearFar, FALSE, 1.0f);
    DrawCircleAA(320.0f, 320.0f, static_cast<float>(m.maxDistance), 100, kColorNearFar, FALSE, 1.0f);
    DrawCircleAA(320.0f, 320.0f, static_cast<float>(radius), 100, kColorTarget, FALSE, 1.0f);
    // The circles stay on screen for WaitVSync(120) before the text is drawn over them.
    ScreenFlip();
    WaitVSync(120);
    game.strokeScore = ScoreStroke(m.balance, m.width, m.roundness, sizeIndex, false);
  }

  DimScreen();

  // These buffers outlive DrawResultText, which reads them only through the pointers in lines.
  char title[64];
  char balanceText[64];
  char widthText[64];
  char roundnessText[64];
  char scoreText[64];
  std::snprintf(title, sizeof title, "%d回目結果", game.strokeNumber);
  std::snprintf(balanceText, sizeof balanceText, "バランス：%.2f％", m.balance);
  std::snprintf(widthText, sizeof widthText, "ブレ幅　：%.2f％", m.width);
  std::snprintf(roundnessText, sizeof roundnessText, "真円度合：%.2f％", m.roundness);
  std::snprintf(scoreText, sizeof scoreText, "個別得点：%d点", game.strokeScore);

  ResultLine lines[5] = {
      {balanceText, game.font32, false, 0},
      {widthText, game.font32, false, 0},
      {roundnessText, game.font32, false, 0},
      {scoreText, game.font32, false, 0},
      {nullptr, game.font40, true, kColorFailure},
  };
  // Only states -1 and -2 show the fifth line; any other negative state shows four lines.
  int lineCount = 4;
  if (stroke.state == -1) {
    lines[4].text = "逆走";
    lineCount = 5;
  } else if (stroke.state == -2) {
    lines[4].text = "時間切れ";
    lineCount = 5;
  }
  DrawResultText(title, lines, lineCount);
  ScreenFlip();

  if (game.mode == 1) {
    // Stored at strokeNumber - 1, so the count must already be at least 1 here.
    const int32_t i = game.strokeNumber - 1;
    tally.width[i] = m.width;
    tally.balance[i] = m.balance;
    tally.roundness[i] = m.roundness;
    tally.score[i] = game.strokeScore;
  }
}
