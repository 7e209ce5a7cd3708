// The headless back end's controls, for the replay tool and the tests: scripted
// input, counters, the presented picture, the texts drawn and PNG output.
// It has no window and never sleeps.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace headless {

// One script line: the next `count` mouse reads see the pointer at (x, y),
// the left button down when `button` is 1 and Escape held when `escape` is 1.
struct InputLine {
  long count = 0;
  int x = 0;
  int y = 0;
  int button = 0;
  int escape = 0;
};

// Parses a script (blank lines and lines starting with '#' ignored; every
// other line is five integers "N X Y B E"). On a malformed line returns false
// and sets `error` to a message naming the line number.
bool ParseScript(const std::string& text, std::vector<InputLine>* lines, std::string* error);

// Replaces the pending input with `lines` (reads already made stay counted).
void SetScript(const std::vector<InputLine>& lines);
// Appends one line to the pending input.
void AppendInput(long count, int x, int y, int button, int escape);

// Called when a mouse read finds the script used up, with the number of that
// read (counted from 1). The default prints "script ended at read K" on stderr
// and exits with 3. The handler must not return.
using ScriptEndHandler = void (*)(long read);
void SetScriptEndHandler(ScriptEndHandler handler);

// Called after every mouse read, with its number (counted from 1).
using ReadHandler = void (*)(long read);
void SetReadHandler(ReadHandler handler);

// Counters since start (or since ResetCounters).
long MouseReads();
long Flips();            // ScreenFlip calls (presented frames)
long WaitedFrames();     // frame periods waited by WaitVSync
void ResetCounters();

// The picture last presented by ScreenFlip (all 0 before the first flip) and
// the back screen, each 640 x 640 pixels 0x00RRGGBB.
uint32_t PresentedPixel(int x, int y);
uint32_t BackPixel(int x, int y);
bool SavePresentedPng(const char* file);
bool SaveBackScreenPng(const char* file);

// Every text drawn through DrawStringToHandle / DrawFormatStringToHandle.
struct TextRecord {
  long read = 0;        // mouse reads made before it was drawn
  int x = 0;
  int y = 0;
  unsigned int color = 0;
  int size = 0;         // the font handle's pixel size
  std::string text;     // as drawn, after formatting
};
// The texts kept so far; only kept while no text handler is set.
const std::vector<TextRecord>& Texts();
void ClearTexts();

// Called for every text drawn instead of keeping it in Texts(), so that a
// long run's memory stays flat; nullptr (the default) keeps them again.
using TextHandler = void (*)(const TextRecord& text);
void SetTextHandler(TextHandler handler);

// Every address passed to ShellExecuteA, in order.
const std::vector<std::string>& OpenedUrls();

}  // namespace headless
