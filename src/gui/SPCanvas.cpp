/*
 * Draws 2D shapes in software into one row-by-row pixel array and copies pixels between such
 * arrays. Plain fills, straight lines and gradients store finished pixels directly, while
 * soft-edged shapes describe their coverage as a function that Coverage2D samples at pixel centres
 * and passes to BlendPixel. Drawing is limited by a stack of clip rectangles that starts from the
 * canvas bounds; direct pixel access, clearing and CopyRectFrom ignore it. The inner loops index
 * the array without checks, so clipping has to come before them. Rectangles are half-open: right
 * and bottom lie just outside.
 */
#include "gui/SPCanvas.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float Pi = 3.14159265358979f;

// The weight must stay within 0..255, since 255 - a255 is unsigned and would wrap. Adding 127
// rounds to nearest: 100 towards 200 at weight 128 is 38427 / 255, which gives 150.
inline uint8_t Mix(uint32_t dst, uint32_t src, uint32_t a255) {
  return uint8_t((src * a255 + dst * (255 - a255) + 127) / 255);
}

inline float Clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

}  // namespace

// The channels are subtracted as floats so a falling channel works too: 200 towards 100 at weight
// 0.25 gives 175. Weights outside 0..1 give the nearer end colour.
TSPColor SPBlend(TSPColor a, TSPColor b, float weight) {
  const float w = Clamp01(weight);
  auto ch = [w](uint8_t x, uint8_t y) { return uint8_t(std::lround(float(x) + (float(y) - float(x)) * w)); };
  return SPRgb(ch(SPRed(a), SPRed(b)), ch(SPGreen(a), SPGreen(b)), ch(SPBlue(a), SPBlue(b)));
}

// Rectangles that do not meet produce crossed edges (0..10 with 20..30 gives left 20, right 10),
// so the default rectangle is returned instead of those.
TSPRect TSPRect::Intersect(const TSPRect& o) const {
  TSPRect r{std::max(Left, o.Left), std::max(Top, o.Top), std::min(Right, o.Right), std::min(Bottom, o.Bottom)};
  if (r.IsEmpty()) return {};
  return r;
}

// An empty operand is skipped, otherwise its meaningless coordinates would stretch the result.
TSPRect TSPRect::Union(const TSPRect& o) const {
  if (o.IsEmpty()) return *this;
  if (IsEmpty()) return o;
  return {std::min(Left, o.Left), std::min(Top, o.Top), std::max(Right, o.Right), std::max(Bottom, o.Bottom)};
}

TSPCanvas::TSPCanvas(int width, int height, TSPPixel fill) { Resize(width, height, fill); }

// Old contents are not kept: every pixel becomes the fill. The clips go too, because they were cut
// to the previous bounds and could reach outside the new array. A side that is not positive or
// exceeds MaxSide leaves an empty canvas.
void TSPCanvas::Resize(int width, int height, TSPPixel fill) {
  FClips.clear();
  if (width <= 0 || height <= 0 || width > MaxSide || height > MaxSide) {
    FWidth = FHeight = 0;
    FPixels.clear();
    return;
  }
  FWidth = width;
  FHeight = height;
  FPixels.assign(size_t(width) * size_t(height), fill);
}

void TSPCanvas::Clear(TSPPixel fill) { std::fill(FPixels.begin(), FPixels.end(), fill); }

// Writes the channels one by one in R, G, B, A order, so the result does not depend on how a pixel
// is packed or on the machine's byte order.
std::vector<uint8_t> TSPCanvas::RgbaBytes() const {
  std::vector<uint8_t> out(FPixels.size() * 4);
  for (size_t i = 0; i < FPixels.size(); ++i) {
    const TSPPixel p = FPixels[i];
    out[i * 4 + 0] = SPRed(p);
    out[i * 4 + 1] = SPGreen(p);
    out[i * 4 + 2] = SPBlue(p);
    out[i * 4 + 3] = SPAlpha(p);
  }
  return out;
}

// Coordinates outside the canvas read as 0, so callers may probe past the edges.
TSPPixel TSPCanvas::PixelAt(int x, int y) const {
  if (x < 0 || y < 0 || x >= FWidth || y >= FHeight) return 0;
  return FPixels[size_t(y) * size_t(FWidth) + size_t(x)];
}

