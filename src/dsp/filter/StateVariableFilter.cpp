#include "dsp/filter/StateVariableFilter.h"

#include <cmath>

#include "dsp/DSPMath.h"

TStateVariableFilter1::TStateVariableFilter1(int mode, double resonanceMin, float resonanceMax) {
  FilterMode = static_cast<int16_t>(mode);
  C.Mode = FilterMode;
  ResonanceMin = resonanceMin;
  ResonanceMax = resonanceMax;
  Recalculate();
}

namespace {
// Highest cutoff, as a fraction of the rate. The second pass feeds its tap
// back into the state, and above about 0.28 of the rate the high-pass and
// notch taps driven by full-scale noise grow past what the band path's
// saturation holds (beyond 0.35 every tap but the peaking one runs to
// infinity); up to a quarter of the rate every tap stays within a few
// times full scale.
constexpr double MaxCutoffFraction = 0.25;

// The band-pass feeds its band tap to the second pass, which then runs with
// the damping q - 1: the two passes together lose (1 - Fq)(1 + F - Fq) of the
// state's energy per sample, and below q of about 0.5 (towards the top of the
// Resonance range, at every cutoff below a few kilohertz) they gain instead
// and the band rings up from silence. The damping is therefore expressed as
// the d of an ordinary twice-run filter that decays as fast, whose resonance
// Q is about 1 / d, and held within a stable range: Q up to about 67 keeps the
// damping the Resonance asks for; beyond that the rest of the Resonance travel
// climbs evenly in octaves of Q up to about 200 at its end.
constexpr double BandPassKneeDamping = 0.015;
constexpr double BandPassLeastDamping = 0.005;

// The band-pass damping q whose two passes decay per sample as an ordinary
// pair of passes with damping d: (1 - Fq)(1 + F - Fq) = (1 - Fd)^2.
double BandPassDampingFor(double d, double f) {
  const double decay = (1 - f * d) * (1 - f * d);
  return ((2 + f) - std::sqrt(f * f + 4 * decay)) / (2 * f);
}

double HeldBandPassDamping(double q, double f, double qAtFullResonance) {
  if (!(f > 0)) return q;
  const double knee = BandPassDampingFor(BandPassKneeDamping, f);
  if (q >= knee) return q;
  const double past = (knee - q) / (knee - qAtFullResonance);
  const double d = BandPassKneeDamping * std::pow(BandPassLeastDamping / BandPassKneeDamping, past);
  return BandPassDampingFor(d, f);
}
}  // namespace

// The frequency coefficient follows the cutoff as displayed, in hertz. The
// mapping it replaces moved its exponent by less than 1e-4 semitone over the
// whole Cutoff range and left the coefficient the sine of thousands of
// radians, a value decided by float rounding: every Cutoff sounded near the
// top of the band. The state advances twice per sample, so the coefficient
// is the usual 2 sin(pi fc / rate) taken at twice the rate.
void TStateVariableFilter1::Recalculate() {
  ScaleResonance();
  const double sr = RateInfo->SampleRate;
  double q = ResonanceMax + ResonanceMin - ScaledResonance;
  // Modulation may push Cutoff below the range; a coefficient of 0 would
  // freeze the state and hold its last value.
  double fc = Cutoff;
  ClampValue(fc, double(CutoffMin), MaxCutoffFraction * sr);
  const double f = sr > 0 ? 2.0 * std::sin(Pi * fc / (2.0 * sr)) : 0.0;
  C.F = static_cast<float>(f);
  if (FilterMode == BP) q = HeldBandPassDamping(q, C.F, ResonanceMin);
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
    if (Band > kBandLimit)
      Band = kBandLimit;
    else if (Band < -kBandLimit)
      Band = -kBandLimit;
    else if (!(Band == Band))
      Band = 0;
    Band = Band - Band * Band * Band * 0.001f;
    High = v - Low - Q * Band;
    Band = Band + F * High;
    Low = Low + F * Band;
    Notch = High + Low;
    Peak = Low - High;
    switch (Mode) {
      case TStateVariableFilter1::HP:
        out = High;
        break;
      case TStateVariableFilter1::BP:
        out = Band;
        break;
      case TStateVariableFilter1::NOTCH:
        out = Notch;
        break;
      case TStateVariableFilter1::PEAKING:
        out = Peak;
        break;
      default:
        out = Low;
        break;
    }
    // The second pass filters the first pass's output, except for the
    // peaking tap: low - high carries the input back with the state, and fed
    // to the second pass it makes the filter gain at every cutoff and
    // damping. Both of its passes filter the input, as an ordinary filter
    // run twice per sample does, which holds its poles inside.
    if (Mode != TStateVariableFilter1::PEAKING) v = out;
  }
  return out;
}
