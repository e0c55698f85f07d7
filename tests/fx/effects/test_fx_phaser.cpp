/*
 * Checks the phaser from outside: stage count rounding, shift line lengths, the coefficient law,
 * and the sound of the chain. The first two tests use a bare effect, while the rest share a
 * fixture that stills the LFOs and turns off feedback and cross feed. Its Run feeds an impulse and
 * collects the output, and state carries over from one Run to the next, so tests can settle the
 * effect first and measure afterwards.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dsp/osc/DSPWaveforms.h"
#include "fx/effects/DSPXPhaser.h"

namespace {

// Must equal the chunk size given to TSampleRateInfo, since Run hands the effect arrays of exactly
// this length.
constexpr int Chunk = 44;
constexpr float Cosine = Waveforms::Cosine;

TEST(PhaserStages, EvenCountsBetweenTwoAnd64) {
  TDSPXPhaser fx;
  EXPECT_EQ(fx.GetStagesLeft(), 4);
  // Odd counts round down to even (7 gives 6) and the result stays within 2...64, so 1 and -3 both
  // give 2.
  const std::pair<int, int> cases[] = {{7, 6}, {1, 2}, {100, 64}, {65, 64}, {-3, 2}, {12, 12}};
  for (auto [in, out] : cases) {
    fx.SetStagesLeft(in);
    EXPECT_EQ(fx.GetStagesLeft(), out) << in;
    fx.SetStagesRight(in);
    EXPECT_EQ(fx.GetStagesRight(), out) << in;
  }
}

TEST(PhaserShift, DelaysOneChannel) {
  TSampleRateInfo info(44100, 44);
  TDSPXPhaser fx;
  fx.SetRateInfo(info);
  EXPECT_EQ(fx.GetCapacity(), 44 * 255);
  // A positive shift delays the right channel, a negative one the left: 10 ms at 44 samples per ms
  // is 440. The other line keeps one sample.
  fx.SetShift(10);
  EXPECT_EQ(fx.GetLineLengthRight(), 440);
  EXPECT_EQ(fx.GetLineLengthLeft(), 1);
  fx.SetShift(-300);  // clamped to -254.5 ms
  EXPECT_EQ(fx.GetLineLengthLeft(), 11198);
  EXPECT_EQ(fx.GetLineLengthRight(), 1);
  // 0.01 ms is 0.44 samples, too short for a delay, so the left line must drop from 11198 back to
  // one sample.
  fx.SetShift(0.01f);
  EXPECT_EQ(fx.GetLineLengthLeft(), 1);
}

class Phaser : public ::testing::Test {
 protected:
  TSampleRateInfo Info{44100, 44};
  TDSPXPhaser Fx;
  void SetUp() override {
    Fx.SetRateInfo(Info);
    for (TDSPOscillator* lfo : {&Fx.LfoLeft(), &Fx.LfoRight()}) {
      lfo->SetWaveform(Cosine);
      lfo->SetFrequency(1e-6f);  // holds its first value, cos(0) = 1
      lfo->SetAmplitude(1);
    }
    Fx.SetFeedbackLeft(0);
    Fx.SetFeedbackRight(0);
    Fx.SetLeftToRight(0);
    Fx.SetRightToLeft(0);
    Fx.SetMix(1);
    Fx.SetPan(0.5f);
    Fx.SetGain(1);
  }
  // Returns the left output and appends the right one to `right` if given. The impulse goes into
  // the first sample of the first chunk only.
  std::vector<float> Run(int chunks, float impulse, std::vector<float>* right = nullptr) {
    std::vector<float> out;
    for (int c = 0; c < chunks; ++c) {
      float l[Chunk] = {}, r[Chunk] = {};
      if (c == 0) l[0] = r[0] = impulse;
      Fx.ProcessStereoChunk(l, r);
      out.insert(out.end(), l, l + Chunk);
      if (right) right->insert(right->end(), r, r + Chunk);
    }
    return out;
  }
};

// The cases fit 1 - phase * (1 - depth) - depth * (1 - phase) * r, limited to 0...1. With phase 0,
// depth 1 and r(1.25) = 2.08 that is -1.08, hence 0. Infinity times a zero factor would be NaN,
// which the overflow cases would catch.
TEST_F(Phaser, CoefficientFollowsPhaseDepthAndLfo) {
  struct Case {
    float Phase, Depth, Amplitude, Expected;
  };
  // m = A + 0.25 A cos(0); r = (e^(2m) - 1) / (e^2 - 1).
  const auto r = [](float m) { return (std::exp(2 * m) - 1) / (std::exp(2.0f) - 1); };
  const Case cases[] = {
      // clang-format off
      {0.9f, 0, 1, 0.1f},                     // depth 0: 1 - phase, whatever the LFO does
      {0.5f, 0.5f, 1, 1 - 0.25f - 0.25f * r(1.25f)},
      {0.5f, 1, 0, 1},                        // no modulation: r = 0
      {0, 1, 1, 0},                           // below 0: limited
      {1, 1, 32, 1},                          // huge modulation times (1 - phase) = 0
      // clang-format on
      // Amplitudes that only modulation reaches: e^(2m) overflows even a double.
      {1, 1, 400, 1},
      {0.5f, 0, 400, 0.5f},
      {0.5f, 1, 400, 0},
  };
  for (const Case& c : cases) {
    Fx.SetPhaseLeft(c.Phase);
    Fx.SetDepthLeft(c.Depth);
    Fx.LfoLeft().SetAmplitude(c.Amplitude);
    // The coefficient is read only after a chunk has run with the new settings.
    Run(1, 0);
    EXPECT_NEAR(Fx.GetCoefficientLeft(), c.Expected, 1e-3) << c.Phase << " " << c.Depth;
  }
}

TEST_F(Phaser, WithoutFeedbackTheChainIsAnAllPass) {
  Fx.SetDepthLeft(0);
  Fx.SetPhaseLeft(0.4f);  // coefficient 0.6
  Fx.SetStagesLeft(8);
  Run(3, 0);  // let the coefficient settle on its target
  // 17600 samples, long enough for the impulse's ringing to be counted in the energy.
  const auto out = Run(400, 1);
  double energy = 0;
  for (float v : out) energy += static_cast<double>(v) * v;
  EXPECT_NEAR(energy, 1, 1e-3);
  EXPECT_LT(std::fabs(out[0]), 1e-15f);             // one sample through the shift line
  EXPECT_NEAR(out[1], std::pow(0.6f, 8.0f), 1e-6);  // each stage passes -c at once
}

TEST_F(Phaser, StageChangeClearsTheState) {
  Fx.SetDepthLeft(0);
  Fx.SetPhaseLeft(0.1f);
  // At coefficient 0.9 the chain still rings after these 88 samples, so silence below proves the
  // clearing.
  Run(2, 1);
  Fx.SetStagesLeft(10);
  const auto out = Run(5, 0);
  for (float v : out) ASSERT_LT(std::fabs(v), 1e-15f);
}

TEST_F(Phaser, FeedbackAndCrossFeedAtTheirLimitsStayFinite) {
  for (auto set : {&TDSPXPhaser::SetFeedbackLeft, &TDSPXPhaser::SetFeedbackRight, &TDSPXPhaser::SetLeftToRight,
                   &TDSPXPhaser::SetRightToLeft})
    (Fx.*set)(5);  // clamped to 1
  std::vector<float> right;
  const auto out = Run(3000, 1, &right);
  for (float v : out) ASSERT_TRUE(std::isfinite(v));
  for (float v : right) ASSERT_TRUE(std::isfinite(v));
}

}  // namespace
