// The instrument: identity, counts and editor size of the plug-in object.
#pragma once

#include "plugin/DSPPluginX.h"

class TTalvara1 : public TDSPPluginX {
 public:
  static constexpr int ParamCount = 628;
  static constexpr int ProgramCount = 128;
  static constexpr int ImportParamCount = 87;

  TTalvara1();
};
