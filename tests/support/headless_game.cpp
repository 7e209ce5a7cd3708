/*
 * Starts the headless game once per process; later calls return immediately.
 */
#include "support/headless_game.h"

#include "game/state.h"
#include "platform/kit.h"

void StartHeadlessGame() {
  static bool started = false;
  if (started) return;
  started = true;
  DxLib_Init();
  SetDrawScreen(DX_SCREEN_BACK);
  CreateFontHandles();
}
