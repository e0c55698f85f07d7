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

}  // namespace
