// The voice-architecture parameters as data: one row per synth role with its
// declaration, the instrument's registry index and the control value it drives;
// and the conversions that amount and time parameters share.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "plugin/DSPPluginParams.h"

// Editor panels in creation order: the framework's body and title panel,
// the eight of the effects, the two sequencers, then the synth's own.
namespace SynthPanels {
enum : int {
  Master = 12,
  Env1,
  Env2,
  Lfo1,
  Lfo2,
  Lfo3,
  Osc1,
  PMod,
  AMod,
  PitchAttack,
  PitchRelease,
  FiltersPage,
  VModPage,
};
constexpr int PanelCount = VModPage + 1;
}  // namespace SynthPanels

namespace SynthParams {

constexpr int RoleCount = 167;
constexpr int ModSlotCount = 22;
constexpr int ModOnRole = 100;
constexpr int FirstModSlotRole = 101;
constexpr int VoicesRole = 4;
constexpr int FilterRoleStride = 20;
constexpr int Filter1ChannelRole = 43;
constexpr int ShaperChannelRole = 83;
constexpr int FirstShapingRole = 76;
constexpr int MinTimecents = -13160;
constexpr int MaxTimecents = 12000;

// Display kinds this layer formats itself.
constexpr int ModSourceKind = DisplayKinds::ModSource;
constexpr int ModDestinationKind = DisplayKinds::ModDestination;

// The gain law of every amount parameter: raw / 1000 on a 60 dB taper, sign kept.
float GainTaper(float x);
int MsToTimecents(double ms);
float TimecentsToMs(float timecents);
int TimecentsToWholeMs(float timecents);

// Sections the instrument maps as a whole.
enum class TSection : uint8_t {
  Master,
  Envelope1,
  Envelope2,
  Filter1,
  Filter2,
  Lfo1,
  Lfo2,
  Lfo3,
  Shaping,
  ModMatrix,
  Count
};

// What a role's handler does with its value. Unit is the envelope, filter or
// LFO (0-based), Side the filter side (0 left, 1 right), Slot the envelope or
// LFO an amount belongs to (0-based).
enum class TAction : uint8_t {
  MasterGain,
  MasterTune,
  Legato,
  VoiceCount,
  GlideTime,
  BendRange,
  PitchModMode,
  EnvAttack,
  EnvDecay,
  EnvSustain,
  EnvRelease,
  AmpEnv,
  EnvCurve,
  EnvScaleBy,
  EnvScaleTo,
  EnvDelay,
  FilterOn,
  FilterType,
  Cutoff,
  Resonance,
  Bandwidth,
  CutoffEnv,
  CutoffLfo,
  FilterChannelMode,
  LfoFrequency,
  LfoWaveform,
  LfoAmp,
  LfoReset,
  LfoDelay,
  LfoAttack,
  LfoHold,
  LfoRelease,
  LfoCycles,
  ShapeOn,
  ShapeAmount,
  ShapeType,
  ShapeRoute,
  ShaperChannelMode,
  ModOn,
  ModSlot,  // the slots are read at every control tick
};

struct TRow {
  std::string Name;
  const char* Hint = "";
  int16_t Index = -1;  // the registry index this instrument gives the role
  int16_t Kind = DisplayKinds::Number;
  int32_t Min = 0, Max = 1, Default = 0;
  TSection Section = TSection::Master;
  TAction Action = TAction::ModSlot;
  int8_t Unit = 0;
  int8_t Side = 0;
  int8_t Slot = 0;
};

const TRow& Row(int role);
void Declare(TDSPPluginParamInfo& rec, int role);
// The first role of a filter's own handlers, and the last one before its channel mode.
inline int FilterFirstRole(int filter) { return 24 + filter * FilterRoleStride; }
inline int FilterLastRole(int filter) { return 42 + filter * FilterRoleStride; }
// Every role unmapped, as a layer starts.
inline std::array<int16_t, RoleCount> UnmappedRoles() {
  std::array<int16_t, RoleCount> a;
  a.fill(-1);
  return a;
}
// "LR", "Left" or "" for the channel-mode parameters.
const char* ChannelModeName(int mode);

}  // namespace SynthParams
