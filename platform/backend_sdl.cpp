// The window back end: an SDL2 window showing the back screen at one pixel
// per pixel, the mouse and Escape as the window system sees them, and a pacer
// that holds the game to its refresh rate (60 presented frames a second)
// whatever the display does.
#define SDL_MAIN_HANDLED
#include <SDL.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/icon.h"
#include "platform/kit.h"

extern char** environ;

namespace platform {
namespace {

constexpr int kIconResourceId = 103;
constexpr int64_t kNsPerSecond = 1000000000;
// Further behind the schedule than this (a stall, a paused window), the pacer
// starts afresh instead of rushing frames out to catch up.
constexpr int64_t kStallNs = kNsPerSecond / 10;

SDL_Window* window = nullptr;
int framesPerSecond = 60;
bool pacedFlips = true;
bool everFocused = false;  // without a window manager focus may never come
bool presentedOnce = false;
// The window surface that holds the picture last presented; null when none
// does (not yet, or the surface was replaced or lost).
SDL_Surface* presentedSurface = nullptr;

// Where SDL can give no window surface (it knows no pixel format for a 30-bit
// screen), a renderer converts the back screen from a streaming texture.
SDL_Renderer* renderer = nullptr;
SDL_Texture* texture = nullptr;
std::vector<uint32_t> textureCopy;  // the texture's pixels, to find what changed
bool textureHolds = false;          // textureCopy is the picture in the texture
bool rendererShown = false;         // the window shows that picture

// Frame boundaries lie at epochNs + k / framesPerSecond: computed from the
// frame count, so rounding never accumulates into drift.
int64_t epochNs = 0;
int64_t frameIndex = 0;
bool pacerRunning = false;

int pointerX = 0;
int pointerY = 0;

std::vector<pid_t> openers;  // xdg-open processes not yet reaped
// XCOMPOSEFILE is ours, set for the game's own input method only: the browser
// gets the player's environment without it.
bool composeFileOurs = false;

// Diagnostic only: QUILLARO_FLIP_LOG=path writes one line per presented
// frame, "monotonic realtime" in seconds, for tools/measure-pacing.sh.
FILE* flipLog = nullptr;

int64_t NowNs(clockid_t clock = CLOCK_MONOTONIC) {
  timespec ts;
  clock_gettime(clock, &ts);
  return int64_t(ts.tv_sec) * kNsPerSecond + ts.tv_nsec;
}

void SleepUntil(int64_t ns) {
  timespec ts;
  ts.tv_sec = time_t(ns / kNsPerSecond);
  ts.tv_nsec = long(ns % kNsPerSecond);
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
  }
}

// Sleeps to the next frame boundary of the schedule.
void WaitFrameBoundary() {
  int64_t now = NowNs();
  if (!pacerRunning) {
    epochNs = now;
    frameIndex = 0;
    pacerRunning = true;
  }
  ++frameIndex;
  int64_t deadline = epochNs + frameIndex * kNsPerSecond / framesPerSecond;
  if (now > deadline + kStallNs) {
    epochNs = now;
    frameIndex = 0;
    return;
  }
  SleepUntil(deadline);
}

void ReapOpeners() {
  std::erase_if(openers, [](pid_t pid) {
    int status;
    pid_t done = waitpid(pid, &status, WNOHANG);
    return done == pid || (done == -1 && errno == ECHILD);
  });
}

// The renderer's back buffer is not kept between presents: the whole
// texture is drawn each time.
void ShowTexture() {
  const SDL_Rect whole{0, 0, kScreenW, kScreenH};
  SDL_RenderClear(renderer);
  SDL_RenderCopy(renderer, texture, nullptr, &whole);
  SDL_RenderPresent(renderer);
  rendererShown = true;
}

void HandleEvent(const SDL_Event& event) {
  if (event.type != SDL_WINDOWEVENT) return;
  switch (event.window.event) {
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      everFocused = true;
      break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      presentedSurface = nullptr;  // the next present sends the whole picture
      rendererShown = false;
      break;
    case SDL_WINDOWEVENT_EXPOSED:
      // The window surface (or the texture) still holds the last picture: show
      // it again, so a paused window that was covered does not stay blank.
      if (renderer != nullptr) {
        rendererShown = false;
        if (textureHolds) ShowTexture();
      } else if (presentedOnce) {
        SDL_UpdateWindowSurface(window);
      }
      break;
    default:
      break;
  }
  // SDL_QUIT and SDL_WINDOWEVENT_CLOSE (the close box, Alt+F4) are dropped:
  // the game ends only from its menu.
}

void PumpEvents() {
  SDL_Event event;
  while (SDL_PollEvent(&event)) HandleEvent(event);
  if (!openers.empty()) ReapOpeners();
}

bool Inactive() {
  Uint32 flags = SDL_GetWindowFlags(window);
  if (flags & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) return true;
  return everFocused && !(flags & SDL_WINDOW_INPUT_FOCUS);
}

// Processes the window's events; while the window is minimised or has lost
// the focus, waits here (sleeping in the event wait) until it is active again.
void ProcessEventsAndWaitWhileInactive() {
  PumpEvents();
  if (!Inactive()) return;
  while (Inactive()) {
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, 100)) HandleEvent(event);
    PumpEvents();
  }
  pacerRunning = false;  // the pause is no frame to catch up on
}

