// The back screen: a 640 x 640 cairo image surface in 0x00RRGGBB that keeps
// its content across flips. Boxes and plain discs are written pixel by pixel
// (exact edges, and cheap whatever the radius); the anti-aliased shapes go
// through cairo. Every drawing honours the blend mode.
#include <cairo.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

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

// ---- Anti-aliased circles --------------------------------------------------------

// The arguments of one DrawCircleAA, already checked and clamped.
struct CircleShape {
  float x, y, r;
  int posnum;
  bool fill;
  float thickness;  // 0 for a disc

  // Bit for bit: the same arguments give the same fixed-point path.
  bool operator==(const CircleShape& o) const {
    return std::bit_cast<uint32_t>(x) == std::bit_cast<uint32_t>(o.x) &&
           std::bit_cast<uint32_t>(y) == std::bit_cast<uint32_t>(o.y) &&
           std::bit_cast<uint32_t>(r) == std::bit_cast<uint32_t>(o.r) && posnum == o.posnum &&
           fill == o.fill &&
           std::bit_cast<uint32_t>(thickness) == std::bit_cast<uint32_t>(o.thickness);
  }
};

void CirclePath(cairo_t* cr, const CircleShape& s) {
  cairo_new_path(cr);
  for (int i = 0; i < s.posnum; ++i) {
    const double a = 2.0 * M_PI * i / s.posnum;
    cairo_line_to(cr, s.x + s.r * std::cos(a), s.y + s.r * std::sin(a));
  }
  cairo_close_path(cr);
}

// Farther from the centre than any pixel of the shape: a miter reaches at
// most 10 half widths (cairo's default limit) beyond the radius.
double Reach(const CircleShape& s) {
  return s.r + (s.fill ? 0.0 : 5.0 * std::min<double>(s.thickness, 2.0 * kScreenW)) + 2.0;
}

// Fills or strokes the path with the context's source.
void PaintCircle(cairo_t* cr, const CircleShape& s) {
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
  if (s.fill) {
    cairo_fill(cr);
  } else {
    cairo_set_line_width(cr, std::min<double>(s.thickness, 2.0 * kScreenW));
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
    cairo_stroke(cr);
  }
}

// The screens draw the same buttons every frame, and rasterising a polygon
// of 100 vertices is most of a frame's work. So a circle seen a second time
// keeps cairo's coverage of it (rasterised by cairo from the same path at the
// same coordinates onto an A8 scratch screen), and later draws blend the
// colour through that coverage exactly as cairo's span renderer blends an
// opaque colour: the pixels are cairo's, rasterised once.

// One channel of that blend: v * a / 255, rounded the way cairo rounds it.
inline uint32_t Scale(uint32_t v, uint32_t a) {
  const uint32_t t = v * a + 0x7f;
  return (t + (t >> 8)) >> 8;
}

// The opaque pixel `src` at coverage a (1..254) over `dst`, all four bytes.
inline uint32_t Blend(uint32_t src, uint32_t a, uint32_t dst) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const uint32_t c = Scale((src >> shift) & 0xff, a) + Scale((dst >> shift) & 0xff, 255 - a);
    out |= std::min<uint32_t>(c, 255) << shift;
  }
  return out;
}

// Coverage as runs along the rows: a run of full coverage is a plain fill,
// and each partly covered pixel is a run of its own.
struct CoverageRun {
  int32_t offset;    // first pixel: y * kScreenW + x
  int16_t length;
  uint8_t coverage;  // 1..255
};

struct CachedCircle {
  CircleShape shape;
  int seen = 0;             // the coverage is kept from the second sighting on
  bool made = false;        // `runs` holds it (empty: nothing on screen)
  std::vector<CoverageRun> runs;
};

constexpr size_t kMaxCachedCircles = 64;
constexpr long kMaxCachedBytes = 8L << 20;

std::vector<CachedCircle> gCircles;
long gCachedBytes = 0;
bool gCircleCacheOn = true;
cairo_surface_t* gCoverage = nullptr;  // A8 scratch screen for rasterising
cairo_t* gCoverageContext = nullptr;

void ForgetCircles() {
  gCircles.clear();
  gCachedBytes = 0;
}

