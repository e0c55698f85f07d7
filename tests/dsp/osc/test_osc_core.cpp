// Phase accumulator, table reader, band-limited saw and the selecting wrapper.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "dsp/DSPMath.h"
#include "dsp/osc/DSPBlitOscillator.h"
#include "dsp/osc/DSPOscillator.h"
#include "dsp/osc/DSPTableOscillator.h"
#include "dsp/osc/DSPWaveforms.h"
#include "dsp/osc/SineRamp.h"

namespace {

constexpr int SawIndex = Waveforms::Saw;
constexpr int SineIndex = Waveforms::Sine;
constexpr int XMixIndex = Waveforms::XMix;  // range 4, pitch offset 24
constexpr int Sine2Index = Waveforms::Sine2;
constexpr int BlitIndex = Waveforms::SawAA;
constexpr int PNoise2Index = 42;  // a 512-point table

struct Rate {
  explicit Rate(int sr) : Info(sr, sr / 1000) {}
  TSampleRateInfo Info;
};

std::unique_ptr<TDSPBaseOscillator> Make(int index, TSampleRateInfo& info) {
  auto osc = Waveforms::Create(index);
  osc->SetRateInfo(info);
  return osc;
}

std::vector<float> Render(TDSPOscillator& osc, int chunks) {
  const int n = osc.RateInfo->ChunkSize;
  std::vector<float> out(static_cast<size_t>(n) * chunks);
  for (int c = 0; c < chunks; ++c) osc.ProcessChunk(out.data() + static_cast<size_t>(c) * n);
  return out;
}

}  // namespace

// Table waveforms once sounded 0.03 semitone sharp (440.76 Hz for note 69),
// against the formula waveforms and equal temperament.
TEST(OscillatorPitch, TableNoteSoundsAtItsOwnFrequency) {
  Rate r(44100);
  auto osc = Make(Sine2Index, r.Info);
  osc->SetPitch(69);
  EXPECT_FLOAT_EQ(osc->Frequency, 440.0f);
  EXPECT_NEAR(osc->Increment, 440.0 * 256 / 44100, 1e-5);  // 2.5542 table points per sample
  EXPECT_FLOAT_EQ(osc->CurrentNote, 69.0f);
}

TEST(OscillatorPitch, FormulaNoteIncludesItsOffset) {
  Rate r(48000);
  auto osc = Make(XMixIndex, r.Info);
  osc->SetPitch(60);
  EXPECT_FLOAT_EQ(osc->CurrentNote, 84.0f);
  EXPECT_FLOAT_EQ(osc->Frequency, NoteToFrequency(84));
  EXPECT_FLOAT_EQ(osc->Increment, NoteToFrequency(84) / 48000.0f);
}

TEST(OscillatorPitch, NotesAndFrequenciesAreClamped) {
  Rate r(44100);
  struct Case {
    int index;
    float note;
    float frequency;
  };
  const Case cases[] = {
      {SawIndex, 400, NoteToFrequency(256)},
      {SawIndex, -200, NoteToFrequency(-128)},
      {Sine2Index, -200, NoteToFrequency(-128)},
      // A table oscillator's frequency stops at 600 kHz as well.
      {Sine2Index, 400, 600000.0f},
  };
  for (const Case& c : cases) {
    auto osc = Make(c.index, r.Info);
    osc->SetPitch(c.note);
    EXPECT_FLOAT_EQ(osc->Frequency, c.frequency) << c.index << " note " << c.note;
  }
}

TEST(OscillatorPitch, SetFrequencyClampsAndDerivesNote) {
  Rate r(44100);
  struct Case {
    int index;
    float in;
    float stored;
  };
  const Case cases[] = {
      // clang-format off
      {SawIndex, 0, 1e-9f}, {SawIndex, 1e6f, 600000}, {Sine2Index, 0, 1e-7f}, {Sine2Index, 1e6f, 600000},
      {SawIndex, 440, 440}, {Sine2Index, 440, 440},
      // clang-format on
  };
  for (const Case& c : cases) {
    auto osc = Make(c.index, r.Info);
    osc->SetFrequency(c.in);
    EXPECT_FLOAT_EQ(osc->Frequency, c.stored) << c.index << " " << c.in;
    const float perSample = c.index == Sine2Index ? 256.0f / 44100 : 1.0f / 44100;
    EXPECT_NEAR(osc->Increment, c.stored * perSample, c.stored * perSample * 1e-6) << c.index;
    EXPECT_NEAR(osc->CurrentNote, FrequencyToNote(c.stored), 1e-3) << c.index;
  }
}

