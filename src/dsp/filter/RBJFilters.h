// Designs from the Audio EQ Cookbook, with the cutoff mapped onto a quarter of
// the rate and Q, gain and width taken from Resonance and Bandwidth.
#pragma once

#include "dsp/filter/SingleBiquadFilter.h"

class TRBJFilter : public TSingleBiquadFilter {
 public:
  static constexpr double TopFraction = 0.245;  // of the sample rate
  static constexpr double Ln2Half = 0.34657359027997264;

  TRBJFilter();

 protected:
  struct Angles {
    double W, Sin, Cos;
  };
  // f0 from Cutoff, as an angle.
  Angles Prepare() const;
  // alpha for a width in octaves.
  static double BandAlpha(const Angles& a, double octaves);
  // Stores the coefficients divided by a0; a0 = 0 silences the filter.
  void Normalize(double b0, double b1, double b2, double a0, double a1, double a2);
};

class TRBJFilterLP : public TRBJFilter {
 public:
  TRBJFilterLP() { Recalculate(); }
  void Recalculate() override;
};

class TRBJFilterHP : public TRBJFilter {
 public:
  TRBJFilterHP() { Recalculate(); }
  void Recalculate() override;
};

// Constant skirt gain: the peak gain is ScaledResonance.
class TRBJFilterBPFS : public TRBJFilter {
 public:
  TRBJFilterBPFS() { Recalculate(); }
  void Recalculate() override;
};

// Constant 0 dB peak gain.
class TRBJFilterBPFP : public TRBJFilter {
 public:
  TRBJFilterBPFP() { Recalculate(); }
  void Recalculate() override;
};

class TRBJFilterNotch : public TRBJFilter {
 public:
  TRBJFilterNotch() { Recalculate(); }
  void Recalculate() override;
};

class TRBJFilterAPF : public TRBJFilter {
 public:
  TRBJFilterAPF() { Recalculate(); }
  void Recalculate() override;
};

class TRBJFilterPeakIngEQ : public TRBJFilter {
 public:
  TRBJFilterPeakIngEQ() { Recalculate(); }
  void Recalculate() override;
};

class TRBJFilterLowShelf : public TRBJFilter {
 public:
  TRBJFilterLowShelf() { Recalculate(); }
  void Recalculate() override;
};

class TRBJFilterHighShelf : public TRBJFilter {
 public:
  TRBJFilterHighShelf() { Recalculate(); }
  void Recalculate() override;
};
