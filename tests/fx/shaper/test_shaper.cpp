// The shaper base (amount, threshold, shape index), the shape list and the
// switchable shaper of the voices.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "fx/shaper/DSPShaperCatalogue.h"
#include "fx/shaper/DSPShaperMulti.h"

namespace {

// Takes its chunk by value, so the caller's input stays unchanged for comparison. ProcessChunk
// receives only a pointer, so the vector must be as long as the ChunkSize of the shaper's rate.
std::vector<float> Shaped(TDSPShaper& shaper, std::vector<float> chunk) {
  shaper.ProcessChunk(chunk.data());
  return chunk;
}

std::vector<float> Constant(const TSampleRateInfo& rate, float x) { return std::vector<float>(rate.ChunkSize, x); }

}  // namespace

TEST(ShaperAmount, ClampsAndDerivesThreshold) {
  struct Case {
    float x, amount, threshold;
  };
  // The amount is held within 0.001 to 0.999 and the threshold is twice its distance from 0.5, but
  // at least 0.001: 0.75 gives 0.5, while 0.4999 would give 0.0002 and is raised. That floor keeps
  // the inverse finite, at most about 1000. Not-a-number ends at the lower limit.
  const Case cases[] = {
      {0.5f, 0.5f, 0.001f},    // middle of the range
      {0.0f, 0.001f, 0.998f},  // 1 - 2 * 0.001
      {1.0f, 0.999f, 0.998f},  // 2 * (0.999 - 0.5)
                               // clang-format off
      {-3.0f, 0.001f, 0.998f},
      {7.0f, 0.999f, 0.998f},
      {0.75f, 0.75f, 0.5f},
      {0.25f, 0.25f, 0.5f},
      {0.4999f, 0.4999f, 0.001f},
      {std::numeric_limits<float>::quiet_NaN(), 0.001f, 0.998f},
                               // clang-format on
  };
  for (const Case& c : cases) {
    TDSPMultiShaper1 s;
    s.SetShapeAmount(c.x);
    EXPECT_FLOAT_EQ(s.GetAmount(), c.amount) << c.x;
    EXPECT_NEAR(s.GetThreshold(), c.threshold, 1e-6) << c.x;
    // The expected values derive from the shaper's own threshold, so its rounding error, tolerated
    // above, is not counted again here.
    EXPECT_FLOAT_EQ(s.GetInverseThreshold(), 1.0f / s.GetThreshold()) << c.x;
    EXPECT_FLOAT_EQ(s.GetScale(), 100.0f / s.GetThreshold()) << c.x;
    EXPECT_FLOAT_EQ(s.GetFine(), s.GetThreshold() * 0.0025f) << c.x;
  }
}

// The derived values exist only once an amount has been set; until then the inverse is a stored
// zero, not a division by the zero threshold.
TEST(ShaperAmount, FreshShaperIsAllZero) {
  TDSPMultiShaper1 s;
  EXPECT_EQ(s.GetAmount(), 0.0f);
  EXPECT_EQ(s.GetThreshold(), 0.0f);
  EXPECT_EQ(s.GetInverseThreshold(), 0.0f);
  EXPECT_EQ(s.GetShapeIndex(), 0);
}

TEST(ShaperType, RoundsToEvenAndClampsIndex) {
  // clang-format off
  struct Case { float x; int index; };
  // Ties go to the even neighbour, so 2.5 falls to 2 and 3.5 rises to 4. 1e30 does not fit an int,
  // so the limit has to apply before the conversion.
  const Case cases[] = {{2.4f, 2}, {2.5f, 2}, {3.5f, 4}, {-1.0f, 0}, {70.0f, 50}, {49.6f, 50},
                        {1e30f, 50}, {std::numeric_limits<float>::quiet_NaN(), 0}};
  // clang-format on
  for (const Case& c : cases) {
    TDSPMultiShaper1 s;
    s.SetShapeType(7.0f);  // something else first, so every case is a change
    s.SetShapeType(c.x);
    EXPECT_EQ(s.GetShapeIndex(), c.index) << c.x;
    // The setting keeps the raw value, 70 where the index is 50. Not-a-number is unequal even to
    // itself, so that case cannot be compared this way.
    if (!std::isnan(c.x)) {
      EXPECT_EQ(s.GetShapeSetting(), c.x);
    }
  }
  TDSPMultiShaper1 s;
  float ref = 9.0f;
  s.SetShapeTypeRef(ref);
  EXPECT_EQ(s.GetShapeIndex(), 9);
}

