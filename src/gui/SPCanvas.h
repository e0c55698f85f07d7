// The editor's own drawing surface: an RGBA picture in memory with the few
// primitives the theme and the controls need (fills, 1-pixel lines and
// bevels, anti-aliased ellipses and thick lines, blits with colour key and
// alpha, a clip stack, text). It knows no window system, so every picture
// can be drawn, tested and written to PNG without a display.
//
// Coordinates follow the conventions of GDI, which the theme's placements
// are written for:
// - integer pixel coordinates, x to the right and y downwards, (0, 0) the
//   top-left pixel of the canvas;
// - a rectangle covers Left <= x < Right and Top <= y < Bottom: left and top
//   inclusive, right and bottom exclusive, so its width is Right - Left;
// - a 1-pixel line from (x1, y1) to (x2, y2) leaves out its end point, as
//   LineTo does;
// - the float primitives (ellipses, thick lines) treat pixel (x, y) as the
//   square [x, x + 1) x [y, y + 1); its centre is (x + 0.5, y + 0.5).
// Everything drawn is limited to the canvas and to the current clip
// rectangle. Rectangles that are empty or inside out draw nothing.
//
// Colours at the theme level are 0x00BBGGRR (red in the low byte). A pixel
// is 0xAABBGGRR: the same with alpha in the high byte, which is also the
// byte order red, green, blue, alpha in memory on the little-endian targets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

using TSPColor = uint32_t;  // 0x00BBGGRR
using TSPPixel = uint32_t;  // 0xAABBGGRR

constexpr TSPColor SPRgb(uint8_t r, uint8_t g, uint8_t b) {
  return TSPColor(r) | (TSPColor(g) << 8) | (TSPColor(b) << 16);
}
constexpr uint8_t SPRed(uint32_t c) { return uint8_t(c & 0xFF); }
constexpr uint8_t SPGreen(uint32_t c) { return uint8_t((c >> 8) & 0xFF); }
constexpr uint8_t SPBlue(uint32_t c) { return uint8_t((c >> 16) & 0xFF); }
constexpr uint8_t SPAlpha(TSPPixel p) { return uint8_t(p >> 24); }
// The pixel of a colour at the given opacity, and the colour of a pixel.
constexpr TSPPixel SPPixelOf(TSPColor c, uint8_t alpha = 255) { return (c & 0xFFFFFFu) | (TSPPixel(alpha) << 24); }
constexpr TSPColor SPColorOf(TSPPixel p) { return p & 0xFFFFFFu; }
// Linear mix of two colours, weight 0 gives a, 1 gives b (alpha ignored).
TSPColor SPBlend(TSPColor a, TSPColor b, float weight);

struct TSPPoint {
  int X = 0, Y = 0;
};

struct TSPSize {
  int Cx = 0, Cy = 0;
};

struct TSPRect {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;

  constexpr int Width() const { return Right - Left; }
  constexpr int Height() const { return Bottom - Top; }
  constexpr bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
  constexpr bool Contains(int x, int y) const { return x >= Left && x < Right && y >= Top && y < Bottom; }
  // Grown by d on every side (shrunk for negative d).
  constexpr TSPRect Inflated(int d) const { return {Left - d, Top - d, Right + d, Bottom + d}; }
  constexpr TSPRect Inflated(int dx, int dy) const { return {Left - dx, Top - dy, Right + dx, Bottom + dy}; }
  constexpr TSPRect Offset(int dx, int dy) const { return {Left + dx, Top + dy, Right + dx, Bottom + dy}; }
  // Common part; empty (all zero) when the two do not overlap.
  TSPRect Intersect(const TSPRect& o) const;
  // Smallest rectangle holding both; an empty rectangle adds nothing.
  TSPRect Union(const TSPRect& o) const;
  friend constexpr bool operator==(const TSPRect&, const TSPRect&) = default;
};

constexpr TSPRect SPRectOfSize(int left, int top, int width, int height) {
  return {left, top, left + width, top + height};
}

