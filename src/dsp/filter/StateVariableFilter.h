// State-variable filter run twice per sample, with five output taps.
#pragma once

#include "dsp/filter/DSPFilter.h"

namespace FilterCores {
// Q is damping, not resonance: Step subtracts Q * Band from High, so a smaller Q rings longer. Low
// and Band carry the state from one sample to the next.
struct StateVariable {
  int16_t Mode = 0;
  float F = 0, Q = 0, InputGain = 0;
  float High = 0, Band = 0, Low = 0, Notch = 0, Peak = 0;
  float Step(float x);
  // Keeps Mode and the coefficients, so the filter restarts silent at the same tuning.
  void ClearState() { High = Band = Low = Notch = Peak = 0; }
};
}  // namespace FilterCores

class TStateVariableFilter1 : public TCoreFilter<FilterCores::StateVariable> {
 public:
  // Step treats a value outside 1 to 4 as LP.
  enum : int16_t { LP = 0, HP = 1, BP = 2, NOTCH = 3, PEAKING = 4 };

  // Per tap: the resonance range, which sets the damping.
  TStateVariableFilter1(int mode, double resonanceMin, float resonanceMax);
  void Recalculate() override;
};

class TStateVariableFilter1LP : public TStateVariableFilter1 {
 public:
  // Recalculate mirrors the range into damping: a scaled resonance of 0.4 gives q = 0.4 + 0.03 -
  // 0.4 = 0.03.
  TStateVariableFilter1LP() : TStateVariableFilter1(LP, 0.03, 0.4f) {}
};

class TStateVariableFilter1HP : public TStateVariableFilter1 {
 public:
  TStateVariableFilter1HP() : TStateVariableFilter1(HP, 0.33, 0.55f) {}
};

class TStateVariableFilter1BP : public TStateVariableFilter1 {
 public:
  TStateVariableFilter1BP() : TStateVariableFilter1(BP, 0.395, 0.55f) {}
};

class TStateVariableFilter1NOTCH : public TStateVariableFilter1 {
 public:
  TStateVariableFilter1NOTCH() : TStateVariableFilter1(NOTCH, 0.3, 0.65f) {}
};

class TStateVariableFilter1PEAKING : public TStateVariableFilter1 {
 public:
  TStateVariableFilter1PEAKING() : TStateVariableFilter1(PEAKING, 0.7, 0.999f) {}
};