TEST(TableOscillator, ReadsWithLinearInterpolation) {
  Rate r(44100);
  auto osc = Make(Sine2Index, r.Info);
  auto& table = static_cast<TDSPTableOscillator&>(*osc);
  const float* t = table.TableData();
  osc->Increment = 0;
  struct Case {
    float phase;
    float expected;
  };
  const Case cases[] = {
      // clang-format off
      {3.0f, t[3]},                          // exact integer: k = 2, frac = 1
      {3.25f, 0.75f * t[3] + 0.25f * t[4]},
      {255.5f, 0.5f * t[255] + 0.5f * t[0]},  // the last point interpolates towards the first
      {-10.0f, t[246]},                      // brought into the table first
      // clang-format on
      {512.0f + 7.0f, t[7]},
  };
  for (const Case& c : cases) {
    osc->Phase = c.phase;
    osc->Process();
    EXPECT_NEAR(osc->Output, c.expected, 1e-6f) << c.phase;
  }
}

TEST(TableOscillator, FarOrInvalidPhaseStaysInsideTheTable) {
  Rate r(44100);
  auto osc = Make(Sine2Index, r.Info);
  for (float phase : {1e9f, -1e9f, NAN, INFINITY}) {
    osc->Phase = phase;
    osc->Increment = 0;
    osc->Process();
    EXPECT_TRUE(std::isfinite(osc->Output)) << phase;
    EXPECT_GE(osc->Phase, 0.0f) << phase;
    EXPECT_LT(osc->Phase, 256.0f) << phase;
  }
}

TEST(TableOscillator, ShiftAndExtraIncrementMoveTheReadPosition) {
  Rate r(44100);
  auto osc = Make(Sine2Index, r.Info);
  osc->Phase = 200;
  osc->ShiftPhase(0.5f);
  EXPECT_FLOAT_EQ(osc->Phase, 72.0f);
  osc->ShiftPhase(-0.75f);  // 72 - 192, wrapped up by one table length
  EXPECT_FLOAT_EQ(osc->Phase, 136.0f);

  osc->SetExtraIncrement(0.01f);
  EXPECT_FLOAT_EQ(osc->ExtraIncrement, 2.56f);
  osc->Increment = 1.0f;
  osc->Process();
  EXPECT_FLOAT_EQ(osc->Phase, 136.0f + 1.0f + 2.56f);

  // Formula oscillators have no table position to shift.
  auto saw = Make(SawIndex, r.Info);
  saw->Phase = 10;
  saw->ShiftPhase(0.5f);
  EXPECT_FLOAT_EQ(saw->Phase, 10.0f);
}

TEST(FormulaOscillator, PhaseWrapsOnceByWrapBy) {
  Rate r(44100);
  auto saw = Make(SawIndex, r.Info);
  saw->Phase = 95.99f;
  saw->Increment = 0.02f;
  std::vector<float> chunk(r.Info.ChunkSize);
  saw->ProcessChunk(chunk.data());
  // 44 steps of 0.02 from 95.99, wrapped by 48 after the first.
  EXPECT_NEAR(saw->Phase, 95.99f + 44 * 0.02f - 48.0f, 1e-4f);
}

TEST(FormulaOscillator, StepsLongerThanTheRangeKeepThePhaseBounded) {
  Rate r(44100);
  for (int index : {SawIndex, 16 /* SinExp, range 1.5 */, 45 /* ParaSine */}) {
    auto osc = Make(index, r.Info);
    osc->Increment = 1000.0f;
    std::vector<float> chunk(r.Info.ChunkSize);
    for (int c = 0; c < 100; ++c) {
      osc->ProcessChunk(chunk.data());
      for (float v : chunk) ASSERT_TRUE(std::isfinite(v)) << index;
    }
    EXPECT_LE(osc->Phase, osc->WrapAt) << index;
    EXPECT_GE(osc->Phase, osc->WrapAt - osc->WrapBy) << index;
  }
}

