/*
 * Links a contiguous block of registry parameters to the two step sequencers held by each synth
 * voice. Placement must come before the registry is built, since building it derives the reverse
 * table from index to role, declares the records and places their editor controls. From then on a
 * parameter change goes through the base synth, is looked up in that table and lands in the
 * voices.
 */
#include "synth/RivuvIdarArpSynth.h"

#include "dsp/filter/FilterTypes.h"
#include "dsp/osc/DSPWaveforms.h"
#include "fx/shaper/DSPShaperCatalogue.h"

namespace {

// Choice lists of the display kinds that the synth layers declare. The names
// are static data, so registering them once per process is enough.
struct TListRegistration {
  TListRegistration() {
    // Each shows what plays for a number, also past the end of its list.
    TDSPPluginX::RegisterDisplayList(DisplayKinds::Waveform,
                                     [](int i) -> const char* { return Waveforms::PlayedName(i); });
    TDSPPluginX::RegisterDisplayList(DisplayKinds::Shape,
                                     [](int i) -> const char* { return Shapes::PlayedShapeName(i); });
    TDSPPluginX::RegisterDisplayList(DisplayKinds::FilterType,
                                     [](int i) -> const char* { return PlayedFilterTypeName(i); });
    TDSPPluginX::RegisterDisplayList(DisplayKinds::SequencerMode,
                                     [](int i) -> const char* { return SequencerModes::PlayedModeName(i); });
    TDSPPluginX::RegisterDisplayList(DisplayKinds::SequencerUse,
                                     [](int i) -> const char* { return SeqValueUseName(i); });
  }
};

}  // namespace

TRivuvIdarArpSynth::TRivuvIdarArpSynth() {
  static const TListRegistration lists;
  // A std::array member starts with indeterminate values, so -1 marks roles as unplaced and the
  // mapping loops skip them.
  SeqParamIndex.fill(-1);
}

// With first = 200, role 0 gets index 200 and role 69, the second sequencer's power, gets 269.
void TRivuvIdarArpSynth::PlaceSeqParameters(int first) {
  for (int r = 0; r < SeqParams::RoleCount; ++r) SeqParamIndex[r] = static_cast<int16_t>(first + r);
  SeqMapped = true;
}

int TRivuvIdarArpSynth::SeqRoleOf(int index) const {
  if (index < 0 || index >= static_cast<int>(SeqRoleOfParam.size())) return -1;
  return SeqRoleOfParam[static_cast<size_t>(index)];
}

void TRivuvIdarArpSynth::CreateParamInfos() {
  TRivuvidarSynth::CreateParamInfos();
  MapSeqRoles();
  if (!SeqMapped) return;
  for (int r = 0; r < SeqParams::RoleCount; ++r) {
    const int index = SeqParamIndex[r];
    if (index < 0 || index >= static_cast<int>(ParamsInfo.size())) continue;
    SeqParams::Declare(ParamsInfo[static_cast<size_t>(index)], r);
  }
  PlaceSeqControls();
}

void TRivuvIdarArpSynth::MapParamRoles() {
  TRivuvidarSynth::MapParamRoles();
  MapSeqRoles();
}

void TRivuvIdarArpSynth::MapSeqRoles() {
  // Refilling with -1 drops entries of an earlier mapping; the max stops a negative count from
  // turning into a huge size.
  SeqRoleOfParam.assign(static_cast<size_t>(std::max(0, NumParams)), int16_t(-1));
  if (!SeqMapped) return;
  for (int r = 0; r < SeqParams::RoleCount; ++r) {
    const int index = SeqParamIndex[r];
    if (index < 0 || index >= static_cast<int>(ParamsInfo.size())) continue;
    SeqRoleOfParam[static_cast<size_t>(index)] = static_cast<int16_t>(r);
  }
}

void TRivuvIdarArpSynth::ParameterChanged(int index) {
  TRivuvidarSynth::ParameterChanged(index);
  if (!SeqMapped) return;
  const int role = SeqRoleOf(index);
  if (role >= 0) ApplySeqRole(role);
}

void TRivuvIdarArpSynth::ApplySeqRole(int role) {
  const float value = GetParamValue(SeqParamIndex[role]);
  const int n = SeqParams::SequencerOf(role);
  for (auto& voice : Voices) {
    // A voice of another type, or an empty pointer, casts to null and is passed over.
    auto* v = dynamic_cast<TDSPSynthVoice*>(voice.get());
    if (!v) continue;
    SeqParams::Apply(n == 0 ? v->Sequencer1 : v->Sequencer2, role, value);
  }
}
