// Inside the shared drawing core: what kit_core.cpp, screen.cpp and text.cpp
// share with each other. Neither the game nor the back ends include it.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <string>

namespace platform {

// Creates the back screen (all 0) if it does not exist yet.
void ScreenInit();
// Ends drawing: opaque again. The back screen keeps its last picture.
void ScreenEnd();

// The cairo context on the back screen, with the blend mode's alpha to use
// for every cairo drawing (1.0 when opaque). Never null after ScreenInit.
cairo_t* BackContext();
double BlendAlpha();
// Makes sure an error of an earlier cairo call does not block later drawing.
void CheckContext();
// Records that the rectangle x1 <= x <= x2, y1 <= y <= y2 (clipped to the
// screen, any values) may have been drawn on since the last present.
void MarkDrawn(long long x1, long long y1, long long x2, long long y2);
// The same for a box given in floating point (drawn shapes' extents).
void MarkDrawnExtent(double x1, double y1, double x2, double y2);
// Called by ScreenFlip once the back end has presented.
void ForgetDrawn();

// ---- Repeated frames (repeat.cpp) ----

// One drawing call with its arguments, as a frame's calls are kept.
struct DrawCall {
  enum class Kind : uint8_t { kBox, kCircle, kCircleAA, kLineAA, kText, kBlend };
  Kind kind = Kind::kBox;
  uint32_t color = 0;
  int32_t n[5] = {};  // the integer arguments, in order
  float f[5] = {};    // the floating-point arguments, in order
  std::string text{};  // a text as drawn, after formatting
  bool operator==(const DrawCall& o) const;  // floats bit for bit
};
// Every drawing call goes through here: drawn now, or held back when it
// repeats the last frame, which changed nothing.
void Submit(DrawCall&& call);
// Draws the calls held back so far: before anything reads the back screen.
void DrawHeldBack();
// Draws a call now (without asking Submit again).
void Perform(const DrawCall& call);
// ScreenFlip, before presenting: true when the frame repeated the last one
// to its end (nothing was drawn, and the picture is as it was).
bool EndFrame();
// ScreenFlip, after presenting.
void StartFrame(bool repeated);
// What the present found, reported by UpdatePresentedCopy.
enum class FlipOutcome { kUnknown, kUnchanged, kChanged };
void NoteFlipOutcome(FlipOutcome outcome);
// Draws what is held back and starts afresh (the kit ends, or is tested).
void ForgetFrames();
// On by default; off, every call is drawn at once, for comparing the two.
void SetFrameRepeatEnabled(bool on);
// The blend mode's alpha now (255: opaque).
int CurrentBlend();

// Anti-aliased circles drawn again reuse their first rasterisation (on by
// default); off, every circle is rasterised afresh, for comparing the two.
void SetCircleCacheEnabled(bool on);

// The back screen's pixels as they are, calls held back or not (ScreenFlip
// of a repeated frame).
const uint32_t* ScreenPixels();

// Draws a text now: DrawStringToHandle less the text log and the holding back.
int DrawTextNow(int x, int y, const char* text, unsigned int color, int handle);

// Loads the project's fonts.conf beside the executable (once).
void TextInit();
// Releases every font handle and its cached layouts.
void TextEnd();
// One step of the work a new font handle needs (measuring it, rasterising
// the glyphs of numbers), if any is left: ScreenFlip, after presenting, in
// the frame's slack.
void PrepareOneFont();

}  // namespace platform
