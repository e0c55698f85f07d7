#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "dsp/DSPCurves.h"
#include "dsp/DSPMath.h"

TEST(Rounding, TiesToEvenDefinitions) {
  struct Case {
    double x;
    int round, away, trunc, floor;
    float frac, fracFloor;
  };
  const Case cases[] = {
      // clang-format off
      {2.5, 2, 3, 2, 2, 0.5f, 0.5f},
      {3.5, 4, 4, 3, 3, 0.5f, 0.5f},
      {3.0, 3, 4, 2, 2, 1.0f, 1.0f},
      {-3.0, -3, -4, -2, -4, -1.0f, 1.0f},
      {-2.25, -2, -3, -2, -3, -0.25f, 0.75f},
      {0.7, 1, 1, 0, 0, 0.7f, 0.7f},
      // clang-format on
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RoundToInt(c.x), c.round) << c.x;
    EXPECT_EQ(RoundAway(c.x), c.away) << c.x;
    EXPECT_EQ(TruncToInt(c.x), c.trunc) << c.x;
    EXPECT_EQ(FloorToInt(c.x), c.floor) << c.x;
    EXPECT_FLOAT_EQ(FracPart(c.x), c.frac) << c.x;
    EXPECT_FLOAT_EQ(FracFloor(c.x), c.fracFloor) << c.x;
  }
  int32_t ip = 99;
  EXPECT_EQ(SplitFrac(0.0, ip), 0.0f);
  EXPECT_EQ(ip, 0);
  EXPECT_FLOAT_EQ(SplitFrac(3.0, ip), 1.0f);
  EXPECT_EQ(ip, 2);
}

TEST(Elementary, GuardsAndDefinitions) {
  EXPECT_EQ(Power(0.0, 0.0), 1.0f);
  EXPECT_EQ(Power(0.0, 2.0), 0.0f);
  EXPECT_NEAR(Power(2.0, 10.0), 1024.0f, 1e-3);
  EXPECT_EQ(Reciprocal(0.0), 0.0f);
  EXPECT_EQ(Reciprocal(-0.0), 0.0f);
  EXPECT_EQ(Reciprocal(4.0), 0.25f);
  EXPECT_EQ(MapRange(10, 0, 5, 5, 5), 0.0f);
  EXPECT_FLOAT_EQ(MapRange(10, 0, 1, 0, 0.25), 2.5f);
  EXPECT_EQ(SignOf(0), -1.0f);
  EXPECT_EQ(SignOf(0.1), 1.0f);
  EXPECT_FLOAT_EQ(Hypot(3, -4), 5.0f);
  EXPECT_EQ(Hypot(0, -2), 2.0f);
  EXPECT_NEAR(Sinh(1.0), std::sinh(1.0), 1e-6);
  EXPECT_NEAR(ArcSin(0.5), std::asin(0.5), 1e-6);
  EXPECT_NEAR(ArcCos(0.5), std::acos(0.5), 1e-6);
  EXPECT_NEAR(LogN(10, 1000), 3.0f, 1e-5);
  EXPECT_NEAR(Log10(1000), 3.0f, 1e-5);
}

TEST(Elementary, SnapAndFlush) {
  const float kept[] = {0.00001f, -0.00001f};
  for (float v : kept) {
    float x = v;
    SnapTiny(x);
    EXPECT_EQ(x, v);
  }
  float small = 0.000009f;
  SnapTiny(small);
  EXPECT_EQ(small, 0.0f);

  float denormal = std::numeric_limits<float>::denorm_min() * 8;
  FlushDenormal(denormal);
  EXPECT_EQ(denormal, 0.0f);
  float normal = std::numeric_limits<float>::min();
  FlushDenormal(normal);
  EXPECT_EQ(normal, std::numeric_limits<float>::min());
}

TEST(Pitch, NoteFrequencyAndRatio) {
  EXPECT_NEAR(NoteToFrequency(69), 440.0f, 1e-3);
  EXPECT_NEAR(NoteToFrequency(-3), 6.875f, 1e-6);
  EXPECT_NEAR(FrequencyToNote(440), 69.0f, 1e-4);
  EXPECT_NEAR(PitchRatio(44100, 100.227, 69), 1.0f, 1e-4);
  EXPECT_NEAR(DecibelToGain(-60), 0.001f, 1e-7);
}

