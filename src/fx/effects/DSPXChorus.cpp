#include "fx/effects/DSPXChorus.h"

#include <algorithm>
#include <cmath>

#include "dsp/DSPMath.h"
#include "fx/effects/FeedbackLoop.h"

namespace {
constexpr float ModulationDepth = 0.25f;

// Brings a read position into [0, length).
inline float WrapPosition(float p, int length) {
  const float len = static_cast<float>(length);
  if (p < 0) {
    p += len;
    if (p < 0) p -= len * std::floor(p / len);
  } else if (p >= len) {
    p -= len;
    if (p >= len) p -= len * std::floor(p / len);
  }
  // Rounding at the edges of a very large offset.
  return (p >= 0 && p < len) ? p : 0.0f;
}

// p is in [0, length), where truncation is the floor. (At whole numbers the
// rounding floor picks j - 1 with weight 1 on line[j], the same value.)
inline float ReadTap(const float* line, int length, float p) {
  const int j = std::min(static_cast<int>(p), length - 1);
  const float f = p - j;
  const int next = j + 1 < length ? j + 1 : 0;
  return (1 - f) * line[j] + f * line[next];
}
}  // namespace

TDSPXChorus::TDSPXChorus() {
  for (auto& lfo : Lfos) {
    lfo = std::make_unique<TDSPOscillator>();
    lfo->ShareRateInfo();
    lfo->SetRateInfo(LfoRateInfo);
  }
}

TDSPXChorus::~TDSPXChorus() = default;

void TDSPXChorus::SetRateInfo(TSampleRateInfo& info) {
  TDSPStereoEffect::SetRateInfo(info);
  for (auto& lfo : Lfos) lfo->SetRateInfo(LfoRateInfo);
  Recalculate();
}

void TDSPXChorus::RateChanged() {
  TDSPStereoEffect::RateChanged();
  Capacity = RateInfo->SamplesPerMs * CapacityMs;
  if (!Lines.Allocate(2 * static_cast<size_t>(std::max(Capacity, 1)))) Capacity = 0;
  AttachLines();
  UpdateLengths();
  ClearState();
}

void TDSPXChorus::AttachLines() {
  float* p = Lines.Data();
  const int each = p ? std::max(Capacity, 1) : 0;
  LineLeft.Attach(p, each);
  LineRight.Attach(p ? p + each : nullptr, each);
}

void TDSPXChorus::ReturnLinePages() {
  if (LineLeft.Dirty == 0 && LineRight.Dirty == 0) return;
  if (!Lines.Allocate(Lines.Size())) Capacity = 0;
  AttachLines();
  UpdateLengths();
}

void TDSPXChorus::ReleaseResources() {
  Lines.Free();
  AttachLines();
  TDSPStereoEffect::ReleaseResources();
}

void TDSPXChorus::ClearResources() {
  LineLeft.Attach(nullptr, 0);
  LineRight.Attach(nullptr, 0);
  TDSPStereoEffect::ClearResources();
}

// The taps read anywhere behind the write position, so the clear is done at
// once; it zeroes only the longest stretch written since the last clear.
void TDSPXChorus::ClearState() {
  TDSPStereoEffect::ClearState();
  LineLeft.Clear();
  LineRight.Clear();
}

void TDSPXChorus::Recalculate() {
  TDSPStereoEffect::Recalculate();
  UpdateLengths();
}

void TDSPXChorus::RecalcTickLength() {
  TDSPStereoEffect::RecalcTickLength();
  Recalculate();
}

void TDSPXChorus::FitSide(float length, float size, int& lineLength, float& sizeOffset, int& position) const {
  const double unit = (LengthInTicks ? MsPerTick : 1.0) * RateInfo->SamplesPerMs;
  lineLength = RoundToInt(length * unit);
  sizeOffset = static_cast<float>(RoundToInt(size * unit));
  if (lineLength + 1 >= Capacity) lineLength = Capacity - 1;
  // A line needs at least one sample, and a tap cannot sit before the write position.
  lineLength = std::max(lineLength, 1);
  if (lineLength <= sizeOffset + 1) sizeOffset = static_cast<float>(lineLength - 1);
  sizeOffset = std::max(sizeOffset, 0.0f);
  if (position >= lineLength) position = 0;
}

void TDSPXChorus::UpdateLengths() {
  FitSide(LengthLeft, SizeLeft, LineLengthLeft, SizeOffsetLeft, PositionLeft);
  FitSide(LengthRight, SizeRight, LineLengthRight, SizeOffsetRight, PositionRight);
}

