// Cost of each rack effect per stereo sample, at the defaults of its rack
// parameters, processing noise one 1-ms chunk at a time at 44100 Hz.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "dsp/DSPMath.h"
#include "fx/effects/DSPReverbX.h"
#include "fx/effects/DSPXChorus.h"
#include "fx/effects/DSPXDelay.h"
#include "fx/effects/DSPXDistortion.h"
#include "fx/effects/DSPXEq.h"
#include "fx/effects/DSPXPhaser.h"
#include "fx/effects/DSPXXFilter.h"

namespace {

TSampleRateInfo& Rate() {
  static TSampleRateInfo info(44100, 44);
  return info;
}

void Common(TDSPStereoEffect& fx, float mix = 0.5f) {
  fx.SetRateInfo(Rate());
  fx.SetTempo(120);
  fx.SetGain(1);
  fx.SetDryGain(1);
  fx.SetPan(0.5f);
  fx.SetMix(mix);
}

void Filter(TDSPMultiFilter& f, int type = 0) {
  f.SetFilterType(type);
  f.Filter->SetCutoff(4096);
  f.Filter->SetResonance(0.001f);
  f.Filter->SetBandwidth(0.001f);
}

void Lfo(TDSPOscillator& o, float raw) {
  o.SetWaveform(30);
  o.SetAmplitude(1);
  o.SetFrequency(NoteToFrequency(raw) * 10);
}

std::unique_ptr<TDSPStereoEffect> MakeReverb(float size) {
  auto fx = std::make_unique<TDSPReverbX>();
  Common(*fx);
  fx->SetTime(100);
  fx->SetDamp(80);
  fx->SetPreDelay(5);
  fx->SetPreDelayFeedback(0.5f);
  fx->SetMode(0);
  fx->SetSize(size);
  Filter(fx->Filter1());
  Filter(fx->Filter2());
  return fx;
}

std::unique_ptr<TDSPStereoEffect> MakeDistortion() {
  auto fx = std::make_unique<TDSPXDistortion>();
  Common(*fx);
  fx->SetDriveLeft(0.2f);
  fx->SetDriveRight(0.2f);
  fx->SetSurround(0.1f);
  fx->SetClipThreshold(1);
  fx->SetClipLevel(1);
  Filter(fx->Filter(TDSPXDistortion::Left1), 0);
  Filter(fx->Filter(TDSPXDistortion::Left2), 1);
  Filter(fx->Filter(TDSPXDistortion::Right1), 0);
  Filter(fx->Filter(TDSPXDistortion::Right2), 1);
  return fx;
}

std::unique_ptr<TDSPStereoEffect> MakeChorus() {
  auto fx = std::make_unique<TDSPXChorus>();
  Common(*fx);
  fx->SetLengthLeft(100);
  fx->SetLengthRight(100);
  fx->SetFeedbackLeft(0);
  fx->SetFeedbackRight(0);
  fx->SetLeftToRight(0);
  fx->SetRightToLeft(0);
  for (int k = 0; k < TDSPXChorus::LfoCount; ++k) Lfo(fx->Lfo(static_cast<TDSPXChorus::LfoSlot>(k)), -36);
  fx->SetSizeLeft(6);
  fx->SetSizeRight(6);
  return fx;
}

std::unique_ptr<TDSPStereoEffect> MakeDelay() {
  auto fx = std::make_unique<TDSPXDelay>();
  Common(*fx);
  fx->SetLengthLeft(90);
  fx->SetLengthRight(90);
  fx->SetFeedbackLeft(0.45f);
  fx->SetFeedbackRight(0.45f);
  Filter(fx->LeftFilter());
  Filter(fx->RightFilter());
  return fx;
}

std::unique_ptr<TDSPStereoEffect> MakePhaser() {
  auto fx = std::make_unique<TDSPXPhaser>();
  Common(*fx);
  fx->SetPhaseLeft(0.9f);
  fx->SetPhaseRight(0.91f);
  fx->SetDepthLeft(0.9f);
  fx->SetDepthRight(0.904f);
  fx->SetFeedbackLeft(0.475f);
  fx->SetFeedbackRight(0.475f);
  fx->SetLeftToRight(0.225f);
  fx->SetRightToLeft(0.225f);
  Lfo(fx->LfoLeft(), -90);
  Lfo(fx->LfoRight(), -87);
  fx->SetStagesLeft(6);
  fx->SetStagesRight(6);
  return fx;
}

std::unique_ptr<TDSPStereoEffect> MakeXFilter() {
  auto fx = std::make_unique<TDSPXXFilter>();
  Common(*fx, 1);
  fx->SetStageCount(2);
  fx->SetLengthInTicks(true);
  for (int ch = 0; ch < 2; ++ch)
    for (int j = 0; j < TDSPXXFilter::MaxStages; ++j) Filter(fx->StageFilter(ch, j));
  return fx;
}

std::unique_ptr<TDSPStereoEffect> MakeEq() {
  auto fx = std::make_unique<TDSPXEq>();
  Common(*fx);
  for (TDSP3BandEQ* eq : {&fx->EqLeft(), &fx->EqRight()}) {
    eq->SetLowGain(0);
    eq->SetMidGain(0);
    eq->SetHighGain(0);
    eq->SetCenter(1000);
    eq->SetQ(0.1f);
  }
  return fx;
}

void RunEffect(benchmark::State& state, std::unique_ptr<TDSPStereoEffect> fx) {
  const int n = Rate().ChunkSize;
  std::vector<float> l(n), r(n);
  int offset = 0;
  for (auto _ : state) {
    const float* src = ConstantBuffers::Noise + offset;
    for (int i = 0; i < n; ++i) {
      l[i] = 0.5f * src[i];
      r[i] = -0.5f * src[n + i];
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
  state.counters["per_sample"] =
      benchmark::Counter(samples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Reverb(benchmark::State& s) { RunEffect(s, MakeReverb(100)); }
void BM_ReverbSize127(benchmark::State& s) { RunEffect(s, MakeReverb(127)); }
void BM_Distortion(benchmark::State& s) { RunEffect(s, MakeDistortion()); }
void BM_Chorus(benchmark::State& s) { RunEffect(s, MakeChorus()); }
void BM_Delay(benchmark::State& s) { RunEffect(s, MakeDelay()); }
void BM_Phaser(benchmark::State& s) { RunEffect(s, MakePhaser()); }
void BM_XFilter(benchmark::State& s) { RunEffect(s, MakeXFilter()); }
void BM_Eq(benchmark::State& s) { RunEffect(s, MakeEq()); }

BENCHMARK(BM_Reverb);
BENCHMARK(BM_ReverbSize127);
BENCHMARK(BM_Distortion);
BENCHMARK(BM_Chorus);
BENCHMARK(BM_Delay);
BENCHMARK(BM_Phaser);
BENCHMARK(BM_XFilter);
BENCHMARK(BM_Eq);

}  // namespace