// Rasterises `c` once with cairo onto the A8 scratch screen and keeps its
// coverage as runs.
void MakeCoverage(CachedCircle& c) {
  c.made = true;
  const CircleShape& s = c.shape;
  const double reach = Reach(s);
  const int left = std::max(0, static_cast<int>(std::floor(s.x - reach)));
  const int top = std::max(0, static_cast<int>(std::floor(s.y - reach)));
  const int right = std::min(kScreenW, static_cast<int>(std::ceil(s.x + reach)) + 1);
  const int bottom = std::min(kScreenH, static_cast<int>(std::ceil(s.y + reach)) + 1);
  if (left >= right || top >= bottom) return;
  if (!gCoverage) {
    gCoverage = cairo_image_surface_create(CAIRO_FORMAT_A8, kScreenW, kScreenH);
    gCoverageContext = cairo_create(gCoverage);
  }
  const int w = right - left;
  cairo_surface_flush(gCoverage);
  unsigned char* scratch = cairo_image_surface_get_data(gCoverage);
  const int scratchStride = cairo_image_surface_get_stride(gCoverage);
  for (int y = top; y < bottom; ++y) std::memset(scratch + y * scratchStride + left, 0, w);
  cairo_surface_mark_dirty(gCoverage);

  cairo_t* cr = gCoverageContext;
  cairo_save(cr);
  cairo_set_source_rgb(cr, 1.0, 1.0, 1.0);
  CirclePath(cr, s);
  PaintCircle(cr, s);
  cairo_restore(cr);
  if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
    cairo_destroy(cr);
    gCoverageContext = cairo_create(gCoverage);
  }
  cairo_surface_flush(gCoverage);

  for (int y = top; y < bottom; ++y) {
    const unsigned char* row = scratch + y * scratchStride;
    for (int x = left; x < right;) {
      const uint8_t a = row[x];
      if (a == 0) {
        ++x;
        continue;
      }
      int length = 1;
      if (a == 255) {
        while (x + length < right && row[x + length] == 255 && length < INT16_MAX) ++length;
      }
      c.runs.push_back(CoverageRun{y * kScreenW + x, static_cast<int16_t>(length), a});
      x += length;
    }
  }
  c.runs.shrink_to_fit();
  gCachedBytes += static_cast<long>(c.runs.size() * sizeof(CoverageRun));
}

// Blends the opaque colour through the circle's coverage onto the back screen.
void BlendCoverage(const CachedCircle& c, uint32_t colour) {
  const uint32_t src = 0xff000000u | colour;
  uint32_t* pixels = MutablePixels();
  const int stride = Stride();
  for (const CoverageRun& run : c.runs) {
    uint32_t* p = pixels + static_cast<long>(run.offset / kScreenW) * stride + run.offset % kScreenW;
    if (run.coverage == 255) {
      std::fill(p, p + run.length, src);
    } else {
      *p = Blend(src, run.coverage, *p);
    }
  }
  cairo_surface_mark_dirty(gSurface);
}

// Draws the circle in `colour` from its cached coverage; false when it must
// be drawn directly (seen once so far, or translucent).
bool DrawCachedCircle(const CircleShape& s, uint32_t colour) {
  // Blended drawing composites differently: it always goes the direct way.
  if (!gCircleCacheOn || gBlendAlpha < 255) return false;
  CachedCircle* c = nullptr;
  for (CachedCircle& each : gCircles) {
    if (each.shape == s) {
      c = &each;
      break;
    }
  }
  if (!c) {
    if (gCircles.size() >= kMaxCachedCircles || gCachedBytes > kMaxCachedBytes) ForgetCircles();
    c = &gCircles.emplace_back();
    c->shape = s;
  }
  if (++c->seen < 2) return false;
  if (!c->made) MakeCoverage(*c);
  BlendCoverage(*c, colour);
  return true;
}

// The part of each row drawn on since the last present: columns
// gDrawnLeft[y]..gDrawnRight[y], none when left > right; rows outside
// gDrawnTop..gDrawnBottom are untouched.
int16_t gDrawnLeft[kScreenH];
int16_t gDrawnRight[kScreenH];
int gDrawnTop = 0;
int gDrawnBottom = kScreenH - 1;

void ClearDrawnRows() {
  std::fill(std::begin(gDrawnLeft), std::end(gDrawnLeft), static_cast<int16_t>(kScreenW));
  std::fill(std::begin(gDrawnRight), std::end(gDrawnRight), static_cast<int16_t>(-1));
  gDrawnTop = kScreenH;
  gDrawnBottom = -1;
}

}  // namespace

