// Cost of the control tick alone: one iteration ticks each of 32 sounding
// voices once, as the render pass does every millisecond, on the registry
// defaults, on a heavy voice (both filters swept by envelope and LFO, pitch
// LFO, both sequencers, shapers) and on that voice with four matrix slots.
#include <benchmark/benchmark.h>
#include <xmmintrin.h>

#include "synth/InstrRivuvIdarXSPSynth.h"

namespace {

constexpr int Rate = 44100;
constexpr int TickedVoices = 32;

enum TPatch { Defaults = 0, Heavy = 1, HeavyMatrix = 2 };

class TTickSynth : public TRivuvIdarXSPSynth {
 public:
  explicit TTickSynth(TPatch patch) : Patch(patch) {
    FxEnabled = false;
    if (patch != Defaults) {
      FilterOn[0] = FilterOn[1] = true;
      ShapeOn = true;
      for (auto& f : FilterSettings)
        for (auto& side : f) {
          side.Cutoff = 3000;
          side.Resonance = 0.5f;
          side.EnvAmount[0] = 0.5f;
          side.LfoAmount[0] = 500;
        }
      PitchLfo[0] = 0.1f;
    }
    AddVoiceModDestination(33, "Flt1-C");
    AddVoiceModDestination(26, "Osc1Pan");
    AddVoiceModDestination(28, "Osc1Pitch");
    if (patch == HeavyMatrix) {
      SetModSlot(0, {VoiceModulation::Lfo1 + 1, 1, 0.5f});
      SetModSlot(1, {VoiceModulation::Env1, 1, 0.3f});
      SetModSlot(2, {VoiceModulation::Pitch, 2, 0.2f});
      SetModSlot(3, {VoiceModulation::Lfo1 + 2, 3, 0.1f});
    }
    setSampleRate(Rate);
    RequestVoiceCount(TickedVoices);
    ApplyVoiceCount();
  }
  std::unique_ptr<TDSPXVoice> CreateVoice(int index) override {
    std::unique_ptr<TDSPXVoice> made = TRivuvIdarXSPSynth::CreateVoice(index);
    auto& v = static_cast<TDSPSynthVoice1&>(*made);
    v.Lfo[0].SetWaveform(6);
    if (Patch != Defaults) {
      for (TDSPMultiFilter* f : {&v.Filter1L, &v.Filter1R, &v.Filter2L, &v.Filter2R})
        f->SetFilterType(9);  // "24DB LP3"
      v.ShaperL.SetShapeType(1);
      v.ShaperR.SetShapeType(1);
      v.Sequencer1.SetPower(true);
      v.Sequencer2.SetPower(true);
    }
    return made;
  }
  TPatch Patch;
};

void BM_ControlTick(benchmark::State& state) {
  // As at the host boundary: denormals flushed to zero.
  const unsigned int csr = _mm_getcsr();
  _mm_setcsr(csr | 0x8040);
  TTickSynth s(static_cast<TPatch>(state.range(0)));
  for (int n = 0; n < TickedVoices; ++n) {
    TMidiMessage m;
    m.Type = 0x90;
    m.Number = static_cast<uint16_t>(36 + n);
    m.Value = static_cast<uint16_t>(60 + n);
    s.NoteOn(m);
  }
  // Into the sustain, with the LFOs and sequencers running.
  for (int b = 0; b < 300; ++b) s.RenderBlock();
  for (auto _ : state) {
    for (auto& v : s.Voices) s.ControlTick(*v);
    benchmark::ClobberMemory();
  }
  _mm_setcsr(csr);
  state.counters["s_per_voice_tick"] = benchmark::Counter(
      static_cast<double>(TickedVoices), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ControlTick)->Arg(Defaults)->Arg(Heavy)->Arg(HeavyMatrix);

}  // namespace
