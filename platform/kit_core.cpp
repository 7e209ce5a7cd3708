// The kit's settings, life cycle, flip, input and shell calls: everything
// that is the same on both back ends. The back end does the rest.
#include <cstring>

#include "platform/backend.h"
#include "platform/core.h"
#include "platform/kit.h"

namespace platform {

Settings& CurrentSettings() {
  static Settings settings;
  return settings;
}

namespace {
bool gInitialised = false;
}  // namespace

}  // namespace platform

using namespace platform;

int SetOutApplicationLogValidFlag(int) { return 0; }  // this kit writes no log

int SetMainWindowText(const char* text) {
  CurrentSettings().windowTitle = text ? text : "";
  return 0;
}

int SetGraphMode(int width, int height, int, int refreshRate) {
  // The back screen is always 640 x 640; the values are kept for the back end.
  CurrentSettings().width = width;
  CurrentSettings().height = height;
  CurrentSettings().refreshRate = refreshRate;
  return 0;
}

int ChangeWindowMode(int windowed) {
  CurrentSettings().windowed = windowed != 0;
  return 0;
}

int SetWaitVSyncFlag(int flag) {
  if (!gInitialised) CurrentSettings().waitVSync = flag != 0;
  return 0;
}

int SetMouseDispFlag(int flag) {
  CurrentSettings().mouseVisible = flag != 0;
  return 0;
}

int SetWindowUserCloseEnableFlag(int flag) {
  CurrentSettings().userCloseEnabled = flag != 0;
  return 0;
}

int SetWindowIconID(int id) {
  CurrentSettings().iconId = id;
  return 0;
}

int SetUseDirectInputFlag(int) { return 0; }  // input always comes from the window system

int DxLib_Init() {
  if (gInitialised) return 0;
  TextInit();
  ScreenInit();
  ForgetFrames();
  if (!BackendInit(CurrentSettings())) {
    TextEnd();
    ScreenEnd();
    return -1;
  }
  gInitialised = true;
  return 0;
}

int DxLib_End() {
  if (!gInitialised) return 0;
  ForgetFrames();
  BackendEnd();
  TextEnd();
  ScreenEnd();
  gInitialised = false;
  return 0;
}

int SetDrawScreen(int) { return 0; }  // the back screen is the only drawing target

int ScreenFlip() {
  const bool repeated = EndFrame();
  BackendFlip(ScreenPixels(), BackScreenStride());
  ForgetDrawn();
  StartFrame(repeated);
  PrepareOneFont();
  return 0;
}

int WaitVSync(int frames) {
  if (frames > 0) BackendWaitFrames(frames);
  return 0;
}

int GetMouseInput() { return BackendMouseButtons(); }

int GetMousePoint(int* x, int* y) {
  int px = 0, py = 0;
  BackendMousePoint(&px, &py);
  if (x) *x = px;
  if (y) *y = py;
  return 0;
}

int CheckHitKey(int keyCode) { return BackendKeyDown(keyCode) ? 1 : 0; }

long ShellExecuteA(void*, const char* operation, const char* file, const char*, const char*, int) {
  if (!operation || std::strcmp(operation, "open") != 0 || !file || !*file) return 2;
  BackendOpenUrl(file);
  return 42;  // above 32: the call was accepted
}
