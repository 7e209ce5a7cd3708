// Inside the platform: what the shared drawing core (back screen, shapes,
// text, settings) needs from a back end. Two back ends implement it: the SDL
// window (backend_sdl.cpp) and the headless one (backend_headless.cpp).
// The game never sees this header.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

constexpr int kScreenW = 640;
constexpr int kScreenH = 640;

// Settings recorded by the Set... calls made before DxLib_Init.
struct Settings {
  std::string windowTitle;
  int width = kScreenW;
  int height = kScreenH;
  int refreshRate = 60;
  bool windowed = true;
  bool waitVSync = false;
  bool mouseVisible = true;
  bool userCloseEnabled = true;
  int iconId = 0;
};
Settings& CurrentSettings();

// The back screen, owned by the core: kScreenW x kScreenH pixels 0x00RRGGBB,
// `stride` bytes per row (cairo's CAIRO_FORMAT_RGB24 image surface).
const uint32_t* BackScreenPixels();
int BackScreenStride();

// ---- Implemented by each back end ----

// Opens the window (or the headless stand-in). false when that is impossible.
bool BackendInit(const Settings& settings);
void BackendEnd();
// Presents the back screen, then waits until the next frame boundary.
void BackendFlip(const uint32_t* pixels, int stride);
// Waits `frames` frame periods without presenting.
void BackendWaitFrames(int frames);
// One mouse read: the button mask (bit 0 = left) at this moment.
int BackendMouseButtons();
// Pointer of the latest BackendMouseButtons, relative to the window.
void BackendMousePoint(int* x, int* y);
// 1 while the key is down (only KEY_INPUT_ESCAPE is asked for).
int BackendKeyDown(int keyCode);
// Opens a web address in the desktop's browser, without waiting.
void BackendOpenUrl(const char* url);
// Called for every text drawn, after formatting (the headless back end logs it).
void BackendTextDrawn(int x, int y, unsigned int color, int pixelSize, const char* text);

}  // namespace platform
