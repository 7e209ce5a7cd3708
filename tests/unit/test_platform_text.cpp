// Font handles and text on the headless back screen.
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <string>

#include "game/state.h"
#include "platform/headless.h"
#include "platform/kit.h"
#include "support/game_fixture.h"

namespace {

// FindInk treats any pixel that is not this grey as ink.
constexpr unsigned int kGrey = 0x505050;

// Each test greys the screen and empties the text log, so Texts() holds only this test's strings.
class Text : public ::testing::Test {
 protected:
  void SetUp() override {
    StartHeadlessGame();
    DrawBox(0, 0, 640, 640, kGrey, TRUE);
    headless::ClearTexts();
  }
  struct Ink {
    // The bounds start inverted, so the first ink pixel sets all four; with no ink, pixels stays 0
    // and the bounds stay inverted.
    int left = 640, top = 640, right = -1, bottom = -1, pixels = 0;
  };
  // Pixels that differ from the background.
  static Ink FindInk() {
    Ink ink;
    for (int y = 0; y < 640; ++y) {
      for (int x = 0; x < 640; ++x) {
        if (headless::BackPixel(x, y) == kGrey) continue;
        ++ink.pixels;
        ink.left = std::min(ink.left, x);
        ink.right = std::max(ink.right, x);
        ink.top = std::min(ink.top, y);
        ink.bottom = std::max(ink.bottom, y);
      }
    }
    return ink;
  }
};

// Applies the configured and default substitutions, then asks fontconfig for the best match and
// returns its family name, or an empty string if nothing matches; both patterns are destroyed.
std::string MatchedFamily(const char* name) {
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name));
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  std::string family;
  FcChar8* value = nullptr;
  if (match && FcPatternGetString(match, FC_FAMILY, 0, &value) == FcResultMatch) {
    family = reinterpret_cast<const char*>(value);
  }
  if (match) FcPatternDestroy(match);
  FcPatternDestroy(pattern);
  return family;
}

// The project's fonts.conf is loaded: where the real face is missing, its
// stand-in is chosen rather than fontconfig's generic default.
TEST_F(Text, GameFacesResolveToThemselvesOrTheirStandIns) {
  const struct {
    const char* face;
    const char* standIn;
  } cases[] = {{"HG正楷書体-PRO", "Klee One"}, {"Verdana", "DejaVu Sans"}};
  // Either the face itself or its listed alternative passes.
  for (const auto& c : cases) {
    const std::string family = MatchedFamily(c.face);
    EXPECT_TRUE(family == c.face || family == c.standIn) << c.face << " -> " << family;
  }
}

// A two-character label at 40 px fills its 80 x 40 cell, centred on the button.
TEST_F(Text, LabelFillsItsCell) {
  // The cell spans x 190..270 and y 210..250; the tolerance of 3 to 4 pixels allows for glyph
  // overhang, and the centre (190 + 270) / 2 = 230.
  DrawStringToHandle(190, 210, "計測", 0xffffff, game.font40, 0, FALSE);
  const Ink ink = FindInk();
  ASSERT_GT(ink.pixels, 200);
  EXPECT_GE(ink.left, 190 - 3);
  EXPECT_LE(ink.right, 270 + 3);
  EXPECT_GE(ink.top, 210 - 4);
  EXPECT_LE(ink.bottom, 250 + 4);
  // Big enough to read as two full-width characters of that size.
  EXPECT_GT(ink.right - ink.left, 60);
  EXPECT_GT(ink.bottom - ink.top, 28);
  // Centred on the button's centre (230, 230).
  EXPECT_NEAR((ink.left + ink.right) / 2.0, 230.0, 4.0);
  EXPECT_NEAR((ink.top + ink.bottom) / 2.0, 230.0, 4.0);
}

// Handles -1, 0 and 12345 are unknown, so they must leave neither pixels nor log entries.
TEST_F(Text, UnknownHandlesDrawNothing) {
  for (int handle : {-1, 0, 12345}) {
    DrawStringToHandle(100, 100, "計測", 0xffffff, handle, 0, FALSE);
    DrawFormatStringToHandle(100, 100, 0xffffff, handle, "%d", 5);
  }
  EXPECT_EQ(FindInk().pixels, 0);
  EXPECT_TRUE(headless::Texts().empty());
}

// An unknown face still yields a usable handle rather than -1, and it draws real glyphs.
TEST_F(Text, UnknownFaceFallsBackAndDraws) {
  const int handle = CreateFontToHandle("No Such Face Anywhere", 32, 0, DX_FONTTYPE_ANTIALIASING,
                                        -1, -1, FALSE, -1);
  ASSERT_NE(handle, -1);
  DrawStringToHandle(100, 100, "戻る", 0xffffff, handle, 0, FALSE);
  EXPECT_GT(FindInk().pixels, 100);
}

// %.2f rounds 12.346 to 12.35 and %% gives %; each record keeps position, colour, font size and
// the mouse-read count at drawing time.
TEST_F(Text, FormattedTextIsRecordedAsDrawn) {
  DrawFormatStringToHandle(10, 20, 0xffaaaa, game.font32, "%d回 %.2f%%", 7, 12.346);
  DrawStringToHandle(5, 620, "https://x", 0xffffff, game.fontVerdana18, 0, FALSE);
  const auto& texts = headless::Texts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].text, "7回 12.35%");
  EXPECT_EQ(texts[0].x, 10);
  EXPECT_EQ(texts[0].y, 20);
  EXPECT_EQ(texts[0].color, 0xffaaaau);
  EXPECT_EQ(texts[0].size, 32);
  EXPECT_EQ(texts[0].read, headless::MouseReads());
  EXPECT_EQ(texts[1].size, 18);
  EXPECT_EQ(texts[1].text, "https://x");
}

// The 601-character formatted result must be recorded whole.
TEST_F(Text, LongFormattedTextIsComplete) {
  const std::string longText(600, 'a');
  DrawFormatStringToHandle(0, 0, 0xffffff, game.font18, "%s%d", longText.c_str(), 9);
  ASSERT_EQ(headless::Texts().size(), 1u);
  EXPECT_EQ(headless::Texts()[0].text, longText + "9");
}

}  // namespace
