// Font handles and text: pango over fontconfig, drawn with pangocairo onto the
// back screen. Faces are looked up by name; fontconfig falls back to another
// face for a name that is not installed, and the project's fonts.conf says
// which faces stand in for the game's two names.
#include <fontconfig/fontconfig.h>
#include <glib.h>
#include <pango/pangocairo.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/backend.h"
#include "platform/core.h"
#include "platform/kit.h"

#ifndef QUILLARO_FONTS_CONF_NAME
#define QUILLARO_FONTS_CONF_NAME "fonts.conf"
#endif

namespace platform {
namespace {

struct CachedLayout {
  PangoLayout* layout = nullptr;
  // Where its pixels may fall, from the point cairo starts it at.
  int left = 0, top = 0, right = 0, bottom = 0;
};

struct Font {
  PangoFontDescription* description = nullptr;
  int size = 0;
  int yOffset = 0;  // from the requested top-left to the layout's top
  bool measured = false;  // yOffset is known (found when first needed)
  bool warmed = false;    // the glyphs of numbers are rasterised and cached
  // One layout per text: building a layout costs several times drawing it.
  std::unordered_map<std::string, CachedLayout> layouts;
};

// Beyond this many texts per font the cache starts afresh (formatted numbers
// could otherwise grow it without end).
constexpr size_t kMaxLayouts = 2048;
constexpr int kFirstHandle = 1;  // 0 stays unknown, as in a zeroed game state

// Never destroyed: handles stay valid while static destructors run at exit.
std::vector<Font*>& gFonts = *new std::vector<Font*>;
PangoContext* gPango = nullptr;

std::string ExecutableDir() {
  std::vector<char> buf(4096);
  const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0) return {};
  std::string path(buf.data(), static_cast<size_t>(n));
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// fontconfig silently ignores a relative path, so the file is found from the
// executable's absolute location.
void LoadFontsConf() {
  static bool loaded = false;
  if (loaded) return;
  loaded = true;
  const std::string dir = ExecutableDir();
  if (dir.empty()) return;
  const std::string path = dir + "/" + QUILLARO_FONTS_CONF_NAME;
  if (access(path.c_str(), R_OK) != 0) return;
  FcConfigParseAndLoad(FcConfigGetCurrent(), reinterpret_cast<const FcChar8*>(path.c_str()),
                       FcFalse);
}

void ReleaseLayouts(Font* font) {
  for (auto& entry : font->layouts) g_object_unref(entry.second.layout);
  font->layouts.clear();
}

PangoLayout* NewLayout(const PangoFontDescription* description, const char* text) {
  PangoLayout* layout = pango_layout_new(gPango);
  pango_layout_set_font_description(layout, description);
  gchar* valid = g_utf8_make_valid(text, -1);
  pango_layout_set_text(layout, valid, -1);
  g_free(valid);
  return layout;
}

// Offset that puts a full-width character's ink in the middle of the
// size x size cell below the requested top-left.
int CellOffset(const PangoFontDescription* description, int size) {
  PangoLayout* probe = NewLayout(description, "国");
  PangoRectangle ink, logical;
  pango_layout_get_extents(probe, &ink, &logical);
  g_object_unref(probe);
  const double centre = (ink.y + ink.height / 2.0) / PANGO_SCALE;
  return static_cast<int>(std::lround(size / 2.0 - centre));
}

Font* Lookup(int handle) {
  const long index = static_cast<long>(handle) - kFirstHandle;
  if (index < 0 || index >= static_cast<long>(gFonts.size())) return nullptr;
  return gFonts[static_cast<size_t>(index)];
}

// Loading a face and measuring it takes milliseconds per font; start-up
// leaves it to the first text drawn in the font or to the slack after one of
// the first presents, whichever comes first.
void Measure(Font* font) {
  if (font->measured) return;
  font->measured = true;
  font->yOffset = CellOffset(font->description, font->size);
}

const CachedLayout& LayoutFor(Font* font, const char* text) {
  auto found = font->layouts.find(text);
  if (found != font->layouts.end()) return found->second;
  if (font->layouts.size() >= kMaxLayouts) ReleaseLayouts(font);
  CachedLayout entry;
  entry.layout = NewLayout(font->description, text);
  PangoRectangle ink, logical;
  pango_layout_get_pixel_extents(entry.layout, &ink, &logical);
  // Both boxes, and a margin for anti-aliasing and hinting.
  constexpr int kMargin = 4;
  entry.left = std::min(ink.x, logical.x) - kMargin;
  entry.top = std::min(ink.y, logical.y) - kMargin;
  entry.right = std::max(ink.x + ink.width, logical.x + logical.width) + kMargin;
  entry.bottom = std::max(ink.y + ink.height, logical.y + logical.height) + kMargin;
  return font->layouts.emplace(text, entry).first->second;
}

int DrawText(int x, int y, const char* text, unsigned int color, int handle) {
  Font* font = Lookup(handle);
  if (!font || !text) return -1;
  color &= 0xffffff;
  Submit({.kind = DrawCall::Kind::kText, .color = color, .n = {x, y, handle}, .text = text});
  BackendTextDrawn(x, y, color, font->size, text);
  return 0;
}

}  // namespace

int DrawTextNow(int x, int y, const char* text, unsigned int color, int handle) {
  Font* font = Lookup(handle);
  if (!font || !text) return -1;
  Measure(font);
  const CachedLayout& entry = LayoutFor(font, text);
  const long long left = x, top = static_cast<long long>(y) + font->yOffset;
  MarkDrawn(left + entry.left, top + entry.top, left + entry.right, top + entry.bottom);
  cairo_t* cr = BackContext();
  cairo_save(cr);
  cairo_set_source_rgba(cr, ((color >> 16) & 0xff) / 255.0, ((color >> 8) & 0xff) / 255.0,
                        (color & 0xff) / 255.0, BlendAlpha());
  cairo_move_to(cr, x, y + font->yOffset);
  pango_cairo_show_layout(cr, entry.layout);
  cairo_restore(cr);
  CheckContext();
  return 0;
}

namespace {

// Rasterises the glyphs that formatted numbers and scores use, off screen,
// so that cairo has them cached before the first table or result needs them.
void Warm(Font* font) {
  font->warmed = true;
  PangoLayout* layout = NewLayout(font->description, "0123456789.-：％点回目");
  int w = 0, h = 0;
  pango_layout_get_pixel_size(layout, &w, &h);
  cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_A8, std::max(w, 1) + 8,
                                                        std::max(h, 1) + 8);
  cairo_t* cr = cairo_create(scratch);
  cairo_move_to(cr, 4, 4);
  pango_cairo_show_layout(cr, layout);
  cairo_destroy(cr);
  cairo_surface_destroy(scratch);
  g_object_unref(layout);
}

}  // namespace