// A chunk path that computes its phases side by side must give the values of
// the walk one step at a time (Process, then AdvancePhase) bit for bit: with
// phases that wrap inside a chunk, a step whose sums round (an increment
// with bits below the phase's last), a pitch change, negative phases and -0,
// and chunk lengths that leave a partial group of lanes; with each lane
// width (four, eight, sixteen) the processor offers.
TEST(FormulaOscillator, ChunkPathEqualsTheStepByStepWalk) {
  struct Case {
    const char* Name;
    int SampleRate;
    double Phase;
    float Increment;
  };
  // clang-format off
  const Case cases[] = {
      {"middle C",             44100, TDSPBaseOscillator::InitialPhase, 0.0059326f},
      {"near the wrap",        44100, 95.9,            0.0421f},
      {"high note",            96000, 12.5,            0.37f},
      {"step beyond a wrap",   44100, 3.0,             70.0f},
      {"step whose sums round", 44100, 90.0,           0x1.000002p-24f},
      {"192 kHz",              192000, 50.0,           0.0013f},
      {"negative phase",       48000, -0.75,           0.0171f},
      {"negative zero",        22050, -0.0,            0.0f},
      {"from zero, 11 kHz",    11025, 0.0,             0.25f},
  };
  // clang-format on
  std::vector<int> widths = {4};
#ifdef TALVARA_WIDE_SINE
  for (int w : {8, 16}) {
    SineRamp::LimitWidth(w);
    if (SineRamp::Width() == w) widths.push_back(w);
  }
#endif
  for (int w : widths)
    for (const Case& c : cases) {
#ifdef TALVARA_WIDE_SINE
      SineRamp::LimitWidth(w);
#endif
      Rate r(c.SampleRate);
      auto chunked = Make(SineIndex, r.Info);
      auto walked = Make(SineIndex, r.Info);
      const int n = r.Info.ChunkSize;
      std::vector<float> chunk(n + 16, 5.0f);
      for (auto* o : {chunked.get(), walked.get()}) {
        o->SetAmplitude(0.7f);
        o->Phase = c.Phase;
        o->Increment = c.Increment;
      }
      for (int k = 0; k < 400; ++k) {
        if (k == 200) {
          for (auto* o : {chunked.get(), walked.get()}) o->SetPitch(83.3f);
        }
        chunked->ProcessChunk(chunk.data());
        for (int i = 0; i < n; ++i) {
          walked->Process();
          const float want = walked->Output * walked->Amplitude;
          walked->AdvancePhase();
          ASSERT_EQ(std::bit_cast<uint32_t>(chunk[i]), std::bit_cast<uint32_t>(want))
              << c.Name << " in " << w << " lanes, chunk " << k << " sample " << i;
        }
        // A partial last group must not write past the chunk.
        for (int i = n; i < n + 16; ++i) ASSERT_EQ(chunk[i], 5.0f) << c.Name << " in " << w << " lanes";
        ASSERT_EQ(chunked->Phase, walked->Phase) << c.Name << " chunk " << k;
      }
    }
#ifdef TALVARA_WIDE_SINE
  SineRamp::LimitWidth(16);
#endif
}

