// The game's process entry on the window back end: the game's own entry
// point does everything, and its result is the exit code.
#include "platform/kit.h"

int main() { return WinMain(nullptr, nullptr, nullptr, SW_SHOWNORMAL); }
