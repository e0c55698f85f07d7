/*
 * Checks the step sequencer through its chunk output, its pitch, level, gate and envelope values,
 * and its clock. One Process call is one control tick, which fills a chunk of gain samples and
 * moves the clock on; in the main fixture a tick is 1 ms. Tests set parameters, restart, run to a
 * chosen tick and compare with values worked out from tempo, step values and stage lengths. The
 * last large tests run two sequencers side by side, to show that kept stage ends, skipped ticks
 * and quiet ticks leave the result unchanged. Settings survive a restart, so cases that share a
 * sequencer restart it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "dsp/DSPCurves.h"
#include "synth/voice/DSPSequencer.h"

namespace {

constexpr int Spm = 10;

// Starts from a powered sequencer at 120 bpm and otherwise from the defaults the tests rely on: 8
// steps of 30 sequencer ticks, with the gate open for 0.75 of a step. One step then lasts 125
// control ticks.
class SequencerTest : public ::testing::Test {
 protected:
  TSampleRateInfo rate{Spm * 1000, Spm};
  TDSPSequencer seq;

  void SetUp() override {
    seq.SetRateInfo(rate);
    seq.SetPower(true);
    seq.SetTempo(120);
    seq.Restart();
  }
  // Copies the chunk, because the next Process writes over the same buffer. After n earlier calls
  // since a restart, this returns control tick n, counted from 0.
  std::vector<float> Tick() {
    seq.Process();
    return std::vector<float>(seq.OutputBuffer, seq.OutputBuffer + Spm);
  }
  void Ticks(int n) {
    for (int i = 0; i < n; ++i) seq.Process();
  }
  // The step count follows the list, so the sequence wraps right after the last value given.
  void SetSteps(std::vector<int> values) {
    for (size_t i = 0; i < values.size(); ++i) seq.SetStepValue(static_cast<int>(i), values[i]);
    seq.SetStepCount(static_cast<int>(values.size()));
  }
};

// A quarter note has 120 sequencer ticks, so at 120 bpm one tick is 500 / 120 = 4.1667 ms. These
// are not the control ticks that Process counts.
double MsPerTickAt(double bpm) { return 60000.0 / bpm / 120.0; }

TEST_F(SequencerTest, MsPerTickAndTickRate) {
  struct {
    double bpm, msPerTick;
  } cases[] = {{120, 4.1666667}, {97, 5.1546392}, {60, 8.3333333}, {0, 0.001}, {-10, 0.001}};
  for (auto c : cases) {
    seq.SetTempo(c.bpm);
    seq.SetLengthUnit(TSeqLengthUnit::Ticks);
    EXPECT_NEAR(seq.GetMsPerTick(), c.msPerTick, 1e-6) << c.bpm;
    EXPECT_NEAR(seq.GetTickRate(), c.bpm > 0 ? c.bpm * 120 / 60000 : 1000, 1e-9) << c.bpm;
    seq.SetLengthUnit(TSeqLengthUnit::Milliseconds);
    EXPECT_EQ(seq.GetTickRate(), 1.0) << c.bpm;
  }
}

// Steps that do not fill whole control ticks must not drift. At 97 bpm a step is 154.64 ms, so
// steps begin after 155, 310 and 464 ticks; rounding each step up by itself would give 465 for the
// third.
TEST_F(SequencerTest, StepTimingFollowsTempoGrid) {
  struct Case {
    double bpm;
    TSeqLengthUnit unit;
    double base;
  } cases[] = {
      {120, TSeqLengthUnit::Ticks, 30},  // a sixteenth: 125 ms
      {97, TSeqLengthUnit::Ticks, 30},   // 154.64 ms: not a whole number of ticks
      {97, TSeqLengthUnit::Ticks, 45},
      {120, TSeqLengthUnit::Milliseconds, 100},  // tempo plays no part in milliseconds
      {97, TSeqLengthUnit::Milliseconds, 100},
      {97, TSeqLengthUnit::Milliseconds, 154.6},
  };
  for (const Case& c : cases) {
    const std::string name =
        std::to_string(c.bpm) + (c.unit == TSeqLengthUnit::Ticks ? " ticks " : " ms ") + std::to_string(c.base);
    seq.SetTempo(c.bpm);
    seq.SetLengthUnit(c.unit);
    seq.SetBaseLength(c.base);
    seq.Restart();
    const double stepMs = c.base * (c.unit == TSeqLengthUnit::Ticks ? MsPerTickAt(c.bpm) : 1.0);
    // Step k begins with the first control tick at or after k step lengths.
    int step = 0, ticks = 0;
    // Forty steps wrap the 8-step sequence five times, which gives a rounding error time to build
    // up. The 1e-6 taken off before rounding up keeps an exact multiple such as 125 from becoming
    // 126 through floating-point noise.
    for (int k = 1; k <= 40; ++k) {
      while (seq.GetCurrentStep() == step) {
        seq.Process();
        ++ticks;
      }
      step = seq.GetCurrentStep();
      ASSERT_EQ(step, k % 8) << name;
      ASSERT_EQ(ticks, static_cast<int>(std::ceil(k * stepMs - 1e-6))) << name << " step " << k;
    }
  }
}

// The gate stays open for every control tick that starts before its end: 22.5 sequencer ticks are
// 93.75 ms at 120 bpm, so ticks 0 to 93 are open and 94 is the first closed one. At 97 bpm that is
// tick 116.
TEST_F(SequencerTest, GateClosesAfterGateFraction) {
  for (double bpm : {120.0, 97.0}) {
    seq.SetTempo(bpm);
    seq.Restart();
    const int open = static_cast<int>(std::ceil(30 * 0.75 * MsPerTickAt(bpm)));
    std::vector<double> gate;
    std::vector<float> closing;
    for (int t = 0; t < open + 3; ++t) {
      std::vector<float> chunk = Tick();
      gate.push_back(seq.GetGateLevel());
      if (t == open) closing = chunk;
    }
    EXPECT_EQ(gate[0], 1.0) << bpm;
    EXPECT_EQ(gate[open - 1], 1.0) << bpm;
    EXPECT_EQ(gate[open], 0.0) << bpm;
    // The closing tick fades over its chunk from the open to the closed level.
    for (int i : {0, 5, 9}) EXPECT_NEAR(closing[i], 1.0 - i / 10.0, 1e-6) << bpm << " " << i;
  }
}

// Swing shares two base lengths between an even and an odd step: 60 * 0.75 = 45 and 60 * 0.25 =
// 15, so the pair keeps its total length. The gates are stretched and shortened as well, to
// 42.1875 and 8.4375.
TEST_F(SequencerTest, SwingAndGateLengths) {
  seq.SetSwing(0.75);
  const SeqStep& even = seq.GetStep(0);
  const SeqStep& odd = seq.GetStep(1);
  EXPECT_DOUBLE_EQ(even.StepLength, 45);
  EXPECT_DOUBLE_EQ(odd.StepLength, 15);
  EXPECT_DOUBLE_EQ(even.GateLength, 45 * 0.75 * 1.25);
  EXPECT_DOUBLE_EQ(odd.GateLength, 15 * 0.75 * 0.75);
  // A full gate fills its step exactly: the factors 1.25 and 0.75 no longer apply, so neither gate
  // runs over its step or leaves a gap.
  seq.SetGateFraction(1.0);
  EXPECT_DOUBLE_EQ(seq.GetStep(0).GateLength, 45);
  EXPECT_DOUBLE_EQ(seq.GetStep(1).GateLength, 15);
  seq.SetSwing(5);  // clamped to the parameter's 0.99
  // At swing 0.99 the odd step still gets 0.6 ticks. The upper limit keeps it from shrinking to
  // nothing.
  EXPECT_NEAR(seq.GetStep(1).StepLength, 30 * 2 * 0.01, 1e-12);
}

// A step value v gives a level factor of 1 + 2 * v / 63, so 10 gives about 1.317 and -20 about
// 0.365. The full gate keeps the gate factor at 1, which leaves the level alone in the gain.
TEST_F(SequencerTest, StepValuesScaleTheGain) {
  seq.SetGateFraction(1.0);
  SetSteps({10, -20});
  seq.Restart();
  Ticks(60);
  std::vector<float> mid0 = Tick();
  for (float g : mid0) EXPECT_NEAR(g, 1 + 2 * 10 / 63.0, 1e-6);
  EXPECT_FLOAT_EQ(seq.PitchOut, 10);
  EXPECT_FLOAT_EQ(seq.LevelOut, 10);
  EXPECT_FLOAT_EQ(seq.GateOut, 1);
  // 61 ticks have run so far. This brings the count to 125, so the next chunk is the first of step
  // 1.
  Ticks(125 - 61);
  // First tick of step 1 moves the level factor across the chunk.
  std::vector<float> edge = Tick();
  EXPECT_NEAR(edge[0], 1 + 2 * 10 / 63.0, 1e-6);
  EXPECT_NEAR(edge[5], 1 + 0.5 * 2 * 10 / 63.0 + 0.5 * 2 * -20 / 63.0, 1e-6);
  std::vector<float> mid1 = Tick();
  EXPECT_NEAR(mid1[3], 1 + 2 * -20 / 63.0, 1e-6);

  // Amounts scale how far level and gate pull the gain away from 1. The level factor becomes 1 -
  // 20/63 = 0.683 and the closed gate leaves 0.5, so the gain is about 0.341.
  seq.SetLevelAmount(0.5);
  seq.SetGateAmount(0.5);
  seq.SetGateFraction(0.01);
  Ticks(30);  // gate of step 1 closed
  std::vector<float> off = Tick();
  EXPECT_NEAR(off[4], (1 + 0.5 * 2 * -20 / 63.0) * (1 - 0.5), 1e-6);
}

// An Off step does not count as a step of value 0: pitch and level stay at the previous step's 10,
// and only the gate changes, to the step-off level. The gain is 1.317 * 0.3, about 0.395.
TEST_F(SequencerTest, OffStepKeepsValuesAndUsesStepOffGate) {
  seq.SetGateFraction(1.0);
  seq.SetStepOffGate(0.3);
  SetSteps({10, TDSPSequencer::OffValue, 0});
  seq.Restart();
  EXPECT_TRUE(seq.GetStep(1).StepOff);
  // Tick 185 lies inside step 1, which covers ticks 125 to 249, and well past the chunk in which
  // the gate moved.
  Ticks(185);
  std::vector<float> chunk = Tick();
  EXPECT_DOUBLE_EQ(seq.GetGateLevel(), 0.3);
  EXPECT_FLOAT_EQ(seq.PitchOut, 10);
  for (float g : chunk) EXPECT_NEAR(g, (1 + 2 * 10 / 63.0) * 0.3, 1e-6);
}

// A tie must sound like one long note, so the step before it has to know about it in advance;
// otherwise its gate would close halfway and open a gap.
TEST_F(SequencerTest, TieHoldsPreviousStepAndItsGate) {
  constexpr int Off = TDSPSequencer::OffValue;
  constexpr int Tie = TDSPSequencer::TieValue;
  struct Check {
    int tick;
    double gate;
    float pitch;
  };
  struct Case {
    std::vector<int> steps;
    std::vector<Check> checks;  // steps last 125 ticks, gates close after 63
  } cases[] = {
      // The step before the tie keeps its gate open for the whole step, and the
      // tie carries that gate and the pitch on.
      {{12, Tie, 0}, {{0, 1, 12}, {100, 1, 12}, {200, 1, 12}, {260, 1, 0}, {320, 0, 0}}},
      // Looking ahead skips Off steps; the Off step itself still plays the
      // step-off gate, and the tie holds that.
      {{12, Off, Tie, 0}, {{100, 1, 12}, {200, 0, 12}, {300, 0, 12}, {400, 1, 0}, {450, 0, 0}}},
  };
  seq.SetGateFraction(0.5);
  for (const Case& c : cases) {
    SetSteps(c.steps);
    seq.Restart();
    // The gate fraction asks for 15 ticks, but the coming tie stretches step 0's gate to all 30,
    // and an OffLevel of 1 keeps it from dropping at the end.
    EXPECT_DOUBLE_EQ(seq.GetStep(0).GateLength, 30);
    EXPECT_DOUBLE_EQ(seq.GetStep(0).OffLevel, 1.0);
    int done = 0;
    for (const Check& k : c.checks) {
      // Runs up to the tick before the checked one, then processes that tick by itself. done
      // counts finished ticks, hence the + 1.
      Ticks(k.tick - done);
      seq.Process();
      done = k.tick + 1;
      EXPECT_DOUBLE_EQ(seq.GetGateLevel(), k.gate) << c.steps.size() << " steps, tick " << k.tick;
      EXPECT_FLOAT_EQ(seq.PitchOut, k.pitch) << c.steps.size() << " steps, tick " << k.tick;
    }
  }
}

// The glide takes half the step, 15 sequencer ticks or 62.5 ms, and moves pitch and level in a
// straight line from the old value to the new. Control tick 25 of the step is 6 sequencer ticks
// in, so both stand at 12 * 6/15 = 4.8.
TEST_F(SequencerTest, GlideBetweenSteps) {
  seq.SetGlideFactor(0.5);
  SetSteps({0, 12});
  seq.Restart();
  EXPECT_DOUBLE_EQ(seq.GetStep(1).GlideTime, 15);
  Ticks(125);
  ASSERT_EQ(seq.GetCurrentStep(), 1);
  const double tickRate = 1.0 / MsPerTickAt(120);
  for (int j = 0; j < 70; ++j) {
    seq.Process();
    const double d = j * tickRate;
    const double expect = d >= 15 ? 12 : 12 * d / 15;
    ASSERT_NEAR(seq.PitchOut, expect, 1e-4) << j;
    ASSERT_NEAR(seq.LevelOut, expect, 1e-4) << j;
  }
}

// OffValue is a marker and not a pitch. Once a recalculation has made it the glide source, using
// it as a number would pull the output below both real values, so the pitch must stay between 0
// and 12.
TEST_F(SequencerTest, GlideNeverStartsFromTheOffMarker) {
  seq.SetGlideFactor(1.0);
  SetSteps({TDSPSequencer::OffValue, 0, 12});
  seq.Restart();
  Ticks(250 + 10);    // into the glide of step 2
  seq.SetTempo(121);  // recalculation resets the glide source to step 0's value
  seq.Process();
  EXPECT_GE(seq.PitchOut, 0.0f);
  EXPECT_LE(seq.PitchOut, 12.0f);
}

// Patterns list octave offsets, one per step, and repeat from the start. Mode 2 with range 3 gives
// 0 1 2 3 2 1: the turning points are not doubled, as the repeat supplies the 0. The random mode
// keeps a single 0 here, and numbers past the named modes give zeros.
TEST(SequencerModes, OctavePatterns) {
  struct Case {
    int mode, range;
    std::vector<int> pattern;
  } cases[] = {
      {0, 3, {0, 1, 2, 3}},
      {0, 0, {0}},
      {1, 3, {0, -1, -2, -3}},
      {2, 3, {0, 1, 2, 3, 2, 1}},
      {2, 1, {0, 1}},
      {3, 3, {3, 2, 1, 0, 1, 2}},
      {3, 1, {1, 0}},
      {4, 2, {0, 1, 2, 1, 0, 1, 2}},
      {4, 1, {0, 1, 0, 1}},
      {5, 2, {2, 1, 0, 1, 2, 1, 0}},
      {5, 1, {1, 0, 1, 0}},
      {6, 2, {0, 1, 2, 1, 0, 2, 1, 0}},
      {6, 1, {0, 1}},
      {7, 2, {2, 1, 0, 1, 2, 0, 1, 2}},
      {7, 1, {1, 0, 0, 1}},
      {8, 2, {0, 1, 2, 0, 1, 2, 1, 0, 2, 1}},
      {8, 1, {0, 1, 0, 1}},
      {9, 2, {2, 1, 0, 2, 1, 0, 1, 2, 0, 1, 2}},
      {9, 1, {1, 0, 1, 0, 0, 1}},
      {9, 6, {6, 5, 4, 3, 2, 1, 0, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6, 0, 1, 2, 3, 4, 5, 6}},
      {10, 4, {0}},
      {11, 2, {0, 0, 0}},
      {128, 0, {0}},
  };
  for (const Case& c : cases) {
    // A new sequencer for each case, so that no pattern or read position from the case before can
    // hide a mistake.
    TDSPSequencer seq;
    seq.SetOctaveRange(c.range);
    seq.SetMode(c.mode);
    std::vector<int> got;
    for (int i = 0; i < seq.GetPatternLength(); ++i) got.push_back(seq.GetPatternEntry(i));
    EXPECT_EQ(got, c.pattern) << "mode " << c.mode << " range " << c.range;
  }
}

// Numbers outside the list, on either side, give an empty string and not a null pointer.
TEST(SequencerModes, Names) {
  const char* names[] = {"Up",      "Down",    "UpDown",   "DownUp",   "UpDownUp", "DwnUpDwn",
                         "UpDown+", "DownUp+", "Up+Down+", "Down+Up+", "RND"};
  ASSERT_EQ(SequencerModes::Count, 11);
  for (int i = 0; i < SequencerModes::Count; ++i) EXPECT_STREQ(SequencerModes::ModeName(i), names[i]);
  EXPECT_STREQ(SequencerModes::ModeName(11), "");
  EXPECT_STREQ(SequencerModes::ModeName(-1), "");
  const char* uses[] = {"Lvl", "Oct", "Lvl+Oct", "None"};
  for (int i = 0; i < 4; ++i) EXPECT_STREQ(SeqValueUseName(i), uses[i]);
}

// Pitch and level each choose their own source. With value 3 and pattern 0, 1, step 1 gives 3 from
// the value, 12 from the octave and 15 from both, while the level set to None stays at 0.
TEST_F(SequencerTest, PitchAndLevelUseModes) {
  struct {
    TSeqValueUse use;
    float step0, step1;
  } cases[] = {{TSeqValueUse::Level, 3, 3},
               {TSeqValueUse::Octave, 0, 12},
               {TSeqValueUse::LevelAndOctave, 3, 15},
               {TSeqValueUse::None, 0, 0}};
  SetSteps({3, 3});
  seq.SetOctaveRange(1);  // "Up": 0, 1
  for (auto c : cases) {
    seq.SetPitchUse(static_cast<int>(c.use));
    seq.SetLevelUse(static_cast<int>(TSeqValueUse::None));
    seq.Restart();
    seq.Process();
    EXPECT_FLOAT_EQ(seq.PitchOut, c.step0);
    EXPECT_FLOAT_EQ(seq.LevelOut, 0);
    // Together with the Process above, this makes 126 calls, so the outputs read below are from
    // the first tick of step 1.
    Ticks(125);
    EXPECT_FLOAT_EQ(seq.PitchOut, c.step1);
  }
}

// With one step the step number cannot change, so the octave pattern must advance when the step
// repeats, not when its number changes. The range of 2 gives 0, 12, 24 and then starts over.
TEST_F(SequencerTest, SingleStepRepeatsWhilePatternAdvances) {
  SetSteps({0});
  seq.SetPitchUse(static_cast<int>(TSeqValueUse::Octave));
  seq.SetOctaveRange(2);
  seq.Restart();
  for (float expect : {0.f, 12.f, 24.f, 0.f, 12.f}) {
    seq.Process();
    EXPECT_EQ(seq.GetCurrentStep(), 0);
    EXPECT_FLOAT_EQ(seq.PitchOut, expect);
    Ticks(124);
  }
}

// Range 6 has seven entries and the read position has reached 5. Range 0 leaves one entry, so the
// old position would point past the end and has to go back to 0 with the change itself.
TEST_F(SequencerTest, ShorterPatternRestartsItsReadPosition) {
  seq.SetOctaveRange(6);
  Ticks(125 * 5);
  ASSERT_EQ(seq.GetPatternPos(), 5);
  seq.SetOctaveRange(0);
  EXPECT_EQ(seq.GetPatternPos(), 0);
  Ticks(125);
  EXPECT_EQ(seq.GetOctaveOffset(), 0.0f);
}

TEST_F(SequencerTest, RandomOctaveStaysInRange) {
  seq.SetMode(SequencerModes::Random);
  seq.SetLengthUnit(TSeqLengthUnit::Milliseconds);
  seq.SetBaseLength(1);  // a new step, and a new draw, every tick
  for (int range : {0, 2}) {
    seq.SetOctaveRange(range);
    seq.Restart();
    std::set<float> seen;
    // The set must match exactly: an octave above the range fails, and so does one that never
    // turns up. 300 draws make it very unlikely for an even draw to miss one of three octaves.
    for (int t = 0; t < 300; ++t) {
      seq.Process();
      seen.insert(seq.GetOctaveOffset());
    }
    std::set<float> expect;
    for (int o = 0; o <= range; ++o) expect.insert(12.0f * o);
    EXPECT_EQ(seen, expect) << range;
  }
}

// Makes the gain equal to gate times envelope: the gate stays open for the whole step, and the
// gate follows the envelope in full with no fixed part. Stage lengths are in milliseconds here, so
// they count control ticks directly.
class SequencerEnvelopeTest : public SequencerTest {
 protected:
  void SetUp() override {
    SequencerTest::SetUp();
    seq.SetLengthUnit(TSeqLengthUnit::Milliseconds);
    seq.SetGateFraction(1.0);
    seq.SetGateEnvAmount(1);
    seq.SetGateEnvBase(0);
  }
};

// One cycle is 3 + 2 + 4 + 1 = 10 ticks. Tick 5 still shows 1, as the release begins there, and
// the cycle count goes up once tick 9 is done, when the space has ended.
TEST_F(SequencerEnvelopeTest, AttackPeakReleaseSpaceCycle) {
  seq.SetAttack(3);
  seq.SetPeak(2);
  seq.SetRelease(4);
  seq.SetSpace(1);
  seq.Restart();
  // The release has 40 samples, numbered 0 to 39, so its last one is 0.025 and not 0. The space
  // starts from this value and fades it out over its chunk, which avoids a click.
  const float lastRelease = 1.0f - 39.0f / 40.0f;
  const float envAtTick[] = {0, 1 / 3.f, 2 / 3.f, 1, 1, 1, 0.75f, 0.5f, 0.25f, lastRelease, 0, 1 / 3.f};
  std::vector<std::vector<float>> chunks;
  for (int t = 0; t < 12; ++t) {
    chunks.push_back(Tick());
    EXPECT_NEAR(seq.EnvOut, envAtTick[t], 1e-6) << t;
    EXPECT_EQ(seq.GetCycles(), t < 9 ? 0 : 1) << t;
  }
  // Sample by sample: attack rises, release falls, space fades to silence.
  EXPECT_NEAR(chunks[1][5], 15 / 30.0, 1e-6);
  EXPECT_NEAR(chunks[8][9], lastRelease, 1e-6);
  EXPECT_NEAR(chunks[9][5], 0.5 * lastRelease, 1e-6);
  EXPECT_NEAR(chunks[10][0], 0, 1e-6);

  // The curve is applied to the linear value: 1/3 on the third of the attack becomes 1/9. The
  // wider tolerance leaves room for the precision of the curve.
  seq.SetEnvelopeCurve(7);  // x squared
  seq.Restart();
  Ticks(2);
  EXPECT_NEAR(seq.EnvOut, 1 / 9.0, 1e-3);
}

// Delay and peak make a cycle of 5 ticks. After the restart the envelope starts at 1 and fades to
// 0 over the first delay tick; when the delay comes round again at tick 5 it is 0 from the start.
TEST_F(SequencerEnvelopeTest, StartDelayFadesOnceAfterRestart) {
  seq.SetStartDelay(2);
  seq.SetPeak(3);
  seq.Restart();
  const float envAtTick[] = {1, 0, 1, 1, 1, 0, 0, 1};
  for (int t = 0; t < 8; ++t) {
    std::vector<float> chunk = Tick();
    EXPECT_NEAR(seq.EnvOut, envAtTick[t], 1e-6) << t;
    if (t == 0) {
      // Gate rises from the restart's 0 while the envelope fades from 1 to 0.
      for (int i : {0, 5, 9}) EXPECT_NEAR(chunk[i], (i / 10.0) * (1 - i / 10.0), 1e-6) << i;
    }
  }
}

// After its one cycle of 6 ticks the sequencer goes idle: the gain rests at the on level, the
// level output is 0 and the clock stands still. Switching the power off must lead to the same
// resting gain.
TEST_F(SequencerEnvelopeTest, CycleLimitGoesIdleAtOnLevel) {
  seq.SetOnLevel(0.8);
  seq.SetAttack(2);
  seq.SetPeak(2);
  seq.SetRelease(2);
  seq.SetCycleLimit(1);
  seq.Restart();
  Ticks(6);
  EXPECT_EQ(seq.GetCycles(), 1);
  // One tick passes before the chunk is checked, so that the gain has arrived at the on level and
  // the whole chunk is flat.
  Ticks(1);
  const double clock = seq.GetClock();
  for (float g : Tick()) EXPECT_NEAR(g, 0.8, 1e-6);
  EXPECT_FLOAT_EQ(seq.GateOut, 0.8f);
  EXPECT_EQ(seq.LevelOut, 0.0f);
  EXPECT_EQ(seq.GetClock(), clock);

  seq.SetCycleLimit(0);
  seq.SetPower(false);
  Ticks(1);
  for (float g : Tick()) EXPECT_NEAR(g, 0.8, 1e-6);
}

// Random spacing draws a new space at each restart, from a quarter up to just under one and a
// quarter of the setting: 2 to 10 ms for 8. A setting of 0.0005 counts as no space, even with the
// random draw on.
TEST_F(SequencerEnvelopeTest, RandomSpacing) {
  seq.SetSpace(8);
  seq.Restart();
  EXPECT_EQ(seq.GetSpaceActual(), 8);
  seq.SetRandomSpacing(true);
  for (int i = 0; i < 20; ++i) {
    seq.Restart();
    EXPECT_GE(seq.GetSpaceActual(), 8 * 0.25);
    EXPECT_LT(seq.GetSpaceActual(), 8 * 1.25);
  }
  seq.SetSpace(0.0005);
  seq.Restart();
  EXPECT_EQ(seq.GetSpaceActual(), 0);
}

// An envelope held at 1 (no peak length: it never cycles) takes the value
// its curve has there, and a new curve replaces it.
TEST_F(SequencerEnvelopeTest, HeldEnvelopeTakesItsCurve) {
  for (int curve : {7, 0, 12, 1}) {
    seq.SetEnvelopeCurve(curve);
    seq.Restart();
    Ticks(2);
    // Curve 0 leaves the value as it is. For the others the expected value is the curve's sample
    // at index Resolution, its right-hand end, compared exactly because the held envelope should
    // read that same sample.
    const float held = curve == 0 ? 1.0f : Curves::CurveSample(curve, Curves::Resolution);
    EXPECT_EQ(seq.EnvOut, held) << curve;
    for (float g : Tick()) EXPECT_FLOAT_EQ(g, held) << curve;  // gate 1 times the envelope
  }
}

// The gain reads the envelope only through its amounts: with both at 0 it
// holds still while the envelope output still rises.
TEST_F(SequencerEnvelopeTest, EnvelopeAmountsDecideWhatTheGainFollows) {
  struct Case {
    double gateAmount, levelAmount;
    double gainAtThird;  // level 63 and gate 1, each times its amount of the envelope plus 1
  } cases[] = {{1, 0, 3 * (4 / 3.0)}, {0, 1, 2 * (4 / 3.0) + 1}, {0, 0, 3}};
  // Value 63 gives a level factor of 1 + 2 = 3. At a third of the attack, 1 plus the envelope is
  // 4/3: through the gate the gain is 3 * 4/3 = 4, through the level it is 2 * 4/3 + 1 = 3.667,
  // and with neither it stays 3.
  SetSteps({63});
  seq.SetGateEnvBase(1);
  seq.SetAttack(3);
  seq.SetPeak(2);
  for (const Case& c : cases) {
    const std::string name = std::to_string(c.gateAmount) + " " + std::to_string(c.levelAmount);
    seq.SetGateEnvAmount(c.gateAmount);
    seq.SetLevelEnvAmount(c.levelAmount);
    seq.Restart();
    Ticks(1);
    std::vector<float> chunk = Tick();  // the attack from 1/3 to 19/30
    EXPECT_NEAR(seq.EnvOut, 1 / 3.0, 1e-6) << name;
    EXPECT_NEAR(chunk[0], c.gainAtThird, 1e-5) << name;
    if (c.gateAmount != 0 || c.levelAmount != 0)
      EXPECT_GT(chunk[9], chunk[0]) << name;
    else
      for (float g : chunk) EXPECT_FLOAT_EQ(g, 3) << name;
  }
}

// The stage ends are kept from tick to tick; each setting they come from
// must renew them, so a sequencer that ran before plays as a new one.
TEST(SequencerStages, SettingsRenewTheStages) {
  // Static, so that the lambdas can use both rates without capturing them. A lambda that captures
  // does not convert to the plain function pointer type below.
  static TSampleRateInfo rate{Spm * 1000, Spm}, otherRate{2 * Spm * 1000, 2 * Spm};
  using Change = void (*)(TDSPSequencer&);
  const std::pair<const char*, Change> changes[] = {
      {"attack", [](TDSPSequencer& s) { s.SetAttack(5); }},
      {"peak", [](TDSPSequencer& s) { s.SetPeak(1); }},
      {"release", [](TDSPSequencer& s) { s.SetRelease(7); }},
      {"tempo", [](TDSPSequencer& s) { s.SetTempo(97); }},
      {"length unit", [](TDSPSequencer& s) { s.SetLengthUnit(TSeqLengthUnit::Milliseconds); }},
      {"rate", [](TDSPSequencer& s) { s.SetRateInfo(otherRate); }},
  };
  auto setUp = [](TDSPSequencer& s) {
    s.SetRateInfo(rate);
    s.SetPower(true);
    s.SetTempo(120);
    s.SetGateFraction(1.0);
    s.SetGateEnvAmount(1);
    s.SetAttack(3);
    s.SetPeak(2);
    s.SetRelease(4);
  };
  for (const auto& [name, change] : changes) {
    TDSPSequencer used, fresh;
    setUp(used);
    used.Restart();
    // Attack, peak and release add up to 9 sequencer ticks, 37.5 ms at 120 bpm, so 50 control
    // ticks pass through all three and stage ends from the old settings have been in use.
    for (int t = 0; t < 50; ++t) used.Process();  // through every stage
    // The change comes before the restart in both sequencers, so the only difference left between
    // them is what the first one kept from its earlier run.
    change(used);
    used.Restart();
    setUp(fresh);
    change(fresh);
    fresh.Restart();
    // Read after the change, since the rate case doubles the chunk from 10 to 20 samples.
    const int n = used.RateInfo->ChunkSize;
    for (int t = 0; t < 60; ++t) {
      used.Process();
      fresh.Process();
      ASSERT_EQ(used.EnvOut, fresh.EnvOut) << name << " tick " << t;
      ASSERT_EQ(std::vector<float>(used.OutputBuffer, used.OutputBuffer + n),
                std::vector<float>(fresh.OutputBuffer, fresh.OutputBuffer + n))
          << name << " tick " << t;
    }
  }
}

// An off sequencer at rest may skip its ticks: one that skips them plays on
// as one that ticked throughout, whatever reaches it while it is off.
TEST(SequencerRest, SkippedTicksChangeNothing) {
  static TSampleRateInfo rate{Spm * 1000, Spm};
  using Event = void (*)(TDSPSequencer&);
  const Event nothing = [](TDSPSequencer&) {};
  const Event restart = [](TDSPSequencer& s) { s.Restart(); };
  const Event onLevel = [](TDSPSequencer& s) { s.SetOnLevel(0.5); };
  const Event powerOn = [](TDSPSequencer& s) { s.SetPower(true); };
  const Event powerOff = [](TDSPSequencer& s) { s.SetPower(false); };
  // What happens after 10 ticks and after 25.
  const struct {
    const char* name;
    Event first, second;
  } events[] = {
      {"nothing", nothing, nothing},
      {"restart, power on", restart, powerOn},
      {"on level, power on", onLevel, powerOn},
      {"on level twice", onLevel, [](TDSPSequencer& s) { s.SetOnLevel(1.5); }},
      {"power on, power off", powerOn, powerOff},
  };
  for (const auto& [name, first, second] : events) {
    TDSPSequencer skipping, ticking;
    // Power is not switched on here, so both start off. The step value, gate amount and on level
    // differ from neutral, which makes a wrongly kept output show up.
    for (TDSPSequencer* s : {&skipping, &ticking}) {
      s->SetRateInfo(rate);
      s->SetStepValue(0, 20);
      s->SetGateAmount(0.5);
      s->SetOnLevel(0.8);
      s->Restart();
    }
    int skipped = 0;
    for (int t = 0; t < 40; ++t) {
      // Events reach both sequencers before either of them processes the tick. AtRest is asked
      // after that, so an event that wakes the sequencer has to end the skipping on the same tick.
      for (TDSPSequencer* s : {&skipping, &ticking}) {
        if (t == 10) first(*s);
        if (t == 25) second(*s);
      }
      if (skipping.AtRest())
        ++skipped;
      else
        skipping.Process();
      ticking.Process();
      ASSERT_EQ(skipping.LevelOut, ticking.LevelOut) << name << " tick " << t;
      ASSERT_EQ(skipping.GateOut, ticking.GateOut) << name << " tick " << t;
      ASSERT_EQ(skipping.PitchOut, ticking.PitchOut) << name << " tick " << t;
      ASSERT_EQ(skipping.EnvOut, ticking.EnvOut) << name << " tick " << t;
      ASSERT_EQ(skipping.GetGateLevel(), ticking.GetGateLevel()) << name << " tick " << t;
      // The gain chunk is read only while the sequencer is on.
      if (ticking.GetPower()) {
        ASSERT_EQ(std::vector<float>(skipping.OutputBuffer, skipping.OutputBuffer + Spm),
                  std::vector<float>(ticking.OutputBuffer, ticking.OutputBuffer + Spm))
            << name << " tick " << t;
      }
    }
    // Without skipped ticks the two would match trivially, so each case must really have used the
    // shortcut.
    EXPECT_GT(skipped, 5) << name;
  }
}

// A quiet tick repeats the full tick's chunk and outputs: a sequencer with
// quiet ticks plays on, bit for bit, as one that computes every tick in
// full, through gate and step changes and whatever setting changes in the
// middle of a quiet run.
TEST(SequencerQuiet, QuietTicksMatchFullTicks) {
  static TSampleRateInfo rate{44100, 44}, otherRate{48000, 48};
  using Event = void (*)(TDSPSequencer&);
  // Patches set up different reasons for a tick to be quiet or not: moving glides, held gates and
  // envelopes, stage changes and random draws. Each one is combined with each event below.
  const std::pair<const char*, Event> patches[] = {
      {"new program", [](TDSPSequencer& s) { s.SetEnvelopeCurve(1); }},
      {"full gate, two steps",
       [](TDSPSequencer& s) {
         s.SetGateFraction(1);
         s.SetStepCount(2);
         s.SetStepValue(0, 30);
         s.SetStepValue(1, -12);
       }},
      {"glide",
       [](TDSPSequencer& s) {
         s.SetGlideFactor(0.5);
         for (int k = 0; k < 8; ++k) s.SetStepValue(k, k * 9 - 30);
       }},
      {"ties and off steps",
       [](TDSPSequencer& s) {
         s.SetStepCount(4);
         s.SetStepValue(1, TDSPSequencer::TieValue);
         s.SetStepValue(2, TDSPSequencer::OffValue);
         s.SetStepValue(3, 20);
         s.SetStepOffGate(0.3);
       }},
      {"one step",
       [](TDSPSequencer& s) {
         s.SetStepCount(1);
         s.SetStepValue(0, 10);
         s.SetGlideFactor(0.2);
       }},
      {"attack, then held",
       [](TDSPSequencer& s) {
         s.SetAttack(20);
         s.SetGateEnvAmount(1);
         s.SetLevelEnvAmount(0.5);
         s.SetEnvelopeCurve(7);
       }},
      {"start delay", [](TDSPSequencer& s) { s.SetStartDelay(30); }},
      {"milliseconds",
       [](TDSPSequencer& s) {
         s.SetLengthUnit(TSeqLengthUnit::Milliseconds);
         s.SetBaseLength(7.3);
         s.SetSwing(0.3);
       }},
      {"random octaves",
       [](TDSPSequencer& s) {
         s.SetMode(SequencerModes::Random);
         s.SetOctaveRange(2);
         s.SetPitchUse(static_cast<int>(TSeqValueUse::LevelAndOctave));
         s.SetLevelUse(static_cast<int>(TSeqValueUse::Octave));
       }},
  };
  // Each event changes something a repeated chunk could depend on. If a setter failed to end the
  // quiet run, the sequencer would go on repeating the old chunk and the traces would part at that
  // tick.
  const std::pair<const char*, Event> events[] = {
      {"nothing", [](TDSPSequencer&) {}},
      {"on level", [](TDSPSequencer& s) { s.SetOnLevel(0.6); }},
      {"on level NaN", [](TDSPSequencer& s) { s.SetOnLevel(std::nan("")); }},
      {"off level", [](TDSPSequencer& s) { s.SetOffLevel(0.2); }},
      {"gate amount", [](TDSPSequencer& s) { s.SetGateAmount(0.4); }},
      {"level amount", [](TDSPSequencer& s) { s.SetLevelAmount(1.5); }},
      {"step-off gate", [](TDSPSequencer& s) { s.SetStepOffGate(0.7); }},
      {"gate env amount", [](TDSPSequencer& s) { s.SetGateEnvAmount(0.7); }},
      {"gate env base", [](TDSPSequencer& s) { s.SetGateEnvBase(0.5); }},
      {"level env amount", [](TDSPSequencer& s) { s.SetLevelEnvAmount(-0.8); }},
      {"level env base", [](TDSPSequencer& s) { s.SetLevelEnvBase(1.5); }},
      {"pitch env amount", [](TDSPSequencer& s) { s.SetPitchEnvAmount(0.3); }},
      {"pitch env base", [](TDSPSequencer& s) { s.SetPitchEnvBase(0.25); }},
      {"curve", [](TDSPSequencer& s) { s.SetEnvelopeCurve(12); }},
      {"curve off", [](TDSPSequencer& s) { s.SetEnvelopeCurve(0); }},
      {"step values",
       [](TDSPSequencer& s) {
         for (int k = 0; k < 8; ++k) s.SetStepValue(k, 40 - k * 11);
       }},
      {"peak", [](TDSPSequencer& s) { s.SetPeak(10); }},
      {"attack", [](TDSPSequencer& s) { s.SetAttack(50); }},
      {"start delay", [](TDSPSequencer& s) { s.SetStartDelay(100); }},
      {"release and space",
       [](TDSPSequencer& s) {
         s.SetPeak(3);
         s.SetRelease(5);
         s.SetSpace(2);
       }},
      {"cycle limit", [](TDSPSequencer& s) { s.SetCycleLimit(1); }},
      {"power off", [](TDSPSequencer& s) { s.SetPower(false); }},
      {"tempo", [](TDSPSequencer& s) { s.SetTempo(97); }},
      {"length unit", [](TDSPSequencer& s) { s.SetLengthUnit(TSeqLengthUnit::Milliseconds); }},
      {"glide", [](TDSPSequencer& s) { s.SetGlideFactor(0.4); }},
      {"level use", [](TDSPSequencer& s) { s.SetLevelUse(static_cast<int>(TSeqValueUse::None)); }},
      {"pitch use", [](TDSPSequencer& s) { s.SetPitchUse(static_cast<int>(TSeqValueUse::Octave)); }},
      {"mode and range",
       [](TDSPSequencer& s) {
         s.SetMode(2);
         s.SetOctaveRange(3);
       }},
      {"step count", [](TDSPSequencer& s) { s.SetStepCount(3); }},
      {"swing", [](TDSPSequencer& s) { s.SetSwing(0.8); }},
      {"gate fraction", [](TDSPSequencer& s) { s.SetGateFraction(0.2); }},
      {"base length", [](TDSPSequencer& s) { s.SetBaseLength(11); }},
      {"rate", [](TDSPSequencer& s) { s.SetRateInfo(otherRate); }},
      // With one octave the random mode draws nothing at the restart, which
      // seeds the stream from the clock.
      {"restart",
       [](TDSPSequencer& s) {
         s.SetOctaveRange(0);
         s.Restart();
         Random::State() = 99;
       }},
  };
  // Long enough to see several steps both before and after the event, which comes at tick 150 or
  // later.
  constexpr int Ticks = 700;
  // Everything a tick leaves: the outputs, the clocks and the chunk, as bits.
  auto run = [&](Event patch, Event event, bool quietTicks, int& eventTick, bool& eventQuiet) {
    TDSPSequencer s;
    s.SetRateInfo(rate);
    s.SetPower(true);
    s.SetQuietTicks(quietTicks);
    // A restart seeds the random stream from the clock, so the patch and
    // the seed come after it: both runs draw the same octaves.
    s.Restart();
    Random::State() = 7;
    patch(s);
    std::vector<std::vector<uint32_t>> trace(Ticks);
    // Appends raw bytes as 32-bit words, rounding the size up: four floats take 4 words and three
    // doubles take 6. Comparing bits makes equal NaNs match, which a float comparison would not,
    // and tells 0 from -0.
    auto put = [](std::vector<uint32_t>& bits, const void* p, size_t bytes) {
      const size_t at = bits.size();
      bits.resize(at + (bytes + 3) / 4);
      std::memcpy(bits.data() + at, p, bytes);
    };
    eventQuiet = false;
    // A negative eventTick means that the tick is still to be found. A quiet run that meets no
    // quiet tick from 150 on takes the event at 400, and eventQuiet then reports false, which the
    // caller counts as a failure.
    for (int t = 0; t < Ticks; ++t) {
      // The event falls in the first quiet run after tick 150 (at tick 150
      // when there is none), and the plain sequencer meets it on that tick.
      if (eventTick < 0 && t >= 150 && (s.IsQuiet() || !quietTicks || t == 400)) eventTick = t;
      // Quietness is read before the event, since the event itself may end it.
      if (t == eventTick) {
        eventQuiet = s.IsQuiet();
        event(s);
      }
      s.Process();
      const float outs[4] = {s.LevelOut, s.GateOut, s.PitchOut, s.EnvOut};
      const double clocks[3] = {s.GetClock(), s.GetGateLevel(), static_cast<double>(s.GetCurrentStep())};
      put(trace[t], outs, sizeof outs);
      put(trace[t], clocks, sizeof clocks);
      // The chunk length is read on every tick because the rate event changes it from 44 to 48 in
      // the middle of the run.
      put(trace[t], s.OutputBuffer, sizeof(float) * static_cast<size_t>(s.RateInfo->ChunkSize));
    }
    return trace;
  };
  for (const auto& [patchName, patch] : patches) {
    for (const auto& [eventName, event] : events) {
      int eventTick = -1;
      bool eventQuiet = false, fullQuiet = false;
      // The run with quiet ticks has to come first: it finds the event tick and leaves it in
      // eventTick, and the full run then uses the same one.
      const auto quiet = run(patch, event, true, eventTick, eventQuiet);
      const auto full = run(patch, event, false, eventTick, fullQuiet);
      // Proves that the event really fell into a quiet run, and the next check that the other
      // sequencer was computing in full. Otherwise equal traces would say nothing about quiet
      // ticks.
      EXPECT_TRUE(eventQuiet) << patchName << ", " << eventName << " at tick " << eventTick;
      EXPECT_FALSE(fullQuiet);
      for (int t = 0; t < Ticks; ++t)
        ASSERT_TRUE(quiet[t] == full[t]) << patchName << ", " << eventName << " at tick " << eventTick
                                         << ": differs from tick " << t;
    }
  }
}

TEST_F(SequencerTest, RestartAndClamps) {
  // The multipliers belong to the running note and not to the settings, so a restart puts them
  // back to 1. The 300 ticks move the clock, step and pattern position away from 0 first.
  seq.LevelMult = seq.GateMult = seq.PitchMult = 3;
  Ticks(300);
  seq.Restart();
  EXPECT_EQ(seq.GetCurrentStep(), 0);
  EXPECT_EQ(seq.GetClock(), 0);
  EXPECT_EQ(seq.GetPatternPos(), 0);
  EXPECT_EQ(seq.LevelMult, 1);
  EXPECT_EQ(seq.GateMult, 1);
  EXPECT_EQ(seq.PitchMult, 1);
  EXPECT_TRUE(seq.GetStep(0).GateOpen);

  // Tie and Off are the top and bottom of the step value range, so a value beyond either end
  // becomes a tie or an Off step and not a very high or low note.
  seq.SetStepValue(0, 100);
  EXPECT_EQ(seq.GetStep(0).StepValue, TDSPSequencer::TieValue);
  seq.SetStepValue(0, -100);
  EXPECT_TRUE(seq.GetStep(0).StepOff);
  seq.SetStepCount(0);
  EXPECT_EQ(seq.GetStepCount(), 1);
  seq.SetStepCount(40);
  EXPECT_EQ(seq.GetStepCount(), 32);
  // A base length of 0 would give steps without duration, so the clock could never get past them.
  // The lower limit keeps each step at 0.1.
  seq.SetBaseLength(0);
  EXPECT_NEAR(seq.GetStep(0).StepLength, 0.1, 1e-12);
}

// The gain buffer exists before a rate is set. In the first chunk the gate rises from the
// restart's 0, so sample 43 of 44 is 43/44, just short of 1.
TEST(SequencerBuffer, GainChunkAlwaysHasABuffer) {
  TDSPSequencer seq;
  ASSERT_NE(seq.OutputBuffer, nullptr);
  seq.SetPower(true);
  seq.Restart();
  seq.Process();  // default rate: 44 values
  EXPECT_FLOAT_EQ(seq.OutputBuffer[43], 43 / 44.0f);
  TSampleRateInfo r96(96000, 96);
  // The new rate needs 96 values where 44 were enough before. The gate has finished rising by the
  // next tick, so even the last of them is a plain 1.
  seq.SetRateInfo(r96);
  ASSERT_NE(seq.OutputBuffer, nullptr);
  seq.Process();
  EXPECT_FLOAT_EQ(seq.OutputBuffer[95], 1.0f);
}

}  // namespace
