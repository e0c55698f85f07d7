// The effects part of the editor's page controls: the sub-preset groups of
// the effects (each effect alone, and every FX parameter together).
#include "fx/rack/RivuvIdarGFXSynth.h"

namespace {
struct TFxGroup {
  int Id;
  const char* Name;
  int First, Last;  // FX indices, inclusive
};
// Declaration order is the order of the groups in the bank chunk.
constexpr TFxGroup kFxGroups[] = {
    {10, "Reverb", 12, 34},   {12, "Chorus", 124, 152}, {11, "Distortion", 35, 73},
    {13, "XFilter", 153, 204}, {15, "Phaser", 74, 98},   {14, "Delay", 99, 123},
    {16, "Eq", 205, 222},      {17, "Fx", 0, FxRack::ParamCount - 1},
};
}  // namespace

void TRivuvidarGFXSynth::BuildPageControls() {
  TDSPPluginX::BuildPageControls();
  for (const TFxGroup& g : kFxGroups) {
    AddSubPresetGroup(g.Id, g.Name);
    for (int k = g.First; k <= g.Last; ++k)
      if (FxParamIndex[k] >= 0) AddSubPresetParam(g.Id, FxParamIndex[k]);
  }
}