// The table reader's chunk path against its own one-sample path (which
// brings the phase into the table before each read, then advances), bit for
// bit: chunks that cross the table end, steps too long or too fine for the
// side-by-side phases, an extra increment, and the 512-point table.
TEST(TableOscillator, ChunkPathEqualsTheStepByStepWalk) {
  struct Case {
    const char* Name;
    int Index;
    double Phase;
    float Increment, Extra;
  };
  // clang-format off
  const Case cases[] = {
      {"middle C",              Sine2Index,       TDSPBaseOscillator::InitialPhase, 1.5187f,   0},
      {"near the table end",    Sine2Index,       254.7,  0.731f,  0},
      {"landing on the end",    Sine2Index,       240.0,  0.5f,    0},
      {"step beyond the table", Sine2Index,       3.0,    300.0f,  0},
      {"a chunk past a table",  Sine2Index,       10.0,   6.1f,    0},
      {"step whose sums round", Sine2Index,       200.0,  0x1.000002p-24f, 0},
      {"extra increment",       Sine2Index,       17.25,  1.1f,    0.37f},
      {"512-point table",       PNoise2Index,    496.0, 0.5f,   0},
  };
  // clang-format on
  for (const Case& c : cases) {
    Rate r(44100);
    auto chunked = Make(c.Index, r.Info);
    auto walked = Make(c.Index, r.Info);
    const int n = r.Info.ChunkSize;
    std::vector<float> chunk(n);
    for (auto* o : {chunked.get(), walked.get()}) {
      o->SetAmplitude(0.6f);
      o->Phase = c.Phase;
      o->Increment = c.Increment;
      o->ExtraIncrement = c.Extra;
    }
    for (int k = 0; k < 300; ++k) {
      if (k == 150) {
        for (auto* o : {chunked.get(), walked.get()}) o->SetPitch(91.7f);
      }
      chunked->ProcessChunk(chunk.data());
      for (int i = 0; i < n; ++i) {
        walked->Process();
        ASSERT_EQ(chunk[i], walked->Amplitude * walked->Output) << c.Name << " chunk " << k << " sample " << i;
      }
      ASSERT_EQ(chunked->Phase, walked->Phase) << c.Name << " chunk " << k;
    }
  }
}

TEST(OscillatorBuffers, DefaultModeAllocatesPhaseModAndShapeOnly) {
  Rate r(44100);
  auto osc = Waveforms::Create(SawIndex);
  osc->SetUseBuffers(true);
  osc->SetRateInfo(r.Info);
  EXPECT_NE(osc->AmplitudeBuffer, nullptr);
  EXPECT_NE(osc->IncrementBuffer, nullptr);
  EXPECT_NE(osc->WorkBuffer, nullptr);
  EXPECT_NE(osc->OutputBuffer, nullptr);
  EXPECT_NE(osc->PhaseModBuffer, nullptr);
  EXPECT_NE(osc->ShapeBuffer, nullptr);
  EXPECT_EQ(osc->SyncTriggerBuffer, nullptr);
  EXPECT_EQ(osc->SyncPhaseBuffer, nullptr);
  osc->ReleaseResources();
  EXPECT_EQ(osc->AmplitudeBuffer, nullptr);
  EXPECT_EQ(osc->OutputBuffer, nullptr);
}

TEST(OscillatorBuffers, HardSyncFollowsRisingTriggersOnly) {
  TSampleRateInfo info(10000, 6);  // six-sample blocks keep the trace short
  auto saw = Waveforms::Create(SawIndex);
  saw->BufferMode = 0x70000;
  saw->SetUseBuffers(true);
  saw->SetRateInfo(info);
  ASSERT_NE(saw->SyncTriggerBuffer, nullptr);
  const float trigger[6] = {0, 1, 1, 0, 1, 0};
  for (int i = 0; i < 6; ++i) {
    saw->SyncTriggerBuffer[i] = trigger[i];
    saw->SyncPhaseBuffer[i] = 50.0f + i;
    saw->PhaseModBuffer[i] = 0;
    saw->AmplitudeBuffer[i] = 1;
    saw->IncrementBuffer[i] = 0.1f;
  }
  saw->Phase = 49.0f;
  saw->ProcessBlockSync();
  // Synced at index 1 (to 51), held while the trigger stays up, re-armed at 3, synced at 4 (to 54).
  EXPECT_NEAR(saw->Phase, 54.1f, 1e-4f);
  EXPECT_NEAR(saw->OutputBuffer[2], 2.0f * FracPart(51.0f) - 1.0f, 1e-5f);
  EXPECT_NEAR(saw->OutputBuffer[3], 2.0f * FracPart(51.1f) - 1.0f, 1e-5f);
}

