// Mouse state, the round button, and the widgets every screen shares.
#pragma once

#include <cstdint>

// Refreshes pressFrames, then mouseX and mouseY.
void UpdateMouse();

// A labelled circular button; screens keep them in constant tables.
struct RoundButton {
  int x;               // centre
  int y;
  int radius;
  const char* label;
  const int32_t* font; // the GameState font field of the label
  int labelX;          // top-left of the label
  int labelY;
};

// Hovered when the radius is strictly greater than the pointer's distance.
bool RoundButtonHovered(const RoundButton& button);
// Disc when hovered, ring otherwise; label pink when selected, grey when
// hovered, white otherwise.
void DrawRoundButton(const RoundButton& button, bool hovered, bool selected);

// The OK button at (320, 540): presented every frame until it is clicked.
void WaitOkButton(const char* label);
// The practice back button at (570, 570); sets endFlag on a click.
void UpdateBackButton();
// The circle wipe: 53 presented frames, leaves the back screen all grey.
void PlayTransition();
