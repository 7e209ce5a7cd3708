// Practice mode: free strokes with a chosen size, guide and result display.
#pragma once

void RunPractice();
void ChoosePracticeSettings();
