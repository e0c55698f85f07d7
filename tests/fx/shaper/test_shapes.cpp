// Curves of the individual shapes, their one-sample path and their state.
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <set>
#include <vector>

#include "dsp/DSPMath.h"
#include "fx/shaper/DSPShaperCatalogue.h"
#include "fx/shaper/ShaperLanes.h"

namespace {

Shapes::TOwnedShape MakeShape(int index, float amount, TSampleRateInfo& rate) {
  auto shape = Shapes::CreateShape(index);
  EXPECT_NE(shape, nullptr) << index;
  if (!shape) return shape;
  shape->SetRateInfo(rate);
  shape->SetShapeAmount(amount);
  return shape;
}

// Indices that have a class: 0...34 without 13 and 29, plus the test shape.
std::vector<int> ShapeIndices() {
  std::vector<int> out;
  for (int i = 0; i < Shapes::Count; ++i)
    if (i != 13 && i != 29) out.push_back(i);
  out.push_back(Shapes::TestShapeIndex);
  return out;
}

TSampleRateInfo Rate44k(44100, 44);

}  // namespace

TEST(ShapeCurves, ChunkValuesOnEachBranch) {
  struct Case {
    int index;
    float amount, x, y;
  };
  const Case cases[] = {
      // Pulsewidth: a >= 0.5 uses t = 0.8, a < 0.5 uses t = 0.6.
      // clang-format off
      {1, 0.9f, 0.4f, 0.02828427f}, {1, 0.9f, -0.4f, -0.02828427f}, {1, 0.9f, 0.9f, 0.9f},
      {1, 0.2f, 0.4f, 0.55f}, {1, 0.2f, -0.4f, -0.55f}, {1, 0.2f, 0.7f, 0.7f}, {1, 0.2f, 0.0f, 0.0f},
      // EdgeCrush
      {2, 0.9f, 0.2f, 0.1f}, {2, 0.9f, -0.2f, -0.1f}, {2, 0.2f, 0.2f, 0.55f}, {2, 0.2f, 0.7f, 0.7f},
      // Square3 / Square4 at a = 0.4 (level 0.3); Square4 turns 0 into -0.3.
      {5, 0.4f, 0.5f, 0.3f}, {5, 0.4f, -0.5f, -0.3f}, {5, 0.4f, 0.2f, 0.2f},
      {6, 0.4f, 0.2f, 0.3f}, {6, 0.4f, 0.0f, -0.3f}, {6, 0.4f, -0.2f, -0.3f}, {6, 0.4f, 0.5f, 0.5f},
      // Quantize at a = 0.25, ties to even: 1.5 -> 2, 2.5 -> 2, -1.5 -> -2.
      {7, 0.25f, 0.3f, 0.25f}, {7, 0.25f, 0.4f, 0.5f}, {7, 0.25f, 0.375f, 0.5f},
      {7, 0.25f, 0.625f, 0.5f}, {7, 0.25f, -0.375f, -0.5f},
      // Minimum / Maximum at a = 0.3.
      {8, 0.3f, 0.5f, 0.3f}, {8, 0.3f, -0.5f, -0.3f}, {8, 0.3f, 0.2f, 0.2f},
      {9, 0.3f, 0.2f, 0.3f}, {9, 0.3f, 0.0f, -0.3f}, {9, 0.3f, 0.5f, 0.5f}, {9, 0.3f, -0.2f, -0.3f},
      // EdgeCrush2
      {10, 0.9f, 0.4f, 0.9f}, {10, 0.9f, -0.4f, -0.9f}, {10, 0.2f, 0.4f, 0.31957896f}, {10, 0.2f, 0.7f, 0.7f},
      // PeakInv: inside the threshold above the middle, outside it below.
      {14, 0.9f, 0.4f, -0.496f}, {14, 0.9f, -0.4f, 0.496f}, {14, 0.9f, 0.9f, 0.9f},
      {14, 0.2f, 0.7f, -0.84012f}, {14, 0.2f, 0.4f, 0.4f},
      // Sqrt1 at a = 0.25.
      {15, 0.25f, 0.5f, 0.75f}, {15, 0.25f, -0.5f, -0.75f}, {15, 0.25f, 0.2f, 0.2f},
      // Transcendental curves at a = 0.5.
      {17, 0.5f, 1.0f, 1.7591409f}, {17, 0.5f, -1.0f, -0.21606028f},
      {18, 0.5f, 0.5f, -0.34657359f}, {18, 0.5f, -0.5f, 0.34657359f}, {18, 0.5f, 0.0f, 0.0f},
      {19, 0.5f, 0.5f, 0.39602792f}, {19, 0.5f, -2.0f, -2.1039721f},
      // clang-format on
      {20, 0.5f, 0.5f, 0.6732868f},
      {21, 0.5f, 0.5f, 0.33807684f},
      {22, 0.5f, 1.0f, 0.22129614f},
      // clang-format off
      {23, 0.5f, 1.0f, 0.96789537f}, {23, 0.5f, 0.01f, -3.0f}, {23, 0.5f, -0.01f, 3.0f},
      {24, 0.5f, 1.0f, -0.825f}, {24, 0.5f, -1.0f, 1.425f},
      {25, 0.5f, 1.0f, 0.86889676f},
      // PeakInv (second) at a = 0.3, Exp2 at 0.8, Sqrt2 at 0.5.
      {26, 0.3f, 0.5f, 0.2f}, {26, 0.3f, 0.2f, 0.32f}, {26, 0.3f, -0.5f, -0.2f},
      {27, 0.8f, 1.0f, -0.63212056f}, {27, 0.8f, -1.0f, 0.63212056f}, {27, 0.8f, 0.0f, 0.0f},
      {28, 0.5f, 0.25f, 0.25f}, {28, 0.5f, -4.0f, -1.0f},
      // Fuzz mirrors its positive side.
      {30, 0.5f, 0.5f, 0.625f}, {30, 0.5f, -0.5f, -0.625f}, {30, 0.5f, 2.0f, 1.0f}, {30, 0.5f, -2.0f, -1.0f},
      {31, 0.5f, 0.5f, 8.262f}, {31, 0.5f, -2.0f, -32.90443f},
      {32, 0.5f, 1.0f, 1.0f}, {32, 0.5f, 0.5f, 0.75f}, {32, 0.5f, -0.5f, -0.75f},
      // Fuzz4 limits only the positive side (1 / a = 2).
      {33, 0.5f, 0.5f, 0.70710678f}, {33, 0.5f, 3.0f, 1.0f}, {33, 0.5f, -3.0f, 1.0f},
      // Fuzz5 at k = 5: unity at +-1, gain k near 0, towards +-1 far out.
      {34, 0.5f, 1.0f, 1.0f}, {34, 0.5f, -1.0f, -1.0f}, {34, 0.5f, 0.1f, 0.36170213f},
      {34, 0.5f, 100.0f, 1.0095183f}, {34, 0.5f, 0.0f, 0.0f},
      // clang-format on
  };
  for (const Case& c : cases) {
    auto shape = MakeShape(c.index, c.amount, Rate44k);
    std::vector<float> chunk(Rate44k.ChunkSize, c.x);
    shape->ProcessChunk(chunk.data());
    for (float y : chunk)
      ASSERT_NEAR(y, c.y, 2e-6f * std::max(1.0f, std::fabs(c.y)))
          << Shapes::ShapeName(c.index) << " (" << c.index << ") a=" << c.amount << " x=" << c.x;
  }
}

