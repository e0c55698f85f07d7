#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "dsp/filter/DSP3BandEQ.h"

namespace {

std::complex<double> Response(const TDSP3BandEQ& eq, double hz, int sr) {
  const std::complex<double> z1 = std::polar(1.0, -2 * M_PI * hz / sr);
  const std::complex<double> z2 = z1 * z1;
  return (double(eq.b0) + double(eq.b1) * z1 + double(eq.b2) * z2) / (1.0 + double(eq.a1) * z1 + double(eq.a2) * z2);
}

double SineGain(TDSP3BandEQ& eq, double hz) {
  const int sr = eq.RateInfo->SampleRate;
  double in2 = 0, out2 = 0;
  for (int n = 0; n < 3 * sr / 2; ++n) {
    eq.Input = static_cast<float>(std::sin(2 * M_PI * hz * n / sr));
    eq.Process();
    if (n < sr / 2) continue;
    in2 += double(eq.Input) * eq.Input;
    out2 += double(eq.Output) * eq.Output;
  }
  return std::sqrt(out2 / in2);
}

struct EQAt {
  TSampleRateInfo rate;
  TDSP3BandEQ eq;
  explicit EQAt(int sr) : rate(sr, sr / 1000) { eq.SetRateInfo(rate); }
};

}  // namespace

TEST(ThreeBandEQ, DefaultsAtCreation) {
  TDSP3BandEQ eq;
  EXPECT_EQ(eq.HighGain, 1.0f);
  EXPECT_EQ(eq.LowGain, 3.0f);
  EXPECT_EQ(eq.MidGain, 2.0f);
  EXPECT_EQ(eq.Center, 1000.0f);
  EXPECT_EQ(eq.Q, 0.01f);
}

TEST(ThreeBandEQ, ZeroGainsPassTheSignal) {
  EQAt e(44100);
  e.eq.SetLowGain(0);
  e.eq.SetMidGain(0);
  e.eq.SetHighGain(0);
  for (int i = 0; i < 2000; ++i) {
    e.eq.Input = ConstantBuffers::Noise[i];
    e.eq.Process();
    ASSERT_NEAR(e.eq.Output, ConstantBuffers::Noise[i], 1e-5) << i;
  }
}

TEST(ThreeBandEQ, SettersClamp) {
  struct Case {
    void (TDSP3BandEQ::*set)(float);
    float TDSP3BandEQ::*field;
    float in, stored;
  };
  const Case cases[] = {
      {&TDSP3BandEQ::SetCenter, &TDSP3BandEQ::Center, 30000, 30000},
      {&TDSP3BandEQ::SetCenter, &TDSP3BandEQ::Center, 0, 1},
      {&TDSP3BandEQ::SetCenter, &TDSP3BandEQ::Center, 40000, 32767},
      {&TDSP3BandEQ::SetLowGain, &TDSP3BandEQ::LowGain, 20, 15},
      {&TDSP3BandEQ::SetMidGain, &TDSP3BandEQ::MidGain, -20, -15},
      {&TDSP3BandEQ::SetHighGain, &TDSP3BandEQ::HighGain, 7.5f, 7.5f},
      {&TDSP3BandEQ::SetQ, &TDSP3BandEQ::Q, 5, 0.99f},
      {&TDSP3BandEQ::SetQ, &TDSP3BandEQ::Q, 0, 0.01f},
  };
  for (const Case& c : cases) {
    TDSP3BandEQ eq;
    (eq.*c.set)(c.in);
    EXPECT_EQ(eq.*c.field, c.stored) << c.in;
  }
}

TEST(ThreeBandEQ, CenterAboveNyquistDesignsAtTheEdge) {
  EQAt a(44100), b(44100);
  a.eq.SetCenter(30000);
  b.eq.SetCenter(static_cast<float>(44100 / 2.01));
  EXPECT_EQ(a.eq.Center, 30000.0f);
  EXPECT_FLOAT_EQ(a.eq.b0, b.eq.b0);
  EXPECT_FLOAT_EQ(a.eq.a1, b.eq.a1);
  EXPECT_FLOAT_EQ(a.eq.b2, b.eq.b2);
}

TEST(ThreeBandEQ, BandGains) {
  // Six units double the amplitude; the mid gain holds at the centre when low = high.
  struct Case {
    int sr;
    float low, mid, high, center, q;
    double hz, gain;
  };
  const Case cases[] = {
      {44100, 15, 0, 0, 1000, 0.5f, 0, std::pow(2.0, 2.5)},
      {44100, 0, 0, -6, 1000, 0.5f, 22050, 0.5},
      {44100, 3, -6, 3, 1000, 0.5f, 1000, 0.5},
      {96000, -3, 12, -3, 2500, 0.3f, 2500, 4.0},
      {48000, 0, 6, 0, 300, 0.9f, 300, 2.0},
  };
  for (const Case& c : cases) {
    EQAt e(c.sr);
    e.eq.SetLowGain(c.low);
    e.eq.SetMidGain(c.mid);
    e.eq.SetHighGain(c.high);
    e.eq.SetCenter(c.center);
    e.eq.SetQ(c.q);
    EXPECT_NEAR(std::abs(Response(e.eq, c.hz, c.sr)), c.gain, 1e-3 * c.gain) << c.sr << " " << c.hz;
    if (c.hz > 0 && c.hz < c.sr / 2) {
      e.eq.Reset();
      EXPECT_NEAR(SineGain(e.eq, c.hz), c.gain, 5e-3 * c.gain) << c.sr << " " << c.hz;
    }
  }
}