TEST(OscillatorBuffers, SourceBlockTakesPitchOncePerBlock) {
  TSampleRateInfo info(44100, 8);
  auto saw = Waveforms::Create(SawIndex);
  saw->SetUseBuffers(true);
  saw->SetRateInfo(info);
  std::vector<float> notes(32, 69.0f), gains(32, 0.5f);
  notes[3] = 20;  // only the first entry of a block counts
  saw->Sources[0] = notes.data();
  saw->Sources[1] = gains.data();
  saw->Phase = 48.25f;
  saw->ProcessSourceBlock();
  EXPECT_FLOAT_EQ(saw->Pitch, 69.0f);
  EXPECT_FLOAT_EQ(saw->OutputBuffer[0], 0.5f * (2.0f * 0.25f - 1.0f));
  EXPECT_NEAR(saw->Phase, 48.25f + 8 * NoteToFrequency(69) / 44100.0f, 1e-4f);
}

TEST(BlitOscillator, StoresThreeTimesTheAmplitude) {
  Rate r(44100);
  auto blit = Make(BlitIndex, r.Info);
  blit->SetAmplitude(0.5f);
  EXPECT_FLOAT_EQ(blit->Amplitude, 1.5f);
}

TEST(BlitOscillator, PlaysAFallingBandLimitedRamp) {
  Rate r(44100);
  TDSPOscillator osc;
  osc.SetRateInfo(r.Info);
  osc.SetWaveform(BlitIndex);
  osc.SetAmplitude(1.0f);
  osc.SetPitch(48);
  const std::vector<float> out = Render(osc, 500);
  // Compare the last few cycles with the ideal falling ramp of the same phase.
  const double period = 44100.0 / NoteToFrequency(48);
  const size_t start = out.size() - static_cast<size_t>(period * 20);
  double sxy = 0, sxx = 0, syy = 0, mean = 0;
  for (size_t i = start; i < out.size(); ++i) mean += out[i];
  mean /= double(out.size() - start);
  for (size_t i = start; i < out.size(); ++i) {
    const double cycle = std::fmod(double(i) / period, 1.0);
    const double ramp = 0.5 - cycle;
    const double x = out[i] - mean;
    sxy += x * ramp;
    sxx += x * x;
    syy += ramp * ramp;
  }
  EXPECT_GT(sxy / std::sqrt(sxx * syy), 0.97);
  // The sum of sin(kθ)/(2πk) peaks near 1/4; the stored amplitude triples it.
  float peak = 0;
  for (size_t i = start; i < out.size(); ++i) peak = std::max(peak, std::fabs(out[i] - float(mean)));
  EXPECT_GT(peak, 0.6f);
  EXPECT_LT(peak, 1.0f);
}

TEST(BlitOscillator, PitchChangesWaitForTheNextCycle) {
  Rate r(44100);
  auto osc = Make(BlitIndex, r.Info);
  auto& blit = static_cast<TDSPBlitOscillator&>(*osc);
  osc->SetPitch(57);
  const float first = osc->Increment;
  osc->Process();
  EXPECT_FLOAT_EQ(blit.State().BlitIncrement, first);  // a fresh BLIT latches at its first step
  EXPECT_EQ(blit.State().Harmonics, float(TruncToInt(0.5f / first) + 1));
  osc->SetPitch(69);
  int steps = 1;
  while (blit.State().BlitPhase + blit.State().BlitIncrement < 1.0f) {
    osc->Process();
    ++steps;
    ASSERT_FLOAT_EQ(blit.State().BlitIncrement, first) << steps;
  }
  osc->Process();  // reaches the end of the cycle
  osc->Process();  // starts the next one
  EXPECT_FLOAT_EQ(blit.State().BlitIncrement, osc->Increment);
  EXPECT_NE(first, osc->Increment);
}

TEST(BlitOscillator, ExtremePitchesStayFinite) {
  Rate r(44100);
  for (float hz : {0.0f, 1e-3f, 1.0f, 20000.0f, 600000.0f}) {
    auto osc = Make(BlitIndex, r.Info);
    osc->SetFrequency(hz);
    std::vector<float> chunk(r.Info.ChunkSize);
    for (int c = 0; c < 200; ++c) {
      osc->ProcessChunk(chunk.data());
      for (float v : chunk) ASSERT_TRUE(std::isfinite(v)) << hz;
    }
  }
}

TEST(OscillatorWrapper, StartsWithTheSaw) {
  TDSPOscillator osc;
  EXPECT_EQ(osc.WaveIndex, 0);
  EXPECT_FLOAT_EQ(osc.WaveValue, 6.0f);
  EXPECT_TRUE(osc.Ready);
  osc.Current().Phase = 48.25f;
  osc.Process();
  EXPECT_FLOAT_EQ(osc.Output, -0.5f);
}

