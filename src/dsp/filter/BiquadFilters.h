// One-biquad designs with guarded outputs: resonant peaks, a low-pass and two vowel formants.
#pragma once

#include "dsp/filter/SingleBiquadFilter.h"

class TBiquadFilter1Base : public TSingleBiquadFilter {
 public:
  // Outputs inside the snap band become 0; outputs beyond the limit are held there,
  // so a design that turns unstable saturates instead of overflowing.
  static constexpr float SnapBand = 1e-5f;
  static constexpr float OutputLimit = 900000.0f;

  TBiquadFilter1Base();
  void SetRateInfo(TSampleRateInfo& info) override;
  bool CopyCoefficients(const TDSPFilter& from) override;
  void Process() override;
  void ProcessChunk(float* values) override;

  double PrewarpTan(double f) const;
  double PrewarpCot(double f) const;
  // Bilinear transform of (d s^2 + e s + f) / (a s^2 + b s + c).
  void SetAnalog(double a, double b, double c, double d, double e, double f);
  void DesignPeak(double freq, double q, double gain, double rate, double scale);

  float PrewarpLimit = 0;
  float FormantScale = 0;

 protected:
  static float Guard(float y) {
    if (y >= -SnapBand && y <= SnapBand) y = 0;
    ClampSingle(y, -OutputLimit, OutputLimit);
    return y;
  }
  float Step(float x) {
    const float y = Guard(Biquad.Peek(x));
    Biquad.Push(x, y);
    return y;
  }
  // Rate-scaled cutoff held to [33 Hz, just below Nyquist].
  double PeakFrequency() const;

 private:
  void ComputeDesignLimits();
};

class TBiquadFilter14PoleEQ1 : public TBiquadFilter1Base {
 public:
  TBiquadFilter14PoleEQ1() { Recalculate(); }
  void Recalculate() override;
};

// Fixed-shape peak; Resonance has no effect.
class TBiquadFilter14PoleEQ2 : public TBiquadFilter1Base {
 public:
  TBiquadFilter14PoleEQ2() { Recalculate(); }
  void Recalculate() override;
};

class TBiquadFilter14PoleLP : public TBiquadFilter1Base {
 public:
  TBiquadFilter14PoleLP() { Recalculate(); }
  void Recalculate() override;
};

// Formant peak sweeping Lo -> Mid -> Hi as Cutoff rises.
class TBiquadFilter1Vocal : public TBiquadFilter1Base {
 public:
  struct Formant {
    double Lo, Mid, Hi;
    float ResonanceTop;
    double QScale, GainScale;
  };
  explicit TBiquadFilter1Vocal(const Formant& formant);
  void Recalculate() override;
  // Centre frequency in Hz for the current Cutoff and rate, before the prewarp limit.
  double FormantFrequency() const;

 private:
  Formant Shape;
};

class TBiquadFilter1Vocal1 : public TBiquadFilter1Vocal {
 public:
  TBiquadFilter1Vocal1();
};

class TBiquadFilter1Vocal2 : public TBiquadFilter1Vocal {
 public:
  TBiquadFilter1Vocal2();
};
