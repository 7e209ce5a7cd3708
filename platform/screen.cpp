// The back screen: a 640 x 640 cairo image surface in 0x00RRGGBB that keeps
// its content across flips. Boxes and plain discs are written pixel by pixel
// (exact edges, and cheap whatever the radius); the anti-aliased shapes go
// through cairo. Every drawing honours the blend mode.
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

#include "platform/backend.h"
#include "platform/core.h"
#include "platform/kit.h"

namespace platform {
namespace {

cairo_surface_t* gSurface = nullptr;
cairo_t* gContext = nullptr;
int gBlendAlpha = 255;  // 255: opaque

// Anything farther than this from the screen is outside every drawing the
// game makes; cairo's fixed-point coordinates must not see more.
constexpr double kFar = 1.0e5;

uint32_t* MutablePixels() {
  cairo_surface_flush(gSurface);
  return reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(gSurface));
}

int Stride() { return cairo_image_surface_get_stride(gSurface) / 4; }

// The blend of one source colour at alpha a over any destination, per
// channel: (src * a + dst * (255 - a) + 127) / 255, tabulated for the
// 256 destination values, so a whole-screen dimming box stays cheap.
struct BlendTable {
  uint32_t channel[3][256];  // already shifted into place: blue, green, red
  BlendTable(uint32_t src, int a) {
    const int b = 255 - a;
    for (int c = 0; c < 3; ++c) {
      const int s = static_cast<int>((src >> (8 * c)) & 0xff);
      for (int d = 0; d < 256; ++d) {
        channel[c][d] = static_cast<uint32_t>((s * a + d * b + 127) / 255) << (8 * c);
      }
    }
  }
  uint32_t operator()(uint32_t dst) const {
    return channel[0][dst & 0xff] | channel[1][(dst >> 8) & 0xff] | channel[2][(dst >> 16) & 0xff];
  }
};

// Writes spans of one colour with the current blend mode.
class SpanWriter {
 public:
  SpanWriter(uint32_t* pixels, int stride, uint32_t color)
      : pixels_(pixels), stride_(stride), color_(color) {
    if (gBlendAlpha > 0 && gBlendAlpha < 255) table_.emplace(color, gBlendAlpha);
  }
  // Fills row y from x1 to x2 inclusive; both already inside the screen.
  void Span(int y, int x1, int x2) const {
    uint32_t* row = pixels_ + static_cast<long>(y) * stride_;
    if (gBlendAlpha >= 255) {
      std::fill(row + x1, row + x2 + 1, color_);
    } else if (table_) {
      for (int x = x1; x <= x2; ++x) row[x] = (*table_)(row[x]);
    }
  }
  // Clips the inclusive span [x1, x2] on row y to the screen and fills it.
  void ClippedSpan(long long y, long long x1, long long x2) const {
    if (y < 0 || y >= kScreenH) return;
    x1 = std::max<long long>(x1, 0);
    x2 = std::min<long long>(x2, kScreenW - 1);
    if (x1 > x2) return;
    Span(static_cast<int>(y), static_cast<int>(x1), static_cast<int>(x2));
  }

 private:
  uint32_t* pixels_;
  int stride_;
  uint32_t color_;
  std::optional<BlendTable> table_;
};

// The largest d >= 0 with d * d <= n, for 0 <= n < 2^62.
long long IntSqrt(long long n) {
  long long d = static_cast<long long>(std::sqrt(static_cast<long double>(n)));
  while (d > 0 && d * d > n) --d;
  while ((d + 1) * (d + 1) <= n) ++d;
  return d;
}

void SetSource(unsigned int color) {
  cairo_set_source_rgba(gContext, ((color >> 16) & 0xff) / 255.0, ((color >> 8) & 0xff) / 255.0,
                        (color & 0xff) / 255.0, BlendAlpha());
}

bool Finite(double v) { return std::isfinite(v); }

// Liang-Barsky: clips the segment to [lo, hi] on both axes. false when
// nothing of it is left. Each new end is computed from the nearer original
// end, so a segment from a point on screen to one 1e30 away keeps its
// visible part exact; a segment whose ends are both that far cannot be
// placed to the pixel in double precision and is skipped.
bool ClipSegment(double& x1, double& y1, double& x2, double& y2, double lo, double hi) {
  constexpr double kPlaceable = 1.0e12;
  if (std::max(std::fabs(x1), std::fabs(y1)) > kPlaceable &&
      std::max(std::fabs(x2), std::fabs(y2)) > kPlaceable) {
    return false;
  }
  double t0 = 0.0, t1 = 1.0;
  const double dx = x2 - x1, dy = y2 - y1;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {x1 - lo, hi - x1, y1 - lo, hi - y1};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0.0) {
      if (q[i] < 0.0) return false;
    } else {
      const double t = q[i] / p[i];
      if (p[i] < 0.0) {
        if (t > t1) return false;
        t0 = std::max(t0, t);
      } else {
        if (t < t0) return false;
        t1 = std::min(t1, t);
      }
    }
  }
  const double ox1 = x1, oy1 = y1, ox2 = x2, oy2 = y2;
  auto at = [&](double t, double& x, double& y) {
    if (t <= 0.5) {
      x = ox1 + t * dx;
      y = oy1 + t * dy;
    } else {
      x = ox2 - (1.0 - t) * dx;
      y = oy2 - (1.0 - t) * dy;
    }
  };
  at(t0, x1, y1);
  at(t1, x2, y2);
  return std::isfinite(x1) && std::isfinite(y1) && std::isfinite(x2) && std::isfinite(y2);
}

}  // namespace

void ScreenInit() {
  if (gSurface) return;
  gSurface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kScreenW, kScreenH);
  gContext = cairo_create(gSurface);
  gBlendAlpha = 255;
}

