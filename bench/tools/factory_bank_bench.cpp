// What each factory program costs: 8 held notes on the program against 8 held
// notes on the registry defaults (a blank program), both with "Voices" at 8,
// in two instances of the built library that render their blocks in turn, so
// load and clock changes of the machine fall on both alike. One iteration
// plays the notes from their start for two seconds in fresh instances; the
// "ratio" counter is the program's CPU time over the defaults'.
// Each program runs five times, and the "_median" rows give the medians:
//   build/bench/factory_bank_bench | grep median
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "Demo.h"
#include "VstHost.h"

namespace {

constexpr double Rate = 44100;
constexpr int Block = 512;
constexpr int Voices = 8;
constexpr double HeldSeconds = 2.0;

// An instance on the program with room for exactly Voices voices.
void Prepare(TVstHost& host, int program) {
  host.Start(Rate, Block);
  host.Dispatch(effSetProgram, 0, program);
  for (int i = 0; i < host.Effect()->numParams; ++i)
    if (host.DispatchString(effGetParamName, i) == "Voices") host.SetParameter(i, float(Voices - 1) / 31);
}

void BM_FactoryProgram(benchmark::State& state, int program, int blank) {
  std::vector<THostNote> notes;
  for (int v = 0; v < Voices; ++v) notes.push_back({48 + 3 * v, 0.0, HeldSeconds + 1.0, 100, 0});
  const auto frames = static_cast<int64_t>(HeldSeconds * Rate);
  std::vector<double> cpu(2, 0.0);
  for (auto _ : state) {
    state.PauseTiming();
    TVstHost hosts[2] = {TVstHost(TALVARA_PLUGIN_PATH), TVstHost(TALVARA_PLUGIN_PATH)};
    Prepare(hosts[0], program);
    Prepare(hosts[1], blank);
    std::vector<Demo::TSchedule> schedules = {{notes, Rate}, {notes, Rate}};
    state.ResumeTiming();
    Demo::RenderInTurn({&hosts[0], &hosts[1]}, schedules, frames, Block, cpu);
  }
  const double audio = HeldSeconds * double(state.iterations());
  state.counters["program"] = cpu[0] / audio;
  state.counters["defaults"] = cpu[1] / audio;
  state.counters["ratio"] = cpu[1] > 0 ? cpu[0] / cpu[1] : 0;
}

// One benchmark per named program, named after it; the last blank program is
// the yardstick.
bool RegisterPrograms() {
  try {
    TVstHost host(TALVARA_PLUGIN_PATH);
    host.Start(Rate, Block);
    std::vector<std::pair<int, std::string>> named;
    int blank = -1;
    for (int k = 0; k < host.Effect()->numPrograms; ++k) {
      char name[256] = {};
      host.Dispatch(effGetProgramNameIndexed, k, -1, name);
      const std::string n = name;
      if (n.find_first_not_of(' ') == std::string::npos)
        blank = k;
      else
        named.emplace_back(k, n);
    }
    if (blank < 0) {
      std::fprintf(stderr, "factory_bank_bench: the library has no blank program to measure against\n");
      return false;
    }
    for (const auto& [program, name] : named) {
      char label[64];
      std::snprintf(label, sizeof label, "BM_FactoryProgram/%03d %s", program, name.c_str());
      benchmark::RegisterBenchmark(label, BM_FactoryProgram, program, blank)
          ->Iterations(1)
          ->Repetitions(5)
          ->ReportAggregatesOnly(true)
          ->Unit(benchmark::kMillisecond);
    }
    return true;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "factory_bank_bench: %s\n", e.what());
    return false;
  }
}

[[maybe_unused]] const bool Registered = RegisterPrograms();

}  // namespace
