#include "synth/RivuvIdarArpSynthParams.h"

namespace SeqParams {

namespace {

using T = TTarget;
using S = TDSPSequencer;

constexpr float Percent = 0.01f;
// The step-off gate runs over -200 ... 200 for -1 ... 1.
constexpr float StepOffGateScale = 0.005f;

// One row per sequencer-relative role. The step rows (37 ... 68) share the last row.
const TRow Rows[FirstStepRole + 1] = {
    {"Seq1", "Seq2", "Sequencer Power", 11, 0, 1, 0, 0, 1, T::Sequencer,
     [](S& s, float v, int) { s.SetPower(v == 1.0f); }},
    {"Seq1Steps", "Seq2Steps", "Number of stages for sequencer", 8, 1, 32, 8, 8, 1, T::Sequencer,
     [](S& s, float, int i) { s.SetStepCount(i); }},
    {"Seq1Len", "Seq2Len", "Length of step in ticks. 30 = sixteenth, 90 = 3 sixteenths", 8, 0, 1024, 30, 30, 0.1f,
     T::Sequencer, [](S& s, float v, int) { s.SetBaseLength(v); }},
    {"Seq1LenF", "Seq2LenF", "Length of step item.", 59, 1, 100, 75, 75, 1, T::Sequencer,
     [](S& s, float, int i) { s.SetGateFraction(i * Percent); }},
    {"Seq1Swing", "Seq2Swing", "Swing", 59, 1, 99, 50, 50, 1, T::Sequencer,
     [](S& s, float, int i) { s.SetSwing(i * Percent); }},
    {"Seq1Gate", "Seq2Gate", "Level when gate is on.", 60, -200, 200, 100, 100, 1, T::Sequencer,
     [](S& s, float, int i) { s.SetOnLevel(i * Percent); }},
    {"Seq1GateOff", "Seq2GateOff", "Level when gate is off.  Normally 0.", 60, -200, 200, 0, 0, 1, T::Sequencer,
     [](S& s, float, int i) { s.SetOffLevel(i * Percent); }},
    {"Seq1Mode", "Seq2Mode", "Mode", 62, 0, 128, 0, 0, 1, T::Sequencer, [](S& s, float, int i) { s.SetMode(i); }},
    {"Seq1Oct", "Seq2Oct", "Octave Range", 8, 0, 6, 0, 0, 1, T::Sequencer,
     [](S& s, float, int i) { s.SetOctaveRange(i); }},
    {"Seq1Glide", "Seq2Glide", "Glide Factor", 59, 0, 100, 0, 0, 1, T::Sequencer,
     [](S& s, float, int i) { s.SetGlideFactor(i * Percent); }},
    {"Seq1RstNew", "Seq2RstNew", "Reset 4 new note", 11, 0, 1, 1, 1, 1, T::Sequencer,
     [](S& s, float v, int) { s.SetResetOnNewNote(v >= 0.5f); }},
    {"Sq1PtchM", "Sq1PtchM", "How to use the level", 64, 0, 3, 0, 0, 1, T::Sequencer,
     [](S& s, float, int i) { s.SetPitchUse(i); }},
    {"Sq1LevlM", "Sq1LevlM", "How level is used", 64, 0, 3, 0, 0, 1, T::Sequencer,
     [](S& s, float, int i) { s.SetLevelUse(i); }},
    {"Sq1GateAmt", "Sq1GateAmt", "Gate to master gain", 60, -200, 200, 100, 100, 1, T::Sequencer,
     [](S& s, float, int i) { s.SetGateAmount(i * Percent); }},
    {"Sq1LvlAmt", "Sq1LvlAmt", "Level to master gain", 60, -200, 200, 100, 100, 1, T::Sequencer,
     [](S& s, float, int i) { s.SetLevelAmount(i * Percent); }},
    {"Seq1StpOffGate", "Seq2StpOffGate", "Gate when whole step is off", 60, -200, 200, 0, 0, 1, T::Sequencer,
     [](S& s, float v, int) { s.SetStepOffGate(v * StepOffGateScale); }},
    {"Seq1Dly", "Seq2Dly", "Start delay", 8, 0, 16383, 0, 0, 1, T::Sequencer,
     [](S& s, float, int i) { s.SetStartDelay(i); }},
    {"Seq1Atk", "Seq2Atk", "Attack", 8, 0, 16383, 0, 0, 1, T::Sequencer,
     [](S& s, float, int i) { s.SetAttack(i); }},
    {"Seq1Space", "Seq2Space", "Space", 8, 0, 16383, 0, 0, 1, T::Sequencer,
     [](S& s, float, int i) { s.SetSpace(i); }},
    {"Seq1SpaceRandom", "Seq2SpaceRandom", "Random spacing", 11, 0, 1, 0, 0, 1, T::Sequencer,
     [](S& s, float v, int) { s.SetRandomSpacing(v == 1.0f); }},
    {"Seq1Rtrg", "Seq2Rtrg", "", 11, 0, 1, 0, 0, 1, T::Sequencer,
     [](S& s, float v, int) { s.SetRetrigger(v == 1.0f); }},
    {"Seq1Cycles", "Seq2Cycles", "", 8, 0, 2048, 0, 0, 1, T::Sequencer,
     [](S& s, float, int i) { s.SetCycleLimit(i); }},
    {"Seq1Unit", "Seq2Unit", "", 16, 0, 1, 1, 1, 1, T::Sequencer,
     [](S& s, float, int i) { s.SetLengthUnit(i == 0 ? TSeqLengthUnit::Milliseconds : TSeqLengthUnit::Ticks); }},
    {"Seq1Peak", "Seq2Peak", "Peak Length", 8, 0, 16383, 0, 0, 1, T::Sequencer,
     [](S& s, float, int i) { s.SetPeak(i); }},
    {"Seq1Rls", "Seq2Rls", "Release", 8, 0, 16383, 0, 0, 1, T::Sequencer,
     [](S& s, float, int i) { s.SetRelease(i); }},
    {"Seq1EnvType", "Seq2EnvType", "Apply volume logarithmically", 73, 0, 255, 1, 1, 1, T::Sequencer,
     [](S& s, float, int i) { s.SetEnvelopeCurve(i); }},
    {"Seq1GtEnvAmt", "Seq2GtEnvAmt", "", 46, -400, 400, 0, 100, 1, T::Sequencer,
     [](S& s, float, int i) { s.SetGateEnvAmount(i * Percent); }},
    {"Seq1GtEnvBase", "Seq2GtEnvBase", "", 46, -200, 200, 100, 100, 1, T::Sequencer,
     [](S& s, float, int i) { s.SetGateEnvBase(i * Percent); }},
    {"Seq1LvlEAmt", "Seq2LvlEAmt", "", 46, -400, 400, 0, 0, 1, T::Sequencer,
     [](S& s, float, int i) { s.SetLevelEnvAmount(i * Percent); }},
    {"Seq1LvlEBase", "Seq2LvlEBase", "", 46, -200, 200, 100, 100, 1, T::Sequencer,
     [](S& s, float, int i) { s.SetLevelEnvBase(i * Percent); }},
    {"Seq1PtchEAmt", "Seq2PtchEAmt", "", 46, -400, 400, 0, 0, 1, T::Sequencer,
     [](S& s, float, int i) { s.SetPitchEnvAmount(i * Percent); }},
    {"Seq1PtchEBase", "Seq2PtchEBase", "", 46, -200, 200, 100, 100, 1, T::Sequencer,
     [](S& s, float, int i) { s.SetPitchEnvBase(i * Percent); }},
    {"Seq1StepAtk", "Seq2StepAtk", "", 60, -1000, 1000, 0, 0, 1, T::Stored, nullptr},
    {"Seq1StepDcy", "Seq2StepDcy", "", 60, -1000, 1000, 0, 0, 1, T::Stored, nullptr},
    {"Seq1StepEnvType", "Seq2StepEnvType", "Apply volume logarithmically", 73, 0, 255, 0, 0, 1, T::Stored, nullptr},
    {"Seq1StepEnvMode", "Seq2StepEnvMode", "", 8, 0, 255, 0, 0, 1, T::Stored, nullptr},
    {"Seq1ToPitch", "Seq2ToPitch", "", 46, -200, 200, 0, 0, 1, T::ToPitch, nullptr},
    {"Seq1Step", "Seq2Step", "0 is off and 128 ties. For pitch root is taken from 64, for mod 64 is 0.", 63, -64,
     64, 0, 0, 1, T::Sequencer, nullptr},
};

}  // namespace

const TRow& Row(int localRole) {
  return Rows[localRole < FirstStepRole ? localRole : FirstStepRole];
}

std::string Name(int role) {
  const int local = LocalRole(role);
  const TRow& r = Row(local);
  std::string name = SequencerOf(role) == 0 ? r.Name1 : r.Name2;
  if (local >= FirstStepRole) name += std::to_string(local - FirstStepRole + 1);
  return name;
}

void Declare(TDSPPluginParamInfo& rec, int role) {
  const TRow& r = Row(LocalRole(role));
  const int def = SequencerOf(role) == 0 ? r.Default1 : r.Default2;
  RegisterParamStep(r.Kind, rec, Name(role), r.Hint, r.Max, r.Min, def, 0, r.Step);
}

void Apply(TDSPSequencer& seq, int role, float value) {
  const int local = LocalRole(role);
  const int i = RoundToInt(value);
  if (local >= FirstStepRole) {
    seq.SetStepValue(local - FirstStepRole, i);
    return;
  }
  const TRow& r = Row(local);
  if (r.Target == TTarget::Sequencer && r.Set) r.Set(seq, value, i);
}

}  // namespace SeqParams
