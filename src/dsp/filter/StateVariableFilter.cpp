#include "dsp/filter/StateVariableFilter.h"

#include <cmath>

TStateVariableFilter1::TStateVariableFilter1(int mode, float cutoffFactor, double resonanceMin,
                                             float resonanceMax)
    : CutoffFactor(cutoffFactor) {
  FilterMode = static_cast<int16_t>(mode);
  C.Mode = FilterMode;
  ResonanceMin = resonanceMin;
  ResonanceMax = resonanceMax;
  Recalculate();
}

void TStateVariableFilter1::Recalculate() {
  ScaleResonance();
  const double sr = RateInfo->SampleRate;
  double fs = Cutoff * CutoffFactor / 2.8;
  if (FilterMode == PEAKING) fs = (3000.0 + 2000.0 * Cutoff / (sr * 0.48)) * 4e-6 / 3.0;
  const double q = ResonanceMax + ResonanceMin - ScaledResonance;
  double g = HundredthRate * std::exp2((fs * 0.0038758637 - 69.0) / 12.0);
  if (!(g > 0)) g = 0.001;
  C.F = static_cast<float>(2.0 * std::sin(PiRate / (2.0 * g)));
  C.Q = static_cast<float>(q);
  const double G = 2.0 * std::cos(Power(q, 0.1) * 1.5707964);
  C.InputGain = G != 0 ? static_cast<float>(std::sqrt(G * 0.5 + 0.01)) : 0.0f;
}

namespace {
// The band path saturates through b - 0.001 b^3, which rises to its maximum at
// b = sqrt(1000 / 3) and beyond that bends back and, past sqrt(2000), grows
// without bound with alternating sign. Holding the band state at the maximum
// keeps the saturation monotonic, so loud input (a resonant peak driven by a
// full-velocity voice) cannot make the filter run away.
constexpr float kBandLimit = 18.257418f;
}  // namespace

float FilterCores::StateVariable::Step(float x) {
  float v = InputGain * x;
  float out = 0;
  for (int pass = 0; pass < 2; ++pass) {
    FlushDenormal(v);
    FlushDenormal(Low);
    if (Band > kBandLimit) Band = kBandLimit;
    else if (Band < -kBandLimit) Band = -kBandLimit;
    else if (!(Band == Band)) Band = 0;
    Band = Band - Band * Band * Band * 0.001f;
    High = v - Low - Q * Band;
    Band = Band + F * High;
    Low = Low + F * Band;
    Notch = High + Low;
    Peak = Low - High;
    switch (Mode) {
      case TStateVariableFilter1::HP: out = High; break;
      case TStateVariableFilter1::BP: out = Band; break;
      case TStateVariableFilter1::NOTCH: out = Notch; break;
      case TStateVariableFilter1::PEAKING: out = Peak; break;
      default: out = Low; break;
    }
    // The second pass filters the first pass's output.
    v = out;
  }
  return out;
}
