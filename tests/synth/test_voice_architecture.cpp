/*
 * Sets up a small synth by writing its public fields, plays notes and compares the sound or the
 * state of a voice with values worked out by hand. Render runs ticks of about 1 ms, 44 samples at
 * 44100 Hz, and returns the samples of one channel. The first tick of a note sees age 0, so the
 * last of n ticks sees an age of n - 1 ticks. Several tests towards the end compare two ways of
 * reaching one result bit for bit, where a shortcut must change nothing.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "SynthFixture.h"
#include "dsp/DSPMath.h"
#include "dsp/filter/FilterTypes.h"
#include "dsp/osc/DSPWaveforms.h"
#include "fx/shaper/DSPShaperCatalogue.h"

namespace {

constexpr int Rate = 44100;
// Integer division makes this 44, not 44.1, so lengths counted with it fall on whole ticks.
constexpr int Spm = Rate / 1000;

// Copies the half-open range [from, to); the caller keeps from <= to <= x.size(), as nothing is
// checked here.
std::vector<float> Slice(const std::vector<float>& x, size_t from, size_t to) {
  return std::vector<float>(x.begin() + static_cast<long>(from), x.begin() + static_cast<long>(to));
}

TEST(VoiceArchitecture, Note69SoundsAt440HzAtEveryRate) {
  for (int rate : {22050, 44100, 48000, 96000}) {
    SCOPED_TRACE(rate);
    TTestSynth s(rate);
    s.On(69);
    const std::vector<float> out = s.Render(600);
    const size_t start = static_cast<size_t>(rate / 10);
    const double f = MeasureFrequency(Slice(out, start, out.size()), rate);
    RecordProperty("Hz at " + std::to_string(rate), std::to_string(f));
    EXPECT_NEAR(f, 440.0, 0.2);
  }
}

TEST(VoiceArchitecture, EveryWaveformThroughAVoiceStaysFinite) {
  TTestSynth s(Rate, 2);
  for (int w = 0; w <= Waveforms::MaxIndex; ++w) {
    SCOPED_TRACE(w);
    for (int i = 0; i < 2; ++i) s.V(i).Oscillator.SetWaveform(static_cast<float>(w));
    s.On(60);
    s.On(96);
    const std::vector<float> out = s.Render(30);
    EXPECT_TRUE(AllFinite(out));
    s.AllNotesOff();
  }
}

TEST(VoiceArchitecture, EveryFilterTypeThroughAVoiceStaysFinite) {
  // Each type in the place of filter 1 and of filter 2 (after a plain low-pass),
  // with a resonance near the top and its cutoff swept by envelope and LFO.
  for (int place : {0, 1}) {
    TTestSynth s(Rate, 2);
    s.FilterOn[0] = true;
    s.FilterOn[1] = place == 1;
    s.FilterChannelMode[place] = 0;  // the right side with settings of its own
    for (auto& f : s.FilterSettings)
      for (int side = 0; side < 2; ++side) {
        TFilterSettings& st = f[side];
        st.Cutoff = side ? 9000.0f : 800.0f;
        st.Resonance = 0.95f;
        st.Bandwidth = 0.5f;
        st.EnvAmount[0] = 1;
        st.LfoAmount[0] = 3000;  // Hz of LFO swing on the cutoff
      }
    // Has to follow the loop because it replaces cutoffs set there. A type tested as filter 2
    // needs an open filter 1 before it, hence 16384; as filter 1 it gets 800 on both sides, and
    // the 9000 of the right side is dropped.
    s.FilterSettings[0][0].Cutoff = s.FilterSettings[0][1].Cutoff = place == 1 ? 16384.0f : 800.0f;
    for (int i = 0; i < 2; ++i) s.V(i).Oscillator.SetWaveform(Waveforms::Saw);
    for (int t = 0; t <= FilterTypes::MaxIndex; ++t) {
      SCOPED_TRACE(::testing::Message() << "type " << t << " as filter " << place + 1);
      for (int i = 0; i < 2; ++i) {
        TDSPMultiFilter* sides[2] = {place ? &s.V(i).Filter2L : &s.V(i).Filter1L,
                                     place ? &s.V(i).Filter2R : &s.V(i).Filter1R};
        for (TDSPMultiFilter* f : sides) f->SetFilterType(static_cast<float>(t));
      }
      s.On(36);
      s.On(84);
      const std::vector<float> out = s.Render(40);
      EXPECT_TRUE(AllFinite(out));
      s.AllNotesOff();
    }
  }
}

TEST(VoiceArchitecture, GlideRunsLinearlyInSemitonesAndTimeZeroArrivesAtOnce) {
  struct Case {
    float glideMs;
    int blocks;
    float expected;
  };
  // Ages at the ticks are 0, 44, 88 ... samples: the first tick does not advance.
  const Case cases[] = {{0, 1, 72}, {10, 1, 60}, {10, 6, 60 + 5 * 44 / 440.0f * 12}, {10, 12, 72}};
  // Ten ms are 440 samples. Six ticks reach age 5 * 44 = 220, half way from 60 to 72, so 66;
  // twelve reach 484, past the end, and the pitch stays at 72.
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.glideMs << " ms after " << c.blocks);
    TTestSynth s(Rate);
    s.GlideLength = c.glideMs * Spm;
    s.GlideStep = Reciprocal(s.GlideLength);
    s.On(60);
    s.Render(2);
    s.On(72);
    s.Render(c.blocks);
    EXPECT_NEAR(s.V(1).Tuning.Output, c.expected, 1e-4);
  }
}

TEST(VoiceArchitecture, PitchLfoMovesPitchOrFrequency) {
  for (int mode : {0, 1}) {
    SCOPED_TRACE(mode);
    TTestSynth s(Rate);
    s.PitchModMode = mode;
    s.PitchLfo[0] = 1;
    s.LfoFrequency[0] = 50;  // 5 Hz heard
    s.V(0).Oscillator.SetWaveform(Waveforms::Sine);
    s.On(69);
    s.Render(30);
    const float lfo = s.LfoOut[0];
    // With the LFO near zero both modes would give 440 Hz and the test would tell nothing.
    ASSERT_GT(std::fabs(lfo), 0.1f);
    const float f = s.V(0).Oscillator.GetFrequency();
    // Mode 0 adds hertz, mode 1 semitones. An LFO output of 0.5 would give 440 + 82 = 522 Hz in
    // the first and note 69.5, about 453 Hz, in the second.
    if (mode == 0)
      EXPECT_NEAR(f, 440.0f + 164.0f * lfo, 0.01f);
    else
      EXPECT_NEAR(f, NoteToFrequency(69.0 + lfo), 0.01f);
  }
}

TEST(VoiceArchitecture, DelayedEnvelope2GivesSilenceUntilItsDelayHasPassed) {
  TTestSynth s(Rate);
  // The oscillator level now follows envelope 2 alone, whose delay of 5 * 44 = 220 samples must be
  // exact silence; the 44 samples after it already sound.
  s.OscEnv1 = 0;
  s.OscEnv2 = 1;
  s.V(0).Envelope2.DelayLength = 5 * Spm;
  s.On(69);
  const std::vector<float> out = s.Render(10);
  EXPECT_EQ(Peak(Slice(out, 0, 5 * Spm)), 0.0f);
  EXPECT_GT(Peak(Slice(out, 5 * Spm, 6 * Spm)), 0.1f);
}

TEST(VoiceArchitecture, LinkedFilterChannelsGiveTheRightFilterTheLeftResults) {
  for (int mode : {0, 1}) {
    SCOPED_TRACE(mode);
    TTestSynth s(Rate);
    s.FilterOn[0] = true;
    s.FilterChannelMode[0] = mode;
    s.FilterSettings[0][0].Cutoff = 1000;
    s.FilterSettings[0][0].Resonance = 0.3f;
    // The right side gets values of its own in both modes, so that linked channels can be seen to
    // ignore them: mode 1 ends at 1000 and 0.3, mode 0 at 5000 and 0.7.
    s.FilterSettings[0][1].Cutoff = 5000;
    s.FilterSettings[0][1].Resonance = 0.7f;
    s.On(60);
    s.Render(2);
    const TDSPFilter& left = *s.V(0).Filter1L.Filter;
    const TDSPFilter& right = *s.V(0).Filter1R.Filter;
    EXPECT_FLOAT_EQ(left.Cutoff, 1000.0f);
    EXPECT_FLOAT_EQ(right.Cutoff, mode == 1 ? 1000.0f : 5000.0f);
    EXPECT_FLOAT_EQ(right.Resonance, mode == 1 ? 0.3f : 0.7f);
  }
}

TEST(VoiceArchitecture, EnvelopeAmountLowersTheCutoffByHalfAtZeroAndLfoAddsHertz) {
  TTestSynth s(Rate);
  s.FilterOn[0] = true;
  TFilterSettings& st = s.FilterSettings[0][0];
  st.Cutoff = 2000;
  st.EnvAmount[0] = 1;
  s.V(0).Envelope1.SetAttack(10);  // rises from 0 over 10 ms
  s.On(60);
  s.Render(1);
  // At the first tick the envelope has not risen yet: half the amount comes off.
  EXPECT_NEAR(s.V(0).Filter1L.Filter->Cutoff, 1000.0f, 1.0f);
  // Twenty more ticks outlast the 10 ms attack; with the envelope risen the amount takes nothing
  // off and the cutoff is the plain 2000 Hz.
  s.Render(20);
  EXPECT_NEAR(s.V(0).Filter1L.Filter->Cutoff, 2000.0f, 1.0f);
}

TEST(VoiceArchitecture, PanIsALinearLaw) {
  struct Case {
    float pan, left, right;
  };
  for (const Case c : {Case{64 / 127.0f, 63 / 127.0f, 64 / 127.0f}, Case{0, 1, 0}, Case{1, 0, 1}}) {
    SCOPED_TRACE(c.pan);
    TTestSynth s(Rate);
    s.OscPan = c.pan;
    s.On(69);
    const std::vector<float> l = s.Render(5, 0);
    // The right gain is the pan value and the left gain is 1 minus it: 64/127 gives 0.504 right
    // and 0.496 left.
    EXPECT_NEAR(s.PanL, c.left, 1e-6);
    EXPECT_NEAR(s.PanR, c.right, 1e-6);
    s.AllNotesOff();
    s.On(69);
    const std::vector<float> r = s.Render(5, 1);
    // Cross multiplication instead of a ratio, since a hard pan has a gain of 0 on one side; with
    // pan 0 it reduces to a right peak of 0.
    EXPECT_NEAR(Peak(l) * c.right, Peak(r) * c.left, 1e-4);
  }
}

TEST(VoiceArchitecture, PitchAttackAndReleaseFollowTheNoteAge) {
  TTestSynth s(Rate);
  s.AttackPitchStart = 12;
  s.AttackPitchEnd = 0;
  s.AttackPitchLength = 10.0f * Spm;
  s.AttackPitchStep = Reciprocal(s.AttackPitchLength);
  s.ReleasePitchEnd = -12;
  s.ReleasePitchLength = 4.0f * Spm;
  s.ReleasePitchStep = Reciprocal(s.ReleasePitchLength);
  s.On(60);
  s.Render(1);
  EXPECT_FLOAT_EQ(s.V(0).Tuning.Output, 72.0f);
  // Six ticks in all bring the age to 220 of 440 samples, so half of the 12 semitones is left: 66.
  s.Render(5);  // age 5 ms
  EXPECT_NEAR(s.V(0).Tuning.Output, 66.0f, 1e-4);
  s.Render(10);
  EXPECT_FLOAT_EQ(s.V(0).Tuning.Output, 60.0f);
  // The note-off starts the release bend; the attack does not come back.
  s.Off(60);
  s.Render(1);
  EXPECT_FLOAT_EQ(s.V(0).Tuning.Output, 60.0f);
  // The release bend starts at 0 with the first tick after the note-off. Three ticks reach 88 of
  // 176 samples, half of the -12; the next three go past the end.
  s.Render(2);
  EXPECT_NEAR(s.V(0).Tuning.Output, 60.0f - 6.0f, 1e-4);
  s.Render(3);
  EXPECT_FLOAT_EQ(s.V(0).Tuning.Output, 48.0f);
}

TEST(VoiceArchitecture, ScaleTuningPivotsOnNote64) {
  TTestSynth s(Rate);
  s.ScaleTune = 0.5f;
  s.RootKey = 64;
  s.On(76);
  s.Render(2);
  // Keys count half a semitone from the root: 0.5 * (76 - 64) + 64 = 70.
  EXPECT_NEAR(s.V(0).Oscillator.Current().CarriedNote(), 70.0f, 1e-4);
}

TEST(VoiceArchitecture, MasterGainScalesTheOutput) {
  float reference = 0;
  // Gain 1 comes first because it sets the reference for the other two; gain 2 must double the
  // peak, so nothing may hold the output down.
  for (float gain : {1.0f, 0.0f, 2.0f}) {
    SCOPED_TRACE(gain);
    TTestSynth s(Rate);
    s.MasterGain = gain;
    s.On(69);
    const float p = Peak(s.Render(20));
    if (gain == 1.0f)
      reference = p;
    else
      EXPECT_NEAR(p, gain * reference, 1e-5);
  }
  EXPECT_GT(reference, 0.4f);
}

TEST(VoiceArchitecture, LfoEnvelopeDelaysRampsHoldsReleasesAndStopsAfterItsCycles) {
  TTestSynth s(Rate);
  s.V(0).Lfo[0].SetWaveform(Waveforms::Square);  // never near zero by itself
  s.LfoFrequency[0] = 1;
  s.LfoDelay[0] = 2 * Spm;
  s.LfoAttack[0] = 2 * Spm;
  s.LfoHold[0] = 2 * Spm;
  s.LfoRelease[0] = 2 * Spm;
  s.LfoCycleLimit[0] = 2;
  s.On(60);
  std::vector<float> out;
  for (int t = 0; t < 40; ++t) {
    s.Render(1);
    out.push_back(std::fabs(s.LfoOut[0]));
  }
  // Per tick: delay 0 0, attack 0 ½, full through the hold, release ½, then the next cycle.
  const float cycle[9] = {0, 0, 0, 0.5f, 1, 1, 1, 0.5f, 0};
  // Four phases of two ticks and one tick at 0 make nine, so two cycles fill ticks 0 to 17: tick
  // 12 is cycle[3], 0.5. With the limit of two reached, the LFO stays at 0.
  for (int t = 0; t < 18; ++t) EXPECT_NEAR(out[t], cycle[t % 9], 1e-5) << "tick " << t;
  for (int t = 18; t < 40; ++t) EXPECT_EQ(out[t], 0.0f) << "tick " << t;
  EXPECT_EQ(s.V(0).LfoCycles[0], 2);
}

TEST(VoiceArchitecture, ModulationSlots) {
  enum Dest { Pan = 1 };  // list position of the one destination added below
  struct Case {
    const char* name;
    int source, destination;
    bool modOn;
    int note;
    float panR;
  };
  const float pan = 64 / 127.0f;
  // Expecting the plain pan means that the slot had no effect. Note 127 gives a factor of 2, and 2
  // * 64/127 = 1.008 is held to 1; note 0 gives a factor of 0. Position 0 is the empty
  // destination, so the one added below becomes 1, and 7 is past the end of the list.
  const Case cases[] = {
      {"no slot", 0, 0, true, 127, pan},
      {"destination ---", VoiceModulation::Lfo1, 0, true, 127, pan},
      {"source ---", VoiceModulation::None, Pan, true, 127, pan},
      {"pitch of note 127 doubles the pan", VoiceModulation::Pitch, Pan, true, 127, 1.0f},
      {"pitch of note 0 removes it", VoiceModulation::Pitch, Pan, true, 0, 0.0f},
      {"matrix off", VoiceModulation::Pitch, Pan, false, 127, pan},
      {"destination beyond the list", VoiceModulation::Pitch, 7, true, 127, pan},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TTestSynth s(Rate);
    s.AddVoiceModDestination(26, "Osc1Pan");
    s.ModOn = c.modOn;
    s.SetModSlot(3, {c.source, c.destination, 1.0f});
    s.On(c.note);
    s.Render(2);
    EXPECT_NEAR(s.PanR, c.panR, 1e-5);
  }
}

TEST(VoiceArchitecture, RandomSourceStaysWithinPlusMinusOne) {
  TTestSynth s(Rate);
  s.AddVoiceModDestination(28, "Osc1Pitch");
  s.SetModSlot(0, {VoiceModulation::Rnd, 1, 1.0f});
  s.On(60);
  float lo = 0, hi = 0;
  for (int t = 0; t < 200; ++t) {
    s.Render(1);
    const float d = s.V(0).Tuning.Output - 60.0f;
    lo = std::min(lo, d);
    hi = std::max(hi, d);
  }
  // An amount of 1 is worth one semitone here, so the pitch must stay within 1 either way. The
  // last two checks make sure that it also moves: a source stuck at 0 would pass the bounds.
  EXPECT_GE(lo, -1.0f);
  EXPECT_LE(hi, 1.0f);
  EXPECT_LT(lo, -0.5f);
  EXPECT_GT(hi, 0.5f);
}

TEST(VoiceArchitecture, SequencerPitchReachesTheTuneEvenWithTheMatrixOff) {
  TTestSynth s(Rate);
  s.ModOn = false;
  s.SeqToPitch[0] = 1;
  TDSPSequencer& q = s.V(0).Sequencer1;
  q.SetPower(true);
  for (int step = 0; step < 8; ++step) q.SetStepValue(step, 12);
  s.On(60);
  s.Render(3);
  // A sequencer output of 0 would let the next two checks pass without any modulation.
  ASSERT_NE(q.PitchOut, 0.0f);
  EXPECT_FLOAT_EQ(s.VoiceMod[static_cast<size_t>(s.ModKeys.Tune)], q.PitchOut);
  EXPECT_NEAR(s.V(0).Tuning.Output, 60.0f + q.PitchOut, 1e-4);
}

TEST(VoiceArchitecture, ShaperAmountFollowsItsModulationAndTheSilencingShapeSilencesItsSide) {
  TTestSynth s(Rate);
  s.ShapeOn = true;
  // With the sides apart, the modulated left amount and the silencing shape must not reach the
  // right side, which keeps 0.3 and goes on sounding.
  s.ShaperChannelMode = 0;
  s.ShapeAmountL = 0.8f;
  s.ShapeAmountR = 0.3f;
  s.V(0).ShaperL.SetShapeType(Shapes::TestShapeIndex);
  s.AddVoiceModDestination(64, "ShapeA");
  s.SetModSlot(0, {VoiceModulation::Pitch, 1, 1.0f});  // note 127: factor 2
  s.On(127);
  const std::vector<float> l = s.Render(3, 0);
  EXPECT_FLOAT_EQ(s.V(0).ShaperL.GetAmount(), TDSPShaper::MaxAmount);  // 1.6, held to 1
  EXPECT_FLOAT_EQ(s.V(0).ShaperR.GetAmount(), 0.3f);
  EXPECT_EQ(Peak(l), 0.0f);
  s.AllNotesOff();
  s.On(127);
  EXPECT_GT(Peak(s.Render(3, 1)), 0.1f);
}

// Gives the bit pattern of a float. Comparing patterns tells -0 from 0 and lets a NaN equal
// itself, which == on floats does not do.
uint32_t Bits(float x) {
  uint32_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}

TEST(VoiceArchitecture, AmplitudeStageShapesAChunkAsItShapesOneValue) {
  // Ties between two table entries, both clamps and what lies beyond them,
  // signed zeros, NaN and a ramp as an envelope attack gives it.
  constexpr float R = Curves::Resolution;
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<float> inputs = {0.5f / R,     1.5f / R, 2.5f / R,    8191.5f / R, 16383.5f / R, 0.0f, -0.0f,
                               1.0f,         -1.0f,    -400.5f / R, -400.0f / R, 16783.0f / R, 2.0f, 1e-40f,
                               16783.5f / R, -1e-40f,  inf,         -inf,        nan};
  for (int j = 0; j < 200; ++j) inputs.push_back(static_cast<float>(j) * 0.00511f);
  for (int curve : {0, 1, 13, 31}) {
    const float* table = Curves::CurveTable(curve);
    for (float depth : {1.0f, 0.35f, -0.8f}) {
      for (int n : {1, 3, 4, 44, 45}) {
        // Only whole chunks are taken, so a tail shorter than n is left out: of the 219 inputs,
        // length 44 covers 176. Lengths 1 and 3 cover them all.
        for (size_t at = 0; at + static_cast<size_t>(n) <= inputs.size(); at += static_cast<size_t>(n)) {
          std::vector<float> chunk(inputs.begin() + static_cast<long>(at), inputs.begin() + static_cast<long>(at) + n);
          AmpStage::ShapeDepthChunk(table, chunk.data(), depth, n);
          for (int j = 0; j < n; ++j) {
            const float x = inputs[at + static_cast<size_t>(j)];
            ASSERT_EQ(Bits(chunk[static_cast<size_t>(j)]), Bits(AmpStage::DepthFactor(table, x, depth)))
                << "curve " << curve << " depth " << depth << " length " << n << " input " << x;
          }
        }
      }
    }
  }
}

TEST(VoiceArchitecture, AFlatChunkHasTheSameBitsInEverySample) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct TCase {
    std::vector<float> Chunk;
    bool Flat;
  };
  // Bits count here, not values: 44 NaNs are flat although NaN never equals itself, and a -0 after
  // zeros is not, although the two compare equal. 0.70000005f is the next float above 0.7f. The
  // odd value stands once at the end and once at the front.
  const TCase cases[] = {
      {{0.7f}, true},
      {std::vector<float>(44, 0.7f), true},
      {std::vector<float>(44, nan), true},
      {{0.7f, 0.7f, 0.7f, 0.70000005f}, false},
      {{0.0f, 0.0f, -0.0f}, false},
      {{0.3f, 0.7f, 0.7f, 0.7f}, false},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(AmpStage::FlatChunk(c.Chunk.data(), static_cast<int>(c.Chunk.size())), c.Flat)
        << c.Chunk.size() << " values from " << c.Chunk.front() << " to " << c.Chunk.back();
}

TEST(VoiceArchitecture, ARepeatedPitchLeavesTheOscillatorAsHandingItAgainWould) {
  // Voice 0 hands its pitch through the skipping setter, voice 1 straight to
  // its oscillator; after each thing that moves the oscillator's pitch state
  // behind the setter's back, the next repeat must land where voice 1 does.
  TTestSynth s(Rate, 2);
  TDSPSynthVoice1& mine = s.V(0);
  TDSPSynthVoice1& plain = s.V(1);
  auto hand = [&](float note) {
    mine.SetOscillatorPitch(note);
    plain.Oscillator.SetPitch(note);
  };
  auto same = [&](const char* after) {
    const TDSPBaseOscillator& a = mine.Oscillator.Current();
    const TDSPBaseOscillator& b = plain.Oscillator.Current();
    EXPECT_EQ(Bits(a.Frequency), Bits(b.Frequency)) << after;
    EXPECT_EQ(Bits(a.Increment), Bits(b.Increment)) << after;
    EXPECT_EQ(Bits(a.Pitch), Bits(b.Pitch)) << after;
    EXPECT_EQ(Bits(a.CurrentNote), Bits(b.CurrentNote)) << after;
  };
  for (int w = 0; w <= Waveforms::MaxIndex; ++w) {
    SCOPED_TRACE(w);
    // Hands the note over once before the switch, so that the call after it is a repeat the setter
    // could wrongly skip.
    hand(60.25f);
    for (TDSPSynthVoice1* v : {&mine, &plain}) v->Oscillator.SetWaveform(static_cast<float>(w));
    hand(60.25f);
    same("a waveform switch");
    for (TDSPSynthVoice1* v : {&mine, &plain}) v->Oscillator.SetFrequency(1234.0f);
    hand(60.25f);
    same("a frequency set");
    // 72 goes past the setter, which last saw 60.25; a skip at the next call would leave voice 0
    // at 72 while voice 1 returns to 60.25.
    for (TDSPSynthVoice1* v : {&mine, &plain}) v->Oscillator.SetPitch(72.0f);
    hand(60.25f);
    same("a pitch set elsewhere");
    hand(60.25f);
    same("a repeat");
  }
  for (TDSPSynthVoice1* v : {&mine, &plain}) v->SetRateInfo(*v->RateInfo);
  hand(60.25f);
  same("a new rate record");
}

TEST(VoiceArchitecture, HandingAFilterTheSettingsItHoldsChangesNothing) {
  // The tick leaves out the update of a filter whose settings stand still;
  // that is sound only while such an update leaves every type as it was.
  // Filter a keeps getting the update, filter b does not.
  for (int rate : {44100, 96000}) {
    TSampleRateInfo info(rate, rate / 1000);
    const int n = info.ChunkSize;
    for (int t = 0; t <= FilterTypes::MaxIndex; ++t) {
      SCOPED_TRACE(::testing::Message() << "type " << t << " at " << rate);
      TDSPMultiFilter a, b;
      for (TDSPMultiFilter* m : {&a, &b}) {
        m->SetRateInfo(info);
        m->Filter->SetCutoff(1200.0f);
        m->Filter->SetResonance(0.9f);
        m->Filter->SetBandwidth(0.4f);
        m->SetFilterType(static_cast<float>(t));
      }
      std::vector<float> x(static_cast<size_t>(n)), y(static_cast<size_t>(n));
      // Filters carry state from chunk to chunk, so a small change made by an update has 60 chunks
      // in which to show.
      for (int k = 0; k < 60; ++k) {
        TDSPFilter& f = *a.Filter;
        f.BeginUpdate();
        f.SetCutoff(f.Cutoff);
        f.SetResonance(f.Resonance);
        f.SetBandwidth(f.Bandwidth);
        f.EndUpdate();
        for (int i = 0; i < n; ++i)
          x[static_cast<size_t>(i)] = y[static_cast<size_t>(i)] =
              ConstantBuffers::Noise[static_cast<size_t>((k * n + i) % ConstantBuffers::Length)];
        a.ProcessChunk(x.data());
        b.ProcessChunk(y.data());
        for (int i = 0; i < n; ++i)
          ASSERT_EQ(Bits(x[static_cast<size_t>(i)]), Bits(y[static_cast<size_t>(i)]))
              << "chunk " << k << " sample " << i;
      }
    }
  }
}

TEST(VoiceArchitecture, TheOnePassChainOfAHeldNoteMixesAsTheStagedChain) {
  // Synth a holds its envelopes at the sustain, so its voices take the one
  // pass; synth b's envelope 2 (level and depth 0, so it adds nothing) still
  // rises, which keeps its voices on the staged chain. The mixes must agree
  // bit for bit, with a curve on envelope 1 and with the gain from a sequencer.
  for (bool sequencer : {false, true}) {
    SCOPED_TRACE(sequencer ? "sequencer gain" : "plain gain");
    TTestSynth a(Rate, 2), b(Rate, 2);
    for (TTestSynth* s : {&a, &b}) {
      s->Curve1 = Curves::CurveTable(1);
      s->AmpEnv1 = 0.7f;
      s->OscEnv1 = 0.8f;
      for (int i = 0; i < 2; ++i) s->V(i).Sequencer1.SetPower(sequencer);
    }
    // An attack of 500 ms outlasts the 30 ticks rendered, so envelope 2 of synth b is still rising
    // at the last sample.
    for (int i = 0; i < 2; ++i) b.V(i).Envelope2.SetAttack(500);
    for (TTestSynth* s : {&a, &b}) {
      s->On(60, 100);
      s->On(67, 90);
    }
    const std::vector<float> x = a.Render(30), y = b.Render(30);
    ASSERT_EQ(x.size(), y.size());
    // Two silent mixes would agree as well, so sound is required first.
    EXPECT_GT(Peak(x), 0.1f);
    for (size_t i = 0; i < x.size(); ++i) ASSERT_EQ(Bits(x[i]), Bits(y[i])) << "sample " << i;
  }
}

}  // namespace
