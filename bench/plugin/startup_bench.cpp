// What an instance costs to start, engine and editor tree together: the
// host's load of a project with many instances pays this for each one. The
// first iteration also makes the process-wide tables and the theme model.
#include <benchmark/benchmark.h>

#include <memory>

#include "synth/Talvara1.h"

namespace {

void BM_InstanceStart(benchmark::State& state) {
  for (auto _ : state) {
    auto plugin = std::make_unique<TTalvara1>();
    plugin->Initialize(nullptr);
    plugin->setSampleRate(44100);
    plugin->resume();
    benchmark::DoNotOptimize(plugin->EditorModel());
    state.PauseTiming();  // the instance's end is not its start
    plugin.reset();
    state.ResumeTiming();
  }
}

}  // namespace

BENCHMARK(BM_InstanceStart)->Unit(benchmark::kMicrosecond);
