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

// Loads the project's fonts.conf beside the executable (once).
void TextInit();
// Releases every font handle and its cached layouts.
void TextEnd();

}  // namespace platform
