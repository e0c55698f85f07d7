/*
 * Designs second-order low-pass, high-pass and band filters by computing a prewarped tangent or
 * cotangent of the cutoff and storing normalised coefficients in Biquad. The constructors set
 * FilterMode before calling Recalculate, which branches on it. The first class also takes
 * resonance as reduced damping.
 */
#include "dsp/filter/ButterworthFilters.h"

#include <algorithm>
#include <cmath>

TButterworthFilter1::TButterworthFilter1(int mode) {
  FilterMode = static_cast<int16_t>(mode > 1 ? 0 : mode);
  ResonanceMax = ResonanceTop;
  Recalculate();
}

void TButterworthFilter1::Recalculate() {
  ScaleResonance();
  double f = RateScaledCutoff();
  // Mirroring turns the tangent below into the cotangent the low-pass needs: at 44100 Hz, 1000
  // becomes 21050. The clamps therefore act on the mirrored value, and the 40 Hz floor caps the
  // low-pass cutoff at 40 Hz below Nyquist.
  if (FilterMode == 0) f = RateInfo->Nyquist - f;
  const double top = TopDesignFrequency();
  if (f > top) f = top;
  if (f < MinFrequency) f = MinFrequency;
  // Damping, the inverse of Q: 1.3 at zero resonance, and smaller values raise the peak at the
  // cutoff.
  const double r = ResonanceTop - ScaledResonance;
  const double c = std::tan(f * PiOverRate);
  const double c2 = c * c;
  const double a0 = 1.0 / (1.0 + r * c + c2);
  if (FilterMode == 0)
    Biquad.SetCoefficients(a0, 2 * a0, a0, 2 * (1 - c2) * a0, (1 - r * c + c2) * a0);
  else
    Biquad.SetCoefficients(a0, -2 * a0, a0, 2 * (c2 - 1) * a0, (1 - r * c + c2) * a0);
}

void TButterworthFilter1::ProcessSourceBlock() {
  // One cutoff and one resonance value, the first of their sources, serve the whole block, so they
  // are set before filtering.
  SetCutoff(Sources[1][0]);
  SetResonance(Sources[2][0]);
  FilterSourceBlock();
}

TButterworthFilter2::TButterworthFilter2(int mode) {
  FilterMode = static_cast<int16_t>(mode);
  Recalculate();
}

void TButterworthFilter2::Recalculate() {
  // At the top of the Cutoff range fr reaches Nyquist, which puts the poles on the unit circle.
  const double fr = std::min(static_cast<double>(RateScaledCutoff()), TopDesignFrequency());
  switch (FilterMode) {
    case LP: {
      const double c = 1.0 / std::tan(fr * PiOverRate);
      const double c2 = c * c;
      const double a0 = 1.0 / (1.0 + Sqrt2 * c + c2);
      Biquad.SetCoefficients(a0, 2 * a0, a0, 2 * (1 - c2) * a0, (1 - Sqrt2 * c + c2) * a0);
      break;
    }
    case HP: {
      const double c = std::tan(fr * PiOverRate);
      const double c2 = c * c;
      const double a0 = 1.0 / (1.0 + Sqrt2 * c + c2);
      Biquad.SetCoefficients(a0, -2 * a0, a0, 2 * (c2 - 1) * a0, (1 - Sqrt2 * c + c2) * a0);
      break;
    }
    default: {
      // Bandwidth is a fraction of Nyquist: 0.1 at 44100 Hz is 2205 Hz. A mode other than LP, HP
      // or BP ends in the band-reject branch.
      const double bw = static_cast<double>(RateInfo->Nyquist) * Bandwidth;
      const double d = 2.0 * std::cos(fr * TwoPiOverRate);
      if (FilterMode == BP) {
        const double c = 1.0 / std::tan(bw * PiOverRate);
        const double a0 = 1.0 / (1.0 + c);
        Biquad.SetCoefficients(a0, 0, -a0, -c * d * a0, (c - 1) * a0);
      } else {
        const double c = std::tan(bw * PiOverRate);
        const double a0 = 1.0 / (1.0 + c);
        // Equal outer terms with -d between them put the zeros on the unit circle at fr, which
        // cancels that frequency.
        Biquad.SetCoefficients(a0, -d * a0, a0, -d * a0, (1 - c) * a0);
      }
      break;
    }
  }
}
