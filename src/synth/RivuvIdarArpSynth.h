// The sequencer-parameter layer of the synth chain. It declares and handles
// the step sequencers' parameters; for now it passes everything on.
#pragma once

#include "synth/RivuvidarSynth.h"

class TRivuvIdarArpSynth : public TRivuvidarSynth {
 public:
  TRivuvIdarArpSynth();
};
