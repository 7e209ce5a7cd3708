#include <cfloat>
#include <cstdint>
#include <limits>

#include "game/records.h"
#include "game/save_record.h"
#include "game/state.h"
#include "platform/kit.h"

namespace {

constexpr int kBaseline = 400;  // value 0
constexpr int kFullScale = 350; // pixels from the baseline to a full-scale value
constexpr int kLegendY = 420;

// A double that does not fit a float (only a damaged file gives one) becomes
// an infinity rather than an out-of-range conversion; the line is then skipped.
float ToFloat(double v) {
  if (v > FLT_MAX) return std::numeric_limits<float>::infinity();
  if (v < -FLT_MAX) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(v);  // NaN stays NaN
}

float PercentY(double percent) { return ToFloat(400.0 - percent * 3.5); }

// 64-bit so that no stored value overflows; equal to the 32-bit result
// whenever s * 350 fits in 32 bits.
float ScoreY(int32_t s, int32_t scale) {
  const int64_t lifted = static_cast<int64_t>(s) * kFullScale / scale;
  return static_cast<float>(kBaseline - lifted);
}

void DrawGraphFrame() {
  DrawBox(0, 0, 640, 640, kColorGrey, TRUE);
  for (int left = 5; left <= 485; left += 120) {
    DrawBox(left, 0, left + 60, 420, kColorStripe, TRUE);
  }
}

}  // namespace

void DrawMeasurementGraph() {
  DrawGraphFrame();

  const SaveRecord& rec = saveRecord;
  // Each table read as one run of 60 points in row order.
  const double (*const percents[3])[6] = {rec.balanceHistory, rec.widthHistory,
                                          rec.roundnessHistory};
  auto percent = [&](int m, int t) { return percents[m][t / 6][t % 6]; };
  auto score = [&](int j) { return rec.scoreHistory[j / 6][j % 6]; };

  // Every percentage segment goes under the score lines.
  for (int t = 0; t < 59; ++t) {
    const float x1 = static_cast<float>(20 + 10 * t);
    const float x2 = static_cast<float>(30 + 10 * t);
    for (int m = 0; m < 3; ++m) {
      DrawLineAA(x1, PercentY(percent(m, t)), x2, PercentY(percent(m, t + 1)),
                 recordsPalette[m], 1.0f);
    }
  }

  // Rounds and totals have separate scales, each at least 1.
  int32_t roundScale = 1;
  int32_t totalScale = 1;
  for (int j = 0; j < 60; ++j) {
    int32_t& scale = (j % 6 == 5) ? totalScale : roundScale;
    if (score(j) > scale) scale = score(j);
  }

  // One pass: the round line skips over the totals, the total line joins
  // one total to the next; the first total only starts its line.
  int prevRound = 0;
  int prevTotal = -1;
  for (int j = 1; j < 60; ++j) {
    const float x = static_cast<float>(10 + 10 * j);
    if (j % 6 != 5) {
      DrawLineAA(static_cast<float>(10 + 10 * prevRound), ScoreY(score(prevRound), roundScale),
                 x, ScoreY(score(j), roundScale), recordsPalette[3], 2.0f);
      prevRound = j;
    } else {
      if (prevTotal >= 0) {
        DrawLineAA(static_cast<float>(10 + 10 * prevTotal),
                   ScoreY(score(prevTotal), totalScale), x, ScoreY(score(j), totalScale),
                   recordsPalette[4], 4.0f);
      }
      prevTotal = j;
    }
  }

  static const char* const kLegend[5] = {"バランス", "ブレ幅", "真円度合", "個別得点",
                                         "総合得点"};
  for (int k = 0; k < 5; ++k) {
    DrawStringToHandle(50 + 100 * k, kLegendY, kLegend[k], recordsPalette[k], game.font18, 0,
                       FALSE);
  }
}

void DrawMinuteGraph() {
  DrawGraphFrame();

  const SaveRecord& rec = saveRecord;
  // Each level on its own scales.
  int32_t totalScale[3] = {1, 1, 1};
  int32_t countScale[3] = {1, 1, 1};
  for (int level = 0; level < 3; ++level) {
    for (int r = 0; r < 10; ++r) {
      if (rec.minuteTotalHistory[r][level] > totalScale[level]) {
        totalScale[level] = rec.minuteTotalHistory[r][level];
      }
      if (rec.minuteCountHistory[r][level] > countScale[level]) {
        countScale[level] = rec.minuteCountHistory[r][level];
      }
    }
  }

  for (int level = 0; level < 3; ++level) {
    for (int k = 0; k < 9; ++k) {
      const float x1 = static_cast<float>(30 + 60 * k);
      const float x2 = static_cast<float>(30 + 60 * (k + 1));
      DrawLineAA(x1, ScoreY(rec.minuteTotalHistory[k][level], totalScale[level]), x2,
                 ScoreY(rec.minuteTotalHistory[k + 1][level], totalScale[level]),
                 recordsPalette[level], 1.0f);
      DrawLineAA(x1, ScoreY(rec.minuteCountHistory[k][level], countScale[level]), x2,
                 ScoreY(rec.minuteCountHistory[k + 1][level], countScale[level]),
                 recordsPalette[level + 3], 1.0f);
    }
  }

  static const char* const kLegend[6] = {"得点易", "中", "難", "回数易", "中", "難"};
  for (int k = 0; k < 6; ++k) {
    DrawStringToHandle(20 + 100 * k, kLegendY, kLegend[k], recordsPalette[k], game.font18, 0,
                       FALSE);
  }
}
