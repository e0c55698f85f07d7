#include "dsp/filter/ResonantFilters.h"

#include <cmath>

// ---- "12DB LP" ----

TDSPOnePoleFilterLP::TDSPOnePoleFilterLP() { Recalculate(); }

void TDSPOnePoleFilterLP::Recalculate() {
  C.K = Cutoff * InvCutoffLimit;
  // 22050 x 0.000045351473 may round just above 1, which would make the pole grow.
  if (C.K > 1.0f) C.K = 1.0f;
}

// ---- "24DB LP" ----

T24DBResonantLPFilter1::T24DBResonantLPFilter1() {
  ResonanceMax = 3.999f;
  Recalculate();
}

void T24DBResonantLPFilter1::Recalculate() {
  ScaleResonance();
  const double b = Cutoff * InvCutoffLimit * QuarterRate;
  const double fc = 0.1 + 0.9 * (b - 0.001) / (QuarterRate - 0.001);
  const double f = 1.16 * fc;
  C.F = static_cast<float>(f);
  C.Feedback = static_cast<float>((1.0 - 0.15 * f * f) * ScaledResonance);
  C.Gain = static_cast<float>(0.35013 * f * f * f * f);
}

float FilterCores::FourPoleFeedback::Step(float x) {
  const float damp = 1.0f - F;
  const float in = (x - Y4 * Feedback) * Gain;
  Y1 = in + 0.3f * In1 + damp * Y1;
  In1 = in;
  Y2 = Y1 + 0.3f * In2 + damp * Y2;
  In2 = Y1;
  Y3 = Y2 + 0.3f * In3 + damp * Y3;
  In3 = Y2;
  Y4 = Y3 + 0.3f * In4 + damp * Y4;
  In4 = Y3;
  return Y4;
}

// ---- "24DB LP3", "24DB HP", "24DB BP" ----

T24DBResonantFilter2::T24DBResonantFilter2(int mode) {
  FilterMode = static_cast<int16_t>(mode);
  C.Mode = FilterMode;
  ResonanceMax = 0.88f;
  Recalculate();
}

void T24DBResonantFilter2::Recalculate() {
  ScaleResonance();
  const double f = Cutoff * InvCutoffLimit;
  const double q = 1.0 - f;
  const double p = f + 0.8 * f * q;
  C.P = static_cast<float>(p);
  C.K = static_cast<float>(2.0 * p - 1.0);
  C.R = static_cast<float>(ScaledResonance * (1.0 + 0.5 * q * (1.0 - q + 5.6 * q * q)));
}

namespace {
constexpr float kClipTop = 1.4142135f;
}  // namespace

float FilterCores::FourPoleClipped::Step(float x) {
  // The stages run at a thousandth of the signal level, where the clipper is gentle.
  const float in = x * 0.001f - R * B4;
  T1 = B1;
  B1 = (in + B0) * P - B1 * K;
  T2 = B2;
  B2 = (B1 + T1) * P - B2 * K;
  T1 = B3;
  B3 = (B2 + T2) * P - B3 * K;
  B4 = (B3 + T1) * P - B4 * K;
  // b - b^3/6 saturates up to b = sqrt(2) and past sqrt(6) grows with
  // alternating sign: held at the top of the curve, loud input clips instead
  // of running away.
  if (B4 > kClipTop) B4 = kClipTop;
  else if (B4 < -kClipTop) B4 = -kClipTop;
  else if (!(B4 == B4)) B4 = 0;
  B4 = B4 - B4 * B4 * B4 * 0.166667f;
  B0 = in;
  float y;
  switch (Mode) {
    case T24DBResonantFilter2::HP: y = in - B4; break;
    case T24DBResonantFilter2::BP: y = 3.0f * (B3 - B4); break;
    default: y = B4; break;
  }
  return y * 1000.0f;
}

// ---- "24DB LP2" ----

T24DBResonantFilter3::T24DBResonantFilter3() {
  ResonanceMax = 1.0f;
  Recalculate();
}

void T24DBResonantFilter3::Recalculate() {
  ScaleResonance();
  const double top = RateInfo->SampleRate * 0.12;
  double fh = Cutoff * InvCutoffLimit * top;
  ClampValue(fh, 0.001, top);
  const double f = fh * TwoOverRate;
  const double k = 3.6 * f - 1.6 * f * f - 1.0;
  const double p = (k + 1.0) * 0.5;
  const double scale = f > 0 ? Power(f, (1.0 - p) * 1.386249) : 0.0;
  C.K = static_cast<float>(k);
  C.P = static_cast<float>(p);
  C.R = static_cast<float>(ScaledResonance * scale);
}

float FilterCores::FourPoleBilinear::Step(float x) {
  const float in = x - R * Y4;
  Y1 = P * (in + X0) - K * Y1;
  Y2 = P * (Y1 + Z1) - K * Y2;
  Y3 = P * (Y2 + Z2) - K * Y3;
  Y4 = P * (Y3 + Z3) - K * Y4;
  X0 = in;
  Z1 = Y1;
  Z2 = Y2;
  Z3 = Y3;
  return Y4;
}

// ---- "LP1" ----

TXResonantFilter1::TXResonantFilter1() { Recalculate(); }

void TXResonantFilter1::Recalculate() {
  ScaleResonance();
  double f = 0.001 + 0.998 * (Cutoff - 0.001) / (QuarterRate - 0.001);
  if (f > CoefficientMax) f = CoefficientMax;
  const double q = ScaledResonance;
  C.F = static_cast<float>(f);
  C.Feedback = static_cast<float>(q + q / (1.0 - f));
}

