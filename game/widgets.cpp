#include "game/widgets.h"

#include <cmath>
#include <cstdint>

#include "game/state.h"
#include "platform/kit.h"

void UpdateMouse() {
  if (GetMouseInput() & MOUSE_INPUT_LEFT) {
    // Stops counting after a year or more held: wrapping round would be
    // undefined, and must never read as a fresh click (1).
    if (game.pressFrames < INT32_MAX) game.pressFrames = game.pressFrames + 1;
  } else {
    game.pressFrames = 0;
  }
  GetMousePoint(&game.mouseX, &game.mouseY);
}

bool RoundButtonHovered(const RoundButton& button) {
  // Differences in 64 bits: the same as 32 bits for any real pointer, and no
  // overflow for the extreme positions a script can give.
  const int64_t dy = static_cast<int64_t>(button.y) - game.mouseY;
  const int64_t dx = static_cast<int64_t>(button.x) - game.mouseX;
  const double distance =
      std::sqrt(std::pow(static_cast<double>(dy), 2.0) + std::pow(static_cast<double>(dx), 2.0));
  return static_cast<double>(button.radius) > distance;
}

void DrawRoundButton(const RoundButton& button, bool hovered, bool selected) {
  DrawCircleAA(static_cast<float>(button.x), static_cast<float>(button.y),
               static_cast<float>(button.radius), 100, kColorWhite, hovered ? TRUE : FALSE, 1.0f);
  const unsigned int labelColor = selected ? kColorSelected : hovered ? kColorGrey : kColorWhite;
  DrawStringToHandle(button.labelX, button.labelY, button.label, labelColor, *button.font, 0,
                     FALSE);
}

void WaitOkButton(const char* label) {
  const RoundButton ok = {320, 540, 75, label, &game.font40, 280, 520};
  for (;;) {
    UpdateMouse();
    const bool hovered = RoundButtonHovered(ok);
    // One pixel wider than the button: erases last frame's anti-aliased rim.
    DrawCircle(320, 540, 77, kColorGrey, TRUE, 1);
    DrawRoundButton(ok, hovered, false);
    // The click's frame stays on the back screen unpresented; the caller's
    // transition draws over it.
    if (game.pressFrames == 1 && hovered) return;
    ScreenFlip();
  }
}

void UpdateBackButton() {
  const RoundButton back = {570, 570, 50, "戻る", &game.font32, 538, 554};
  const bool hovered = RoundButtonHovered(back);
  DrawCircleAA(570.0f, 570.0f, 51.0f, 100, kColorGrey, TRUE, 1.0f);
  DrawRoundButton(back, hovered, false);
  if (hovered && game.pressFrames == 1) game.endFlag = 1;
}

void PlayTransition() {
  int32_t radius = 0;
  for (;;) {
    DrawCircle(kCentreX, kCentreY, radius, kColorWhite, TRUE, 1);
    if (radius > 320) DrawCircle(kCentreX, kCentreY, radius - 320, kColorGrey, TRUE, 1);
    radius = radius + 15;
    if (static_cast<double>(radius) > 800.0) return;
    ScreenFlip();
  }
}
