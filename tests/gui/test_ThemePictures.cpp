// The embedded theme pictures are what the generator draws now: a change of
// the drawing code without regenerating resources/theme shows up here.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "ThemePictures.h"
#include "platform/Platform.h"

namespace {

TEST(ThemePictures, EmbeddedPicturesMatchTheGenerator) {
  const std::vector<TThemePicture> pictures = MakeThemePictures();
  EXPECT_EQ(pictures.size(), 31u);
  for (const TThemePicture& p : pictures) {
    const Resources::TResource* r = Resources::Find(p.Name.c_str());
    ASSERT_NE(r, nullptr) << p.Name << " is not embedded";
    TSPCanvas embedded;
    ASSERT_TRUE(TSPCanvas::Decode(r->Data, r->Size, embedded)) << p.Name;
    ASSERT_EQ(embedded.Width(), p.Picture.Width()) << p.Name;
    ASSERT_EQ(embedded.Height(), p.Picture.Height()) << p.Name;
    int differing = 0;
    for (int y = 0; y < embedded.Height(); ++y)
      for (int x = 0; x < embedded.Width(); ++x) {
        const TSPPixel a = embedded.PixelAt(x, y), b = p.Picture.PixelAt(x, y);
        // One step of rounding either way is not a change of the design.
        for (int shift = 0; shift < 32; shift += 8)
          if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 1) {
            ++differing;
            break;
          }
      }
    EXPECT_EQ(differing, 0) << p.Name << ": regenerate with talvara_themegen resources/theme";
  }
}

}  // namespace
