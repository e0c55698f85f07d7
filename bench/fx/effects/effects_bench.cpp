// Cost of each rack effect per stereo sample, at the defaults of its rack
// parameters, processing noise one 1-ms chunk at a time at 44100 Hz.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "dsp/filter/FilterTypes.h"
#include "support/EffectSettings.h"

namespace {

using namespace TestSupport;

TSampleRateInfo& Rate() {
  static TSampleRateInfo info(44100, 44);
  return info;
}

// `level` scales the noise; 8 drives the feedback loops past their soft
// clip's knee on most samples.
void RunEffect(benchmark::State& state, std::unique_ptr<TDSPStereoEffect> fx, float level = 0.5f) {
  const int n = Rate().ChunkSize;
  std::vector<float> l(n), r(n);
  int offset = 0;
  for (auto _ : state) {
    const float* src = ConstantBuffers::Noise + offset;
    for (int i = 0; i < n; ++i) {
      l[i] = level * src[i];
      r[i] = -level * src[n + i];
    }
    offset = (offset + 2 * n) % (ConstantBuffers::Length - 2 * n);
    fx->ProcessStereoChunk(l.data(), r.data());
    benchmark::DoNotOptimize(l.data());
    benchmark::DoNotOptimize(r.data());
    benchmark::ClobberMemory();
  }
  const double samples = static_cast<double>(state.iterations()) * n;
  state.SetItemsProcessed(static_cast<int64_t>(samples));
  // Reported in seconds: "15n" is 15 ns per stereo sample.
  state.counters["per_sample"] = benchmark::Counter(samples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// As the rack meets it: between two chunks the voices render, which takes
// the effect's lines out of the nearer caches. Here a walk over a buffer
// larger than the second-level cache does that, and only the effect's call is
// timed.
void RunEffectCold(benchmark::State& state, std::unique_ptr<TDSPStereoEffect> fx) {
  const int n = Rate().ChunkSize;
  std::vector<float> l(n), r(n);
  static std::vector<float> other(1u << 19);
  int offset = 0;
  float sink = 0;
  for (auto _ : state) {
    const float* src = ConstantBuffers::Noise + offset;
    for (int i = 0; i < n; ++i) {
      l[i] = 0.5f * src[i];
      r[i] = -0.5f * src[n + i];
    }
    offset = (offset + 2 * n) % (ConstantBuffers::Length - 2 * n);
    for (size_t i = 0; i < other.size(); i += 16) other[i] += 1.0f;
    sink += other[offset];
    const auto t0 = std::chrono::steady_clock::now();
    fx->ProcessStereoChunk(l.data(), r.data());
    benchmark::DoNotOptimize(l.data());
    benchmark::DoNotOptimize(r.data());
    benchmark::ClobberMemory();
    const auto t1 = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
  benchmark::DoNotOptimize(sink);
  const double samples = static_cast<double>(state.iterations()) * n;
  state.counters["per_sample"] = benchmark::Counter(samples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

template <class T>
void BM_Cold(benchmark::State& s) {
  RunEffectCold(s, AtRackDefaults<T>(Rate()));
}

template <class T>
void BM_Effect(benchmark::State& s) {
  RunEffect(s, AtRackDefaults<T>(Rate()));
}
void BM_ReverbSize127(benchmark::State& s) {
  auto fx = AtRackDefaults<TDSPReverbX>(Rate());
  fx->SetSize(127);
  RunEffect(s, std::move(fx));
}

// The X-filter beyond its defaults: `stages` stages of filter type `type`
// (a single biquad runs in the stage lanes, a four-pole one through the
// chunk path) with interpolation `mode`.
void BM_XFilterStages(benchmark::State& s) {
  auto fx = AtRackDefaults<TDSPXXFilter>(Rate());
  const int stages = static_cast<int>(s.range(0));
  fx->SetStageCount(stages);
  fx->SetInterpolation(static_cast<int>(s.range(2)));
  for (int ch = 0; ch < TDSPXXFilter::ChannelCount; ++ch)
    for (int j = 0; j < stages; ++j) {
      fx->SetStageLength(ch, j, 40 + 25 * j);
      fx->StageFilter(ch, j).SetFilterType(static_cast<float>(s.range(1)));
    }
  s.SetLabel(FilterTypeName(static_cast<int>(s.range(1))));
  RunEffect(s, std::move(fx));
}
// (stages, filter type, interpolation)
BENCHMARK(BM_XFilterStages)->ArgsProduct({{1, 4}, {FilterTypes::BwLp, FilterTypes::Lp24c}, {1}});
BENCHMARK(BM_XFilterStages)->ArgsProduct({{4}, {FilterTypes::RbjLp}, {0, 2}});

template <class T>
void BM_Loud(benchmark::State& s) {
  RunEffect(s, AtRackDefaults<T>(Rate()), 8.0f);
}

BENCHMARK(BM_Effect<TDSPReverbX>)->Name("BM_Reverb");
BENCHMARK(BM_ReverbSize127);
void BM_ReverbSize1(benchmark::State& s) {
  auto fx = AtRackDefaults<TDSPReverbX>(Rate());
  fx->SetSize(1);
  RunEffect(s, std::move(fx));
}
BENCHMARK(BM_ReverbSize1);
BENCHMARK(BM_Effect<TDSPXDistortion>)->Name("BM_Distortion");
BENCHMARK(BM_Effect<TDSPXChorus>)->Name("BM_Chorus");
BENCHMARK(BM_Effect<TDSPXDelay>)->Name("BM_Delay");
BENCHMARK(BM_Effect<TDSPXPhaser>)->Name("BM_Phaser");
BENCHMARK(BM_Effect<TDSPXXFilter>)->Name("BM_XFilter");
BENCHMARK(BM_Effect<TDSPXEq>)->Name("BM_Eq");
BENCHMARK(BM_Cold<TDSPReverbX>)->Name("BM_ReverbCold")->UseManualTime()->Iterations(20000);
BENCHMARK(BM_Cold<TDSPXChorus>)->Name("BM_ChorusCold")->UseManualTime()->Iterations(20000);
BENCHMARK(BM_Cold<TDSPXDelay>)->Name("BM_DelayCold")->UseManualTime()->Iterations(20000);
BENCHMARK(BM_Cold<TDSPXPhaser>)->Name("BM_PhaserCold")->UseManualTime()->Iterations(20000);
BENCHMARK(BM_Cold<TDSPXEq>)->Name("BM_EqCold")->UseManualTime()->Iterations(20000);
BENCHMARK(BM_Loud<TDSPXChorus>)->Name("BM_ChorusLoud");
BENCHMARK(BM_Loud<TDSPXDelay>)->Name("BM_DelayLoud");
BENCHMARK(BM_Loud<TDSPXPhaser>)->Name("BM_PhaserLoud");

}  // namespace
