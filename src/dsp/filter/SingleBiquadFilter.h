// Common base of the designs that are one biquad.
#pragma once

#include "dsp/filter/DSPFilter.h"

class TSingleBiquadFilter : public TDSPFilter {
 public:
  void Process() override;
  void ProcessChunk(float* values) override;
  void Reset() override;
  const TBiquadSection* Section() const override { return &Biquad; }
  // A filter of the same class reads its settings, ranges, mode and rate
  // constants and nothing else: with all of them equal it computed the
  // coefficients this one would.
  bool CopyCoefficients(const TDSPFilter& from) override;

 protected:
  TBiquadSection Biquad;
};
