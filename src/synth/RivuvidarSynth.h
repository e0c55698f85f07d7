// The synth layer the instrument builds on: the voice owner plus the two
// oscillator hooks that the instrument fills.
#pragma once

#include "synth/RivuvidarSynthBase1.h"

class TRivuvidarSynth : public TRivuvIdarSynthBase {
 public:
  TRivuvidarSynth();

  // Declares the instrument's oscillator parameters after the synth's own.
  virtual void DeclareOscillatorParameters() {}
  // Runs after the synth's handler for every changed parameter.
  virtual void OscillatorParameterChanged(int /*index*/) {}
};
