/*
 * Checks the theme code by drawing into small in-memory canvases and reading single pixels back,
 * with expected colours and positions worked out by hand. The drawing functions take a style or
 * control plus a rectangle, and several write results back through their reference arguments: the
 * control's final size, the thumb and the area including its captions. So the tests set those
 * rectangles again between draws wherever an earlier result would disturb the next one. Other
 * tests cover the state behind the drawing: loading pictures from registered resources, change
 * notification, copying, default values and the contents of the built-in theme. That theme comes
 * from the global list, while the other controls are local to their test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "gui/SPTheme.h"
#include "platform/Platform.h"

namespace {

// Reduces a stored pixel to a plain colour value, so tests compare against literals. Red sits in
// the low byte: 0x0000FF is pure red and 0x0000C8 is red 200.
TSPColor At(const TSPCanvas& c, int x, int y) { return SPColorOf(c.PixelAt(x, y)); }

// Bounding box of the pixels that differ from colour back.
TSPRect InkBox(const TSPCanvas& c, TSPColor back) {
  // Starts inside out, with the left and top edges at the far side and the right and bottom edges
  // at 0, so the first differing pixel sets all four edges. With no such pixel the box stays empty
  // and a default rectangle is returned.
  TSPRect r{c.Width(), c.Height(), 0, 0};
  for (int y = 0; y < c.Height(); ++y)
    for (int x = 0; x < c.Width(); ++x)
      if (At(c, x, y) != back) {
        r.Left = std::min(r.Left, x);
        r.Top = std::min(r.Top, y);
        // Right and bottom are exclusive, hence the + 1: a single pixel at x = 5 gives Left 5 and
        // Right 6.
        r.Right = std::max(r.Right, x + 1);
        r.Bottom = std::max(r.Bottom, y + 1);
      }
  return r.IsEmpty() ? TSPRect{} : r;
}

// A film strip of n frames of w x h, frame i filled with colour i + 1.
TSPCanvas NumberedStrip(int n, int w, int h) {
  TSPCanvas c(n * w, h);
  // Numbering from 1 lets one pixel tell which frame was drawn, and keeps frame 0 distinct from a
  // black canvas.
  for (int i = 0; i < n; ++i) c.FillRect(SPRectOfSize(i * w, 0, w, h), TSPColor(i + 1));
  return c;
}

TEST(SPTheme, StyleAtWrapsPastTheEndAndRefusesNegativeIndices) {
  TSPThemeFaders list;
  // With an empty list there is no entry to wrap to, so the result is null even for index 0.
  EXPECT_EQ(StyleAt(list, 0), nullptr);
  for (const char* n : {"a", "b", "c"}) list.Add(n, false);
  struct Case {
    int Index;
    // Null means that StyleAt must refuse the index. Wrapping is modulo the count, so 301 with
    // three entries gives 301 % 3 = 1, which is "b".
    const char* Want;
  } cases[] = {{0, "a"}, {2, "c"}, {3, "a"}, {4, "b"}, {301, "b"}, {-1, nullptr}, {-4, nullptr}};
  for (const Case& k : cases) {
    TSPThemeFader* f = StyleAt(list, k.Index);
    if (!k.Want) {
      EXPECT_EQ(f, nullptr) << k.Index;
    } else {
      // ASSERT rather than EXPECT, because the next line dereferences the pointer.
      ASSERT_NE(f, nullptr) << k.Index;
      EXPECT_EQ(f->Name, k.Want) << k.Index;
    }
  }
}

TEST(SPTheme, FilmStripFrameRoundsTiesToEven) {
  // The frame is (Frames - 1) * Value, rounded with ties to even: 47 * 0.5 = 23.5 gives 24, 9 *
  // 0.5 = 4.5 gives 4, and 2 * 0.25 = 0.5 gives 0. Values outside 0..1 clamp to the first or last
  // frame, and NaN or a strip without frames gives 0.
  struct Case {
    int Frames;
    float Value;
    int Want;
    // clang-format off
  } cases[] = {{48, 0.5f, 24}, {48, 0, 0}, {48, 1, 47}, {48, 2, 47}, {48, -1, 0},
               // clang-format on
               {48, NAN, 0},
               {10, 0.5f, 4},
               {1, 0.7f, 0},
               {0, 0.7f, 0},
               {3, 0.25f, 0}};
  for (const Case& k : cases) EXPECT_EQ(FilmStripFrame(k.Frames, k.Value), k.Want) << k.Frames << " " << k.Value;
}

TEST(SPTheme, FilmStripDrawsTheFrameOfTheValueAndTakesItsSize) {
  TSPThemeFader knob("k", false);
  knob.BackStyle.Frames = 48;
  knob.BackStyle.SetPicture(NumberedStrip(48, 18, 18));
  // Knobs start with Transparent set to 1, which would leave out pixels of the transparent colour.
  // Switching it off keeps each numbered colour visible.
  knob.BackStyle.SetTransparent(0);
  TSPCanvas dc(60, 60, SPPixelOf(0xFFFFFF));
  TSPRect r{20, 20, 28, 28}, thumb, text;
  DrawFader(knob, dc, r, thumb, 0.5f, "", "", text);
  // The strip is 48 * 18 = 864 wide, so one frame is 18 x 18. DrawFader keeps the top-left corner
  // and replaces the 8 x 8 size passed in with the frame's size.
  EXPECT_EQ(r, (TSPRect{20, 20, 38, 38}));
  EXPECT_EQ(At(dc, 20, 20), 25u);  // frame 24
  EXPECT_EQ(At(dc, 37, 37), 25u);
  EXPECT_EQ(At(dc, 38, 37), 0xFFFFFFu);
  // Without caption or value text, the text area is just the control's own rectangle.
  EXPECT_EQ(text, r);
  // The previous draw enlarged r, so it is set back to the small size before the next one. Value 1
  // then picks frame 47, whose colour is 48.
  r = {20, 20, 28, 28};
  DrawFader(knob, dc, r, thumb, 1, "", "", text);
  EXPECT_EQ(At(dc, 25, 25), 48u);
}

TEST(SPTheme, KnobPointerEndsBelowLeftAtZeroAndBelowRightAtOne) {
  const TSPRect r{0, 0, 40, 40};  // centre (20, 20)
  const TSPPoint p0 = KnobPointerEnd(r, 0), p5 = KnobPointerEnd(r, 0.5f), p1 = KnobPointerEnd(r, 1);
  EXPECT_LT(p0.X, 20);
  EXPECT_GT(p0.Y, 20);
  EXPECT_GT(p1.X, 20);
  EXPECT_GT(p1.Y, 20);
  // The two end positions mirror each other about the vertical line through the centre: equal
  // heights, and x values of 12 and 28 that add up to twice 20.
  EXPECT_EQ(p0.Y, p1.Y);
  EXPECT_EQ(p0.X + p1.X, 40);
  EXPECT_EQ(p5.X, 20);
  EXPECT_EQ(p5.Y, 4);  // 0.4 of the height above the centre
  // x = round(20 + 16 * sin(-150 deg)) = 12, y = round(20 + 16 * 0.866) = 34
  EXPECT_EQ(p0.X, 12);
  EXPECT_EQ(p0.Y, 34);
}

TEST(SPTheme, VectorKnobDrawsRingsAndPointer) {
  TSPThemeFader knob("k", false);
  knob.PointerColor = 0x00FF00;
  knob.PointerWidth = 2;
  TSPCanvas dc(60, 60, SPPixelOf(0xFFFFFF));
  TSPRect r{10, 10, 50, 50}, thumb, text;
  DrawFader(knob, dc, r, thumb, 0, "", "", text);
  EXPECT_EQ(r, (TSPRect{10, 10, 50, 50}));               // no picture: the size stays
  EXPECT_EQ(At(dc, 30, 10), knob.BackStyle.LightColor);  // inner ring at the top
  // The pointer end is computed from the same rectangle the knob was drawn in. Here it is (22,
  // 44), the (12, 34) of the previous test moved by 10 both ways.
  const TSPPoint e = KnobPointerEnd(r, 0);
  EXPECT_EQ(At(dc, e.X, e.Y), 0x00FF00u);
  EXPECT_EQ(At(dc, 30, 30), 0x00FF00u);                 // the line starts at the centre
  EXPECT_EQ(At(dc, 40, 20), knob.BackStyle.FillColor);  // upper right stays clear
  knob.PointerStyle = 0;                                // dot
  // Without clearing, the line from the first draw would still cover the centre, and the check
  // that a dot leaves the centre free would fail.
  dc.Clear(SPPixelOf(0xFFFFFF));
  DrawFader(knob, dc, r, thumb, 0, "", "", text);
  EXPECT_EQ(At(dc, e.X + 1, e.Y + 1), 0x00FF00u);
  // The dot is drawn at the pointer end only, so nothing in the pointer colour reaches the centre.
  EXPECT_NE(At(dc, 30, 30), 0x00FF00u);
}

TEST(SPTheme, VectorSliderThumbFollowsTheValue) {
  TSPThemeFader v("v", true);
  // A slider's thumb style defaults to NoFill 1, so filling has to be enabled first. With the
  // bevel at 0, the thumb's corner pixel shows the fill colour instead of an edge colour.
  v.TextStyle.SetNoFill(0);
  v.TextStyle.SetFillColor(0x0000FF);
  v.TextStyle.SetBevelWidth(0);
  TSPCanvas dc(40, 140, SPPixelOf(0));
  struct Case {
    float Value;
    int Top;
  } cases[] = {{0, 111}, {1, 10}, {0.5f, 61}};  // track 10..120, thumb 110 / 12 = 9 high
  // The thumb's top can move from 10 to 120 - 9 = 111, a travel of 101. Value 0 is at the bottom
  // and value 1 at the top; 0.5 lies 50.5 up from 111 and lands on 61. Across the track, the thumb
  // reaches 2 pixels past each side, from 8 to 22.
  for (const Case& k : cases) {
    TSPRect r{10, 10, 20, 120}, thumb, text;
    DrawFader(v, dc, r, thumb, k.Value, "", "", text);
    EXPECT_EQ(thumb, (TSPRect{8, k.Top, 22, k.Top + 9})) << k.Value;
    EXPECT_EQ(At(dc, 8, k.Top), 0x0000FFu);
  }
  TSPThemeFader h("h", true);
  h.ThumbAlongX = 1;
  TSPRect r{10, 10, 110, 20}, thumb, text;
  DrawFader(h, dc, r, thumb, 0.25f, "", "", text);
  // The thumb is as high as the track, and its left edge lies a quarter of the track's width of
  // 100 from the start: 10 + 25 = 35.
  EXPECT_EQ(thumb, (TSPRect{35, 10, 45, 20}));
}

TEST(SPTheme, MissingResourceKeepsTheStyleAndDrawsFillAndBevel) {
  TSPThemeSurface s("s");
  s.BackStyle.SetFillColor(0x123456);
  s.BackStyle.SetLightColor(0xAAAAAA);
  s.BackStyle.SetShadowColor(0x222222);
  s.BackStyle.SetBevelWidth(1);
  // A marker value: if a failed load touched the style, this name would change.
  s.BackStyle.SourceName = "before";
  EXPECT_FALSE(LoadPicture(s.BackStyle, "SPTHEMESILVER_NOSUCHPICTURE", "gif"));
  EXPECT_EQ(s.BackStyle.FillColor, 0x123456u);
  EXPECT_EQ(s.BackStyle.SourceName, "before");
  EXPECT_EQ(s.BackStyle.Bitmap, nullptr);
  // An embedded resource whose header does not decode changes nothing either.
  static const uint8_t garbage[] = {'P', 'I', 'C', 'T', 1, 2, 3, 4, 5, 6, 7, 8};
  Resources::Register("TEST_GARBAGEPICTURE", garbage, sizeof garbage);
  EXPECT_FALSE(LoadPicture(s.BackStyle, "TEST_GARBAGEPICTURE", "gif"));
  // Resources are registered by name outside this test's objects, so each entry is removed again
  // once its load has been tried.
  Resources::Unregister("TEST_GARBAGEPICTURE");
  EXPECT_EQ(s.BackStyle.Bitmap, nullptr);
  EXPECT_EQ(s.BackStyle.SourceName, "before");
  // Run twice, after the failed loads and again with the body-less picture in place, because both
  // cases must look the same. The bevel is one pixel wide, light at the top left and shadow at the
  // bottom right; (17, 17) is the last pixel inside the exclusive edge 18.
  auto expectFillAndBevel = [&] {
    TSPCanvas dc(20, 20, SPPixelOf(0));
    DrawBackground(s.BackStyle, dc, {2, 2, 18, 18});
    EXPECT_EQ(At(dc, 2, 2), 0xAAAAAAu);
    EXPECT_EQ(At(dc, 17, 17), 0x222222u);
    EXPECT_EQ(At(dc, 10, 10), 0x123456u);
    EXPECT_EQ(At(dc, 1, 1), 0u);
  };
  expectFillAndBevel();
  // A good header over a body that does not decode: only the header is read
  // at load, so the picture takes its place with the header's size, and once
  // drawn it shows nothing of itself (its pixels fully transparent).
  static const uint8_t headerOnly[] = {'G', 'I', 'F', '8', '9', 'a', 4, 0, 3, 0};
  Resources::Register("TEST_BODYLESSPICTURE", headerOnly, sizeof headerOnly);
  EXPECT_TRUE(LoadPicture(s.BackStyle, "TEST_BODYLESSPICTURE", "gif"));
  Resources::Unregister("TEST_BODYLESSPICTURE");
  ASSERT_NE(s.BackStyle.Bitmap, nullptr);
  EXPECT_EQ(s.BackStyle.Bitmap->Width(), 4);
  EXPECT_EQ(s.BackStyle.Bitmap->Height(), 3);
  expectFillAndBevel();
  EXPECT_EQ(s.BackStyle.Bitmap->Image().Width(), 4);
  // Alpha 0 is what lets the fill and bevel show through in the second run of the check above.
  EXPECT_EQ(SPAlpha(s.BackStyle.Bitmap->Image().PixelAt(0, 0)), 0u);
}

TEST(SPTheme, LoadedPictureRecordsItsSourceAndRebuildsTheBitmap) {
  TSPCanvas pic(6, 4, SPPixelOf(0x00FF00));
  pic.SetPixel(0, 3, SPPixelOf(0xFF00FF));  // bottom-left: the transparent colour
  const std::vector<uint8_t> png = pic.EncodePng();
  Resources::Register("TEST_PICTURE", png.data(), png.size());
  TSPThemeControlStyle s;
  // Set before loading, so that the new bitmap takes the setting over.
  s.Transparent = 1;
  // The bytes are PNG although "gif" is passed. The load must still succeed: the type ends up in
  // SourceName, and does not have to match the actual encoding.
  ASSERT_TRUE(LoadPicture(s, "TEST_PICTURE", "gif"));
  Resources::Unregister("TEST_PICTURE");
  EXPECT_EQ(s.SourceName, "TEST_PICTURE.gif");
  ASSERT_NE(s.Bitmap, nullptr);
  EXPECT_EQ(s.Bitmap->Width(), 6);
  EXPECT_TRUE(s.Bitmap->Transparent);
  EXPECT_EQ(s.Bitmap->TransparentColor(), 0xFF00FFu);
  TSPCanvas dc(6, 4, SPPixelOf(0));
  s.Bitmap->Draw(dc, 0, 0);
  // The bottom-left pixel has the transparent colour, so the black canvas stays visible there,
  // while its right neighbour is painted.
  EXPECT_EQ(At(dc, 0, 3), 0u);
  EXPECT_EQ(At(dc, 1, 3), 0x00FF00u);
}

TEST(SPTheme, BackgroundTilesAndSlices) {
  TSPThemeControlStyle s;
  s.BevelWidth = 0;
  s.FillColor = 0;
  // Four 2 x 2 quarters in different colours make every checked pixel show which part of the tile
  // landed there.
  TSPCanvas tile(4, 4, SPPixelOf(0x111111));
  tile.FillRect({2, 0, 4, 2}, 0x222222);  // top-right quarter
  tile.FillRect({0, 2, 2, 4}, 0x333333);  // bottom-left quarter
  tile.FillRect({2, 2, 4, 4}, 0x444444);  // bottom-right quarter
  s.SetPicture(tile);
  struct Case {
    // Alignment 0, 1, 2 means left, centre, right or top, middle, bottom. It places the picture on
    // an axis that is neither tiled nor split: centring 4 pixels in 10 starts at (10 - 4) / 2 = 3,
    // and aligning to the end starts at 6. Slice 1 moves the four quarters into the corners, slice
    // 2 moves the left and right halves to the sides, and slice 3 moves the top and bottom halves
    // to the edges.
    uint8_t TileX, TileY, Slice, HAlign, VAlign;
    // Points with the colour expected there. When tiling both ways, (9, 9) falls on tile pixel (1,
    // 1) because 9 % 4 = 1, giving the top-left colour. Colour 0 marks places where the fill shows
    // between or beside the picture parts.
    std::vector<std::pair<TSPPoint, TSPColor>> Want;
  } cases[] = {
      // clang-format off
      {1, 1, 0, 0, 0, {{{0, 0}, 0x111111}, {{4, 4}, 0x111111}, {{6, 6}, 0x444444}, {{9, 9}, 0x111111}, {{6, 1}, 0x222222}}},
      // clang-format on
      {1, 0, 0, 0, 2, {{{5, 6}, 0x111111}, {{5, 9}, 0x333333}, {{5, 1}, 0}}},
      {0, 1, 0, 1, 0, {{{3, 1}, 0x111111}, {{6, 6}, 0x444444}, {{0, 5}, 0}, {{7, 5}, 0}}},
      {0, 0, 1, 0, 0, {{{0, 0}, 0x111111}, {{9, 0}, 0x222222}, {{0, 9}, 0x333333}, {{9, 9}, 0x444444}, {{5, 5}, 0}}},
      {0, 0, 2, 0, 1, {{{0, 4}, 0x111111}, {{9, 4}, 0x222222}, {{5, 4}, 0}, {{0, 0}, 0}}},
      {0, 0, 3, 2, 0, {{{6, 0}, 0x111111}, {{9, 9}, 0x444444}, {{9, 5}, 0}}},
      {0, 0, 0, 2, 2, {{{9, 9}, 0x444444}, {{6, 6}, 0x111111}, {{5, 5}, 0}}},
  };
  for (const Case& k : cases) {
    s.TileX = k.TileX;
    s.TileY = k.TileY;
    s.SliceMode = k.Slice;
    s.HAlign = k.HAlign;
    s.VAlign = k.VAlign;
    TSPCanvas dc(12, 12, SPPixelOf(0xFFFFFF));
    DrawBackground(s, dc, {0, 0, 10, 10});
    for (const auto& [p, c] : k.Want)
      EXPECT_EQ(At(dc, p.X, p.Y), c) << int(k.TileX) << int(k.TileY) << int(k.Slice) << " at " << p.X << "," << p.Y;
    EXPECT_EQ(At(dc, 10, 10), 0xFFFFFFu);  // never beyond the rectangle
  }
  // NoFill: only the bevel.
  s.NoFill = 1;
  s.BevelWidth = 1;
  s.LightColor = 0x0000FF;
  TSPCanvas dc(12, 12, SPPixelOf(0xFFFFFF));
  DrawBackground(s, dc, {0, 0, 10, 10});
  EXPECT_EQ(At(dc, 0, 0), 0x0000FFu);
  // The last case's alignment still applies and places the picture at 6..9, so (5, 5) depends on
  // the fill alone.
  EXPECT_EQ(At(dc, 5, 5), 0xFFFFFFu);
}

TEST(SPTheme, CaptionsOutsideStandBesideTheRectangle) {
  const TSPFontDesc f{"Arial", 8, false, false, false, 0xFFFFFF};
  const TSPSize sz = TSPCanvas::MeasureText(f, "Cut");
  const TSPRect box{100, 50, 140, 70};
  struct Case {
    // V 0 puts the caption above and V 2 below, touching the box; V 1 puts it beside the box, on
    // the side chosen by H, with a gap of 2 pixels. That is why the left caption ends at 98 and
    // the right one starts at 142.
    int V, H;
    TSPRect Want;
  } cases[] = {
      {0, 1, SPRectOfSize(100 + (40 - sz.Cx) / 2, 50 - sz.Cy, sz.Cx, sz.Cy)},
      {2, 1, SPRectOfSize(100 + (40 - sz.Cx) / 2, 70, sz.Cx, sz.Cy)},
      {1, 0, SPRectOfSize(100 - sz.Cx - 2, 50 + (20 - sz.Cy) / 2, sz.Cx, sz.Cy)},
      {1, 2, SPRectOfSize(142, 50 + (20 - sz.Cy) / 2, sz.Cx, sz.Cy)},
  };
  for (const Case& k : cases) {
    TSPCanvas dc(240, 120, SPPixelOf(0));
    TSPRect r = box;
    DrawAlignedText(dc, r, f, false, k.V, k.H, "Cut");
    // The rectangle passed in grows to cover both the box and the caption, so a caller gets the
    // whole area drawn.
    EXPECT_EQ(r, box.Union(k.Want)) << k.V << k.H;
    const TSPRect ink = InkBox(dc, 0);
    EXPECT_FALSE(ink.IsEmpty());
    EXPECT_EQ(ink.Intersect(k.Want), ink) << k.V << k.H;  // all ink in the text box
  }
}

TEST(SPTheme, InsideTextIsTruncatedToItsBox) {
  const TSPFontDesc f{"Arial", 8, false, false, false, 0xFFFFFF};
  TSPCanvas dc(200, 40, SPPixelOf(0));
  TSPRect r{10, 10, 40, 30};
  DrawAlignedText(dc, r, f, true, 1, 0, "A very long value text");
  EXPECT_EQ(r, (TSPRect{10, 10, 40, 30}));  // it fits, so the box stays
  const TSPRect ink = InkBox(dc, 0);
  EXPECT_GE(ink.Left, 10);
  // One pixel more than the box's right edge at 40 is allowed for glyph edges.
  EXPECT_LE(ink.Right, 41);
  // Right-aligned, bottom: ends at the box's right edge.
  const TSPSize sz = TSPCanvas::MeasureText(f, "12");
  TSPRect q{10, 10, 100, 30};
  DrawAlignedText(dc, q, f, true, 2, 2, "12");
  EXPECT_EQ(q, (TSPRect{10, 10, 100, 30}));
  // A very long text is cut by bisection, not one character at a time.
  TSPRect longBox{10, 10, 80, 30};
  // The text ends in a two-byte UTF-8 character, so its byte count and character count differ.
  DrawAlignedText(dc, longBox, f, true, 0, 0, std::string(200000, 'x') + "\xC3\xA9");
  EXPECT_EQ(longBox, (TSPRect{10, 10, 80, 30}));
  // A box narrower than one character keeps one character, which overhangs.
  TSPRect tiny{10, 10, 12, 30};
  DrawAlignedText(dc, tiny, f, true, 0, 0, "WWW");
  // The box is widened to the one character that is kept, so the reported area still covers what
  // was drawn.
  EXPECT_EQ(tiny.Width(), TSPCanvas::MeasureText(f, "W").Cx);
  (void)sz;
}

TEST(SPTheme, FaderCaptionAboveAndValueBelowByDefault) {
  TSPThemeFader knob("k", false);
  knob.BackStyle.SetVAlign(0);
  // The caption takes its font from BackStyle and the value from TextStyle. Pure red and pure
  // green tell the two texts apart.
  knob.BackStyle.SetFontColor(0x0000FF);
  knob.TextStyle.SetFontColor(0x00FF00);
  TSPCanvas dc(100, 100, SPPixelOf(0));
  TSPRect r{30, 30, 60, 60}, thumb, text;
  DrawFader(knob, dc, r, thumb, 0.5f, "0.50", "Cutoff", text);
  int redAbove = 0, greenBelow = 0, misplaced = 0;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x) {
      const TSPColor c = At(dc, x, y);
      // Smoothed text edges on black stay pure red or green, only darker, so any non-zero amount
      // counts. Grey and white parts of the knob have all three channels and match neither test.
      const bool red = SPRed(c) > 0 && SPGreen(c) == 0 && SPBlue(c) == 0;
      const bool green = SPGreen(c) > 0 && SPRed(c) == 0 && SPBlue(c) == 0;
      // The knob starts at row 30, so the caption must end before row 29, leaving that row free.
      // The value likewise must not start before row 61, one row below the bottom edge at 60.
      if (red) (y < 29 ? redAbove : misplaced)++;
      if (green) (y >= 61 ? greenBelow : misplaced)++;
    }
  EXPECT_GT(redAbove, 10);
  EXPECT_GT(greenBelow, 5);
  EXPECT_EQ(misplaced, 0);
  // The text area must span the knob and both texts, so it reaches past the knob on both sides.
  EXPECT_LT(text.Top, 29);
  EXPECT_GT(text.Bottom, 61);
}

TEST(SPTheme, TwoStateAndSwitchPickTheirLookAndSize) {
  TSPThemeValueEdit v("v");
  v.BackStyle.SetPicture(TSPCanvas(30, 12, SPPixelOf(0x000011)));
  v.TextStyle.SetPicture(TSPCanvas(30, 12, SPPixelOf(0x000022)));
  v.TextStyle.Font = {"Arial", 8, false, false, false, 0xFFFFFF};
  v.TextStyle.AltColor = 0x00FF00;
  // Off uses the picture of BackStyle and the text colour AltColor; on uses the picture of
  // TextStyle and its font colour.
  for (bool on : {false, true}) {
    TSPCanvas dc(60, 40, SPPixelOf(0));
    TSPRect r{5, 5, 6, 6}, text;
    DrawTwoState(v, dc, r, on, "", "8", text);
    // The 1 x 1 rectangle grows to the picture's 30 x 12, keeping its corner: 5 + 30 = 35 and 5 +
    // 12 = 17.
    EXPECT_EQ(r, (TSPRect{5, 5, 35, 17}));
    EXPECT_EQ(At(dc, 5, 5), on ? 0x000022u : 0x000011u);
    bool sawText = false;
    for (int y = 5; y < 17; ++y)
      for (int x = 5; x < 35; ++x) {
        const TSPColor c = At(dc, x, y);
        // The background reds 0x11 and 0x22 stay below both limits, so only text pixels can match:
        // white when on, green with little red when off.
        sawText |= on ? SPRed(c) > 0x80 : SPGreen(c) > 0x80 && SPRed(c) < 0x40;
      }
    EXPECT_TRUE(sawText) << on;
  }
  TSPThemeSwitch s("s");
  TSPRect r{5, 5, 15, 15}, thumb, text;
  TSPCanvas dc(60, 60, SPPixelOf(0));
  DrawSwitch(s, dc, r, thumb, true, "", text);  // no pictures: backgrounds
  // The switch's thumb rectangle is relative to the control: it starts at 0, 0 and has the
  // control's size, unlike the slider's, which is in canvas coordinates.
  EXPECT_EQ(thumb, (TSPRect{0, 0, 10, 10}));
  EXPECT_EQ(text, r);
  EXPECT_EQ(At(dc, 10, 10), s.TextStyle.FillColor);
  DrawSwitch(s, dc, r, thumb, false, "", text);
  EXPECT_EQ(At(dc, 10, 10), s.BackStyle.FillColor);
  DrawSwitch(s, dc, r, thumb, false, "Mute", text);  // caption above (VAlign top)
  EXPECT_LT(text.Top, r.Top);
}

TEST(SPTheme, DrawMissingIsAWhiteBoxWithItsText) {
  TSPCanvas dc(200, 60, SPPixelOf(0x808080));
  DrawMissing(dc, {50, 10, 170, 40});
  EXPECT_EQ(At(dc, 50, 10), 0u);
  EXPECT_EQ(At(dc, 169, 39), 0u);
  EXPECT_EQ(At(dc, 165, 35), 0xFFFFFFu);
  // Against a grey canvas, both the black frame and the white inside count as ink, so this pins
  // the box to exactly the given rectangle.
  EXPECT_EQ(InkBox(dc, 0x808080), (TSPRect{50, 10, 170, 40}));
  int dark = 0;
  // The search area starts two pixels inside the box, so the black frame is not counted as text.
  for (int y = 12; y < 26; ++y)
    for (int x = 52; x < 150; ++x) dark += SPRed(At(dc, x, y)) < 128;
  EXPECT_GT(dark, 40);  // the text is there
  // An empty and an inside-out rectangle only have to return normally.
  DrawMissing(dc, {0, 0, 0, 0});
  DrawMissing(dc, {10, 10, 5, 5});
}

TEST(SPTheme, UpdateBracketsRestoreAlignmentAndHoldBackRebuilds) {
  TSPThemeButton b("b");
  int changes = 0;
  b.OnChanged = [&](TSPThemeControl&) { ++changes; };
  b.BackStyle.SetHAlign(1);
  // Taken after the first SetHAlign, so that its own notification is not counted.
  const int before = changes;
  b.BackStyle.BeginUpdate();
  b.BackStyle.SetHAlign(2);
  b.BackStyle.BeginUpdate();
  b.BackStyle.SetVAlign(2);
  b.BackStyle.SetFillColor(0x010203);
  b.BackStyle.EndUpdate();
  // Each level saves the alignment it finds. The inner one saved HAlign 2 and VAlign 0, so closing
  // it undoes only VAlign. The outer one saved HAlign 1, which returns when it closes.
  EXPECT_EQ(b.BackStyle.VAlign, 0);
  EXPECT_EQ(b.BackStyle.HAlign, 2);
  b.BackStyle.EndUpdate();
  EXPECT_EQ(b.BackStyle.HAlign, 1);
  EXPECT_EQ(b.BackStyle.UpdateDepth, 0);
  // Not even closing the outermost bracket notifies. Changes made inside stay silent altogether.
  EXPECT_EQ(changes, before);
  b.BackStyle.EndUpdate();  // unmatched: harmless
  // The depth stops at 0. A negative depth would unbalance the next BeginUpdate.
  EXPECT_EQ(b.BackStyle.UpdateDepth, 0);
  // Setters rebuild only on a real change.
  b.BackStyle.SetFillColor(0x010203);
  // Only alignment is restored by a bracket. The fill colour set inside it stayed, so setting the
  // same value again is no change.
  EXPECT_EQ(changes, before);
  b.BackStyle.SetFillColor(0x040506);
  EXPECT_EQ(changes, before + 1);
  b.BackStyle.NotifyEnabled = false;
  b.BackStyle.SetFillColor(0x070809);
  EXPECT_EQ(changes, before + 1);
}

TEST(SPTheme, DefaultsOfEntriesKnobsAndSliders) {
  TSPThemeLabel l("l");
  EXPECT_EQ(l.BackStyle.FillColor, 0x555555u);
  EXPECT_EQ(l.BackStyle.BevelWidth, 1);
  EXPECT_EQ(l.BackStyle.LightColor, 0u);
  EXPECT_EQ(l.BackStyle.Font, (TSPFontDesc{"Arial", 8, false, false, false, 0xCCCCCC}));
  EXPECT_EQ(l.BackStyle.HAlign, 1);
  EXPECT_EQ(l.BackStyle.VAlign, 0);
  EXPECT_EQ(l.BackStyle.Frames, 1);
  EXPECT_EQ(l.BackStyle.StripFrames, -1);
  EXPECT_EQ(l.TextStyle.FillColor, 0x999999u);
  EXPECT_EQ(l.TextStyle.BevelWidth, 2);
  EXPECT_EQ(l.TextStyle.LightColor, 0xAAAAAAu);
  EXPECT_EQ(l.TextStyle.ShadowColor, 0x222222u);
  EXPECT_EQ(l.TextStyle.Font.Name, "Small Fonts");
  // The second constructor argument chooses slider or knob, and the defaults differ accordingly.
  TSPThemeFader knob("k", false), slider("s", true);
  EXPECT_EQ(knob.BackStyle.LightColor, 0x777777u);
  EXPECT_EQ(knob.BackStyle.NoFill, 1);
  EXPECT_EQ(knob.BackStyle.Transparent, 1);
  EXPECT_EQ(knob.TextStyle.FillColor, 0xFFFFFFu);
  EXPECT_EQ(knob.TextStyle.VAlign, 2);
  EXPECT_EQ(knob.TextStyle.BevelWidth, 1);
  EXPECT_EQ(knob.PointerStyle, 1);
  EXPECT_EQ(knob.PointerWidth, 2);
  EXPECT_EQ(knob.PointerColor, 0xFFFFFFu);
  EXPECT_EQ(slider.BackStyle.LightColor, 0u);
  EXPECT_EQ(slider.TextStyle.FillColor, 0x999999u);
  EXPECT_EQ(slider.TextStyle.NoFill, 1);
  EXPECT_EQ(knob.TextStyle.NoFill, 0);
}

TEST(SPTheme, AssignCopiesStylesNameAndFaderFields) {
  TSPThemeFader a("a", false), b("b", true);
  a.PointerColor = 0x123456;
  a.ThumbAlongX = 1;
  a.BackStyle.SetFillColor(0x010101);
  a.BackStyle.SetPicture(TSPCanvas(3, 3, SPPixelOf(0x0000FF)));
  a.TextStyle.SetAltColor(0x020202);
  b.Assign(a);
  EXPECT_EQ(b.Name, "a");
  // The kind is copied too: b was made as a slider and becomes a knob.
  EXPECT_EQ(b.IsSlider, 0);
  EXPECT_EQ(b.PointerColor, 0x123456u);
  EXPECT_EQ(b.ThumbAlongX, 1);
  EXPECT_EQ(b.BackStyle.FillColor, 0x010101u);
  EXPECT_EQ(b.TextStyle.AltColor, 0x020202u);
  ASSERT_NE(b.BackStyle.Bitmap, nullptr);
  EXPECT_EQ(b.BackStyle.Bitmap->Width(), 3);
  // The owner must not be copied. A style's setters notify through the control they belong to, so
  // b's style has to keep pointing at b.
  EXPECT_EQ(b.BackStyle.Owner(), &b);
}

TEST(SPTheme, CrossfadeStripBlendsOnlyTheChangedPixels) {
  TSPCanvas off(2, 1, SPPixelOf(0x000000)), on(2, 1, SPPixelOf(0x000000));
  on.SetPixel(1, 0, SPPixelOf(0x0000C8));  // red 200
  TSPThemeControlStyle s;
  MakeCrossfadeStrip(s, off, on, 4);
  EXPECT_EQ(s.StripFrames, 4);
  ASSERT_NE(s.Bitmap, nullptr);
  ASSERT_EQ(s.Bitmap->Width(), 8);
  // Frame i lies i / 4 of the way from off to on, so red is 200 * i / 4. The last frame stops at
  // 150 and does not reach the full 200.
  const int want[] = {0, 50, 100, 150};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(At(s.Bitmap->Image(), i * 2, 0), 0u);
    // Frames are 2 pixels wide, so the changing pixel of frame i is at i * 2 + 1; the unchanged
    // one at i * 2 stays black.
    EXPECT_EQ(SPRed(At(s.Bitmap->Image(), i * 2 + 1, 0)), want[i]);
  }
  TSPThemeControlStyle t;
  MakeCrossfadeStrip(t, off, TSPCanvas(3, 1), 4);  // sizes differ
  MakeCrossfadeStrip(t, off, on, 0);
  // Two pixels times 1 << 30 frames is 2^31, one more than a 32-bit int can hold. Like unequal
  // sizes and zero frames, this has to leave the style untouched.
  MakeCrossfadeStrip(t, off, on, 1 << 30);
  EXPECT_EQ(t.StripFrames, -1);
  EXPECT_EQ(t.Bitmap, nullptr);
}

TEST(SPTheme, PanelAndBoxedTextPlacement) {
  TSPThemeSurface s("s");
  // Non-black edge colours make the panel's outline visible to InkBox on the black canvas further
  // down.
  s.BackStyle.LightColor = 0x202020;
  s.BackStyle.ShadowColor = 0x101010;
  s.TextStyle.Font = {"Arial", 9, true, false, false, 0x00FF00};
  s.TextStyle.HAlign = 0;
  s.TextStyle.VAlign = 0;
  TSPCanvas dc(200, 100, SPPixelOf(0));
  DrawBoxedText(s, dc, {20, 20, 180, 80}, "Filter");
  const TSPSize sz = TSPCanvas::MeasureText(s.TextStyle.Font, "Filter");
  const TSPRect box = SPRectOfSize(21, 21, sz.Cx + 4 + 8, sz.Cy + 4 + 2);
  EXPECT_EQ(At(dc, box.Left, box.Top), s.TextStyle.LightColor);
  EXPECT_EQ(At(dc, box.Right - 1, box.Bottom - 1), s.TextStyle.ShadowColor);
  // The pixel diagonally beyond the box is still black, so the box ends exactly at the computed
  // size.
  EXPECT_EQ(At(dc, box.Right, box.Bottom), 0u);
  // Panel text: surface, then the text inset by 3, truncated.
  TSPCanvas p(100, 40, SPPixelOf(0));
  DrawPanelText(s, p, {0, 0, 60, 30}, "A caption far too long for this panel");
  const TSPRect ink = InkBox(p, 0);
  // Panel and text together must fill just the panel's rectangle, so the overlong caption may not
  // spill out.
  EXPECT_EQ(ink, (TSPRect{0, 0, 60, 30}));
  int green = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 100; ++x) {
      const TSPColor c = At(p, x, y);
      // Greys have equal red and green, so a lead of 40 singles out the green text.
      if (SPGreen(c) > SPRed(c) + 40) {
        ++green;
        // An inset of 3 ends at 57 on the right; 58 allows one pixel for glyph edges.
        EXPECT_TRUE((TSPRect{3, 3, 58, 27}).Contains(x, y)) << x << "," << y;
      }
    }
  EXPECT_GT(green, 20);
}

TEST(SPTheme, EmptyAndInsideOutRectanglesDrawNothingAndNeverCrash) {
  const TSPTheme& t = *TSPThemes::Global()[0];
  // Empty, inside out, wholly outside the canvas, and far larger than it. Nothing is compared: the
  // calls only have to return.
  for (TSPRect r : {TSPRect{0, 0, 0, 0}, TSPRect{10, 10, 5, 5}, TSPRect{-50, -50, -40, -40},
                    TSPRect{-100000, -100000, 100000, 100000}}) {
    TSPCanvas dc(40, 40, SPPixelOf(0));
    TSPRect a = r, thumb, text;
    DrawBackground(t.Surfaces[3]->BackStyle, dc, r);
    DrawFader(*t.VerticalFaders[1], dc, a, thumb, 0.5f, "1.00", "Caption", text);
    // Draw calls may change the rectangle they are given, so each control starts from the original
    // one.
    a = r;
    // A value of 2 is out of range on purpose.
    DrawFader(*t.Knobs[1], dc, a, thumb, 2.0f, "x", "y", text);
    a = r;
    DrawTwoState(*t.ValueEdits[2], dc, a, true, "c", "v", text);
    a = r;
    DrawSwitch(*t.Switches[2], dc, a, thumb, true, "c", text);
    DrawPanelText(*t.Labels[0], dc, r, "Label");
    DrawBoxedText(*t.Surfaces[0], dc, r, "Box");
  }
  // A default-constructed canvas is used as the target as well.
  TSPCanvas empty;
  TSPRect a{0, 0, 10, 10}, thumb, text;
  DrawFader(*t.Knobs[0], empty, a, thumb, 0.5f, "v", "c", text);
  DrawMissing(empty, a);
}

TEST(SPTheme, BuiltinThemeHasEveryListAndEntry) {
  const TSPTheme* t = TSPThemes::Global()[0];
  ASSERT_NE(t, nullptr);
  // Beyond the last theme the list gives null; it does not wrap as StyleAt does.
  EXPECT_EQ(TSPThemes::Global()[1], nullptr);
  EXPECT_EQ(t->Name, "Orbis SP Theme");
  EXPECT_EQ(t->Switches.Count(), 3);
  EXPECT_EQ(t->HorizontalFaders.Count(), 3);
  EXPECT_EQ(t->Knobs.Count(), 3);
  EXPECT_EQ(t->VerticalFaders.Count(), 3);
  EXPECT_EQ(t->Labels.Count(), 3);
  EXPECT_EQ(t->HorizontalMeters.Count(), 3);
  EXPECT_EQ(t->Leds.Count(), 3);
  EXPECT_EQ(t->VerticalMeters.Count(), 3);
  EXPECT_EQ(t->Surfaces.Count(), 9);
  EXPECT_EQ(t->Buttons.Count(), 3);
  EXPECT_EQ(t->Envelopes.Count(), 0);
  EXPECT_EQ(t->ValueEdits.Count(), 6);
  EXPECT_EQ(t->Scopes.Count(), 0);
  EXPECT_EQ(t->Surfaces[8]->Name, "Darker Surface");
  EXPECT_EQ(t->Surfaces[6]->BackStyle.FillColor, 0x6E6767u);
  EXPECT_EQ(t->Surfaces[7]->TextStyle.Font.Color, 0u);
  EXPECT_EQ(t->Knobs[2]->BackStyle.Font, (TSPFontDesc{"Trebuchet Ms", 8, true, false, false, 0xCCCCCC}));
  EXPECT_EQ(t->Knobs[0]->PointerColor, 0xDDDDDDu);
  EXPECT_EQ(t->Knobs[0]->BackStyle.Frames, 48);
  EXPECT_EQ(t->HorizontalFaders[0]->ThumbAlongX, 1);
  EXPECT_EQ(t->HorizontalFaders[0]->BackStyle.HAlign, 0);
  EXPECT_EQ(t->HorizontalFaders[0]->TextStyle.HAlign, 2);
  EXPECT_EQ(t->HorizontalFaders[0]->TextStyle.VAlign, 1);
  EXPECT_EQ(t->VerticalFaders[2]->TextStyle.Font.Name, "Arial");
  EXPECT_EQ(t->ValueEdits[2]->TextStyle.AltColor, 0x008800u);
  EXPECT_EQ(t->Buttons[1]->BackStyle.Font.Underline, true);
  EXPECT_EQ(t->Buttons[1]->TextStyle.AltColor, 0x333333u);
  EXPECT_EQ(t->Labels[2]->TextStyle.Font.Size, 22);
  EXPECT_EQ(t->Leds[0]->IsLed, 1);
  EXPECT_EQ(t->Leds[0]->BackStyle.Frames, 10);
  EXPECT_EQ(t->VerticalMeters[0]->Vertical, 1);
  EXPECT_EQ(t->HorizontalMeters[0]->BackStyle.Frames, 25);
}

// The pictures the library carries, with their sizes; the ones it does not
// carry stay absent so their controls draw vector forms.
TEST(SPTheme, BuiltinPicturesHaveTheirSizes) {
  const TSPTheme& t = *TSPThemes::Global()[0];
  struct Case {
    // A reference, so the checks look at the theme's own styles and can name the owning control on
    // failure.
    const TSPThemeControlStyle& Style;
    // Sizes are those of the whole picture, not of one frame: the first knob's 864 is its 48
    // frames of 18 pixels.
    int W, H;  // 0: no picture
  } cases[] = {
      // clang-format off
      {t.Knobs[0]->BackStyle, 864, 18},           {t.Knobs[1]->BackStyle, 1440, 30},
      {t.Knobs[2]->BackStyle, 2304, 48},          {t.Switches[0]->BackStyle, 18, 18},
      {t.Switches[0]->TextStyle, 18, 18},         {t.Switches[1]->BackStyle, 30, 30},
      {t.Switches[1]->TextStyle, 30, 30},         {t.Switches[2]->BackStyle, 0, 0},
      {t.Switches[2]->TextStyle, 0, 0},           {t.ValueEdits[0]->BackStyle, 46, 12},
      {t.ValueEdits[0]->TextStyle, 46, 12},       {t.ValueEdits[1]->BackStyle, 60, 14},
      {t.ValueEdits[2]->BackStyle, 42, 18},       {t.ValueEdits[3]->TextStyle, 64, 18},
      {t.ValueEdits[4]->BackStyle, 60, 24},       {t.ValueEdits[5]->TextStyle, 80, 24},
      {t.Buttons[0]->BackStyle, 44, 14},          {t.Buttons[0]->TextStyle, 44, 14},
      {t.Buttons[1]->BackStyle, 56, 16},          {t.Buttons[1]->TextStyle, 56, 16},
      {t.Buttons[2]->BackStyle, 80, 24},          {t.Buttons[2]->TextStyle, 80, 24},
      {t.Labels[0]->BackStyle, 10, 64},           {t.Labels[1]->BackStyle, 7, 68},
      {t.Labels[2]->BackStyle, 9, 104},           {t.Surfaces[3]->BackStyle, 160, 160},
      {t.Surfaces[4]->BackStyle, 160, 160},       {t.Surfaces[5]->BackStyle, 160, 160},
      {t.Surfaces[0]->BackStyle, 0, 0},           {t.VerticalFaders[0]->BackStyle, 0, 0},
      {t.VerticalFaders[2]->BackStyle, 0, 0},     {t.HorizontalFaders[1]->BackStyle, 0, 0},
      {t.Leds[1]->BackStyle, 0, 0},               {t.VerticalMeters[1]->BackStyle, 0, 0},
      // clang-format on
      {t.HorizontalMeters[2]->BackStyle, 0, 0},
  };
  for (const Case& k : cases) {
    const std::string what = k.Style.Owner()->Name + " " + k.Style.SourceName;
    if (k.W == 0) {
      EXPECT_EQ(k.Style.Bitmap, nullptr) << what;
      continue;
    }
    // A missing picture ends the test here, because the size checks below dereference the bitmap.
    ASSERT_NE(k.Style.Bitmap, nullptr) << k.Style.Owner()->Name;
    EXPECT_EQ(k.Style.Bitmap->Width(), k.W) << what;
    EXPECT_EQ(k.Style.Bitmap->Height(), k.H) << what;
  }
}

}  // namespace
