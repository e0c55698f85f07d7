#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "fx/effects/FeedbackLoop.h"

namespace {

using FeedbackLoop::Ceiling;
using FeedbackLoop::Knee;
using FeedbackLoop::SoftClip;

// Below the knee the clip is the identity, bit for bit, so the level of
// every ordinary loop stays exactly as it was.
TEST(FeedbackSoftClip, IdentityUpToTheKnee) {
  for (float x = -Knee; x <= Knee; x = std::nextafter(x, 3.0f) + 1e-4f) ASSERT_EQ(SoftClip(x), x) << x;
  EXPECT_EQ(SoftClip(Knee), Knee);
  EXPECT_EQ(SoftClip(-Knee), -Knee);
  EXPECT_EQ(SoftClip(0.0f), 0.0f);
}

// Above the knee the bend follows Knee + tanh(|x| - Knee) (room 1) within
// 5e-7, rises with the input, keeps the sign and never passes the ceiling.
TEST(FeedbackSoftClip, BendFollowsTanhAboveTheKnee) {
  constexpr float room = Ceiling - Knee;
  float previous = Knee;
  double worst = 0;
  for (int i = 1; i <= 200000; ++i) {
    const float x = Knee + 15.0f * i / 200000;
    const float y = SoftClip(x);
    const double want = Knee + room * std::tanh((double(x) - Knee) / room);
    worst = std::max(worst, std::fabs(y - want));
    ASSERT_GE(y, previous) << x;
    ASSERT_LE(y, Ceiling) << x;
    ASSERT_EQ(SoftClip(-x), -y) << x;
    previous = y;
  }
  EXPECT_LT(worst, 5e-7);
}

TEST(FeedbackSoftClip, InfinityAndNaN) {
  const float inf = std::numeric_limits<float>::infinity();
  EXPECT_EQ(SoftClip(inf), Ceiling);
  EXPECT_EQ(SoftClip(-inf), -Ceiling);
  EXPECT_EQ(SoftClip(std::numeric_limits<float>::quiet_NaN()), 0.0f);
}

}  // namespace
