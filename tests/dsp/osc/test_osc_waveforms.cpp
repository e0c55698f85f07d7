// Rules of individual waveforms, the names of the list and the helpers they share.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "dsp/DSPMath.h"
#include "dsp/osc/DSPFormulaOscillator.h"
#include "dsp/osc/DSPOscillator.h"
#include "dsp/osc/DSPTableOscillator.h"
#include "dsp/osc/DSPWaveforms.h"
#include "dsp/osc/WaveNoise.h"
#include "dsp/osc/WaveRotation.h"
#include "dsp/osc/WaveShapedTables.h"
#include "dsp/osc/WaveTables.h"

namespace {

// Positions in the list that Waveforms::Create and Waveforms::Name index, so the values must
// follow the order of that list. The enum is unscoped because the tests pass these straight on as
// int.
enum : int {
  XSaw = 2,
  Triangle = 3,
  Square = 5,
  Mixed = 13,
  SqrtTan = 24,
  Noise = 28,
  Gaussian = 29,
  PNoise1 = 31,
  Impulse2 = 33,
  Impulse = 34,
  HalfSin = 35,
  Sine2 = 36,
  HalfWave = 37,
  PNoise2 = 42,
  Noise4 = 43,
  Noise5 = 44,
  Sine3 = 46,
  Cosine2 = 47,
  SmoothSqr2 = 74,
  SmoothSqr3 = 75,
  SmoothSqr4 = 76,
  SmRND1 = 85,
};

// The static record lives until the program ends, so an oscillator that keeps a pointer to it
// never outlives it. 44 is 44100 / 1000 rounded down, the chunk length that RenderChunks relies
// on.
TSampleRateInfo& Rate44() {
  static TSampleRateInfo info(44100, 44);
  return info;
}

std::unique_ptr<TDSPBaseOscillator> Make(int index) {
  auto osc = Waveforms::Create(index);
  osc->SetRateInfo(Rate44());
  return osc;
}

// Value of Process at a given cycle fraction of the default phase range.
float ValueAt(TDSPBaseOscillator& osc, float phase) {
  osc.Phase = phase;
  osc.Process();
  return osc.Output;
}

// The cast is unchecked: pass only oscillators whose class derives from TDSPTableOscillator. The
// pointer belongs to the oscillator's table and is not to be freed here.
const float* TableOf(TDSPBaseOscillator& osc) { return static_cast<TDSPTableOscillator&>(osc).TableData(); }

// Steps by a fixed 44 samples, so the oscillator must run on Rate44. Phase and generator state
// carry over, so the chunks join into one signal and a second call continues where the first
// ended.
std::vector<float> RenderChunks(TDSPBaseOscillator& osc, int chunks) {
  std::vector<float> out(static_cast<size_t>(chunks) * 44);
  for (int c = 0; c < chunks; ++c) osc.ProcessChunk(out.data() + c * 44);
  return out;
}

}  // namespace

TEST(WaveformNames, ListEndsAndGapsShowEmpty) {
  EXPECT_STREQ(Waveforms::Name(0), "Saw");
  EXPECT_STREQ(Waveforms::Name(38), "Saw AA");
  EXPECT_STREQ(Waveforms::Name(92), "SmRND8");
  for (int i : {-1, 93, 127, 1000}) EXPECT_STREQ(Waveforms::Name(i), "") << i;
  std::set<std::string> names;
  for (int i = 0; i < Waveforms::Count; ++i) {
    const std::string name = Waveforms::Name(i);
    EXPECT_FALSE(name.empty()) << i;
    EXPECT_LE(name.size(), 20u) << i;  // display texts are cut at 20 characters
    names.insert(name);
  }
  // The set drops duplicates, so equal sizes mean that no two waveforms share a name and a lookup
  // by name is unambiguous.
  EXPECT_EQ(names.size(), size_t(Waveforms::Count));
}

TEST(FractionHelpers, MatchTheRoundingDefinitions) {
  const float values[] = {0.0f,  0.25f, 1.0f,  2.0f,  3.0f,  47.999f,     48.0f,     95.5f,
                          96.0f, -0.3f, -1.0f, -2.0f, -2.5f, 1e7f + 1.0f, 123456.78f};
  for (float x : values) {
    EXPECT_EQ(PhaseFracPart(x), FracPart(x)) << x;
    const double r = std::nearbyint(double(x));
    // Ties round to even: 95.5 gives r = 96, which lies above x, so the result is 95.5 - 95 = 0.5.
    // For -0.3, r is 0 and the result is -0.3 + 1 = 0.7. A whole number gives 0 here, whereas
    // FracPart gives 1 for an odd one such as 3.
    const float expected = static_cast<float>(x >= r ? x - r : x - (r - 1));
    EXPECT_EQ(CycleFraction(x), expected) << x;
  }
}

