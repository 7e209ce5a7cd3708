/*
 * Defines the one shared game state and measurement tally, and fills the state's five font fields
 * with handles of anti-aliased fonts.
 */
#include "game/state.h"

#include "platform/kit.h"

GameState game;
MeasurementTally tally;

namespace {
constexpr const char* kBrushFace = "HG正楷書体-PRO";
constexpr const char* kLinkFace = "Verdana";

int CreateAntialiasedFont(const char* face, int size) {
  return CreateFontToHandle(face, size, 0, DX_FONTTYPE_ANTIALIASING, -1, -1, FALSE, -1);
}
}  // namespace

void CreateFontHandles() {
  // Round buttons keep pointers to these fields, so they draw with whatever handle the field holds
  // at draw time.
  game.font72 = CreateAntialiasedFont(kBrushFace, 72);
  game.font40 = CreateAntialiasedFont(kBrushFace, 40);
  game.font32 = CreateAntialiasedFont(kBrushFace, 32);
  game.font18 = CreateAntialiasedFont(kBrushFace, 18);
  game.fontVerdana18 = CreateAntialiasedFont(kLinkFace, 18);
}
