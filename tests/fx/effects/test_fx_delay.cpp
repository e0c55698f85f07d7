#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dsp/filter/FilterTypes.h"
#include "fx/effects/DSPXDelay.h"
#include "fx/effects/FeedbackLoop.h"

namespace {

struct LengthCase {
  const char* Name;
  bool Ticks;
  float Tempo;
  int Length;
  int Samples;  // -1: the capacity limit
};

class DelayLength : public ::testing::TestWithParam<LengthCase> {};

TEST_P(DelayLength, SamplesFromUnitAndTempo) {
  const LengthCase& c = GetParam();
  TSampleRateInfo info(44100, 44);
  TDSPXDelay dl;
  dl.SetRateInfo(info);
  dl.SetTempo(c.Tempo);
  dl.SetLengthInTicks(c.Ticks);
  dl.SetLengthLeft(c.Length);
  const int expected = c.Samples < 0 ? dl.GetCapacity() - 1 : c.Samples;
  EXPECT_EQ(dl.GetLineLengthLeft(), expected);
  EXPECT_EQ(dl.GetCapacity(), 44 * 4100);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, DelayLength,
    ::testing::Values(LengthCase{"ThreeQuarterBeat", true, 120, 90, 16500},
                      LengthCase{"Milliseconds", false, 120, 90, 3960},
                      LengthCase{"SlowTempoHitsCapacity", true, 20, 2048, -1},
                      LengthCase{"ZeroBecomesOne", false, 120, 0, 1},
                      LengthCase{"NegativeBecomesOne", true, 120, -5, 1}),
    [](const auto& info) { return std::string(info.param.Name); });
// clang-format on

TEST(DelayLength, TicksAreTheDefaultAndFollowTempo) {
  TSampleRateInfo info(44100, 44);
  TDSPXDelay dl;
  EXPECT_TRUE(dl.LengthInTicks);
  dl.SetRateInfo(info);
  dl.SetTempo(120);
  dl.SetLengthLeft(90);
  dl.SetLengthRight(60);
  EXPECT_EQ(dl.GetLineLengthLeft(), 16500);
  EXPECT_EQ(dl.GetLineLengthRight(), 11000);
  dl.SetTempo(60);
  EXPECT_EQ(dl.GetLineLengthLeft(), 33000);
}

// Wet-only delay in milliseconds, so echoes land on known samples.
class DelayEchoes : public ::testing::Test {
 protected:
  static constexpr int Chunk = 44;
  static constexpr int LengthMs = 10;  // 440 samples
  TSampleRateInfo Info{44100, 44};
  TDSPXDelay Dl;
  std::vector<float> L, R;
  void SetUp() override {
    Dl.SetRateInfo(Info);
    Dl.SetLengthInTicks(false);
    Dl.SetLengthLeft(LengthMs);
    Dl.SetLengthRight(LengthMs);
    Dl.SetMix(1);
    Dl.SetPan(0.5f);
    Dl.SetGain(1);  // wet factors 1
  }
  void Run(int chunks, float left0, float right0, float constant = 0) {
    L.clear();
    R.clear();
    for (int c = 0; c < chunks; ++c) {
      float l[Chunk], r[Chunk];
      for (int i = 0; i < Chunk; ++i) l[i] = r[i] = constant;
      if (c == 0) {
        l[0] += left0;
        r[0] += right0;
      }
      Dl.ProcessStereoChunk(l, r);
      L.insert(L.end(), l, l + Chunk);
      R.insert(R.end(), r, r + Chunk);
    }
  }
};

TEST_F(DelayEchoes, EachEchoIsTheFeedbackOfThePrevious) {
  Dl.SetFeedbackLeft(0.45f);
  Dl.SetFeedbackRight(0.45f);
  Run(40, 1, 0);
  EXPECT_NEAR(L[440], 0.45f, 1e-6);
  EXPECT_NEAR(L[880], 0.45f * 0.45f, 1e-6);
  EXPECT_NEAR(L[1320], 0.45f * 0.45f * 0.45f, 1e-6);
  EXPECT_NEAR(L[439], 0, 1e-12);
  EXPECT_NEAR(L[441], 0, 1e-12);
  for (float v : R) EXPECT_NEAR(v, 0, 1e-12);
}

TEST_F(DelayEchoes, ZeroFeedbackLeavesTheWetSilent) {
  Dl.SetFeedbackLeft(0);
  Dl.SetFeedbackRight(0);
  Run(40, 1, 1);
  for (size_t i = 0; i < L.size(); ++i) {
    ASSERT_NEAR(L[i], 0, 1e-12) << i;
    ASSERT_NEAR(R[i], 0, 1e-12) << i;
  }
}

TEST_F(DelayEchoes, CrossFeedCarriesTheLeftIntoTheRightLine) {
  Dl.SetFeedbackLeft(0.5f);
  Dl.SetFeedbackRight(0);
  Dl.SetLeftToRight(1);
  Run(30, 1, 0);
  EXPECT_NEAR(L[440], 0.5f, 1e-6);
  EXPECT_NEAR(R[440], 0.5f, 1e-6);
  // The right line's feedback is 0, so its echo does not come back.
  EXPECT_NEAR(R.at(880), 0.25f, 1e-6);  // the left echo crossed again
}

TEST_F(DelayEchoes, FilterSitsInTheFeedbackPath) {
  Dl.SetFeedbackLeft(0.9f);
  Dl.SetFeedbackRight(0.9f);
  Dl.LeftFilter().SetFilterType(FilterTypes::BwHp);  // high-pass: the loop loses a constant input
  Dl.LeftFilter().Filter->SetCutoff(2000);
  Dl.SetLeftFilterOn(true);
  Run(400, 0, 0, 0.5f);
  // Left settles near 0 after the filtered echoes; the unfiltered right builds
  // up towards 0.5 * 0.9 / (1 - 0.9) = 4.5, which the loop's soft clip holds
  // between its knee and its ceiling.
  EXPECT_LT(std::fabs(L.back()), 0.05f);
  EXPECT_GT(R.back(), 2.5f);
  EXPECT_LT(R.back(), FeedbackLoop::Ceiling);
}

TEST_F(DelayEchoes, LoopGainAboveOneStaysFinite) {
  Dl.SetFeedbackLeft(1);
  Dl.SetFeedbackRight(1);
  Dl.SetLeftToRight(1);
  Dl.SetRightToLeft(1);
  Run(20000, 1, 1);
  for (float v : L) ASSERT_TRUE(std::isfinite(v));
  for (float v : R) ASSERT_TRUE(std::isfinite(v));
}

// Without filters and with lines no shorter than the chunk the delay runs
// four samples at a time; otherwise sample by sample. Either way the output
// must be the sample loop's, to the bit: the reference keeps lines of its own.
struct DelayPathCase {
  int Rate;
  int LengthLeft, LengthRight;  // milliseconds
  float Feedback, Cross;
  float Level;  // of the input noise; 6 drives the loop past the clip's knee
};

class DelayAgainstSamples : public ::testing::TestWithParam<DelayPathCase> {};

TEST_P(DelayAgainstSamples, ChunksMatchTheSampleLoop) {
  const DelayPathCase& c = GetParam();
  TSampleRateInfo info(c.Rate, c.Rate / 1000);
  const int n = info.ChunkSize;
  TDSPXDelay dl;
  dl.SetRateInfo(info);
  dl.SetLengthInTicks(false);
  dl.SetLengthLeft(c.LengthLeft);
  dl.SetLengthRight(c.LengthRight);
  dl.SetFeedbackLeft(c.Feedback);
  dl.SetFeedbackRight(c.Feedback * 0.8f);
  dl.SetLeftToRight(c.Cross);
  dl.SetRightToLeft(-c.Cross * 0.5f);
  dl.SetMix(0.6f);
  dl.SetPan(0.35f);
  dl.SetGain(0.9f);
  const float fl = c.Feedback, fr = c.Feedback * 0.8f, l2r = c.Cross, r2l = -c.Cross * 0.5f;
  const float limit = FeedbackLoop::LoopGainFactor(fl, fr * r2l, fl * l2r, fr);
  const int len[2] = {dl.GetLineLengthLeft(), dl.GetLineLengthRight()};
  std::vector<float> line[2] = {std::vector<float>(len[0], 0.0f), std::vector<float>(len[1], 0.0f)};
  int pos[2] = {0, 0};
  for (int chunk = 0; chunk < 400; ++chunk) {
    std::vector<float> l(n), r(n);
    for (int i = 0; i < n; ++i) {
      l[i] = c.Level * ConstantBuffers::Noise[(chunk * n + i) % ConstantBuffers::Length];
      r[i] = -c.Level * ConstantBuffers::Noise[(chunk * n + 3 * i + 5) % ConstantBuffers::Length];
    }
    int s = NoiseCursorValue();
    if (s < 0 || s + n > ConstantBuffers::Length) s = 0;
    const float* noise = ConstantBuffers::TinyNoise + s;
    std::vector<float> wantL(n), wantR(n);
    for (int i = 0; i < n; ++i) {
      const float g = l[i] + noise[i], h = r[i] + noise[i];
      const float yl = line[0][pos[0]], yr = line[1][pos[1]];
      wantL[i] = g * dl.DryLeft + yl * dl.WetLeft;
      wantR[i] = h * dl.DryRight + yr * dl.WetRight;
      const float ml = (g + yl) * (fl * limit), mr = (h + yr) * (fr * limit);
      line[0][pos[0]] = FeedbackLoop::SoftClip(mr * r2l + ml);
      line[1][pos[1]] = FeedbackLoop::SoftClip(mr + ml * l2r);
      for (int ch = 0; ch < 2; ++ch)
        if (++pos[ch] >= len[ch]) pos[ch] = 0;
    }
    dl.ProcessStereoChunk(l.data(), r.data());
    for (int i = 0; i < n; ++i) {
      ASSERT_EQ(l[i], wantL[i]) << "chunk " << chunk << " sample " << i;
      ASSERT_EQ(r[i], wantR[i]) << "chunk " << chunk << " sample " << i;
    }
  }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Lines, DelayAgainstSamples, ::testing::Values(
    // Lines of a few chunks, each wrapping inside some chunk.
    DelayPathCase{44100, 3, 5, 0.6f, 0.3f, 0.5f},
    // A line shorter than the chunk: the sample loop.
    DelayPathCase{44100, 0, 7, 0.5f, 0.2f, 0.5f},
    // A loud loop past the clip's knee, at a chunk length that is no multiple of four.
    DelayPathCase{22050, 2, 3, 0.9f, 0.5f, 6.0f}));
// clang-format on

}  // namespace
