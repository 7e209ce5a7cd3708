#include "game/menu.h"

#include <cmath>
#include <cstring>

#include "game/measurement.h"
#include "game/one_minute.h"
#include "game/practice.h"
#include "game/records.h"
#include "game/save_record.h"
#include "game/state.h"
#include "game/widgets.h"
#include "platform/kit.h"

namespace {

// The link shows the bare host; a click opens the products page on it.
constexpr const char* kMakerAddress = QUILLARO_MAKER_HOST;
constexpr const char* kMakerPage = QUILLARO_MAKER_HOST "/products/main.html";

// Tested and drawn in this order; mode = index + 1 when hovered.
constexpr RoundButton kMenuButtons[5] = {
    {230, 230, 75, "計測", &game.font40, 190, 210},
    {410, 230, 75, "１分", &game.font40, 370, 210},
    {230, 410, 75, "練習", &game.font40, 190, 390},
    {410, 410, 75, "記録", &game.font40, 370, 390},
    {560, 560, 50, "終了", &game.font32, 528, 544},
};

constexpr int8_t kModeQuit = 5;
constexpr int8_t kModeLink = 6;

// 2π + 0.03: the last angle that still gets a point, so the circle closes.
constexpr double kMenuCircleEnd = 6.3131853071795865;

}  // namespace

int WinMain(void*, void*, char*, int) {
  SetOutApplicationLogValidFlag(FALSE);
  SetMainWindowText("Quillaro Project");
  SetGraphMode(640, 640, 32, 60);
  ChangeWindowMode(TRUE);
  SetWaitVSyncFlag(TRUE);
  SetMouseDispFlag(TRUE);
  SetWindowUserCloseEnableFlag(FALSE);
  SetWindowIconID(103);
  SetUseDirectInputFlag(FALSE);
  if (DxLib_Init() == -1) return -1;
  SetDrawScreen(DX_SCREEN_BACK);
  CreateFontHandles();
  std::memset(&tally, 0, sizeof tally);
  LoadSaveRecord();
  DrawBox(0, 0, 640, 640, kColorGrey, TRUE);

  for (;;) {
    PlayTransition();
    DrawBox(0, 0, 640, 640, kColorGrey, TRUE);
    // Drawn once per menu entry; the growing circle later crosses it.
    DrawStringToHandle(40, 70, "クイプロジェクト", kColorWhite, game.font72, 0, FALSE);
    // The modes rely on these being cleared here.
    game.strokeNumber = 0;
    game.endFlag = 0;
    game.menuAngle = 0.0;
    game.menuLastX = 0.0f;
    game.menuLastY = 0.0f;
    UpdateMouse();

    for (;;) {
      DrawMenuFrame();
      ScreenFlip();
      UpdateMouse();
      if (game.pressFrames == 1) {
        // `mode` is still what the presented frame showed hovered, not what
        // lies under the pointer now.
        if (game.mode == kModeQuit) {
          game.quitFlag = 0xff;
          break;
        }
        if (game.mode == kModeLink) {
          ShellExecuteA(nullptr, "open", kMakerPage, nullptr, nullptr, SW_SHOWNORMAL);
          continue;
        }
        if (game.mode >= 1 && game.mode <= 4) break;
      }
      if (CheckHitKey(KEY_INPUT_ESCAPE) == 1) {
        game.quitFlag = 0xff;
        break;
      }
    }

    PlayTransition();
    if (game.quitFlag == 0xff) {
      DxLib_End();
      return 0;
    }
    switch (game.mode) {
      case 1: RunMeasurement(); break;
      case 2: RunOneMinute(); break;
      case 3: RunPractice(); break;
      case 4: RunRecords(); break;
      default: break;
    }
  }
}

void DrawMenuFrame() {
  if (game.menuAngle <= kMenuCircleEnd) {
    const float x = static_cast<float>(((std::sin(game.menuAngle) * 640.0) / 5.0) * 2 + 320.0);
    const float y = static_cast<float>(((std::cos(game.menuAngle) * 640.0) / 5.0) * 2 + 320.0);
    if (game.menuLastX > 0.0) DrawLineAA(game.menuLastX, game.menuLastY, x, y, kColorWhite, 2.0f);
    game.menuLastX = x;
    game.menuLastY = y;
    game.menuAngle = game.menuAngle + 0.03;
  }
  DrawBox(150, 150, 490, 490, kColorGrey, TRUE);
  DrawCircle(560, 560, 55, kColorGrey, TRUE, 1);

  game.mode = 0;
  for (int index = 0; index < 5; ++index) {
    const RoundButton& button = kMenuButtons[index];
    const bool hovered = RoundButtonHovered(button);
    if (hovered) game.mode = static_cast<int8_t>(index + 1);
    DrawRoundButton(button, hovered, false);
  }

  // Nothing clears the link's area: the text is drawn again every frame.
  DrawStringToHandle(5, 620, kMakerAddress, kColorWhite, game.fontVerdana18, 0, FALSE);
  // A fixed area, whatever the text's width.
  if (game.mouseX < 220 && game.mouseY > 620) game.mode = kModeLink;
}