void TSPCanvas::SetPixel(int x, int y, TSPPixel p) {
  if (x < 0 || y < 0 || x >= FWidth || y >= FHeight) return;
  FPixels[size_t(y) * size_t(FWidth) + size_t(x)] = p;
}

// Each clip is cut by the current one, so nesting can only narrow the area and the result stays
// within the canvas. The unchecked writes of the drawing methods rely on that.
void TSPCanvas::PushClip(const TSPRect& r) { FClips.push_back(ClipRect().Intersect(r)); }

void TSPCanvas::PopClip() {
  if (!FClips.empty()) FClips.pop_back();
}

TSPRect TSPCanvas::ClipRect() const { return FClips.empty() ? Bounds() : FClips.back(); }

// The caller must have clipped x and y already; there is no bounds check here.
void TSPCanvas::BlendPixel(int x, int y, TSPColor c, uint32_t a255) {
  if (a255 == 0) return;
  TSPPixel& d = FPixels[size_t(y) * size_t(FWidth) + size_t(x)];
  if (a255 >= 255) {
    d = SPPixelOf(c);
    return;
  }
  const uint32_t da = SPAlpha(d);
  // Alpha 128 over alpha 128 gives 128 + 64 = 192. The source weight is then 32736 / 192 = 170,
  // about two thirds, because the old pixel contributes only 64 of the 192.
  const uint32_t outA = a255 + (da * (255 - a255) + 127) / 255;
  // Over a transparent pixel the colour is the source's own; over an opaque
  // one it is the usual mix. In between, weight by what each contributes.
  uint32_t w = outA ? (a255 * 255 + outA / 2) / outA : 255;
  if (w > 255) w = 255;
  d = SPRgb(Mix(SPRed(d), SPRed(c), w), Mix(SPGreen(d), SPGreen(c), w), Mix(SPBlue(d), SPBlue(c), w)) |
      (TSPPixel(std::min<uint32_t>(outA, 255)) << 24);
}

void TSPCanvas::FillRect(const TSPRect& r, TSPColor c) {
  const TSPRect k = r.Intersect(ClipRect());
  if (k.IsEmpty()) return;
  const TSPPixel p = SPPixelOf(c);
  for (int y = k.Top; y < k.Bottom; ++y) {
    TSPPixel* row = FPixels.data() + size_t(y) * size_t(FWidth);
    std::fill(row + k.Left, row + k.Right, p);
  }
}

void TSPCanvas::BlendRect(const TSPRect& r, TSPColor c, uint8_t alpha) {
  const TSPRect k = r.Intersect(ClipRect());
  for (int y = k.Top; y < k.Bottom; ++y)
    for (int x = k.Left; x < k.Right; ++x) BlendPixel(x, y, c, alpha);
}

// The larger end is not drawn, whichever order the ends come in: 2 to 5 and 5 to 2 both cover
// pixels 2, 3 and 4.
void TSPCanvas::HLine(int x1, int x2, int y, TSPColor c) {
  if (x2 < x1) std::swap(x1, x2);
  FillRect({x1, y, x2, y + 1}, c);
}

void TSPCanvas::VLine(int x, int y1, int y2, TSPColor c) {
  if (y2 < y1) std::swap(y1, y2);
  FillRect({x, y1, x + 1, y2}, c);
}

void TSPCanvas::FrameRect(const TSPRect& r, TSPColor c) {
  // HLine and VLine swap reversed ends, so without this test an inverted rectangle would still
  // draw lines.
  if (r.IsEmpty()) return;
  HLine(r.Left, r.Right, r.Top, c);
  HLine(r.Left, r.Right, r.Bottom - 1, c);
  VLine(r.Left, r.Top, r.Bottom, c);
  VLine(r.Right - 1, r.Top, r.Bottom, c);
}

