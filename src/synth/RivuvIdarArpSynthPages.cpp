// The sequencer part of the editor's page controls: one sub-preset group per
// step sequencer.
#include "synth/RivuvIdarArpSynth.h"

namespace {
constexpr int kSeq1Group = 40, kSeq2Group = 41;
}  // namespace

void TRivuvIdarArpSynth::BuildPageControls() {
  TRivuvidarSynth::BuildPageControls();
  AddSubPresetGroup(kSeq1Group, "Sequencer1");
  AddSubPresetGroup(kSeq2Group, "Sequencer2");
  // Without placed sequencer parameters the groups stay empty.
  if (!SeqMapped) return;
  for (int r = 0; r < SeqParams::RoleCount; ++r)
    AddSubPresetParam(r < SeqParams::RolesPerSequencer ? kSeq1Group : kSeq2Group, SeqParamIndex[r]);
}