// Copies the whole back screen into the surface (converting its pixels if
// the surface's format differs).
void CopyAll(SDL_Surface* surface, const uint32_t* pixels, int stride) {
  int w = std::min(surface->w, kScreenW);
  int h = std::min(surface->h, kScreenH);
  // cairo's RGB24 is SDL's RGB888: a plain copy, unless the surface differs.
  if (surface->format->format == SDL_PIXELFORMAT_RGB888) {
    const auto* src = reinterpret_cast<const uint8_t*>(pixels);
    auto* dst = static_cast<uint8_t*>(surface->pixels);
    for (int y = 0; y < h; ++y) {
      std::memcpy(dst + size_t(y) * surface->pitch, src + size_t(y) * stride, size_t(w) * 4);
    }
  } else {
    SDL_ConvertPixels(w, h, SDL_PIXELFORMAT_RGB888, pixels, stride, surface->format->format,
                      surface->pixels, surface->pitch);
  }
}

// As Present, through the renderer: only the changed rectangle goes to the
// texture, and an unchanged picture is not presented again.
void PresentTexture(const uint32_t* pixels, int stride) {
  ScreenRect changed{0, 0, kScreenW, kScreenH};
  if (textureHolds) {
    changed = UpdatePresentedCopy(textureCopy.data(), kScreenW * sizeof(uint32_t));
  } else {
    for (int y = 0; y < kScreenH; ++y) {
      std::memcpy(textureCopy.data() + size_t(y) * kScreenW,
                  reinterpret_cast<const uint8_t*>(pixels) + size_t(y) * stride,
                  kScreenW * sizeof(uint32_t));
    }
  }
  if (changed.w > 0 && changed.h > 0) {
    const SDL_Rect rect{changed.x, changed.y, changed.w, changed.h};
    if (SDL_UpdateTexture(texture, &rect,
                          textureCopy.data() + size_t(changed.y) * kScreenW + changed.x,
                          kScreenW * sizeof(uint32_t)) != 0) {
      textureHolds = false;
      return;
    }
    textureHolds = true;
    rendererShown = false;
  }
  if (!rendererShown) ShowTexture();
  presentedOnce = true;
}

bool OpenRenderer() {
  renderer = SDL_CreateRenderer(window, -1, 0);
  if (renderer == nullptr) return false;
  texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                              kScreenW, kScreenH);
  if (texture == nullptr) {
    SDL_DestroyRenderer(renderer);
    renderer = nullptr;
    return false;
  }
  textureCopy.assign(size_t(kScreenW) * kScreenH, 0);
  textureHolds = false;
  rendererShown = false;
  return true;
}

