// Anti-aliased circles drawn again come from their cached coverage: every
// pixel must be what rasterising the circle afresh gives, over any picture.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/backend.h"
#include "platform/core.h"
#include "platform/kit.h"
#include "support/game_fixture.h"

namespace {

struct Circle {
  float x, y, r;
  int posnum;
  unsigned int color;
  int fill;
  float thickness;
};

// A busy picture: boxes of many colours, so the blend at every edge pixel
// meets a different background.
void PaintBackground(uint32_t seed) {
  uint32_t s = seed;
  auto next = [&s] {
    s = s * 1664525u + 1013904223u;
    return s >> 8;
  };
  DrawBox(0, 0, 640, 640, 0x505050, TRUE);
  for (int i = 0; i < 300; ++i) {
    const int x = static_cast<int>(next() % 640), y = static_cast<int>(next() % 640);
    const int w = 1 + static_cast<int>(next() % 120), h = 1 + static_cast<int>(next() % 120);
    DrawBox(x, y, x + w, y + h, next() & 0xffffff, TRUE);
  }
}

std::vector<uint32_t> Screen() {
  const uint32_t* p = platform::BackScreenPixels();
  const int stride = platform::BackScreenStride() / 4;
  std::vector<uint32_t> out(640 * 640);
  for (int y = 0; y < 640; ++y)
    for (int x = 0; x < 640; ++x) out[y * 640 + x] = p[y * stride + x] & 0xffffff;
  return out;
}

int Differences(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  int n = 0;
  for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
  return n;
}

TEST(CircleCache, RedrawnCirclesMatchFreshRasterisationPixelForPixel) {
  StartHeadlessGame();
  SetDrawBlendMode(DX_BLENDMODE_NOBLEND, 0);
  const Circle circles[] = {
      {230, 230, 75, 100, 0xffffff, FALSE, 1.0f},  // the menu's rings and discs
      {230, 230, 75, 100, 0xffffff, TRUE, 1.0f},
      {560, 560, 50, 100, 0xffffff, FALSE, 1.0f},
      {570, 570, 51, 100, 0x505050, TRUE, 1.0f},   // the back button's eraser
      {70, 100, 30, 100, 0xffaaaa, FALSE, 1.0f},
      {320, 320, 187.37f, 100, 0x88ffff, FALSE, 1.0f},  // a stroke's nearest circle
      {320.5f, 319.25f, 40.3f, 100, 0xff8888, FALSE, 1.0f},
      {10, 630, 60, 100, 0x00ffff, FALSE, 1.0f},   // partly off the screen
      {-30, 320, 50, 100, 0x123456, TRUE, 1.0f},
      {700, 700, 5, 100, 0xffffff, FALSE, 1.0f},   // wholly off it
      {320, 320, 100, 3, 0xabcdef, FALSE, 9.0f},   // few vertices, thick miters
      {320, 320, 500, 256, 0x777777, FALSE, 2.5f},
      {320, 320, 0, 100, 0xffffff, TRUE, 1.0f},
      {100, 100, 20, 7, 0x00ff00, TRUE, 1.0f},
  };
  for (size_t i = 0; i < std::size(circles); ++i) {
    const Circle& c = circles[i];
    SCOPED_TRACE("circle " + std::to_string(i));
    auto draw = [&c] { DrawCircleAA(c.x, c.y, c.r, c.posnum, c.color, c.fill, c.thickness); };

    platform::SetCircleCacheEnabled(false);
    PaintBackground(static_cast<uint32_t>(i));
    draw();
    const std::vector<uint32_t> fresh = Screen();

    platform::SetCircleCacheEnabled(true);
    // First sight, the draw that makes the mask, and two draws from it.
    for (int pass = 0; pass < 4; ++pass) {
      PaintBackground(static_cast<uint32_t>(i));
      draw();
      EXPECT_EQ(Differences(Screen(), fresh), 0) << "pass " << pass;
    }
  }
}

TEST(CircleCache, BlendedCirclesAreStillBlended) {
  StartHeadlessGame();
  platform::SetCircleCacheEnabled(true);
  SetDrawBlendMode(DX_BLENDMODE_NOBLEND, 0);
  for (int pass = 0; pass < 3; ++pass) DrawCircleAA(320, 320, 40, 100, 0x000000, TRUE, 1.0f);
  DrawBox(0, 0, 640, 640, 0xffffff, TRUE);
  SetDrawBlendMode(DX_BLENDMODE_ALPHA, 64);
  DrawCircleAA(320, 320, 40, 100, 0x000000, TRUE, 1.0f);
  SetDrawBlendMode(DX_BLENDMODE_NOBLEND, 0);
  const uint32_t centre = Screen()[320 * 640 + 320];
  EXPECT_NEAR(static_cast<int>(centre & 0xff), 0xbf, 1);  // white less a quarter
}

}  // namespace