// Every shape stays finite across -4...4, at zero, denormals and +-1, at the
// ends and the middle of the amount range, and fresh (before any amount).
TEST(ShapeCurves, FiniteForEveryShapeAmountAndInput) {
  std::vector<float> inputs = {0.0f,    -0.0f,    FLT_TRUE_MIN, -FLT_TRUE_MIN, 1e-40f, -1e-40f,
                               FLT_MIN, -FLT_MIN, 1.0f,         -1.0f,         4.0f,   -4.0f};
  for (int i = -256; i <= 256; ++i) inputs.push_back(i / 64.0f);
  // Around the ripple and sign changes of the tangent shapes.
  for (float x : {1.5707963f, -1.5707963f, 3.1415927f, -3.1415927f, 1e-6f, -1e-6f}) inputs.push_back(x);
  // Far outside the usual range the exponential shapes must not overflow.
  for (float x : {100.0f, -100.0f, 1e6f, -1e6f}) inputs.push_back(x);

  TSampleRateInfo low(800, 1);  // below 1 kHz: no samples per millisecond
  TSampleRateInfo* rates[] = {&Rate44k, &low};
  const float fresh = -1.0f;  // marks "no amount set"
  for (TSampleRateInfo* rate : rates) {
    for (int index : ShapeIndices()) {
      for (float amount : {fresh, 0.0f, 0.5f, 1.0f}) {
        auto chunked = Shapes::CreateShape(index);
        auto single = Shapes::CreateShape(index);
        for (TDSPShaper* s : {chunked.get(), single.get()}) {
          s->SetRateInfo(*rate);
          if (amount != fresh) s->SetShapeAmount(amount);
        }
        const int n = rate->ChunkSize;
        std::vector<float> chunk(n > 0 ? n : 1);
        for (size_t k = 0; k < inputs.size(); ++k) {
          single->Input = inputs[k];
          single->Process();
          ASSERT_TRUE(std::isfinite(single->Output))
              << "Process " << index << " a=" << amount << " x=" << inputs[k] << " rate " << rate->SampleRate;
          if (n == 0) continue;
          std::fill(chunk.begin(), chunk.end(), inputs[k]);
          chunked->ProcessChunk(chunk.data());
          for (float y : chunk)
            ASSERT_TRUE(std::isfinite(y)) << "chunk " << index << " a=" << amount << " x=" << inputs[k];
          if (index == 23) {  // Cotan1 never leaves -3...3
            for (float y : chunk) ASSERT_LE(std::fabs(y), 3.0f) << inputs[k];
          }
        }
      }
    }
  }
}

