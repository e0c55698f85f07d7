#include "fx/effects/DSPXXFilter.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "dsp/DSPMath.h"

namespace {
constexpr int FadeSteps = 4000;

// Only the rising part of the fade is ever read, so the table holds just that.
const std::array<float, FadeSteps + 1>& FadeTable() {
  static const std::array<float, FadeSteps + 1> table = [] {
    std::array<float, FadeSteps + 1> t{};
    for (int j = 0; j <= FadeSteps; ++j) {
      const double g = 1.0 - static_cast<double>(j) / FadeSteps;
      t[j] = static_cast<float>(1.0 - g * g * g * g * g);
    }
    return t;
  }();
  return table;
}

const char* const InterpolationNames[] = {"None", "Default", "Linear"};
}  // namespace

const char* TDSPXXFilter::InterpolationName(int mode) { return mode >= 0 && mode < 3 ? InterpolationNames[mode] : ""; }

const char* TDSPXXFilter::PlayedInterpolationName(int mode) {
  return InterpolationName(mode >= 0 && mode < 2 ? mode : 2);
}

float TDSPXXFilter::Fade(float u) {
  // Every window of every sample comes here, so the nearest index (ties to
  // even, as RoundToInt) is taken without a library call.
  if (!(u > 0)) return 0;
  if (u >= 1) return 1;
  const double x = static_cast<double>(FadeSteps) * u;
  int j = static_cast<int>(x + 0.5);
  if (j - x == 0.5 && (j & 1)) --j;
  return FadeTable()[j];
}

TDSPXXFilter::TDSPXXFilter() {
  for (auto& c : Channels)
    for (auto& s : c.Stages) {
      s.Filter = std::make_unique<TDSPMultiFilter>();
      s.Filter->ShareRateInfo();
    }
  FadeTable();
  UpdateCycle();
}

TDSPXXFilter::~TDSPXXFilter() = default;

void TDSPXXFilter::SetRateInfo(TSampleRateInfo& info) {
  TDSPStereoEffect::SetRateInfo(info);
  for (auto& c : Channels)
    for (auto& s : c.Stages) s.Filter->SetRateInfo(*RateInfo);
  UpdateCycle();
}

void TDSPXXFilter::RateChanged() {
  TDSPStereoEffect::RateChanged();
  Capacity = RateInfo->SamplesPerMs * CapacityMs;
  if (!Lines.Allocate(2 * static_cast<size_t>(Capacity + LineSlack))) Capacity = 0;
  AttachLines();
}

void TDSPXXFilter::AttachLines() {
  float* p = Lines.Data();
  const int each = p ? Capacity + LineSlack : 0;
  LineLeft.Attach(p, each);
  LineRight.Attach(p ? p + each : nullptr, each);
}

void TDSPXXFilter::ReturnLinePages() {
  if (LineLeft.Dirty == 0 && LineRight.Dirty == 0) return;
  if (!Lines.Allocate(Lines.Size())) Capacity = 0;
  AttachLines();
  Recalculate();
}

void TDSPXXFilter::ReleaseResources() {
  Lines.Free();
  AttachLines();
  TDSPStereoEffect::ReleaseResources();
}

void TDSPXXFilter::ClearResources() {
  LineLeft.Attach(nullptr, 0);
  LineRight.Attach(nullptr, 0);
  TDSPStereoEffect::ClearResources();
}

void TDSPXXFilter::Recalculate() {
  TDSPStereoEffect::Recalculate();
  PlaceChannelShift(Shift, RateInfo->SamplesPerMs, Capacity,
                    {LineLengthLeft, PositionLeft, LineLengthRight, PositionRight});
}

void TDSPXXFilter::RecalcTickLength() {
  TDSPStereoEffect::RecalcTickLength();
  UpdateCycle();
}

void TDSPXXFilter::SetStageCount(int n) {
  if (n == StageCount) return;
  StageCount = std::clamp(n, 1, MaxStages);
  UpdateCycle();
}

