#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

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

// Held notes of many voices in turn, each envelope on its own allocation and
// writing its own buffer, as the chain runs them: more state than the
// first-level cache keeps, so a chunk meets its fields and its buffer as in
// a full render, not hot as in the loop above. Arg: the number of envelopes.
void BM_EnvelopeSpreadSustain(benchmark::State& state) {
  static TSampleRateInfo rate(44100, 44);
  std::vector<std::unique_ptr<TDSPADSR>> envs;
  for (int i = 0; i < state.range(0); ++i) {
    auto env = std::make_unique<TDSPADSR>();
    env->SetUseBuffers(true);
    env->SetRateInfo(rate);
    env->SetAttack(5);
    env->SetDecay(20);
    env->SetSustain(0.5f);
    env->TriggerGate(0.8f);
    for (int ms = 0; ms < 30; ++ms) env->ProcessChunk(env->OutputBuffer);
    envs.push_back(std::move(env));
  }
  for (auto _ : state) {
    for (auto& env : envs) env->ProcessChunk(env->OutputBuffer);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_EnvelopeSpreadSustain)->Arg(64)->Arg(512);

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
