/*
 * Runs the records screen, where a row of tabs in the bottom band switches among four views of
 * saveRecord and the back tab returns. A view is drawn once, when its tab is clicked, and stays
 * because each frame repaints only the band. The two tables put values in 100-pixel columns from x
 * 50 and 30-pixel rows from y 60, with the bests on their own row.
 */
#include "game/records.h"

#include "game/save_record.h"
#include "game/state.h"
#include "game/widgets.h"
#include "platform/kit.h"

namespace {

constexpr int kTabCount = 5;
// The back tab returns before kViews is indexed, so kViews needs only four entries.
constexpr int kBackTab = 4;

// Tested and drawn in this order; the index is the recordsTab value.
const RoundButton kTabs[kTabCount] = {
    {100, 490, 45, "計測", &game.font32, 68, 474},
    {200, 490, 45, "数値", &game.font32, 168, 474},
    {100, 590, 45, "１分", &game.font32, 68, 574},
    {200, 590, 45, "数値", &game.font32, 168, 574},
    {540, 590, 45, "戻る", &game.font32, 508, 574},
};

// Indexed by tab, so its order must match the first four entries of kTabs.
void (*const kViews[4])() = {DrawMeasurementGraph, DrawMeasurementTable, DrawMinuteGraph,
                             DrawMinuteTable};

constexpr int kTableTop = 60;     // y of history row 0
constexpr int kRowStep = 30;
constexpr int kBestsRowY = 380;
constexpr int kHeaderY = 20;

// Column 5 falls at x 550 and row 9 at y 330, above the bests row.
int ColumnX(int column) { return 50 + 100 * column; }
int RowY(int row) { return kTableTop + kRowStep * row; }

}  // namespace

void RunRecords() {
  // Drawn before the loop, because otherwise a view is drawn only on a click.
  DrawMeasurementGraph();
  game.recordsTab = 0;
  for (;;) {
    DrawBox(0, 440, 640, 640, kColorGrey, TRUE);
    UpdateMouse();
    int hoveredTab = -1;
    for (int i = 0; i < kTabCount; ++i) {
      const bool hovered = RoundButtonHovered(kTabs[i]);
      DrawRoundButton(kTabs[i], hovered, i == game.recordsTab);
      if (hovered) hoveredTab = i;
    }
    if (game.pressFrames == 1 && hoveredTab >= 0) {
      // The frame of the click is left unpresented under what comes next.
      if (hoveredTab == kBackTab) return;
      game.recordsTab = hoveredTab;
      // Drawn over the buttons: the next frame shows the view above a bare band.
      kViews[hoveredTab]();
    }
    ScreenFlip();
  }
}

void DrawMeasurementTable() {
  DrawBox(0, 0, 640, 640, kColorGrey, TRUE);

  static const char* const kHeaders[5] = {"バランス", "ブレ幅", "真円度合", "平均得点",
                                          "総合得点"};
  for (int k = 0; k < 5; ++k) {
    DrawStringToHandle(ColumnX(k), kHeaderY, kHeaders[k], recordsPalette[k], game.font18, 0,
                       FALSE);
  }

  const SaveRecord& rec = saveRecord;
  // Column 5 of each history row is the one shown, and the average is that total divided by 5: a
  // total of 437 shows as 87.
  for (int r = 0; r < 10; ++r) {
    const int y = RowY(r);
    const int32_t total = rec.scoreHistory[r][5];
    DrawFormatStringToHandle(ColumnX(0), y, recordsPalette[0], game.font18, "%.2f",
                             rec.balanceHistory[r][5]);
    DrawFormatStringToHandle(ColumnX(1), y, recordsPalette[1], game.font18, "%.2f",
                             rec.widthHistory[r][5]);
    DrawFormatStringToHandle(ColumnX(2), y, recordsPalette[2], game.font18, "%.2f",
                             rec.roundnessHistory[r][5]);
    // Integer division truncates toward zero and cannot overflow with a divisor of 5.
    DrawFormatStringToHandle(ColumnX(3), y, recordsPalette[3], game.font18, "%d",
                             static_cast<int>(total / 5));
    DrawFormatStringToHandle(ColumnX(4), y, recordsPalette[4], game.font18, "%d",
                             static_cast<int>(total));
  }

  // The bests: nothing under the average score.
  DrawFormatStringToHandle(ColumnX(0), kBestsRowY, recordsPalette[0], game.font18, "%.2f",
                           rec.bestBalance / 100.0);
  // Like the balance best above it, each percentage best is divided by 100.0 for display, so a
  // stored 9876 shows as 98.76.
  DrawFormatStringToHandle(ColumnX(1), kBestsRowY, recordsPalette[1], game.font18, "%.2f",
                           rec.bestWidth / 100.0);
  DrawFormatStringToHandle(ColumnX(2), kBestsRowY, recordsPalette[2], game.font18, "%.2f",
                           rec.bestRoundness / 100.0);
  DrawFormatStringToHandle(ColumnX(4), kBestsRowY, recordsPalette[4], game.font18, "%d",
                           static_cast<int>(rec.bestTotal));
}

void DrawMinuteTable() {
  DrawBox(0, 0, 640, 640, kColorGrey, TRUE);

  static const char* const kHeaders[6] = {"得点【易】", "回数【易】", "得点【中】",
                                          "回数【中】", "得点【難】", "回数【難】"};
  for (int k = 0; k < 6; ++k) {
    DrawStringToHandle(ColumnX(k), kHeaderY, kHeaders[k], recordsPalette[k], game.font18, 0,
                       FALSE);
  }

  // Each level keeps its own history: a screen row pairs unrelated runs.
  const SaveRecord& rec = saveRecord;
  // Thirty steps cover ten rows of three levels: i = 7 is row 2, level 1, in columns 2 and 3, with
  // the score before the count as in the headers.
  for (int i = 0; i < 30; ++i) {
    const int r = i / 3;
    const int level = i % 3;
    const int y = RowY(r);
    DrawFormatStringToHandle(ColumnX(2 * level), y, recordsPalette[2 * level], game.font18,
                             "%d", static_cast<int>(rec.minuteTotalHistory[r][level]));
    DrawFormatStringToHandle(ColumnX(2 * level + 1), y, recordsPalette[2 * level + 1],
                             game.font18, "%d",
                             static_cast<int>(rec.minuteCountHistory[r][level]));
  }

  // The best scores and then the best counts go on the bests row, under the same columns as their
  // histories.
  for (int level = 0; level < 3; ++level) {
    DrawFormatStringToHandle(ColumnX(2 * level), kBestsRowY, recordsPalette[2 * level],
                             game.font18, "%d", static_cast<int>(rec.bestMinuteTotal[level]));
  }
  for (int level = 0; level < 3; ++level) {
    DrawFormatStringToHandle(ColumnX(2 * level + 1), kBestsRowY, recordsPalette[2 * level + 1],
                             game.font18, "%d", static_cast<int>(rec.bestMinuteCount[level]));
  }
}