void TDSPXChorus::SetLengthLeft(float x) {
  LengthLeft = x;
  UpdateLengths();
}
void TDSPXChorus::SetLengthRight(float x) {
  LengthRight = x;
  UpdateLengths();
}
void TDSPXChorus::SetSizeLeft(float x) {
  SizeLeft = x;
  UpdateLengths();
}
void TDSPXChorus::SetSizeRight(float x) {
  SizeRight = x;
  UpdateLengths();
}

namespace {
void SetAmount(float& field, float x) {
  if (x == field) return;
  ClampSingle(x, -1.0f, 1.0f);
  field = x;
}
}  // namespace

void TDSPXChorus::SetFeedbackLeft(float x) { SetAmount(FeedbackLeft, x); }
void TDSPXChorus::SetFeedbackRight(float x) { SetAmount(FeedbackRight, x); }
void TDSPXChorus::SetLeftToRight(float x) { SetAmount(LeftToRight, x); }
void TDSPXChorus::SetRightToLeft(float x) { SetAmount(RightToLeft, x); }

void TDSPXChorus::TickLfos() {
  for (int k = 0; k < LfoCount; ++k) {
    TDSPOscillator& lfo = *Lfos[k];
    lfo.Process();
    RawOutput[k] = lfo.Output;
    Current[k] = lfo.GetAmplitude() + ModulationDepth * lfo.Output;
  }
}

void TDSPXChorus::ProcessStereoChunk(float* left, float* right) {
  const int n = ChunkLength();
  if (n == 0 || LineLeft.Empty()) return;
  if (FirstChunk) {
    TickLfos();
    FirstChunk = false;
  }
  std::copy(Current, Current + LfoCount, Previous);
  TickLfos();
  const float* noise = TakeNoise();

  const float spm = static_cast<float>(RateInfo->SamplesPerMs);
  float* lineL = LineLeft.Data;
  float* lineR = LineRight.Data;
  const int lenL = LineLengthLeft;
  const int lenR = LineLengthRight;
  LineLeft.Uses(lenL);
  LineRight.Uses(lenR);
  float delta[LfoCount];
  for (int k = 0; k < LfoCount; ++k) delta[k] = Current[k] - Previous[k];
  const float invN = 1.0f / n;

  // Locals, so the stores into the lines cannot force the factors to be reloaded.
  const float sizeL = SizeOffsetLeft, sizeR = SizeOffsetRight;
  // The taps pass at most unit gain, so the loop's gain is that of the
  // feedback and cross-feed matrix; it is held just below 1.
  const float limit = FeedbackLoop::LoopGainFactor(FeedbackLeft, FeedbackRight * RightToLeft,
                                                   FeedbackLeft * LeftToRight, FeedbackRight);
  const float fbL = FeedbackLeft * limit, fbR = FeedbackRight * limit;
  const float l2r = LeftToRight, r2l = RightToLeft;
  const float wetL = WetLeft, wetR = WetRight, dryL = DryLeft, dryR = DryRight;
  int posL = PositionLeft, posR = PositionRight;
  for (int i = 0; i < n; ++i) {
    const float k = i * invN;
    const float xl = left[i] + noise[i];
    const float xr = right[i] + noise[i];
    const float v1l = Previous[Left1] + k * delta[Left1];
    const float v2l = Previous[Left2] + k * delta[Left2];
    const float v1r = Previous[Right1] + k * delta[Right1];
    const float v2r = Previous[Right2] + k * delta[Right2];

    const float pl1 = WrapPosition(posL - (spm * v1l + sizeL), lenL);
    const float pl2 = WrapPosition(posL - (spm * v2l + sizeL), lenL);
    const float pr1 = WrapPosition(posR - (spm * v1r + sizeR), lenR);
    const float pr2 = WrapPosition(posR - (spm * v2r + sizeR), lenR);

    const float wl = 0.5f * (ReadTap(lineL, lenL, pl1) + ReadTap(lineL, lenL, pl2));
    const float wr = 0.5f * (ReadTap(lineR, lenR, pr1) + ReadTap(lineR, lenR, pr2));
    left[i] = wl * wetL + left[i] * dryL;
    right[i] = wr * wetR + right[i] * dryR;

    // The right line gets the left sample as it was before its own cross-feed.
    const float q = wl * fbL + xl;
    const float s = wr * fbR + xr;
    const float l = FeedbackLoop::SoftClip(q + s * r2l);
    const float r = FeedbackLoop::SoftClip(s + q * l2r);
    lineL[posL] = l;
    lineR[posR] = r;

    if (++posL >= lenL) posL = 0;
    if (++posR >= lenR) posR = 0;
  }
  PositionLeft = posL;
  PositionRight = posR;
}
