// One-minute mode: as many circles as possible through a double ring.
#pragma once

void RunOneMinute();
void ChooseLevel();