void TSPCanvas::Line(int x1, int y1, int x2, int y2, TSPColor c) {
  const TSPRect k = ClipRect();
  const TSPPixel p = SPPixelOf(c);
  // Long lines far outside the canvas still end: the walk is bounded by the
  // larger coordinate difference, which is clamped to a sane range.
  const long dx = std::labs(long(x2) - x1), dy = -std::labs(long(y2) - y1);
  // A line spanning more than four times MaxSide on either axis is not drawn at all.
  if (dx > 4L * MaxSide || -dy > 4L * MaxSide) return;
  const int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
  // An integer error term decides which axis steps. From (0,0) to (3,1) it starts at 3 - 1 = 2 and
  // the walk plots (0,0), (1,0) and (2,1). The end point is left out, so a line of zero length
  // draws nothing.
  long err = dx + dy;
  int x = x1, y = y1;
  while (x != x2 || y != y2) {
    if (k.Contains(x, y)) FPixels[size_t(y) * size_t(FWidth) + size_t(x)] = p;
    // Both tests use this one value, taken before either step changes err, so a single pass can
    // move diagonally.
    const long e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y += sy;
    }
  }
}

// Draws one ring per unit of width, each a pixel further in, until the rectangle is used up.
// Shadow is drawn after light, so it owns the top-right and bottom-left corners.
void TSPCanvas::Bevel(const TSPRect& r, TSPColor light, int width, TSPColor shadow) {
  for (int i = 0; i < width; ++i) {
    const TSPRect o = r.Inflated(-i);
    if (o.IsEmpty()) break;
    HLine(o.Left, o.Right - 1, o.Top, light);
    VLine(o.Left, o.Top, o.Bottom, light);
    VLine(o.Right - 1, o.Top, o.Bottom, shadow);
    HLine(o.Left, o.Right, o.Bottom - 1, shadow);
  }
}

template <typename Coverage>
void TSPCanvas::Coverage2D(float x0, float y0, float x1, float y1, TSPColor c, uint8_t alpha, Coverage f) {
  const TSPRect k = ClipRect();
  if (!(x1 > x0) || !(y1 > y0)) return;  // also refuses NaN
  // Capping the low edges at -1 and the high edges just past MaxSide loses no pixel, because the
  // clip lies inside that range.
  const int l = std::max(k.Left, int(std::floor(std::max(x0, -1.0f))));
  const int t = std::max(k.Top, int(std::floor(std::max(y0, -1.0f))));
  const int r = std::min(k.Right, int(std::ceil(std::min(x1, float(MaxSide) + 1))));
  const int b = std::min(k.Bottom, int(std::ceil(std::min(y1, float(MaxSide) + 1))));
  for (int y = t; y < b; ++y)
    for (int x = l; x < r; ++x) {
      const float cov = f(float(x) + 0.5f, float(y) + 0.5f);
      if (cov <= 0) continue;
      BlendPixel(x, y, c, uint32_t(std::lround(Clamp01(cov) * float(alpha))));
    }
}

namespace {

// Approximate signed distance in pixels from a point to an ellipse's edge
// (negative inside): the implicit function over its gradient, exact enough
// for a one-pixel anti-aliasing ramp.
float EllipseDistance(float px, float py, float cx, float cy, float rx, float ry) {
  if (rx <= 0 || ry <= 0) return 1e9f;
  const float dx = px - cx, dy = py - cy;
  // For radius 10 and a point 11 from the centre, f is 0.21 and the gradient 0.22, giving 0.95
  // where the true distance is 1.
  const float f = dx * dx / (rx * rx) + dy * dy / (ry * ry) - 1;
  const float gx = 2 * dx / (rx * rx), gy = 2 * dy / (ry * ry);
  const float g = std::sqrt(gx * gx + gy * gy);
  // The gradient vanishes at the centre, where the division would fail; the point is simply deep
  // inside.
  if (g < 1e-6f) return -std::min(rx, ry);
  return f / g;
}

}  // namespace

void TSPCanvas::FillEllipseF(float cx, float cy, float rx, float ry, TSPColor c, uint8_t alpha) {
  if (!(rx > 0) || !(ry > 0)) return;
  // Coverage is one half on the edge itself and fades over half a pixel to each side; the extra
  // pixel around the box leaves room for that.
  Coverage2D(cx - rx - 1, cy - ry - 1, cx + rx + 1, cy + ry + 1, c, alpha,
             [=](float px, float py) { return 0.5f - EllipseDistance(px, py, cx, cy, rx, ry); });
}