TEST(OscillatorWrapper, WaveValueRoundsTiesToEvenAndClamps) {
  struct Case {
    float value;
    int index;
  };
  const Case cases[] = {{5.5f, 6}, {6.5f, 6}, {7.5f, 8}, {200, 127}, {-3, 0}, {92.4f, 92}};
  for (const Case& c : cases) {
    TDSPOscillator osc;
    osc.SetWaveform(c.value);
    EXPECT_EQ(osc.WaveIndex, c.index) << c.value;
    EXPECT_FLOAT_EQ(osc.WaveValue, c.value);
  }
}

TEST(OscillatorWrapper, IndexesBeyondTheListPlayTheSine) {
  Rate r(44100);
  TDSPOscillator sine, beyond;
  for (TDSPOscillator* o : {&sine, &beyond}) {
    o->SetRateInfo(r.Info);
    o->SetPitch(60);
  }
  sine.SetWaveform(SineIndex);
  beyond.SetWaveform(127);
  EXPECT_EQ(Render(sine, 5), Render(beyond, 5));
  EXPECT_STREQ(Waveforms::Name(127), "");
}

TEST(OscillatorWrapper, SwitchRestartsPhaseAndCarriesAmplitudeAndNote) {
  Rate r(48000);
  TDSPOscillator osc;
  osc.SetRateInfo(r.Info);
  osc.SetWaveform(Sine2Index);
  osc.SetPitch(62);
  osc.SetAmplitude(0.3f);
  Render(osc, 3);
  osc.SetWaveform(SawIndex);
  EXPECT_FLOAT_EQ(osc.Current().Phase, 0.001f);
  EXPECT_FLOAT_EQ(osc.GetAmplitude(), 0.3f);
  EXPECT_FLOAT_EQ(osc.GetFrequency(), NoteToFrequency(62));
  EXPECT_EQ(osc.Current().RateInfo, &r.Info);
}

TEST(OscillatorWrapper, LeavingTheBlitRestoresTheAmplitudeGiven) {
  Rate r(44100);
  TDSPOscillator osc;
  osc.SetRateInfo(r.Info);
  osc.SetWaveform(BlitIndex);
  osc.SetAmplitude(0.4f);
  EXPECT_FLOAT_EQ(osc.GetAmplitude(), 1.2f);
  for (int next : {SawIndex, Sine2Index, BlitIndex}) {
    osc.SetWaveform(BlitIndex);
    osc.SetAmplitude(0.4f);
    osc.SetWaveform(next);
    EXPECT_FLOAT_EQ(osc.GetAmplitude(), next == BlitIndex ? 1.2f : 0.4f) << next;
  }
}

// A waveform's own pitch offset must not be handed on as part of the note:
// otherwise every switch or rate change would raise "X-Mix" by two octaves.
TEST(OscillatorWrapper, OffsetWaveformsKeepTheirPitchAcrossRebuilds) {
  Rate r(44100);
  TDSPOscillator osc;
  osc.SetRateInfo(r.Info);
  osc.SetWaveform(XMixIndex);
  osc.SetPitch(57);
  const float before = osc.GetFrequency();
  osc.SetWaveform(XMixIndex);
  EXPECT_FLOAT_EQ(osc.GetFrequency(), before);
  osc.SetRateInfo(r.Info);
  EXPECT_FLOAT_EQ(osc.GetFrequency(), before);
  osc.SetWaveform(SawIndex);
  EXPECT_FLOAT_EQ(osc.GetFrequency(), NoteToFrequency(57));
}

TEST(OscillatorWrapper, RateChangeRebuildsAtTheNewRate) {
  Rate slow(44100), fast(96000);
  TDSPOscillator osc;
  osc.SetRateInfo(slow.Info);
  osc.SetWaveform(SawIndex);
  osc.SetPitch(69);
  osc.SetAmplitude(0.7f);
  Render(osc, 10);
  osc.SetRateInfo(fast.Info);
  EXPECT_FLOAT_EQ(osc.Current().Phase, 0.001f);
  EXPECT_FLOAT_EQ(osc.GetAmplitude(), 0.7f);
  EXPECT_NEAR(osc.Current().Increment, NoteToFrequency(69) / 96000.0f, 1e-9f);
  EXPECT_EQ(Render(osc, 1).size(), 96u);
}