void Present(const uint32_t* pixels, int stride) {
  if (renderer != nullptr) {
    PresentTexture(pixels, stride);
    return;
  }
  SDL_Surface* surface = SDL_GetWindowSurface(window);
  if (surface == nullptr) {
    presentedSurface = nullptr;
    return;
  }
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) {
    presentedSurface = nullptr;
    return;
  }
  // Once the surface holds the picture presented last, only what was drawn
  // since is compared and copied, and only what changed is sent to the
  // display: an idle screen that redraws the same picture sends nothing.
  const bool plain = surface->format->format == SDL_PIXELFORMAT_RGB888 &&
                     surface->w == kScreenW && surface->h == kScreenH;
  if (plain && surface == presentedSurface) {
    const ScreenRect changed = UpdatePresentedCopy(static_cast<uint32_t*>(surface->pixels),
                                                   surface->pitch);
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    if (changed.w > 0 && changed.h > 0) {
      const SDL_Rect rect{changed.x, changed.y, changed.w, changed.h};
      SDL_UpdateWindowSurfaceRects(window, &rect, 1);
    }
  } else {
    CopyAll(surface, pixels, stride);
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    SDL_UpdateWindowSurface(window);
  }
  presentedSurface = plain ? surface : nullptr;
  presentedOnce = true;
}

void LogFlip() {
  if (flipLog == nullptr) return;
  int64_t mono = NowNs(CLOCK_MONOTONIC);
  int64_t real = NowNs(CLOCK_REALTIME);
  std::fprintf(flipLog, "%lld.%09lld %lld.%09lld\n", (long long)(mono / kNsPerSecond),
               (long long)(mono % kNsPerSecond), (long long)(real / kNsPerSecond),
               (long long)(real % kNsPerSecond));
}

void SetIcon() {
  SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(
      const_cast<uint32_t*>(kIconPixels), kIconSize, kIconSize, 32, kIconSize * 4,
      SDL_PIXELFORMAT_ARGB8888);
  if (icon == nullptr) return;
  SDL_SetWindowIcon(window, icon);
  SDL_FreeSurface(icon);
}

// The pointer in window pixels, from the global state: it stays right
// outside the window, where the window's own mouse state goes stale.
Uint32 ReadPointer() {
  int gx = 0, gy = 0, wx = 0, wy = 0;
  Uint32 buttons = SDL_GetGlobalMouseState(&gx, &gy);
  SDL_GetWindowPosition(window, &wx, &wy);
  pointerX = gx - wx;
  pointerY = gy - wy;
  return buttons;
}

}  // namespace

bool BackendInit(const Settings& settings) {
  // Let SIGINT and SIGTERM end the process: a quit event would be swallowed.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // The window surface is a plain copy; SDL's renderers cost far more, so
  // none may stand in behind SDL_GetWindowSurface. Where no surface can be
  // had, the game opens a renderer itself (this hint does not steer that).
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  // Only a desktop's window will do: without a display SDL would otherwise
  // fall back to its invisible offscreen driver. SDL_VIDEODRIVER still wins.
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,wayland");
  // The game reads no text, only Escape and the mouse; X's input method would
  // otherwise parse the locale's whole compose table (thousands of lines) at
  // start-up. A compose file of the player's own choosing is left alone.
  composeFileOurs = std::getenv("XCOMPOSEFILE") == nullptr;
  setenv("XCOMPOSEFILE", "/dev/null", 0);
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "quillaro: no window: %s\n", SDL_GetError());
    return false;
  }
  window = SDL_CreateWindow(settings.windowTitle.c_str(), SDL_WINDOWPOS_CENTERED,
                            SDL_WINDOWPOS_CENTERED, settings.width, settings.height,
                            SDL_WINDOW_HIDDEN);
  if (window == nullptr) {
    std::fprintf(stderr, "quillaro: no window: %s\n", SDL_GetError());
    SDL_Quit();
    return false;
  }
  if (settings.iconId == kIconResourceId) SetIcon();
  SDL_ShowCursor(settings.mouseVisible ? SDL_ENABLE : SDL_DISABLE);
  SDL_StopTextInput();
  SDL_EventState(SDL_MOUSEMOTION, SDL_IGNORE);
  // Decided before the window is shown: a renderer may have to make the
  // window anew.
  if (SDL_GetWindowSurface(window) == nullptr) {
    const std::string surfaceError = SDL_GetError();
    if (!OpenRenderer()) {
      std::fprintf(stderr, "quillaro: no window surface: %s\n", surfaceError.c_str());
      SDL_DestroyWindow(window);
      window = nullptr;
      SDL_Quit();
      return false;
    }
  }
  SDL_ShowWindow(window);

  framesPerSecond = settings.refreshRate > 0 ? settings.refreshRate : 60;
  pacedFlips = settings.waitVSync;
  everFocused = false;
  presentedOnce = false;
  presentedSurface = nullptr;
  pacerRunning = false;
  pointerX = pointerY = 0;
  if (const char* path = std::getenv("QUILLARO_FLIP_LOG"); path != nullptr && *path != '\0') {
    flipLog = std::fopen(path, "we");
    if (flipLog != nullptr) setvbuf(flipLog, nullptr, _IOLBF, 0);
  }
  PumpEvents();
  return true;
}

