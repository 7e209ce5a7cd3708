// The stroke result screen and the shadowed result text shared by end screens.
#pragma once

#include <cstdint>

struct ResultLine {
  const char* text;     // already formatted
  int32_t font;         // font handle
  bool ownColor;        // true: `color` in every pass; false: the pass colour
  unsigned int color;
};

void ShowStrokeResult();
void DimScreen();
void DrawResultText(const char* title, const ResultLine* lines, int lineCount);