// The one-sample path uses the same curve and the same state as the chunk path.
TEST(ShapeProcess, SamePathAsChunkForNonZeroInput) {
  TSampleRateInfo rate(16000, 16);
  std::vector<float> input(rate.ChunkSize * 3);
  for (size_t i = 0; i < input.size(); ++i) input[i] = 1.3f * std::sin(0.4f * i) + 0.01f;
  for (int index : ShapeIndices()) {
    if (index == Shapes::TestShapeIndex) continue;  // its one-sample path never writes
    for (float amount : {0.2f, 0.8f}) {
      auto a = MakeShape(index, amount, rate);
      auto b = MakeShape(index, amount, rate);
      std::vector<float> chunked = input;
      Random::Seed(99);
      for (size_t c = 0; c < chunked.size(); c += rate.ChunkSize) a->ProcessChunk(&chunked[c]);
      Random::Seed(99);
      for (size_t i = 0; i < input.size(); ++i) {
        b->Input = input[i];
        b->Process();
        ASSERT_EQ(b->Output, chunked[i]) << index << " a=" << amount << " sample " << i;
      }
    }
  }
}

// The level shapes run their chunks on several lanes at once (four, and
// where the processor has them eight or sixteen, a partial last group
// through a mask). Every width must give the one-sample curve's bits: at and
// next to the threshold and the amount, at both zeros, denormals, the float
// limits, infinities and not-a-number, in every lane position, with chunk
// lengths that leave partial groups, and without writing past the chunk.
TEST(ShapeLanes, EveryWidthGivesTheOneSampleCurve) {
  // Pulsewidth, EdgeCrush, Square3, Square4, Minimum, Maximum, EdgeCrush2,
  // PeakInv, Sqrt1, the second PeakInv, Sqrt2.
  const int levelShapes[] = {1, 2, 5, 6, 8, 9, 10, 14, 15, 26, 28};
  std::vector<int> widths = {4};
#ifdef TALVARA_WIDE_SHAPES
  for (int w : {8, 16}) {
    ShaperLanes::LimitWidth(w);
    if (ShaperLanes::Width() == w) widths.push_back(w);
  }
#endif
  constexpr float Guard = 12345.0f;
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  for (int n : {44, 48, 13, 3}) {
    TSampleRateInfo rate(1000 * n, n);
    for (int index : levelShapes) {
      for (float amount : {0.001f, 0.2f, 0.5f, 0.7f, 0.999f}) {
        auto probe = MakeShape(index, amount, rate);
        std::vector<float> values = {0.0f, -0.0f, 1e-40f, -1e-40f, FLT_MIN, -FLT_MIN, FLT_MAX, -FLT_MAX,
                                     inf,  -inf,  nan,    -nan,    1.0f,    -1.0f,    0.3f,    -0.65f};
        for (float edge : {probe->GetThreshold(), probe->GetAmount()})
          for (float e : {edge, std::nextafter(edge, 0.0f), std::nextafter(edge, 2.0f)}) {
            values.push_back(e);
            values.push_back(-e);
          }
        for (int w : widths) {
#ifdef TALVARA_WIDE_SHAPES
          ShaperLanes::LimitWidth(w);
#endif
          auto chunked = MakeShape(index, amount, rate);
          auto single = MakeShape(index, amount, rate);
          std::vector<float> chunk(static_cast<size_t>(n) + 16);
          for (size_t start = 0; start < values.size(); ++start) {
            std::fill(chunk.begin(), chunk.end(), Guard);
            for (int i = 0; i < n; ++i) chunk[i] = values[(start + i) % values.size()];
            chunked->ProcessChunk(chunk.data());
            for (int i = 0; i < n; ++i) {
              const float x = values[(start + i) % values.size()];
              // Where the one-sample path keeps its output on a zero input,
              // the curve's value there is the input itself.
              single->Output = x;
              single->Input = x;
              single->Process();
              // Not-a-number only as such: the compiler may turn the one-sample
              // path's product with the sign into a negation, which flips a
              // NaN's sign bit where the lanes' product keeps it.
              if (std::isnan(single->Output)) {
                ASSERT_TRUE(std::isnan(chunk[i])) << index << " a=" << amount << " in " << w << " lanes";
                continue;
              }
              ASSERT_EQ(std::bit_cast<uint32_t>(chunk[i]), std::bit_cast<uint32_t>(single->Output))
                  << Shapes::ShapeName(index) << " (" << index << ") a=" << amount << " x=" << x << " in " << w
                  << " lanes, chunk of " << n << ", sample " << i << ": " << chunk[i] << " against " << single->Output;
            }
            for (size_t i = n; i < chunk.size(); ++i) ASSERT_EQ(chunk[i], Guard) << index << " in " << w << " lanes";
          }
        }
      }
    }
  }
#ifdef TALVARA_WIDE_SHAPES
  ShaperLanes::LimitWidth(16);
#endif
}

