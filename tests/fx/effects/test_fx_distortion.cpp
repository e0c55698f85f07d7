#include <gtest/gtest.h>

#include <cmath>

#include "dsp/DSPMath.h"
#include "dsp/filter/FilterTypes.h"
#include "fx/effects/DSPXDistortion.h"

namespace {

constexpr int Chunk = 44;

// Wet-only distortion (wet factors 1), no surround, unless a test says otherwise.
class Distortion : public ::testing::Test {
 protected:
  TSampleRateInfo Info{44100, 44};
  TDSPXDistortion Fx;
  void SetUp() override {
    Fx.SetRateInfo(Info);
    Fx.SetMix(1);
    Fx.SetPan(0.5f);
    Fx.SetGain(1);
    Fx.SetSurround(0);
  }
  // Wet output of a chunk filled with constant left / right values.
  std::pair<float, float> Run(float left, float right) {
    float l[Chunk], r[Chunk];
    for (int i = 0; i < Chunk; ++i) {
      l[i] = left;
      r[i] = right;
    }
    Fx.ProcessStereoChunk(l, r);
    return {l[Chunk - 1], r[Chunk - 1]};
  }
};

struct DriveCase {
  float Drive;
  int Curve;
  float In;
  float Out;
};

class DistortionDrive : public Distortion, public ::testing::WithParamInterface<DriveCase> {};

TEST_P(DistortionDrive, InputGainThenCurve) {
  const DriveCase& c = GetParam();
  Fx.SetDriveLeft(c.Drive);
  Fx.SetDriveRight(c.Drive);
  Fx.SetCurveLeft(c.Curve);
  Fx.SetCurveRight(c.Curve);
  const auto [l, r] = Run(c.In, -c.In);
  EXPECT_NEAR(l, c.Out, 1e-4f);
  (void)r;
}

// Rock at drive 0 passes the driven input, so it shows the input gain alone.
INSTANTIATE_TEST_SUITE_P(Cases, DistortionDrive,
                         ::testing::Values(DriveCase{0, 12, 0.3f, 0.3f * Power(5, -32.0 / 127)},
                                           // clang-format off
                                           DriveCase{0.2f, 2, 0.1f, std::sin((32 * 0.008f + 0.0001f) * 0.1f * Power(5, (127 * 0.2 - 32) / 127)) / std::sin(32 * 0.008f + 0.0001f)},
                                           DriveCase{1, 8, 0.1f, 2 * 0.1f * Power(5, 95.0 / 127)},
                                           DriveCase{1, 1, 0.1f, 1},
                                           DriveCase{0, 0, 2, 1}));
// clang-format on

TEST_F(Distortion, DriveGainsAtTheEnds) {
  EXPECT_NEAR(Power(5, -32.0 / 127), 0.667, 1e-3);
  EXPECT_NEAR(Power(5, 95.0 / 127), 3.33, 1e-2);
  Fx.SetDriveLeft(2);
  EXPECT_EQ(Fx.GetDriveLeft(), 1);
  Fx.SetDriveRight(-1);
  EXPECT_EQ(Fx.GetDriveRight(), 0);
  Fx.SetCurveLeft(0);
  EXPECT_EQ(Fx.GetCurveLeft(), 1);
}

TEST_F(Distortion, InvertFlipsBothInputGains) {
  Fx.SetDriveLeft(0);
  Fx.SetDriveRight(0);
  Fx.SetCurveLeft(12);
  Fx.SetCurveRight(12);
  Fx.SetInputInvert(true);
  const auto [l, r] = Run(0.3f, -0.6f);
  const float g = Power(5, -32.0 / 127);
  EXPECT_NEAR(l, -0.3f * g, 1e-5);
  EXPECT_NEAR(r, 0.6f * g, 1e-5);
}

TEST_F(Distortion, ClipReplacesBySignlessLevel) {
  Fx.SetDriveLeft(0);
  Fx.SetDriveRight(0);
  Fx.SetCurveLeft(9);  // Rain at d 0: doubles up to 1
  Fx.SetCurveRight(9);
  Fx.SetClipThreshold(0.5f);
  Fx.SetClipLevel(0.3f);
  const float g = Power(5, -32.0 / 127);
  const float in = -0.8f / g;  // -0.8 after the input gain

  Fx.SetClipMode(TDSPXDistortion::ClipBeforeCurve);
  auto [before, r1] = Run(in, 0.1f);
  EXPECT_NEAR(before, 0.6f, 1e-5);  // +0.3 doubled by the curve
  EXPECT_NEAR(r1, 0.2f * g, 1e-5);  // below the threshold: untouched

  Fx.SetClipMode(TDSPXDistortion::ClipAfterCurve);
  auto [after, r2] = Run(in, 0.1f);
  EXPECT_NEAR(after, 0.3f, 1e-5);  // -1.6 from the curve, then clipped
  (void)r2;

  Fx.SetClipMode(5);  // not a clip mode: no clipping
  auto [none, r3] = Run(in, 0.1f);
  EXPECT_NEAR(none, -1.6f, 1e-5);
  (void)r3;
}

TEST_F(Distortion, SurroundCrossMixesTheChannels) {
  Fx.SetDriveLeft(0);
  Fx.SetDriveRight(0);
  Fx.SetCurveLeft(12);
  Fx.SetCurveRight(12);
  const float g = Power(5, -32.0 / 127);
  Fx.SetSurround(1);
  auto [l1, r1] = Run(0.2f, -0.4f);
  EXPECT_NEAR(l1, -0.4f * g, 1e-5);
  EXPECT_NEAR(r1, 0.2f * g, 1e-5);
  Fx.SetSurround(0.5f);
  auto [l2, r2] = Run(0.2f, -0.4f);
  EXPECT_NEAR(l2, -0.1f * g, 1e-5);
  EXPECT_FLOAT_EQ(l2, r2);
  Fx.SetSurround(3);
  EXPECT_EQ(Fx.GetSurround(), 1);
}

TEST_F(Distortion, PreFilterRunsTheFiltersBeforeTheCurve) {
  Fx.SetDriveLeft(0.5f);  // curve 1 at d 0.5: gain 4 up to 0.25
  Fx.SetCurveLeft(1);
  TDSPMultiFilter& lp = Fx.Filter(TDSPXDistortion::Left1);
  lp.SetFilterType(FilterTypes::BwLp);
  lp.Filter->SetCutoff(500);
  Fx.SetFilterOn(TDSPXDistortion::Left1, true);
  float post[Chunk], pre[Chunk], r[Chunk] = {};
  for (int i = 0; i < Chunk; ++i) post[i] = pre[i] = 0.9f;
  Fx.ProcessStereoChunk(post, r);
  lp.Recalculate();  // fresh filter state for the second run
  Fx.SetPreFilter(true);
  Fx.ProcessStereoChunk(pre, r);
  // A step through the low-pass rises slowly. Filtered after the curve, the
  // output follows that rise; filtered before it, the curve's gain of 4 lifts
  // the early part of the rise until it saturates.
  EXPECT_GT(pre[5], 2 * post[5]);
  EXPECT_GT(post[5], 0);
  EXPECT_NEAR(pre[Chunk - 1], 1, 1e-3);
}

TEST(DistortionNames, CurveListForTheDisplay) {
  EXPECT_STREQ(TDSPXDistortion::CurveName(1), "OldValves");
  EXPECT_STREQ(TDSPXDistortion::CurveName(11), "Bass3");
  EXPECT_STREQ(TDSPXDistortion::CurveName(16), "");
}

}  // namespace
