/*
 * Checks a canvas's drawing, clipping, copying, PNG and text functions by the pixels they leave
 * behind. The usual pattern is to start from a canvas of one known colour, draw, then read single
 * pixels through At or count changed ones with CountNot. At drops alpha, so checks on transparency
 * read the raw pixel instead. For text, sizes are measured first, then drawn ink must stay within
 * the measured box. Every canvas is local to its test, so the tests share no state.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "gui/SPCanvas.h"
#include "gui/SPFonts.h"

namespace {

// Three distinct greys: a pixel's value tells which part painted it, and with equal channels one
// look at SPRed stands for all three.
constexpr TSPColor Light = 0x00AAAAAA, Shadow = 0x00222222, Back = 0x00555555;

TSPColor At(const TSPCanvas& c, int x, int y) { return SPColorOf(c.PixelAt(x, y)); }

// Number of pixels in r that differ from colour c.
int CountNot(const TSPCanvas& c, const TSPRect& r, TSPColor col) {
  // r is half-open and is not cut to the canvas here, so callers pass one that lies inside it. An
  // empty r counts 0.
  int n = 0;
  for (int y = r.Top; y < r.Bottom; ++y)
    for (int x = r.Left; x < r.Right; ++x) n += At(c, x, y) != col;
  return n;
}

TEST(SPCanvas, ColourFormsKeepRedInTheLowByte) {
  EXPECT_EQ(SPRgb(0x11, 0x22, 0x33), 0x00332211u);
  EXPECT_EQ(SPRed(0x00332211u), 0x11);
  EXPECT_EQ(SPBlue(0x00332211u), 0x33);
  EXPECT_EQ(SPPixelOf(0x00332211u), 0xFF332211u);
  TSPCanvas c(1, 1);
  c.FillRect({0, 0, 1, 1}, SPRgb(10, 20, 30));
  const std::vector<uint8_t> b = c.RgbaBytes();
  EXPECT_EQ(b, (std::vector<uint8_t>{10, 20, 30, 255}));
}

TEST(SPCanvas, RectanglesAreRightAndBottomExclusive) {
  TSPCanvas c(10, 10, SPPixelOf(Back));
  c.FillRect({2, 3, 5, 7}, Light);
  EXPECT_EQ(CountNot(c, {2, 3, 5, 7}, Light), 0);
  EXPECT_EQ(CountNot(c, c.Bounds(), Back), 3 * 4);
  EXPECT_EQ(At(c, 5, 3), Back);
  EXPECT_EQ(At(c, 2, 7), Back);
}

TEST(SPCanvas, BevelEdgesHaveLightTopLeftAndShadowBottomRight) {
  TSPCanvas c(12, 10, SPPixelOf(Back));
  const TSPRect r{1, 1, 11, 9};
  // With width 2 the light covers columns 1 and 2 and rows 1 and 2, the shadow columns 9 and 10
  // and rows 7 and 8. Where both meet, at (10,1) and (1,8), the shadow wins, so the order in which
  // the edges are painted matters.
  c.Bevel(r, Light, 2, Shadow);
  struct Case {
    int x, y;
    TSPColor want;
  } cases[] = {
      // clang-format off
      {1, 1, Light},   {5, 1, Light},   {1, 5, Light},   {2, 2, Light},  {6, 2, Light},
      {10, 5, Shadow}, {5, 8, Shadow},  {9, 5, Shadow},  {5, 7, Shadow}, {10, 1, Shadow},
      {1, 8, Shadow},  {10, 8, Shadow}, {3, 3, Back},    {0, 0, Back},   {11, 9, Back},
      // clang-format on
  };
  for (const Case& k : cases) EXPECT_EQ(At(c, k.x, k.y), k.want) << k.x << "," << k.y;
}

// The last call is 4,000,000,000 pixels long, more than a 32-bit int holds; it has no check after
// it, because returning is the whole test.
TEST(SPCanvas, LinesLeaveOutTheirEndPoint) {
  TSPCanvas c(10, 10, SPPixelOf(0));
  c.Line(1, 1, 6, 1, Light);
  EXPECT_EQ(At(c, 1, 1), Light);
  EXPECT_EQ(At(c, 5, 1), Light);
  EXPECT_EQ(At(c, 6, 1), 0u);
  c.Line(0, 9, 9, 0, Light);  // diagonal, nine pixels
  EXPECT_EQ(At(c, 0, 9), Light);
  EXPECT_EQ(At(c, 8, 1), Light);
  EXPECT_EQ(At(c, 9, 0), 0u);
  // Far outside the canvas: nothing, and it ends.
  c.Line(-2000000000, 5, 2000000000, 5, Light);
}

TEST(SPCanvas, ClipStackLimitsDrawingAndPopsBack) {
  TSPCanvas c(10, 10, SPPixelOf(0));
  c.PushClip({2, 2, 6, 6});
  c.PushClip({4, 0, 10, 10});
  // Clips intersect: left is max(2, 4), top max(2, 0), right and bottom min(6, 10). A push can
  // therefore shrink the area but not widen it.
  EXPECT_EQ(c.ClipRect(), (TSPRect{4, 2, 6, 6}));
  c.FillRect(c.Bounds(), Light);
  EXPECT_EQ(CountNot(c, c.Bounds(), 0), 2 * 4);
  c.PopClip();
  c.PopClip();
  c.PopClip();  // one too many: harmless
  EXPECT_EQ(c.ClipRect(), c.Bounds());
  EXPECT_EQ(c.ClipDepth(), 0u);
}

TEST(SPCanvas, EllipseStaysInsideItsRectangleAndIsSymmetric) {
  TSPCanvas c(20, 20, SPPixelOf(0));
  const TSPRect r{2, 4, 18, 16};
  c.Ellipse(r, Light, 1, Shadow);
  // Nothing outside the bounding box.
  int outside = 0;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x)
      if (!r.Contains(x, y)) outside += At(c, x, y) != 0;
  EXPECT_EQ(outside, 0);
  // Filled centre, outlined edge midpoints, empty corners.
  EXPECT_EQ(At(c, 10, 10), Shadow);
  // The edge midpoints are (almost) pure outline.
  EXPECT_NEAR(SPRed(At(c, 2, 10)), SPRed(Light), 4);
  EXPECT_NEAR(SPRed(At(c, 10, 4)), SPRed(Light), 4);
  EXPECT_EQ(At(c, 2, 4), 0u);
  // The box is centred on x = 10, so column x mirrors to 19 - x: 2 pairs with 17, 9 with 10.
  for (int y = 4; y < 16; ++y)
    for (int x = 2; x < 10; ++x) EXPECT_EQ(At(c, x, y), At(c, 19 - x, y)) << x << "," << y;
}

TEST(SPCanvas, ThickLineCoversItsWidth) {
  TSPCanvas c(20, 20, SPPixelOf(0));
  // The .5 coordinates lie on pixel centres. Width 3 around y = 10.5 spans 9.0 to 12.0, exactly
  // rows 9, 10 and 11; rows 8 and 12 are left unchecked.
  c.ThickLine(2.5f, 10.5f, 17.5f, 10.5f, 3, Light);
  EXPECT_EQ(At(c, 10, 10), Light);
  EXPECT_EQ(At(c, 10, 9), Light);
  EXPECT_EQ(At(c, 10, 11), Light);
  EXPECT_EQ(At(c, 10, 7), 0u);
  EXPECT_EQ(At(c, 10, 13), 0u);
}

TEST(SPCanvas, BlitHonoursColourKeyAlphaAndClip) {
  TSPCanvas src(4, 1, SPPixelOf(Light));
  src.SetPixel(1, 0, SPPixelOf(0x00FF00FF));       // the key colour
  src.SetPixel(2, 0, SPPixelOf(0x00FFFFFF, 0));    // fully transparent
  src.SetPixel(3, 0, SPPixelOf(0x00FFFFFF, 128));  // half
  TSPCanvas c(6, 1, SPPixelOf(0));
  c.Blit(src, 1, 0, {.UseColorKey = true, .ColorKey = 0x00FF00FF});
  EXPECT_EQ(At(c, 1, 0), Light);
  EXPECT_EQ(At(c, 2, 0), 0u);
  EXPECT_EQ(At(c, 3, 0), 0u);
  // White at alpha 128 over black gives 255 * 128 / 255 = 128; the tolerance allows for rounding,
  // and the target stays opaque.
  EXPECT_NEAR(SPRed(At(c, 4, 0)), 128, 1);
  EXPECT_EQ(SPAlpha(c.PixelAt(4, 0)), 255);
  // Clip, and a source rectangle partly outside the source.
  TSPCanvas d(6, 1, SPPixelOf(0));
  d.PushClip({0, 0, 2, 1});
  // Source column -1 maps to target column 0 and column 0 to column 1. No colour key is set here,
  // so without the clip source column 1 would show at column 2.
  d.Blit(src, {-1, 0, 4, 1}, 0, 0);
  EXPECT_EQ(At(d, 0, 0), 0u);  // the part left of the source stays empty
  EXPECT_EQ(At(d, 1, 0), Light);
  EXPECT_EQ(CountNot(d, {2, 0, 6, 1}, 0), 0);
}

TEST(SPCanvas, CopyRectAndSubCanvas) {
  TSPCanvas a(8, 8, SPPixelOf(Light)), b(8, 8, SPPixelOf(0));
  b.PushClip({0, 0, 1, 1});  // the copy ignores the clip
  b.CopyRectFrom(a, {2, 2, 5, 4});
  EXPECT_EQ(CountNot(b, {2, 2, 5, 4}, Light), 0);
  EXPECT_EQ(CountNot(b, b.Bounds(), 0), 6);
  const TSPCanvas s = b.SubCanvas({1, 1, 4, 4});
  ASSERT_EQ(s.Width(), 3);
  EXPECT_EQ(At(s, 0, 0), 0u);
  EXPECT_EQ(At(s, 1, 1), Light);
}

TEST(SPCanvas, ZeroNegativeAndHugeSizesGiveAnEmptyCanvas) {
  for (auto [w, h] : {std::pair{0, 5}, {5, 0}, {-3, 4}, {4, -3}, {TSPCanvas::MaxSide + 1, 2}}) {
    TSPCanvas c(w, h);
    EXPECT_TRUE(c.IsEmpty());
    c.FillRect({0, 0, 10, 10}, Light);
    c.Ellipse({0, 0, 10, 10}, Light, 2, Shadow);
    c.DrawText({}, 0, 0, "text");
    EXPECT_TRUE(c.EncodePng().empty());
  }
  TSPCanvas c(10, 10, SPPixelOf(0));
  c.FillRect({5, 5, 2, 2}, Light);           // inside out
  c.Ellipse({3, 3, 3, 9}, Light, 1, Light);  // zero width
  c.StrokeEllipse({0, 0, 10, 10}, Light, -1);
  EXPECT_EQ(CountNot(c, c.Bounds(), 0), 0);
}

TEST(SPCanvas, PngRoundTripsAndGarbageDoesNotDecode) {
  TSPCanvas c(7, 5, SPPixelOf(Back));
  c.FillRect({1, 1, 3, 4}, Light);
  // Partial alpha must survive exactly. Storing premultiplied colour would lose it: 34 * 77 / 255
  // rounds to 10, which comes back as 33.
  c.SetPixel(6, 4, SPPixelOf(Shadow, 77));
  const std::vector<uint8_t> png = c.EncodePng();
  ASSERT_FALSE(png.empty());
  TSPCanvas d;
  ASSERT_TRUE(TSPCanvas::Decode(png.data(), png.size(), d));
  ASSERT_EQ(d.Width(), 7);
  ASSERT_EQ(d.Height(), 5);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) EXPECT_EQ(d.PixelAt(x, y), c.PixelAt(x, y));
  // The 40-byte piece holds the 8-byte signature and the 25-byte header chunk, so the size is
  // readable but the pixel data is missing.
  const std::vector<std::vector<uint8_t>> bad = {// clang-format off
      {}, {0x89, 'P', 'N', 'G'}, std::vector<uint8_t>(png.begin(), png.begin() + 40),
      std::vector<uint8_t>(100, 0xAB)};
                                                 // clang-format on
  for (const auto& b : bad) {
    // Starts non-empty to prove that a failed decode also clears its target.
    TSPCanvas e(3, 3);
    EXPECT_FALSE(TSPCanvas::Decode(b.data(), b.size(), e));
    EXPECT_TRUE(e.IsEmpty());
  }
}

TEST(SPCanvas, FontsAreEmbedded) {
  using namespace SPFonts;
  for (TFamily f : {TFamily::Sans, TFamily::Wide})
    for (bool bold : {false, true}) EXPECT_TRUE(IsAvailable(f, bold, false));
  EXPECT_TRUE(IsAvailable(TFamily::Sans, true, true));
  EXPECT_EQ(FamilyOf("Verdana"), TFamily::Wide);
  EXPECT_EQ(FamilyOf("small fonts"), TFamily::Pixel);
  EXPECT_EQ(FamilyOf("Trebuchet Ms"), TFamily::Sans);
  EXPECT_EQ(FamilyOf("Some Font Nobody Has"), TFamily::Sans);
}

TEST(SPCanvas, TextMeasuresAsGdiSizesIt) {
  // Arial 8 at 96 dpi: an em of 11 pixels; ascent 0.905 em and descent
  // 0.212 em, each rounded up to whole pixels.
  const TSPSize s = TSPCanvas::MeasureText({"Arial", 8}, "Hello");
  // 8 points are 8 * 96 / 72 = 10.67, so 11 pixels; 9.955 rounds up to 10 and 2.332 to 3, together
  // 13.
  EXPECT_EQ(s.Cy, 13);
  EXPECT_GT(s.Cx, 20);
  EXPECT_LT(s.Cx, 30);
  // Wider face, bigger size, bold: wider text.
  EXPECT_GT(TSPCanvas::MeasureText({"Verdana", 8}, "Hello").Cx, s.Cx);
  EXPECT_GT(TSPCanvas::MeasureText({"Arial", 8, true}, "Hello").Cx, s.Cx);
  EXPECT_GT(TSPCanvas::MeasureText({"Arial", 14}, "Hello").Cx, s.Cx);
  // Width adds up: no kerning between the parts.
  EXPECT_EQ(TSPCanvas::MeasureText({"Arial", 8}, "He").Cx + TSPCanvas::MeasureText({"Arial", 8}, "llo").Cx, s.Cx);
  EXPECT_EQ(TSPCanvas::MeasureText({"Small Fonts", 7}, "Cutoff").Cy, 10);
  EXPECT_GT(TSPCanvas::MeasureText({"Small Fonts", 7}, "Cutoff").Cx, 20);
}

TEST(SPCanvas, TextDrawsInsideItsMeasuredBox) {
  for (const TSPFontDesc& f :
       // clang-format off
       {TSPFontDesc{"Arial", 8, false, false, false, 0xFFFFFF},
        TSPFontDesc{"Verdana", 9, true, false, true, 0xFFFFFF},
        // clang-format on
        TSPFontDesc{"Small Fonts", 7, false, false, false, 0xFFFFFF},
        TSPFontDesc{"Small Fonts", 7, true, false, true, 0xFFFFFF},
        TSPFontDesc{"Trebuchet Ms", 22, true, false, false, 0xFFFFFF}}) {
    TSPCanvas c(200, 60, SPPixelOf(0));
    c.DrawText(f, 10, 10, "Resonance Qy");
    const TSPSize s = TSPCanvas::MeasureText(f, "Resonance Qy");
    const TSPRect box = SPRectOfSize(10, 10, s.Cx, s.Cy);
    int inside = 0, outside = 0;
    // One pixel of slack is allowed around the box. The y reaches below the baseline, so the
    // bottom edge is tested too.
    for (int y = 0; y < 60; ++y)
      for (int x = 0; x < 200; ++x)
        if (At(c, x, y) != 0) (box.Inflated(1).Contains(x, y) ? inside : outside)++;
    EXPECT_GT(inside, 20) << f.Name;
    EXPECT_EQ(outside, 0) << f.Name;
  }
}

TEST(SPCanvas, OddTextsAndSizesDrawSensiblyOrNothing) {
  TSPCanvas c(40, 20, SPPixelOf(0));
  c.DrawText({"Arial", 0}, 0, 0, "x");
  c.DrawText({"Arial", -5}, 0, 0, "x");
  c.DrawText({"Arial", 8}, 0, 0, "");
  EXPECT_EQ(CountNot(c, c.Bounds(), 0), 0);
  EXPECT_EQ(TSPCanvas::MeasureText({"Arial", 0}, "x").Cx, 0);
  // Invalid UTF-8, a Latin-1 byte, control characters and a huge size.
  const std::string odd = std::string("a\xC3\x28\xFF\xE9\x01\n") + "z";
  for (const TSPFontDesc& f : {TSPFontDesc{"Arial", 8, false, false, false, 0xFFFFFF},
                               TSPFontDesc{"Small Fonts", 7, false, false, false, 0xFFFFFF},
                               TSPFontDesc{"Arial", 100000, false, false, false, 0xFFFFFF}}) {
    c.DrawText(f, -5, -5, odd);
    EXPECT_GT(TSPCanvas::MeasureText(f, odd).Cx, 0);
  }
  // A text much longer than the canvas.
  c.DrawText({"Arial", 8}, 0, 0, std::string(100000, 'W'));
  // Arcs at angles far outside one turn end (and draw the same as within it).
  c.FillArc(20, 10, 2, 8, 1e30f, 2e30f, 0xFFFFFF);
  // At 1e30 neighbouring floats lie far more than 360 apart, so subtracting turns one by one would
  // never end.
  c.FillArc(20, 10, 2, 8, -1e30f, 1e30f, 0xFFFFFF);
  c.FillArc(20, 10, 2, 8, NAN, 90, 0xFFFFFF);
  TSPCanvas a(20, 20, SPPixelOf(0)), b(20, 20, SPPixelOf(0));
  a.FillArc(10, 10, 4, 9, 0, 90, 0xFFFFFF);
  // 720 to 810 degrees is two whole turns past 0 to 90.
  b.FillArc(10, 10, 4, 9, 720, 810, 0xFFFFFF);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) EXPECT_EQ(a.PixelAt(x, y), b.PixelAt(x, y)) << x << "," << y;
  // (15,5) lies up and right of the centre, (5,5) up and left, which fixes 0 to 90 degrees as the
  // upper right quarter.
  EXPECT_EQ(At(a, 15, 5), 0xFFFFFFu);
  EXPECT_EQ(At(a, 5, 5), 0u);
}

TEST(SPCanvas, PixelFaceLeavesTextsBeyondAsciiToTheOutlineFace) {
  const TSPFontDesc small{"Small Fonts", 7, false, false, false, 0xFFFFFF};
  const TSPFontDesc sans{"Arial", 7, false, false, false, 0xFFFFFF};
  const TSPSize a = TSPCanvas::MeasureText(small, "90\xC2\xB0");
  const TSPSize b = TSPCanvas::MeasureText(sans, "90\xC2\xB0");
  EXPECT_EQ(a.Cx, b.Cx);
  // By the sizing rule above, Arial 7 is 11 high (em 9; 8.145 up to 9, 1.908 up to 2), the pixel
  // face 10. Equal heights thus show that the whole text changes face, not just the degree sign.
  EXPECT_EQ(a.Cy, b.Cy);
  EXPECT_EQ(TSPCanvas::MeasureText(small, "90").Cy, 10);  // the pixel face's line
}

TEST(SPCanvas, PixelFaceDrawsEachGlyphWhole) {
  // One character alone draws as much as each of two in a row.
  auto ink = [](std::string_view t, bool bold) {
    TSPCanvas c(60, 20, SPPixelOf(0));
    c.DrawText({"Small Fonts", 7, bold, false, false, 0xFFFFFF}, 2, 2, t);
    return CountNot(c, c.Bounds(), 0);
  };
  for (bool bold : {false, true})
    for (const char* g : {"M", "W", "@", "&", "g"}) {
      const std::string two = std::string(g) + g;
      EXPECT_GT(ink(g, bold), 4) << g;
      // Fails if neighbours overlap or a glyph loses its last column. The check above rules out
      // that both counts are 0.
      EXPECT_EQ(2 * ink(g, bold), ink(two, bold)) << g;
    }
}

}  // namespace
