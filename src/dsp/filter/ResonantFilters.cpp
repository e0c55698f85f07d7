#include "dsp/filter/ResonantFilters.h"

#include <bit>
#include <cmath>
#include <cstdint>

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

// The coefficients come from the settings and the resonance range only (the
// tap is the mode's, not a coefficient), so every filter of this core with
// the same range computes the same ones from the same settings.
bool T24DBResonantFilter2::CopyCoefficients(const TDSPFilter& from) {
  if (from.CoreKind() != CoreKind()) return false;
  const auto& o = static_cast<const T24DBResonantFilter2&>(from);
  if (std::bit_cast<uint64_t>(o.ResonanceMin) != std::bit_cast<uint64_t>(ResonanceMin) ||
      std::bit_cast<uint32_t>(o.ResonanceMax) != std::bit_cast<uint32_t>(ResonanceMax))
    return false;
  C.P = o.C.P;
  C.K = o.C.K;
  C.R = o.C.R;
  ScaledResonance = o.ScaledResonance;
  return true;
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
