// Cost of ProcessChunk per filter type, in nanoseconds per sample.
#include <benchmark/benchmark.h>

#include <vector>

#include "dsp/filter/DSP3BandEQ.h"
#include "dsp/filter/DSPMultiFilter.h"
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