TEST(Random, SeededSequenceIsReproducible) {
  Random::Seed(1);
  EXPECT_EQ(Random::Next(), 134775814u);
  Random::Seed(42);
  const float a = Random::Uniform();
  Random::Seed(42);
  EXPECT_EQ(Random::Uniform(), a);
  for (int i = 0; i < 1000; ++i) {
    const float u = Random::Uniform();
    ASSERT_GE(u, 0.0f);
    ASSERT_LT(u, 1.0f);
  }
}

TEST(Curves, NamesAndLookups) {
  EXPECT_STREQ(Curves::CurveName(0), "Linear");
  EXPECT_STREQ(Curves::CurveName(32), "+Ripple");
  EXPECT_STREQ(Curves::CurveName(14), "-Grad");

  float x = 0.0f;
  Curves::ApplyCurve(1, x);
  EXPECT_NEAR(x, 0.001f, 1e-7);
  x = 1.0f - 1.0f / 16384;
  Curves::ApplyCurve(1, x);
  EXPECT_LT(x, 1.0f);
  EXPECT_GT(x, 0.99f);

  for (int outside : {33, -1, 0}) {
    float v = 0.3f;
    Curves::ApplyCurve(outside, v);
    EXPECT_EQ(v, 0.3f) << outside;
  }
  // Slightly below 0 reads the zero lead-in; above 1 reads the last sample.
  float below = -0.01f;
  Curves::ApplyCurve(7, below);
  EXPECT_EQ(below, 0.0f);
  float above = 1.01f, last = 1.0f - 1.0f / 16384;
  Curves::ApplyCurve(7, above);
  Curves::ApplyCurve(7, last);
  EXPECT_EQ(above, last);
  // Far outside the reserved region is clamped, not read out of bounds.
  for (float wild : {-1e9f, 1e9f, std::numeric_limits<float>::quiet_NaN()}) {
    float v = wild;
    Curves::ApplyCurve(20, v);
    EXPECT_TRUE(std::isfinite(v));
  }
}

TEST(Curves, LookupMatchesFunctionOnTheGrid) {
  for (int c = 1; c < Curves::Count; ++c)
    for (int i : {0, 1, 4096, 8191, 12000, 16383}) {
      float v = float(i) / 16384;
      Curves::ApplyCurve(c, v);
      EXPECT_EQ(v, Curves::CurveValue(c, float(i) / 16384)) << c << " " << i;
      EXPECT_TRUE(std::isfinite(v));
    }
  EXPECT_FLOAT_EQ(Curves::CurveValue(7, 0.5f), 0.25f);
  EXPECT_FLOAT_EQ(Curves::CurveValue(2, 0.5f), 0.75f);
}

// A chunk is shaped four values at a time where the processor allows; every
// value must read the entry it reads alone: ties between two entries, both
// clamps and beyond, signed zeros, denormals, infinities and NaN, at every
// position of a group of four and in the tail.
TEST(Curves, ChunkLookupReadsWhatOneValueReads) {
  constexpr float R = Curves::Resolution;
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<float> inputs = {0.5f / R, 1.5f / R, 2.5f / R,    8191.5f / R, 16383.5f / R, 0.0f,         -0.0f,
                               1.0f,     -1.0f,    -400.5f / R, -400.0f / R, 16783.0f / R, 16783.5f / R, 2.0f,
                               1e-40f,   -1e-40f,  inf,         -inf,        nan,          0.25f};
  for (int j = 0; j < 100; ++j) inputs.push_back(static_cast<float>(j) * 0.0101f);
  auto bits = [](float v) {
    uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
  };
  for (int curve : {1, 7, 13, 31}) {
    const float* table = Curves::CurveTable(curve);
    for (int n : {1, 3, 4, 5, 8, 44, 45}) {
      for (size_t at = 0; at + static_cast<size_t>(n) <= inputs.size(); at += static_cast<size_t>(n)) {
        std::vector<float> chunk(inputs.begin() + static_cast<long>(at), inputs.begin() + static_cast<long>(at) + n);
        Curves::ApplyTable(table, chunk.data(), n);
        for (int j = 0; j < n; ++j) {
          float one = inputs[at + static_cast<size_t>(j)];
          Curves::ApplyTable(table, &one, 1);
          ASSERT_EQ(bits(chunk[static_cast<size_t>(j)]), bits(one))
              << "curve " << curve << " length " << n << " input " << inputs[at + static_cast<size_t>(j)];
        }
      }
    }
  }
}

