// The instrument: identity, counts and editor size of the plug-in object,
// where every synth, sequencer and effects-rack parameter sits in its
// registry, the modulation destinations and the scale tuning.
#pragma once

#include <typeinfo>

#include "synth/SCInstr1Osc.h"

class TTalvara1 : public TSCInstr1Osc {
 public:
  static constexpr int ParamCount = 628;
  static constexpr int ProgramCount = 128;
  static constexpr int ImportParamCount = 87;
  // Sequencer role r is host parameter FirstSeqParam + r.
  static constexpr int FirstSeqParam = 200;
  // FX parameter k is host parameter FirstFxParam + k.
  static constexpr int FirstFxParam = 338;
  // The parameter that the sequencers' pitch output moves ("Tune").
  static constexpr int SeqPitchTarget = 11;

  TTalvara1();

  void DeclareOscillatorParameters() override;
  void OscillatorParameterChanged(int index) override;
  // Every instance declares the same registry; a subclass may not, so it
  // declares its own.
  bool ParamInfosSharedByClass() const override { return typeid(*this) == typeid(TTalvara1); }
  // Host threads change parameters while the audio thread renders: every
  // handler, down the whole chain, runs under the plug-in lock.
  void ParameterChanged(int index) override;
};
