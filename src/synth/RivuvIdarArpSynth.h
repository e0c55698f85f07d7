// The sequencer-parameter layer of the synth chain: declares the parameters
// of the two step sequencers, hands every changed value to the sequencer of
// that number in every voice, and names the sequencer choice lists.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "synth/RivuvIdarArpSynthParams.h"
#include "synth/RivuvidarSynth.h"

// The editor panel of sequencer 0 or 1.
int SeqPanelIndex(int sequencer);

class TRivuvIdarArpSynth : public TRivuvidarSynth {
 public:
  TRivuvIdarArpSynth();

  void CreateParamInfos() override;
  void MapParamRoles() override;
  void CreateEditorBody() override;
  void LayoutPanels() override;
  void BuildPageControls() override;
  void DeclareSubPresetGroups() override;
  void ParameterChanged(int index) override;

  // Places sequencer role r at registry index first + r; the instrument calls
  // it before the registry is built.
  void PlaceSeqParameters(int first);
  // The role of a registry index, -1 outside the sequencer section.
  int SeqRoleOf(int index) const;

  std::array<int16_t, SeqParams::RoleCount> SeqParamIndex;
  std::vector<int16_t> SeqRoleOfParam;
  bool SeqMapped = false;

 protected:
  // The editor fields of the sequencer parameters (their pages' controls).
  void PlaceSeqControls();
  void MapSeqRoles();

 private:
  void ApplySeqRole(int role);
};
