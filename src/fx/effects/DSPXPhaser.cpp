#include "fx/effects/DSPXPhaser.h"

#include <algorithm>
#include <cmath>

#include "dsp/DSPMath.h"
#include "fx/effects/FeedbackLoop.h"

namespace {
constexpr float ModulationDepth = 0.25f;
const double ExpTwoMinusOne = std::exp(2.0) - 1.0;
// e^700 is about 1e304, still finite in a double.
constexpr double MaxExponent = 700.0;

void SetClamped(float& field, float x, float lo, float hi) {
  if (x == field) return;
  ClampSingle(x, lo, hi);
  field = x;
}

// One step of a first-order all-pass (z^-1 - c) / (1 - c z^-1).
inline float Stage(float& state, float c, float x) {
  const float v = c * state + x;
  x = state - c * v;
  state = v;
  return x;
}

// Both channels' chains; the stages they have in common run side by side,
// since each chain is a sequence of dependent multiply-adds.
inline void RunStages(float* sl, int nl, float cl, float& xl, float* sr, int nr, float cr, float& xr) {
  const int common = nl < nr ? nl : nr;
  int j = 0;
  for (; j < common; ++j) {
    xl = Stage(sl[j], cl, xl);
    xr = Stage(sr[j], cr, xr);
  }
  for (int k = j; k < nl; ++k) xl = Stage(sl[k], cl, xl);
  for (int k = j; k < nr; ++k) xr = Stage(sr[k], cr, xr);
}
}  // namespace

TDSPXPhaser::TDSPXPhaser() {
  for (auto& lfo : Lfos) {
    lfo = std::make_unique<TDSPOscillator>();
    lfo->ShareRateInfo();
    lfo->SetRateInfo(LfoRateInfo);
  }
  ClearState();
}

TDSPXPhaser::~TDSPXPhaser() = default;

void TDSPXPhaser::SetRateInfo(TSampleRateInfo& info) {
  TDSPStereoEffect::SetRateInfo(info);
  ClearState();
  for (auto& lfo : Lfos) lfo->SetRateInfo(LfoRateInfo);
  Recalculate();
}

void TDSPXPhaser::RateChanged() {
  TDSPStereoEffect::RateChanged();
  Capacity = RoundToInt(static_cast<double>(RateInfo->SamplesPerMs) * CapacityMs);
  if (!Lines.Allocate(2 * static_cast<size_t>(Capacity + LineSlack))) Capacity = 0;
  AttachLines();
  Recalculate();
  ClearState();
}

void TDSPXPhaser::AttachLines() {
  float* p = Lines.Data();
  const int each = p ? Capacity + LineSlack : 0;
  LineLeft.Attach(p, each);
  LineRight.Attach(p ? p + each : nullptr, each);
}

void TDSPXPhaser::ReturnLinePages() {
  if (LineLeft.Dirty == 0 && LineRight.Dirty == 0) return;
  if (!Lines.Allocate(Lines.Size())) Capacity = 0;
  AttachLines();
  Recalculate();
}

void TDSPXPhaser::ReleaseResources() {
  Lines.Free();
  AttachLines();
  TDSPStereoEffect::ReleaseResources();
}

void TDSPXPhaser::ClearResources() {
  LineLeft.Attach(nullptr, 0);
  LineRight.Attach(nullptr, 0);
  TDSPStereoEffect::ClearResources();
}

void TDSPXPhaser::ClearState() {
  std::fill(std::begin(StageStateLeft), std::end(StageStateLeft), 0.0f);
  std::fill(std::begin(StageStateRight), std::end(StageStateRight), 0.0f);
  FeedbackStateLeft = FeedbackStateRight = 0;
  PreviousLeft = PreviousRight = 0;
  // A stage count automated on the audio thread lands here: the lines forget
  // lazily, at most a chunk or two per line and chunk.
  LineLeft.ClearLazily();
  LineRight.ClearLazily();
}

void TDSPXPhaser::Recalculate() {
  TDSPStereoEffect::Recalculate();
  PlaceChannelShift(Shift, RateInfo->SamplesPerMs, Capacity,
                    {LineLengthLeft, PositionLeft, LineLengthRight, PositionRight});
}