void BackendEnd() {
  if (flipLog != nullptr) {
    std::fclose(flipLog);
    flipLog = nullptr;
  }
  if (renderer != nullptr) {
    SDL_DestroyTexture(texture);
    SDL_DestroyRenderer(renderer);
    texture = nullptr;
    renderer = nullptr;
  }
  if (window != nullptr) {
    SDL_DestroyWindow(window);
    window = nullptr;
    SDL_Quit();
  }
  ReapOpeners();
}

void BackendFlip(const uint32_t* pixels, int stride) {
  if (window == nullptr) return;
  ProcessEventsAndWaitWhileInactive();
  Present(pixels, stride);
  LogFlip();
  if (pacedFlips) WaitFrameBoundary();
}

void BackendWaitFrames(int frames) {
  if (window == nullptr) return;
  for (int i = 0; i < frames; ++i) {
    ProcessEventsAndWaitWhileInactive();
    WaitFrameBoundary();
  }
}

int BackendMouseButtons() {
  if (window == nullptr) return 0;
  ProcessEventsAndWaitWhileInactive();
  return (ReadPointer() & SDL_BUTTON_LMASK) ? MOUSE_INPUT_LEFT : 0;
}

void BackendMousePoint(int* x, int* y) {
  if (window != nullptr) {
    ProcessEventsAndWaitWhileInactive();
    ReadPointer();
  }
  if (x != nullptr) *x = pointerX;
  if (y != nullptr) *y = pointerY;
}

int BackendKeyDown(int keyCode) {
  if (window == nullptr || keyCode != KEY_INPUT_ESCAPE) return 0;
  ProcessEventsAndWaitWhileInactive();
  return SDL_GetKeyboardState(nullptr)[SDL_SCANCODE_ESCAPE] ? 1 : 0;
}

void BackendOpenUrl(const char* url) {
  if (url == nullptr) return;
  if (!openers.empty()) ReapOpeners();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  // Its own session: the browser outlives the game and is no part of its
  // terminal's process group.
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);
  char program[] = "xdg-open";
  char* argv[] = {program, const_cast<char*>(url), nullptr};
  std::vector<char*> env;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (!composeFileOurs || std::strncmp(*entry, "XCOMPOSEFILE=", 13) != 0) env.push_back(*entry);
  }
  env.push_back(nullptr);
  pid_t pid = 0;
  // Reaped without waiting by the event processing of later frames.
  if (posix_spawnp(&pid, program, &actions, &attributes, argv, env.data()) == 0) {
    openers.push_back(pid);
  }
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
}

void BackendTextDrawn(int, int, unsigned int, int, const char*) {}

}  // namespace platform
