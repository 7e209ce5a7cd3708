// A damaged "data.sv" is shown as it stands: random bytes, NaN, infinities and
// extreme integers must not crash, hang, or spoil later drawing. Build with
// -DQUILLARO_SANITIZE=ON to run these under the address and UB sanitizers.
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "game/records.h"
#include "game/save_record.h"
#include "game/state.h"
#include "platform/headless.h"
#include "platform/kit.h"
#include "support/game_fixture.h"

namespace {

std::vector<uint32_t> Screen() {
  std::vector<uint32_t> pixels;
  pixels.reserve(640 * 640);
  for (int y = 0; y < 640; ++y) {
    for (int x = 0; x < 640; ++x) pixels.push_back(headless::BackPixel(x, y));
  }
  return pixels;
}

void (*const kViews[4])() = {DrawMeasurementGraph, DrawMeasurementTable, DrawMinuteGraph,
                             DrawMinuteTable};


// Overwrites some values with the extremes a damaged file can hold.
void PlantExtremes(std::mt19937& rng) {
  const double doubles[] = {NAN, -NAN, INFINITY, -INFINITY, DBL_MAX, -DBL_MAX,
                            DBL_MIN, 1e30, -1e30, 4e9, -4e9};
  const int32_t ints[] = {INT32_MIN, INT32_MAX, INT32_MIN + 1, -1, 6135558, 6135559};
  double(*tables[3])[6] = {saveRecord.balanceHistory, saveRecord.widthHistory,
                           saveRecord.roundnessHistory};
  for (int i = 0; i < 40; ++i) {
    const size_t n = rng() % 180;  // the three double tables
    tables[n / 60][(n % 60) / 6][n % 6] = doubles[rng() % std::size(doubles)];
  }
  int32_t* scalars[] = {&saveRecord.bestBalance, &saveRecord.bestWidth,
                        &saveRecord.bestRoundness, &saveRecord.bestTotal};
  for (int i = 0; i < 40; ++i) {
    const int32_t v = ints[rng() % std::size(ints)];
    switch (rng() % 5) {
      case 0: saveRecord.scoreHistory[rng() % 10][rng() % 6] = v; break;
      case 1: saveRecord.minuteTotalHistory[rng() % 10][rng() % 3] = v; break;
      case 2: saveRecord.minuteCountHistory[rng() % 10][rng() % 3] = v; break;
      case 3: saveRecord.bestMinuteTotal[rng() % 3] = v; break;
      default: *scalars[rng() % 4] = v; break;
    }
  }
}

class RecordsDamaged : public ::testing::Test {
 protected:
  void SetUp() override {
    StartHeadlessGame();
    FreshSaveRecord();
  }
};

TEST_F(RecordsDamaged, RandomRecordsDrawInEveryViewAndLaterDrawingIsIntact) {
  std::vector<std::vector<uint32_t>> fresh;
  for (auto view : kViews) {
    view();
    fresh.push_back(Screen());
  }

  for (unsigned seed = 1; seed <= 60; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    unsigned char bytes[sizeof saveRecord];
    for (auto& b : bytes) b = static_cast<unsigned char>(rng());
    std::memcpy(&saveRecord, bytes, sizeof bytes);
    if (seed % 2 == 0) PlantExtremes(rng);
    for (auto view : kViews) view();
  }

  FreshSaveRecord();
  for (size_t i = 0; i < 4; ++i) {
    kViews[i]();
    EXPECT_TRUE(Screen() == fresh[i]) << "view " << i;
  }
}

TEST_F(RecordsDamaged, ExtremeScoresStayOnTheirSide) {
  // Beyond 32-bit products: the largest value still reaches the top and a
  // negative one falls below the screen rather than wrapping around.
  for (int r = 0; r < 10; ++r) {
    saveRecord.minuteTotalHistory[r][0] = r < 5 ? INT32_MAX : INT32_MIN;
  }
  DrawMinuteGraph();
  // Level 0's total line: flat at y = 50 from x = 30 to 270, then straight down.
  EXPECT_NE(headless::BackPixel(100, 50), 0x505050u);
  for (int y = 60; y < 390; y += 10) EXPECT_EQ(headless::BackPixel(100, y), 0x505050u) << y;
  for (int y = 0; y < 390; y += 10) {
    EXPECT_EQ(headless::BackPixel(450, y), 0x505050u) << y;  // nothing at the top on the right
  }
}

}  // namespace