TEST(SmoothTable, EachStepSeesThePreviousOne) {
  float t[3] = {1, 0, 0};
  SmoothTable(t, 3, 1);
  // The expected values match mixing neighbours 0.9 to 0.1, pair by pair and in place. Pair 0-1
  // gives 0.9 and 0.1, pair 1-2 gives 0.09 and 0.01, and the closing pair 2-0 gives 0.099 and
  // 0.811. Mixing from an untouched copy would give other numbers.
  EXPECT_NEAR(t[0], 0.811f, 1e-6f);
  EXPECT_NEAR(t[1], 0.09f, 1e-6f);
  EXPECT_NEAR(t[2], 0.099f, 1e-6f);
  EXPECT_NEAR(t[0] + t[1] + t[2], 1.0f, 1e-6f);  // the sum is kept
}

TEST(FormulaWaveforms, SquareAndTriangleAtTheirTurningPoints) {
  struct Case {
    int index;
    float fraction;
    float expected;
  };
  // For Mixed, e counts eighths of a cycle. At e = 5 the value is 3 × 5 × 0.1 = 1.5, while just
  // before, at 4.99, it is 0.5 × (4 - 4.99) × 0.1, about -0.05, so the two cases bracket the jump.
  const Case cases[] = {
      // clang-format off
      {Square, 0.0f, 1}, {Square, 0.25f, 1}, {Square, 0.4999f, 1}, {Square, 0.5f, -1}, {Square, 0.999f, -1},
      {Triangle, 0.5f, 1}, {Triangle, 0.0f, -1}, {Triangle, 1.0f, -1}, {Triangle, 0.25f, 0},
      // "Mixed" jumps to 3e × 0.1 over the sixth eighth of its cycle.
      {Mixed, 5.0f / 8, 1.5f}, {Mixed, 5.5f / 8, 1.65f}, {Mixed, 4.99f / 8, 0.5f * (4 - 4.99f) * 0.1f},
      // clang-format on
  };
  for (const Case& c : cases) {
    auto osc = Make(c.index);
    // 49 is odd, so a whole cycle of 1.0 lands where FracPart gives 1.
    EXPECT_NEAR(ValueAt(*osc, 48.0f + c.fraction), c.expected, 2e-3f) << c.index << " @ " << c.fraction;
  }
}

TEST(FormulaWaveforms, XSawChunkScalesOnlyTheFraction) {
  auto osc = Make(XSaw);
  osc->SetAmplitude(0.5f);
  // With no increment the phase stands still, so the first sample belongs to exactly the fraction
  // set below.
  osc->Increment = 0;
  float chunk[44];
  for (float f : {0.25f, 0.75f}) {
    osc->Phase = 48.0f + f;
    osc->ProcessChunk(chunk);
    // At f = 0.75 this gives 1 - 2 × 0.5 × 0.75 = 0.25. Scaling the whole output would give 0.5 ×
    // (1 - 1.5) = -0.25, so this fraction tells the two apart; at 0.25 both give 0.25.
    const float expected = f >= 0.5f ? 1.0f - 2.0f * 0.5f * f : 2.0f * 0.5f * f;
    EXPECT_FLOAT_EQ(chunk[0], expected) << f;
  }
}

TEST(TableWaveforms, SineTablesCarryTheirStoredScale) {
  auto sine = Make(Sine2);
  // Point 64 of 256 is a quarter cycle, the crest of the sine. The crest is slightly above 2,
  // because the stored scale divides 32767 by 16383 and not by half of 32767.
  EXPECT_NEAR(TableOf(*sine)[64], 32767.0f / 16383.0f, 1e-6f);
  EXPECT_NEAR(TableOf(*sine)[64], 2.000061f, 1e-6f);
  auto half = Make(HalfSin);
  for (int i = 129; i < 256; ++i) ASSERT_EQ(TableOf(*half)[i], 0.0f) << i;
  EXPECT_NEAR(TableOf(*half)[64], 2.000061f, 1e-6f);
  // "1/2 Wave": a compressed sine's positive half twice, then silence.
  auto blank = Make(HalfWave);
  const float* t = TableOf(*blank);
  // Each positive half is squeezed into 64 points, so its crest sits at 32 instead of 64.
  EXPECT_NEAR(t[32], 2.000061f, 1e-6f);
  for (int k = 0; k < 64; ++k) ASSERT_EQ(t[64 + k], t[k]) << k;
  for (int i = 128; i < 256; ++i) ASSERT_EQ(t[i], 0.0f) << i;
}

