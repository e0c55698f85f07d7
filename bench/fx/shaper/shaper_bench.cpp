// Chunk processing cost of each shape, per sample. Every iteration copies a
// fresh chunk of a test signal (the "Copy" case measures that alone) so the
// shapes never feed on their own output.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "fx/shaper/DSPShaperCatalogue.h"
#include "fx/shaper/DSPShaperMulti.h"
#include "fx/shaper/ShaperLanes.h"

namespace {

TSampleRateInfo Rate(44100, 44);
constexpr int SourceChunks = 64;

// A detuned sine of peak 1.2 with a little offset: crosses every threshold and
// zero, so both branches of the level shapes run.
const std::vector<float>& Source() {
  static const std::vector<float> source = [] {
    std::vector<float> s(static_cast<size_t>(Rate.ChunkSize) * SourceChunks);
    for (size_t i = 0; i < s.size(); ++i)
      s[i] = static_cast<float>(1.2 * std::sin(0.0627 * i) + 0.05 * std::sin(0.91 * i));
    return s;
  }();
  return source;
}

template <class Work>
void RunChunks(benchmark::State& state, Work&& work) {
  const std::vector<float>& source = Source();
  const size_t n = Rate.ChunkSize;
  std::vector<float> chunk(n);
  size_t chunkIndex = 0;
  for (auto _ : state) {
    std::memcpy(chunk.data(), &source[chunkIndex * n], n * sizeof(float));
    work(chunk.data());
    benchmark::DoNotOptimize(chunk.data());
    benchmark::ClobberMemory();
    chunkIndex = (chunkIndex + 1) % SourceChunks;
  }
  const double samples = static_cast<double>(state.iterations()) * n;
  state.SetItemsProcessed(static_cast<int64_t>(samples));
  // Inverted rate: seconds per sample, printed with its unit (ps, ns).
  state.counters["per_sample"] = benchmark::Counter(samples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Copy(benchmark::State& state) {
  RunChunks(state, [](float*) {});
}
BENCHMARK(BM_Copy);

void BM_Shape(benchmark::State& state, int index) {
  auto shape = Shapes::CreateShape(index);
  shape->SetRateInfo(Rate);
  shape->SetShapeAmount(static_cast<float>(state.range(0)) / 100.0f);
  RunChunks(state, [&](float* chunk) { shape->ProcessChunk(chunk); });
}

#ifdef TALVARA_WIDE_SHAPES
// The Pulsewidth curve (the heavy patch's shape) in each lane width the
// processor offers: 4 (SSE2), 8 (AVX2), 16 (AVX-512). Amount 0.3 takes the
// linear side, 0.7 the square-root side.
void BM_PulsewidthLanes(benchmark::State& state) {
  const int lanes = static_cast<int>(state.range(1));
  ShaperLanes::LimitWidth(lanes);
  if (ShaperLanes::Width() != lanes) {
    ShaperLanes::LimitWidth(16);
    state.SkipWithError("lane width not available here");
    return;
  }
  auto shape = Shapes::CreateShape(1);
  shape->SetRateInfo(Rate);
  shape->SetShapeAmount(static_cast<float>(state.range(0)) / 100.0f);
  RunChunks(state, [&](float* chunk) { shape->ProcessChunk(chunk); });
  ShaperLanes::LimitWidth(16);
}
BENCHMARK(BM_PulsewidthLanes)->ArgsProduct({{30, 70}, {4, 8, 16}});
#endif

// The voices go through the switchable shaper: one extra virtual call per chunk.
void BM_MultiShaper(benchmark::State& state) {
  TDSPMultiShaper1 multi;
  multi.SetRateInfo(Rate);
  multi.SetShapeAmount(static_cast<float>(state.range(0)) / 100.0f);
  multi.SetShapeType(8);
  RunChunks(state, [&](float* chunk) { multi.ProcessChunk(chunk); });
}
BENCHMARK(BM_MultiShaper)->Arg(30);

const bool Registered = [] {
  std::vector<int> indices;
  for (int i = 0; i < Shapes::Count; ++i)
    if (Shapes::CreateShape(i)) indices.push_back(i);
  indices.push_back(Shapes::TestShapeIndex);
  for (int index : indices) {
    const std::string label = index == Shapes::TestShapeIndex ? "Test" : Shapes::ShapeName(index);
    char name[64];
    std::snprintf(name, sizeof name, "BM_Shape/%02d_%s", index, label.c_str());
    benchmark::RegisterBenchmark(name, BM_Shape, index)->Arg(30)->Arg(70);
  }
  return true;
}();

}  // namespace
