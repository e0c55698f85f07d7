// Common base of the designs that are one biquad.
#pragma once

#include "dsp/filter/DSPFilter.h"

class TSingleBiquadFilter : public TDSPFilter {
 public:
  void Process() override;
  void ProcessChunk(float* values) override;
  void Reset() override;
  const TBiquadSection* Section() const override { return &Biquad; }

 protected:
  TBiquadSection Biquad;
};
