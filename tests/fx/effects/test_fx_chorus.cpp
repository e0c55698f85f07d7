#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dsp/DSPMath.h"
#include "dsp/osc/DSPWaveforms.h"
#include "fx/effects/DSPXChorus.h"

namespace {

constexpr int Chunk = 44;
constexpr float Cosine = Waveforms::Cosine;

TEST(ChorusLengths, MillisecondsTicksAndLimits) {
  TSampleRateInfo info(44100, 44);
  TDSPXChorus fx;
  fx.SetRateInfo(info);
  EXPECT_EQ(fx.GetCapacity(), 44 * 1050);
  fx.SetLengthLeft(100);
  EXPECT_EQ(fx.GetLineLengthLeft(), 4400);
  fx.SetTempo(120);
  fx.SetLengthInTicks(true);
  EXPECT_EQ(fx.GetLineLengthLeft(), 18333);
  // 1024 ticks at 60 BPM are more than 1050 ms.
  fx.SetTempo(60);
  fx.SetLengthRight(1024);
  EXPECT_EQ(fx.GetLineLengthRight(), fx.GetCapacity() - 1);
  // A size reaching the line length ends one sample before it.
  fx.SetLengthInTicks(false);
  fx.SetLengthLeft(10);
  fx.SetSizeLeft(50);
  EXPECT_EQ(fx.GetSizeOffsetLeft(), 439);
  fx.SetLengthLeft(0);
  EXPECT_EQ(fx.GetLineLengthLeft(), 1);
  EXPECT_EQ(fx.GetSizeOffsetLeft(), 0);
}

// Wet-only chorus with 100 ms lines and a 6 ms size.
class ChorusEchoes : public ::testing::Test {
 protected:
  TSampleRateInfo Info{44100, 44};
  TDSPXChorus Fx;
  std::vector<float> L, R;
  void SetUp() override {
    Fx.SetRateInfo(Info);
    Fx.SetLengthLeft(100);
    Fx.SetLengthRight(100);
    Fx.SetSizeLeft(6);
    Fx.SetSizeRight(6);
    Fx.SetFeedbackLeft(0);
    Fx.SetFeedbackRight(0);
    Fx.SetLeftToRight(0);
    Fx.SetRightToLeft(0);
    Fx.SetMix(1);
    Fx.SetPan(0.5f);
    Fx.SetGain(1);
    for (int k = 0; k < TDSPXChorus::LfoCount; ++k) {
      TDSPOscillator& lfo = Fx.Lfo(static_cast<TDSPXChorus::LfoSlot>(k));
      lfo.SetWaveform(Cosine);
      lfo.SetAmplitude(0);
    }
  }
  void Run(int chunks, float left0, float right0) {
    L.clear();
    R.clear();
    for (int c = 0; c < chunks; ++c) {
      float l[Chunk] = {}, r[Chunk] = {};
      if (c == 0) {
        l[0] = left0;
        r[0] = right0;
      }
      Fx.ProcessStereoChunk(l, r);
      L.insert(L.end(), l, l + Chunk);
      R.insert(R.end(), r, r + Chunk);
    }
  }
};

TEST_F(ChorusEchoes, WithoutModulationItIsAFeedbackDelay) {
  Fx.SetFeedbackLeft(0.5f);
  Run(30, 1, 0);
  EXPECT_NEAR(L.at(264), 1, 1e-6);
  EXPECT_NEAR(L.at(528), 0.5f, 1e-6);
  EXPECT_NEAR(L.at(792), 0.25f, 1e-6);
  double rest = 0;
  for (size_t i = 0; i < L.size(); ++i)
    if (i != 264 && i != 528 && i != 792 && i != 1056) rest += std::fabs(L[i]);
  EXPECT_LT(rest, 1e-6);
  for (float v : R) EXPECT_NEAR(v, 0, 1e-12);
}

TEST_F(ChorusEchoes, CrossFeedReachesTheOtherLine) {
  Fx.SetLeftToRight(1);
  Run(10, 1, 0);
  EXPECT_NEAR(R.at(264), 1, 1e-6);
  EXPECT_NEAR(L.at(264), 1, 1e-6);
}

TEST_F(ChorusEchoes, UnitAmplitudeSwingsTheTapsAQuarterMillisecondEachWay) {
  for (int k = 0; k < TDSPXChorus::LfoCount; ++k) {
    TDSPOscillator& lfo = Fx.Lfo(static_cast<TDSPXChorus::LfoSlot>(k));
    lfo.SetAmplitude(1);
    lfo.SetFrequency(NoteToFrequency(-36) * 10);
  }
  // Impulses spread over many chunks meet the taps at many LFO phases.
  double inside = 0, outside = 0;
  int lo = 1 << 30, hi = -1;
  for (int burst = 0; burst < 40; ++burst) {
    Run(12, 1, 1);
    for (int i = 0; i < static_cast<int>(L.size()); ++i) {
      const float v = std::fabs(L[i]);
      if (v < 1e-9f) continue;
      if (i >= 264 + 33 - 1 && i <= 264 + 55 + 1) {
        inside += v;
        lo = std::min(lo, i);
        hi = std::max(hi, i);
      } else {
        outside += v;
      }
    }
  }
  EXPECT_GT(inside, 1);
  EXPECT_EQ(outside, 0);
  // The taps really move: the echoes cover much of the window.
  EXPECT_GT(hi - lo, 10);
}

TEST_F(ChorusEchoes, AmountsAreClamped) {
  Fx.SetFeedbackLeft(1.5f);
  Fx.SetLeftToRight(-3);
  Fx.SetRightToLeft(1);
  Fx.SetFeedbackRight(1);
  Run(5000, 1, 1);
  for (float v : L) ASSERT_TRUE(std::isfinite(v));
  for (float v : R) ASSERT_TRUE(std::isfinite(v));
}

TEST_F(ChorusEchoes, LinesKeepFillingAtMixZero) {
  Fx.SetMix(0);
  Fx.SetDryGain(0.5f);
  float l[Chunk] = {}, r[Chunk] = {};
  l[0] = r[0] = 1;
  Fx.ProcessStereoChunk(l, r);
  EXPECT_FLOAT_EQ(l[0], 0.5f);
  Fx.SetMix(1);
  Run(10, 0, 0);
  // The impulse written 44 samples before this run returns 264 samples after it.
  EXPECT_NEAR(L.at(264 - Chunk), 1, 1e-6);
}

}  // namespace
