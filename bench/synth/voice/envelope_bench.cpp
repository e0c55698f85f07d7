#include <benchmark/benchmark.h>

#include "synth/voice/DSPEnvelopes.h"

namespace {

// One voice envelope, one millisecond at 44.1 kHz per iteration, cycling
// through attack, decay, sustain and release.
void BM_EnvelopeChunk(benchmark::State& state) {
  TSampleRateInfo rate(44100, 44);
  TDSPADSR env;
  env.SetRateInfo(rate);
  env.SetAttack(5);
  env.SetDecay(20);
  env.SetSustain(0.5f);
  env.SetRelease(30);
  float chunk[64];
  int ms = 0;
  for (auto _ : state) {
    if (ms == 0) env.TriggerGate(0.8f);
    if (ms == 60) env.TriggerGate(0);
    env.ProcessChunk(chunk);
    benchmark::DoNotOptimize(chunk);
    ms = ms == 100 ? 0 : ms + 1;
  }
  state.SetItemsProcessed(state.iterations() * rate.ChunkSize);
}
BENCHMARK(BM_EnvelopeChunk);

// A held note: every chunk at the sustain level, as most chunks of a played
// voice are.
void BM_EnvelopeSustainChunk(benchmark::State& state) {
  TSampleRateInfo rate(44100, 44);
  TDSPADSR env;
  env.SetRateInfo(rate);
  env.SetAttack(5);
  env.SetDecay(20);
  env.SetSustain(0.5f);
  env.TriggerGate(0.8f);
  float chunk[64];
  for (int ms = 0; ms < 30; ++ms) env.ProcessChunk(chunk);
  for (auto _ : state) {
    env.ProcessChunk(chunk);
    benchmark::DoNotOptimize(chunk);
  }
  state.SetItemsProcessed(state.iterations() * rate.ChunkSize);
}
BENCHMARK(BM_EnvelopeSustainChunk);

// The logarithmic form, one sample per call.
void BM_EnvelopeLogSample(benchmark::State& state) {
  TSampleRateInfo rate(44100, 44);
  TDSPADSR env;
  env.SetRateInfo(rate);
  env.SetAttack(50);
  env.SetDecay(200);
  env.SetSustain(0.5f);
  env.TriggerGate(1.0f);
  for (auto _ : state) {
    env.ProcessLog();
    benchmark::DoNotOptimize(env.Output);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EnvelopeLogSample);

}  // namespace
