// Theme pictures made when first drawn: a size without pixels, the pixels
// made once whichever thread asks first, and the built-in theme decoding
// nothing until something of it is drawn.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "gui/SPTheme.h"
#include "platform/Platform.h"
#include "support/ThemeStyles.h"

namespace {

// Checks that a theme picture knows its size at once but makes its pixels only when they are
// needed. MadePictures walks the theme's styles and counts the pictures whose Made() is true, so a
// test can compare the count before and after a single draw. Four of the five tests first assert
// that nothing is made and then draw or call Image(), so an earlier call for pixels would spoil
// the check. The remaining test covers a maker whose canvas does not match the announced size.
int MadePictures(const TSPTheme& t, int* withPicture = nullptr) {
  int made = 0, pictures = 0;
  ForEachThemeStyle(t, [&](const TSPThemeControlStyle& s) {
    if (!s.Picture) return;
    ++pictures;
    if (s.Picture->Made()) ++made;
  });
  if (withPicture) *withPicture = pictures;
  return made;
}

TEST(SPThemePicture, SizeComesFirstAndThePixelsOnceWhicheverThreadAsks) {
  std::atomic<int> calls{0};
  auto picture = std::make_shared<const TSPThemePicture>(3, 2, [&] {
    ++calls;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));  // let the other threads arrive meanwhile
    return TSPCanvas(3, 2, SPPixelOf(0x336699));
  });
  TSPThemeBitmap b{picture, false};
  EXPECT_EQ(b.Width(), 3);
  EXPECT_EQ(b.Height(), 2);
  EXPECT_FALSE(picture->Made());
  EXPECT_EQ(calls, 0);

  std::vector<std::thread> threads;
  // Sized before the threads start, so each thread writes its own element without a lock and the
  // vector is not reallocated under them.
  std::vector<TSPColor> seen(8);
  for (size_t i = 0; i < seen.size(); ++i)
    threads.emplace_back([&, i] {
      // Each thread draws on its own canvas; the picture behind b is what they share.
      TSPCanvas dc(3, 2, SPPixelOf(0));
      b.Draw(dc, 0, 0);
      seen[i] = SPColorOf(dc.PixelAt(2, 1));
    });
  // Joining first makes the later reads of seen and calls free of races.
  for (auto& t : threads) t.join();
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(picture->Made());
  for (TSPColor c : seen) EXPECT_EQ(c, 0x336699u);
}