TEST(ShapeProcess, ZeroInputKeepsOutputOnlyForSomeShapes) {
  const std::set<int> keeps = {2, 18, 19, 20, 21, 22, 23, 24, 25, Shapes::TestShapeIndex};
  for (int index : ShapeIndices()) {
    auto shape = MakeShape(index, 0.3f, Rate44k);
    shape->Output = 123.0f;
    shape->Input = 0;
    shape->Process();
    if (keeps.count(index)) {
      EXPECT_EQ(shape->Output, 123.0f) << index;
    } else {
      EXPECT_NE(shape->Output, 123.0f) << index;
    }
  }
}

TEST(SquareShapes, SideChangeResetsTheRippleCounter) {
  TSampleRateInfo rate(8000, 8);
  auto square = MakeShape(3, 0.5f, rate);
  float chunk[8] = {1, 1, 1, 0, 0, 1, 1, 1};
  // Phase step n * 0.01 with n restarting at each change of side.
  const double phase[8] = {0, 0.01, 0.03, 0.06, 0.07, 0.09, 0.10, 0.12};
  square->ProcessChunk(chunk);
  for (int i = 0; i < 8; ++i) {
    const double ripple = std::fabs(0.3 * std::sin(phase[i]));
    const double high = i == 3 || i == 4 ? ripple - 1 : 1 - ripple;
    EXPECT_NEAR(chunk[i], high, 1e-6) << i;
  }
}

TEST(SquareShapes, Square2StepsByConstantPhaseAndUsesStrictComparison) {
  TSampleRateInfo rate(8000, 8);
  auto square = MakeShape(4, 0.5f, rate);
  float chunk[8] = {1, 1, 0.5f, -0.7f, 0, 1, 1, 1};  // 0.5 is not above a = 0.5
  square->ProcessChunk(chunk);
  for (int i = 0; i < 8; ++i) {
    const double ripple = std::fabs(0.3 * std::sin(0.03 * i));
    const bool high = i != 2 && i != 4;
    EXPECT_NEAR(chunk[i], high ? 1 - ripple : ripple - 1, 1e-6) << i;
  }
}