void ScreenEnd() {
  // The pixels stay: the replay tool saves the last picture after the game
  // has ended the kit, and tests look at it.
  gBlendAlpha = 255;
}

cairo_t* BackContext() {
  ScreenInit();
  return gContext;
}

double BlendAlpha() { return gBlendAlpha / 255.0; }

void CheckContext() {
  if (cairo_status(gContext) == CAIRO_STATUS_SUCCESS) return;
  cairo_destroy(gContext);
  gContext = cairo_create(gSurface);
}

const uint32_t* BackScreenPixels() {
  ScreenInit();
  return MutablePixels();
}

int BackScreenStride() {
  ScreenInit();
  return cairo_image_surface_get_stride(gSurface);
}

}  // namespace platform

using namespace platform;

int SetDrawBlendMode(int blendMode, int param) {
  if (blendMode == DX_BLENDMODE_ALPHA) {
    gBlendAlpha = std::clamp(param, 0, 255);
  } else {
    gBlendAlpha = 255;
  }
  return 0;
}

int DrawBox(int x1, int y1, int x2, int y2, unsigned int color, int fill) {
  ScreenInit();
  if (x1 >= x2 || y1 >= y2) return 0;
  color &= 0xffffff;
  const SpanWriter out(MutablePixels(), Stride(), color);
  const long long left = x1, top = y1, right = x2 - 1LL, bottom = y2 - 1LL;
  if (fill) {
    const long long ys = std::max<long long>(top, 0), ye = std::min<long long>(bottom, kScreenH - 1);
    for (long long y = ys; y <= ye; ++y) out.ClippedSpan(y, left, right);
  } else {
    // Each pixel of the ring once, so a blended outline has even corners.
    out.ClippedSpan(top, left, right);
    if (bottom != top) out.ClippedSpan(bottom, left, right);
    const long long ys = std::max<long long>(top + 1, 0);
    const long long ye = std::min<long long>(bottom - 1, kScreenH - 1);
    for (long long y = ys; y <= ye; ++y) {
      out.ClippedSpan(y, left, left);
      if (right != left) out.ClippedSpan(y, right, right);
    }
  }
  cairo_surface_mark_dirty(gSurface);
  return 0;
}

int DrawCircle(int x, int y, int r, unsigned int color, int fill, int lineThickness) {
  ScreenInit();
  if (r < 0) return 0;
  color &= 0xffffff;
  const SpanWriter out(MutablePixels(), Stride(), color);
  const long long cx = x, cy = y, rr = static_cast<long long>(r) * r;
  // An outline is the disc less the disc `lineThickness` smaller.
  const long long inner = fill ? -1 : static_cast<long long>(r) - std::max(lineThickness, 1);
  const long long innerSq = inner >= 0 ? inner * inner : -1;
  const long long ys = std::max<long long>(cy - r, 0);
  const long long ye = std::min<long long>(cy + r, kScreenH - 1);
  for (long long py = ys; py <= ye; ++py) {
    const long long dy = py - cy;
    const long long half = IntSqrt(rr - dy * dy);
    if (inner < 0 || dy * dy > innerSq) {
      out.ClippedSpan(py, cx - half, cx + half);
    } else {
      const long long hole = IntSqrt(innerSq - dy * dy);
      out.ClippedSpan(py, cx - half, cx - hole - 1);
      out.ClippedSpan(py, cx + hole + 1, cx + half);
    }
  }
  cairo_surface_mark_dirty(gSurface);
  return 0;
}

int DrawCircleAA(float x, float y, float r, int posnum, unsigned int color, int fill,
                 float lineThickness) {
  ScreenInit();
  if (!Finite(x) || !Finite(y) || !Finite(r) || r < 0.0f) return 0;
  if (std::fabs(x) > kFar || std::fabs(y) > kFar || r > kFar) return 0;
  if (!fill && (!Finite(lineThickness) || lineThickness <= 0.0f)) return 0;
  posnum = std::clamp(posnum, 3, 256);
  cairo_t* cr = gContext;
  cairo_save(cr);
  cairo_new_path(cr);
  for (int i = 0; i < posnum; ++i) {
    const double a = 2.0 * M_PI * i / posnum;
    cairo_line_to(cr, x + r * std::cos(a), y + r * std::sin(a));
  }
  cairo_close_path(cr);
  SetSource(color);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
  if (fill) {
    cairo_fill(cr);
  } else {
    cairo_set_line_width(cr, std::min<double>(lineThickness, 2.0 * kScreenW));
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
    cairo_stroke(cr);
  }
  cairo_restore(cr);
  CheckContext();
  return 0;
}

int DrawLineAA(float x1, float y1, float x2, float y2, unsigned int color, float thickness) {
  ScreenInit();
  if (!Finite(x1) || !Finite(y1) || !Finite(x2) || !Finite(y2)) return 0;
  if (!Finite(thickness) || thickness <= 0.0f) return 0;
  const double width = std::min<double>(thickness, 2.0 * kScreenW);
  double ax = x1, ay = y1, bx = x2, by = y2;
  // Clip to a margin wider than any line, so the visible part is unchanged
  // and cairo never sees far coordinates.
  const double margin = width + 2.0;
  if (!ClipSegment(ax, ay, bx, by, -margin, kScreenW + margin)) return 0;
  cairo_t* cr = gContext;
  cairo_save(cr);
  cairo_new_path(cr);
  cairo_move_to(cr, ax, ay);
  cairo_line_to(cr, bx, by);
  SetSource(color);
  cairo_set_line_width(cr, width);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_stroke(cr);
  cairo_restore(cr);
  CheckContext();
  return 0;
}
