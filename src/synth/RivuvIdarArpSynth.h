// The sequencer-parameter layer of the synth chain: declares the parameters
// of the two step sequencers, hands every changed value to the sequencer of
// that number in every voice, and names the sequencer choice lists.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "synth/RivuvIdarArpSynthParams.h"
#include "synth/RivuvidarSynth.h"

class TRivuvIdarArpSynth : public TRivuvidarSynth {
 public:
  TRivuvIdarArpSynth();

  void CreateParamInfos() override;
  void BuildPageControls() override;
  void ParameterChanged(int index) override;

  // Places sequencer role r at registry index first + r; the instrument calls
  // it before the registry is built.
  void PlaceSeqParameters(int first);
  // The role of a registry index, -1 outside the sequencer section.
  int SeqRoleOf(int index) const;

  std::array<int16_t, SeqParams::RoleCount> SeqParamIndex;
  std::vector<int16_t> SeqRoleOfParam;
  bool SeqMapped = false;

 private:
  void ApplySeqRole(int role);
};