void MarkDrawn(long long x1, long long y1, long long x2, long long y2) {
  x1 = std::max<long long>(x1, 0);
  y1 = std::max<long long>(y1, 0);
  x2 = std::min<long long>(x2, kScreenW - 1);
  y2 = std::min<long long>(y2, kScreenH - 1);
  if (x1 > x2 || y1 > y2) return;
  for (long long y = y1; y <= y2; ++y) {
    gDrawnLeft[y] = std::min<int16_t>(gDrawnLeft[y], static_cast<int16_t>(x1));
    gDrawnRight[y] = std::max<int16_t>(gDrawnRight[y], static_cast<int16_t>(x2));
  }
  gDrawnTop = std::min(gDrawnTop, static_cast<int>(y1));
  gDrawnBottom = std::max(gDrawnBottom, static_cast<int>(y2));
}

void MarkDrawnExtent(double x1, double y1, double x2, double y2) {
  if (!(x1 <= x2) || !(y1 <= y2)) return;  // also NaN
  auto to = [](double v) {
    return static_cast<long long>(std::clamp(v, -1.0e6, 1.0e6));
  };
  MarkDrawn(to(std::floor(x1)), to(std::floor(y1)), to(std::ceil(x2)), to(std::ceil(y2)));
}

void MarkAllDrawn() { MarkDrawn(0, 0, kScreenW - 1, kScreenH - 1); }

void ForgetDrawn() { ClearDrawnRows(); }

ScreenRect UpdatePresentedCopy(uint32_t* to, int toStride) {
  ScreenInit();
  const uint32_t* from = MutablePixels();
  const int fromStride = Stride();
  int left = kScreenW, right = -1, top = kScreenH, bottom = -1;
  for (int y = gDrawnTop; y <= gDrawnBottom; ++y) {
    const int x1 = gDrawnLeft[y], x2 = gDrawnRight[y];
    if (x1 > x2) continue;
    const uint32_t* a = from + static_cast<long>(y) * fromStride + x1;
    uint32_t* b = reinterpret_cast<uint32_t*>(reinterpret_cast<unsigned char*>(to) +
                                              static_cast<long>(y) * toStride) + x1;
    const size_t bytes = static_cast<size_t>(x2 - x1 + 1) * sizeof(uint32_t);
    if (std::memcmp(a, b, bytes) == 0) continue;
    std::memcpy(b, a, bytes);
    left = std::min(left, x1);
    right = std::max(right, x2);
    top = std::min(top, y);
    bottom = y;
  }
  if (right < left) {
    NoteFlipOutcome(FlipOutcome::kUnchanged);
    return {};
  }
  NoteFlipOutcome(FlipOutcome::kChanged);
  return ScreenRect{left, top, right - left + 1, bottom - top + 1};
}

void SetCircleCacheEnabled(bool on) {
  gCircleCacheOn = on;
  if (!on) ForgetCircles();
}

void ScreenInit() {
  if (gSurface) return;
  gSurface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kScreenW, kScreenH);
  gContext = cairo_create(gSurface);
  gBlendAlpha = 255;
  ClearDrawnRows();
  MarkAllDrawn();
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
  DrawHeldBack();
  return ScreenPixels();
}

const uint32_t* ScreenPixels() {
  ScreenInit();
  return MutablePixels();
}

int BackScreenStride() {
  ScreenInit();
  return cairo_image_surface_get_stride(gSurface);
}

}  // namespace platform