// A font as the theme names it. Size is in points at 96 dots per inch, as
// Windows sizes its fonts: the em square is Size * 96 / 72 pixels high.
// Name picks one of the embedded faces (see SPFonts.h); an unknown name
// takes the face that stands in for "Arial", as a font mapper would.
struct TSPFontDesc {
  std::string Name = "Arial";
  int Size = 8;
  bool Bold = false;
  bool Italic = false;
  bool Underline = false;
  TSPColor Color = 0;
  // Windows character set of the font (1: the default set). Kept with the
  // theme's data; texts are Unicode (UTF-8) whatever it says.
  uint8_t Charset = 1;
  friend bool operator==(const TSPFontDesc&, const TSPFontDesc&) = default;
};

// How a blit treats the source pixels.
struct TSPBlitOptions {
  // Source pixels of this colour (alpha ignored) are left out, as a
  // transparent Windows bitmap leaves out its transparent colour.
  bool UseColorKey = false;
  TSPColor ColorKey = 0;
  // Overall opacity, multiplied with each source pixel's own alpha.
  uint8_t Opacity = 255;
  // Copy the pixels as they are (alpha included) instead of blending them
  // over the destination. Colour key and opacity still apply.
  bool Replace = false;
};

class TSPCanvas {
 public:
  TSPCanvas() = default;
  // Filled with fill; a zero or negative size gives an empty canvas.
  TSPCanvas(int width, int height, TSPPixel fill = 0xFF000000u);

  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  bool IsEmpty() const { return FWidth <= 0 || FHeight <= 0; }
  TSPRect Bounds() const { return {0, 0, FWidth, FHeight}; }
  // Rows top to bottom, Width() pixels each, no padding.
  const TSPPixel* Pixels() const { return FPixels.data(); }
  TSPPixel* Pixels() { return FPixels.data(); }
  // Red, green, blue, alpha bytes in this order, rows top to bottom.
  std::vector<uint8_t> RgbaBytes() const;

  // New size and contents all fill; the clip stack is reset. Zero or
  // negative sizes give an empty canvas. Sizes beyond MaxSide are refused
  // (the canvas becomes empty) rather than allocating without bound.
  static constexpr int MaxSide = 16384;
  void Resize(int width, int height, TSPPixel fill = 0xFF000000u);
  void Clear(TSPPixel fill);

  // Pixel access; reads outside answer 0, writes outside do nothing. These
  // ignore the clip rectangle.
  TSPPixel PixelAt(int x, int y) const;
  void SetPixel(int x, int y, TSPPixel p);

  // Clipping: Push intersects with the current clip and makes that current,
  // Pop returns to the previous one. The bottom of the stack is the whole
  // canvas; popping an empty stack does nothing.
  void PushClip(const TSPRect& r);
  void PopClip();
  TSPRect ClipRect() const;
  size_t ClipDepth() const { return FClips.size(); }

  // Opaque fills and 1-pixel lines (alpha of the result is 255).
  void FillRect(const TSPRect& r, TSPColor c);
  // c blended over the rectangle with opacity alpha (0 transparent).
  void BlendRect(const TSPRect& r, TSPColor c, uint8_t alpha);
  // The 1-pixel outline just inside r.
  void FrameRect(const TSPRect& r, TSPColor c);
  // Horizontal line from x1 to x2 - 1, vertical from y1 to y2 - 1 (the end
  // is excluded; the order of the ends does not matter).
  void HLine(int x1, int x2, int y, TSPColor c);
  void VLine(int x, int y1, int y2, TSPColor c);
  // Any direction, Bresenham, end point excluded.
  void Line(int x1, int y1, int x2, int y2, TSPColor c);
  // width nested outlines inside r, outline i inset by i: the top row and
  // the left column in light, the right column and the bottom row in
  // shadow. Shadow is drawn last, so the top-right and bottom-left corner
  // pixels are shadow (as Delphi's Frame3D and the classic Windows bevel).
  void Bevel(const TSPRect& r, TSPColor light, int width, TSPColor shadow);

