// Cost of one engine chunk (1 ms) of every waveform at 44100 Hz, grouped by
// family. Read the ns_per_sample counter.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "dsp/DSPMath.h"
#include "dsp/osc/DSPOscillator.h"
#include "dsp/osc/DSPWaveforms.h"
#include "dsp/osc/SineRamp.h"

namespace {

constexpr int BlitIndex = 38;

bool IsNoiseDraw(int index) { return index == 28 || index == 29 || index == 31 || index == 43 || index == 44; }
bool IsTable(int index) { return (index >= 33 && index <= 42 && index != BlitIndex) || index >= 49; }

const char* Family(int index) {
  if (index == BlitIndex) return "blit";
  if (IsNoiseDraw(index)) return "noise";
  return IsTable(index) ? "table" : "formula";
}

void BM_ProcessChunk(benchmark::State& state) {
  const int index = static_cast<int>(state.range(0));
  TSampleRateInfo info(44100, 44);
  TDSPOscillator osc;
  osc.SetRateInfo(info);
  osc.SetWaveform(static_cast<float>(index));
  osc.SetPitch(57);
  osc.SetAmplitude(0.8f);
  osc.ResetPhase();
  Random::Seed(1);
  std::vector<float> chunk(info.ChunkSize);
  for (auto _ : state) {
    osc.ProcessChunk(chunk.data());
    benchmark::DoNotOptimize(chunk.data());
    benchmark::ClobberMemory();
  }
  state.SetLabel(std::string(Family(index)) + " " + Waveforms::Name(index));
  state.counters["ns_per_sample"] = benchmark::Counter(
      info.ChunkSize * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_ProcessChunk)->DenseRange(0, Waveforms::Count - 1);

#ifdef TALVARA_WIDE_SINE
// The sine's chunk in each lane width the processor offers (4: SSE2, 8: AVX2,
// 16: AVX-512), at 44.1 kHz (44 samples: a partial last group) and 48 kHz.
void BM_SineChunkLanes(benchmark::State& state) {
  const int lanes = static_cast<int>(state.range(0)), rate = static_cast<int>(state.range(1));
  SineRamp::LimitWidth(lanes);
  if (SineRamp::Width() != lanes) {
    SineRamp::LimitWidth(16);
    state.SkipWithError("lane width not available here");
    return;
  }
  TSampleRateInfo info(rate, rate / 1000);
  TDSPOscillator osc;
  osc.SetRateInfo(info);
  osc.SetWaveform(static_cast<float>(Waveforms::Sine));
  osc.SetPitch(57);
  osc.SetAmplitude(0.8f);
  osc.ResetPhase();
  std::vector<float> chunk(info.ChunkSize);
  for (auto _ : state) {
    osc.ProcessChunk(chunk.data());
    benchmark::DoNotOptimize(chunk.data());
    benchmark::ClobberMemory();
  }
  SineRamp::LimitWidth(16);
  state.counters["ns_per_sample"] = benchmark::Counter(
      info.ChunkSize * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_SineChunkLanes)->ArgsProduct({{4, 8, 16}, {44100, 48000}});
#endif

// The voices step their three LFOs once per control tick through the
// wrapper's one-sample path: 32 voices' worth, at spread rates and phases,
// each stepped once per round as the tick does. Read ns_per_step.
void BM_LfoStep(benchmark::State& state) {
  const int index = static_cast<int>(state.range(0));
  constexpr int Lfos = 96;
  std::vector<TDSPOscillator> lfos(Lfos);
  for (int k = 0; k < Lfos; ++k) {
    lfos[k].SetRateInfo(LfoRateInfo);
    lfos[k].SetWaveform(static_cast<float>(index));
    lfos[k].SetFrequency(10.0f * (0.3f + 0.37f * k));
    lfos[k].SetAmplitude(0.5f);
    for (int j = 0; j < k; ++j) lfos[k].Process();
  }
  for (auto _ : state) {
    for (TDSPOscillator& lfo : lfos) {
      lfo.Process();
      benchmark::DoNotOptimize(lfo.Output);
    }
  }
  state.SetLabel(std::string(Family(index)) + " " + Waveforms::Name(index));
  state.counters["ns_per_step"] =
      benchmark::Counter(Lfos * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_LfoStep)->Arg(Waveforms::Sine)->Arg(Waveforms::Saw)->Arg(Waveforms::Sine2);

// A waveform switch builds a new oscillator; table waveforms generate and
// smooth their table then. The heaviest smoothing is "Bass8" (3000 passes).
void BM_SetWaveform(benchmark::State& state) {
  const int index = static_cast<int>(state.range(0));
  TSampleRateInfo info(44100, 44);
  TDSPOscillator osc;
  osc.SetRateInfo(info);
  for (auto _ : state) {
    osc.SetWaveform(static_cast<float>(index));
    benchmark::DoNotOptimize(osc.Current().Increment);
  }
  state.SetLabel(std::string(Family(index)) + " " + Waveforms::Name(index));
}

BENCHMARK(BM_SetWaveform)->Arg(0)->Arg(36)->Arg(38)->Arg(72)->Arg(80)->Arg(92)->Unit(benchmark::kMicrosecond);

}  // namespace
