#include "fx/effects/DSPXDelay.h"

#include <algorithm>

#include "dsp/DSPMath.h"

namespace {
// Far above any useful level: only a feedback loop whose gain exceeds 1
// (feedback and cross-feed together, or a resonant filter in the loop) gets
// there, and it is held there instead of running off to infinity.
constexpr float RunawayLimit = 1.0e4f;
}  // namespace

TDSPXDelay::TDSPXDelay() {
  for (auto& f : Filters) f = std::make_unique<TDSPMultiFilter>();
  // Ticks of the host tempo are the delay's default unit.
  LengthInTicks = true;
  RecalcTickLength();
}

TDSPXDelay::~TDSPXDelay() = default;

void TDSPXDelay::SetRateInfo(TSampleRateInfo& info) {
  TDSPStereoEffect::SetRateInfo(info);
  for (auto& f : Filters) f->SetRateInfo(info);
  Recalculate();
}

void TDSPXDelay::RateChanged() {
  TDSPStereoEffect::RateChanged();
  Capacity = RateInfo->SamplesPerMs * CapacityMs;
  LineLeft.assign(static_cast<size_t>(std::max(Capacity, 1)), 0.0f);
  LineRight.assign(static_cast<size_t>(std::max(Capacity, 1)), 0.0f);
  if (PositionLeft >= Capacity) PositionLeft = 0;
  if (PositionRight >= Capacity) PositionRight = 0;
  Recalculate();
  ClearState();
}

void TDSPXDelay::ReleaseResources() {
  std::vector<float>().swap(LineLeft);
  std::vector<float>().swap(LineRight);
  TDSPStereoEffect::ReleaseResources();
}

void TDSPXDelay::ClearResources() {
  LineLeft.clear();
  LineRight.clear();
  TDSPStereoEffect::ClearResources();
}

void TDSPXDelay::ClearState() {
  TDSPStereoEffect::ClearState();
  std::fill(LineLeft.begin(), LineLeft.end(), 0.0f);
  std::fill(LineRight.begin(), LineRight.end(), 0.0f);
}

void TDSPXDelay::RecalcTickLength() {
  TDSPStereoEffect::RecalcTickLength();
  Recalculate();
}

int TDSPXDelay::LineLength(int length) const {
  const int spm = RateInfo->SamplesPerMs;
  int n = LengthInTicks ? RoundToInt(static_cast<double>(length) * MsPerTick * spm)
                        : RoundToInt(static_cast<double>(spm) * length);
  if (n <= 0) n = 1;
  if (n >= Capacity) n = Capacity - 1;
  // Before the first rate change there is no line to bound the length.
  return std::max(n, 1);
}

void TDSPXDelay::Recalculate() {
  TDSPStereoEffect::Recalculate();
  LineLengthLeft = LineLength(LengthLeft);
  LineLengthRight = LineLength(LengthRight);
  if (PositionLeft >= LineLengthLeft) PositionLeft = 0;
  if (PositionRight >= LineLengthRight) PositionRight = 0;
}

void TDSPXDelay::SetLengthLeft(int n) {
  if (n == LengthLeft) return;
  LengthLeft = n;
  Recalculate();
}

void TDSPXDelay::SetLengthRight(int n) {
  if (n == LengthRight) return;
  LengthRight = n;
  Recalculate();
}

void TDSPXDelay::SetLeftToRight(float x) {
  if (x == LeftToRight) return;
  LeftToRight = x;
  Recalculate();
}

void TDSPXDelay::SetRightToLeft(float x) {
  if (x == RightToLeft) return;
  RightToLeft = x;
  Recalculate();
}

void TDSPXDelay::ProcessStereoChunk(float* left, float* right) {
  const int n = ChunkLength();
  if (n == 0 || LineLeft.empty()) return;
  const float* noise = TakeNoise();
  float* lineL = LineLeft.data();
  float* lineR = LineRight.data();
  int pl = PositionLeft;
  int pr = PositionRight;
  for (int i = 0; i < n; ++i) {
    const float g = left[i] + noise[i];
    const float yl = lineL[pl];
    left[i] = g * DryLeft + yl * WetLeft;
    const float h = right[i] + noise[i];
    const float yr = lineR[pr];
    right[i] = h * DryRight + yr * WetRight;
    // The feedback scales the new input together with the returning echo.
    float ml = (g + yl) * FeedbackLeft;
    float mr = (h + yr) * FeedbackRight;
    if (LeftFilterOn) {
      Filters[0]->Input = ml;
      Filters[0]->Process();
      ml = Filters[0]->Output;
    }
    if (RightFilterOn) {
      Filters[1]->Input = mr;
      Filters[1]->Process();
      mr = Filters[1]->Output;
    }
    float wl = mr * RightToLeft + ml;
    float wr = mr + ml * LeftToRight;
    ClampSingle(wl, -RunawayLimit, RunawayLimit);
    ClampSingle(wr, -RunawayLimit, RunawayLimit);
    lineL[pl] = wl;
    lineR[pr] = wr;
    if (++pl >= LineLengthLeft) pl = 0;
    if (++pr >= LineLengthRight) pr = 0;
  }
  PositionLeft = pl;
  PositionRight = pr;
}
