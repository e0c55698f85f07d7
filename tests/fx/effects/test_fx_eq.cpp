/*
 * Feeds known signals through the stereo equaliser and compares the settled output with values
 * worked out by hand. The fixture starts each test with flat bands and a fully wet, centred output
 * at gain 1, so a test changes only what it is about.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "fx/effects/DSPXEq.h"

namespace {

constexpr int Chunk = 44;

class StereoEq : public ::testing::Test {
 protected:
  TSampleRateInfo Info{44100, 44};
  TDSPXEq Fx;
  void SetUp() override {
    Fx.SetRateInfo(Info);
    for (TDSP3BandEQ* eq : {&Fx.EqLeft(), &Fx.EqRight()}) {
      eq->SetLowGain(0);
      eq->SetMidGain(0);
      eq->SetHighGain(0);
      eq->SetCenter(1000);
      eq->SetQ(0.1f);
    }
    Fx.SetMix(1);
    Fx.SetPan(0.5f);
    Fx.SetGain(1);
  }
};

TEST_F(StereoEq, FlatBandsPassTheInput) {
  for (int c = 0; c < 20; ++c) {
    float l[Chunk], r[Chunk], inL[Chunk], inR[Chunk];
    for (int i = 0; i < Chunk; ++i) {
      // The phase runs on across chunks, so a filter state lost at a chunk border would show.
      inL[i] = l[i] = std::sin(0.05f * (c * Chunk + i));
      inR[i] = r[i] = 0.5f * std::cos(0.31f * (c * Chunk + i));
    }
    Fx.ProcessStereoChunk(l, r);
    for (int i = 0; i < Chunk; ++i) {
      ASSERT_NEAR(l[i], inL[i], 1e-5f);
      ASSERT_NEAR(r[i], inR[i], 1e-5f);
    }
  }
}

TEST_F(StereoEq, EachChannelHasItsOwnBands) {
  Fx.EqLeft().SetLowGain(15);  // 2^2.5 at 0 Hz
  float l[Chunk], r[Chunk];
  // 200 chunks, or 8800 samples, let the low band settle on the constant input; 0.1 then becomes
  // about 0.566.
  for (int c = 0; c < 200; ++c) {
    for (int i = 0; i < Chunk; ++i) l[i] = r[i] = 0.1f;
    Fx.ProcessStereoChunk(l, r);
  }
  EXPECT_NEAR(l[Chunk - 1], 0.1f * std::pow(2.0f, 2.5f), 1e-3);
  EXPECT_NEAR(r[Chunk - 1], 0.1f, 1e-5);
}

TEST_F(StereoEq, PanAndInvertApplyToTheEqualisedSignal) {
  Fx.SetPan(1);  // wet to the left only, twice the gain
  Fx.SetInvertLeft(true);
  float l[Chunk], r[Chunk];
  for (int c = 0; c < 10; ++c) {
    for (int i = 0; i < Chunk; ++i) l[i] = r[i] = 0.25f;
    Fx.ProcessStereoChunk(l, r);
  }
  // 0.25 doubled by the pan and negated by the invert.
  EXPECT_NEAR(l[Chunk - 1], -0.5f, 1e-5);
  EXPECT_NEAR(r[Chunk - 1], 0, 1e-6);
}

}  // namespace
