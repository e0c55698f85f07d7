/*
 * Distorts a stereo chunk in the wet buffers, then mixes the result with the input in place. Each
 * sample takes noise and a gain set by the drive, then passes the curve, with clipping and filters
 * on whichever side of it ClipMode and PreFilter select. The curve, drive and surround setters
 * limit what they store, and processing reads those fields at each chunk.
 */
#include "fx/effects/DSPXDistortion.h"

#include <algorithm>
#include <cmath>

#include "dsp/DSPMath.h"
#include "fx/effects/DistortionCurves.h"

namespace {
constexpr uint8_t MaxCurveNumber = 255;

// Drive 0 gives 0.667, 1 gives 3.33.
float InputGain(float drive) { return Power(5, (127 * drive - 32) / 127); }

// The clamp comes before the narrowing cast: 256 becomes 255 instead of wrapping to 0.
uint8_t CurveNumber(int n) {
  // 0 (and anything below) is curve 1.
  return static_cast<uint8_t>(std::clamp<int>(n, 1, MaxCurveNumber));
}
}  // namespace

const char* TDSPXDistortion::CurveName(int curve) { return DistortionCurves::CurveName(curve); }

const char* TDSPXDistortion::PlayedCurveName(int curve) {
  const int n = CurveNumber(curve);
  if (n >= DistortionCurves::LogisticCurve) return "Logistic";
  const char* name = CurveName(n);
  return *name ? name : "Fold";
}

TDSPXDistortion::TDSPXDistortion() {
  for (auto& f : Filters) {
    f = std::make_unique<TDSPMultiFilter>();
    f->ShareRateInfo();
  }
  ClearState();
}

TDSPXDistortion::~TDSPXDistortion() = default;

void TDSPXDistortion::SetRateInfo(TSampleRateInfo& info) {
  TDSPStereoEffect::SetRateInfo(info);
  for (auto& f : Filters) f->SetRateInfo(*RateInfo);
}

void TDSPXDistortion::SetSurround(float x) {
  if (x == Surround) return;
  ClampSingle(x, 0.0f, 1.0f);
  Surround = x;
}

void TDSPXDistortion::SetDriveLeft(float x) {
  if (x == DriveLeft) return;
  ClampSingle(x, 0.0f, 1.0f);
  DriveLeft = x;
}

void TDSPXDistortion::SetDriveRight(float x) {
  if (x == DriveRight) return;
  ClampSingle(x, 0.0f, 1.0f);
  DriveRight = x;
}

void TDSPXDistortion::SetCurveLeft(int n) { CurveLeft = CurveNumber(n); }
void TDSPXDistortion::SetCurveRight(int n) { CurveRight = CurveNumber(n); }

void TDSPXDistortion::ApplyClip(float* a, float* b, int n) const {
  // The clip level replaces the sample whatever its polarity.
  const float t = ClipThreshold;
  const float level = ClipLevel;
  for (int i = 0; i < n; ++i) {
    if (std::fabs(a[i]) > t) a[i] = level;
    if (std::fabs(b[i]) > t) b[i] = level;
  }
}

// A channel's two slots run in series and in place, so the second filter takes the first one's
// output.
void TDSPXDistortion::RunFilters(float* a, float* b) {
  if (FilterOn[Left1]) Filters[Left1]->ProcessChunk(a);
  if (FilterOn[Left2]) Filters[Left2]->ProcessChunk(a);
  if (FilterOn[Right1]) Filters[Right1]->ProcessChunk(b);
  if (FilterOn[Right2]) Filters[Right2]->ProcessChunk(b);
}

void TDSPXDistortion::ProcessStereoChunk(float* left, float* right) {
  const int n = ChunkLength();
  if (n == 0) return;
  const float* noise = TakeNoise();
  float gl = InputGain(DriveLeft);
  float gr = InputGain(DriveRight);
  // Inversion reaches only the wet path; the final mix takes the dry signal from the unscaled
  // input.
  if (InputInvert) {
    gl = -gl;
    gr = -gr;
  }
  float* a = WetBufferLeft.data();
  float* b = WetBufferRight.data();
  for (int i = 0; i < n; ++i) {
    a[i] = (left[i] + noise[i]) * gl;
    b[i] = (right[i] + noise[i]) * gr;
  }
  if (PreFilter) RunFilters(a, b);
  if (ClipMode == ClipBeforeCurve) ApplyClip(a, b, n);
  DistortionCurves::Apply(CurveLeft, DriveLeft, a, n);
  DistortionCurves::Apply(CurveRight, DriveRight, b, n);
  if (ClipMode == ClipAfterCurve) ApplyClip(a, b, n);
  if (!PreFilter) RunFilters(a, b);

  const float m = Surround;
  // With Surround 0.4 each side gets 0.6 of its own channel and 0.4 of the other; 0.5 makes both
  // equal and 1 swaps them.
  for (int i = 0; i < n; ++i) {
    const float wl = (1 - m) * a[i] + m * b[i];
    const float wr = (1 - m) * b[i] + m * a[i];
    left[i] = wl * WetLeft + DryLeft * left[i];
    right[i] = wr * WetRight + DryRight * right[i];
  }
}
