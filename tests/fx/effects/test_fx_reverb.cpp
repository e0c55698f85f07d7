#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dsp/DSPMath.h"
#include "fx/effects/DSPReverbX.h"

namespace {

struct LengthCase {
  int Rate;
  std::vector<int> Combs;      // 0...15
  std::vector<int> AllPasses;  // 0...7
};

class ReverbLineLengths : public ::testing::TestWithParam<LengthCase> {};

TEST_P(ReverbLineLengths, Mode2AtUnitySize) {
  const LengthCase& c = GetParam();
  TSampleRateInfo info(c.Rate, c.Rate / 1000);
  TDSPReverbX rv;
  rv.SetRateInfo(info);
  rv.SetSize(64);
  rv.SetMode(2);
  for (int i = 0; i < TDSPReverbX::CombCount; ++i) EXPECT_EQ(rv.CombLength(i), c.Combs[i]) << "comb " << i;
  for (int j = 0; j < TDSPReverbX::AllPassCount; ++j)
    EXPECT_EQ(rv.AllPassLength(j), c.AllPasses[j]) << "all-pass " << j;
}

INSTANTIATE_TEST_SUITE_P(
    Rates, ReverbLineLengths,
    ::testing::Values(
        // Odd whole numbers lose one through TruncToInt; the spread of 23 skips
        // the first line of the right bank.
        LengthCase{44100,
                   // clang-format off
                   {1116, 1188, 1276, 1356, 1422, 1490, 1556, 1616, 1116, 1210, 1300, 1378, 1444,
                    1514, 1580, 1640},
                   // clang-format on
                   {224, 340, 440, 556, 224, 364, 464, 578}},
        // The spread is added before the rate scaling: comb 10 is twice 1211.
        LengthCase{88200,
                   // clang-format off
                   {2232, 2376, 2554, 2712, 2844, 2982, 3114, 3234, 2232, 2422, 2600, 2758, 2890,
                    3028, 3160, 3280},
                   // clang-format on
                   {450, 682, 882, 1112, 450, 728, 928, 1158}}),
    [](const auto& info) { return std::to_string(info.param.Rate); });

TEST(ReverbSize, FactorFollowsTheSizeSetting) {
  TSampleRateInfo info(44100, 44);
  TDSPReverbX rv;
  rv.SetRateInfo(info);
  rv.SetMode(6);
  rv.SetSize(1);
  EXPECT_NEAR(rv.GetSizeFactor(), std::pow(10.0f, -63.0f / 64), 1e-6);  // about 0.1
  rv.SetSize(127);
  EXPECT_NEAR(rv.GetSizeFactor(), std::pow(10.0f, 1.96875f), 1e-3);
  EXPECT_EQ(rv.CombLength(0), TruncToInt(910.0 * rv.GetSizeFactor()));
  // 0 means the middle size.
  rv.SetSize(0);
  EXPECT_EQ(rv.GetSize(), 64);
  EXPECT_FLOAT_EQ(rv.GetSizeFactor(), 1);
  EXPECT_EQ(rv.CombLength(0), 910);  // even: TruncToInt keeps it
}

TEST(ReverbSize, ShortLinesStopAtTenSamples) {
  TSampleRateInfo info(8000, 8);
  TDSPReverbX rv;
  rv.SetRateInfo(info);
  rv.SetMode(6);
  rv.SetSize(1);
  for (int j = 0; j < TDSPReverbX::AllPassCount; ++j) EXPECT_GE(rv.AllPassLength(j), 10);
  EXPECT_EQ(rv.AllPassLength(1), 10);  // 174 * 0.104 * 8000 / 44100 = 3.3
}

TEST(ReverbMode, RandomModeDrawsLengthsInItsRanges) {
  TSampleRateInfo info(44100, 44);
  TDSPReverbX rv;
  rv.SetRateInfo(info);
  rv.SetSize(64);
  Random::Seed(12345);
  rv.SetMode(0);
  std::vector<int> first;
  for (int i = 0; i < TDSPReverbX::CombCount; ++i) {
    const int spread = i > 8 ? 23 : 0;
    EXPECT_GE(rv.CombLength(i), 800 + spread - 1);
    EXPECT_LE(rv.CombLength(i), 2200 + spread);
    first.push_back(rv.CombLength(i));
  }
  for (int j = 0; j < TDSPReverbX::AllPassCount; ++j) {
    const int spread = j > 4 ? 23 : 0;
    EXPECT_GE(rv.AllPassLength(j), 500 + spread - 1);
    EXPECT_LE(rv.AllPassLength(j), 1000 + spread);
  }
  // Every rebuild draws anew.
  rv.SetMode(0);
  int same = 0;
  for (int i = 0; i < TDSPReverbX::CombCount; ++i) same += rv.CombLength(i) == first[i];
  EXPECT_LT(same, 4);
}

TEST(ReverbMode, NamesAndValuesAboveTheList) {
  const char* names[] = {"Big1", "Big2", "Medium1", "Medium2", "Medium3", "Medium4", "Small"};
  for (int m = 0; m < 7; ++m) EXPECT_STREQ(TDSPReverbX::ModeName(m), names[m]);
  EXPECT_STREQ(TDSPReverbX::ModeName(7), "");
  EXPECT_STREQ(TDSPReverbX::ModeName(64), "");
  TSampleRateInfo info(44100, 44);
  TDSPReverbX rv;
  rv.SetRateInfo(info);
  rv.SetSize(64);
  rv.SetMode(40);
  EXPECT_EQ(rv.GetMode(), 6);
  EXPECT_EQ(rv.CombLength(0), 910);  // even: TruncToInt keeps it
}

TEST(ReverbTime, EveryCombFallsAbout87DecibelsOverTheReverbTime) {
  TSampleRateInfo info(44100, 44);
  TDSPReverbX rv;
  rv.SetRateInfo(info);
  rv.SetSize(64);
  rv.SetMode(2);
  for (float t : {0.0f, 100.0f, 127.0f}) {
    rv.SetTime(t);
    const double seconds = std::pow(60.0, t / 127.0) - 0.97;  // the reverb time of setting t
    for (int i : {0, 7, 15}) {
      // The loop runs 44100 * seconds / length times in the reverb time.
      const double passes = 44100.0 * seconds / rv.CombLength(i);
      const double fallDb = 20.0 * std::log10(std::fabs(rv.CombGain(i))) * passes;
      EXPECT_NEAR(fallDb, -86.56, 0.1) << "t " << t << " comb " << i;
      EXPECT_LT(rv.CombGain(i), 0) << "the combs invert";
    }
  }
}

TEST(ReverbPreDelay, LengthFromTheSquareLaw) {
  TSampleRateInfo info(44100, 44);
  TDSPReverbX rv;
  rv.SetRateInfo(info);
  rv.SetPreDelay(5);  // 2.875 ms
  EXPECT_EQ(rv.GetPreDelayLength(), 126);
  rv.SetPreDelay(127);  // 2499 ms
  EXPECT_EQ(rv.GetPreDelayLength(), 110205);
  rv.SetPreDelay(2.5f);  // below 1 ms: no line
  EXPECT_LT(rv.GetPreDelayLength(), 2);
  rv.SetPreDelayFeedback(2);
  EXPECT_FLOAT_EQ(rv.GetPreDelayFeedback(), 0.985f);
  rv.SetPreDelayFeedback(-2);
  EXPECT_FLOAT_EQ(rv.GetPreDelayFeedback(), -0.985f);
}

// Wet-only reverb with plain settings, fed one impulse.
class ReverbImpulse : public ::testing::Test {
 protected:
  static constexpr int Chunk = 44;
  TSampleRateInfo Info{44100, 44};
  TDSPReverbX Rv;
  void SetUp() override {
    Rv.SetRateInfo(Info);
    Rv.SetSize(64);
    Rv.SetMode(2);
    Rv.SetTime(100);
    Rv.SetDamp(127);
    Rv.SetMix(1);
    Rv.SetPan(0.5f);
    Rv.SetGain(0.5f);
  }
  // Left output of `chunks` chunks after an impulse of 1 in both channels.
  std::vector<float> Run(int chunks) {
    std::vector<float> out;
    for (int c = 0; c < chunks; ++c) {
      float l[Chunk] = {}, r[Chunk] = {};
      if (c == 0) l[0] = r[0] = 1;
      Rv.ProcessStereoChunk(l, r);
      out.insert(out.end(), l, l + Chunk);
    }
    return out;
  }
  static int FirstAudible(const std::vector<float>& v) {
    for (size_t i = 0; i < v.size(); ++i)
      if (std::fabs(v[i]) > 1e-6f) return static_cast<int>(i);
    return -1;
  }
};

TEST_F(ReverbImpulse, FirstEchoAfterTheShortestCombPlusPreDelay) {
  Rv.SetPreDelay(0);
  EXPECT_EQ(FirstAudible(Run(60)), 1116);
  Rv.ClearState();
  Rv.SetPreDelay(5);
  EXPECT_EQ(FirstAudible(Run(60)), 1116 + 126);
}

TEST_F(ReverbImpulse, FullDampingFreezesTheCombs) {
  Rv.SetPreDelay(0);
  Rv.SetDamp(0);
  const auto out = Run(200);
  EXPECT_EQ(FirstAudible(out), -1);
}

TEST_F(ReverbImpulse, ClearStateSilencesTheTail) {
  Rv.SetPreDelay(0);
  Run(60);
  Rv.ClearState();
  float l[Chunk] = {}, r[Chunk] = {};
  for (int c = 0; c < 100; ++c) {
    Rv.ProcessStereoChunk(l, r);
    for (float v : l) ASSERT_LT(std::fabs(v), 1e-15f);
  }
}

// The combs of both banks run side by side and the all-passes four samples
// at a time where the lines are no shorter than the chunk, one by one
// otherwise; either way the output must be that of the banks run unit by
// unit, sample by sample, to the bit. The reference below keeps lines of
// its own with the lengths, gains and damping the reverb reports.
struct ReverbPathCase {
  int Rate;
  int Mode;
  float Size;
  float Damp;
  // Pre-delay setting and feedback: 0 leaves no line, 2.7 a line of a few
  // samples (shorter than the chunk), 5 one of 126 samples at 44100 Hz.
  float PreDelay = 0;
  float PreDelayFeedback = 0;
};

class ReverbAgainstUnits : public ::testing::TestWithParam<ReverbPathCase> {};

TEST_P(ReverbAgainstUnits, ChunksMatchTheUnitByUnitBanks) {
  const ReverbPathCase& c = GetParam();
  TSampleRateInfo info(c.Rate, c.Rate / 1000);
  const int n = info.ChunkSize;
  TDSPReverbX rv;
  rv.SetRateInfo(info);
  rv.SetPreDelay(c.PreDelay);
  rv.SetPreDelayFeedback(c.PreDelayFeedback);
  rv.SetTime(90);
  rv.SetDamp(c.Damp);
  rv.SetMode(c.Mode);
  rv.SetSize(c.Size);
  rv.SetMix(0.6f);
  rv.SetPan(0.45f);
  rv.SetGain(0.8f);
  struct Unit {
    std::vector<float> Line;
    int Pos = 0;
    float State = 0;
  };
  Unit combs[TDSPReverbX::CombCount], passes[TDSPReverbX::AllPassCount];
  for (int i = 0; i < TDSPReverbX::CombCount; ++i) combs[i].Line.assign(rv.CombLength(i), 0.0f);
  for (int j = 0; j < TDSPReverbX::AllPassCount; ++j) passes[j].Line.assign(rv.AllPassLength(j), 0.0f);
  const float d = rv.GetDampCoefficient();
  const float keep = 1 - d;
  Unit pre;
  if (rv.GetPreDelayLength() >= 2) pre.Line.assign(rv.GetPreDelayLength(), 0.0f);
  for (int chunk = 0; chunk < 400; ++chunk) {
    std::vector<float> l(n), r(n), mono(n), wet[2];
    for (int i = 0; i < n; ++i) {
      // Sound for the first chunks, then the tails alone.
      const bool on = chunk < 120;
      l[i] = on ? 0.7f * ConstantBuffers::Noise[(chunk * n + i) % ConstantBuffers::Length] : 0.0f;
      r[i] = on ? -0.5f * ConstantBuffers::Noise[(chunk * n + 5 * i + 1) % ConstantBuffers::Length] : 0.0f;
    }
    int s = NoiseCursorValue();
    if (s < 0 || s + n > ConstantBuffers::Length) s = 0;
    const float* noise = ConstantBuffers::TinyNoise + s;
    for (int i = 0; i < n; ++i) {
      const float x = (l[i] + r[i]) * 0.5f + noise[i];
      if (pre.Line.empty()) {
        mono[i] = x;
        continue;
      }
      const float y = pre.Line[pre.Pos];
      mono[i] = y;
      pre.Line[pre.Pos] = y * rv.GetPreDelayFeedback() + x + noise[i];
      if (++pre.Pos >= static_cast<int>(pre.Line.size())) pre.Pos = 0;
    }
    for (int b = 0; b < 2; ++b) {
      wet[b].assign(n, 0.0f);
      for (int u = 8 * b; u < 8 * b + 8; ++u) {
        Unit& cb = combs[u];
        for (int k = 0; k < n; ++k) {
          cb.State = keep * (cb.Line[cb.Pos] * rv.CombGain(u)) + d * cb.State;
          cb.Line[cb.Pos] = mono[k] + cb.State;
          wet[b][k] += cb.State;
          if (++cb.Pos >= static_cast<int>(cb.Line.size())) cb.Pos = 0;
        }
      }
      for (int u = 4 * b; u < 4 * b + 4; ++u) {
        Unit& ap = passes[u];
        for (int k = 0; k < n; ++k) {
          const float v = ap.Line[ap.Pos];
          ap.Line[ap.Pos] = 0.7f * v + wet[b][k];
          wet[b][k] = v - 0.7f * ap.Line[ap.Pos];
          if (++ap.Pos >= static_cast<int>(ap.Line.size())) ap.Pos = 0;
        }
      }
    }
    std::vector<float> wantL(n), wantR(n);
    for (int i = 0; i < n; ++i) {
      wantL[i] = l[i] * rv.DryLeft + wet[0][i] * rv.WetLeft;
      wantR[i] = r[i] * rv.DryRight + wet[1][i] * rv.WetRight;
    }
    rv.ProcessStereoChunk(l.data(), r.data());
    for (int i = 0; i < n; ++i) {
      ASSERT_EQ(l[i], wantL[i]) << "chunk " << chunk << " sample " << i;
      ASSERT_EQ(r[i], wantR[i]) << "chunk " << chunk << " sample " << i;
    }
  }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Lines, ReverbAgainstUnits, ::testing::Values(
    // Every line longer than the chunk.
    ReverbPathCase{44100, 2, 64, 60},
    // The rack's pre-delay (126 samples) with feedback.
    ReverbPathCase{44100, 0, 100, 80, 5, 0.5f},
    // All-passes shorter than the chunk, combs longer; a pre-delay of a few samples.
    ReverbPathCase{44100, 6, 1, 100, 2.7f, -0.9f},
    // Combs shorter than the chunk too ("Big2" has a 400-sample comb).
    ReverbPathCase{44100, 1, 1, 30},
    // Long chunks and a chunk length that is no multiple of four; a pre-delay
    // that wraps inside chunks.
    ReverbPathCase{192000, 3, 20, 80, 4, 0.985f},
    ReverbPathCase{22050, 4, 20, 90, 8, 0.3f},
    // Undamped combs behind the longest pre-delay.
    ReverbPathCase{22050, 4, 100, 127, 127, 0.3f}));
// clang-format on

}  // namespace
