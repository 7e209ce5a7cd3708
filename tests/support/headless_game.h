// The game started on the headless back end, in this process: for the tests
// and the frame benchmarks.
#pragma once

// Initialises the headless platform once per process, selects the back
// screen and creates the game's fonts, as start-up does.
void StartHeadlessGame();
