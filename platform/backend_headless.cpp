// The headless back end: no window, never sleeps. Input comes from a script
// of mouse reads; flips are counted and the presented picture kept, so tests
// and the replay tool can look at exactly what a player would have seen.
#include <cairo.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "platform/backend.h"
#include "platform/headless.h"
#include "platform/kit.h"

namespace headless {
namespace {

// All headless state sits in one function-local static reached through S(), so it exists on first
// use whatever order static objects start in.
struct State {
  std::deque<InputLine> pending;  // the front line answers the next read
  InputLine current;              // the line of the latest read
  // reads counts mouse reads, flips presented frames, and waited the frames passed to
  // BackendWaitFrames; ResetCounters zeroes all three.
  long reads = 0;
  long flips = 0;
  long waited = 0;
  // Tightly packed at kScreenW * 4 bytes per row and black at first; each BackendFlip brings it up
  // to the back screen.
  std::vector<uint32_t> presented =
      std::vector<uint32_t>(static_cast<size_t>(platform::kScreenW) * platform::kScreenH, 0);
  std::vector<TextRecord> texts;
  std::vector<std::string> urls;
  // While a handler is null: the script's end exits with DefaultScriptEnd, and texts are appended
  // to `texts`.
  ScriptEndHandler onScriptEnd = nullptr;
  ReadHandler onRead = nullptr;
  TextHandler onText = nullptr;
};

State& S() {
  static State state;
  return state;
}

// stdout is flushed first so that what was printed before, such as opened addresses, comes out
// ahead of the message.
void DefaultScriptEnd(long read) {
  std::fflush(stdout);
  std::fprintf(stderr, "script ended at read %ld\n", read);
  std::exit(3);
}

// The surface wraps the given pixels in place; false for a null file name or when cairo cannot
// write the file.
bool SavePng(const uint32_t* pixels, int stride, const char* file) {
  if (!file) return false;
  cairo_surface_t* surface = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(pixels)), CAIRO_FORMAT_RGB24,
      platform::kScreenW, platform::kScreenH, stride);
  const bool ok = cairo_surface_write_to_png(surface, file) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  return ok;
}

// Reads one integer token from `p`; false when there is none or it does not
// fit [lo, hi].
bool ReadInt(const char*& p, long long lo, long long hi, long long* out) {
  while (*p == ' ' || *p == '\t') ++p;
  if (!*p) return false;
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(p, &end, 10);
  // end == p means no digits at all; a value outside [lo, hi] fails just as an overflowing one
  // does.
  if (end == p || errno == ERANGE || v < lo || v > hi) return false;
  // A token must end at a space, a tab or the string's end, so "12x" or "5,3" is rejected.
  if (*end && *end != ' ' && *end != '\t') return false;
  p = end;
  *out = v;
  return true;
}

}  // namespace

// All or nothing: `lines` is set only when every line parses. A trailing '\r' is dropped, and
// blank lines and lines starting with '#' are skipped.
bool ParseScript(const std::string& text, std::vector<InputLine>* lines, std::string* error) {
  std::vector<InputLine> parsed;
  size_t start = 0;
  long lineNumber = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') continue;

    const char* p = line.c_str();
    long long n = 0, x = 0, y = 0, b = 0, e = 0;
    // Example: "3 100 200 1 0" answers three reads at (100, 200) with the left button down and
    // Escape up.
    const bool ok = ReadInt(p, 0, 1'000'000'000'000LL, &n) &&
                    ReadInt(p, -2147483648LL, 2147483647LL, &x) &&
                    ReadInt(p, -2147483648LL, 2147483647LL, &y) && ReadInt(p, 0, 1, &b) &&
                    ReadInt(p, 0, 1, &e) && p[std::strspn(p, " \t")] == '\0';
    if (!ok) {
      if (error) {
        *error = "line " + std::to_string(lineNumber) + ": expected \"N X Y B E\" (N >= 0, " +
                 "X and Y integers, B and E 0 or 1), got \"" + line + "\"";
      }
      return false;
    }
    parsed.push_back(InputLine{static_cast<long>(n), static_cast<int>(x), static_cast<int>(y),
                               static_cast<int>(b), static_cast<int>(e)});
  }
  if (lines) *lines = std::move(parsed);
  return true;
}

// Replaces whatever was pending; the current line and the counters stay as they were.
void SetScript(const std::vector<InputLine>& lines) {
  S().pending.assign(lines.begin(), lines.end());
}

