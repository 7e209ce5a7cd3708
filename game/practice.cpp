#include "game/practice.h"

// Until the mode is built, its menu button leads straight back to the menu.
void RunPractice() {}
void ChoosePracticeSettings() {}
