#include "game/result_screen.h"

void ShowStrokeResult() {}
void DimScreen() {}
void DrawResultText(const char*, const ResultLine*, int) {}