void PrepareOneFont() {
  for (Font* font : gFonts) {
    if (!font) continue;
    if (!font->measured) {
      Measure(font);
      return;
    }
    if (!font->warmed) {
      Warm(font);
      return;
    }
  }
}

void TextInit() {
  LoadFontsConf();
  if (gPango) return;
  gPango = pango_font_map_create_context(pango_cairo_font_map_get_default());
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  pango_cairo_context_set_font_options(gPango, options);
  cairo_font_options_destroy(options);
  // Japanese glyph forms wherever a face has several.
  pango_context_set_language(gPango, pango_language_from_string("ja"));
}

void TextEnd() {
  for (Font* font : gFonts) {
    if (!font) continue;
    ReleaseLayouts(font);
    pango_font_description_free(font->description);
    delete font;
  }
  gFonts.clear();
  if (gPango) g_object_unref(gPango);
  gPango = nullptr;
}

}  // namespace platform

using namespace platform;

int CreateFontToHandle(const char* fontName, int size, int thick, int, int, int, int italic, int) {
  TextInit();
  if (size <= 0) size = 16;
  auto* font = new Font;
  font->size = size;
  font->description = pango_font_description_new();
  pango_font_description_set_family(font->description,
                                    fontName && *fontName ? fontName : "sans-serif");
  // The em is `size` pixels tall.
  pango_font_description_set_absolute_size(font->description, size * PANGO_SCALE);
  if (thick > 0) {
    pango_font_description_set_weight(font->description,
                                      static_cast<PangoWeight>(std::clamp(thick * 100, 100, 1000)));
  }
  if (italic) pango_font_description_set_style(font->description, PANGO_STYLE_ITALIC);
  gFonts.push_back(font);
  return static_cast<int>(gFonts.size()) - 1 + kFirstHandle;
}

int DrawStringToHandle(int x, int y, const char* text, unsigned int color, int fontHandle,
                       unsigned int, int) {
  return DrawText(x, y, text, color, fontHandle);
}

int DrawFormatStringToHandle(int x, int y, unsigned int color, int fontHandle,
                             const char* format, ...) {
  if (!Lookup(fontHandle) || !format) return -1;
  char small[256];
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int n = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  int result = -1;
  if (n < 0) {
    result = -1;
  } else if (static_cast<size_t>(n) < sizeof small) {
    result = DrawText(x, y, small, color, fontHandle);
  } else {
    std::string big(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(big.data(), big.size(), format, again);
    big.resize(static_cast<size_t>(n));
    result = DrawText(x, y, big.c_str(), color, fontHandle);
  }
  va_end(again);
  return result;
}

#if defined(__SANITIZE_ADDRESS__)
// fontconfig and pango keep caches for the life of the process that they
// never free; the leak checker is told so, and keeps watching our own code.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n"
         "leak:libpango\n"
         "leak:libcairo.so\n"
         "leak:libharfbuzz.so\n"
         "leak:libfreetype.so\n"
         "leak:libglib-2.0.so\n"
         "leak:libgobject-2.0.so\n";
}
#endif
