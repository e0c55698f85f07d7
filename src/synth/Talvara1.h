// The instrument: identity, counts and editor size of the plug-in object, and
// where the effects rack's parameters sit in its registry.
#pragma once

#include "synth/InstrRivuvIdarXSPSynth.h"

class TTalvara1 : public TRivuvIdarXSPSynth {
 public:
  static constexpr int ParamCount = 628;
  static constexpr int ProgramCount = 128;
  static constexpr int ImportParamCount = 87;
  // FX parameter k is host parameter FirstFxParam + k.
  static constexpr int FirstFxParam = 338;

  TTalvara1();
};