TEST(TableWaveforms, ImpulseSumsPeakAtTheCycleStart) {
  for (int index : {Impulse2, Impulse}) {
    auto osc = Make(index);
    const float* t = TableOf(*osc);
    EXPECT_NEAR(t[0], 2.0f, 1e-3f) << index;  // 20 × 0.1 and 10 × 0.2
    // The strict comparison makes point 0 the sole maximum; a table that repeats within its cycle
    // would fail.
    for (int i = 1; i < 256; ++i) ASSERT_LT(t[i], t[0]) << index << " " << i;
  }
}

TEST(TableWaveforms, SmoothSquare3And4AreTheSameTable) {
  auto a = Make(SmoothSqr3), b = Make(SmoothSqr4), fewer = Make(SmoothSqr2);
  EXPECT_EQ(0, std::memcmp(TableOf(*a), TableOf(*b), 256 * sizeof(float)));
  // A third table serves as the control: without it, the equality above would also hold if all
  // smooth squares came out the same.
  EXPECT_NE(0, std::memcmp(TableOf(*a), TableOf(*fewer), 256 * sizeof(float)));
}

TEST(TableWaveforms, NoiseTablesAreCutFromTheSharedTable) {
  auto p = Make(PNoise2);
  EXPECT_EQ(p->TableSize, 512);
  EXPECT_EQ(p->WrapAt, 512.0f);
  EXPECT_EQ(0, std::memcmp(TableOf(*p), ConstantBuffers::Noise + 52, 512 * sizeof(float)));
  auto s = Make(SmRND1);
  // SmoothTable works in place, so the first 256 shared values are copied first; smoothing the
  // shared noise itself would alter it for its other users.
  std::vector<float> expected(ConstantBuffers::Noise, ConstantBuffers::Noise + 256);
  SmoothTable(expected.data(), 256, 2);
  EXPECT_EQ(0, std::memcmp(TableOf(*s), expected.data(), 256 * sizeof(float)));
}

TEST(RotationWaveforms, SilentUntilResetThenRotateAtThePitch) {
  for (int index : {Sine3, Cosine2}) {
    auto osc = Make(index);
    osc->SetAmplitude(0.8f);
    osc->SetPitch(69);
    // Before ResetPhase the rotation has no seed, and turning a zero state gives exact zeros
    // whatever the pitch.
    for (float v : RenderChunks(*osc, 2)) ASSERT_EQ(v, 0.0f) << index;
    osc->ResetPhase();
    const std::vector<float> out = RenderChunks(*osc, 100);
    const float k = static_cast<float>(2.0 * std::sin(M_PI * osc->Increment));
    EXPECT_FLOAT_EQ(out[0], index == Sine3 ? 0.5f * 0.8f : 0.5f * k * 0.8f) << index;
    // A steady sinusoid: count sign changes over 4400 samples at 440 Hz.
    int crossings = 0;
    // Zero counts as positive, so a sample of exactly 0 cannot add a crossing of its own. 4400
    // samples last just under 0.1 s, hence about 88 changes, with 2 allowed for where the run
    // starts and ends.
    for (size_t i = 1; i < out.size(); ++i) crossings += (out[i - 1] < 0) != (out[i] < 0);
    EXPECT_NEAR(crossings, 2 * 440 * 0.1, 2) << index;
  }
}

TEST(RotationWaveforms, SetFrequencyKeepsTheOldStep) {
  auto osc = Make(Sine3);
  osc->SetPitch(69);
  osc->ResetPhase();
  const std::vector<float> before = RenderChunks(*osc, 10);
  osc->SetFrequency(1000);
  osc->ResetPhase();
  // Resetting returns to the same seed, so exact equality shows that the step still comes from
  // note 69; a step for 1000 Hz would part from it within the first samples.
  EXPECT_EQ(RenderChunks(*osc, 10), before);
}