TEST(ShapeList, NamesInListOrder) {
  const char* names[Shapes::Count] = {
      "Shape Off", "Pulsewidth", "EdgeCrush", "Square",  "Square2", "Square3", "Square4", "Quantize", "Minimum",
      "Maximum",   "EdgeCrush2", "Random",    "Random2", "Random3", "PeakInv", "Sqrt1",   "Square5",  "Exp1",
      "Ln1",       "Ln2",        "Ln3",       "Ln4",     "Tan1",    "Cotan1",  "Power1",  "Sin1",     "PeakInv",
      "Exp2",      "Sqrt2",      "",          "Fuzz",    "Fuzz2",   "Fuzz3",   "Fuzz4",   "Fuzz5"};
  for (int i = 0; i < Shapes::Count; ++i) EXPECT_STREQ(Shapes::ShapeName(i), names[i]) << i;
  // Index 50 can be created as a shape, yet has no name in the list.
  for (int i : {-1, 35, 49, 50, 1000}) EXPECT_STREQ(Shapes::ShapeName(i), "") << i;
}

TEST(ShapeList, ClassesExistExceptForTheGaps) {
  for (int i = -1; i <= 52; ++i) {
    // Having a name does not imply having a class: 13 is listed as Random3 but yields null.
    const bool hasClass = (i >= 0 && i < Shapes::Count && i != 13 && i != 29) || i == 50;
    EXPECT_EQ(Shapes::CreateShape(i) != nullptr, hasClass) << i;
  }
}

class MultiShaperTest : public ::testing::Test {
 protected:
  // The shaper holds this object's address, not a copy. Declared before Multi, it is destroyed
  // after it.
  TSampleRateInfo Rate{8000, 8};
  TDSPMultiShaper1 Multi;
  void SetUp() override { Multi.SetRateInfo(Rate); }
};

TEST_F(MultiShaperTest, StartsAsIdentity) {
  const std::vector<float> in = {0.5f, -2.0f, 0.0f, 1e-3f, 3.0f, -0.1f, 1.0f, -1.0f};
  EXPECT_EQ(Shaped(Multi, in), in);
}

TEST_F(MultiShaperTest, IndicesWithoutClassKeepTheCurrentShape) {
  Multi.SetShapeAmount(0.25f);
  Multi.SetShapeType(15);  // Sqrt1: 0.5 -> 0.25 + 0.5
  const TDSPShaper* sqrt1 = &Multi.Inner();
  EXPECT_FLOAT_EQ(Shaped(Multi, Constant(Rate, 0.5f))[0], 0.75f);
  // A gap changes the reported index only; the shape selected last goes on processing, so index
  // and inner shape may disagree.
  for (float gap : {13.0f, 29.0f, 35.0f, 42.0f, 49.0f}) {
    Multi.SetShapeType(gap);
    EXPECT_EQ(Multi.GetShapeIndex(), static_cast<int>(gap));
    EXPECT_EQ(&Multi.Inner(), sqrt1) << gap;
    EXPECT_FLOAT_EQ(Shaped(Multi, Constant(Rate, 0.5f))[0], 0.75f) << gap;
  }
  Multi.SetShapeType(Shapes::TestShapeIndex);
  EXPECT_EQ(Shaped(Multi, Constant(Rate, 0.5f)), Constant(Rate, 0.0f));
}

// An amount set before the selection must be handed to the newly built shape, and a later one
// forwarded to the existing shape. Minimum shows both, as it limits the magnitude to the amount
// and keeps the sign: -0.5 becomes -0.2.
TEST_F(MultiShaperTest, AmountReachesInnerShapeBeforeAndAfterSelection) {
  Multi.SetShapeAmount(0.3f);
  Multi.SetShapeType(8);  // Minimum
  EXPECT_FLOAT_EQ(Multi.Inner().GetAmount(), 0.3f);
  EXPECT_FLOAT_EQ(Shaped(Multi, Constant(Rate, 0.5f))[0], 0.3f);
  Multi.SetShapeAmount(0.2f);
  EXPECT_FLOAT_EQ(Multi.Inner().GetAmount(), 0.2f);
  EXPECT_FLOAT_EQ(Multi.Inner().GetThreshold(), Multi.GetThreshold());
  EXPECT_FLOAT_EQ(Shaped(Multi, Constant(Rate, -0.5f))[0], -0.2f);
}

