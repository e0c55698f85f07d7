// The chain's glue (the gain fill, the chain front, the amplitude stage)
// takes the word of the sequencers and envelopes that a chunk is one value.
// Two synths set up alike, one of them looking at every sample instead, must
// render the same bits through quiet runs and their ends, gate changes,
// releases, stolen voices and every combination of the sequencers.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "SynthFixture.h"
#include "dsp/osc/DSPWaveforms.h"

namespace {

uint32_t Bits(float x) {
  uint32_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}

struct TGlueCase {
  const char* Name;
  int Rate;
  bool Seq1, Seq2;
  std::function<void(TTestSynth&)> Setup;
  // Called before each block, for changes while notes sound.
  std::function<void(TTestSynth&, int)> During;
};

// Steps with open and closed gates and levels, so that a quiet run holds a
// gain for a while and ends where the step's gate or the step does.
void Steps(TDSPSequencer& q, double tempo, double length) {
  q.SetTempo(tempo);
  q.SetBaseLength(length);
  q.SetStepCount(5);
  for (int step = 0; step < 5; ++step) q.SetStepValue(step, step == 3 ? TDSPSequencer::OffValue : step * 9 - 11);
}

void Sequencers(TTestSynth& s, bool on1, bool on2) {
  for (int i = 0; i < 4; ++i) {
    TDSPSynthVoice1& v = s.V(i);
    v.Sequencer1.SetPower(on1);
    v.Sequencer2.SetPower(on2);
    Steps(v.Sequencer1, 123.4, 7);
    Steps(v.Sequencer2, 97.0, 11);
  }
}

void Filters(TTestSynth& s) {
  s.FilterOn[0] = true;
  for (auto& side : s.FilterSettings[0]) {
    side.Cutoff = 1800;
    side.Resonance = 0.4f;
    side.EnvAmount[0] = 0.5f;
  }
  for (int i = 0; i < 4; ++i) {
    s.V(i).Filter1L.SetFilterType(7);
    s.V(i).Filter1R.SetFilterType(7);
  }
}

// Envelopes that take a while to reach their sustain, with depths and a
// curve on the amplitude, and the second one delayed.
void Shapes(TTestSynth& s) {
  s.Curve1 = Curves::CurveTable(3);
  s.AmpEnv1 = 0.8f;
  s.AmpEnv2 = 0.4f;
  s.OscEnv1 = 0.7f;
  s.OscEnv2 = 0.3f;
  for (int i = 0; i < 4; ++i) {
    TDSPSynthVoice1& v = s.V(i);
    v.Oscillator.SetWaveform(Waveforms::Saw);
    v.Envelope1.SetAttack(3);
    v.Envelope1.SetDecay(7);
    v.Envelope1.SetSustain(0.6f);
    v.Envelope2.SetAttack(12);
    v.Envelope2.DelayLength = 5 * 48;
  }
}

void ExpectPlainGlueBits(const TGlueCase& c) {
  SCOPED_TRACE(c.Name);
  std::vector<float> out[2];
  for (int plain = 0; plain < 2; ++plain) {
    TTestSynth s(c.Rate, 4);
    s.PlainGlue = plain == 1;
    Sequencers(s, c.Seq1, c.Seq2);
    if (c.Setup) c.Setup(s);
    s.On(60, 100);
    s.On(64, 90);
    s.On(67, 77);
    for (int b = 0; b < 160; ++b) {
      if (c.During) c.During(s, b);
      if (b == 70) s.Off(64);
      s.RenderBlock();
      out[plain].insert(out[plain].end(), s.OutputSum.Buffer.begin(), s.OutputSum.Buffer.end());
    }
  }
  ASSERT_EQ(out[0].size(), out[1].size());
  float peak = 0;
  for (size_t i = 0; i < out[0].size(); ++i) {
    ASSERT_EQ(Bits(out[0][i]), Bits(out[1][i])) << "sample " << i / 2 << " side " << i % 2;
    peak = std::max(peak, std::fabs(out[0][i]));
  }
  EXPECT_GT(peak, 0.01f);
}

TEST(ChainGlue, TheWritersOneValueChunksGiveThePlainFormsBits) {
  // Gate changes: a note let go and struck again, one struck twice (a
  // restart), and a fifth note on four voices, which steals one (its fade
  // rewrites the gain and envelope chunks).
  auto gates = [](TTestSynth& s, int block) {
    if (block == 30) s.On(60, 60);
    if (block == 90) s.On(64, 110);
    if (block >= 100 && block < 104) s.On(72 + 4 * (block - 100), 80);
    if (block == 120) s.Off(60);
  };
  // Low notes stolen from one another: their fades last several chunks.
  auto steal = [](TTestSynth& s, int block) {
    if (block >= 20 && block < 60 && block % 8 == 0) s.On(24 + block / 4, 90);
  };
  // A sequencer setting changed while it sounds ends its quiet run.
  auto retune = [](TTestSynth& s, int block) {
    if (block != 45) return;
    for (int i = 0; i < 4; ++i) {
      s.V(i).Sequencer1.SetOnLevel(0.5);
      s.V(i).Sequencer2.SetGateAmount(0.25);
    }
  };
  // One cycle of the sequencer's own envelope, after which it idles.
  auto cycles = [](TTestSynth& s) {
    for (int i = 0; i < 4; ++i) {
      TDSPSequencer& q = s.V(i).Sequencer1;
      q.SetAttack(2);
      q.SetPeak(5);
      q.SetRelease(3);
      q.SetCycleLimit(1);
    }
  };
  auto noQuiet = [](TTestSynth& s) {
    for (int i = 0; i < 4; ++i) s.V(i).Sequencer2.SetQuietTicks(false);
  };
  auto shapeBetween = [](TTestSynth& s) {
    Filters(s);
    s.ShapeOn = true;
    s.ShapeRouteL = 1;
  };
  const TGlueCase cases[] = {
      {"neither sequencer, held notes", 44100, false, false, {}, {}},
      {"neither sequencer, shaped envelopes", 44100, false, false, Shapes, gates},
      {"neither sequencer, stolen low notes, no envelope depth", 44100, false, false,
       [](TTestSynth& s) { s.AmpEnv1 = 0; }, steal},
      {"first sequencer", 44100, true, false, {}, gates},
      {"both sequencers, stolen low notes", 48000, true, true, {}, steal},
      {"second sequencer", 48000, false, true, Shapes, gates},
      {"both sequencers", 44100, true, true, Shapes, gates},
      {"both sequencers at 96 kHz", 96000, true, true, {}, retune},
      {"both sequencers, filtered in groups", 44100, true, true,
       [](TTestSynth& s) {
         Shapes(s);
         Filters(s);
       },
       gates},
      {"first sequencer, shaped between the filters", 48000, true, false, shapeBetween, gates},
      {"a sequencer past its cycles, the other without quiet ticks", 44100, true, true,
       [&](TTestSynth& s) {
         cycles(s);
         noQuiet(s);
       },
       gates},
  };
  for (const TGlueCase& c : cases) ExpectPlainGlueBits(c);
}

// The claims themselves, where a chunk is known to be one value: a held
// note with no sequencer, and a sequencer's quiet run, gives one-value chunks
// whose every sample has the first one's bits.
TEST(ChainGlue, AChunkClaimedOneValueHasTheSameBitsInEverySample) {
  for (bool sequencer : {false, true}) {
    SCOPED_TRACE(sequencer ? "sequencer" : "no sequencer");
    TTestSynth s(44100, 1);
    TDSPSynthVoice1& v = s.V(0);
    v.Sequencer1.SetPower(sequencer);
    Steps(v.Sequencer1, 60, 400);
    s.On(60, 100);
    const int n = s.RateInfo->ChunkSize;
    int gain = 0, env = 0;
    for (int b = 0; b < 60; ++b) {
      s.RenderBlock();
      const float* g = v.Sequencer1.OutputBuffer;
      const float* e1 = v.Envelope1.OutputBuffer;
      if (v.GainIsOneValue) {
        ++gain;
        for (int j = 0; j < n; ++j) ASSERT_EQ(Bits(g[j]), Bits(g[0])) << "block " << b;
      }
      if (v.Env1IsOneValue) {
        ++env;
        for (int j = 0; j < n; ++j) ASSERT_EQ(Bits(e1[j]), Bits(e1[0])) << "block " << b;
      }
    }
    // Most of these chunks are one value; the shortcut must be taken.
    EXPECT_GT(gain, 40);
    EXPECT_GT(env, 40);
  }
}

}  // namespace