TEST(ThreeBandEQ, ChunkMatchesSamplesAndNeverEmitsDenormals) {
  EQAt a(44100), b(44100);
  std::vector<float> chunk(44);
  for (int k = 0; k < 400; ++k) {
    for (int i = 0; i < 44; ++i) chunk[i] = (k == 0 && i == 0) ? 1.0f : 0.0f;
    std::vector<float> in = chunk;
    a.eq.ProcessChunk(chunk.data());
    for (int i = 0; i < 44; ++i) {
      b.eq.Input = in[i];
      b.eq.Process();
      ASSERT_EQ(chunk[i], b.eq.Output) << k << " " << i;
      ASSERT_NE(std::fpclassify(chunk[i]), FP_SUBNORMAL) << k << " " << i;
    }
  }
  EXPECT_EQ(a.eq.Output, b.eq.Output);
}

// A stereo pair in one pass: each channel as its own samples give it, at
// a chunk length that is no multiple of four and with unlike settings, so a
// mix-up of the two channels' coefficients or states shows. The signals
// also take the bound and the denormal flush through their edges: tails that
// decay into denormals and exact zeros, signed zeros, values far past the
// bound, infinities and NaN, in one channel while the other plays on.
struct PairSignal {
  const char* Name;
  float (*Left)(int t);
  float (*Right)(int t);
};

class ThreeBandEQPair : public ::testing::TestWithParam<PairSignal> {};

TEST_P(ThreeBandEQPair, ChunkPairMatchesEachChannelsSamples) {
  const PairSignal& sig = GetParam();
  EQAt pairL(22050), pairR(22050), soloL(22050), soloR(22050);
  for (TDSP3BandEQ* eq : {&pairR.eq, &soloR.eq}) {
    eq->SetCenter(3000);
    eq->SetLowGain(-9);
    eq->SetHighGain(12);
    eq->SetQ(0.7f);
  }
  const int n = 22;
  std::vector<float> l(n), r(n);
  for (int k = 0; k < 300; ++k) {
    for (int i = 0; i < n; ++i) {
      l[i] = sig.Left(k * n + i);
      r[i] = sig.Right(k * n + i);
    }
    const std::vector<float> inL = l, inR = r;
    TDSP3BandEQ::ProcessChunkPair(pairL.eq, pairR.eq, l.data(), r.data());
    for (int i = 0; i < n; ++i) {
      soloL.eq.Input = inL[i];
      soloL.eq.Process();
      soloR.eq.Input = inR[i];
      soloR.eq.Process();
      // Bit for bit (a NaN would fail, and the flush leaves none).
      ASSERT_EQ(std::bit_cast<uint32_t>(l[i]), std::bit_cast<uint32_t>(soloL.eq.Output)) << k << " " << i;
      ASSERT_EQ(std::bit_cast<uint32_t>(r[i]), std::bit_cast<uint32_t>(soloR.eq.Output)) << k << " " << i;
    }
  }
  EXPECT_EQ(pairL.eq.Input, soloL.eq.Input);
  EXPECT_EQ(pairR.eq.Output, soloR.eq.Output);
  EXPECT_EQ(pairR.eq.y2, soloR.eq.y2);
  EXPECT_EQ(pairR.eq.x2, soloR.eq.x2);
  EXPECT_EQ(pairL.eq.y1, soloL.eq.y1);
  EXPECT_EQ(pairL.eq.x1, soloL.eq.x1);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Signals, ThreeBandEQPair, ::testing::Values(
    PairSignal{"SineAndPulses",
               [](int t) { return std::sin(0.05f * t); },
               [](int t) { return t % 17 == 0 ? 1.0f : -0.25f; }},
    // An impulse now and then, each tail decaying through the denormals to zero.
    PairSignal{"DecayingTails",
               [](int t) { return t % 3000 == 0 ? 1e-30f : 0.0f; },
               [](int t) { return t % 2000 == 5 ? -1.0f : (t % 2 ? -0.0f : 0.0f); }},
    PairSignal{"PastTheBound",
               [](int t) { return t % 50 < 25 ? 3e7f : -3e7f; },
               [](int t) { return std::sin(0.3f * t); }},
    PairSignal{"InfinityAndNaN",
               [](int t) { return std::cos(0.02f * t); },
               [](int t) {
                 if (t % 301 == 0) return std::numeric_limits<float>::infinity();
                 if (t % 401 == 0) return std::numeric_limits<float>::quiet_NaN();
                 return 0.5f;
               }}),
    [](const ::testing::TestParamInfo<PairSignal>& info) { return std::string(info.param.Name); });
// clang-format on

TEST(ThreeBandEQ, CentreMovingEveryMillisecondStaysFinite) {
  // Each setting alone is stable; switching the centre between the ends of its
  // range every engine block used to pump the state to infinity.
  for (float q : {0.01f, 0.5f, 0.99f}) {
    TDSP3BandEQ eq;
    TSampleRateInfo rate(44100, 44);
    eq.SetRateInfo(rate);
    eq.SetQ(q);
    eq.SetLowGain(15);
    eq.SetMidGain(15);
    eq.SetHighGain(15);
    std::vector<float> chunk(44);
    for (int k = 0; k < 500; ++k) {
      eq.SetCenter(k % 2 ? 32767.0f : 1.0f);
      for (int i = 0; i < 44; ++i) chunk[i] = ConstantBuffers::Noise[(k * 44 + i) % ConstantBuffers::Length];
      eq.ProcessChunk(chunk.data());
      for (float y : chunk) ASSERT_TRUE(std::isfinite(y)) << "Q " << q << " block " << k;
    }
  }
}