void AppendInput(long count, int x, int y, int button, int escape) {
  S().pending.push_back(InputLine{count, x, y, button, escape});
}

void SetScriptEndHandler(ScriptEndHandler handler) { S().onScriptEnd = handler; }
void SetReadHandler(ReadHandler handler) { S().onRead = handler; }

long MouseReads() { return S().reads; }
long Flips() { return S().flips; }
long WaitedFrames() { return S().waited; }

void ResetCounters() {
  S().reads = 0;
  S().flips = 0;
  S().waited = 0;
}

// Outside the screen reads as 0; the mask drops the top byte, which RGB24 leaves unused.
uint32_t PresentedPixel(int x, int y) {
  if (x < 0 || y < 0 || x >= platform::kScreenW || y >= platform::kScreenH) return 0;
  return S().presented[static_cast<size_t>(y) * platform::kScreenW + x] & 0xffffff;
}

uint32_t BackPixel(int x, int y) {
  if (x < 0 || y < 0 || x >= platform::kScreenW || y >= platform::kScreenH) return 0;
  const uint32_t* pixels = platform::BackScreenPixels();
  // The stride is in bytes; divided by 4 it gives pixels per row.
  return pixels[static_cast<size_t>(y) * (platform::BackScreenStride() / 4) + x] & 0xffffff;
}

bool SavePresentedPng(const char* file) {
  return SavePng(S().presented.data(), platform::kScreenW * 4, file);
}

bool SaveBackScreenPng(const char* file) {
  return SavePng(platform::BackScreenPixels(), platform::BackScreenStride(), file);
}

const std::vector<TextRecord>& Texts() { return S().texts; }
void ClearTexts() { S().texts.clear(); }
void SetTextHandler(TextHandler handler) { S().onText = handler; }

const std::vector<std::string>& OpenedUrls() { return S().urls; }

}  // namespace headless

namespace platform {

using headless::S;

bool BackendInit(const Settings&) { return true; }

void BackendEnd() {}

// Ignores the pixels passed in and never waits: the flip is only counted.
void BackendFlip(const uint32_t*, int) {
  // `presented` holds the last picture: only what was drawn since is copied.
  UpdatePresentedCopy(S().presented.data(), kScreenW * sizeof(uint32_t));
  ++S().flips;
}

void BackendWaitFrames(int frames) {
  if (frames > 0) S().waited += frames;
}

// Each read uses one unit of the front line's count. With "2 10 10 1 0" then "1 20 20 0 0", reads
// 1 and 2 hold the button at (10, 10), read 3 releases it at (20, 20), and read 4 calls the
// script-end handler.
int BackendMouseButtons() {
  auto& s = S();
  while (!s.pending.empty() && s.pending.front().count <= 0) s.pending.pop_front();
  const long read = s.reads + 1;
  if (s.pending.empty()) {
    (s.onScriptEnd ? s.onScriptEnd : headless::DefaultScriptEnd)(read);
    // A handler that returns anyway: the pointer stays, nothing is held.
    s.current.button = 0;
    s.current.escape = 0;
  } else {
    s.current = s.pending.front();
    if (--s.pending.front().count == 0) s.pending.pop_front();
  }
  // reads rises even after the script has ended, and onRead sees this read's number with `current`
  // already set.
  s.reads = read;
  if (s.onRead) s.onRead(read);
  return s.current.button ? MOUSE_INPUT_LEFT : 0;
}

void BackendMousePoint(int* x, int* y) {
  *x = S().current.x;
  *y = S().current.y;
}

int BackendKeyDown(int keyCode) {
  return keyCode == KEY_INPUT_ESCAPE && S().current.escape ? 1 : 0;
}

// Addresses are recorded and printed, never opened.
void BackendOpenUrl(const char* url) {
  S().urls.emplace_back(url);
  std::printf("open %s\n", url);
  std::fflush(stdout);
}

void BackendTextDrawn(int x, int y, unsigned int color, int pixelSize, const char* text) {
  // Stamped with the reads made so far, so each text can be matched to the input line before it.
  headless::TextRecord record{S().reads, x, y, color & 0xffffff, pixelSize, text};
  if (S().onText) {
    S().onText(record);
  } else {
    S().texts.push_back(std::move(record));
  }
}

}  // namespace platform
