// Inside the shared drawing core: what kit_core.cpp, screen.cpp and text.cpp
// share with each other. Neither the game nor the back ends include it.
#pragma once

#include <cairo.h>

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

// Anti-aliased circles drawn again reuse their first rasterisation (on by
// default); off, every circle is rasterised afresh, for comparing the two.
void SetCircleCacheEnabled(bool on);

// Loads the project's fonts.conf beside the executable (once).
void TextInit();
// Releases every font handle and its cached layouts.
void TextEnd();

}  // namespace platform
