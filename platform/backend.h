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

// What was drawn since the last present, kept by the core for the back ends
// that hold a copy of the picture they last presented: they need look only
// there. The core forgets it after every BackendFlip.
struct ScreenRect {
  int x = 0, y = 0, w = 0, h = 0;  // empty when w or h is 0
};
// Brings `to` (kScreenW x kScreenH pixels, `toStride` bytes per row), which
// holds the picture last presented, up to the back screen's current picture.
// Returns the smallest rectangle whose pixels changed.
ScreenRect UpdatePresentedCopy(uint32_t* to, int toStride);
// Counts the whole back screen as drawn: the next UpdatePresentedCopy copies
// all of it (for a copy that is new or was lost).
void MarkAllDrawn();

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
