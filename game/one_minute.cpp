#include "game/one_minute.h"

// Until the mode is built, its menu button leads straight back to the menu.
void RunOneMinute() {}
void ChooseLevel() {}