  // Anti-aliased ellipse inscribed in r (its bounding box in pixel squares).
  // The outline of penWidth pixels lies inside r, as a GDI inside-frame pen.
  void FillEllipse(const TSPRect& r, TSPColor c, uint8_t alpha = 255);
  void StrokeEllipse(const TSPRect& r, TSPColor c, float penWidth, uint8_t alpha = 255);
  // GDI's Ellipse: filled with brush, outlined with pen of penWidth.
  void Ellipse(const TSPRect& r, TSPColor pen, float penWidth, TSPColor brush);
  // Float forms: centre and radii in the continuous coordinates above.
  void FillEllipseF(float cx, float cy, float rx, float ry, TSPColor c, uint8_t alpha = 255);
  void StrokeEllipseF(float cx, float cy, float rx, float ry, TSPColor c, float penWidth, uint8_t alpha = 255);
  // Anti-aliased thick line with round ends between two points given in
  // continuous coordinates (a line along pixel centres runs through x + 0.5).
  void ThickLine(float x1, float y1, float x2, float y2, float width, TSPColor c, uint8_t alpha = 255);
  // Anti-aliased annulus sector ("value ring"): the ring between radii r1
  // and r2 around (cx, cy), from angle a1 to a2 in degrees measured
  // clockwise from straight up.
  void FillArc(float cx, float cy, float r1, float r2, float a1, float a2, TSPColor c, uint8_t alpha = 255);
  // Vertical gradient from top colour to bottom colour over r (opaque).
  void FillGradientV(const TSPRect& r, TSPColor top, TSPColor bottom);

  // Draws src's srcRect with its top-left corner at (dx, dy), blending by the
  // source alpha unless options say otherwise. Parts outside either canvas
  // or the clip are left out.
  void Blit(const TSPCanvas& src, const TSPRect& srcRect, int dx, int dy, const TSPBlitOptions& options = {});
  void Blit(const TSPCanvas& src, int dx, int dy, const TSPBlitOptions& options = {}) {
    Blit(src, src.Bounds(), dx, dy, options);
  }
  // Raw copy of src's rectangle r to the same place in this canvas,
  // ignoring the clip (the repaint of one control restores its background
  // this way). Parts outside either canvas are left out.
  void CopyRectFrom(const TSPCanvas& src, const TSPRect& r);
  // A new canvas holding r of this one (parts outside are transparent).
  TSPCanvas SubCanvas(const TSPRect& r) const;

  // Text: size of one line (width, and the font's full line height as GDI
  // reports it: ascent plus descent); zero for an empty text or a font
  // size of 0 or less. Text is UTF-8; bytes that are not UTF-8 are read as
  // Latin-1, so Windows-1252 texts still show their letters.
  static TSPSize MeasureText(const TSPFontDesc& font, std::string_view text);
  // One line with its top-left corner at (x, y), in font.Color, on a
  // transparent background (as GDI with TRANSPARENT background mode).
  // Nothing for an empty text or a font size of 0 or less.
  void DrawText(const TSPFontDesc& font, int x, int y, std::string_view text);

  // PNG through stb_image_write; false when the canvas is empty or the file
  // cannot be written.
  bool WritePng(const std::string& path) const;
  std::vector<uint8_t> EncodePng() const;
  // Decodes PNG, GIF, JPEG or BMP (recognised by content) into a canvas.
  // False, and out left empty, when the bytes do not decode.
  static bool Decode(const uint8_t* data, size_t size, TSPCanvas& out);
  // The size Decode would give, read from the header alone (no pixels are
  // decoded); false for bytes Decode refuses at their header, or a size
  // beyond MaxSide.
  static bool ProbeSize(const uint8_t* data, size_t size, int& width, int& height);

 private:
  int FWidth = 0, FHeight = 0;
  std::vector<TSPPixel> FPixels;
  std::vector<TSPRect> FClips;

  void BlendPixel(int x, int y, TSPColor c, uint32_t alpha255);
  template <typename Coverage>
  void Coverage2D(float x0, float y0, float x1, float y1, TSPColor c, uint8_t alpha, Coverage f);
};