TEST(OscillatorWrapper, TableWaveformsAdvanceTwicePerProcessCall) {
  Rate r(44100);
  TDSPOscillator osc;
  osc.SetRateInfo(r.Info);
  for (int index : {SawIndex, Sine2Index}) {
    osc.SetWaveform(index);
    osc.SetPitch(60);
    const float step = osc.Current().Increment;
    osc.Process();
    const float expected = 0.001f + (index == Sine2Index ? 2 * step : step);
    EXPECT_NEAR(osc.Current().Phase, expected, 1e-5f) << index;
  }
}

// The sine's one-value path hands out values it worked out ahead for the
// phases the walk was foreseen to reach. Whatever moves the phase between
// steps (a wrap, a reset, a new frequency, a phase written directly, -0
// after +0), each step must give SineOf of the phase it starts from, times
// the amplitude, bit for bit.
TEST(OscillatorWrapper, SineStepsGiveTheSineOfTheirPhase) {
  Rate r(44100);
  TDSPOscillator osc;
  osc.SetRateInfo(r.Info);
  osc.SetWaveform(static_cast<float>(SineIndex));
  osc.SetAmplitude(0.6f);
  osc.SetFrequency(3000.0f);
  TDSPBaseOscillator& o = osc.Current();
  for (int k = 0; k < 3000; ++k) {
    switch (k % 97) {
      case 10:
        osc.ResetPhase();
        break;
      case 20:
        osc.SetFrequency(50.0f + 13.0f * (k % 7));
        break;
      case 30:  // standing still at +0, then -0 (equal as numbers, not as values)
        o.Increment = 0;
        o.Phase = 0.0;
        break;
      case 31:
        o.Phase = -0.0;
        break;
      case 32:
        osc.SetFrequency(440.0f);
        break;
      case 40:
        o.Phase = 95.999;
        break;  // a wrap in the next steps
      case 50:
        osc.SetFrequency(k % 2 ? 0.5f : 17000.0f);
        break;
      case 60:
        o.Phase = -3.25;
        break;
      default:
        break;
    }
    const float want = SineOf(6.2831855f * static_cast<float>(o.Phase)) * o.Amplitude;
    osc.Process();
    ASSERT_EQ(std::bit_cast<uint32_t>(osc.Output), std::bit_cast<uint32_t>(want)) << "step " << k;
  }
}

TEST(OscillatorWrapper, ShapeSurvivesASwitch) {
  TDSPOscillator osc;
  osc.SetWaveform(Waveforms::Square);
  osc.SetShape(0.25f);
  osc.SetWaveform(Waveforms::XSaw);
  EXPECT_FLOAT_EQ(osc.Current().Shape, 0.25f);
}

TEST(OscillatorWrapper, BlockPathFillsBuffersAndCopiesTheOutput) {
  TSampleRateInfo info(44100, 64);
  TDSPOscillator osc;
  osc.SetUseBuffers(true);
  osc.SetRateInfo(info);
  osc.SetWaveform(SawIndex);
  osc.SetAmplitude(0.5f);
  osc.SetPitch(60);
  osc.SetWaveform(SineIndex);  // the switch fills the new buffers from the carried settings
  TDSPBaseOscillator& held = osc.Current();
  ASSERT_NE(held.AmplitudeBuffer, nullptr);
  EXPECT_FLOAT_EQ(held.AmplitudeBuffer[10], 0.5f);
  EXPECT_FLOAT_EQ(held.IncrementBuffer[10], held.Increment);
  osc.ProcessBlock();
  ASSERT_NE(osc.OutputBuffer, nullptr);
  for (int i = 0; i < 64; ++i) ASSERT_FLOAT_EQ(osc.OutputBuffer[i], held.OutputBuffer[i]) << i;
  EXPECT_NEAR(osc.OutputBuffer[1], 0.5f * std::sin(6.2831855f * (0.001f + held.Increment)), 1e-5f);
}
