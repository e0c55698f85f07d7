// Cost of the render pass: control ticks and chunk chains of N sounding voices
// summed into the mix, effects off. One iteration is one second of audio.
#include <benchmark/benchmark.h>

#include "synth/InstrRivuvIdarXSPSynth.h"

namespace {

constexpr int Rate = 44100;

class TBenchSynth : public TRivuvIdarXSPSynth {
 public:
  TBenchSynth(int voices, bool filters, bool shaping) {
    FxEnabled = false;
    FilterOn[0] = FilterOn[1] = filters;
    ShapeOn = shaping;
    FilterChannelMode[0] = FilterChannelMode[1] = 0;
    for (auto& f : FilterSettings)
      for (auto& side : f) {
        side.Cutoff = 3000;
        side.Resonance = 0.5f;
        side.EnvAmount[0] = 0.5f;
        side.LfoAmount[0] = 500;
      }
    PitchLfo[0] = 0.1f;
    setSampleRate(Rate);
    RequestVoiceCount(voices);
    ApplyVoiceCount();
  }
  std::unique_ptr<TDSPXVoice> CreateVoice(int index) override {
    std::unique_ptr<TDSPXVoice> made = TRivuvIdarXSPSynth::CreateVoice(index);
    auto& v = static_cast<TDSPSynthVoice1&>(*made);
    v.Oscillator.SetWaveform(0);  // saw
    v.Lfo[0].SetWaveform(6);
    for (TDSPMultiFilter* f : {&v.Filter1L, &v.Filter1R}) f->SetFilterType(7);   // 24 dB low-pass
    for (TDSPMultiFilter* f : {&v.Filter2L, &v.Filter2R}) f->SetFilterType(13);  // state-variable low-pass
    v.ShaperL.SetShapeType(1);
    v.ShaperR.SetShapeType(1);
    for (TDSPADSR* e : {&v.Envelope1, &v.Envelope2}) {
      e->SetAttack(5);
      e->SetDecay(200);
      e->SetSustain(0.7f);
      e->SetRelease(100);
    }
    return made;
  }
};

void BM_RenderSecond(benchmark::State& state) {
  const int voices = static_cast<int>(state.range(0));
  TBenchSynth s(voices, state.range(1) != 0, state.range(1) != 0);
  for (int n = 0; n < voices; ++n) {
    TMidiMessage m;
    m.Type = 0x90;
    m.Number = static_cast<uint16_t>(36 + n);
    m.Value = 100;
    s.NoteOn(m);
  }
  for (auto _ : state) {
    for (int b = 0; b < 1000; ++b) s.RenderBlock();
    benchmark::DoNotOptimize(s.OutputSum.Buffer.data());
  }
  state.counters["voices"] = voices;
  // The voice chain's cost per voice and sample (tick share included).
  state.counters["s_per_voice_sample"] = benchmark::Counter(
      static_cast<double>(voices) * Rate, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
// (voices, filters and shapers on)
BENCHMARK(BM_RenderSecond)
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({8, 1})
    ->Args({32, 0})
    ->Args({32, 1})
    ->Unit(benchmark::kMillisecond);

// The chain's glue (gain fill, chain front, amplitude stage) against its
// plain forms, which look at every sample of a chunk to find it is one value:
// 32 held voices at their sustain on the direct chain, the sequencers off or
// both on in quiet runs. (plain glue, sequencers on)
void BM_ChainGlue(benchmark::State& state) {
  constexpr int voices = 32;
  TBenchSynth s(voices, false, false);
  s.PitchLfo[0] = 0;
  s.PlainGlue = state.range(0) != 0;
  for (int n = 0; n < voices; ++n) {
    TDSPSynthVoice1& v = *s.SynthVoice(n);
    for (TDSPSequencer* q : {&v.Sequencer1, &v.Sequencer2}) {
      q->SetPower(state.range(1) != 0);
      q->SetBaseLength(120);
      for (int step = 0; step < TDSPSequencer::MaxSteps; ++step) q->SetStepValue(step, 20);
    }
    TMidiMessage m;
    m.Type = 0x90;
    m.Number = static_cast<uint16_t>(36 + n);
    m.Value = 100;
    s.NoteOn(m);
  }
  // Past the attack and decay, so the envelopes hold their sustain.
  for (int b = 0; b < 400; ++b) s.RenderBlock();
  for (auto _ : state) {
    for (int b = 0; b < 1000; ++b) s.RenderBlock();
    benchmark::DoNotOptimize(s.OutputSum.Buffer.data());
  }
  state.counters["s_per_voice_sample"] = benchmark::Counter(
      static_cast<double>(voices) * Rate, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ChainGlue)->Args({1, 0})->Args({0, 0})->Args({1, 1})->Args({0, 1})->Unit(benchmark::kMillisecond);

}  // namespace
