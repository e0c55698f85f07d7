// The one-oscillator instrument design: the oscillator's parameters and the
// per-voice tuning on top of the voice architecture.
#pragma once

#include <cstdint>
#include <string>

#include "synth/InstrRivuvIdarXSPSynth.h"

namespace OscParams {

// What an oscillator parameter's handler does; Slot picks the LFO or envelope.
enum class TAction : uint8_t {
  Amount,
  Pan,
  Waveform,
  Tuning,
  PitchLfo,
  PitchEnv,
  AttackStart,
  AttackEnd,
  AttackTime,
  ReleaseEnd,
  ReleaseTime,
  AmpLfo,
  OscEnv,
  ScaleTune,
  RootKey,
};

struct TRow {
  int16_t Index;
  const char* Name;
  const char* Hint;
  int16_t Kind;
  int32_t Min, Max, Default;
  uint8_t Flag;  // the registry's option byte
  float Step;
  TAction Action;
  int8_t Slot;
};

// The rows of the design, then the two the instrument adds (scale tuning and root key).
const TRow* DesignRows();
int DesignRowCount();
const TRow* ScaleRows();
int ScaleRowCount();
// The row declared at a registry index, or null.
const TRow* RowAt(int index);

constexpr int TuneParam = 28;
constexpr int FinetuneParam = 29;
constexpr int DiatonicParam = 30;
constexpr int ScaleTuneParam = 92;
constexpr int RootKeyParam = 93;

}  // namespace OscParams

class TSCInstr1Osc : public TRivuvIdarXSPSynth {
 public:
  static constexpr int DesignParamCount = 83;
  static constexpr int DesignVoices = 12;

  TSCInstr1Osc();

  void DeclareOscillatorParameters() override;
  void OscillatorParameterChanged(int index) override;
  void RateChanged() override;

  std::string Description;
  // Key signature handed to the tunings: sharps, negative for flats.
  float KeySignature = 0;

 protected:
  void DeclareOscRows(const OscParams::TRow* rows, int count);
  void ApplyOscRow(const OscParams::TRow& row);
  // Transpose, fine offset and key of every voice's tuning, brought up to date at once.
  void UpdateTuning();
  template <class F>
  void ForEachOscVoice(F&& f) {
    for (auto& v : Voices)
      if (auto* s = dynamic_cast<TDSPSynthVoice1*>(v.get())) f(*s);
  }
};
