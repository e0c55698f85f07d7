#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "synth/voice/DSPDiatonicTune1.h"

namespace {

float Tune(TDSPDiatonicTune1& tune, float note) {
  tune.Input = note;
  tune.Process();
  return tune.Output;
}

}  // namespace

TEST(ScaleStepOffset, WalksDegreesOfTheMajorScale) {
  struct Case {
    int key, steps, note, offset;
  };
  const Case cases[] = {
      // clang-format off
      {0, 0, 60, 0},
      {0, 2, 60, 4},     // C -> E
      {0, -1, 60, -1},   // C -> B
      {0, 1, 64, 1},     // E -> F, a half step inside the scale
      {0, 1, 61, 1},     // C# is outside C major: D is its next degree
      {0, -1, 61, -1},   // and C the one below
      {0, 7, 60, 12},    // a full octave of degrees
      {0, -7, 60, -12},
      {0, 7, 61, 11},    // from outside the scale seven degrees reach C above
      {0, 9, 60, 16},    // octave plus two degrees
      {0, -15, 62, -26}, // D down two octaves and one degree to C
      {0, 70, 60, 120},
      {1, 1, 65, 1},     // G major: F -> F#
      {1, 1, 66, 1},     // F# -> G
      {-1, 1, 69, 1},    // F major: A -> B-flat
      {-6, 1, 66, 2},    // G-flat major: G-flat -> A-flat
      {0, 2, -1, 3},     // negative notes use the non-negative pitch class (B -> D)
      // clang-format on
  };
  for (const Case& c : cases)
    EXPECT_EQ(TDSPDiatonicTune1::ScaleStepOffset(c.key, c.steps, c.note), c.offset)
        << "key " << c.key << " steps " << c.steps << " note " << c.note;
}

TEST(KeySignatures, RootsScalesAndNames) {
  struct Case {
    int key, root;
    const char* name;
  };
  const Case cases[] = {
      // clang-format off
      {0, 0, "C"},        {1, 7, "G"},        {2, 2, "D"},        {3, 9, "A"},
      {4, 4, "E"},        {5, 11, "B"},       {6, 6, "F-Sharp"},  {7, 1, "C-Sharp"},
      {-1, 5, "F"},       {-2, 10, "B-Flat"}, {-3, 3, "E-Flat"},  {-4, 8, "A-Flat"},
      {-5, 1, "D-Flat"},  {-6, 6, "G-Flat"},  {-7, 11, "C-Flat"}, {8, 0, "Unknown"},
      {-8, 0, "Unknown"}, {100, 0, "Unknown"},
      // clang-format on
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TDSPDiatonicTune1::KeyRoot(c.key), c.root) << c.key;
    EXPECT_STREQ(TDSPDiatonicTune1::KeySignatureName(c.key), c.name) << c.key;
  }
  // Each key's scale: its root and the six degrees above, no other pitch class.
  const int major[] = {0, 2, 4, 5, 7, 9, 11};
  for (int key = -7; key <= 7; ++key) {
    int members = 0;
    for (int pc = 0; pc < 12; ++pc) members += TDSPDiatonicTune1::InMajorScale(60 + pc, key);
    EXPECT_EQ(members, 7) << key;
    for (int interval : major)
      EXPECT_TRUE(TDSPDiatonicTune1::InMajorScale(TDSPDiatonicTune1::KeyRoot(key) + interval - 24, key)) << key;
  }
}

TEST(DiatonicTune, PlainTransposePlusFine) {
  TDSPDiatonicTune1 tune;
  tune.SetTranspose(2);
  tune.SetFineOffset(0.5f);
  EXPECT_FLOAT_EQ(Tune(tune, 60), 62.5f);
  tune.SetKeySignature(3);  // ignored until diatonic
  EXPECT_FLOAT_EQ(Tune(tune, 61), 63.5f);
}

TEST(DiatonicTune, DiatonicMovesByScaleDegrees) {
  TDSPDiatonicTune1 tune;
  tune.SetDiatonic(1);
  ASSERT_TRUE(tune.IsDiatonic());
  tune.SetTranspose(2);
  EXPECT_FLOAT_EQ(Tune(tune, 60), 64);
  tune.SetTranspose(-1);
  EXPECT_FLOAT_EQ(Tune(tune, 60), 59);

  // The fractional part of the note and the fine offset ride along;
  // the transpose rounds to whole degrees.
  tune.SetTranspose(1.4f);
  tune.SetFineOffset(0.25f);
  EXPECT_FLOAT_EQ(Tune(tune, 60.3f), 62.55f);

  tune.SetKeySignature(-2);  // B-flat major: from B-flat two degrees up is D
  tune.SetTranspose(2);
  tune.SetFineOffset(0);
  EXPECT_FLOAT_EQ(Tune(tune, 58), 62);

  tune.SetDiatonic(0);
  EXPECT_FLOAT_EQ(Tune(tune, 58), 60);
  tune.SetDiatonic(-1);
  EXPECT_FALSE(tune.IsDiatonic());
}

TEST(DiatonicTune, SettersClampAndAcceptReferenceForms) {
  TDSPDiatonicTune1 tune;
  tune.SetKeySignature(9);
  EXPECT_EQ(tune.GetKeySignature(), 7);
  EXPECT_STREQ(TDSPDiatonicTune1::KeySignatureName(tune.GetKeySignature()), "C-Sharp");
  tune.SetKeySignature(-20);
  EXPECT_EQ(tune.GetKeySignature(), -7);
  tune.SetKeySignature(2.5f);  // ties to even
  EXPECT_EQ(tune.GetKeySignature(), 2);
  tune.SetKeySignature(std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(tune.GetKeySignature(), -7);

  const float five = 5;
  tune.SetKeySignatureRef(five);
  EXPECT_EQ(tune.GetKeySignature(), 5);
  tune.SetTransposePtr(&five);
  EXPECT_EQ(tune.GetTranspose(), 5);
  tune.SetTransposePtr(nullptr);
  EXPECT_EQ(tune.GetTranspose(), 5);
  tune.SetFineOffsetRef(five);
  EXPECT_EQ(tune.GetFineOffset(), 5);
  tune.SetDiatonicPtr(&five);
  EXPECT_TRUE(tune.IsDiatonic());
}

TEST(DiatonicTune, HugeTransposeStaysFinite) {
  TDSPDiatonicTune1 tune;
  tune.SetDiatonic(1);
  tune.SetTranspose(1e30f);
  EXPECT_TRUE(std::isfinite(Tune(tune, 60)));
}
