// Cost of the effects rack per second of audio: every effect on at the
// registry defaults over a noise mix, and the chain after the silent-block
// skip has set in.
#include <benchmark/benchmark.h>

#include "fx/rack/RivuvIdarGFXSynth.h"

namespace {

constexpr int FirstFx = 338;
constexpr int EffectOnParams[] = {12, 35, 74, 99, 124, 153, 205};

class TBenchRack : public TRivuvidarGFXSynth {
 public:
  explicit TBenchRack(int rate) {
    SetParamCount(628);
    SetUniqueID('B', 'n', 'c', 'h');
    PlaceFxParameters(FirstFx);
    Initialize(nullptr);
    setSampleRate(static_cast<float>(rate));
    // Applies the default program, as the first processing call does.
    float* outs[2] = {nullptr, nullptr};
    processReplacing(nullptr, outs, 0);
    ApplyAllParameters();
  }
  void SetFx(int fx, float normalised) { SetParamNormalized(FirstFx + fx, normalised); }

  // One engine block: the mix is filled as the voices would fill it.
  void Block(bool sound) {
    TRivuvidarGFXSynth::RenderBlock();
    const int n = RateInfo->BlockSize;
    if (sound)
      for (int i = 0; i < n; ++i) {
        MixL[i] = 0.25f * ConstantBuffers::Noise[(Cursor + i) % ConstantBuffers::Length];
        MixR[i] = 0.25f * ConstantBuffers::Noise[(Cursor + 7 * i + 3) % ConstantBuffers::Length];
      }
    Cursor = (Cursor + n) % ConstantBuffers::Length;
    BlockHasSound = sound;
    ProcessEffects();
  }
  int Cursor = 0;
};

// Per iteration: one second of audio (1000 engine blocks).
void Run(benchmark::State& state, TBenchRack& rack, bool sound) {
  for (auto _ : state) {
    for (int b = 0; b < 1000; ++b) rack.Block(sound);
    benchmark::DoNotOptimize(rack.OutputSum.Buffer.data());
  }
  state.SetItemsProcessed(state.iterations() * rack.RateInfo->SampleRate);
  state.counters["audio_s_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_RackAllEffectsOn(benchmark::State& state) {
  TBenchRack rack(static_cast<int>(state.range(0)));
  rack.SetFx(0, 1.0f);
  for (int fx : EffectOnParams) rack.SetFx(fx, 1.0f);
  Run(state, rack, true);
}
BENCHMARK(BM_RackAllEffectsOn)->Arg(44100)->Arg(96000)->Unit(benchmark::kMillisecond);

void BM_RackAllEffectsOnAfterSilentSkip(benchmark::State& state) {
  TBenchRack rack(static_cast<int>(state.range(0)));
  rack.SetFx(0, 1.0f);
  for (int fx : EffectOnParams) rack.SetFx(fx, 1.0f);
  // Half a second of silence and the effects' tails: the chain is skipped from then on.
  for (int b = 0; b < 20000 && rack.SilentBlocks < FxRack::SilentBlockLimit; ++b) rack.Block(false);
  if (rack.SilentBlocks < FxRack::SilentBlockLimit) state.SkipWithError("the rack never fell silent");
  Run(state, rack, false);
}
BENCHMARK(BM_RackAllEffectsOnAfterSilentSkip)->Arg(44100)->Unit(benchmark::kMicrosecond);

void BM_RackOffPassThrough(benchmark::State& state) {
  TBenchRack rack(static_cast<int>(state.range(0)));
  Run(state, rack, true);
}
BENCHMARK(BM_RackOffPassThrough)->Arg(44100)->Unit(benchmark::kMicrosecond);

}  // namespace
