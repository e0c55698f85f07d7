// The theme's drawing operations.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "gui/SPTheme.h"

namespace {

constexpr float Pi = 3.14159265358979f;
// Knob pointers sweep 300 degrees starting 150 degrees left of straight up.
constexpr float PointerStart = -150, PointerSweep = 300;
// The pointer ends at this fraction of the rectangle's size from the centre.
constexpr float PointerReach = 0.4f;
// Vector thumbs: the square of a horizontal slider, the height fraction of a
// vertical one (of a film-strip track), and its overhang on each side.
constexpr int SquareThumb = 10;
// The thumb's height is the track's height divided by the divisor, so a track of 120 pixels gets a
// thumb of 10, drawn 2 pixels wider than the track on either side.
constexpr int VerticalThumbDivisor = 12, FilmStripThumbDivisor = 8, ThumbOverhang = 2;
// Gap between a control and a caption placed beside it.
constexpr int OutsideGap = 2;
// Totals for both sides together. With a bevel of 1 a text 50 pixels wide gets a box of 50 + 2 + 8
// = 60, so it starts 5 pixels in.
constexpr int BoxPaddingX = 8, BoxPaddingY = 2;

// Rounding to nearest with ties to even, as the system's Round does.
int RoundEven(float v) {
  // Converting NaN, an infinity or a value beyond the range of int is undefined, so the first two
  // answer 0 and the rest is clamped before the cast.
  if (!std::isfinite(v)) return 0;
  v = std::clamp(v, -1e9f, 1e9f);
  // In the default rounding mode 2.5 gives 2 and 3.5 gives 4.
  return int(std::nearbyint(v));
}

// Left edge of an item of width w in [left, right) by alignment 0/1/2.
int PlaceX(const TSPRect& r, int w, int align) {
  // Any alignment other than 0 and 2 centres. An item wider than the rectangle gets a negative
  // offset and overhangs both sides, which is why DrawBackground clips before it places pictures.
  if (align == 0) return r.Left;
  if (align == 2) return r.Right - w;
  return r.Left + (r.Width() - w) / 2;
}
int PlaceY(const TSPRect& r, int h, int align) {
  if (align == 0) return r.Top;
  if (align == 2) return r.Bottom - h;
  return r.Top + (r.Height() - h) / 2;
}

// Counts UTF-8 characters by skipping continuation bytes, whose top two bits are 10. An accented
// letter stored in two bytes counts once.
size_t Characters(const std::string& s) {
  size_t n = 0;
  for (char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

// Both sides at -1 mean that no separate thumb was drawn.
TSPRect EmptyThumb() { return {-1, -1, -1, -1}; }

void DrawVectorThumb(const TSPThemeFader& c, TSPCanvas& dc, const TSPRect& track, float value, bool filmStrip,
                     TSPRect& thumb) {
  if (c.ThumbAlongX) {
    const int left = track.Left + RoundEven(float(track.Width()) * value);
    const int top = track.Top + (track.Height() - SquareThumb) / 2;
    thumb = SPRectOfSize(left, top, SquareThumb, SquareThumb);
  } else {
    // At least one pixel, so that a very short track still shows a thumb.
    const int th = std::max(1, track.Height() / (filmStrip ? FilmStripThumbDivisor : VerticalThumbDivisor));
    // The travel is the track less the thumb. For a track from 0 to 120 and a thumb of 10, value 0
    // gives top 110, 0.5 gives 55 and 1 gives 0.
    int top = track.Bottom - th - RoundEven(float(track.Height() - th) * value);
    // The inner max keeps the upper bound from falling below the lower one on an empty track,
    // where std::clamp would be undefined.
    top = std::clamp(top, track.Top, std::max(track.Top, track.Bottom - th));
    thumb = {track.Left - ThumbOverhang, top, track.Right + ThumbOverhang, top + th};
  }
  // A fader's TextStyle serves twice: as the look of its thumb and as the font of its value text.
  DrawBackground(c.TextStyle, dc, thumb);
}

// Style 2 draws nothing, style 0 a dot of 3 by 3 pixels at the pointer's end, and any other style
// a line from the centre.
void DrawPointer(const TSPThemeFader& c, TSPCanvas& dc, const TSPRect& r, float value) {
  if (c.PointerStyle == 2) return;
  const TSPPoint e = KnobPointerEnd(r, value);
  if (c.PointerStyle == 0) {
    dc.FillRect({e.X - 1, e.Y - 1, e.X + 2, e.Y + 2}, c.PointerColor);
    return;
  }
  const int cx = r.Left + r.Width() / 2, cy = r.Top + r.Height() / 2;
  const float w = float(std::clamp(c.PointerWidth, 1, 64));
  // The halves move both ends from pixel corners to pixel centres.
  dc.ThickLine(float(cx) + 0.5f, float(cy) + 0.5f, float(e.X) + 0.5f, float(e.Y) + 0.5f, w, c.PointerColor);
}

}  // namespace

// Maps 0..1 to a frame index and keeps the result inside the strip for any input. With 48 frames 0
// gives 0, 0.5 gives 23.5 and so 24, and 1 gives 47.
int FilmStripFrame(int frames, float value) {
  if (frames <= 1) return 0;
  if (!(value >= 0)) value = 0;  // also NaN
  if (value > 1) value = 1;
  return std::clamp(RoundEven(float(frames - 1) * value), 0, frames - 1);
}

// Angles run clockwise from straight up, hence sine for x and minus cosine for y. In a 40 by 40
// rectangle at the origin the radius is 16: value 0 ends at (12, 34), 0.5 at (20, 4) and 1 at (28,
// 34). The value is not limited to 0..1 here; DrawFader does that before it calls.
TSPPoint KnobPointerEnd(const TSPRect& r, float value) {
  if (!std::isfinite(value)) value = 0;
  const float a = (PointerStart + PointerSweep * value) * Pi / 180;
  const int cx = r.Left + r.Width() / 2, cy = r.Top + r.Height() / 2;
  return {RoundEven(float(cx) + PointerReach * float(r.Width()) * std::sin(a)),
          RoundEven(float(cy) - PointerReach * float(r.Height()) * std::cos(a))};
}

void DrawBevel(TSPCanvas& dc, const TSPRect& rect, TSPColor light, int width, TSPColor shadow) {
  // The lock is recursive because these operations call each other while holding it, as
  // DrawBackground does here.
  std::lock_guard<std::recursive_mutex> g(SPThemeDrawLock());
  dc.Bevel(rect, light, width, shadow);
}

// Paints the fill, then the picture, then the bevel on top. NoFill leaves out the first two but
// keeps the bevel.
void DrawBackground(const TSPThemeControlStyle& s, TSPCanvas& dc, const TSPRect& r) {
  std::lock_guard<std::recursive_mutex> g(SPThemeDrawLock());
  if (r.IsEmpty()) return;
  if (!s.NoFill) {
    dc.FillRect(r, s.FillColor);
    const TSPThemeBitmap* b = s.Bitmap.get();
    // The sizes must be positive: the tiling loops advance by them and would never end on zero.
    if (b && b->Width() > 0 && b->Height() > 0) {
      const int bw = b->Width(), bh = b->Height();
      // Tiles and slices run past the rectangle's edges. Nothing between here and PopClip may
      // return early, or the clip would stay on the canvas.
      dc.PushClip(r);
      if (s.TileX && s.TileY) {
        for (int y = r.Top; y < r.Bottom; y += bh)
          for (int x = r.Left; x < r.Right; x += bw) b->Draw(dc, x, y);
      } else if (s.TileX) {
        const int y = PlaceY(r, bh, s.VAlign);
        for (int x = r.Left; x < r.Right; x += bw) b->Draw(dc, x, y);
      } else if (s.TileY) {
        const int x = PlaceX(r, bw, s.HAlign);
        for (int y = r.Top; y < r.Bottom; y += bh) b->Draw(dc, x, y);
      } else {
        // An odd size puts the spare pixel in the second half: a width of 15 splits into 7 and 8.
        // That is why the right and bottom pieces are placed by bw - hw and bh - hh.
        const int hw = bw / 2, hh = bh / 2;
        switch (s.SliceMode) {
          // The pieces keep their size and the fill colour shows between them. In a rectangle
          // smaller than the picture they overlap, the later ones on top.
          case 1:  // four corner pieces
            b->Draw(dc, {0, 0, hw, hh}, r.Left, r.Top);
            b->Draw(dc, {hw, 0, bw, hh}, r.Right - (bw - hw), r.Top);
            b->Draw(dc, {0, hh, hw, bh}, r.Left, r.Bottom - (bh - hh));
            b->Draw(dc, {hw, hh, bw, bh}, r.Right - (bw - hw), r.Bottom - (bh - hh));
            break;
          case 2: {  // left and right ends, no middle
            const int y = PlaceY(r, bh, s.VAlign);
            b->Draw(dc, {0, 0, hw, bh}, r.Left, y);
            b->Draw(dc, {hw, 0, bw, bh}, r.Right - (bw - hw), y);
            break;
          }
          case 3: {  // top and bottom ends
            const int x = PlaceX(r, bw, s.HAlign);
            b->Draw(dc, {0, 0, bw, hh}, x, r.Top);
            b->Draw(dc, {0, hh, bw, bh}, x, r.Bottom - (bh - hh));
            break;
          }
          default:
            b->Draw(dc, PlaceX(r, bw, s.HAlign), PlaceY(r, bh, s.VAlign));
            break;
        }
      }
      dc.PopClip();
    }
  }
  DrawBevel(dc, r, s.LightColor, s.BevelWidth, s.ShadowColor);
}

// With truncate the text is placed inside rect and shortened to fit its width; without it
// alignments 0 and 2 put the text outside the edge. On return rect has grown to cover the text as
// well, so a caller that must keep its rectangle passes a copy.
void DrawAlignedText(TSPCanvas& dc, TSPRect& rect, const TSPFontDesc& font, bool truncate, int vertical, int horizontal,
                     std::string_view text) {
  std::lock_guard<std::recursive_mutex> g(SPThemeDrawLock());
  if (text.empty()) return;
  std::string t(text);
  TSPSize sz = TSPCanvas::MeasureText(font, t);
  int x = 0, y = 0;
  if (truncate) {
    if (sz.Cx > rect.Width() && Characters(t) >= 2) {
      // Characters are dropped from the end until the text fits, keeping at
      // least one. Widths grow with the length, so the longest prefix that
      // fits is found by bisection: a text of any length costs a few
      // measures, not one per character.
      std::vector<size_t> ends;  // byte length of the first k + 1 characters
      // A cut is allowed only where the next byte starts a character, so no UTF-8 sequence is
      // split. A one-byte letter followed by a two-byte one gives ends of 1 and 3.
      for (size_t i = 1; i <= t.size(); ++i)
        if (i == t.size() || (static_cast<unsigned char>(t[i]) & 0xC0) != 0x80) ends.push_back(i);
      size_t lo = 0, hi = ends.size() - 1;  // prefix lo + 1 is kept; the whole text does not fit
      while (lo < hi) {
        // Rounded up so that the search always advances: with lo 2 and hi 3, rounding down would
        // give 2 again and loop for ever.
        const size_t mid = (lo + hi + 1) / 2;
        if (TSPCanvas::MeasureText(font, std::string_view(t).substr(0, ends[mid])).Cx <= rect.Width())
          lo = mid;
        else
          hi = mid - 1;
      }
      t.resize(ends[lo]);
      // Measured again because the alignment below needs the width of the shortened text.
      sz = TSPCanvas::MeasureText(font, t);
    }
    x = horizontal == 0 ? rect.Left : horizontal == 2 ? rect.Right - sz.Cx : rect.Left + (rect.Width() - sz.Cx) / 2;
    // Halves go to the even number: a text 13 high in a rectangle of 20 starts 4 pixels down,
    // where the integer division used elsewhere would give 3.
    y = vertical == 0   ? rect.Top
        : vertical == 2 ? rect.Bottom - sz.Cy
                        : rect.Top + RoundEven(float(rect.Height() - sz.Cy) / 2);
  } else {
    x = horizontal == 0   ? rect.Left - sz.Cx - OutsideGap
        : horizontal == 2 ? rect.Right + OutsideGap
                          : rect.Left + (rect.Width() - sz.Cx) / 2;
    y = vertical == 0 ? rect.Top - sz.Cy : vertical == 2 ? rect.Bottom : rect.Top + (rect.Height() - sz.Cy) / 2;
  }
  dc.DrawText(font, x, y, t);
  rect = rect.Union(SPRectOfSize(x, y, sz.Cx, sz.Cy));
}

// rect and thumb are results as well as inputs. A picture replaces the size of rect with its own,
// or with that of one frame, and the caller takes this as the control's size.
void DrawFader(const TSPThemeFader& c, TSPCanvas& dc, TSPRect& rect, TSPRect& thumb, float value,
               std::string_view valueText, std::string_view caption, TSPRect& textRect) {
  std::lock_guard<std::recursive_mutex> g(SPThemeDrawLock());
  if (!std::isfinite(value)) value = 0;
  value = std::clamp(value, 0.0f, 1.0f);
  const TSPThemeControlStyle& bs = c.BackStyle;
  const TSPThemeControlStyle& ts = c.TextStyle;
  const TSPThemeBitmap* b = bs.Bitmap.get();
  thumb = EmptyThumb();
  if (b && b->Width() > 0) {
    const int frames = bs.FrameCount();
    // Fewer pixels than frames would make each frame zero wide, so such a picture is drawn whole.
    const bool strip = frames > 1 && b->Width() >= frames;
    if (strip) {
      const int fw = b->Width() / frames;
      const int f = FilmStripFrame(frames, value);
      rect = SPRectOfSize(rect.Left, rect.Top, fw, b->Height());
      b->Draw(dc, SPRectOfSize(f * fw, 0, fw, b->Height()), rect.Left, rect.Top);
    } else {
      rect = SPRectOfSize(rect.Left, rect.Top, b->Width(), b->Height());
      b->Draw(dc, rect.Left, rect.Top);
    }
    if (c.IsSlider) {
      const TSPThemeBitmap* tb = ts.Bitmap.get();
      // The frames of a strip already show the thumb, so none is drawn and thumb stays empty.
      if (strip) {
        thumb = EmptyThumb();
      } else if (tb && tb->Width() > 0) {
        if (c.ThumbAlongX) {
          const int left = rect.Left + RoundEven(float(rect.Width()) * value);
          thumb = SPRectOfSize(left, rect.Top + (rect.Height() - tb->Height()) / 2, tb->Width(), tb->Height());
        } else {
          // The travel leaves room for the thumb. On a track of 100 with a thumb of 20, value 0.25
          // lifts the bottom edge by 20 pixels.
          const int bottom = rect.Bottom - RoundEven(float(rect.Height() - tb->Height()) * value);
          thumb = {rect.Left + (rect.Width() - tb->Width()) / 2, bottom - tb->Height(),
                   rect.Left + (rect.Width() - tb->Width()) / 2 + tb->Width(), bottom};
        }
        tb->Draw(dc, thumb.Left, thumb.Top);
      } else {
        DrawVectorThumb(c, dc, rect, value, false, thumb);
      }
    } else if (!strip) {
      DrawPointer(c, dc, rect, value);
    }
  } else if (c.IsSlider) {
    DrawBackground(bs, dc, rect);
    DrawVectorThumb(c, dc, rect, value, false, thumb);
  } else {
    if (!rect.IsEmpty()) {
      // The shadow ellipse is one pixel larger and drawn first, so it remains visible as a ring
      // around the light one.
      dc.Ellipse(rect.Inflated(1), bs.ShadowColor, 1, bs.FillColor);
      dc.Ellipse(rect, bs.LightColor, 1, bs.FillColor);
    }
    DrawPointer(c, dc, rect, value);
  }
  // Each text gets its own copy, since DrawAlignedText enlarges the rectangle it is given. The
  // extra pixel adds to OutsideGap, so a caption at the side stands 3 pixels away.
  TSPRect cr = rect.Inflated(1), vr = rect.Inflated(1);
  DrawAlignedText(dc, cr, bs.Font, false, bs.VAlign, bs.HAlign, caption);
  DrawAlignedText(dc, vr, ts.Font, false, ts.VAlign, ts.HAlign, valueText);
  textRect = rect;
  // The copies are a pixel larger than rect even when nothing was written, so an empty text is
  // left out of the painted area.
  if (!caption.empty()) textRect = textRect.Union(cr);
  if (!valueText.empty()) textRect = textRect.Union(vr);
}

namespace {

// The bitmap of a style at the rectangle's corner, or its background.
void DrawLook(const TSPThemeControlStyle& s, TSPCanvas& dc, const TSPRect& r) {
  // A picture is drawn at its natural size, neither clipped nor stretched to r. Callers run
  // SizeByBitmap on the background style first.
  if (const TSPThemeBitmap* b = s.Bitmap.get(); b && b->Width() > 0)
    b->Draw(dc, r.Left, r.Top);
  else
    DrawBackground(s, dc, r);
}

void SizeByBitmap(const TSPThemeControlStyle& s, TSPRect& r) {
  if (const TSPThemeBitmap* b = s.Bitmap.get(); b && b->Width() > 0)
    r = SPRectOfSize(r.Left, r.Top, b->Width(), b->Height());
}

}  // namespace

void DrawTwoState(const TSPThemeControl& c, TSPCanvas& dc, TSPRect& rect, bool on, std::string_view caption,
                  std::string_view valueText, TSPRect& textRect) {
  std::lock_guard<std::recursive_mutex> g(SPThemeDrawLock());
  const TSPThemeControlStyle& bs = c.BackStyle;
  const TSPThemeControlStyle& ts = c.TextStyle;
  // Sized by the off look in both states, so the control does not change its size when it is
  // switched.
  SizeByBitmap(bs, rect);
  DrawLook(on ? ts : bs, dc, rect);
  TSPRect cr = rect, vr = rect;
  DrawAlignedText(dc, cr, bs.Font, false, bs.VAlign, bs.HAlign, caption);
  // A copy, so the off colour is not left behind in the shared theme entry.
  TSPFontDesc vf = ts.Font;
  if (!on) vf.Color = ts.AltColor;
  DrawAlignedText(dc, vr, vf, true, ts.VAlign, ts.HAlign, valueText);
  textRect = rect.Union(cr).Union(vr);
}

void DrawSwitch(const TSPThemeControl& c, TSPCanvas& dc, TSPRect& rect, TSPRect& thumb, bool on,
                std::string_view caption, TSPRect& textRect) {
  std::lock_guard<std::recursive_mutex> g(SPThemeDrawLock());
  const TSPThemeControlStyle& bs = c.BackStyle;
  SizeByBitmap(bs, rect);
  thumb = {0, 0, rect.Width(), rect.Height()};
  DrawLook(on ? c.TextStyle : bs, dc, rect);
  textRect = rect;
  // textRect starts as the control's rectangle and serves both as the place to align to and as the
  // result.
  if (!caption.empty()) DrawAlignedText(dc, textRect, bs.Font, false, bs.VAlign, bs.HAlign, caption);
}

void DrawPanelText(const TSPThemeControl& c, TSPCanvas& dc, const TSPRect& rect, std::string_view text) {
  std::lock_guard<std::recursive_mutex> g(SPThemeDrawLock());
  // Drawn for an empty text too: TSPThemeGUIPanel passes "" to get the bare surface and adds its
  // caption separately.
  DrawBackground(c.BackStyle, dc, rect);
  if (text.empty()) return;
  TSPRect r = rect.Inflated(-3);
  const TSPThemeControlStyle& ts = c.TextStyle;
  DrawAlignedText(dc, r, ts.Font, true, ts.VAlign, ts.HAlign, text);
}

void DrawBoxedText(const TSPThemeControl& c, TSPCanvas& dc, const TSPRect& rect, std::string_view text) {
  std::lock_guard<std::recursive_mutex> g(SPThemeDrawLock());
  const TSPThemeControlStyle& ts = c.TextStyle;
  const TSPSize sz = TSPCanvas::MeasureText(ts.Font, text);
  // The box is made to fit the whole caption, which is never shortened here.
  const int bw = sz.Cx + 2 * ts.BevelWidth + BoxPaddingX;
  const int bh = sz.Cy + 2 * ts.BevelWidth + BoxPaddingY;
  const TSPRect area = rect.Inflated(-1);
  const TSPRect box = SPRectOfSize(PlaceX(area, bw, ts.HAlign), PlaceY(area, bh, ts.VAlign), bw, bh);
  DrawBackground(ts, dc, box);
  dc.DrawText(ts.Font, box.Left + (bw - sz.Cx) / 2, box.Top + (bh - sz.Cy) / 2, text);
}

// The placeholder for a control whose style number finds no theme entry. An empty rectangle draws
// nothing.
void DrawMissing(TSPCanvas& dc, const TSPRect& rect) {
  std::lock_guard<std::recursive_mutex> g(SPThemeDrawLock());
  if (rect.IsEmpty()) return;
  dc.FillRect(rect, 0xFFFFFF);
  dc.FrameRect(rect, 0x000000);
  // The text goes at (2, 2) of the box, inside it: placed at the picture's
  // corner every missing control would write over the same spot.
  dc.PushClip(rect);
  dc.DrawText({"Arial", 8, false, false, false, 0x000000}, rect.Left + 2, rect.Top + 2, "No Theme Control");
  dc.PopClip();
}
