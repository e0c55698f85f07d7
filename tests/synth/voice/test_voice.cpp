/*
 * Checks how one synth voice handles the events of a note: reset, start, release, continuation,
 * takeover from another voice, and changes of rate and tempo. The tests share a fixture that gives
 * the voice a coarse rate and short envelope times, so expected outputs can be worked out by hand.
 * Most follow one path: prepare a voice, move its parts away from their starting state, trigger
 * one event, then compare fields or stepped output. Envelopes, LFOs and sequencers are stepped
 * directly on the voice's members, so a test controls exactly how far each one has advanced.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dsp/filter/FilterTypes.h"
#include "dsp/osc/DSPWaveforms.h"
#include "synth/voice/DSPSynthVoice1.h"

namespace {

// 10 samples per millisecond keep the ramp and fade lengths readable.
constexpr int Spm = 10;

class VoiceTest : public ::testing::Test {
 protected:
  // Components are compared against the address of this record, so it lives in the fixture, where
  // it outlives the voices declared inside each test.
  TSampleRateInfo rate{Spm * 1000, Spm};

  // The voice count selects the takeover behaviour: with 1 the envelopes carry on, with the
  // default of 4 they ramp in. Attack and decay together last 20 + 30 = 50 samples, so running 60
  // lands safely in the sustain at 0.5.
  void Prepare(TDSPSynthVoice1& v, int voiceCount = 4) {
    v.VoiceCount = voiceCount;
    v.SetRateInfo(rate);
    for (TDSPADSR* e : {&v.Envelope1, &v.Envelope2}) {
      e->SetAttack(2);  // 20 samples
      e->SetDecay(3);   // 30 samples
      e->SetSustain(0.5f);
      e->SetRelease(4);  // 40 samples
    }
    v.ResetVoice();
  }
  // Steps the envelope alone; the voice's own age is not advanced, so tests that depend on it set
  // it themselves.
  static void Run(TDSPADSR& e, int samples) {
    for (int i = 0; i < samples; ++i) e.Process();
  }
};

TEST_F(VoiceTest, ResetPutsTheVoiceAtRestOnNote48) {
  TDSPSynthVoice1 v;
  Prepare(v);
  // Starting a note first opens both gates, so the zero gates checked at the end can only come
  // from the reset. The fields below are likewise moved off their rest values.
  v.Velocity = 1;
  v.StartNote();
  v.State = VoiceState::Playing;
  v.Note = 70;
  v.GlideFrom = 60;
  v.TargetNote = 70;
  v.Age = 500;
  v.ReleaseAge = 30;
  v.ResetVoice();
  EXPECT_EQ(v.State, VoiceState::Free);
  EXPECT_EQ(v.Note, 48);
  EXPECT_FLOAT_EQ(v.GlideFrom, 48.0f);
  EXPECT_FLOAT_EQ(v.TargetNote, 48.0f);
  EXPECT_EQ(v.Age, 0);
  EXPECT_EQ(v.ReleaseAge, 0);
  EXPECT_EQ(v.Envelope1.Gate, 0.0f);
  EXPECT_EQ(v.Envelope2.Gate, 0.0f);
}

TEST_F(VoiceTest, StartGatesBothEnvelopesWithTheVelocityAndReleaseFinishesThem) {
  TDSPSynthVoice1 v;
  Prepare(v);
  v.Velocity = 100 * TDSPXVoice::VelocityScale;
  v.StartNote();
  for (TDSPADSR* e : {&v.Envelope1, &v.Envelope2}) {
    EXPECT_FLOAT_EQ(e->Gate, v.Velocity);
    EXPECT_FLOAT_EQ(e->Level, v.Velocity);
    EXPECT_FALSE(e->Ramping);
  }
  // Through attack and decay into the sustain.
  Run(v.Envelope1, 60);
  Run(v.Envelope2, 60);
  EXPECT_NEAR(v.Envelope1.Output, 0.5f * v.Velocity, 1e-6f);
  EXPECT_FALSE(v.SoundFinished());

  // The envelopes were stepped without the voice, so its age and their elapsed time are set by
  // hand to match the 60 samples already run.
  v.Age = 60;
  v.Envelope1.SetElapsed(60);
  v.Envelope2.SetElapsed(60);
  v.ReleaseNote();
  EXPECT_EQ(v.State, VoiceState::Releasing);
  EXPECT_EQ(v.ReleaseAge, 0);
  // The release runs from the sustain level down over 40 samples.
  v.Envelope1.Process();
  // The first release sample is at position 0 and still has the full sustain level. After 20 more
  // the position is 20 of 40, which leaves 0.5 * 0.5 = 0.25 of the velocity.
  EXPECT_NEAR(v.Envelope1.Output, 0.5f * v.Velocity, 1e-6f);
  Run(v.Envelope1, 20);
  EXPECT_NEAR(v.Envelope1.Output, 0.5f * (1.0f - 20.0f / 40.0f) * v.Velocity, 1e-6f);
  // Envelope 1 has now run 1 + 20 + 25 = 46 release samples, past the 40 it needs. Envelope 2 gets
  // its 46 in one go, because the voice is expected to finish only once both have ended.
  Run(v.Envelope1, 25);
  Run(v.Envelope2, 46);
  EXPECT_EQ(v.Envelope1.Output, 0.0f);
  EXPECT_TRUE(v.SoundFinished());
}

TEST_F(VoiceTest, ReleaseOfAVoiceWhoseEnvelopesEndedLeavesItFinished) {
  TDSPSynthVoice1 v;
  Prepare(v);
  v.Velocity = 1;
  v.StartNote();
  for (TDSPADSR* e : {&v.Envelope1, &v.Envelope2}) {
    // With a sustain of 0 the envelope is already silent after 60 samples, so closing the gate and
    // running one more sample ends it. Releasing the voice afterwards must change its state
    // without starting the envelopes again.
    e->SetSustain(0);
    Run(*e, 60);
    e->SetGate(0);
    Run(*e, 1);
  }
  ASSERT_TRUE(v.SoundFinished());
  v.ReleaseNote();
  EXPECT_TRUE(v.SoundFinished());
  EXPECT_EQ(v.State, VoiceState::Releasing);
}

TEST_F(VoiceTest, TakeOverOnOneVoiceCarriesTheEnvelopeOn) {
  TDSPSynthVoice1 v;
  Prepare(v, 1);
  v.Velocity = 1;
  v.StartNote();
  // The two envelopes are stopped in different stages, so the carry-over is checked for both a
  // falling and a rising shape.
  Run(v.Envelope1, 25);  // into the decay
  Run(v.Envelope2, 12);  // in the attack
  struct Snapshot {
    int32_t counter;
    float current;
  };
  // Copied by value because the voice takes over from itself, so the old position could not be
  // read back afterwards.
  const Snapshot before[2] = {{v.Envelope1.Counter, v.Envelope1.Current}, {v.Envelope2.Counter, v.Envelope2.Current}};
  // Only the gate should follow the new velocity. Current must stay as it was, since it holds the
  // shape before velocity is applied.
  v.Velocity = 0.5f;
  v.TakeOver(v, true);
  int k = 0;
  for (TDSPADSR* e : {&v.Envelope1, &v.Envelope2}) {
    EXPECT_EQ(e->Counter, before[k].counter);
    EXPECT_FLOAT_EQ(e->Current, before[k].current);
    EXPECT_FALSE(e->Ramping);
    EXPECT_FLOAT_EQ(e->Gate, 0.5f);
    ++k;
  }
  // The shape continues from the old position: the next sample is the 26th of the note.
  v.Envelope1.Process();
  // Position 25 is 5 samples into the 30-sample decay: 1 - 5/30 * 0.5 = 0.9167, times the new
  // velocity 0.5 gives about 0.458.
  EXPECT_NEAR(v.Envelope1.Output, (1.0f - 5.0f / 30.0f * 0.5f) * 0.5f, 1e-6f);
}

TEST_F(VoiceTest, TakeOverOnManyVoicesRampsInOrFadesFirst) {
  struct Case {
    bool fresh;
    int fadeSamples;  // 24 ms fade of what the voice was playing
  };
  // A fresh voice has nothing to fade, so its ramp starts at once; one taken from a release first
  // fades for 240 samples.
  for (const Case c : {Case{true, 0}, Case{false, 24 * Spm}}) {
    SCOPED_TRACE(c.fresh ? "fresh" : "taken from a release");
    TDSPSynthVoice1 other, v;
    Prepare(other);
    Prepare(v);
    other.Velocity = 1;
    other.StartNote();
    Run(other.Envelope1, 60);  // at its sustain 0.5
    Run(other.Envelope2, 10);  // half-way up the attack
    v.Velocity = 1;
    v.StartNote();
    Run(v.Envelope1, 60);
    Run(v.Envelope2, 60);

    v.TakeOver(other, c.fresh);
    EXPECT_EQ(v.Envelope1.Counter, other.Envelope1.Counter);
    EXPECT_TRUE(v.Envelope1.Ramping);
    EXPECT_EQ(v.Envelope1.RampLength, 12 * Spm);
    EXPECT_FLOAT_EQ(v.Envelope1.RampTarget, other.Envelope1.Current);
    // Envelope 2 of the other voice is still moving through its attack, and there the target is
    // its Held value, whereas envelope 1 rests in the sustain and is compared with Current.
    EXPECT_FLOAT_EQ(v.Envelope2.RampTarget, other.Envelope2.Held);
    EXPECT_EQ(v.Envelope1.Declicking, !c.fresh);

    std::vector<float> out;
    // The extra sample reaches the end of the 120-sample ramp. For the released case that is 240 +
    // 120 + 1 = 361 samples: the ramp starts at index 240, is half-way to 0.5 at 300 and complete
    // at 360.
    for (int i = 0; i < c.fadeSamples + 12 * Spm + 1; ++i) {
      v.Envelope1.Process();
      out.push_back(v.Envelope1.Output);
    }
    if (!c.fresh) {
      EXPECT_NEAR(out[0], 0.5f, 1e-6f);  // starts from what it played
      EXPECT_LT(out[c.fadeSamples - 1], 0.01f);
    }
    // The ramp climbs from 0 to the other voice's level, then the sustain holds it.
    EXPECT_NEAR(out[c.fadeSamples], 0.0f, 1e-6f);
    EXPECT_NEAR(out[c.fadeSamples + 6 * Spm], 0.25f, 1e-6f);
    EXPECT_NEAR(out.back(), 0.5f, 1e-6f);
  }
}

TEST_F(VoiceTest, OnlyFlaggedLfosRestartAtANewNote) {
  TDSPSynthVoice1 v;
  Prepare(v);
  // LFO 1 stays unflagged between two flagged ones, so a restart applied to the wrong index would
  // show up.
  v.LfoReset[0] = true;
  v.LfoReset[2] = true;
  for (int k = 0; k < TDSPSynthVoice::LfoCount; ++k) {
    v.Lfo[k].SetFrequency(100);
    for (int i = 0; i < 7; ++i) v.Lfo[k].Process();
    v.LfoAge[k] = 700;
    v.LfoCycles[k] = 3;
  }
  const double runningPhase = v.Lfo[1].Current().Phase;
  // If the phase had not moved, the later checks could not tell a restarted LFO from one left
  // running.
  ASSERT_NE(runningPhase, TDSPBaseOscillator::InitialPhase);
  v.Velocity = 1;
  v.StartNote();
  for (int k : {0, 2}) {
    EXPECT_EQ(v.Lfo[k].Current().Phase, TDSPBaseOscillator::InitialPhase) << k;
    EXPECT_EQ(v.LfoAge[k], 0) << k;
    EXPECT_EQ(v.LfoCycles[k], 0) << k;
  }
  EXPECT_EQ(v.Lfo[1].Current().Phase, runningPhase);
  EXPECT_EQ(v.LfoAge[1], 700);
  EXPECT_EQ(v.LfoCycles[1], 3);
}

TEST_F(VoiceTest, NoteEventsRestartTheSequencersByTheirOptions) {
  enum Event { Start, Continue, TakeOverFresh, TakeOverReleased };
  struct Case {
    Event event;
    bool resetOnNew;
    bool retrigger;
    bool restarts;
  };
  // Starts and fresh takeovers follow the reset option alone, and retrigger by itself does
  // nothing. Continued notes and takeovers from a release restart the sequencers only when both
  // options are set.
  const Case cases[] = {
      {Start, true, false, true},           {Start, false, true, false},
      {Continue, true, false, false},       {Continue, true, true, true},
      {Continue, false, true, false},       {TakeOverFresh, true, false, true},
      {TakeOverFresh, false, true, false},  {TakeOverReleased, true, false, false},
      {TakeOverReleased, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "event " << c.event << " reset " << c.resetOnNew << " retrigger "
                                      << c.retrigger);
    TDSPSynthVoice1 v, other;
    Prepare(v);
    Prepare(other);
    for (TDSPSequencer* s : {&v.Sequencer1, &v.Sequencer2}) {
      s->SetPower(true);
      s->SetResetOnNewNote(c.resetOnNew);
      s->SetRetrigger(c.retrigger);
      // Moves the clock off 0, so that a clock of exactly 0 after the event proves a restart.
      for (int i = 0; i < 5; ++i) s->Process();
      ASSERT_GT(s->GetClock(), 0.0);
    }
    v.Velocity = 1;
    switch (c.event) {
      case Start:
        v.StartNote();
        break;
      case Continue:
        v.ContinueNote();
        break;
      case TakeOverFresh:
        v.TakeOver(other, true);
        break;
      case TakeOverReleased:
        v.TakeOver(other, false);
        break;
    }
    // Comparing the two booleans covers both directions: the clock must be 0 where a restart is
    // expected and nonzero where it is not.
    EXPECT_EQ(v.Sequencer1.GetClock() == 0.0, c.restarts);
    EXPECT_EQ(v.Sequencer2.GetClock() == 0.0, c.restarts);
  }
}

TEST_F(VoiceTest, StartResetsTheOscillatorPhase) {
  TDSPSynthVoice1 v;
  Prepare(v);
  v.Oscillator.SetWaveform(Waveforms::Sine);
  v.Oscillator.SetFrequency(440);
  float chunk[Spm + 16];
  v.Oscillator.ProcessChunk(chunk);
  ASSERT_NE(v.Oscillator.Current().Phase, TDSPBaseOscillator::InitialPhase);
  v.Velocity = 1;
  v.StartNote();
  EXPECT_EQ(v.Oscillator.Current().Phase, TDSPBaseOscillator::InitialPhase);
}

TEST_F(VoiceTest, RateReachesEveryComponentAndLfosKeepTheirOwn) {
  TDSPSynthVoice1 v;
  v.SetRateInfo(rate);
  // The shaper and filter types are chosen after the rate was set, so the rows below also show
  // that such a change keeps the rate.
  v.ShaperL.SetShapeType(3);
  v.Filter2R.SetFilterType(FilterTypes::BwBr2);
  struct Row {
    const char* name;
    const TSampleRateInfo* info;
    const TSampleRateInfo* expected;
  };
  // Addresses are compared, not contents: a component holding an equal copy of the record would
  // fail. The LFOs are expected to point at their own shared record instead of the voice's.
  const Row rows[] = {
      {"voice", v.RateInfo, &rate},
      {"envelope 1", v.Envelope1.RateInfo, &rate},
      {"envelope 2", v.Envelope2.RateInfo, &rate},
      {"filter 1 left", v.Filter1L.Filter->RateInfo, &rate},
      {"filter 2 right, after a type change", v.Filter2R.Filter->RateInfo, &rate},
      {"shaper left", v.ShaperL.RateInfo, &rate},
      {"sequencer 1", v.Sequencer1.RateInfo, &rate},
      {"sequencer 2", v.Sequencer2.RateInfo, &rate},
      {"oscillator", &v.Oscillator.Current().RateInfo[0], &rate},
      {"tuning", v.Tuning.RateInfo, &rate},
      {"lfo 1", &v.Lfo[0].Current().RateInfo[0], &LfoRateInfo},
      {"lfo 3", &v.Lfo[2].Current().RateInfo[0], &LfoRateInfo},
  };
  for (const Row& r : rows) EXPECT_EQ(r.info, r.expected) << r.name;
  EXPECT_EQ(DefaultRateInfo.ChunkSize, 44) << "the shared default record must stay untouched";
}

TEST_F(VoiceTest, TempoReachesBothSequencers) {
  TDSPSynthVoice1 v;
  Prepare(v);
  v.SetTempo(90);
  EXPECT_DOUBLE_EQ(v.Sequencer1.GetTempo(), 90.0);
  EXPECT_DOUBLE_EQ(v.Sequencer2.GetTempo(), 90.0);
}

}  // namespace
