/*
 * Computes biquad coefficients for nine second-order responses from Cutoff, Resonance and
 * Bandwidth. Each Recalculate refreshes the scaled settings it uses, has Prepare turn the cutoff
 * into an angle, derives a width, Q or gain term and passes six raw coefficients to Normalize,
 * which stores five. The Scale calls must come before ScaledResonance or ScaledBandwidth is read,
 * or the design would use stale values.
 */
#include "dsp/filter/RBJFilters.h"

#include <cmath>

namespace {
// Notch and all-pass widths span ten times the octaves of the band-passes.
constexpr double WideOctaves = 10.0;
// The peak gain is A squared, so at ScaledResonance 1 it is 40 x 1.9675 = 78.7 dB, equal to
// ShelfDecibels.
constexpr double PeakGainDecades = 1.9675;
constexpr double ShelfDecibels = 78.7;
constexpr double ShelfMinDecibels = 0.001;
// ln(10) / 40, so exp(db * Ln10Over40) is 10^(db / 40).
constexpr double Ln10Over40 = 0.057564627;

struct ShelfTerms {
  double A, Beta;
};
}  // namespace

// Set in the base constructor so the limits are in place when a derived constructor calls
// Recalculate.
TRBJFilter::TRBJFilter() {
  BandwidthMin = 0.001f;
  BandwidthMax = 0.999f;
}

TRBJFilter::Angles TRBJFilter::Prepare() const {
  // At a rate of 44100 the top is 10804.5 Hz, and Cutoff 11025 lands near 5402 Hz. The angle stays
  // below a quarter turn, so sine and cosine are both positive.
  const double top = RateInfo->SampleRate * TopFraction;
  double f0 = Cutoff * InvCutoffLimit * top;
  ClampValue(f0, 0.001, top);
  const double w = f0 * TwoPiOverRate;
  return {w, std::sin(w), std::cos(w)};
}

double TRBJFilter::BandAlpha(const Angles& a, double octaves) {
  if (a.Sin == 0) return 0;
  // One octave at a low cutoff gives about 0.354 x Sin, which is a Q of 1.41.
  return a.Sin * std::sinh(Ln2Half * octaves * a.W / a.Sin);
}

void TRBJFilter::Normalize(double b0, double b1, double b2, double a0, double a1, double a2) {
  if (a0 == 0) {
    Biquad.SetCoefficients(0, 0, 0, 0, 0);
    return;
  }
  const double inv = 1.0 / a0;
  Biquad.SetCoefficients(b0 * inv, b1 * inv, b2 * inv, a1 * inv, a2 * inv);
}

void TRBJFilterLP::Recalculate() {
  ScaleResonance();
  const Angles a = Prepare();
  // ScaledResonance is the Q and must be above 0. It does not affect the gain at zero frequency,
  // where numerator and denominator both sum to 2 - 2cos.
  const double alpha = a.Sin / (2.0 * ScaledResonance);
  const double k = 1 - a.Cos;
  Normalize(k / 2, k, k / 2, 1 + alpha, -2 * a.Cos, 1 - alpha);
}

void TRBJFilterHP::Recalculate() {
  ScaleResonance();
  const Angles a = Prepare();
  const double alpha = a.Sin / (2.0 * ScaledResonance);
  const double k = 1 + a.Cos;
  Normalize(k / 2, -k, k / 2, 1 + alpha, -2 * a.Cos, 1 - alpha);
}

void TRBJFilterBPFS::Recalculate() {
  ScaleResonance();
  ScaleBandwidth();
  const Angles a = Prepare();
  const double alpha = BandAlpha(a, ScaledBandwidth);
  const double peak = ScaledResonance * alpha;
  Normalize(peak, 0, -peak, 1 + alpha, -2 * a.Cos, 1 - alpha);
}

void TRBJFilterBPFP::Recalculate() {
  ScaleBandwidth();
  const Angles a = Prepare();
  const double alpha = BandAlpha(a, ScaledBandwidth);
  Normalize(alpha, 0, -alpha, 1 + alpha, -2 * a.Cos, 1 - alpha);
}

void TRBJFilterNotch::Recalculate() {
  ScaleBandwidth();
  const Angles a = Prepare();
  const double alpha = BandAlpha(a, ScaledBandwidth * WideOctaves);
  // The numerator's zeros sit on the unit circle at the cutoff angle, so the null is complete
  // whatever the width.
  Normalize(1, -2 * a.Cos, 1, 1 + alpha, -2 * a.Cos, 1 - alpha);
}

void TRBJFilterAPF::Recalculate() {
  ScaleBandwidth();
  const Angles a = Prepare();
  const double alpha = BandAlpha(a, ScaledBandwidth * WideOctaves);
  // The numerator is the denominator reversed, which keeps the gain at 1 for every frequency and
  // changes only the phase.
  Normalize(1 - alpha, -2 * a.Cos, 1 + alpha, 1 + alpha, -2 * a.Cos, 1 - alpha);
}

void TRBJFilterPeakIngEQ::Recalculate() {
  ScaleResonance();
  ScaleBandwidth();
  const Angles a = Prepare();
  const double A = std::pow(10.0, PeakGainDecades * ScaledResonance);
  const double alpha = BandAlpha(a, ScaledBandwidth);
  Normalize(1 + alpha * A, -2 * a.Cos, 1 - alpha * A, 1 + alpha / A, -2 * a.Cos, 1 - alpha / A);
}

namespace {
// The slope is the raw Bandwidth: below 1 the root's argument stays positive.
ShelfTerms Shelf(float scaledResonance, float slope) {
  double db = ShelfDecibels * scaledResonance;
  if (db < ShelfMinDecibels) db = ShelfMinDecibels;
  const double A = std::exp(db * Ln10Over40);
  // Slope 1 leaves exactly 2A. A steeper one can go negative (A = 10, slope 2: 50.5 - 81), and the
  // root then takes 0 instead of giving NaN.
  const double under = (A * A + 1) / slope - (A - 1) * (A - 1);
  return {A, std::sqrt(under > 0 ? under : 0.0)};
}
}  // namespace

// Gain is A squared at zero frequency and 1 at half the rate; ScaledResonance 0.5 lifts the lows
// by 39.35 dB.
void TRBJFilterLowShelf::Recalculate() {
  ScaleResonance();
  const Angles a = Prepare();
  const ShelfTerms s = Shelf(ScaledResonance, Bandwidth);
  const double A = s.A, bs = s.Beta * a.Sin, c = a.Cos;
  Normalize(A * ((A + 1) - (A - 1) * c + bs), 2 * A * ((A - 1) - (A + 1) * c), A * ((A + 1) - (A - 1) * c - bs),
            (A + 1) + (A - 1) * c + bs, -2 * ((A - 1) + (A + 1) * c), (A + 1) + (A - 1) * c - bs);
}

// Mirror of the low shelf: gain 1 at zero frequency, A squared at half the rate.
void TRBJFilterHighShelf::Recalculate() {
  ScaleResonance();
  const Angles a = Prepare();
  const ShelfTerms s = Shelf(ScaledResonance, Bandwidth);
  const double A = s.A, bs = s.Beta * a.Sin, c = a.Cos;
  Normalize(A * ((A + 1) + (A - 1) * c + bs), -2 * A * ((A - 1) + (A + 1) * c), A * ((A + 1) + (A - 1) * c - bs),
            (A + 1) - (A - 1) * c + bs, 2 * ((A - 1) - (A + 1) * c), (A + 1) - (A - 1) * c - bs);
}