void TSPCanvas::StrokeEllipseF(float cx, float cy, float rx, float ry, TSPColor c, float penWidth, uint8_t alpha) {
  if (!(rx > 0) || !(ry > 0) || !(penWidth > 0)) return;
  // The pen lies wholly inside the radii: radius 10 with pen 2 covers the ring from 8 to 10. Once
  // the pen uses up a radius there is no hole, and the whole ellipse is filled.
  const float irx = rx - penWidth, iry = ry - penWidth;
  Coverage2D(cx - rx - 1, cy - ry - 1, cx + rx + 1, cy + ry + 1, c, alpha, [=](float px, float py) {
    const float outer = Clamp01(0.5f - EllipseDistance(px, py, cx, cy, rx, ry));
    if (irx <= 0 || iry <= 0) return outer;
    const float inner = Clamp01(0.5f - EllipseDistance(px, py, cx, cy, irx, iry));
    return outer - inner;
  });
}

// The rectangle forms clip to their rectangle: the anti-aliasing ramp of
// the edge would otherwise touch the pixels just outside it.
void TSPCanvas::FillEllipse(const TSPRect& r, TSPColor c, uint8_t alpha) {
  if (r.IsEmpty()) return;
  PushClip(r);
  FillEllipseF(float(r.Left + r.Right) / 2, float(r.Top + r.Bottom) / 2, float(r.Width()) / 2, float(r.Height()) / 2, c,
               alpha);
  PopClip();
}

void TSPCanvas::StrokeEllipse(const TSPRect& r, TSPColor c, float penWidth, uint8_t alpha) {
  if (r.IsEmpty()) return;
  PushClip(r);
  StrokeEllipseF(float(r.Left + r.Right) / 2, float(r.Top + r.Bottom) / 2, float(r.Width()) / 2, float(r.Height()) / 2,
                 c, penWidth, alpha);
  PopClip();
}

// The fill goes first so that the pen, which lies inside the same outline, covers its rim.
void TSPCanvas::Ellipse(const TSPRect& r, TSPColor pen, float penWidth, TSPColor brush) {
  FillEllipse(r, brush);
  StrokeEllipse(r, pen, penWidth);
}

void TSPCanvas::ThickLine(float x1, float y1, float x2, float y2, float width, TSPColor c, uint8_t alpha) {
  if (!(width > 0)) return;
  const float hw = width / 2;
  const float vx = x2 - x1, vy = y2 - y1;
  const float len2 = vx * vx + vy * vy;
  Coverage2D(std::min(x1, x2) - hw - 1, std::min(y1, y2) - hw - 1, std::max(x1, x2) + hw + 1, std::max(y1, y2) + hw + 1,
             c, alpha, [=](float px, float py) {
               // Finds the nearest point of the segment. Clamping t to the ends makes the caps
               // round, and a segment of zero length becomes a dot of diameter width.
               float t = len2 > 0 ? ((px - x1) * vx + (py - y1) * vy) / len2 : 0;
               t = Clamp01(t);
               const float qx = x1 + t * vx - px, qy = y1 + t * vy - py;
               const float d = std::sqrt(qx * qx + qy * qy);
               return Clamp01(hw + 0.5f - d);
             });
}

// Angles are in degrees, clockwise from straight up. Radii and angles may come in either order,
// and a span of 360 or more draws a full ring.
void TSPCanvas::FillArc(float cx, float cy, float r1, float r2, float a1, float a2, TSPColor c, uint8_t alpha) {
  if (r2 < r1) std::swap(r1, r2);
  if (a2 < a1) std::swap(a1, a2);
  if (!(r2 > 0) || !(a2 > a1) || !std::isfinite(a1) || !std::isfinite(a2)) return;
  const bool full = a2 - a1 >= 360;
  // Start within one turn, so the angle of each pixel is found in one step.
  const float turn = std::floor(a1 / 360) * 360;
  // Moves a1 into 0..360 and a2 by the same amount: -30..30 becomes 330..390.
  a1 -= turn;
  a2 -= turn;
  Coverage2D(cx - r2 - 1, cy - r2 - 1, cx + r2 + 1, cy + r2 + 1, c, alpha, [=](float px, float py) {
    const float dx = px - cx, dy = py - cy;
    const float d = std::sqrt(dx * dx + dy * dy);
    float cov = Clamp01(r2 + 0.5f - d) * Clamp01(d - r1 + 0.5f);
    if (cov <= 0 || full) return cov;
    // Angle clockwise from straight up, in a1's turn.
    float a = std::atan2(dx, -dy) * 180 / Pi;  // -180..180
    // Two steps can be needed: with a1 at 350, an angle of -90 becomes 270 and then 630.
    if (a < a1) a += 360;
    if (a < a1) a += 360;
    // Distance in pixels to the nearer end edge, for a soft edge.
    const float toStart = (a - a1) * Pi / 180 * d;
    const float toEnd = (a2 - a) * Pi / 180 * d;
    // Past a2 the nearer edge may be the start, reached by going on round the circle. Both
    // branches give one half on an edge; at radius 100, 0.2 degrees outside is 0.35 pixels, so
    // coverage is 0.15.
    const float inside = a <= a2 ? Clamp01(std::min(toStart, toEnd) + 0.5f)
                                 : Clamp01(0.5f - std::min(a - a2, a1 + 360 - a) * Pi / 180 * d);
    return cov * inside;
  });
}