// Pitch moved every millisecond around half the sample rate (a vibrato on a
// note pushed up by envelopes or modulation), and a pitch held there. The
// level must stay bounded and return to the seeded 0.5 once the pitch is
// back in the keyboard range.
TEST(RotationWaveforms, PitchNearHalfTheRateKeepsTheLevelBounded) {
  struct Case {
    float centre, depth;
  };
  const float nyquist = FrequencyToNote(22050);
  // 22050 Hz is about note 136.8. The first case swings across it between 134 and 140, the second
  // spends most of its time above it, between 134 and 146, and the third stays on it.
  const Case cases[] = {{137, 3}, {140, 6}, {nyquist, 0}};
  for (int index : {Sine3, Cosine2}) {
    for (const Case& c : cases) {
      auto osc = Make(index);
      osc->SetPitch(c.centre);
      osc->ResetPhase();
      std::vector<float> chunk(44);
      float peak = 0;
      for (int ms = 0; ms < 40000; ++ms) {
        // A 5 Hz vibrato over 40000 steps makes 200 swings, enough for a small gain in level per
        // swing to build up and show.
        osc->SetPitch(c.centre + c.depth * std::sin(6.2831853f * 5 * ms / 1000.0f));
        osc->ProcessChunk(chunk.data());
        // std::max would ignore a NaN here, so anything not finite is turned into infinity, which
        // then stays the peak.
        for (float v : chunk) peak = std::isfinite(v) ? std::max(peak, std::fabs(v)) : INFINITY;
      }
      EXPECT_LT(peak, 20.0f) << index << " around note " << c.centre;
      // No ResetPhase follows, so the level has to recover by itself, and with the peak taken from
      // the very next sample no settling time is granted.
      osc->SetPitch(60);
      peak = 0;
      for (float v : RenderChunks(*osc, 50)) peak = std::isfinite(v) ? std::max(peak, std::fabs(v)) : INFINITY;
      EXPECT_NEAR(peak, 0.5f, 0.01f) << index << " after note " << c.centre;
    }
  }
}

TEST(NoiseWaveforms, DrawFromTheSeededProcessGenerator) {
  for (int index : {Noise, Gaussian, PNoise1, Noise4, Noise5}) {
    // Both instances exist before the first seeding, so draws made during construction cannot
    // shift either of the compared sequences.
    auto a = Make(index), b = Make(index);
    a->SetPitch(60);
    b->SetPitch(60);
    Random::Seed(4242);
    const std::vector<float> first = RenderChunks(*a, 20);
    Random::Seed(4242);
    const std::vector<float> again = RenderChunks(*b, 20);
    EXPECT_EQ(first, again) << index;
    Random::Seed(99);
    EXPECT_NE(RenderChunks(*a, 20), first) << index;
  }
}

TEST(NoiseWaveforms, RangesOfTheDraws) {
  Random::Seed(7);
  // reach: how close to the lower bound 22000 draws must come.
  struct Case {
    int index;
    float lo, hi, reach;
  };
  // The reach differs because extremes are rarer for Gaussian: it only has to get below -0.4,
  // while Noise must get below -0.99 and Noise5 below 0.01.
  const Case cases[] = {{Noise, -1, 1, 0.01f}, {Gaussian, -1, 1, 0.6f}, {Noise5, 0, 1, 0.01f}};
  for (const Case& c : cases) {
    auto osc = Make(c.index);
    float lo = 1e9f, hi = -1e9f;
    for (float v : RenderChunks(*osc, 500)) lo = std::min(lo, v), hi = std::max(hi, v);
    EXPECT_GE(lo, c.lo) << c.index;  // "Noise5" never goes negative
    // Float rounding of draws just below 1 may land on the upper bound itself.
    EXPECT_LE(hi, c.hi) << c.index;
    EXPECT_LT(lo, c.lo + c.reach) << c.index;
  }
}

TEST(NoiseWaveforms, PitchedNoiseHoldsALevelPerHalfCycle) {
  Random::Seed(1);
  auto osc = Make(PNoise1);
  osc->SetPitch(69);  // about 100 samples per cycle
  const std::vector<float> out = RenderChunks(*osc, 100);
  int changes = 0;
  // A held level adds nothing, so this counts new draws. 4400 samples at 440 Hz hold about 44
  // cycles, or 88 half cycles.
  for (size_t i = 1; i < out.size(); ++i) changes += out[i] != out[i - 1];
  EXPECT_NEAR(changes, 2 * 440 * 0.1, 3);
}

