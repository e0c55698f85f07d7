// Cost of the processing loop per second of audio at 44100 Hz: rendering
// engine blocks of a silent instrument, and after the idle cut-off.
#include <benchmark/benchmark.h>

#include <vector>

#include "synth/Talvara1.h"

namespace {

void RunSecond(TTalvara1& plugin, int block, bool keepAwake) {
  std::vector<float> left(static_cast<size_t>(block)), right(static_cast<size_t>(block));
  float* outs[2] = {left.data(), right.data()};
  for (int done = 0; done < 44100; done += block) {
    if (keepAwake) plugin.IdleCounter = 0;  // as a held note would
    plugin.processReplacing(nullptr, outs, std::min(block, 44100 - done));
  }
  benchmark::DoNotOptimize(left.data());
}

void Processing(benchmark::State& state, bool keepAwake) {
  const int block = static_cast<int>(state.range(0));
  TTalvara1 plugin;
  plugin.Initialize(nullptr);
  plugin.setSampleRate(44100);
  plugin.resume();
  // Three seconds of silence put the engine past its cut-off.
  for (int i = 0; i < 3; ++i) RunSecond(plugin, block, false);
  for (auto _ : state) RunSecond(plugin, block, keepAwake);
  state.SetLabel("per second of audio");
}

void BM_SilentRendering(benchmark::State& state) { Processing(state, true); }
void BM_AfterIdleCutOff(benchmark::State& state) { Processing(state, false); }

}  // namespace

BENCHMARK(BM_SilentRendering)->Arg(64)->Arg(512)->Arg(4096)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AfterIdleCutOff)->Arg(64)->Arg(512)->Arg(4096)->Unit(benchmark::kMicrosecond);
