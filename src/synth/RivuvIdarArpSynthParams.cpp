/*
 * Describes both sequencers' parameters with one table whose rows hold names, range, defaults and
 * a setter. Roles number the first sequencer's parameters and then the second's, so each lookup
 * splits a role into a sequencer and a local role. Declaration reads a row to fill a registry
 * record, and application reads the same row to pass a value to a sequencer. The row order is
 * therefore the role numbering, and moving a row would shift registry indices and the page
 * controls that refer to roles by number.
 */
#include "synth/RivuvIdarArpSynthParams.h"

namespace DK = DisplayKinds;

namespace SeqParams {

namespace {

using T = TTarget;
using S = TDSPSequencer;

// Turns whole-number percent parameters into factors: the default gate length of 75 reaches the
// sequencer as 0.75, and a level of -200 as -2.
constexpr float Percent = 0.01f;
// The step-off gate runs over -200 ... 200 for -1 ... 1.
constexpr float StepOffGateScale = 0.005f;

// One row per sequencer-relative role. The step rows (37 ... 68) share the last row.
const TRow Rows[FirstStepRole + 1] = {
    {"Seq1", "Seq2", "Sequencer Power", DK::OnOff, 0, 1, 0, 0, 1, T::Sequencer,
     [](S& s, float v, int) { s.SetPower(v == 1.0f); }},
    {"Seq1Steps", "Seq2Steps", "Number of stages for sequencer", DK::Number, 1, 32, 8, 8, 1, T::Sequencer,
     [](S& s, float, int i) { s.SetStepCount(i); }},
    // clang-format off
    {"Seq1Len", "Seq2Len", "Length of step in ticks. 30 = sixteenth, 90 = 3 sixteenths", DK::Number, 0, 1024, 30, 30, 0.1f,
     T::Sequencer, [](S& s, float v, int) { s.SetBaseLength(v); }},
    // clang-format on
    {"Seq1LenF", "Seq2LenF", "Length of step item.", DK::Normalised, 1, 100, 75, 75, 1, T::Sequencer,
     [](S& s, float, int i) { s.SetGateFraction(i * Percent); }},
    {"Seq1Swing", "Seq2Swing", "Swing", DK::Normalised, 1, 99, 50, 50, 1, T::Sequencer,
     [](S& s, float, int i) { s.SetSwing(i * Percent); }},
    {"Seq1Gate", "Seq2Gate", "Level when gate is on.", DK::Bipolar, -200, 200, 100, 100, 1, T::Sequencer,
     [](S& s, float, int i) { s.SetOnLevel(i * Percent); }},
    // clang-format off
    {"Seq1GateOff", "Seq2GateOff", "Level when gate is off.  Normally 0.", DK::Bipolar, -200, 200, 0, 0, 1, T::Sequencer,
     [](S& s, float, int i) { s.SetOffLevel(i * Percent); }},
    {"Seq1Mode", "Seq2Mode", "Mode", DK::SequencerMode, 0, 128, 0, 0, 1, T::Sequencer, [](S& s, float, int i) { s.SetMode(i); }},
    // clang-format on
    {"Seq1Oct", "Seq2Oct", "Octave Range", DK::Number, 0, 6, 0, 0, 1, T::Sequencer,
     [](S& s, float, int i) { s.SetOctaveRange(i); }},
    {"Seq1Glide", "Seq2Glide", "Glide Factor", DK::Normalised, 0, 100, 0, 0, 1, T::Sequencer,
     [](S& s, float, int i) { s.SetGlideFactor(i * Percent); }},
    {"Seq1RstNew", "Seq2RstNew", "Reset 4 new note", DK::OnOff, 0, 1, 1, 1, 1, T::Sequencer,
     [](S& s, float v, int) { s.SetResetOnNewNote(v >= 0.5f); }},
    {"Sq1PtchM", "Sq1PtchM", "How to use the level", DK::SequencerUse, 0, 3, 0, 0, 1, T::Sequencer,
     [](S& s, float, int i) { s.SetPitchUse(i); }},
    {"Sq1LevlM", "Sq1LevlM", "How level is used", DK::SequencerUse, 0, 3, 0, 0, 1, T::Sequencer,
     [](S& s, float, int i) { s.SetLevelUse(i); }},
    {"Sq1GateAmt", "Sq1GateAmt", "Gate to master gain", DK::Bipolar, -200, 200, 100, 100, 1, T::Sequencer,
     [](S& s, float, int i) { s.SetGateAmount(i * Percent); }},
    {"Sq1LvlAmt", "Sq1LvlAmt", "Level to master gain", DK::Bipolar, -200, 200, 100, 100, 1, T::Sequencer,
     [](S& s, float, int i) { s.SetLevelAmount(i * Percent); }},
    {"Seq1StpOffGate", "Seq2StpOffGate", "Gate when whole step is off", DK::Bipolar, -200, 200, 0, 0, 1, T::Sequencer,
     [](S& s, float v, int) { s.SetStepOffGate(v * StepOffGateScale); }},
    {"Seq1Dly", "Seq2Dly", "Start delay", DK::Number, 0, 16383, 0, 0, 1, T::Sequencer,
     [](S& s, float, int i) { s.SetStartDelay(i); }},
    {"Seq1Atk", "Seq2Atk", "Attack", DK::Number, 0, 16383, 0, 0, 1, T::Sequencer,
     [](S& s, float, int i) { s.SetAttack(i); }},
    {"Seq1Space", "Seq2Space", "Space", DK::Number, 0, 16383, 0, 0, 1, T::Sequencer,
     [](S& s, float, int i) { s.SetSpace(i); }},
    {"Seq1SpaceRandom", "Seq2SpaceRandom", "Random spacing", DK::OnOff, 0, 1, 0, 0, 1, T::Sequencer,
     [](S& s, float v, int) { s.SetRandomSpacing(v == 1.0f); }},
    {"Seq1Rtrg", "Seq2Rtrg", "", DK::OnOff, 0, 1, 0, 0, 1, T::Sequencer,
     [](S& s, float v, int) { s.SetRetrigger(v == 1.0f); }},
    {"Seq1Cycles", "Seq2Cycles", "", DK::Number, 0, 2048, 0, 0, 1, T::Sequencer,
     [](S& s, float, int i) { s.SetCycleLimit(i); }},
    {"Seq1Unit", "Seq2Unit", "", DK::LengthUnit, 0, 1, 1, 1, 1, T::Sequencer,
     [](S& s, float, int i) { s.SetLengthUnit(i == 0 ? TSeqLengthUnit::Milliseconds : TSeqLengthUnit::Ticks); }},
    {"Seq1Peak", "Seq2Peak", "Peak Length", DK::Number, 0, 16383, 0, 0, 1, T::Sequencer,
     [](S& s, float, int i) { s.SetPeak(i); }},
    {"Seq1Rls", "Seq2Rls", "Release", DK::Number, 0, 16383, 0, 0, 1, T::Sequencer,
     [](S& s, float, int i) { s.SetRelease(i); }},
    {"Seq1EnvType", "Seq2EnvType", "Apply volume logarithmically", DK::ResponseCurve, 0, 255, 1, 1, 1, T::Sequencer,
     [](S& s, float, int i) { s.SetEnvelopeCurve(i); }},
    {"Seq1GtEnvAmt", "Seq2GtEnvAmt", "", DK::Hundredths, -400, 400, 0, 100, 1, T::Sequencer,
     [](S& s, float, int i) { s.SetGateEnvAmount(i * Percent); }},
    {"Seq1GtEnvBase", "Seq2GtEnvBase", "", DK::Hundredths, -200, 200, 100, 100, 1, T::Sequencer,
     [](S& s, float, int i) { s.SetGateEnvBase(i * Percent); }},
    {"Seq1LvlEAmt", "Seq2LvlEAmt", "", DK::Hundredths, -400, 400, 0, 0, 1, T::Sequencer,
     [](S& s, float, int i) { s.SetLevelEnvAmount(i * Percent); }},
    {"Seq1LvlEBase", "Seq2LvlEBase", "", DK::Hundredths, -200, 200, 100, 100, 1, T::Sequencer,
     [](S& s, float, int i) { s.SetLevelEnvBase(i * Percent); }},
    {"Seq1PtchEAmt", "Seq2PtchEAmt", "", DK::Hundredths, -400, 400, 0, 0, 1, T::Sequencer,
     [](S& s, float, int i) { s.SetPitchEnvAmount(i * Percent); }},
    {"Seq1PtchEBase", "Seq2PtchEBase", "", DK::Hundredths, -200, 200, 100, 100, 1, T::Sequencer,
     [](S& s, float, int i) { s.SetPitchEnvBase(i * Percent); }},
    {"Seq1StepAtk", "Seq2StepAtk", "", DK::Bipolar, -1000, 1000, 0, 0, 1, T::Stored, nullptr},
    {"Seq1StepDcy", "Seq2StepDcy", "", DK::Bipolar, -1000, 1000, 0, 0, 1, T::Stored, nullptr},
    // clang-format off
    {"Seq1StepEnvType", "Seq2StepEnvType", "Apply volume logarithmically", DK::ResponseCurve, 0, 255, 0, 0, 1, T::Stored, nullptr},
    {"Seq1StepEnvMode", "Seq2StepEnvMode", "", DK::Number, 0, 255, 0, 0, 1, T::Stored, nullptr},
    {"Seq1ToPitch", "Seq2ToPitch", "", DK::Hundredths, -200, 200, 0, 0, 1, T::ToPitch, nullptr},
    {"Seq1Step", "Seq2Step", "0 is off and 128 ties. For pitch root is taken from 64, for mod 64 is 0.", DK::OffTie, -64,
     64, 0, 0, 1, T::Sequencer, nullptr},
    // clang-format on
};

}  // namespace

// Local roles from 37 up all resolve to the last row, so local role 68, the final step, reads
// Rows[37] instead of running past the array. There is no lower bound check: a negative role would
// index before the table.
const TRow& Row(int localRole) { return Rows[localRole < FirstStepRole ? localRole : FirstStepRole]; }

// Builds the registry name from the row's text for the sequencer concerned. Step parameters share
// one text, so a number counted from 1 is added: role 106 is local role 37 of the second sequencer
// and becomes "Seq2Step1", while local role 68 ends in 32.
std::string Name(int role) {
  const int local = LocalRole(role);
  const TRow& r = Row(local);
  std::string name = SequencerOf(role) == 0 ? r.Name1 : r.Name2;
  if (local >= FirstStepRole) name += std::to_string(local - FirstStepRole + 1);
  return name;
}

// Fills one registry record from the role's row. The two sequencers have separate defaults because
// they can differ: local role 26 starts at 0 in the first and at 100 in the second.
void Declare(TDSPPluginParamInfo& rec, int role) {
  const TRow& r = Row(LocalRole(role));
  const int def = SequencerOf(role) == 0 ? r.Default1 : r.Default2;
  // The maximum is passed before the minimum, the reverse of the order in a row. The row's step
  // goes along too, which gives the step length increments of 0.1 where the other parameters move
  // by 1.
  RegisterParamStep(r.Kind, rec, Name(role), r.Hint, r.Max, r.Min, def, 0, r.Step);
}

// Hands one value to one sequencer. The caller picks the sequencer that matches the role, because
// here only the local role counts and a role of the other sequencer would be applied just the
// same.
void Apply(TDSPSequencer& seq, int role, float value) {
  const int local = LocalRole(role);
  // Setters receive both the raw and the rounded value, and each row uses the one it needs: a step
  // length of 30.4 keeps its fraction, whereas a step count takes the integer.
  const int i = RoundToInt(value);
  // Steps are handled before the table is consulted, since their shared row has no setter and
  // could not tell which step is meant. Local role 40 sets step 3, counted from 0.
  if (local >= FirstStepRole) {
    seq.SetStepValue(local - FirstStepRole, i);
    return;
  }
  const TRow& r = Row(local);
  // Rows with a target of Stored or ToPitch carry a null setter, so a change to them does nothing
  // to the sequencer here. Testing the setter as well keeps a Sequencer row without one, such as
  // the shared step row, from being called through null.
  if (r.Target == TTarget::Sequencer && r.Set) r.Set(seq, value, i);
}

}  // namespace SeqParams