TEST(Interpolation, Names) {
  EXPECT_STREQ(Interpolation::ModeName(4), "Cubic");
  EXPECT_STREQ(Interpolation::ModeName(9), "2 Point");
}

TEST(Random, FixedSeedFromTheEnvironmentSeedsOnce) {
  // The first reseed of the process takes the fixed seed; later reseeds (each
  // sequencer restart) keep the stream running instead of replaying it.
  setenv("TALVARA_SEED", "77", 1);
  Random::SeedFromClock();
  const uint32_t first = Random::Next();
  Random::SeedFromClock();
  const uint32_t second = Random::Next();
  Random::Seed(77);
  EXPECT_EQ(Random::Next(), first);
  EXPECT_EQ(Random::Next(), second);
}

TEST(Random, EveryNewInstanceStartsFromTheFixedSeed) {
  setenv("TALVARA_SEED", "77", 1);
  Random::SeedForNewInstance();
  const uint32_t first = Random::Next();
  Random::Next();
  Random::SeedForNewInstance();
  EXPECT_EQ(Random::Next(), first);
}

TEST(Random, UniformNeverReachesOne) {
  // Seeds whose next state lies at the very top of the 32-bit range, where
  // the product with 2^-32 rounds to 1.0 as a float.
  uint32_t inverse = 134775813u;  // Newton iteration for the inverse of the multiplier mod 2^32
  for (int i = 0; i < 5; ++i) inverse *= 2u - 134775813u * inverse;
  ASSERT_EQ(inverse * 134775813u, 1u);
  for (uint32_t target : {0xFFFFFFFFu, 0xFFFFFFC0u, 0xFFFFFF81u}) {
    Random::Seed((target - 1u) * inverse);
    const float u = Random::Uniform();
    EXPECT_EQ(Random::State(), target);
    EXPECT_LT(u, 1.0f) << target;
    EXPECT_GT(u, 0.9999f) << target;
  }
}

// The polynomial sine against the library's, over the arguments an
// oscillator hands it (up to 2 pi times its phase range) and the points
// where the quarter-wave fold and the turn rounding switch.
TEST(Elementary, SineOfFollowsTheLibrarySine) {
  constexpr float TwoPi = 6.2831855f;
  float worst = 0;
  for (int i = -200000; i <= 200000; ++i) {
    const float x = TwoPi * 96.0f * static_cast<float>(i) / 200000.0f;
    worst = std::max(worst, std::fabs(SineOf(x) - std::sin(x)));
  }
  EXPECT_LT(worst, 2e-7f);
  for (float turns : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f, -0.25f, -0.5f, 47.75f}) {
    const float x = TwoPi * turns;
    for (float y : {std::nextafter(x, -1e9f), x, std::nextafter(x, 1e9f)})
      EXPECT_NEAR(SineOf(y), std::sin(y), 2e-7f) << y;
  }
  EXPECT_EQ(SineOf(0.0f), 0.0f);
  EXPECT_TRUE(std::isnan(SineOf(std::numeric_limits<float>::quiet_NaN())));
}

// The chunk form (four lanes at a time where the processor has them) gives
// exactly the scalar values, so an oscillator's per-sample and chunk paths agree.
TEST(Elementary, SineChunkEqualsSineOf) {
  float x[103];
  for (int i = 0; i < 103; ++i) x[i] = -700.0f + 13.7f * static_cast<float>(i) + (i % 7 == 0 ? -0.0f : 0.0f);
  x[5] = -0.0f;
  x[6] = std::numeric_limits<float>::quiet_NaN();
  float y[103];
  std::copy(x, x + 103, y);
  SineChunk(y, 103, 0.75f);
  for (int i = 0; i < 103; ++i) {
    const float want = SineOf(x[i]) * 0.75f;
    if (std::isnan(want))
      EXPECT_TRUE(std::isnan(y[i])) << i;
    else
      EXPECT_EQ(y[i], want) << i << " x " << x[i];
  }
}
