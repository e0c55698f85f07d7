// Three leaky integrators summed into a pink-tilted response; Cutoff sets the low-end weight.
#pragma once

#include "dsp/filter/DSPFilter.h"

namespace FilterCores {
struct PinkNoise {
  float K = 0;
  float P0 = 0, P1 = 0, P2 = 0;
  float Step(float x) {
    P0 = 0.99765f * P0 + 0.099046f * K * x;
    P1 = 0.963f * P1 + 0.2965164f * x;
    P2 = 0.57f * P2 + 1.0526913f * K * x;
    return P0 + P1 + P2 + 0.1848f * x;
  }
  void ClearState() { P0 = P1 = P2 = 0; }
};
}  // namespace FilterCores

class TPinkNoiseFilter : public TCoreFilter<FilterCores::PinkNoise> {
 public:
  TPinkNoiseFilter();
  void Recalculate() override;
};
