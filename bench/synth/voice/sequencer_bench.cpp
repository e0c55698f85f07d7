#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "synth/voice/DSPSequencer.h"

namespace {

// One control tick (one millisecond of gain values at 44.1 kHz) with the
// repeating envelope, glide and a curve in use.
void BM_SequencerTick(benchmark::State& state) {
  TSampleRateInfo rate(44100, 44);
  TDSPSequencer seq;
  seq.SetRateInfo(rate);
  seq.SetPower(true);
  seq.SetGlideFactor(0.3);
  seq.SetOctaveRange(2);
  seq.SetMode(4);
  for (int s = 0; s < 8; ++s) seq.SetStepValue(s, s * 7 - 20);
  seq.SetAttack(10);
  seq.SetPeak(20);
  seq.SetRelease(30);
  seq.SetSpace(15);
  seq.SetEnvelopeCurve(state.range(0));
  seq.SetGateEnvAmount(1);
  seq.Restart();
  for (auto _ : state) {
    seq.Process();
    benchmark::DoNotOptimize(seq.OutputBuffer[0]);
  }
  state.SetItemsProcessed(state.iterations() * rate.ChunkSize);
}
BENCHMARK(BM_SequencerTick)->Arg(0)->Arg(1);

// One tick of a sequencer as a new program has it, switched on or off (arg
// 1 or 0): the "DB Log" curve, no envelope stages, the gate chopping the
// note. Most ticks hold one gain value through the chunk.
void BM_SequencerPlainTick(benchmark::State& state) {
  TSampleRateInfo rate(44100, 44);
  TDSPSequencer seq;
  seq.SetRateInfo(rate);
  seq.SetEnvelopeCurve(1);
  seq.SetPower(state.range(0) != 0);
  seq.Restart();
  for (auto _ : state) {
    seq.Process();
    benchmark::DoNotOptimize(seq.OutputBuffer[0]);
  }
  state.SetItemsProcessed(state.iterations() * rate.ChunkSize);
}
BENCHMARK(BM_SequencerPlainTick)->Arg(1)->Arg(0);

// The plain tick of many sequencers in turn, each on its own allocation as
// the voices hold them: more state than the first-level cache keeps, so a
// tick meets its fields as a tick in a full render does (after the rest of
// the chain has run), not hot as in the one-sequencer loop above. Arg: the
// number of sequencers (256 fill about five times that cache).
void BM_SequencerSpreadTicks(benchmark::State& state) {
  static TSampleRateInfo rate(44100, 44);
  const int count = static_cast<int>(state.range(0));
  std::vector<std::unique_ptr<TDSPSequencer>> seqs;
  for (int i = 0; i < count; ++i) {
    auto seq = std::make_unique<TDSPSequencer>();
    seq->SetRateInfo(rate);
    seq->SetEnvelopeCurve(1);
    seq->SetPower(true);
    seq->Restart();
    // Spread over the pattern, so the gate opens and closes on different ticks.
    for (int t = 0; t < i * 7; ++t) seq->Process();
    seqs.push_back(std::move(seq));
  }
  for (auto _ : state) {
    for (auto& seq : seqs) seq->Process();
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_SequencerSpreadTicks)->Arg(1)->Arg(2)->Arg(8)->Arg(64)->Arg(256)->Arg(1024);

}  // namespace
