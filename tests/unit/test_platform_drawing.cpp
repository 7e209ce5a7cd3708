// Pixels of the shared drawing core on the headless back screen.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "platform/headless.h"
#include "platform/kit.h"
#include "support/game_fixture.h"

namespace {

// Each channel of this grey is 0x50, which is where the blend test's expected 0x3c comes from.
constexpr unsigned int kGrey = 0x505050;
constexpr unsigned int kWhite = 0xffffff;

// Each test starts a fresh headless game with no blend and an all-black back screen, so counting a
// colour counts only what that test drew.
class Drawing : public ::testing::Test {
 protected:
  void SetUp() override {
    StartHeadlessGame();
    SetDrawBlendMode(DX_BLENDMODE_NOBLEND, 0);
    Clear(0x000000);
  }
  void TearDown() override { SetDrawBlendMode(DX_BLENDMODE_NOBLEND, 0); }
  // Paints the whole 640 x 640 screen under whatever blend mode is current, so callers set
  // no-blend first when they need the exact colour.
  static void Clear(unsigned int color) { DrawBox(0, 0, 640, 640, color, TRUE); }
  static uint32_t At(int x, int y) { return headless::BackPixel(x, y); }
  // Scans all 409,600 pixels with exact equality, so anti-aliased edge pixels of partial colour
  // are not counted.
  static int CountColor(unsigned int color) {
    int n = 0;
    for (int y = 0; y < 640; ++y)
      for (int x = 0; x < 640; ++x) n += At(x, y) == color;
    return n;
  }
};

// A probe coordinate and whether the drawn colour is expected there.
struct PixelCase {
  int x, y;
  bool set;
};

// The box is half-open: columns 0..99 and rows 590..639, so 100 x 50 = 5000 pixels, and the first
// pixel past each edge stays black.
TEST_F(Drawing, FilledBoxCoversExactlyItsHalfOpenArea) {
  DrawBox(0, 590, 100, 640, kWhite, TRUE);
  const PixelCase cases[] = {{0, 590, true},    {99, 590, true},   {0, 639, true},
                             {99, 639, true},   {50, 600, true},   {100, 590, false},
                             {100, 639, false}, {0, 589, false},   {99, 589, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(At(c.x, c.y) == kWhite, c.set) << c.x << "," << c.y;
  }
  EXPECT_EQ(CountColor(kWhite), 100 * 50);
}

// The outline occupies columns 260 and 379 and rows 260 and 379; four sides of 120 pixels share
// four corners, so 4 * 120 - 4 = 476 = 4 * 119.
TEST_F(Drawing, OutlineBoxRunsAlongFirstAndLastColumnsAndRows) {
  DrawBox(260, 260, 380, 380, kWhite, FALSE);
  const PixelCase cases[] = {{260, 260, true},  {379, 260, true},  {260, 379, true},
                             {379, 379, true},  {320, 260, true},  {320, 379, true},
                             {260, 320, true},  {379, 320, true},  {261, 261, false},
                             {320, 320, false}, {378, 378, false}, {380, 320, false},
                             {320, 380, false}, {259, 320, false}, {320, 259, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(At(c.x, c.y) == kWhite, c.set) << c.x << "," << c.y;
  }
  EXPECT_EQ(CountColor(kWhite), 4 * 119);
}

// Only 10 x 10 of the first box lies on screen; the INT_MIN..INT_MAX box must clip without its
// width overflowing and still cover everything.
TEST_F(Drawing, BoxesAreClippedToTheScreen) {
  DrawBox(-50, -50, 10, 10, kWhite, TRUE);
  EXPECT_EQ(CountColor(kWhite), 100);
  DrawBox(INT_MIN, INT_MIN, INT_MAX, INT_MAX, kGrey, TRUE);
  EXPECT_EQ(CountColor(kGrey), 640 * 640);
  DrawBox(630, -5, 700, 5, kWhite, FALSE);  // only its left column and bottom row show
  EXPECT_EQ(At(630, 0), kWhite);
  EXPECT_EQ(At(639, 4), kWhite);
  // An interior pixel keeps the grey underneath, so the outline was not filled.
  EXPECT_EQ(At(635, 2), kGrey);
}

// A pixel is inside when dx*dx + dy*dy <= r*r: for r = 5, (3, 4) gives 25 and is drawn, (4, 4)
// gives 32 and is not; radius 0 leaves only the centre.
TEST_F(Drawing, DiscFollowsTheIntegerRule) {
  DrawCircle(320, 320, 0, kWhite, TRUE, 1);
  EXPECT_EQ(At(320, 320), kWhite);
  EXPECT_EQ(CountColor(kWhite), 1);

  Clear(0);
  const int r = 5;
  DrawCircle(100, 200, r, kWhite, TRUE, 1);
  int expected = 0;
  // The window of plus or minus 8 reaches past the radius, so pixels just outside the disc are
  // checked as well.
  for (int dy = -8; dy <= 8; ++dy) {
    for (int dx = -8; dx <= 8; ++dx) {
      const bool inside = dx * dx + dy * dy <= r * r;
      expected += inside;
      EXPECT_EQ(At(100 + dx, 200 + dy) == kWhite, inside) << dx << "," << dy;
    }
  }
  EXPECT_EQ(CountColor(kWhite), expected);
}

// The farthest screen corner lies about 452 from (320, 320), so radii 475 and 795 both cover the
// screen; INT_MAX must not overflow the squared distances.
TEST_F(Drawing, HugeDiscsCoverTheScreenAndNegativeRadiusDrawsNothing) {
  DrawCircle(320, 320, 795, kWhite, TRUE, 1);
  EXPECT_EQ(CountColor(kWhite), 640 * 640);
  DrawCircle(320, 320, 475, kGrey, TRUE, 1);
  EXPECT_EQ(CountColor(kGrey), 640 * 640);
  DrawCircle(320, 320, INT_MAX, kWhite, TRUE, 1);
  EXPECT_EQ(CountColor(kWhite), 640 * 640);
  // A centre at INT_MIN and a negative radius must both leave every white pixel untouched.
  DrawCircle(INT_MIN, 320, 100, kGrey, TRUE, 1);
  DrawCircle(320, 320, -3, kGrey, TRUE, 1);
  EXPECT_EQ(CountColor(kWhite), 640 * 640);
}

// Every kind of drawing blends black at 64 over grey 0x50 into about 0x3c.
TEST_F(Drawing, AlphaBlendAppliesToEveryDrawing) {
  // Pairs a drawing call with a pixel that this drawing fully covers.
  struct Case {
    const char* name;
    void (*draw)();
    int x, y;
  };
  const Case cases[] = {
      {"box", [] { DrawBox(0, 0, 640, 640, 0, TRUE); }, 5, 5},
      {"box outline", [] { DrawBox(10, 10, 50, 50, 0, FALSE); }, 10, 30},
      {"disc", [] { DrawCircle(320, 320, 40, 0, TRUE, 1); }, 320, 320},
      {"AA disc", [] { DrawCircleAA(320.0f, 320.0f, 40.0f, 100, 0, TRUE, 1.0f); }, 320, 320},
      {"AA line", [] { DrawLineAA(100.0f, 300.5f, 500.0f, 300.5f, 0, 4.0f); }, 300, 300},
  };
  // Black at alpha 64 over 0x50 gives 0x50 * (255 - 64) / 255, about 59.9, so each channel should
  // be 0x3c within 1.
  for (const auto& c : cases) {
    SetDrawBlendMode(DX_BLENDMODE_NOBLEND, 0);
    Clear(kGrey);
    SetDrawBlendMode(DX_BLENDMODE_ALPHA, 64);
    c.draw();
    const uint32_t p = At(c.x, c.y);
    for (int shift = 0; shift <= 16; shift += 8) {
      EXPECT_NEAR(static_cast<int>((p >> shift) & 0xff), 0x3c, 1) << c.name;
    }
  }
  // Once no-blend is set again, drawing is exact, so the alpha mode does not stick.
  SetDrawBlendMode(DX_BLENDMODE_NOBLEND, 0);
  DrawBox(0, 0, 10, 10, kWhite, TRUE);
  EXPECT_EQ(At(5, 5), kWhite);
}

// Lit pixel centres (x + 0.5, y + 0.5) must lie within 2 of the radius; the pixel at (420, 320),
// 100.5 from the centre, must be clearly lit.
TEST_F(Drawing, AntialiasedCircleOutlineLiesOnTheRadiusAndFillCoversTheCentre) {
  const double r = 100.0;
  DrawCircleAA(320.0f, 320.0f, static_cast<float>(r), 100, kWhite, FALSE, 1.0f);
  int lit = 0;
  for (int y = 0; y < 640; ++y) {
    for (int x = 0; x < 640; ++x) {
      if (At(x, y) == 0) continue;
      ++lit;
      const double d = std::hypot(x + 0.5 - 320.0, y + 0.5 - 320.0);
      EXPECT_NEAR(d, r, 2.0) << x << "," << y;
    }
  }
  EXPECT_GT(lit, 600);  // the whole ring, about 2 pi r pixels
  EXPECT_GT(At(420, 320) & 0xff, 0x40u);
  EXPECT_EQ(At(320, 320), 0u);

  Clear(0);
  // The centre of pixel 417 is 97.5 from the centre, fully inside the disc; the centre of pixel
  // 423 is 103.5, fully outside.
  DrawCircleAA(320.0f, 320.0f, static_cast<float>(r), 100, kWhite, TRUE, 1.0f);
  EXPECT_EQ(At(320, 320), kWhite);
  EXPECT_EQ(At(320 + 97, 320), kWhite);
  EXPECT_EQ(At(320 + 103, 320), 0u);
}

// NaN, infinite and 1e30 coordinates and a NaN thickness must neither crash nor stop later
// drawing.
TEST_F(Drawing, DamagedLineCoordinatesLeaveTheScreenDrawable) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const float far = 1e30f;
  const float lines[][4] = {{nan, 10, 100, 100}, {10, 10, 100, nan}, {-inf, 10, inf, 10},
                            {far, far, -far, -far}, {-far, 320, far, 320.5f}, {320, 320, far, 320}};
  for (const auto& l : lines) DrawLineAA(l[0], l[1], l[2], l[3], kWhite, 2.0f);
  DrawLineAA(10, 10, 100, 100, kWhite, nan);
  DrawCircleAA(nan, 10, 10, 100, kWhite, TRUE, 1.0f);
  // A segment from the screen to a far point shows its visible part.
  EXPECT_EQ(At(600, 320), kWhite);

  // After those calls, a 2-pixel line at y = 50.5 spans 49.5..51.5, so row 50 is fully white.
  Clear(kGrey);
  DrawLineAA(100.0f, 50.5f, 500.0f, 50.5f, kWhite, 2.0f);
  EXPECT_EQ(At(300, 50), kWhite);
  DrawCircleAA(320.0f, 320.0f, 50.0f, 100, kWhite, TRUE, 1.0f);
  EXPECT_EQ(At(320, 320), kWhite);
}

}  // namespace
