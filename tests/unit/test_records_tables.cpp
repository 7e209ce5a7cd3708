// The records figures: what each cell says, where and in which colour.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "game/records.h"
#include "game/save_record.h"
#include "game/state.h"
#include "platform/headless.h"
#include "platform/kit.h"
#include "support/game_fixture.h"

namespace {

// Colours as 0xRRGGBB values, compared with each drawn text's colour. The measurement table uses
// the first five in column order and the minute table uses all six, so kRed is the first header's
// colour in both views.
constexpr unsigned kRed = 0xff5555, kGreen = 0x99ff99, kCyan = 0x55ffff, kOrange = 0xffaa55,
                   kYellow = 0xffff00, kMagenta = 0xff55ff;

// One drawn text reduced to its position, string and colour. The defaulted == lets whole vectors
// be compared element by element, so an extra, missing or reordered text fails the comparison.
struct Cell {
  int x;
  int y;
  std::string text;
  unsigned color;
  bool operator==(const Cell&) const = default;
};

// Lets gtest print a differing cell. The colour goes out in hex and std::dec is restored, so later
// numbers in the same message print in decimal.
std::ostream& operator<<(std::ostream& os, const Cell& c) {
  return os << "(" << c.x << ", " << c.y << ") \"" << c.text << "\" " << std::hex << c.color
            << std::dec;
}

// Every text the view drew, in drawing order; all of them in the 18 px face.
std::vector<Cell> DrawnCells(void (*view)()) {
  // Clearing first drops texts drawn by SetUp or by earlier views, so the result holds only this
  // view's texts.
  headless::ClearTexts();
  view();
  std::vector<Cell> cells;
  for (const auto& t : headless::Texts()) {
    // This is a non-fatal expectation, so a wrong size is reported and the cell is still
    // collected.
    EXPECT_EQ(t.size, 18) << t.text;
    cells.push_back({t.x, t.y, t.text, t.color});
  }
  return cells;
}

// The text drawn at (x, y), or "" when none is.
std::string TextAt(const std::vector<Cell>& cells, int x, int y) {
  for (const auto& c : cells) {
    if (c.x == x && c.y == y) return c.text;
  }
  // The empty string doubles as "nothing drawn here", so a case expecting "" passes when no text
  // sits at exactly (x, y). A drawn empty text would match too.
  return "";
}

class RecordsTables : public ::testing::Test {
 protected:
  // Every test begins with StartHeadlessGame and then FreshSaveRecord; tests then write saveRecord
  // fields directly before drawing.
  void SetUp() override {
    StartHeadlessGame();
    FreshSaveRecord();
  }
};

TEST_F(RecordsTables, FreshMeasurementFigures) {
  // Headers sit at y 20, with columns 100 px apart from x 50. History row r sits at y 60 + 30r, so
  // row 9 is at 330, and the bests row is at 380.
  std::vector<Cell> want = {{50, 20, "バランス", kRed},
                            {150, 20, "ブレ幅", kGreen},
                            {250, 20, "真円度合", kCyan},
                            {350, 20, "平均得点", kOrange},
                            {450, 20, "総合得点", kYellow}};
  // Percentage columns print two decimals and score columns print bare integers, so a fresh record
  // shows "0.00" and "0".
  for (int r = 0; r < 10; ++r) {
    const int y = 60 + 30 * r;
    want.push_back({50, y, "0.00", kRed});
    want.push_back({150, y, "0.00", kGreen});
    want.push_back({250, y, "0.00", kCyan});
    want.push_back({350, y, "0", kOrange});
    want.push_back({450, y, "0", kYellow});
  }
  // Nothing under the average score in the bests row.
  want.push_back({50, 380, "0.00", kRed});
  // Unlike the other bests, a fresh record's best width is expected as 99.99.
  want.push_back({150, 380, "99.99", kGreen});
  want.push_back({250, 380, "0.00", kCyan});
  want.push_back({450, 380, "0", kYellow});

  // The comparison also fixes drawing order: headers, then rows from top to bottom and left to
  // right, then the bests.
  EXPECT_EQ(DrawnCells(DrawMeasurementTable), want);
}

TEST_F(RecordsTables, FreshMinuteFigures) {
  // Level L's total is column 2L and its count is column 2L+1, at x = 50 + 100k; so the hard level
  // (L = 2) occupies x 450 and 550.
  const unsigned palette[6] = {kRed, kGreen, kCyan, kOrange, kYellow, kMagenta};
  const char* headers[6] = {"得点【易】", "回数【易】", "得点【中】",
                            "回数【中】", "得点【難】", "回数【難】"};
  std::vector<Cell> want;
  for (int k = 0; k < 6; ++k) want.push_back({50 + 100 * k, 20, headers[k], palette[k]});
  // Row by row, each level's total then its count.
  for (int r = 0; r < 10; ++r) {
    for (int k = 0; k < 6; ++k) want.push_back({50 + 100 * k, 60 + 30 * r, "0", palette[k]});
  }
  // The three best totals, then the three best counts.
  for (int k : {0, 2, 4, 1, 3, 5}) want.push_back({50 + 100 * k, 380, "0", palette[k]});

  const auto cells = DrawnCells(DrawMinuteTable);
  // 6 headers + 60 history cells + 6 bests = 72. The count is checked on its own so a length
  // mismatch is reported plainly.
  EXPECT_EQ(cells.size(), 72u);
  EXPECT_EQ(cells, want);
}

// Only history column 5 of each row is set. 95.346 must show as "95.35", so balance rounds to two
// decimals rather than truncating to 95.34.
TEST_F(RecordsTables, MeasurementCells) {
  // One measurement, in the newest row only.
  saveRecord.balanceHistory[9][5] = 95.346;
  saveRecord.widthHistory[9][5] = 12.5;
  saveRecord.roundnessHistory[9][5] = -3.25;
  saveRecord.scoreHistory[9][5] = 7;
  // Average scores truncate toward zero.
  saveRecord.scoreHistory[3][5] = 4;
  // The expected averages fit the row's total divided by five, truncated toward zero: 4 gives 0 at
  // y 150, -7 gives -1.4 shown as -1 at y 180, and 499 gives 99.8 shown as 99 at y 210. Totals
  // show unchanged.
  saveRecord.scoreHistory[4][5] = -7;
  saveRecord.scoreHistory[5][5] = 499;
  // The bests are integers in hundredths: 950 shows as "9.50", 1234 as "12.34" and -5 as "-0.05".
  // bestTotal 480 shows as it is.
  saveRecord.bestBalance = 950;
  saveRecord.bestWidth = 1234;
  saveRecord.bestRoundness = -5;
  saveRecord.bestTotal = 480;

  const auto cells = DrawnCells(DrawMeasurementTable);
  struct Case {
    int x, y;
    const char* text;
  };
  const Case cases[] = {
      {50, 330, "95.35"}, {150, 330, "12.50"}, {250, 330, "-3.25"}, {350, 330, "1"},
      {450, 330, "7"},    {350, 150, "0"},     {450, 150, "4"},     {350, 180, "-1"},
      {450, 180, "-7"},   {350, 210, "99"},    {50, 300, "0.00"},   {450, 300, "0"},
      {50, 380, "9.50"},  {150, 380, "12.34"}, {250, 380, "-0.05"}, {450, 380, "480"},
      {350, 380, ""},
  };
  for (const auto& c : cases) {
    // Several cases share the same text, so the coordinates identify which one failed.
    EXPECT_EQ(TextAt(cells, c.x, c.y), c.text) << "at (" << c.x << ", " << c.y << ")";
  }
}

// Level index 2 is hard. Its total and count land in columns 450 and 550 of row 9 (y 330) and of
// the bests row (380); every other figure must stay "0".
TEST_F(RecordsTables, OneHardRunFillsOnlyItsColumns) {
  saveRecord.minuteTotalHistory[9][2] = 1234;
  saveRecord.minuteCountHistory[9][2] = 17;
  saveRecord.bestMinuteTotal[2] = 1234;
  saveRecord.bestMinuteCount[2] = 17;

  const auto cells = DrawnCells(DrawMinuteTable);
  for (const auto& c : cells) {
    // The headers at y 20 are labels, not figures.
    if (c.y == 20) continue;
    const bool hardCell = (c.x == 450 || c.x == 550) && (c.y == 330 || c.y == 380);
    if (!hardCell) {
      EXPECT_EQ(c.text, "0") << c;
    }
  }
  EXPECT_EQ(TextAt(cells, 450, 330), "1234");
  EXPECT_EQ(TextAt(cells, 550, 330), "17");
  EXPECT_EQ(TextAt(cells, 450, 380), "1234");
  EXPECT_EQ(TextAt(cells, 550, 380), "17");
  // Row 8, directly above, stays zero, which catches a value written one row off.
  EXPECT_EQ(TextAt(cells, 450, 300), "0");
}

// Each value encodes its row and level: row 4, hard gives total 1042 at (450, 180) and count 2042
// at (550, 180).
TEST_F(RecordsTables, MinuteLevelsStayInTheirColumns) {
  // Distinct values show which field lands in which cell.
  for (int r = 0; r < 10; ++r) {
    for (int L = 0; L < 3; ++L) {
      saveRecord.minuteTotalHistory[r][L] = 1000 + 10 * r + L;
      saveRecord.minuteCountHistory[r][L] = 2000 + 10 * r + L;
    }
  }
  for (int L = 0; L < 3; ++L) {
    saveRecord.bestMinuteTotal[L] = 3000 + L;
    saveRecord.bestMinuteCount[L] = 4000 + L;
  }
  const auto cells = DrawnCells(DrawMinuteTable);
  for (int r = 0; r < 10; ++r) {
    for (int L = 0; L < 3; ++L) {
      // Level L's total sits at x 50 + 200L and its count at 150 + 200L.
      EXPECT_EQ(TextAt(cells, 50 + 200 * L, 60 + 30 * r), std::to_string(1000 + 10 * r + L));
      EXPECT_EQ(TextAt(cells, 150 + 200 * L, 60 + 30 * r), std::to_string(2000 + 10 * r + L));
    }
  }
  for (int L = 0; L < 3; ++L) {
    EXPECT_EQ(TextAt(cells, 50 + 200 * L, 380), std::to_string(3000 + L));
    EXPECT_EQ(TextAt(cells, 150 + 200 * L, 380), std::to_string(4000 + L));
  }
}

// Both figure views cover the whole content area and leave the band below
// row 440 grey; their text shows in the column's colour.
TEST_F(RecordsTables, PictureCoversTheScreenAndShowsColouredText) {
  // The 0x123456 fill differs from the grey, so any pixel a view leaves unpainted keeps it. ASSERT
  // stops at the first bad pixel instead of reporting thousands.
  for (auto view : {DrawMeasurementTable, DrawMinuteTable}) {
    DrawBox(0, 0, 640, 640, 0x123456, TRUE);
    view();
    for (int y = 0; y < 640; y += 7) {
      for (int x : {0, 3, 639}) ASSERT_EQ(headless::BackPixel(x, y), 0x505050u) << x << "," << y;
    }
    for (int y = 440; y < 640; ++y) {
      for (int x = 0; x < 640; ++x) ASSERT_EQ(headless::BackPixel(x, y), 0x505050u) << x << "," << y;
    }
    // The first header's glyphs come close to its colour.
    int closest = 1 << 30;
    for (int y = 20; y < 38; ++y) {
      for (int x = 50; x < 122; ++x) {
        const uint32_t p = headless::BackPixel(x, y);
        int d = 0;
        for (int shift : {0, 8, 16}) {
          const int c = static_cast<int>((p >> shift) & 0xff) - static_cast<int>((kRed >> shift) & 0xff);
          d = std::max(d, std::abs(c));
        }
        closest = std::min(closest, d);
      }
    }
    EXPECT_LE(closest, 24);
  }
}

}  // namespace
