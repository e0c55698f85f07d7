/*
 * Plays notes on a small synth and checks which voice takes them, and how a voice starts,
 * continues, glides and releases. A test sets the synth's public fields, sends note-ons and
 * note-offs, and reads the voices directly. Note calls change state and note number at once, while
 * ages, envelopes, the freeing of released voices and a new voice count move on in Render, which
 * runs blocks of about 1 ms. The blocks rendered between two notes therefore decide which voice is
 * the oldest when one must be stolen.
 */
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "SynthFixture.h"

namespace {

constexpr int Rate = 44100;

TEST(NoteHandling, Note69WithASineAndOpenFiltersSoundsAt440Hz) {
  for (bool filters : {false, true}) {
    SCOPED_TRACE(filters ? "filters on, low-pass wide open" : "filters off");
    TTestSynth s(Rate);
    if (filters) {
      s.FilterOn[0] = s.FilterOn[1] = true;
      for (auto& f : s.FilterSettings)
        for (auto& side : f) side.Cutoff = 16384;
    }
    s.On(69);
    const std::vector<float> out = s.Render(1000);
    // Skip the start, then one second of steady tone.
    const std::vector<float> steady(out.begin() + 4410, out.end());
    EXPECT_NEAR(MeasureFrequency(steady, Rate), 440.0, 0.05);
    EXPECT_GT(Peak(steady), 0.3f);
    EXPECT_TRUE(AllFinite(out));
  }
}

TEST(NoteHandling, VelocityScalesOscillatorLevelEnvelopeDepthAndGain) {
  // With linear curves the velocity enters three times: through the
  // envelope as oscillator level, through it again as amplitude depth, and as gain.
  float peaks[2];
  int k = 0;
  for (int velocity : {127, 64}) {
    TTestSynth s(Rate);
    s.On(69, velocity);
    peaks[k++] = Peak(s.Render(50), 44 * 20);
  }
  // 64/127 is about 0.504, and three factors of it leave about 0.128 of the full peak. With the
  // velocity entering only twice the result would be about 0.254.
  const float ratio = 64.0f / 127.0f;
  EXPECT_NEAR(peaks[1] / peaks[0], ratio * ratio * ratio, 1e-3);
}

TEST(NoteHandling, NoteOffReleasesAndTheRenderPassFreesTheVoice) {
  TTestSynth s(Rate);
  s.On(60);
  s.Render(20);
  EXPECT_TRUE(s.BlockHasSound);
  s.Off(60);
  // The note-off only marks the voice; the render pass has to run the release to its end before
  // the voice is free and ActiveNotes drops.
  EXPECT_EQ(s.V(0).State, VoiceState::Releasing);
  const std::vector<float> tail = s.Render(int(TTestSynth::ReleaseMs) + 2);
  EXPECT_EQ(s.V(0).State, VoiceState::Free);
  EXPECT_EQ(s.ActiveNotes, 0);
  // The release falls off smoothly within its 10 ms.
  EXPECT_GT(Peak(std::vector<float>(tail.begin(), tail.begin() + 44)), 0.3f);
  EXPECT_EQ(Peak(std::vector<float>(tail.end() - 44, tail.end())), 0.0f);
  s.Render(1);
  EXPECT_FALSE(s.BlockHasSound);
}

TEST(NoteHandling, ThirtyTwoVoicesThenTheOldestHeldIsStolen) {
  TTestSynth s(Rate, 32);
  ASSERT_EQ(s.VoiceTotal, 32);
  for (int n = 0; n < 32; ++n) {
    s.On(40 + n);
    // One block between notes gives the voices different ages. Without it they would tie, and a
    // tie goes to the later voice, so note 100 would land on voice 31 instead of voice 0.
    s.Render(1);
  }
  std::set<int> notes;
  for (int i = 0; i < 32; ++i) {
    EXPECT_EQ(s.V(i).State, VoiceState::Playing);
    notes.insert(s.V(i).Note);
  }
  EXPECT_EQ(notes.size(), 32u);
  // The 33rd note takes the voice of the first, which is the oldest.
  s.On(100);
  EXPECT_EQ(s.V(0).Note, 100);
  EXPECT_EQ(s.V(0).Age, 0);
  for (int i = 1; i < 32; ++i) EXPECT_EQ(s.V(i).Note, 40 + i);
  EXPECT_TRUE(AllFinite(s.Render(5)));
}

// The first free voice is taken before a sounding one. Failing that, the releasing voice with the
// greatest age is stolen, even when a held one is older: releasing at age 5 goes before held at
// age 10. Held voices are compared by age last.
TEST(NoteHandling, StealingRules) {
  using S = VoiceState;
  struct Voice {
    S state;
    int age;
  };
  struct Case {
    const char* name;
    std::vector<Voice> voices;
    int expected;
  };
  const Case cases[] = {
      {"releasing older than held", {{S::Releasing, 5}, {S::Playing, 10}}, 0},
      {"held older, releasing later", {{S::Playing, 10}, {S::Releasing, 5}}, 0},
      {"oldest held wins", {{S::Playing, 5}, {S::Playing, 30}, {S::Playing, 10}}, 1},
      {"ties go to the later voice", {{S::Playing, 30}, {S::Playing, 30}, {S::Playing, 10}}, 1},
      {"oldest releasing wins", {{S::Releasing, 5}, {S::Playing, 10}, {S::Releasing, 20}}, 2},
      {"a free voice is taken first", {{S::Playing, 50}, {S::Free, 0}, {S::Releasing, 60}}, 1},
      {"the first free voice", {{S::Releasing, 50}, {S::Free, 0}, {S::Free, 0}}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TTestSynth s(Rate, static_cast<int>(c.voices.size()));
    for (size_t i = 0; i < c.voices.size(); ++i) {
      s.V(int(i)).State = c.voices[i].state;
      s.V(int(i)).Age = c.voices[i].age;
      // Note 30 marks a voice that was left alone, since the new note is 90.
      s.V(int(i)).Note = 30;
    }
    s.On(90);
    for (size_t i = 0; i < c.voices.size(); ++i) {
      if (int(i) == c.expected) {
        EXPECT_EQ(s.V(int(i)).Note, 90);
        EXPECT_EQ(s.V(int(i)).State, S::Playing);
      } else {
        EXPECT_EQ(s.V(int(i)).Note, 30) << "voice " << i;
        EXPECT_EQ(s.V(int(i)).State, c.voices[i].state) << "voice " << i;
      }
    }
    EXPECT_EQ(s.LastVoice, &s.V(c.expected));
  }
}

TEST(NoteHandling, TwoNoteOnsOfOneNoteUseTwoVoicesAndOneOffReleasesTheLower) {
  TTestSynth s(Rate);
  s.On(64);
  s.Render(2);
  s.On(64);
  s.Render(2);
  s.Off(64);
  EXPECT_EQ(s.V(0).State, VoiceState::Releasing);
  EXPECT_EQ(s.V(1).State, VoiceState::Playing);
  // Voice 0 is already releasing and no longer matches, so the second note-off reaches voice 1.
  s.Off(64);
  EXPECT_EQ(s.V(1).State, VoiceState::Releasing);
}

TEST(NoteHandling, LegatoOnAllHeldContinuesTheStolenVoice) {
  TTestSynth s(Rate, 2);
  s.LegatoMode = true;
  s.GlideLength = 0;
  for (int i = 0; i < 2; ++i) s.V(i).Envelope1.SetAttack(50);  // the counter moves while it rises
  s.On(60);
  s.Render(5);
  s.On(62);
  s.Render(5);
  // Read before the next note-on, which must leave the counter where it stands. By now voice 0 has
  // run ten blocks and voice 1 five.
  const int32_t counter = s.V(0).Envelope1.Counter;
  ASSERT_GT(counter, 0);
  s.On(67);  // both held: voice 0 is the oldest
  TDSPSynthVoice1& v = s.V(0);
  EXPECT_EQ(v.Note, 67);
  // Continued, not restarted: the envelope keeps its position and gate.
  EXPECT_EQ(v.Envelope1.Counter, counter);
  EXPECT_FALSE(v.Envelope1.Ramping);
  EXPECT_FLOAT_EQ(v.GlideFrom, 62.0f);  // from the previous note
}

TEST(NoteHandling, LegatoWithAFreeVoiceTakesOverTheHeldOne) {
  TTestSynth s(Rate, 4);
  s.LegatoMode = true;
  s.On(60);
  s.Render(5);
  s.On(64);
  TDSPSynthVoice1& v = s.V(1);
  EXPECT_EQ(v.Note, 64);
  EXPECT_TRUE(v.Envelope1.Ramping);
  // A ramp of 12 ms, 528 samples, leads the new voice in, and its envelope counter equals that of
  // voice 0 instead of starting at 0.
  EXPECT_EQ(v.Envelope1.RampLength, 12 * 44);
  EXPECT_EQ(v.Envelope1.Counter, s.V(0).Envelope1.Counter);
}

TEST(NoteHandling, LegatoWithNoKeyHeldIsAPlainStart) {
  TTestSynth s(Rate, 4);
  s.LegatoMode = true;
  s.On(60);
  s.Render(5);
  s.Off(60);
  s.Render(2);
  // Voice 0 is still in its release here, but a releasing note does not count as held, so voice 1
  // starts its envelope from 0 without a ramp.
  s.On(64);
  TDSPSynthVoice1& v = s.V(1);
  EXPECT_EQ(v.Note, 64);
  EXPECT_FALSE(v.Envelope1.Ramping);
  EXPECT_FLOAT_EQ(v.Envelope1.Gate, 1.0f);
  EXPECT_EQ(v.Envelope1.Counter, 0);
}

TEST(NoteHandling, FirstNoteAfterBuildOrResetDoesNotGlide) {
  enum Before { Built, AllOff, PreviousNote };
  for (Before before : {Built, AllOff, PreviousNote}) {
    SCOPED_TRACE(before);
    TTestSynth s(Rate);
    s.GlideLength = 100.0f * 44;
    s.GlideStep = 1.0f / s.GlideLength;
    if (before != Built) {
      s.On(48);
      s.Render(3);
      s.Off(48);
    }
    if (before == AllOff) s.AllNotesOff();
    s.On(72);
    // The first tick does not advance the glide, so one block shows the note it starts from.
    s.Render(1);
    const float pitch = s.V(s.LastVoice->VoiceIndex).Tuning.Output;
    if (before == PreviousNote)
      EXPECT_FLOAT_EQ(pitch, 48.0f);  // the glide starts from the previous note
    else
      EXPECT_FLOAT_EQ(pitch, 72.0f);
  }
}

TEST(NoteHandling, ChangingVoicesSilencesSoundingNotesAtTheNextBlock) {
  TTestSynth s(Rate, 4);
  s.On(60);
  s.On(64);
  EXPECT_GT(Peak(s.Render(3)), 0.1f);
  s.RequestVoiceCount(6);
  EXPECT_EQ(s.VoiceTotal, 4);  // applied by the render pass, not by the request
  const std::vector<float> after = s.Render(1);
  EXPECT_EQ(s.VoiceTotal, 6);
  EXPECT_EQ(Peak(after), 0.0f);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(s.V(i).State, VoiceState::Free);
  // The new set plays, and the first note does not glide from the cut ones.
  s.On(67);
  EXPECT_FLOAT_EQ(s.V(0).GlideFrom, 67.0f);
}

TEST(NoteHandling, VoiceCountIsHeldToOneToThirtyTwo) {
  struct Case {
    int requested, built;
  };
  for (const Case c : {Case{0, 1}, Case{-5, 1}, Case{33, 32}, Case{7, 7}}) {
    // Starting from 2 voices, a count none of the cases expects, shows that the request took
    // effect.
    TTestSynth s(Rate, 2);
    s.RequestVoiceCount(c.requested);
    s.Render(1);
    EXPECT_EQ(s.VoiceTotal, c.built) << c.requested;
  }
}

TEST(NoteHandling, WithoutVoicesNotesAreIgnored) {
  TTestSynth s(Rate, 2);
  s.FreeVoices();
  // A pending count would make the render pass build voices again and end the state under test.
  s.VoiceCountPending = false;
  s.On(60);
  s.Off(60);
  EXPECT_EQ(s.ActiveNotes, 0);
  EXPECT_EQ(Peak(s.Render(2)), 0.0f);
}

TEST(NoteHandling, StealingFromAReleasingVoiceCountsAsNotFresh) {
  // A stolen releasing note fades out over 24 ms before the legato ramp.
  TTestSynth s(Rate, 2);
  s.LegatoMode = true;
  s.On(60);
  s.Render(3);
  s.On(62);
  s.Render(3);
  s.Off(60);  // voice 0 releases, voice 1 still held
  s.Render(1);
  // Voice 0 is chosen because it is releasing, while voice 1, still held, makes this a legato
  // start.
  s.On(65);
  TDSPSynthVoice1& v = s.V(0);
  EXPECT_EQ(v.Note, 65);
  EXPECT_TRUE(v.Envelope1.Declicking);
  EXPECT_EQ(v.Envelope1.DeclickLength, 24 * 44);
  EXPECT_TRUE(v.Envelope1.Ramping);
}

}  // namespace