namespace platform {
namespace {

void DoSetDrawBlendMode(int blendMode, int param) {
  if (blendMode == DX_BLENDMODE_ALPHA) {
    gBlendAlpha = std::clamp(param, 0, 255);
  } else {
    gBlendAlpha = 255;
  }
}

void DoDrawBox(int x1, int y1, int x2, int y2, unsigned int color, int fill) {
  ScreenInit();
  if (x1 >= x2 || y1 >= y2) return;
  color &= 0xffffff;
  const SpanWriter out(MutablePixels(), Stride(), color);
  const long long left = x1, top = y1, right = x2 - 1LL, bottom = y2 - 1LL;
  MarkDrawn(left, top, right, bottom);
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
  return;
}

void DoDrawCircle(int x, int y, int r, unsigned int color, int fill, int lineThickness) {
  ScreenInit();
  if (r < 0) return;
  color &= 0xffffff;
  const SpanWriter out(MutablePixels(), Stride(), color);
  const long long cx = x, cy = y, rr = static_cast<long long>(r) * r;
  MarkDrawn(cx - r, cy - r, cx + r, cy + r);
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
  return;
}

void DoDrawCircleAA(float x, float y, float r, int posnum, unsigned int color, int fill,
                    float lineThickness) {
  ScreenInit();
  if (!Finite(x) || !Finite(y) || !Finite(r) || r < 0.0f) return;
  if (std::fabs(x) > kFar || std::fabs(y) > kFar || r > kFar) return;
  if (!fill && (!Finite(lineThickness) || lineThickness <= 0.0f)) return;
  const CircleShape shape{x, y, r, std::clamp(posnum, 3, 256), fill != 0,
                          fill ? 0.0f : lineThickness};
  const double reach = Reach(shape);
  MarkDrawnExtent(x - reach, y - reach, x + reach, y + reach);
  cairo_t* cr = gContext;
  cairo_save(cr);
  SetSource(color);
  if (!DrawCachedCircle(shape, color & 0xffffff)) {
    CirclePath(cr, shape);
    PaintCircle(cr, shape);
  }
  cairo_restore(cr);
  CheckContext();
  return;
}

void DoDrawLineAA(float x1, float y1, float x2, float y2, unsigned int color, float thickness) {
  ScreenInit();
  if (!Finite(x1) || !Finite(y1) || !Finite(x2) || !Finite(y2)) return;
  if (!Finite(thickness) || thickness <= 0.0f) return;
  const double width = std::min<double>(thickness, 2.0 * kScreenW);
  double ax = x1, ay = y1, bx = x2, by = y2;
  // Clip to a margin wider than any line, so the visible part is unchanged
  // and cairo never sees far coordinates.
  const double margin = width + 2.0;
  if (!ClipSegment(ax, ay, bx, by, -margin, kScreenW + margin)) return;
  MarkDrawnExtent(std::min(ax, bx) - margin, std::min(ay, by) - margin,
                  std::max(ax, bx) + margin, std::max(ay, by) + margin);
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
  return;
}

}  // namespace

void Perform(const DrawCall& c) {
  switch (c.kind) {
    case DrawCall::Kind::kBlend: DoSetDrawBlendMode(c.n[0], c.n[1]); break;
    case DrawCall::Kind::kBox: DoDrawBox(c.n[0], c.n[1], c.n[2], c.n[3], c.color, c.n[4]); break;
    case DrawCall::Kind::kCircle:
      DoDrawCircle(c.n[0], c.n[1], c.n[2], c.color, c.n[3], c.n[4]);
      break;
    case DrawCall::Kind::kCircleAA:
      DoDrawCircleAA(c.f[0], c.f[1], c.f[2], c.n[0], c.color, c.n[1], c.f[3]);
      break;
    case DrawCall::Kind::kLineAA:
      DoDrawLineAA(c.f[0], c.f[1], c.f[2], c.f[3], c.color, c.f[4]);
      break;
    case DrawCall::Kind::kText:
      DrawTextNow(c.n[0], c.n[1], c.text.c_str(), c.color, c.n[2]);
      break;
  }
}

int CurrentBlend() { return gBlendAlpha; }

}  // namespace platform

using namespace platform;

int SetDrawBlendMode(int blendMode, int param) {
  Submit({.kind = DrawCall::Kind::kBlend, .n = {blendMode, param}});
  return 0;
}

int DrawBox(int x1, int y1, int x2, int y2, unsigned int color, int fill) {
  Submit({.kind = DrawCall::Kind::kBox, .color = color, .n = {x1, y1, x2, y2, fill}});
  return 0;
}

int DrawCircle(int x, int y, int r, unsigned int color, int fill, int lineThickness) {
  Submit({.kind = DrawCall::Kind::kCircle, .color = color, .n = {x, y, r, fill, lineThickness}});
  return 0;
}

int DrawCircleAA(float x, float y, float r, int posnum, unsigned int color, int fill,
                 float lineThickness) {
  Submit({.kind = DrawCall::Kind::kCircleAA, .color = color, .n = {posnum, fill},
          .f = {x, y, r, lineThickness}});
  return 0;
}

int DrawLineAA(float x1, float y1, float x2, float y2, unsigned int color, float thickness) {
  Submit({.kind = DrawCall::Kind::kLineAA, .color = color, .f = {x1, y1, x2, y2, thickness}});
  return 0;
}
