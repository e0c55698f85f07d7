/*
 * Checks what the effects have in common: the wet and dry factors derived from the mixing
 * settings, setter limits, tick length, the shared noise cursor and the wet buffers. Most tests
 * set values on a plain TDSPStereoEffect and read its public fields. The noise test instead runs
 * several small probes in turn, because the cursor belongs to all effects together and must be set
 * to a known place first.
 */
#include <gtest/gtest.h>

#include "fx/effects/DSPStereoEffect.h"

namespace {

struct MixCase {
  const char* Name;
  float Gain, DryGain, Pan, Mix;
  bool InvertLeft, InvertRight;
  float WetLeft, DryLeft, WetRight, DryRight;
};

class MixingLaw : public ::testing::TestWithParam<MixCase> {};

// Wet left is 2 * pan * gain * mix, wet right uses 1 - pan instead, and both dry factors are dry
// gain * (1 - mix). Pan and inversion touch the wet side only: gain 1, pan 0.25, mix 0.5 with the
// right inverted gives 0.25 and -0.75.
TEST_P(MixingLaw, DerivesTheFourFactors) {
  const MixCase& c = GetParam();
  TDSPStereoEffect fx;
  fx.SetGain(c.Gain);
  fx.SetDryGain(c.DryGain);
  fx.SetPan(c.Pan);
  fx.SetMix(c.Mix);
  fx.SetInvertLeft(c.InvertLeft);
  fx.SetInvertRight(c.InvertRight);
  EXPECT_FLOAT_EQ(fx.WetLeft, c.WetLeft);
  EXPECT_FLOAT_EQ(fx.DryLeft, c.DryLeft);
  EXPECT_FLOAT_EQ(fx.WetRight, c.WetRight);
  EXPECT_FLOAT_EQ(fx.DryRight, c.DryRight);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MixingLaw,
    // clang-format off
    ::testing::Values(
        MixCase{"WetOnlyCentre", 0.5f, 1, 0.5f, 1, false, false, 0.5f, 0, 0.5f, 0},
        MixCase{"MixZeroIgnoresPan", 0.7f, 0.8f, 0.9f, 0, true, false, 0, 0.8f, 0, 0.8f},
        MixCase{"PanFullLeft", 0.6f, 1, 1, 0.25f, false, false, 2 * 0.6f * 0.25f, 0.75f, 0, 0.75f},
        MixCase{"InvertLeftOnly", 1, 1, 0.5f, 1, true, false, -1, 0, 1, 0},
        MixCase{"InvertRightNegativeDry", 1, -2, 0.25f, 0.5f, false, true, 0.25f, -1, -0.75f, -1}),
    // clang-format on
    [](const auto& info) { return std::string(info.param.Name); });

// Both gains are limited to -32...32, so negative gains are legal; mix stops at 0 below and pan at
// 1 above.
TEST(StereoEffectSetters, ClampToTheirRanges) {
  TDSPStereoEffect fx;
  fx.SetGain(40);
  EXPECT_EQ(fx.Gain, 32);
  fx.SetDryGain(-100);
  EXPECT_EQ(fx.DryGain, -32);
  fx.SetMix(-0.2f);
  EXPECT_EQ(fx.Mix, 0);
  fx.SetPan(1.5f);
  EXPECT_EQ(fx.Pan, 1);
}

TEST(StereoEffectTempo, TickLengthFollowsTempo) {
  TDSPStereoEffect fx;
  EXPECT_FLOAT_EQ(fx.MsPerTick, 5.0f);  // until the first recomputation
  // A tick lasts 500 / tempo milliseconds, so 120 gives 4.1667 and 100 gives 5.
  fx.SetTempo(120);
  EXPECT_NEAR(fx.MsPerTick, 4.1667f, 1e-4);
  fx.SetTempo(100);
  EXPECT_FLOAT_EQ(fx.MsPerTick, 5.0f);
  // Tempo 0 has no finite tick length; the result is a tiny positive value instead.
  fx.SetTempo(0);
  EXPECT_FLOAT_EQ(fx.MsPerTick, 0.0001f);
}

// A probe that only reads its noise stretch, to watch the shared cursor.
class NoiseProbe : public TDSPStereoEffect {
 public:
  // Points into the shared noise table at the stretch last taken; null until the first chunk.
  const float* Last = nullptr;
  void ProcessStereoChunk(float*, float*) override { Last = TakeNoise(); }
};

TEST(StereoEffectNoise, CursorIsSharedAndWraps) {
  TSampleRateInfo info(44100, 44);
  NoiseProbe probes[7];
  for (auto& p : probes) p.SetRateInfo(info);
  // The cursor outlives each effect, so the test cannot rely on where it stands.
  SetNoiseCursor(0);
  float dummy[64] = {};
  for (auto& p : probes) p.ProcessStereoChunk(dummy, dummy);
  EXPECT_EQ(NoiseCursorValue(), 7 * 44);
  // Each effect read the stretch right after the previous one.
  EXPECT_EQ(probes[6].Last - probes[0].Last, 6 * 44);
  EXPECT_EQ(probes[0].Last, ConstantBuffers::TinyNoise);

  // The stretch 4090...4133 still fits the table and is read in full; afterwards the cursor
  // restarts at 0 instead of moving to 4134.
  SetNoiseCursor(4090);
  probes[0].ProcessStereoChunk(dummy, dummy);
  EXPECT_EQ(probes[0].Last, ConstantBuffers::TinyNoise + 4090);
  EXPECT_EQ(NoiseCursorValue(), 0);

  // A cursor left out of range by someone else never leads outside the table.
  SetNoiseCursor(ConstantBuffers::Length - 10);
  // Ten values are left but 44 are needed, so the stretch is taken from the start of the table.
  probes[0].ProcessStereoChunk(dummy, dummy);
  EXPECT_EQ(probes[0].Last, ConstantBuffers::TinyNoise);
}

// The wet buffers stay empty until a rate is set, then hold PaddedBlock samples each; releasing
// empties them again.
TEST(StereoEffectBuffers, RateChangeAllocatesZeroedWetBuffers) {
  TDSPStereoEffect fx;
  EXPECT_TRUE(fx.WetBufferLeft.empty());
  TSampleRateInfo info(48000, 48);
  fx.SetRateInfo(info);
  ASSERT_EQ(fx.WetBufferLeft.size(), static_cast<size_t>(info.PaddedBlock));
  ASSERT_EQ(fx.WetBufferRight.size(), static_cast<size_t>(info.PaddedBlock));
  for (float v : fx.WetBufferLeft) EXPECT_EQ(v, 0);
  fx.ReleaseResources();
  EXPECT_TRUE(fx.WetBufferLeft.empty());
}

}  // namespace