// After millions of samples the ripple keeps moving: a plain float phase
// would stop advancing once 0.03 falls below half its spacing.
TEST(SquareShapes, RippleDoesNotFreezeInLongNotes) {
  for (int index : {3, 4}) {
    auto square = MakeShape(index, 0.001f, Rate44k);
    std::vector<float> chunk(Rate44k.ChunkSize);
    const int chunks = 20000000 / Rate44k.ChunkSize;
    for (int c = 0; c < chunks; ++c) {
      std::fill(chunk.begin(), chunk.end(), 1.0f);
      square->ProcessChunk(chunk.data());
    }
    std::set<float> distinct(chunk.begin(), chunk.end());
    EXPECT_GT(distinct.size(), chunk.size() / 2) << index;
    for (float y : chunk) {
      EXPECT_GE(y, 0.7f) << index;
      EXPECT_LE(y, 1.0f) << index;
    }
  }
}

TEST(SquareShapes, Square5SmoothsTowardsInvertedHeight) {
  auto square = MakeShape(16, 0.5f, Rate44k);
  // L = 2 log2(44 * 0.5), c = 0.25 (pi / 44 + 0.01); the target for x = 1 is c / L - 0.1 L.
  const double length = 2 * std::log2(22.0);
  const double target = 0.25 * (3.14159265358979 / 44 + 0.01) / length - 0.1 * length;
  const float in[4] = {1, 0, 1, -1};
  float out[4];
  for (int i = 0; i < 4; ++i) {
    square->Input = in[i];
    square->Process();
    out[i] = square->Output;
  }
  EXPECT_NEAR(out[0], 0.5 * target, 1e-5);
  EXPECT_EQ(out[1], 0.0f);                   // zero passes and leaves the memory alone
  EXPECT_NEAR(out[2], 0.75 * target, 1e-5);  // (target + target / 2) / 2
  EXPECT_NEAR(out[3], 0.5 * (-target + 0.75 * target), 1e-5);

  std::vector<float> chunk(Rate44k.ChunkSize);
  for (int c = 0; c < 4; ++c) {
    std::fill(chunk.begin(), chunk.end(), 1.0f);
    square->ProcessChunk(chunk.data());
  }
  EXPECT_NEAR(chunk.back(), target, 1e-5);
  EXPECT_LT(chunk.back(), -0.85f);  // positive input, negative square of height about 0.1 L
}

TEST(RandomShapes, DrawFromTheSharedGenerator) {
  TSampleRateInfo rate(4000, 4);
  auto random1 = MakeShape(11, 0.4f, rate);
  auto random2 = MakeShape(12, 0.4f, rate);
  auto draw = [](uint32_t& state) {
    state = state * 134775813u + 1u;
    return 2.0 * (state / 4294967296.0) - 1.0;
  };

  Random::Seed(12345);
  uint32_t state = 12345;
  float a[4] = {0.5f, -0.5f, 0.0f, 2.0f};
  random1->ProcessChunk(a);
  const float in1[4] = {0.5f, -0.5f, 0.0f, 2.0f};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(a[i], in1[i] + draw(state) * 0.4, 1e-6) << i;

  // Random2 only moves samples above the amount: to +-a plus up to 0.1 of noise.
  Random::Seed(777);
  state = 777;
  float b[4] = {0.9f, 0.1f, -0.6f, -0.2f};
  random2->ProcessChunk(b);
  EXPECT_NEAR(b[0], 0.4 + 0.1 * draw(state), 1e-6);
  EXPECT_EQ(b[1], 0.1f);
  EXPECT_NEAR(b[2], -0.4 + 0.1 * draw(state), 1e-6);
  EXPECT_EQ(b[3], -0.2f);
}

TEST(TestShape, SilencesChunkAndRemembersLastNonZeroInput) {
  TSampleRateInfo rate(4000, 4);
  auto test = MakeShape(Shapes::TestShapeIndex, 0.5f, rate);
  float chunk[4] = {0.5f, -0.25f, 0.0f, 0.0f};
  test->ProcessChunk(chunk);
  for (float y : chunk) EXPECT_EQ(y, 0.0f);
  EXPECT_EQ(test->GetLastSign(), -1);
  EXPECT_FLOAT_EQ(test->GetLastMagnitude(), 0.25f);

  test->Output = 7.0f;
  test->Input = 0.75f;
  test->Process();
  EXPECT_EQ(test->Output, 7.0f);
  EXPECT_EQ(test->GetLastSign(), 1);
  EXPECT_FLOAT_EQ(test->GetLastMagnitude(), 0.75f);
}
