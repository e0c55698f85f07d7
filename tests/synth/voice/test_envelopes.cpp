/*
 * Checks the TDSPADSR envelope sample by sample against closed formulas for its stages. A test
 * opens or closes the gate, runs some samples and compares the collected output with the stage
 * value times the gate level. The early tests follow a plain note and the ways a sounding one
 * changes course: fade and restart, take-over ramp, early release. Later ones cover setters,
 * zero-length stages, and the logarithmic, chunk and pin-driven forms. The envelope keeps its
 * position between calls, so the order of gate, age and run calls decides which sample an
 * expectation refers to.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "synth/voice/DSPEnvelopes.h"

namespace {

// 10 samples per millisecond keep stage lengths whole and readable.
constexpr int Spm = 10;

class EnvelopeTest : public ::testing::Test {
 protected:
  // Declared before env, so it is destroyed after it and outlives any use env makes of it.
  TSampleRateInfo rate{Spm * 1000, Spm};
  TDSPADSR env;

  void SetUp() override {
    env.SetRateInfo(rate);
    Configure(2, 3, 0.4f, 5);  // 20, 30 and 50 samples
  }
  void Configure(float a, float d, float s, float r) {
    env.SetAttack(a);
    env.SetDecay(d);
    env.SetSustain(s);
    env.SetRelease(r);
  }
  // Element k is the output of sample k since this call. The position stays in env, so a second
  // Run goes on where the first one stopped.
  std::vector<float> Run(int n) {
    std::vector<float> out;
    for (int i = 0; i < n; ++i) {
      env.Process();
      out.push_back(env.Output);
    }
    return out;
  }
};

// Expected values below are written from the stage formulas in float, the
// precision the envelope works in.
const float AttackStep = 1.0f / (Spm * 2.0f);
const float DecayStep = 1.0f / (Spm * 3.0f);
const float ReleaseStep = 1.0f / (Spm * 5.0f);
float AttackAt(int c) { return c * AttackStep; }
// The counter is not reset when decay begins, so the 20 attack samples are subtracted. With
// sustain 0.4, counter 35 gives 1 - 15/30 * 0.6 = 0.7.
float DecayAt(int c, float s) { return 1.0f - (c - Spm * 2.0f) * DecayStep * (1.0f - s); }

TEST_F(EnvelopeTest, TraceThroughAttackDecaySustainRelease) {
  const float vel = 0.8f;
  env.TriggerGate(vel);
  std::vector<float> out = Run(200);
  // Starting from silence there is nothing to fade: sample k is attack counter k.
  EXPECT_FLOAT_EQ(out[0], 0.0f);
  EXPECT_FLOAT_EQ(out[1], AttackAt(1) * vel);
  EXPECT_FLOAT_EQ(out[10], AttackAt(10) * vel);
  EXPECT_FLOAT_EQ(out[19], AttackAt(19) * vel);
  EXPECT_FLOAT_EQ(out[20], 1.0f * vel);  // decay begins at the peak
  EXPECT_FLOAT_EQ(out[35], DecayAt(35, 0.4f) * vel);
  EXPECT_FLOAT_EQ(out[49], DecayAt(49, 0.4f) * vel);
  EXPECT_FLOAT_EQ(out[50], 0.4f * vel);
  EXPECT_FLOAT_EQ(out[199], 0.4f * vel);
  EXPECT_FALSE(env.Finished);

  // Release scales the held 0.4 down over 50 samples. Sample 49 must still sound at 1/50 of it,
  // and sample 50 must be exactly 0 and mark the envelope finished.
  env.TriggerGate(0);
  std::vector<float> rel = Run(52);
  const float held = 0.4f;
  EXPECT_FLOAT_EQ(rel[0], held * vel);
  EXPECT_FLOAT_EQ(rel[25], (1.0f - 25 * ReleaseStep) * held * vel);
  EXPECT_FLOAT_EQ(rel[49], (1.0f - 49 * ReleaseStep) * held * vel);
  EXPECT_FALSE(rel[49] == 0.0f);
  EXPECT_EQ(rel[50], 0.0f);
  EXPECT_TRUE(env.Finished);
}

// A new gate during release must not jump to zero. The old value, here 0.5 * 0.4 = 0.2, fades out
// first and the attack starts after it.
TEST_F(EnvelopeTest, RetriggerFadesTwoMillisecondsThenAttacksFromZero) {
  env.TriggerGate(0.8f);
  Run(100);  // in sustain at 0.4
  env.TriggerGate(0);
  Run(26);  // release counter 0..25: Current = (1 - 25/50) * 0.4
  const float from = (1.0f - 25 * ReleaseStep) * 0.4f;
  ASSERT_FLOAT_EQ(env.Current, from);

  const float vel = 0.6f;
  env.TriggerGate(vel);
  EXPECT_FLOAT_EQ(env.Level, vel);
  // The fade takes 20 samples and already uses the new velocity: sample 10 is 0.5 * 0.2 * 0.6 =
  // 0.06. Sample 20 is attack counter 0.
  const int fade = 2 * Spm;
  std::vector<float> out = Run(fade + 3);
  for (int k : {0, 1, 10, fade - 1}) {
    EXPECT_FLOAT_EQ(out[k], (1.0f - static_cast<float>(k) / fade) * from * vel) << k;
  }
  EXPECT_FLOAT_EQ(out[fade], 0.0f);
  EXPECT_FLOAT_EQ(out[fade + 1], AttackAt(1) * vel);
  EXPECT_FLOAT_EQ(out[fade + 2], AttackAt(2) * vel);
}

TEST_F(EnvelopeTest, NoteRestartThroughElapsed) {
  env.StartGate(1.0f);
  env.SetElapsed(Spm);
  Run(100);
  ASSERT_FLOAT_EQ(env.Current, 0.4f);

  // Any non-zero age only records the age.
  env.SetElapsed(500);
  EXPECT_FALSE(env.Declicking);
  EXPECT_FLOAT_EQ(Run(1)[0], 0.4f);

  // Age 0 restarts the note with no gate change: the sustain of 0.4 fades over 20 samples, then
  // the attack runs from zero.
  env.SetElapsed(0);
  EXPECT_TRUE(env.Declicking);
  std::vector<float> out = Run(2 * Spm + 2);
  EXPECT_FLOAT_EQ(out[0], 0.4f);
  EXPECT_FLOAT_EQ(out[Spm], 0.5f * 0.4f);
  EXPECT_FLOAT_EQ(out[2 * Spm], 0.0f);
  EXPECT_FLOAT_EQ(out[2 * Spm + 1], AttackAt(1));
}

TEST_F(EnvelopeTest, RestartOfSilentEnvelopeAttacksAtOnce) {
  env.StartGate(1.0f);
  env.SetElapsed(Spm);
  env.SetElapsed(0);  // Held is 0: nothing to fade
  std::vector<float> out = Run(3);
  EXPECT_FLOAT_EQ(out[0], 0.0f);
  EXPECT_FLOAT_EQ(out[1], AttackAt(1));
  EXPECT_FLOAT_EQ(out[2], AttackAt(2));
}

// With NoDeclick set, a retrigger in mid-release drops straight to attack counter 0, so the first
// sample is 0 however loud the old note was.
TEST_F(EnvelopeTest, NoDeclickRestartsWithoutFade) {
  env.NoDeclick = true;
  env.TriggerGate(1.0f);
  Run(100);
  env.TriggerGate(0);
  Run(10);
  env.TriggerGate(1.0f);
  EXPECT_FALSE(env.Declicking);
  EXPECT_EQ(env.DeclickLength, 0);
  std::vector<float> out = Run(2);
  EXPECT_FLOAT_EQ(out[0], 0.0f);
  EXPECT_FLOAT_EQ(out[1], AttackAt(1));
}

TEST_F(EnvelopeTest, TakeOverRampThenContinuesFromInheritedPosition) {
  // What a voice does when it inherits a sounding envelope in decay.
  const int counter = 25;
  // Counter 25 lies 5 samples into the decay: 1 - 5/30 * 0.6 = 0.9. The ramp climbs from 0 to this
  // value, so sample 60 of 120 is half of it times the gate of 0.9.
  const float target = DecayAt(counter, 0.4f);
  env.ForceGate(0.9f);
  env.Ramping = true;
  env.RampCount = 0;
  env.RampLength = 12 * Spm;
  env.RampTarget = target;
  env.Counter = counter;

  std::vector<float> out = Run(12 * Spm + 2);
  for (int k : {0, 1, 60, 119}) {
    EXPECT_FLOAT_EQ(out[k], static_cast<float>(k) / (12 * Spm) * target * 0.9f) << k;
  }
  // The stage counter stands still during the ramp, so the first sample after it is still counter
  // 25 and joins the ramp's target without a step.
  EXPECT_FALSE(env.Ramping);
  EXPECT_FLOAT_EQ(out[120], DecayAt(counter, 0.4f) * 0.9f);
  EXPECT_FLOAT_EQ(out[121], DecayAt(counter + 1, 0.4f) * 0.9f);
}

TEST_F(EnvelopeTest, GateClosingDuringFadeReleasesFromHeld) {
  env.TriggerGate(1.0f);
  Run(100);
  env.SetElapsed(1);
  env.SetElapsed(0);  // fade from 0.4
  Run(5);
  // The fade has come down to 1 - 4/20 = 0.8 of its start by now, which is 0.32, yet the release
  // begins at the full 0.4.
  env.TriggerGate(0);
  // Held was set to 0.4 when the fade started; release comes first.
  EXPECT_FLOAT_EQ(Run(1)[0], 0.4f);
}

// A release scales whatever value was reached, not the sustain level: from 0.5 in mid-attack, ten
// samples later it is 0.8 * 0.5 = 0.4.
TEST_F(EnvelopeTest, ReleaseFromMiddleOfAttack) {
  env.TriggerGate(1.0f);
  Run(11);  // last value: attack counter 10
  env.TriggerGate(0);
  std::vector<float> out = Run(11);
  EXPECT_FLOAT_EQ(out[0], AttackAt(10));
  EXPECT_FLOAT_EQ(out[10], (1.0f - 10 * ReleaseStep) * AttackAt(10));
}

// Tells the two gate calls apart: while the gate is open, TriggerGate drops a second positive
// value, and SetGate takes it as a new level without moving the stage.
TEST_F(EnvelopeTest, GateOfSameSign) {
  env.TriggerGate(0.5f);
  Run(30);
  const int counter = env.Counter;
  env.TriggerGate(0.9f);  // same sign: ignored entirely
  EXPECT_FLOAT_EQ(env.Level, 0.5f);
  EXPECT_EQ(env.Counter, counter);
  EXPECT_FALSE(env.Declicking);

  env.SetGate(0.9f);  // only the level follows
  EXPECT_FLOAT_EQ(env.Level, 0.9f);
  EXPECT_EQ(env.Counter, counter);
  EXPECT_FALSE(env.Declicking);
}

// The fixed level replaces the velocity in both Level and Gate, whether the gate is opened by
// StartGate or by ForceGate.
TEST_F(EnvelopeTest, FixedLevelIgnoresVelocity) {
  env.UseFixedLevel = true;
  env.FixedLevel = 0.7f;
  env.StartGate(0.2f);
  EXPECT_FLOAT_EQ(env.Level, 0.7f);
  EXPECT_FLOAT_EQ(env.Gate, 0.7f);
  TDSPADSR other;
  other.UseFixedLevel = true;
  other.FixedLevel = 0.3f;
  other.ForceGate(1.0f);
  EXPECT_FLOAT_EQ(other.Level, 0.3f);
  EXPECT_FLOAT_EQ(other.Gate, 0.3f);
}

struct ZeroStageCase {
  const char* name;
  float a, d, r;
  int gateSamples;            // samples run with the gate open
  std::vector<float> expect;  // the following open samples
};

// A stage of length 0 must take no sample at all. With attack 0 the first output is already the
// peak, and the next is 1 - 1/30 * 0.6 = 0.98.
TEST_F(EnvelopeTest, ZeroLengthStagesAreSkipped) {
  const ZeroStageCase cases[] = {
      {"attack 0 starts in decay at 1", 0, 3, 5, 0, {1.0f, 1.0f - 1 * DecayStep * 0.6f}},
      {"decay 0 jumps to sustain", 2, 0, 5, 20, {0.4f, 0.4f}},
  };
  for (const auto& c : cases) {
    TDSPADSR e;
    e.SetRateInfo(rate);
    e.SetAttack(c.a);
    e.SetDecay(c.d);
    e.SetSustain(0.4f);
    e.SetRelease(c.r);
    e.TriggerGate(1.0f);
    for (int i = 0; i < c.gateSamples; ++i) e.Process();
    for (size_t i = 0; i < c.expect.size(); ++i) {
      e.Process();
      EXPECT_FLOAT_EQ(e.Output, c.expect[i]) << c.name << " sample " << i;
    }
  }
  // With release 0, the first sample after the gate closes is exactly 0 and finishes the envelope.
  // The 60 samples before it reach well into sustain.
  Configure(2, 3, 0.4f, 0);
  env.TriggerGate(1.0f);
  Run(60);
  env.TriggerGate(0);
  EXPECT_EQ(Run(1)[0], 0.0f);
  EXPECT_TRUE(env.Finished);
}

TEST_F(EnvelopeTest, SettersClampAndRecalculate) {
  struct {
    float in, sustain;
  } sustains[] = {{-0.5f, 0.0f}, {0.25f, 0.25f}, {1.5f, 1.0f}};
  for (auto c : sustains) {
    env.SetSustain(c.in);
    EXPECT_FLOAT_EQ(env.SustainLevel, c.sustain) << c.in;
  }
  env.SetAttack(4.5f);
  EXPECT_FLOAT_EQ(env.AttackLength, 45.0f);
  EXPECT_FLOAT_EQ(env.AttackStep, 1.0f / 45.0f);
  // A negative time would move the decay's start point; it is a skipped stage.
  env.SetAttack(-3);
  EXPECT_EQ(env.AttackTime, 0.0f);
  EXPECT_EQ(env.AttackStep, 0.0f);
  // Lengths follow a new sample rate.
  env.SetRelease(2);
  // Lengths count whole samples per millisecond: 44100 Hz gives 44, so 2 ms are 88 samples and not
  // 88.2.
  TSampleRateInfo r44(44100, 44);
  env.SetRateInfo(r44);
  EXPECT_FLOAT_EQ(env.ReleaseLength, 88.0f);
}

// The expected values fit -log10(1 - 0.9 * x) for a linear value x: 0.5 gives about 0.26, 1 gives
// 1 and 0 gives 0, so both ends of the range stay in place.
TEST_F(EnvelopeTest, LogarithmicOutput) {
  Configure(0, 0, 0.5f, 5);
  env.TriggerGate(0.8f);
  env.ProcessLog();
  EXPECT_NEAR(env.Output, -std::log10(0.55) * 0.8, 1e-6);
  EXPECT_NEAR(env.Output, 0.26f * 0.8f, 0.005);

  Configure(0, 0, 1.0f, 5);
  env.ProcessLog();
  EXPECT_NEAR(env.Output, 0.8f, 1e-6);
  env.TriggerGate(0);
  Configure(0, 0, 1.0f, 0);
  env.ProcessLog();
  EXPECT_EQ(env.Output, 0.0f);
}

// The chunk form must equal the single-sample form exactly, hence ASSERT_EQ on floats. Closing the
// gate before chunk 5 puts sample 50 at the start of the release.
TEST_F(EnvelopeTest, ChunkMatchesSampleBySample) {
  TDSPADSR twin;
  twin.SetRateInfo(rate);
  twin.SetAttack(2);
  twin.SetDecay(3);
  twin.SetSustain(0.4f);
  twin.SetRelease(5);
  env.TriggerGate(0.7f);
  twin.TriggerGate(0.7f);
  float chunk[Spm];
  for (int c = 0; c < 8; ++c) {
    if (c == 5) {
      env.TriggerGate(0);
      twin.TriggerGate(0);
    }
    env.ProcessChunk(chunk);
    for (int i = 0; i < Spm; ++i) {
      twin.Process();
      ASSERT_EQ(chunk[i], twin.Output) << c << ":" << i;
    }
    EXPECT_EQ(env.Output, chunk[Spm - 1]);
  }
}

// Unconnected pins read a constant 512, except the gate pin, which reads zeros. A fresh envelope
// driven by its pins therefore stays silent until a gate is connected.
TEST(EnvelopePins, DefaultsAndPinDrivenBlocks) {
  for (int i : {0, 1, EnvelopeDefaultLength - 1}) EXPECT_EQ(EnvelopeDefaultBuffer[i], 512.0f);
  TSampleRateInfo rate(10000, 40);
  TDSPADSR env;
  EXPECT_EQ(env.Sources[0], ConstantBuffers::Zeros);
  for (int p = 1; p <= 7; ++p) EXPECT_EQ(env.Sources[p], EnvelopeDefaultBuffer) << p;

  env.SetUseBuffers(true);
  env.SetRateInfo(rate);
  ASSERT_NE(env.OutputBuffer, nullptr);
  EXPECT_EQ(env.InputBuffer, nullptr);  // no input block is kept

  std::vector<float> gate(64, 0.5f);
  std::vector<float> times(64, 1.0f);  // 1 ms = 10 samples
  env.Sources[0] = gate.data();
  env.Sources[1] = times.data();
  // Decay and sustain come from the default 512 here. Sustain clamps to 1, so the value stays at
  // the peak after the 10 attack samples and OutputBuffer[10] is the gate level itself.
  env.ProcessPinsBlock();
  EXPECT_FLOAT_EQ(env.AttackTime, 1.0f);
  EXPECT_FLOAT_EQ(env.DecayTime, 512.0f);
  EXPECT_FLOAT_EQ(env.SustainLevel, 1.0f);  // 512 clamped
  EXPECT_FLOAT_EQ(env.Level, 0.5f);
  for (int i = 0; i < 10; ++i) EXPECT_FLOAT_EQ(env.OutputBuffer[i], i * 0.1f * 0.5f) << i;
  EXPECT_FLOAT_EQ(env.OutputBuffer[10], 0.5f);  // 1.0 at the start of decay

  // Per-sample form reads the pins at index 0 only.
  TDSPADSR s;
  s.SetUseBuffers(true);
  s.SetRateInfo(rate);
  s.Sources[0] = gate.data();
  s.Sources[1] = times.data();
  // CurrentSampleIndex is shared by the whole program, so it is put back to 0 below. At index 3
  // the connected gate is not picked up and Gate stays 0.
  CurrentSampleIndex = 3;
  s.ProcessPinsSample();
  EXPECT_EQ(s.Gate, 0.0f);
  CurrentSampleIndex = 0;
  s.ProcessPinsLogSample();
  EXPECT_EQ(s.Gate, 0.5f);
  EXPECT_FLOAT_EQ(s.AttackTime, 1.0f);
}

// Lengths of 0 would make a division by the length give infinity or NaN, so such a fade or ramp
// has to be passed over.
TEST(EnvelopeDegenerate, NoFiniteInputGivesNaN) {
  // Below 1000 Hz a millisecond holds no samples: fade and ramp lengths are 0.
  TSampleRateInfo slow(800, 8);
  TDSPADSR env;
  env.SetRateInfo(slow);
  env.SetSustain(0.5f);
  env.TriggerGate(1.0f);
  env.Process();
  env.TriggerGate(0);
  // Written directly, so that the next gate finds a sounding value to fade from.
  env.Held = 0.5f;
  env.Current = 0.5f;
  env.TriggerGate(1.0f);  // fade of length 0 from a sounding value
  env.Process();
  EXPECT_TRUE(std::isfinite(env.Output));
  // A ramp of no samples lands on its target at once: 0.3 at gate level 1.
  env.Ramping = true;
  env.RampLength = 0;
  env.RampTarget = 0.3f;
  env.Process();
  EXPECT_FLOAT_EQ(env.Output, 0.3f);
}

}  // namespace
