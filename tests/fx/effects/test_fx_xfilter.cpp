#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "dsp/filter/DSPMultiFilter.h"

#include "dsp/filter/FilterTypes.h"
#include "fx/effects/DSPXXFilter.h"

namespace {

// "12DB LP" passes the input at the lowest cutoff.
constexpr int OnePoleLowPass = FilterTypes::OnePole;

TEST(XFilterCycle, TwoEqualStagesShareTheCycle) {
  TSampleRateInfo info(44100, 44);
  TDSPXXFilter fx;
  fx.SetRateInfo(info);
  fx.SetStageCount(2);
  for (int ch = 0; ch < 2; ++ch) {
    EXPECT_FLOAT_EQ(fx.GetShare(ch, 0), 0.5f);
    EXPECT_FLOAT_EQ(fx.GetShare(ch, 1), 0.5f);
    EXPECT_FLOAT_EQ(fx.GetPhase(ch, 0), 0.25f);
    EXPECT_FLOAT_EQ(fx.GetPhase(ch, 1), 0.75f);  // wrapped from -0.25
    EXPECT_EQ(fx.GetTotalSamples(ch), 7920);
  }
}

TEST(XFilterCycle, LongStageTakesHalf) {
  TSampleRateInfo info(44100, 44);
  TDSPXXFilter fx;
  fx.SetRateInfo(info);
  fx.SetStageLength(0, 3, 270);
  EXPECT_EQ(fx.GetStageCount(), 4);
  for (int j = 0; j < 3; ++j) EXPECT_NEAR(fx.GetShare(0, j), 1.0f / 6, 1e-6);
  EXPECT_NEAR(fx.GetShare(0, 3), 0.5f, 1e-6);
  // The right channel keeps its own lengths.
  EXPECT_NEAR(fx.GetShare(1, 3), 0.25f, 1e-6);
}

TEST(XFilterCycle, TicksFollowTheTempoAndCountIsLimited) {
  TSampleRateInfo info(44100, 44);
  TDSPXXFilter fx;
  fx.SetRateInfo(info);
  fx.SetStageCount(8);
  EXPECT_EQ(fx.GetStageCount(), 4);
  fx.SetStageCount(1);
  fx.SetTempo(120);
  fx.SetLengthInTicks(true);
  EXPECT_EQ(fx.GetTotalSamples(0), 16500);  // 90 ticks of 4.1667 ms
  fx.SetStageLength(0, 0, 0);
  EXPECT_EQ(fx.GetTotalSamples(0), 1);  // an empty cycle still advances
}

TEST(XFilterShift, DelaysOneChannel) {
  TSampleRateInfo info(48000, 48);
  TDSPXXFilter fx;
  fx.SetRateInfo(info);
  fx.SetShift(-5);
  EXPECT_EQ(fx.GetLineLengthLeft(), 240);
  EXPECT_EQ(fx.GetLineLengthRight(), 1);
  fx.SetShift(10);
  EXPECT_EQ(fx.GetLineLengthLeft(), 1);
  EXPECT_EQ(fx.GetLineLengthRight(), 480);
  fx.SetShift(1000);  // beyond the 255 ms lines
  EXPECT_EQ(fx.GetLineLengthRight(), 48 * 255 - 1);
  fx.SetShift(0.04f);
  EXPECT_EQ(fx.GetLineLengthRight(), 1);
}

TEST(XFilterFade, CurveAndNames) {
  EXPECT_FLOAT_EQ(TDSPXXFilter::Fade(0), 0);
  EXPECT_FLOAT_EQ(TDSPXXFilter::Fade(1), 1);
  EXPECT_FLOAT_EQ(TDSPXXFilter::Fade(0.5f), 1 - 0.03125f);
  EXPECT_FLOAT_EQ(TDSPXXFilter::Fade(2), 1);
  EXPECT_FLOAT_EQ(TDSPXXFilter::Fade(-1), 0);
  // The nearest of the 4001 table steps.
  const auto step = [](int j) { return 1 - std::pow(1 - j / 4000.0, 5.0); };
  EXPECT_NEAR(TDSPXXFilter::Fade(0.30004f), step(1200), 1e-7);
  EXPECT_NEAR(TDSPXXFilter::Fade(0.30014f), step(1201), 1e-7);
  EXPECT_STREQ(TDSPXXFilter::InterpolationName(0), "None");
  EXPECT_STREQ(TDSPXXFilter::InterpolationName(1), "Default");
  EXPECT_STREQ(TDSPXXFilter::InterpolationName(2), "Linear");
  EXPECT_STREQ(TDSPXXFilter::InterpolationName(3), "");
}

// The four-lane window weights against the plain steps, bit for bit: at
// every step of the fade (its value, both sides of each rounding tie and the
// tie itself, ties going to the even step), on both sides of the window,
// and at the edges: signed zeros, the peak, phases outside 0...1,
// denormals, infinities and NaN. Runs of 1...7 take the four-lane rows
// through their short ends.
TEST(XFilterFade, WindowWeightsMatchThePlainSteps) {
  std::vector<float> phases;
  for (int j = 0; j <= 4000; ++j) {
    const float tie = static_cast<float>((j + 0.5) / 4000.0);
    for (float w : {static_cast<float>(j / 4000.0), tie, std::nextafter(tie, 0.0f), std::nextafter(tie, 1.0f)}) {
      phases.push_back(w / 2);
      phases.push_back(1 - w / 2);
    }
  }
  constexpr float inf = std::numeric_limits<float>::infinity();
  for (float g :
       {0.0f, -0.0f, 0.5f, std::nextafter(0.5f, 0.0f), std::nextafter(0.5f, 1.0f), 1.0f, std::nextafter(1.0f, 2.0f),
        1e-41f, -1e-41f, -0.25f, 1.25f, 2.0f, -1e30f, 1e30f, inf, -inf, std::numeric_limits<float>::quiet_NaN()})
    phases.push_back(g);
  const auto same = [](float a, float b) {
    uint32_t x, y;
    std::memcpy(&x, &a, 4);
    std::memcpy(&y, &b, 4);
    return x == y || (std::isnan(a) && std::isnan(b));
  };
  for (int interpolation : {0, 1, 2, 7})
    for (float share : {0.0f, 0.1f, 0.25f, 0.5f, 0.8f})
      for (int run : {1, 3, 4, 7}) {
        std::vector<float> fast = phases, plain = phases;
        for (size_t i = 0; i < phases.size(); i += run) {
          const int n = static_cast<int>(std::min<size_t>(run, phases.size() - i));
          TDSPXXFilter::WindowWeights(interpolation, share, fast.data() + i, n);
          TDSPXXFilter::WindowWeightsPlain(interpolation, share, plain.data() + i, n);
        }
        for (size_t i = 0; i < phases.size(); ++i)
          ASSERT_TRUE(same(fast[i], plain[i]))
              << "interpolation " << interpolation << " share " << share << " run " << run << " phase " << phases[i]
              << ": " << fast[i] << " against " << plain[i];
      }
}

// Two 90 ms stages of near pass-through filters, wet only, fed a constant 1:
// the output shows the sum of the stage weights, one sample late.
class XFilterWindows : public ::testing::Test {
 protected:
  static constexpr int Chunk = 44;
  TSampleRateInfo Info{44100, 44};
  TDSPXXFilter Fx;
  void SetUp() override {
    Fx.SetRateInfo(Info);
    Fx.SetStageCount(2);
    for (int ch = 0; ch < 2; ++ch)
      for (int j = 0; j < 2; ++j) {
        Fx.StageFilter(ch, j).SetFilterType(OnePoleLowPass);
        Fx.StageFilter(ch, j).Filter->SetCutoff(0.001f);
      }
    Fx.SetMix(1);
    Fx.SetPan(0.5f);
    Fx.SetGain(1);
  }
  std::vector<float> Run(int chunks) {
    std::vector<float> out;
    for (int c = 0; c < chunks; ++c) {
      float l[Chunk], r[Chunk];
      for (int i = 0; i < Chunk; ++i) l[i] = r[i] = 1;
      Fx.ProcessStereoChunk(l, r);
      out.insert(out.end(), l, l + Chunk);
    }
    return out;
  }
};

TEST_F(XFilterWindows, LinearWindowsAreSquaredForHalfCycleStages) {
  Fx.SetInterpolation(2);
  const auto out = Run(400);
  EXPECT_EQ(out[0], 0);  // the shift line's one sample
  // Both phases a quarter from their peak: weights 0.5^2 each.
  EXPECT_NEAR(out[1], 0.5f, 1e-3);
  // Stage 1 peaks at sample 1980, stage 2 half a cycle later.
  EXPECT_NEAR(out[1981], 1, 1e-3);
  EXPECT_NEAR(out[1981 + 3960], 1, 1e-3);
  EXPECT_NEAR(out[1 + 990], 0.75f * 0.75f + 0.25f * 0.25f, 1e-3);
  // The cycle repeats every 7920 samples.
  EXPECT_NEAR(out[1 + 7920], out[1], 1e-3);
  EXPECT_NEAR(out[1 + 990 + 7920], out[1 + 990], 1e-3);
}

TEST_F(XFilterWindows, DefaultWindowsUseTheFade) {
  Fx.SetInterpolation(1);
  const auto out = Run(100);
  const float w = TDSPXXFilter::Fade(0.5f);
  EXPECT_NEAR(out[1], 2 * w * w, 1e-3);
  EXPECT_NEAR(out[1981], 1, 1e-3);
}

TEST_F(XFilterWindows, NoInterpolationSumsTheStages) {
  Fx.SetInterpolation(0);
  const auto out = Run(100);
  for (int i : {1, 990, 1981, 4000}) EXPECT_NEAR(out[i], 2, 1e-3) << i;
}

TEST_F(XFilterWindows, DryPathIsDelayedWithTheWet) {
  Fx.SetMix(0);
  Fx.SetShift(1);  // right channel 44 samples late
  float l[Chunk], r[Chunk];
  for (int i = 0; i < Chunk; ++i) l[i] = r[i] = 0;
  l[0] = r[0] = 1;
  Fx.ProcessStereoChunk(l, r);
  EXPECT_NEAR(l[1], 1, 1e-6);
  for (int i = 0; i < Chunk; ++i) EXPECT_NEAR(r[i], 0, 1e-6);
  for (int i = 0; i < Chunk; ++i) l[i] = r[i] = 0;
  Fx.ProcessStereoChunk(l, r);
  EXPECT_NEAR(r[0], 1, 1e-6);
}

// The stage filters run chunk by chunk and the windows four samples at a
// time; the result must be what filtering sample by sample and weighting
// each sample by the window formula gives, to the bit: the stages' own
// filters run beside the effect, and the windows come from the phases,
// shares and steps the effect starts with.
struct XFilterCase {
  int Interpolation;
  int Stages;
  int Lengths[4];
  int Types[2];
  // Milliseconds; the delayed channel's line holds the shift.
  float Shift = 0;
};

class XFilterAgainstSamples : public ::testing::TestWithParam<XFilterCase> {};

TEST_P(XFilterAgainstSamples, ChunksMatchTheSampleBySampleSum) {
  const XFilterCase& c = GetParam();
  TSampleRateInfo info(44100, 44);
  const int n = info.ChunkSize;
  TDSPXXFilter fx;
  fx.SetRateInfo(info);
  fx.SetStageCount(c.Stages);
  fx.SetInterpolation(c.Interpolation);
  fx.SetMix(0.7f);
  fx.SetPan(0.3f);
  fx.SetGain(0.9f);
  fx.SetShift(c.Shift);
  std::unique_ptr<TDSPMultiFilter> reference[2][4];
  float phase[2][4], share[2][4], step[2];
  for (int ch = 0; ch < 2; ++ch) {
    for (int j = 0; j < c.Stages; ++j) fx.SetStageLength(ch, j, c.Lengths[j] + 7 * ch);
    for (int j = 0; j < c.Stages; ++j) {
      const float type = static_cast<float>(c.Types[(j + ch) % 2]);
      const float cutoff = 300.0f + 900.0f * j + 50.0f * ch;
      for (TDSPMultiFilter* f :
           {&fx.StageFilter(ch, j), (reference[ch][j] = std::make_unique<TDSPMultiFilter>()).get()}) {
        f->SetRateInfo(info);
        f->SetFilterType(type);
        f->Filter->SetCutoff(cutoff);
        f->Filter->SetResonance(0.6f);
      }
      phase[ch][j] = fx.GetPhase(ch, j);
      share[ch][j] = fx.GetShare(ch, j);
    }
    step[ch] = 1.0f / fx.GetTotalSamples(ch);
  }
  const float wetL = fx.WetLeft, wetR = fx.WetRight, dryL = fx.DryLeft, dryR = fx.DryRight;
  // The shift lines: a ring each, one sample long when not shifted.
  std::vector<float> lineL(fx.GetLineLengthLeft()), lineR(fx.GetLineLengthRight());
  size_t atL = 0, atR = 0;
  for (int chunk = 0; chunk < 300; ++chunk) {
    std::vector<float> l(n), r(n), wantL(n), wantR(n);
    for (int i = 0; i < n; ++i) {
      l[i] = 0.6f * ConstantBuffers::Noise[(chunk * n + i) % ConstantBuffers::Length];
      r[i] = -0.4f * ConstantBuffers::Noise[(chunk * n + 3 * i + 11) % ConstantBuffers::Length];
    }
    int s = NoiseCursorValue();
    if (s < 0 || s + n > ConstantBuffers::Length) s = 0;
    const float* noise = ConstantBuffers::TinyNoise + s;
    for (int i = 0; i < n; ++i) {
      const float in[2] = {l[i] + noise[i], r[i] + noise[i]};
      float sum[2] = {0, 0};
      for (int ch = 0; ch < 2; ++ch)
        for (int j = 0; j < c.Stages; ++j) {
          const float g = phase[ch][j];
          float w = g >= 0.5f ? 2 * (1 - g) : 2 * g;
          if (c.Interpolation == 1) w = TDSPXXFilter::Fade(w);
          const float q = std::min(2 * share[ch][j], 1.0f);
          const float weight = w * (1 - (1 - w) * q);
          phase[ch][j] += step[ch];
          if (phase[ch][j] > 1) phase[ch][j] -= 1;
          TDSPMultiFilter& f = *reference[ch][j];
          f.Input = in[ch];
          f.Process();
          sum[ch] += c.Interpolation == 0 ? f.Output : f.Output * weight;
        }
      wantL[i] = lineL[atL];
      lineL[atL] = sum[0] * wetL + in[0] * dryL + noise[i];
      atL = (atL + 1) % lineL.size();
      wantR[i] = lineR[atR];
      lineR[atR] = sum[1] * wetR + in[1] * dryR + noise[i];
      atR = (atR + 1) % lineR.size();
    }
    fx.ProcessStereoChunk(l.data(), r.data());
    for (int i = 0; i < n; ++i) {
      ASSERT_EQ(l[i], wantL[i]) << "chunk " << chunk << " sample " << i;
      ASSERT_EQ(r[i], wantR[i]) << "chunk " << chunk << " sample " << i;
    }
    // Each stage's holder and filter show what the filter last took and gave.
    for (int ch = 0; ch < 2; ++ch)
      for (int j = 0; j < c.Stages; ++j) {
        TDSPMultiFilter& f = fx.StageFilter(ch, j);
        for (float got : {f.Output, f.Filter->Output}) ASSERT_EQ(got, reference[ch][j]->Output) << "stage " << j;
        for (float got : {f.Input, f.Filter->Input}) ASSERT_EQ(got, reference[ch][j]->Input) << "stage " << j;
      }
  }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Windows, XFilterAgainstSamples, ::testing::Values(
    // Fade windows over four unequal stages, one of them past half the cycle.
    XFilterCase{1, 4, {20, 35, 15, 120}, {FilterTypes::BwLp, FilterTypes::RbjBpfs}},
    // Plain windows over three short stages (the cycle wraps several times).
    XFilterCase{2, 3, {5, 9, 13, 0}, {FilterTypes::Lp24, FilterTypes::SvfLp}},
    // A single stage: its window spans the whole cycle.
    XFilterCase{1, 1, {3, 0, 0, 0}, {FilterTypes::OnePole, FilterTypes::OnePole}},
    // No windows: the plain sum of two stages.
    XFilterCase{0, 2, {10, 30, 0, 0}, {FilterTypes::BwHp2, FilterTypes::Lp24}},
    // Stages that are all single biquads run side by side in lanes: three
    // stages leave lanes spare, one stage leaves half a register spare.
    XFilterCase{2, 3, {5, 9, 13, 0}, {FilterTypes::RbjLp, FilterTypes::BwBp2}},
    XFilterCase{1, 3, {40, 12, 25, 0}, {FilterTypes::Res, FilterTypes::BwLp}},
    XFilterCase{1, 1, {3, 0, 0, 0}, {FilterTypes::BwLp, FilterTypes::BwLp}},
    XFilterCase{1, 2, {90, 90, 0, 0}, {FilterTypes::BwLp, FilterTypes::BwLp}},
    // Shift lines of 17 samples on the right and 97 on the left: runs end
    // at the lines' wraps inside the chunks.
    XFilterCase{1, 2, {90, 90, 0, 0}, {FilterTypes::BwLp, FilterTypes::BwLp}, 17.0f / 44},
    XFilterCase{2, 2, {30, 60, 0, 0}, {FilterTypes::Lp24, FilterTypes::BwLp}, -97.0f / 44},
    XFilterCase{0, 4, {10, 30, 20, 5}, {FilterTypes::RbjHp, FilterTypes::BwLp2}}));
// clang-format on

}  // namespace