void TDSPXPhaser::SetPhaseLeft(float x) { SetClamped(PhaseLeft, x, 0, 1); }
void TDSPXPhaser::SetPhaseRight(float x) { SetClamped(PhaseRight, x, 0, 1); }
void TDSPXPhaser::SetDepthLeft(float x) { SetClamped(DepthLeft, x, 0, 1); }
void TDSPXPhaser::SetDepthRight(float x) { SetClamped(DepthRight, x, 0, 1); }
void TDSPXPhaser::SetFeedbackLeft(float x) { SetClamped(FeedbackLeft, x, -1, 1); }
void TDSPXPhaser::SetFeedbackRight(float x) { SetClamped(FeedbackRight, x, -1, 1); }
void TDSPXPhaser::SetLeftToRight(float x) { SetClamped(LeftToRight, x, -1, 1); }
void TDSPXPhaser::SetRightToLeft(float x) { SetClamped(RightToLeft, x, -1, 1); }

void TDSPXPhaser::SetShift(float ms) {
  if (ms == Shift) return;
  ClampSingle(ms, -MaxShiftMs, MaxShiftMs);
  Shift = ms;
  Recalculate();
}

int TDSPXPhaser::FitStages(int n) const {
  if (n > MaxStages) n = MaxStages;
  if (n % 2 != 0) --n;
  if (n < 2) n = 2;
  return n;
}

void TDSPXPhaser::SetStagesLeft(int n) {
  if (n == StagesLeft) return;
  StagesLeft = FitStages(n);
  ClearState();
}

void TDSPXPhaser::SetStagesRight(int n) {
  if (n == StagesRight) return;
  StagesRight = FitStages(n);
  ClearState();
}

void TDSPXPhaser::TickLfos() {
  for (int k = 0; k < 2; ++k) {
    TDSPOscillator& lfo = *Lfos[k];
    lfo.Process();
    Modulation[k] = lfo.GetAmplitude() + ModulationDepth * lfo.Output;
  }
}

float TDSPXPhaser::Coefficient(float phase, float depth, float m) const {
  // In double, so e^(2m) stays finite for every amplitude the LFO parameter
  // sets; modulation can push m past what even a double holds, so the
  // exponent is capped: with phase 1 or depth 0 the product 0 * inf would
  // poison the coefficient, and any capped r already drives it to its limit.
  const double r = (std::exp(std::min(2.0 * m, MaxExponent)) - 1) / ExpTwoMinusOne;
  const double a = 1 - (1 - depth) * phase - (1 - phase) * static_cast<double>(depth) * r;
  return static_cast<float>(std::clamp(a, 0.0, 1.0));
}

void TDSPXPhaser::ProcessStereoChunk(float* left, float* right) {
  const int n = ChunkLength();
  if (n == 0 || LineLeft.Empty()) return;
  if (FirstChunk) {
    TickLfos();
    FirstChunk = false;
  }
  TickLfos();
  const float al = Coefficient(PhaseLeft, DepthLeft, Modulation[0]);
  const float ar = Coefficient(PhaseRight, DepthRight, Modulation[1]);
  const float* noise = TakeNoise();
  const float invN = 1.0f / n;
  LineLeft.Prepare(PositionLeft, n, LineLengthLeft);
  LineRight.Prepare(PositionRight, n, LineLengthRight);
  float* lineL = LineLeft.Data;
  float* lineR = LineRight.Data;
  // The stages pass unit gain, so the loop's gain is that of the feedback
  // and cross-feed matrix; it is held just below 1.
  const float limit = FeedbackLoop::LoopGainFactor(FeedbackLeft, FeedbackLeft * RightToLeft,
                                                   FeedbackRight * LeftToRight, FeedbackRight);
  const float fbL = FeedbackLeft * limit, fbR = FeedbackRight * limit;

  for (int i = 0; i < n; ++i) {
    const float k = i * invN;
    // The coefficient glides from the previous chunk's value to this chunk's target.
    const float cl = k * al + (1 - k) * PreviousLeft;
    const float cr = k * ar + (1 - k) * PreviousRight;
    float xl = left[i] + FeedbackStateLeft + noise[i];
    float xr = right[i] + FeedbackStateRight + noise[i];
    RunStages(StageStateLeft, StagesLeft, cl, xl, StageStateRight, StagesRight, cr, xr);
    const float zl = FeedbackLoop::SoftClip(xl + xr * RightToLeft);
    const float zr = FeedbackLoop::SoftClip(xr + xl * LeftToRight);
    FeedbackStateLeft = zl * fbL;
    FeedbackStateRight = zr * fbR;

    const float ql = lineL[PositionLeft];
    lineL[PositionLeft] = left[i] * DryLeft + zl * WetLeft;
    left[i] = ql;
    const float qr = lineR[PositionRight];
    lineR[PositionRight] = right[i] * DryRight + zr * WetRight;
    right[i] = qr;
    if (++PositionLeft >= LineLengthLeft) PositionLeft = 0;
    if (++PositionRight >= LineLengthRight) PositionRight = 0;
  }
  PreviousLeft = al;
  PreviousRight = ar;
}
