/*
 * Designs biquads by placing their poles: a radius from resonance or bandwidth, an angle from the
 * cutoff. Each constructor sets any ranges of its own before its first Recalculate. Only the notch
 * replaces the processing methods, to limit its output.
 */
#include "dsp/filter/ResonatorFilters.h"

#include <algorithm>
#include <cmath>

// ---- "IIR NOTCH" ----

TIIRNotchFilter1::TIIRNotchFilter1() { Recalculate(); }

void TIIRNotchFilter1::Recalculate() {
  ScaleResonance();
  const double r = ScaledResonance;
  const double c = std::cos(RateScaledCutoff() * TwoPiOverRate);
  // Scales the gain to 1 at whichever end of the band, zero or half the rate, lies farther from
  // the notch.
  const double d = r + (1 - r) * (1 - r) / (2 * (std::fabs(c) + 1));
  Biquad.SetCoefficients(d, -2 * c * d, d, -2 * c * r, r * r);
}

// Step pushes y into the history before clamping it, so the limit never enters the recursion.
void TIIRNotchFilter1::Process() { Output = Step(Input); }

void TIIRNotchFilter1::ProcessChunk(float* values) {
  BiquadChunk(*this, Biquad, values, HoldValue(), [](float y) {
    ClampSingle(y, OutputFloor, OutputLimit);
    FlushDenormal(y);
    return y;
  });
}

// ---- "RES" ----

TResonatorFilter2::TResonatorFilter2() {
  BandwidthMin = 1.0f;
  BandwidthMax = 22050.0f;
  Recalculate();
}

void TResonatorFilter2::Recalculate() {
  ScaleBandwidth();
  // R is the squared pole radius: 100 Hz at a rate of 44100 gives about 0.986.
  const double R = std::exp(-ScaledBandwidth * static_cast<double>(TwoPiOverRate));
  // The factor 4R / (R + 1) puts the response peak, rather than the pole angle, on the cutoff.
  const double a1 = -4 * R / (R + 1) * std::cos(RateScaledCutoff() * TwoPiOverRate);
  // Never negative in exact arithmetic; rounding can dip below 0 for narrow bands at the edges.
  const double under = std::max(0.0, 1 - a1 * a1 / (4 * R));
  Biquad.SetCoefficients((1 - R) * std::sqrt(under), 0, 0, a1, R);
}

// ---- "Bandpass" ----

TCFilterXBP::TCFilterXBP() {
  ResonanceMin = 1.0;
  ResonanceMax = 255.0f;
  Recalculate();
}

void TCFilterXBP::Recalculate() {
  ScaleResonance();
  // At most 255 / 256, so the poles stay inside the unit circle.
  const double r = ScaledResonance / 256.0;
  const double d = std::cos(RateScaledCutoff() * TwoPiOverRate);
  // The denominator's magnitude at the cutoff is (1 - r) times this root, so the gain there is 1.
  const double under = std::max(0.0, r * (r - 4 * d * d + 2) + 1);
  Biquad.SetCoefficients((1 - r) * std::sqrt(under), 0, 0, -2 * r * d, r * r);
}

// ---- "Phaser" ----

TCFilterXPhaser::TCFilterXPhaser() {
  ResonanceMin = 1.0;
  ResonanceMax = 255.0f;
  Recalculate();
}

void TCFilterXPhaser::Recalculate() {
  ScaleResonance();
  const double r = ScaledResonance / 256.0;
  const double c = std::cos(RateScaledCutoff() * TwoPiOverRate);
  // Numerator and denominator mirror each other, so only the phase changes.
  Biquad.SetCoefficients(r * r, -2 * r * c, 1, -2 * r * c, r * r);
}
