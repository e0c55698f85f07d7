/*
 * Turns cutoff and resonance into the coefficients of one second-order section, as peak, low-pass
 * or vowel-formant designs, and runs samples through it with a guarded output. Recalculate in the
 * concrete classes writes Biquad, which Process and ProcessChunk then use. PrewarpLimit and
 * FormantScale follow the sample rate and must be current before Recalculate, since the formant
 * design reads both.
 */
#include "dsp/filter/BiquadFilters.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <typeinfo>

namespace {
constexpr double MinPeakFrequency = 33.0;
constexpr double PrewarpFraction = 0.4;
constexpr double FormantFraction = 0.2;
constexpr double FormantKnee = 120.0;
constexpr double InvFormantKnee = 0.008333334;
}  // namespace

TBiquadFilter1Base::TBiquadFilter1Base() {
  ResonanceMin = 0.01;
  ResonanceMax = 265.0f;
  ComputeDesignLimits();
}

void TBiquadFilter1Base::ComputeDesignLimits() {
  PrewarpLimit = static_cast<float>(RateInfo->SampleRate * PrewarpFraction);
  FormantScale = static_cast<float>(RateInfo->SampleRate * FormantFraction);
}

void TBiquadFilter1Base::SetRateInfo(TSampleRateInfo& info) {
  TSingleBiquadFilter::SetRateInfo(info);
  ComputeDesignLimits();
  Recalculate();
}

bool TBiquadFilter1Base::CopyCoefficients(const TDSPFilter& from) {
  // The design limits come from the rate as well; the class check comes first.
  if (typeid(from) != typeid(*this)) return false;
  const auto& o = static_cast<const TBiquadFilter1Base&>(from);
  // Compares bit patterns: coefficients designed under different limits are refused before the
  // base class copies them.
  if (std::bit_cast<uint32_t>(o.PrewarpLimit) != std::bit_cast<uint32_t>(PrewarpLimit) ||
      std::bit_cast<uint32_t>(o.FormantScale) != std::bit_cast<uint32_t>(FormantScale))
    return false;
  return TSingleBiquadFilter::CopyCoefficients(from);
}

// The guarded value is also what the section remembers, so a snap or clamp feeds back into later
// samples.
void TBiquadFilter1Base::Process() { Output = Step(Input); }

void TBiquadFilter1Base::ProcessChunk(float* values) {
  BiquadChunk(
      *this, Biquad, values, [](float y) { return Guard(y); }, KeepValue());
}

double TBiquadFilter1Base::PrewarpTan(double f) const {
  return std::tan(std::min(f, static_cast<double>(PrewarpLimit)) * PiOverRate);
}

double TBiquadFilter1Base::PrewarpCot(double f) const {
  // cot(x) taken as tan(pi/2 - x), which stays finite at f = 0 where 1/tan(x) would divide by
  // zero.
  return std::tan(1.5707963267948966 - std::min(f, static_cast<double>(PrewarpLimit)) * PiOverRate);
}

void TBiquadFilter1Base::SetAnalog(double a, double b, double c, double d, double e, double f) {
  // Substitutes s = (1 - z^-1) / (1 + z^-1) without a rate factor, so prewarping must already be
  // in the arguments. Dividing by a + b + c makes the leading denominator coefficient 1.
  const double o = 1.0 / (a + b + c);
  Biquad.SetCoefficients((d + e + f) * o, 2 * (f - d) * o, (d - e + f) * o, 2 * (c - a) * o, (a - b + c) * o);
}

void TBiquadFilter1Base::DesignPeak(double freq, double q, double gain, double rate, double scale) {
  const double K = std::tan(Pi * freq / rate);
  const double K2 = K * K;
  const double C = 1.0 / (1.0 + K / q + K2);
  const double sc = scale * C;
  Biquad.SetCoefficients(sc * (1 + gain * K / q + K2), sc * 2 * (K2 - 1), sc * (1 - gain * K / q + K2),
                         2 * (K2 - 1) * C, (1 - K / q + K2) * C);
}

double TBiquadFilter1Base::PeakFrequency() const {
  double f = RateScaledCutoff();
  // Nyquist itself would put the poles on the unit circle.
  ClampValue(f, MinPeakFrequency, TopDesignFrequency());
  return f;
}

void TBiquadFilter14PoleEQ1::Recalculate() {
  ScaleResonance();
  const double m = ScaledResonance;
  // Resonance narrows and raises the peak while lifting the overall level: m = 120 gives q 11,
  // gain 10 and scale 0.2, so the peak reaches 2.
  DesignPeak(PeakFrequency(), 1 + m * 0.083333336, 6 + m * 0.033333335, RateInfo->SampleRate,
             0.4 / ((240 - m) * 0.008333334 + 1));
}

void TBiquadFilter14PoleEQ2::Recalculate() { DesignPeak(PeakFrequency(), 8, 9, RateInfo->SampleRate, 0.5); }

void TBiquadFilter14PoleLP::Recalculate() {
  ScaleResonance();
  const double K = std::tan(PiOverRate * PeakFrequency());
  // The 1.01 keeps m above 1 at zero resonance, so g stays positive. As g nears 1 the damping term
  // L shrinks and the peak sharpens; DC gain stays 1.
  const double m = std::sqrt(ScaledResonance * 14 * 0.004166667 + 1.01);
  const double g = std::sqrt(m * m - 1) / m;
  const double L = 2 * g * (1 - g) / K;
  const double P = g / (K * K);
  const double o = 1.0 / (1 + L + P);
  Biquad.SetCoefficients(o, 2 * o, o, o * (2 - 2 * P), o * (1 + P - L));
}

TBiquadFilter1Vocal::TBiquadFilter1Vocal(const Formant& formant) : Shape(formant) {
  ResonanceMax = formant.ResonanceTop;
  Recalculate();
}

// Two straight ramps meet at Mid when a = 120. The second is not held at Hi: with 270/400/800, a =
// 60 gives 335 Hz, a = 240 gives 800 Hz, and larger values continue upwards.
double TBiquadFilter1Vocal::FormantFrequency() const {
  const double a = Cutoff * InvCutoffLimit * FormantScale;
  if (a < FormantKnee) return Shape.Lo + (Shape.Mid - Shape.Lo) * a * InvFormantKnee;
  return Shape.Mid + (Shape.Hi - Shape.Mid) * (a - FormantKnee) * InvFormantKnee;
}

void TBiquadFilter1Vocal::Recalculate() {
  ScaleResonance();
  const double c = ScaledResonance;
  // The upper formant ramp runs past Nyquist at high Cutoff, where the peak design
  // folds into an unstable pole pair; hold it at the prewarp limit instead.
  const double f = std::min(FormantFrequency(), static_cast<double>(PrewarpLimit));
  // With the Vocal1 scales, c = 240 gives q 7 and gain 16, a peak of 4.8 over a floor of 0.3.
  DesignPeak(f, c * Shape.QScale + 2, c * Shape.GainScale + 6, RateInfo->SampleRate, 0.3);
}

TBiquadFilter1Vocal1::TBiquadFilter1Vocal1()
    : TBiquadFilter1Vocal({270, 400, 800, 6000.0f, 0.020833334, 0.041666668}) {}

TBiquadFilter1Vocal2::TBiquadFilter1Vocal2() : TBiquadFilter1Vocal({270, 400, 650, 5000.0f, 0.017857144, 0.0625}) {}
