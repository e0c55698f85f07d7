// The step-sequencer parameters: one table of 69 rows that both sequencers
// share, with the declaration of each row and the sequencer setting it drives.
#pragma once

#include <cstdint>
#include <string>

#include "dsp/DSPMath.h"
#include "plugin/DSPPluginParams.h"
#include "synth/voice/DSPSequencer.h"

namespace SeqParams {

constexpr int SequencerCount = 2;
constexpr int RolesPerSequencer = 69;
constexpr int RoleCount = SequencerCount * RolesPerSequencer;  // 138
constexpr int FirstStepRole = 37;
constexpr int ToPitchRole = 36;
// Where the instrument places role 0; role r sits at FirstIndex + r.
constexpr int FirstIndex = 200;
// Editor panels of the two sequencers, after the framework's two and the eight of the effects.
constexpr int FirstPanel = 10;

// Where a row's value goes.
enum class TTarget : uint8_t {
  Sequencer,  // a setter of the voice's sequencer
  ToPitch,    // the synth's sequencer-to-pitch depth
  Stored,     // kept in the program only
};

using TSetter = void (*)(TDSPSequencer& seq, float value, int intValue);

struct TRow {
  const char* Name1;  // sequencer 1
  const char* Name2;  // sequencer 2
  const char* Hint;
  int16_t Kind;
  int32_t Min, Max;
  int32_t Default1, Default2;
  float Step;
  TTarget Target;
  TSetter Set;
};

// Row of a sequencer-relative role 0 ... 68.
const TRow& Row(int localRole);
// Sequencer number (0 or 1) and sequencer-relative role of a role 0 ... 137.
inline int SequencerOf(int role) { return role / RolesPerSequencer; }
inline int LocalRole(int role) { return role % RolesPerSequencer; }
// The parameter name of a role 0 ... 137, with the step number for the step rows.
std::string Name(int role);
// Declares role 0 ... 137 into a registry record.
void Declare(TDSPPluginParamInfo& rec, int role);
// Hands the engineering value of a role to one sequencer; ToPitch and Stored rows do nothing here.
void Apply(TDSPSequencer& seq, int role, float value);
// The sequencer's depth to pitch from the engineering value of the ToPitch row.
inline float ToPitchDepth(float value) { return static_cast<float>(RoundToInt(value)) * 0.01f; }

}  // namespace SeqParams
