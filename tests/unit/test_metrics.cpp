// Metrics and score against values worked out by hand from the formulas
// (and re-derived with an independent double-precision calculation).
#include <gtest/gtest.h>

#include <vector>

#include "game/metrics.h"
#include "game/stroke.h"

namespace {

struct ScoreCase {
  const char* name;
  std::vector<double> distances;  // empty: the three percentages below are inputs
  int32_t radius;
  double balance, width, roundness;
  double minDistance, maxDistance;
  int32_t sizeIndex;
  int32_t score;
  int32_t halvedScore;
};

// Each row: the expected metrics, then the score plain and halved.
const ScoreCase kCases[] = {
    // mean 120, a = -10, b = 8.333.., 100 - b = 91.666.. -> 91.66; c = 25; deviation 40,
    // e = 8.333..; score sqrt(2) * 91.66 * 91.66 * 75 / 100 = 8911.19..
    {"worked example", {100, 120, 130, 130}, 120, 91.66, 25.00, 91.66, 100, 130, 2, 8911, 4455},
    {"single point on target", {60}, 60, 100.00, 0.00, 100.00, 60, 60, 1, 10000, 5000},
    // e = 6 / 60 * 100 = 10
    {"single point off target", {66}, 60, 100.00, 0.00, 90.00, 66, 66, 1, 9000, 4500},
    // e = 70 / 60 * 100 = 116.66..; negative roundness clamps to 1, halved or not
    {"all at 130, R 60", {130, 130, 130, 130, 130}, 60, 100.00, 0.00, -16.66, 130, 130, 1, 1, 1},
    // mean 73.33.., a = 13.33.., b = 22.22..; c = 200; e = 120 / 60 * 100 / 3 = 66.66..
    {"20 140 60", {20, 140, 60}, 60, 77.77, 200.00, 33.33, 20, 140, 1, 1, 1},
    // width exactly 100 is in range: score 0, not 1
    {"30 90 60", {30, 90, 60}, 60, 100.00, 100.00, 66.66, 30, 90, 1, 0, 0},
    // 33 / 60 is a hair above 0.55, so 100 - e lands just under 45: truncated to 44.99.
    // Scaling before dividing would give 45.00.
    {"divide before scaling, roundness", {27}, 60, 100.00, 0.00, 44.99, 27, 27, 1, 4499, 2249},
    {"divide before scaling, balance", {1, 100, 1}, 60, 44.99, 165.00, 12.22, 1, 100, 1, 1, 1},
    {"divide before scaling, width", {30, 99}, 60, 100.00, 114.99, 42.50, 30, 99, 1, 1, 1},
    // Score rule alone.
    {"roundness -0.01", {}, 0, 100.00, 0.00, -0.01, 0, 0, 1, 1, 1},
    {"roundness 0.00", {}, 0, 100.00, 0.00, 0.00, 0, 0, 1, 0, 0},
    {"balance 0.00", {}, 0, 0.00, 0.00, 100.00, 0, 0, 1, 0, 0},
    {"width 100.01", {}, 0, 100.00, 100.01, 100.00, 0, 0, 1, 1, 1},
    {"101 halves to 50", {}, 0, 2.00, 0.00, 50.50, 0, 0, 1, 101, 50},
    {"1 halves to 0", {}, 0, 1.00, 0.00, 1.00, 0, 0, 1, 1, 0},
    {"highest, size 1", {}, 0, 100.00, 0.00, 100.00, 0, 0, 1, 10000, 5000},
    {"highest, size 2", {}, 0, 100.00, 0.00, 100.00, 0, 0, 2, 14142, 7071},
    {"highest, size 3", {}, 0, 100.00, 0.00, 100.00, 0, 0, 3, 17320, 8660},
    {"highest, size 4", {}, 0, 100.00, 0.00, 100.00, 0, 0, 4, 20000, 10000},
    {"highest, size 5", {}, 0, 100.00, 0.00, 100.00, 0, 0, 5, 22360, 11180},
};

TEST(Metrics, ExamplesAndScores) {
  for (const ScoreCase& c : kCases) {
    SCOPED_TRACE(c.name);
    double balance = c.balance;
    double width = c.width;
    double roundness = c.roundness;
    if (!c.distances.empty()) {
      stroke.pointCount = static_cast<int32_t>(c.distances.size());
      for (size_t i = 0; i < c.distances.size(); ++i) stroke.distance[i] = c.distances[i];
      // Entries past pointCount belong to older strokes and must not count.
      stroke.distance[c.distances.size()] = 5000.0;
      ComputeStrokeMetrics(c.radius);
      // Exact: a truncated value is k / 100.0, the same double as the literal.
      EXPECT_EQ(strokeMetrics.balance, c.balance);
      EXPECT_EQ(strokeMetrics.width, c.width);
      EXPECT_EQ(strokeMetrics.roundness, c.roundness);
      EXPECT_EQ(strokeMetrics.minDistance, c.minDistance);
      EXPECT_EQ(strokeMetrics.maxDistance, c.maxDistance);
      balance = strokeMetrics.balance;
      width = strokeMetrics.width;
      roundness = strokeMetrics.roundness;
    }
    EXPECT_EQ(ScoreStroke(balance, width, roundness, c.sizeIndex, false), c.score);
    EXPECT_EQ(ScoreStroke(balance, width, roundness, c.sizeIndex, true), c.halvedScore);
  }
}

TEST(Metrics, CycleSizeIndex) {
  const int32_t cases[][2] = {{1, 1}, {2, 2}, {5, 5}, {6, 1}, {7, 2}, {10, 5}, {11, 1}};
  for (const auto& c : cases) EXPECT_EQ(CycleSizeIndex(c[0]), c[1]) << "m " << c[0];
}

}  // namespace
