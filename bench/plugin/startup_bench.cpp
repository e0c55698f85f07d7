// What an instance costs to start: the host's load of a project with many
// instances pays this for each one. The editor's control tree waits until
// something needs it, so it is measured apart: what opening the editor of an
// instance adds the first time. The first iteration also makes the
// process-wide tables and the theme model.
#include <benchmark/benchmark.h>

#include <memory>

#include "synth/Talvara1.h"

namespace {

std::unique_ptr<TTalvara1> Started() {
  auto plugin = std::make_unique<TTalvara1>();
  plugin->Initialize(nullptr);
  plugin->setSampleRate(44100);
  plugin->resume();
  return plugin;
}

void BM_InstanceStart(benchmark::State& state) {
  for (auto _ : state) {
    auto plugin = Started();
    benchmark::DoNotOptimize(plugin.get());
    state.PauseTiming();  // the instance's end is not its start
    plugin.reset();
    state.ResumeTiming();
  }
}

void BM_EditorTreeBuild(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto plugin = Started();
    state.ResumeTiming();
    benchmark::DoNotOptimize(plugin->EditorModel());
    state.PauseTiming();
    plugin.reset();
    state.ResumeTiming();
  }
}

}  // namespace

BENCHMARK(BM_InstanceStart)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EditorTreeBuild)->Unit(benchmark::kMicrosecond);