TEST(NoiseWaveforms, NoiseBlockPathsDifferInAmplitude) {
  TSampleRateInfo info(44100, 32);
  auto osc = Waveforms::Create(Noise);
  // Buffers are requested before the rate is set, since SetRateInfo allocates them to the block
  // size.
  osc->SetUseBuffers(true);
  osc->SetRateInfo(info);
  osc->SetAmplitude(0.25f);
  Random::Seed(5);
  osc->ProcessBlock();
  // Both paths write to OutputBuffer, so the first result is copied before the second call
  // replaces it. Equal seeds give equal draws, leaving the amplitude as the only difference.
  std::vector<float> block(osc->OutputBuffer, osc->OutputBuffer + 32);
  Random::Seed(5);
  osc->ProcessSourceBlock();
  for (int i = 0; i < 32; ++i) ASSERT_FLOAT_EQ(block[i], 0.25f * osc->OutputBuffer[i]) << i;
}

// The whole list survives the ends of the note range and a zero frequency.
TEST(WaveformRobustness, ExtremePitchesGiveFiniteOutput) {
  struct Setting {
    bool byNote;
    float value;
  };
  // 600000 Hz is over 13 cycles per sample at 44100 Hz, so wrapping the phase by taking off one
  // range per sample would not keep up.
  const Setting settings[] = {{true, 256}, {true, -128}, {false, 0}, {false, 600000}};
  for (int index = 0; index < Waveforms::Count; ++index) {
    if (index == SqrtTan) continue;  // checked below: its tangent is finite but unbounded
    for (const Setting& s : settings) {
      TDSPOscillator osc;
      osc.SetRateInfo(Rate44());
      osc.SetWaveform(index);
      s.byNote ? osc.SetPitch(s.value) : osc.SetFrequency(s.value);
      osc.ResetPhase();
      float chunk[44];
      for (int c = 0; c < 300; ++c) {
        osc.ProcessChunk(chunk);
        for (float v : chunk) ASSERT_TRUE(std::isfinite(v)) << Waveforms::Name(index) << " " << s.value;
      }
    }
  }
}

TEST(WaveformRobustness, SqrtTanTangentStaysFinite) {
  auto osc = Make(SqrtTan);
  // Just below a quarter turn of π·φ the tangent is huge but finite.
  for (float phase : {0.4999f, 0.5f, 0.50001f}) EXPECT_TRUE(std::isfinite(ValueAt(*osc, phase))) << phase;
  // The phases above go through Process; this part drives the chunk path with steps far beyond one
  // cycle.
  osc->SetPitch(256);
  for (float v : RenderChunks(*osc, 300)) ASSERT_TRUE(std::isfinite(v));
}

// Instances share one computed table per class; a copy must equal what the
// class builds on its own, and classes must not get each other's table.
TEST(TableWaveforms, SharedTablesEqualOwnBuilds) {
  struct Case {
    int index;
    std::unique_ptr<TDSPTableOscillator> own;
  };
  std::vector<Case> cases;
  cases.push_back({72, std::make_unique<TBassSaw8Osc>()});
  cases.push_back({71, std::make_unique<TBassSaw7Osc>()});
  cases.push_back({42, std::make_unique<TNoiseOsc3>()});
  cases.push_back({81, std::make_unique<TSawOrgan1Osc>()});
  for (Case& c : cases) {
    // These objects do not come from Waveforms::Create, so AfterConstruction is called by hand
    // before their size and table are read.
    c.own->AfterConstruction();
    auto first = Make(c.index), second = Make(c.index);
    // The size comes from the object because it varies: waveform 42 has 512 points, 72 and 71 have
    // 256.
    const size_t bytes = size_t(c.own->TableSize) * sizeof(float);
    EXPECT_EQ(0, std::memcmp(TableOf(*first), c.own->TableData(), bytes)) << c.index;
    EXPECT_EQ(0, std::memcmp(TableOf(*second), c.own->TableData(), bytes)) << c.index;
  }
  // Both temporary oscillators live until memcmp has returned, so their table pointers are still
  // valid while it reads.
  EXPECT_NE(0, std::memcmp(TableOf(*Make(72)), TableOf(*Make(71)), 256 * sizeof(float)));
}
