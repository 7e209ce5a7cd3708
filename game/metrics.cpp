#include "game/metrics.h"

#include <cmath>

#include "game/stroke.h"

StrokeMetrics strokeMetrics;

namespace {

// Two decimals, truncated toward zero: never rounds up. Saturates where the
// product leaves int32 (a pointer millions of pixels off the window), as the
// conversion itself would be undefined there.
double TruncateHundredths(double x) {
  const double scaled = x * 100.0;
  if (scaled >= 2147483648.0) return 2147483647 / 100.0;
  if (!(scaled > -2147483649.0)) return -2147483648 / 100.0;
  return static_cast<double>(static_cast<int32_t>(scaled)) / 100.0;
}

}  // namespace

void ComputeStrokeMetrics(int32_t targetRadius) {
  StrokeMetrics& m = strokeMetrics;
  m.minDistance = 9999.0;
  m.maxDistance = 0.0;
  double sum = 0.0;
  double deviation = 0.0;
  const double r = static_cast<double>(targetRadius);
  const int32_t n = stroke.pointCount;

  for (int32_t i = 0; i < n; ++i) {
    const double d = stroke.distance[i];
    if (d < m.minDistance) m.minDistance = d;
    if (d > m.maxDistance) m.maxDistance = d;
    sum += d;
    deviation += std::fabs(r - d);
  }
  const double mean = sum / static_cast<double>(n);

  // The evaluation order matters to the last bit: divide by r, then scale.
  const double a = (m.maxDistance - mean) - (mean - m.minDistance);
  const double b = std::fabs(a) / r * 100;
  m.balance = TruncateHundredths(100 - b);

  const double c = (m.maxDistance - m.minDistance) / r * 100;
  m.width = TruncateHundredths(c);

  const double e = deviation / r * 100 / static_cast<double>(n);
  m.roundness = TruncateHundredths(100 - e);
}

int32_t ScoreStroke(double balance, double width, double roundness, int32_t sizeIndex,
                    bool halve) {
  // Out of range: a token point, also for a halved stroke. Decided first,
  // as such metrics can take the product beyond int32.
  if (roundness < 0 || width > 100) return 1;
  const double f = std::sqrt(static_cast<double>(sizeIndex));
  double p = roundness * balance;
  p = p * (100 - width);
  p = p / 100;
  p = f * p;
  int32_t score = static_cast<int32_t>(p);
  if (halve) score = score / 2;
  return score;
}