TEST_F(MultiShaperTest, NewSelectionStartsWithFreshStateSameIndexKeepsIt) {
  TDSPMultiShaper1 twin;  // never disturbed: the reference for kept state
  twin.SetRateInfo(Rate);
  for (TDSPMultiShaper1* s : {&Multi, &twin}) {
    s->SetShapeAmount(0.5f);
    s->SetShapeType(16);  // Square5 remembers its last output
  }
  // Square5 averages each new target with its last output, so the first sample after a fresh start
  // is half the target. After this chunk of eight, the next sample is already at 511/512 of it,
  // which tells kept state from fresh.
  const float fresh = Shaped(Multi, Constant(Rate, 1.0f))[0];
  Shaped(twin, Constant(Rate, 1.0f));

  const TDSPShaper* before = &Multi.Inner();
  Multi.SetShapeType(16.2f);  // rounds to the same index: no rebuild
  // An equal address alone would not rule out a rebuild in the same storage; the comparison with
  // the twin's output below does.
  EXPECT_EQ(&Multi.Inner(), before);
  const float kept = Shaped(Multi, Constant(Rate, 1.0f))[0];
  EXPECT_EQ(kept, Shaped(twin, Constant(Rate, 1.0f))[0]);
  EXPECT_NE(kept, fresh);

  Multi.SetShapeType(8);
  Multi.SetShapeType(16);
  EXPECT_EQ(Shaped(Multi, Constant(Rate, 1.0f))[0], fresh);

  // Fills the memory again, so that the reset has something to clear.
  Shaped(Multi, Constant(Rate, 1.0f));
  Multi.Reset();  // a reset reaches the inner shape's memory too
  EXPECT_EQ(Shaped(Multi, Constant(Rate, 1.0f))[0], fresh);
}

TEST_F(MultiShaperTest, InnerShapeFollowsRateChanges) {
  Multi.SetShapeAmount(0.5f);
  Multi.SetShapeType(16);  // Square5 derives its height from samples per millisecond
  EXPECT_EQ(Multi.Inner().RateInfo, Multi.RateInfo);

  TSampleRateInfo fast(48000, 48);
  Multi.SetRateInfo(fast);
  EXPECT_EQ(Multi.Inner().RateInfo, &fast);
  std::vector<float> chunk(fast.ChunkSize);
  // 144 samples halve the remaining distance each time, so the last one has settled on the target.
  for (int i = 0; i < 3; ++i) chunk = Shaped(Multi, Constant(fast, 1.0f));
  // 24 is 48 samples per millisecond times the amount 0.5. The target is then about -0.915; with
  // the old 8 samples it would be about -0.375, so a stale rate fails.
  const double length = 2 * std::log2(24.0);
  EXPECT_NEAR(chunk.back(), 0.25 * (3.14159265 / 48 + 0.01) / length - 0.1 * length, 1e-5);
}

TEST_F(MultiShaperTest, SingleSamplePathGoesThroughInnerShape) {
  Multi.SetShapeAmount(0.3f);
  Multi.SetShapeType(9);  // Maximum: 0 -> -0.3
  Multi.Input = 0.0f;
  Multi.Process();
  EXPECT_FLOAT_EQ(Multi.Output, -0.3f);

  Multi.SetShapeType(18);  // Ln1 leaves its output alone for a zero input
  Multi.Input = 0.5f;
  Multi.Process();
  const float ln = Multi.Output;
  EXPECT_NEAR(ln, std::log(0.5) * 0.3, 1e-6);
  // With a zero input the wrapper must still show the previous result, about -0.208, rather than
  // zero or a stale value from Maximum.
  Multi.Input = 0.0f;
  Multi.Process();
  EXPECT_EQ(Multi.Output, ln);
}
