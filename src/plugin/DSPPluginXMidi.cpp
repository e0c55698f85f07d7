// MIDI dispatch and the controller maps built from the registry.
#include <cmath>

#include "dsp/DSPMath.h"
#include "plugin/DSPPluginX.h"

// Rebuilds the lookup tables from scratch, with -1 for numbers that address no parameter. When two
// parameters end up with the same number, the later one in the registry holds it.
void TDSPPluginX::BuildMidiMaps() {
  CcMap.fill(-1);
  RpnMap.assign(RpnMapSize, -1);
  int rpnOrdinal = 0;
  int nextCc = 11;
  for (int k = 0; k < NumParams && k < static_cast<int>(ParamsInfo.size()); ++k) {
    const TDSPPluginParamInfo& r = ParamsInfo[k];
    if (r.MidiKind == MidiKinds::Rpn) {
      if (r.MidiNumber >= 0 && r.MidiNumber < RpnMapSize)
        RpnMap[r.MidiNumber] = static_cast<int16_t>(k);
      else if (rpnOrdinal > 0 && rpnOrdinal < RpnMapSize)
        RpnMap[rpnOrdinal] = static_cast<int16_t>(k);
      // Counts every RPN parameter, including those with a number of their own: the third one, if
      // it has no valid number, gets slot 2. Slot 0 is not handed out this way.
      ++rpnOrdinal;
    } else if (r.MidiKind == MidiKinds::Controller) {
      if (r.MidiNumber >= 0 && r.MidiNumber < CcMapSize) {
        CcMap[r.MidiNumber] = static_cast<int16_t>(k);
      } else if (nextCc < CcMapSize) {
        // Controllers without a valid number are numbered upwards from 11: the first gets 11, the
        // second 12, until the map ends.
        CcMap[nextCc] = static_cast<int16_t>(k);
        ++nextCc;
      }
    }
  }
  BuildNrpnMap();
}

void TDSPPluginX::ResetControllers() {
  PitchBendValue = 0;
  // BendAmount is derived from PitchBendValue, so it has to be recomputed after the reset.
  ApplyPitchBend();
  SustainPedal(false);
}

void TDSPPluginX::ApplyPitchBend() {
  // Maps -8192..8191 linearly onto -BendRange..+BendRange: the 16383 steps between the ends make
  // both limits exact.
  BendAmount = static_cast<float>((-1.0 + 2.0 * (PitchBendValue + 8192) / 16383.0) * BendRange);
}

// Finds the parameter a number addresses: mode 0 through the controller map, 1 through the RPN
// map, 2 directly by index. When it returns false, index and value are unchanged.
bool TDSPPluginX::ResolveMidiTarget(int& index, float& value, float inValue, int number, int mode) {
  int p = -1;
  double scale = 0;
  switch (mode) {
    case 0:
      if (number < 0 || number >= CcMapSize) return false;
      p = CcMap[number];
      scale = 127;
      break;
    case 1:
      if (number < 0 || number >= RpnMapSize) return false;
      p = RpnMap[number];
      scale = 16383;
      break;
    case 2:
      if (number < 0 || number >= NumParams || number >= static_cast<int>(ParamsInfo.size())) return false;
      index = number;
      value = inValue;
      return true;
    default:
      return false;
  }
  if (p < 0 || p >= static_cast<int>(ParamsInfo.size())) return false;
  const TDSPPluginParamInfo& r = ParamsInfo[p];
  index = p;
  // Scales the input to the parameter's units and rounds to a whole number: controller value 64 on
  // a range of 0..10 gives 5.04, so 5. Mode 2 returns earlier with its value unscaled.
  value = static_cast<float>(RoundToInt(r.MinValue + (double(r.MaxValue) - r.MinValue) * inValue / scale));
  return true;
}

void TDSPPluginX::HandleMidiMessage(const TMidiMessage& m) {
  // The fields are read as signed 16-bit numbers, so 0xFFFF becomes -1 and pitch bend can go below
  // zero.
  const int type = static_cast<int16_t>(m.Type);
  const int number = static_cast<int16_t>(m.Number);
  const int value = static_cast<int16_t>(m.Value);
  switch (type) {
    case MidiTypes::Controller: {
      if (number < 0 || number >= CcMapSize) return;
      const int p = CcMap[number];
      if (p >= 0) {
        // A mapped parameter wins over the channel-mode meaning of its number.
        if (p < NumParams && ParamsInfo[p].MidiKind == MidiKinds::Controller) {
          // The factor is 1/127, so 127 gives 1.0 and 64 about 0.504.
          SetParamNormalized(p, static_cast<float>(value * 0.007874016));
          Notify(NotifyCodes::MidiParamChanged, p);
        }
        return;
      }
      switch (number) {
        case SustainCc:
          // By MIDI convention 64 and above means pedal down.
          SustainPedal(value >= 64);
          break;
        case AllSoundOffCc:
          AllSoundOff();
          break;
        case ResetControllersCc:
          ResetControllers();
          break;
        case AllNotesOffCc:
          ReleaseAllNotes();
          break;
        default:
          break;
      }
      return;
    }
    case MidiTypes::ProgramChange:
      if (ReadsPrograms() && number >= 0 && value >= 0 && value < NumPrograms) SetCurrentProgram(value);
      return;
    case MidiTypes::PitchBend:
      PitchBendValue = value;
      ApplyPitchBend();
      return;
    case MidiTypes::RpnWrite: {
      if (number < 0 || number >= RpnMapSize) return;
      const int p = RpnMap[number];
      if (p >= 0 && p < NumParams && ParamsInfo[p].MidiKind == MidiKinds::Rpn) {
        // RPN values have 14 bits, so 16383 is full scale.
        SetParamNormalized(p, static_cast<float>(value / 16383.0));
        Notify(NotifyCodes::MidiParamChanged, p);
      }
      return;
    }
    case MidiTypes::NrpnWrite:
      // The controls NRPN numbers address belong to graph sources; this instrument has none.
      if (number < 0 || number >= static_cast<int>(NrpnMap.size())) return;
      Notify(NotifyCodes::IoChanged);
      return;
    case MidiTypes::ParamChanged:
      if (number >= 0 && number < NumParams) ParameterChanged(number);
      return;
    case MidiTypes::NoteOff:
      if (Enabled) NoteOff(m);
      // A note-off restarts the idle count even while disabled; a note-on does so only when
      // enabled.
      IdleCounter = 0;
      return;
    case MidiTypes::NoteOn:
      if (!Enabled) return;
      IdleCounter = 0;
      if (value > 0) {
        NoteOn(m);
      } else {
        // A note-on with velocity 0 means note-off in MIDI. The message is const, so a copy is
        // rewritten and passed on.
        TMidiMessage off = m;
        off.Type = MidiTypes::NoteOff;
        off.Value = 0;
        NoteOff(off);
      }
      return;
    default:
      return;
  }
}