TEST(SPThemePicture, PixelsOfAnotherSizeThanAnnouncedBecomeTransparent) {
  // The maker returns opaque white, so alpha 0 at all 16 positions shows that not even the
  // overlapping 2 x 2 corner is used.
  const TSPThemePicture p(4, 4, [] { return TSPCanvas(2, 2, SPPixelOf(0xFFFFFF)); });
  ASSERT_EQ(p.Pixels().Width(), 4);
  ASSERT_EQ(p.Pixels().Height(), 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(SPAlpha(p.Pixels().PixelAt(x, y)), 0u);
}

TEST(SPThemePicture, LoadReadsTheHeaderAndTheFirstDrawDecodes) {
  TSPCanvas pic(5, 3, SPPixelOf(0x00FF00));
  // A single magenta pixel at the bottom left stands for the transparent colour: after the draw
  // (0, 2) must show the fill, while (1, 1) stays green.
  pic.SetPixel(0, 2, SPPixelOf(0xFF00FF));
  static const std::vector<uint8_t> png = pic.EncodePng();  // registered data outlives its use
  Resources::Register("TEST_LAZYPICTURE", png.data(), png.size());
  TSPThemeSurface s("s");
  s.BackStyle.Transparent = 1;
  // The checked pixel (0, 2) lies on the edge, where a bevel could cover it.
  s.BackStyle.BevelWidth = 0;
  ASSERT_TRUE(LoadPicture(s.BackStyle, "TEST_LAZYPICTURE", "png"));
  // The name is gone before the first draw, so the later decoding has to work from the PNG bytes,
  // which is why they must stay alive.
  Resources::Unregister("TEST_LAZYPICTURE");
  ASSERT_NE(s.BackStyle.Bitmap, nullptr);
  EXPECT_EQ(s.BackStyle.Bitmap->Width(), 5);
  EXPECT_EQ(s.BackStyle.Bitmap->Height(), 3);
  EXPECT_FALSE(s.BackStyle.Picture->Made());
  // Changing the look rebuilds the bitmap around the same undecoded picture.
  s.BackStyle.SetFillColor(0x000011);
  EXPECT_FALSE(s.BackStyle.Picture->Made());
  TSPCanvas dc(5, 3, SPPixelOf(0));
  DrawBackground(s.BackStyle, dc, dc.Bounds());
  EXPECT_TRUE(s.BackStyle.Picture->Made());
  EXPECT_EQ(SPColorOf(dc.PixelAt(1, 1)), 0x00FF00u);
  EXPECT_EQ(SPColorOf(dc.PixelAt(0, 2)), 0x000011u) << "the transparent colour let the fill through";
  EXPECT_EQ(s.BackStyle.Bitmap->TransparentColor(), 0xFF00FFu);
}

TEST(SPThemePicture, BuiltinThemeDecodesOnlyWhatIsDrawn) {
  const std::unique_ptr<TSPTheme> t = MakeBuiltinTheme();
  int pictures = 0;
  EXPECT_EQ(MadePictures(*t, &pictures), 0);
  // Without this, a theme with no pictures would also pass the count of 0 made.
  EXPECT_GT(pictures, 20) << "the theme's pictures were not loaded";
  // Sizes are there without pixels: the big knob is a 48-frame strip.
  const TSPThemeFader& knob = *t->Knobs[2];
  ASSERT_NE(knob.BackStyle.Bitmap, nullptr);
  EXPECT_EQ(knob.BackStyle.Bitmap->Width() % 48, 0);
  EXPECT_GT(knob.BackStyle.Bitmap->Height(), 0);
  EXPECT_EQ(MadePictures(*t), 0);

  TSPCanvas dc(200, 200);
  TSPRect r{10, 10, 20, 20}, thumb, text;
  DrawFader(knob, dc, r, thumb, 0.5f, "1.0", "Cutoff", text);
  // DrawFader has replaced the 10 x 10 start rectangle by one of a single frame's width, so r now
  // locates the drawn knob.
  EXPECT_EQ(r.Width(), knob.BackStyle.Bitmap->Width() / 48);
  EXPECT_TRUE(knob.BackStyle.Picture->Made());
  EXPECT_EQ(MadePictures(*t), 1);
  // What was drawn is the decoded resource, frame 24 of the strip.
  TSPCanvas decoded;
  const Resources::TResource* res = Resources::Find("SPTHEMESILVER_KNOBDEFAULTBIG");
  ASSERT_NE(res, nullptr);
  ASSERT_TRUE(TSPCanvas::Decode(res->Data, res->Size, decoded));
  EXPECT_EQ(knob.BackStyle.Bitmap->Image().Width(), decoded.Width());
  const int fw = decoded.Width() / 48, cx = fw / 2, cy = decoded.Height() / 2;
  // A translucent pixel would be blended with the canvas and could not be compared directly with
  // the decoded one.
  ASSERT_EQ(SPAlpha(decoded.PixelAt(24 * fw + cx, cy)), 255u) << "the knob's middle is not opaque";
  EXPECT_EQ(SPColorOf(dc.PixelAt(r.Left + cx, r.Top + cy)), SPColorOf(decoded.PixelAt(24 * fw + cx, cy)));
}

TEST(SPThemePicture, CrossfadeOfUndecodedPicturesWaitsForItsFirstDraw) {
  std::atomic<int> made{0};
  auto maker = [&](TSPColor c) {
    return [&made, c] {
      ++made;
      return TSPCanvas(2, 1, SPPixelOf(c));
    };
  };
  auto off = std::make_shared<const TSPThemePicture>(2, 1, maker(0x000000));
  auto on = std::make_shared<const TSPThemePicture>(2, 1, maker(0x0000C8));
  TSPThemeControlStyle s;
  MakeCrossfadeStrip(s, off, on, 4);
  EXPECT_EQ(s.StripFrames, 4);
  ASSERT_NE(s.Bitmap, nullptr);
  // Four frames of 2 pixels each; the width is known while both makers are still unrun.
  EXPECT_EQ(s.Bitmap->Width(), 8);
  EXPECT_EQ(made, 0);
  const TSPCanvas& strip = s.Bitmap->Image();
  EXPECT_EQ(made, 2);
  // Column 6 begins frame 3 (6 / 2), which is three quarters of the way from off to on: red 200 *
  // 3 / 4 = 150.
  EXPECT_EQ(SPRed(strip.PixelAt(6, 0)), 150);
  // Refused as the canvas form refuses: sizes differ, no frames, too wide.
  TSPThemeControlStyle t;
  MakeCrossfadeStrip(t, off, std::make_shared<const TSPThemePicture>(3, 1, maker(0)), 4);
  MakeCrossfadeStrip(t, off, on, 0);
  // 2 pixels times 2^30 frames is 2^31, one more than a 32-bit int holds.
  MakeCrossfadeStrip(t, off, on, 1 << 30);
  MakeCrossfadeStrip(t, nullptr, on, 4);
  EXPECT_EQ(t.StripFrames, -1);
  EXPECT_EQ(t.Bitmap, nullptr);
}

}  // namespace