void TSPCanvas::FillGradientV(const TSPRect& r, TSPColor top, TSPColor bottom) {
  const TSPRect k = r.Intersect(ClipRect());
  if (k.IsEmpty()) return;
  // Dividing by height - 1 gives the last row exactly the bottom colour: five rows use 0, 0.25,
  // 0.5, 0.75 and 1. A single row takes the top colour.
  const float h = float(std::max(1, r.Height() - 1));
  for (int y = k.Top; y < k.Bottom; ++y) {
    // The weight is measured from r rather than the clipped part, so a partial redraw matches the
    // full one.
    const TSPPixel p = SPPixelOf(SPBlend(top, bottom, float(y - r.Top) / h));
    TSPPixel* row = FPixels.data() + size_t(y) * size_t(FWidth);
    std::fill(row + k.Left, row + k.Right, p);
  }
}

void TSPCanvas::Blit(const TSPCanvas& src, const TSPRect& srcRect, int dx, int dy, const TSPBlitOptions& o) {
  const TSPRect s = srcRect.Intersect(src.Bounds());
  if (s.IsEmpty() || o.Opacity == 0) return;
  // Where the clipped source lands, then clipped by the destination.
  const int ox = dx - srcRect.Left, oy = dy - srcRect.Top;
  const TSPRect d = s.Offset(ox, oy).Intersect(ClipRect());
  for (int y = d.Top; y < d.Bottom; ++y) {
    const TSPPixel* from = src.FPixels.data() + size_t(y - oy) * size_t(src.FWidth);
    TSPPixel* to = FPixels.data() + size_t(y) * size_t(FWidth);
    for (int x = d.Left; x < d.Right; ++x) {
      const TSPPixel p = from[x - ox];
      // Alpha is left out of the key comparison.
      if (o.UseColorKey && SPColorOf(p) == SPColorOf(o.ColorKey)) continue;
      const uint32_t a = (uint32_t(SPAlpha(p)) * o.Opacity + 127) / 255;
      // Replace overwrites colour and alpha together, so even transparent source pixels erase what
      // was there.
      if (o.Replace) {
        to[x] = SPColorOf(p) | (TSPPixel(a) << 24);
      } else {
        BlendPixel(x, y, SPColorOf(p), a);
      }
    }
  }
}

// Copies between equal coordinates in both canvases, alpha included, without blending.
void TSPCanvas::CopyRectFrom(const TSPCanvas& src, const TSPRect& r) {
  const TSPRect k = r.Intersect(src.Bounds()).Intersect(Bounds());
  for (int y = k.Top; y < k.Bottom; ++y) {
    const TSPPixel* from = src.FPixels.data() + size_t(y) * size_t(src.FWidth);
    TSPPixel* to = FPixels.data() + size_t(y) * size_t(FWidth);
    std::copy(from + k.Left, from + k.Right, to + k.Left);
  }
}

TSPCanvas TSPCanvas::SubCanvas(const TSPRect& r) const {
  TSPCanvas out(r.Width(), r.Height(), 0);
  if (out.IsEmpty()) return out;
  // Replace carries the source alpha over instead of blending it; parts of r outside this canvas
  // stay 0.
  out.Blit(*this, r, 0, 0, {.Replace = true});
  return out;
}
