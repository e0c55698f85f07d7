// Oscillators that compute every sample from the phase. Each waveform class
// supplies only `float Value(float& phi)`; this template gives it the per-sample and
// chunk paths without a virtual call per sample.
#pragma once

#include "dsp/osc/DSPBaseOscillator.h"

template <class Wave>
class TFormulaOscillator : public TDSPBaseOscillator {
 public:
  void Process() override;
  void ProcessChunk(float* values) override;
};

// A waveform class that needs nothing but its formula.
#define TALVARA_FORMULA_WAVE(Name)                     \
  class Name final : public TFormulaOscillator<Name> { \
   public:                                             \
    float Value(float& phi);                           \
  }

// A waveform whose constructor sets its phase range and pitch offset.
#define TALVARA_RANGED_FORMULA_WAVE(Name)              \
  class Name final : public TFormulaOscillator<Name> { \
   public:                                             \
    Name();                                            \
    float Value(float& phi);                           \
  }

// Fraction of the phase within its cycle, φ − ⌊φ⌋ (0 at exact integers).
float CycleFraction(float phi);
// FracPart of the math helpers, without its rounding-mode call: 1 at odd
// integers, 0 at even ones, negative below zero.
float PhaseFracPart(float phi);
