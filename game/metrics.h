// Rating a captured stroke against its target circle.
#pragma once

#include <cstdint>

struct StrokeMetrics {
  double balance;      // percent, truncated to two decimals
  double width;
  double roundness;
  double minDistance;  // pixels
  double maxDistance;
};

extern StrokeMetrics strokeMetrics;

// Size index 1..5 of the m-th stroke of a cycle (m >= 1).
inline int32_t CycleSizeIndex(int32_t m) { return (m - 1) % 5 + 1; }

void ComputeStrokeMetrics(int32_t targetRadius);
int32_t ScoreStroke(double balance, double width, double roundness, int32_t sizeIndex,
                    bool halve);
