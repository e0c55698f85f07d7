// The control tick's shortcuts (the live slot list and the rest) against
// the plain tick: two synths set up alike, one of them running the plain
// forms, must render the same bits, leave the same modulation sums and draw
// the same random numbers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "SynthFixture.h"
#include "dsp/DSPMath.h"
#include "dsp/osc/DSPWaveforms.h"

namespace {

constexpr int Rate = 44100;

uint32_t Bits(float x) {
  uint32_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}

using VoiceModulation::TSlot;
namespace M = VoiceModulation;

// Destination list positions the cases use, in the order Destinations adds them.
enum : int { OscAmt = 1, OscPan, OscPitch, Tune, Cutoff1, Q1, ShapeA, Lfo1Freq, Lfo1Amp, Seq1Lvl, Seq2Pitch, NoSum };

void Destinations(TTestSynth& s) {
  for (auto [index, name] : {std::pair{25, "Osc1Amt"},
                             {26, "Osc1Pan"},
                             {28, "Osc1Pitch"},
                             {11, "Tune"},
                             {33, "Flt1-C"},
                             {34, "Flt1-Q"},
                             {64, "ShapeA"},
                             {51, "LFO1F"},
                             {53, "LFO1A"},
                             {206, "Seq1Lvl"},
                             {277, "Seq2Pitch"},
                             {-5, "nowhere"}})
    s.AddVoiceModDestination(index, name);
}

// Everything that moves in a tick: both filters swept by envelope and LFOs,
// both sequencers, the shapers, pitch and amplitude LFOs.
void Busy(TTestSynth& s) {
  Destinations(s);
  s.FilterOn[0] = s.FilterOn[1] = true;
  s.FilterChannelMode[1] = 0;
  for (auto& f : s.FilterSettings)
    for (TFilterSettings& side : f) {
      side.Cutoff = 2500;
      side.Resonance = 0.6f;
      side.EnvAmount[0] = 0.7f;
      side.EnvAmount[1] = 0.3f;
      side.LfoAmount[0] = 400;
      side.LfoAmount[2] = 150;
    }
  s.FilterSettings[1][1].Cutoff = 5000;
  s.ShapeOn = true;
  s.PitchLfo[1] = 0.2f;
  s.AmpLfo[2] = 0.3f;
  s.SeqToPitch[1] = 0.5f;
  for (int k = 0; k < M::LfoCount; ++k) s.LfoFrequency[k] = 20.0f * static_cast<float>(k + 1);
  for (int i = 0; i < 4; ++i) {
    TDSPSynthVoice1& v = s.V(i);
    v.Oscillator.SetWaveform(Waveforms::Saw);
    v.Filter1L.SetFilterType(7);
    v.Filter1R.SetFilterType(7);
    v.Envelope1.SetAttack(8);
    v.Envelope2.SetAttack(30);
    for (TDSPSequencer* q : {&v.Sequencer1, &v.Sequencer2}) {
      q->SetPower(true);
      for (int step = 0; step < 8; ++step) q->SetStepValue(step, step * 3 - 7);
    }
  }
}

struct TTickCase {
  const char* Name;
  std::function<void(TTestSynth&)> Setup;
  // Called before each block, for changes while notes sound.
  std::function<void(TTestSynth&, int)> During;
};

// A sequencer restart seeds the generator from the clock unless the seed is
// pinned; pinned, only the first restart seeds, so that one is made here and
// each render then starts from the generator state the test sets.
void PinTheSeed() {
#ifdef _WIN32
  _putenv_s("TALVARA_SEED", "1");
#else
  setenv("TALVARA_SEED", "1", 1);
#endif
  Random::SeedFromClock();
}

void ExpectPlainTickBits(const TTickCase& c) {
  SCOPED_TRACE(c.Name);
  PinTheSeed();
  std::vector<float> out[2], sums[2];
  uint32_t draws[2];
  for (int plain = 0; plain < 2; ++plain) {
    // Parts of a voice draw their start from the generator when they are made.
    Random::State() = 0x5eed;
    TTestSynth s(Rate, 4);
    s.PlainTick = plain == 1;
    c.Setup(s);
    Random::State() = 0x5eed;
    s.On(60, 100);
    s.On(67, 77);
    s.On(127, 30);
    for (int b = 0; b < 80; ++b) {
      if (c.During) c.During(s, b);
      if (b == 50) s.Off(67);
      s.RenderBlock();
      out[plain].insert(out[plain].end(), s.OutputSum.Buffer.begin(), s.OutputSum.Buffer.end());
    }
    sums[plain] = s.VoiceMod;
    draws[plain] = Random::State();
  }
  ASSERT_EQ(out[0].size(), out[1].size());
  float peak = 0;
  for (size_t i = 0; i < out[0].size(); ++i) {
    ASSERT_EQ(Bits(out[0][i]), Bits(out[1][i])) << "sample " << i / 2 << " side " << i % 2;
    peak = std::max(peak, std::fabs(out[0][i]));
  }
  EXPECT_GT(peak, 0.01f);
  ASSERT_EQ(sums[0].size(), sums[1].size());
  for (size_t i = 0; i < sums[0].size(); ++i) EXPECT_EQ(Bits(sums[0][i]), Bits(sums[1][i])) << "sum " << i;
  EXPECT_EQ(draws[0], draws[1]);
}

TEST(ControlTick, TheLiveSlotsGiveThePlainWalksBits) {
  const TTickCase cases[] = {
      {"every source, one destination each",
       [](TTestSynth& s) {
         Busy(s);
         const int to[] = {Cutoff1, Q1,       OscPan,  Seq1Lvl,  OscAmt, Lfo1Amp, Seq2Pitch, Tune,
                           ShapeA,  Lfo1Freq, Cutoff1, OscPitch, Q1,     OscAmt,  OscPitch};
         for (int src = M::Lfo1; src < M::SourceCount; ++src) s.SetModSlot(src - 1, {src, to[src - 1], 0.4f});
       },
       {}},
      {"slots that share a destination, with zero and negative amounts",
       [](TTestSynth& s) {
         Busy(s);
         s.SetModSlot(2, {M::Lfo1, Cutoff1, 0.9f});
         s.SetModSlot(5, {M::Env1, Cutoff1, -1.5f});
         s.SetModSlot(9, {M::Rnd, Cutoff1, 0.0f});
         s.SetModSlot(21, {M::Lfo1 + 1, Cutoff1, 0.0f});
       },
       {}},
      {"dead slots among the live ones",
       [](TTestSynth& s) {
         Busy(s);
         s.SetModSlot(0, {M::None, Cutoff1, 1.0f});
         s.SetModSlot(1, {M::Lfo1, 0, 1.0f});
         s.SetModSlot(2, {M::Pitch, NoSum + 1, 1.0f});     // beyond the list
         s.SetModSlot(3, {M::Rnd, NoSum, 1.0f});           // no sum, but it draws
         s.SetModSlot(4, {M::SourceCount, OscPan, 1.0f});  // source beyond the list
         s.SetModSlot(5, {-3, OscPan, 1.0f});
         s.SetModSlot(6, {M::Rnd, OscPitch, 0.25f});
         s.SetModSlot(7, {M::Env2, Q1, 0.5f});
       },
       {}},
      {"the matrix off",
       [](TTestSynth& s) {
         Busy(s);
         s.SetModSlot(0, {M::Rnd, OscPitch, 1.0f});
         s.ModOn = false;
       },
       {}},
      {"slots and destinations changed while notes sound", [](TTestSynth& s) { Busy(s); },
       [](TTestSynth& s, int block) {
         if (block == 5) s.SetModSlot(4, {M::Lfo1, Cutoff1, 0.8f});
         if (block == 12) s.SetModSlot(8, {M::Rnd, OscPan, 0.3f});
         if (block == 20) s.SetModSlot(4, {M::Lfo1, 0, 0.8f});
         if (block == 27) s.AddVoiceModDestination(35, "Flt1-B");
         if (block == 28) s.SetModSlot(10, {M::Seq1Gate, NoSum + 1, 0.6f});
         if (block == 35) s.ModOn = false;
         if (block == 44) s.ModOn = true;
       }},
  };
  for (const TTickCase& c : cases) ExpectPlainTickBits(c);
}

}  // namespace
