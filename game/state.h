// The shared game variables, the shared colours and the fonts.
#pragma once

#include <cstdint>

struct GameState {
  // Menu and control
  int8_t mode;          // menu: what lies under the pointer; during a mode, its number 1..4
  uint8_t quitFlag;     // 0xff once the player has asked to quit
  double menuAngle;     // angle of the growing circle's next point
  float menuLastX;      // last point of the growing circle; 0.0 = none yet
  float menuLastY;

  // Mouse state (UpdateMouse)
  int32_t pressFrames;  // frames the left button has been held; 1 = a click
  int32_t mouseX;
  int32_t mouseY;

  // Run counters and flags
  int32_t endFlag;
  int32_t strokeNumber;
  int32_t frameCount;
  int32_t secondsLeft;

  // Choices of the settings screens
  int32_t circleSize;
  int32_t level;
  int32_t recordsTab;
  int32_t guideLine;
  int32_t showEachResult;
  int32_t halfGap;

  // Scores passed between screens
  int32_t strokeScore;
  int32_t minuteTotal;
  int32_t lastScore;
  int32_t outOfBand;

  // Font handles
  int32_t font72;
  int32_t font40;
  int32_t font32;
  int32_t font18;
  int32_t fontVerdana18;
};

extern GameState game;

// One measurement's five rounds, filled by the result screen as each ends.
// Cleared once at start-up; every measurement rewrites all of it.
struct MeasurementTally {
  double width[6];      // rounds 1..5, then the average
  double balance[6];
  double roundness[6];
  int32_t score[6];     // rounds 1..5, then the total
};

extern MeasurementTally tally;

// Shared colours (0x00RRGGBB).
constexpr unsigned int kColorGrey = 0x505050;      // background
constexpr unsigned int kColorWhite = 0xffffff;     // texts, rims, strokes
constexpr unsigned int kColorSelected = 0xffaaaa;  // label of the current choice
constexpr unsigned int kColorBlack = 0x000000;     // dimming
constexpr unsigned int kColorShadow = 0x333333;    // result text shadows
constexpr unsigned int kColorTarget = 0xff8888;    // target circle
constexpr unsigned int kColorRing = 0x00ffff;      // double ring
constexpr unsigned int kColorNearFar = 0x88ffff;   // nearest and farthest circles
constexpr unsigned int kColorFailure = 0xff4444;   // "逆走", "時間切れ"
constexpr unsigned int kColorStripe = 0x888888;    // graph stripes

// Screen centre.
constexpr int kCentreX = 320;
constexpr int kCentreY = 320;

// Creates the five font handles in their fixed order.
void CreateFontHandles();