void TDSPXXFilter::SetStageLength(int channel, int stage, int n) {
  if (channel < 0 || channel >= ChannelCount || stage < 0 || stage >= MaxStages) return;
  Stage& s = Channels[channel].Stages[stage];
  if (n == s.Len) return;
  s.Len = n;
  UpdateCycle();
}

void TDSPXXFilter::SetShift(float ms) {
  if (ms == Shift) return;
  Shift = ms;
  Recalculate();
}

void TDSPXXFilter::UpdateChannel(Channel& c) {
  const double spm = RateInfo->SamplesPerMs;
  c.TotalMs = 0;
  for (int j = 0; j < StageCount; ++j) {
    Stage& s = c.Stages[j];
    s.StageMs = LengthInTicks ? s.Len * MsPerTick : static_cast<float>(s.Len);
    s.StageSamples = RoundToInt(s.StageMs * spm);
    c.TotalMs += s.StageMs;
  }
  c.TotalSamples = std::max(RoundToInt(c.TotalMs * spm), 1);
  c.Step = 1.0f / c.TotalSamples;
  // Each window peaks (phase 0.5) in the middle of its own slot of the cycle.
  float sum = 0;
  for (int j = 0; j < StageCount; ++j) {
    Stage& s = c.Stages[j];
    s.Share = static_cast<float>(s.StageSamples) / c.TotalSamples;
    s.Start = sum;
    s.Centre = s.Start + s.Share * 0.5f;
    s.Phase = 0.5f - s.Centre;
    if (s.Phase < 0) s.Phase += 1;
    sum += s.Share;
  }
}

void TDSPXXFilter::UpdateCycle() {
  Recalculate();
  for (auto& c : Channels) UpdateChannel(c);
}

float TDSPXXFilter::RunChannel(Channel& c, float x) {
  float sum = 0;
  if (Interpolation == SumWithoutWindows) {
    for (int j = 0; j < StageCount; ++j) {
      TDSPMultiFilter& f = *c.Stages[j].Filter;
      f.Input = x;
      f.Process();
      sum += f.Output;
    }
    return sum;
  }
  for (int j = 0; j < StageCount; ++j) {
    Stage& s = c.Stages[j];
    const float g = s.Phase;
    float w = g >= 0.5f ? 2 * (1 - g) : 2 * g;
    if (Interpolation == FadeWindows) w = Fade(w);
    // A stage that takes half the cycle or more keeps its plain window;
    // shorter stages get a narrower, squarer one.
    const float q = std::min(2 * s.Share, 1.0f);
    const float weight = w * (1 - (1 - w) * q);
    s.Phase += c.Step;
    if (s.Phase > 1) s.Phase -= 1;
    s.Filter->Input = x;
    s.Filter->Process();
    sum += s.Filter->Output * weight;
  }
  return sum;
}

void TDSPXXFilter::ProcessStereoChunk(float* left, float* right) {
  const int n = ChunkLength();
  if (n == 0 || LineLeft.Empty()) return;
  const float* noise = TakeNoise();
  LineLeft.Uses(LineLengthLeft);
  LineRight.Uses(LineLengthRight);
  float* lineL = LineLeft.Data;
  float* lineR = LineRight.Data;
  for (int i = 0; i < n; ++i) {
    const float e = left[i] + noise[i];
    const float f = right[i] + noise[i];
    const float sumL = RunChannel(Channels[0], e);
    const float sumR = RunChannel(Channels[1], f);
    left[i] = lineL[PositionLeft];
    lineL[PositionLeft] = sumL * WetLeft + e * DryLeft + noise[i];
    right[i] = lineR[PositionRight];
    lineR[PositionRight] = sumR * WetRight + f * DryRight + noise[i];
    if (++PositionLeft >= LineLengthLeft) PositionLeft = 0;
    if (++PositionRight >= LineLengthRight) PositionRight = 0;
  }
}
