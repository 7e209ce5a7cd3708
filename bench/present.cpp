// Presenting in the real window: ScreenFlip on the SDL back end without the
// frame pacing, so only the work of presenting is timed. Needs a display
// (tools/bench.sh starts a private Xvfb). The menu's picture is on the back
// screen; "changed" repaints the whole screen between presents, "unchanged"
// draws nothing between them.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "game/menu.h"
#include "game/state.h"
#include "platform/kit.h"

namespace {

bool StartWindow() {
  static int result = 1;
  if (result == 1) {
    SetMainWindowText("Quillaro Project");
    SetGraphMode(640, 640, 32, 60);
    ChangeWindowMode(TRUE);
    SetWaitVSyncFlag(FALSE);  // no pacing: the present alone
    result = DxLib_Init();
    if (result == 0) {
      SetDrawScreen(DX_SCREEN_BACK);
      CreateFontHandles();
      DrawBox(0, 0, 640, 640, kColorGrey, TRUE);
      DrawStringToHandle(40, 70, "クイプロジェクト", kColorWhite, game.font72, 0, FALSE);
      game.menuAngle = 7.0;
      DrawMenuFrame();
      ScreenFlip();
    }
  }
  return result == 0;
}

void Present(benchmark::State& state) {
  if (!StartWindow()) {
    state.SkipWithError("no window (is DISPLAY set?)");
    return;
  }
  const bool changed = state.range(0) != 0;
  unsigned int shade = 0;
  for (auto _ : state) {
    if (changed) {
      state.PauseTiming();
      shade ^= 0x010101;
      DrawBox(0, 0, 640, 640, kColorGrey ^ shade, TRUE);
      state.ResumeTiming();
    }
    ScreenFlip();
  }
}
BENCHMARK(Present)->Name("Present/changed")->Arg(1)->MeasureProcessCPUTime();
BENCHMARK(Present)->Name("Present/unchanged")->Arg(0)->MeasureProcessCPUTime();

}  // namespace

BENCHMARK_MAIN();
