#include "game/widgets.h"

void UpdateMouse() {}
bool RoundButtonHovered(const RoundButton&) { return false; }
void DrawRoundButton(const RoundButton&, bool, bool) {}
void WaitOkButton(const char*) {}
void UpdateBackButton() {}
void PlayTransition() {}
