// The PNG writer of the render pictures.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Png.h"
#include "gui/SPCanvas.h"

// Encodes RGB bytes as PNG, decodes them with the canvas's reader and compares size and every
// pixel, then checks that mismatched pixel counts and an unwritable path throw.
TEST(Png, PixelsSurviveEncoding) {
  const struct { int w, h; } sizes[] = {{1, 1}, {3, 2}, {200, 150}};
  for (const auto& s : sizes) {
    std::vector<uint8_t> rgb(size_t(s.w) * size_t(s.h) * 3);
    // The pattern wraps at 256 and differs between neighbouring channels: bytes 0 to 3 are 0, 7,
    // 14 and 22, so swapped channels show up.
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint8_t(i * 7 + i / 3);
    const std::vector<uint8_t> file = Png::Encode(s.w, s.h, rgb);
    ASSERT_GT(file.size(), 8u);
    ASSERT_EQ(std::memcmp(file.data(), "\x89PNG\r\n\x1a\n", 8), 0);
    TSPCanvas back;
    ASSERT_TRUE(TSPCanvas::Decode(file.data(), file.size(), back));
    ASSERT_EQ(back.Width(), s.w);
    ASSERT_EQ(back.Height(), s.h);
    for (int y = 0; y < s.h; ++y)
      for (int x = 0; x < s.w; ++x) {
        const size_t i = (size_t(y) * size_t(s.w) + size_t(x)) * 3;
        EXPECT_EQ(back.PixelAt(x, y), SPPixelOf(SPRgb(rgb[i], rgb[i + 1], rgb[i + 2]))) << x << "," << y;
      }
  }
}

TEST(Png, RefusesPixelsThatDoNotMatchTheSize) {
  // Two by two pixels need 12 bytes; 11 is one short.
  EXPECT_THROW(Png::Encode(2, 2, std::vector<uint8_t>(11)), std::invalid_argument);
  EXPECT_THROW(Png::Encode(0, 2, {}), std::invalid_argument);
  EXPECT_THROW(Png::Write("/nonexistent-dir/x.png", 1, 1, {0, 0, 0}), std::runtime_error);
}
