// Cost of ProcessChunk per filter type, in nanoseconds per sample.
#include <benchmark/benchmark.h>

#include <vector>

#include "dsp/filter/DSP3BandEQ.h"
#include "dsp/filter/DSPMultiFilter.h"
#include "dsp/filter/FilterLaneKernel.h"
#include "dsp/filter/FilterTypes.h"

namespace {

constexpr int kChunks = 64;

void RunChunks(benchmark::State& state, TDSPControl& c, const TSampleRateInfo& rate) {
  const int n = rate.ChunkSize;
  std::vector<float> buffer(static_cast<size_t>(n) * kChunks);
  for (size_t i = 0; i < buffer.size(); ++i) buffer[i] = ConstantBuffers::Noise[i % ConstantBuffers::Length] * 0.5f;
  const std::vector<float> source = buffer;
  for (auto _ : state) {
    // Refill so the filters see program material, not their own decaying output.
    std::copy(source.begin(), source.end(), buffer.begin());
    for (int k = 0; k < kChunks; ++k) c.ProcessChunk(buffer.data() + k * n);
    benchmark::DoNotOptimize(buffer.data());
    benchmark::ClobberMemory();
  }
  const double samples = static_cast<double>(state.iterations()) * n * kChunks;
  state.counters["ns/sample"] = benchmark::Counter(samples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_FilterType(benchmark::State& state) {
  const int type = static_cast<int>(state.range(0));
  static TSampleRateInfo rate(44100, 44);
  auto f = CreateFilter(type);
  f->SetRateInfo(rate);
  f->SetCutoff(2500);
  f->SetResonance(0.5f);
  f->SetBandwidth(0.3f);
  state.SetLabel(FilterTypeName(type));
  RunChunks(state, *f, rate);
}
BENCHMARK(BM_FilterType)->DenseRange(0, FilterTypes::Count - 1);

// A voice group's filters: `chains` filters of one type through one group
// pass (or, with pair set, through two filters of that type each), in
// nanoseconds per chain and sample (the pair's two filters counted once).
// A fourth argument caps the lane width (4, 8 or 16 chains per register;
// past what the processor has, its widest).
void BM_FilterGroup(benchmark::State& state) {
  const int type = static_cast<int>(state.range(0));
  const int chains = static_cast<int>(state.range(1));
  const bool pair = state.range(2) != 0;
#ifdef TALVARA_WIDE_LANES
  FilterLanes::LimitLaneWidth(state.range(3));
#endif
  static TSampleRateInfo rate(44100, 44);
  const int n = rate.ChunkSize;
  std::vector<std::unique_ptr<TDSPFilter>> held;
  std::vector<TDSPFilter*> first, second;
  for (int k = 0; k < 2 * chains; ++k) {
    held.push_back(CreateFilter(type));
    held.back()->SetRateInfo(rate);
    held.back()->SetCutoff(1500.0f + 200.0f * static_cast<float>(k));
    held.back()->SetResonance(0.5f);
    (k < chains ? first : second).push_back(held.back().get());
  }
  std::vector<float> buffer(static_cast<size_t>(n) * chains * kChunks);
  for (size_t i = 0; i < buffer.size(); ++i) buffer[i] = ConstantBuffers::Noise[i % ConstantBuffers::Length] * 0.5f;
  const std::vector<float> source = buffer;
  std::vector<float*> values(static_cast<size_t>(chains));
  for (auto _ : state) {
    std::copy(source.begin(), source.end(), buffer.begin());
    for (int c = 0; c < kChunks; ++c) {
      for (int k = 0; k < chains; ++k) values[k] = buffer.data() + (static_cast<size_t>(c) * chains + k) * n;
      if (pair && first[0]->ProcessChunkGroupPair(first.data(), second.data(), values.data(), chains)) continue;
      for (int s = 0; s < (pair ? 2 : 1); ++s) {
        std::vector<TDSPFilter*>& f = s == 0 ? first : second;
        if (!f[0]->ProcessChunkGroup(f.data(), values.data(), chains))
          for (int k = 0; k < chains; ++k) f[k]->ProcessChunk(values[k]);
      }
    }
    benchmark::DoNotOptimize(buffer.data());
    benchmark::ClobberMemory();
  }
  state.SetLabel(FilterTypeName(type));
  const double samples = static_cast<double>(state.iterations()) * n * chains * kChunks;
  state.counters["ns/chain-sample"] =
      benchmark::Counter(samples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
#ifdef TALVARA_WIDE_LANES
  FilterLanes::LimitLaneWidth(FilterLanes::WidestWidth);
#endif
}
// (type, chains, pair, widest lanes): the four-stage designs, a state-variable and a biquad type;
// the heavy patch's voice group (thirty-two chains of two "24DB LP3") at each width, and
// groups of sixteen, which take one sixteen-chain register where thirty-two take two.
BENCHMARK(BM_FilterGroup)->ArgsProduct({{7, 8, 9, 13, 20}, {8, 16, 32}, {0, 1}, {16}});
BENCHMARK(BM_FilterGroup)->ArgsProduct({{9}, {16, 32}, {1}, {4, 8}});
// Single-biquad groups of the sizes a voice slot's channel pair and the
// X-filter's stages make.
BENCHMARK(BM_FilterGroup)->ArgsProduct({{0, 20}, {2, 4}, {0}, {16}});

// The holder adds one forwarding call per chunk.
void BM_MultiFilterRBJLP(benchmark::State& state) {
  static TSampleRateInfo rate(44100, 44);
  TDSPMultiFilter m;
  m.SetRateInfo(rate);
  m.SetFilterType(20);
  m.Filter->SetCutoff(2500);
  RunChunks(state, m, rate);
}
BENCHMARK(BM_MultiFilterRBJLP);

void BM_ThreeBandEQ(benchmark::State& state) {
  static TSampleRateInfo rate(44100, 44);
  TDSP3BandEQ eq;
  eq.SetRateInfo(rate);
  RunChunks(state, eq, rate);
}
BENCHMARK(BM_ThreeBandEQ);

}  // namespace
