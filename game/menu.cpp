#include "game/menu.h"

#include "game/state.h"
#include "platform/kit.h"

// Stand-in until the menu is built: a grey screen with the title; a click
// anywhere or Escape ends the program with 0.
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
  DrawBox(0, 0, 640, 640, kColorGrey, TRUE);
  DrawStringToHandle(40, 70, "クイプロジェクト", kColorWhite, game.font72, 0, FALSE);
  for (;;) {
    ScreenFlip();
    int down = GetMouseInput() & MOUSE_INPUT_LEFT;
    if (down || CheckHitKey(KEY_INPUT_ESCAPE) == 1) break;
  }
  DxLib_End();
  return 0;
}

void DrawMenuFrame() {}
