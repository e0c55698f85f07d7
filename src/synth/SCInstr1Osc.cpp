/*
 * Describes the oscillator parameters as table rows and turns each changed value into synth state.
 * Declaration walks the rows into the registry; a change finds its row by registry index and
 * switches on the row's action. Some actions write into the voices that exist at that moment,
 * while others only store a number in a member. The scale rows sit in a second table, which this
 * class leaves to a derived class to declare and apply. Pitch times are held in samples, so a rate
 * change runs their rows again.
 */
#include "synth/SCInstr1Osc.h"

#include "dsp/DSPMath.h"

namespace DK = DisplayKinds;

namespace OscParams {

namespace {

using A = TAction;

const char* const TuneHint = "Number of semi-tones by which to adjust the pitch .";
const char* const PitchLfoHint = "Modulate pitch with LFO";
const char* const PitchEnvHint = "Pitch to Envelope - Midi note pitch will arrive at sustain";
const char* const AmpLfoHint = "Amount of LFO to modulate amplitude with.";
const char* const OscEnvHint = "Oscillator amplitude to envelope level";
// Pitch attack and release times default to 100 ms, stored in timecents.
const int PitchTimeDefault = SynthParams::MsToTimecents(100);

// The three parameters the registry flags, and the three pitch offsets that step by tenths.
constexpr uint8_t Flagged = 1;
constexpr float Tenth = 0.1f;

// Min comes before Max in a row. Slot counts from zero, so the LFO3 rows carry slot 2; it stays 0
// where the action has no choice to make.
const TRow Design[] = {
    // clang-format off
    {25, "OSC1 Amount", "Oscillator output amplitude - scales to between 0 and 2 .", DK::GainTaper, -1502, 1502, 1000, Flagged,
     1, A::Amount, 0},
    // clang-format on
    {26, "OSC1 Pan", "Oscillator Panning", DK::Balance127, 0, 127, 64, Flagged, 1, A::Pan, 0},
    {27, "OSC1 Waveform", "Selects which waveform to generate.", DK::Waveform, 0, 127, 6, Flagged, 1, A::Waveform, 0},
    {28, "OSC1 Tune", TuneHint, DK::Semitones, -36, 36, 0, 0, 1, A::Tuning, 0},
    {29, "OSC1 Finetune", "Finetune in cents . ( A cent is 1 hundredth of a semi-tone )", DK::Cents, -100, 100, 0, 0, 1,
     A::Tuning, 0},
    {30, "Osc1 Tune Diatonic",
     "To tune diatonically , the key signature you want must be active in the song . Use this for instruments that "
     "can stay in key .",
     DK::OnOff, 0, 1, 0, 0, 1, A::Tuning, 0},
    {68, "OSC1 PITCH->LFO1", PitchLfoHint, DK::GainTaper, -1502, 1502, 0, 0, 1, A::PitchLfo, 0},
    {69, "OSC1 PITCH->LFO2", PitchLfoHint, DK::GainTaper, -1502, 1502, 0, 0, 1, A::PitchLfo, 1},
    {70, "OSC1 PITCH->LFO3", PitchLfoHint, DK::GainTaper, -1502, 1502, 0, 0, 1, A::PitchLfo, 2},
    {71, "OSC1 PITCH->ENV1", PitchEnvHint, DK::Normalised, 0, 200, 0, 0, 1, A::PitchEnv, 0},
    {72, "OSC1 PITCH->ENV2", PitchEnvHint, DK::Normalised, 0, 200, 0, 0, 1, A::PitchEnv, 1},
    // clang-format off
    {73, "OSC1.PATT START", "Pitch adjustment at start of note .", DK::Semitones, -36, 36, 0, 0, Tenth, A::AttackStart, 0},
    {74, "OSC1.PATT END", "Pitch Adjustment at end of pitch attack", DK::Semitones, -36, 36, 0, 0, Tenth, A::AttackEnd, 0},
    {75, "OSC1.PATT TIME", "Length of Pitch Attack in milliseconds", DK::TimeRatio, SynthParams::MinTimecents,
     SynthParams::MaxTimecents, PitchTimeDefault, 0, 1, A::AttackTime, 0},
    {76, "OSC1.PREL END", "Adjust pitch by this amount at note release.", DK::Semitones, -36, 36, 0, 0, Tenth, A::ReleaseEnd,
     0},
    // clang-format on
    {77, "OSC1.PREL TIME", "Length of Pitch Release in milliseconds", DK::TimeRatio, SynthParams::MinTimecents,
     SynthParams::MaxTimecents, PitchTimeDefault, 0, 1, A::ReleaseTime, 0},
    {78, "OSC1.AMP->LFO1", AmpLfoHint, DK::GainTaper, -1502, 1502, 0, 0, 1, A::AmpLfo, 0},
    {79, "OSC1.AMP->LFO2", AmpLfoHint, DK::GainTaper, -1502, 1502, 0, 0, 1, A::AmpLfo, 1},
    {80, "OSC1.AMP->LFO3", AmpLfoHint, DK::GainTaper, -1502, 1502, 0, 0, 1, A::AmpLfo, 2},
    {81, "OSC1->ENV1", OscEnvHint, DK::GainTaper, -1502, 1502, 1000, 0, 1, A::OscEnv, 0},
    {82, "OSC1->ENV2", OscEnvHint, DK::GainTaper, -1502, 1502, 0, 0, 1, A::OscEnv, 1},
};

// Indices 92 and 93 lie beyond the 83 parameters this design asks for, so these rows need the
// larger registry of a derived class.
const TRow Scale[] = {
    {ScaleTuneParam, "Osc1ScaleTune", "Scaletune in cents", DK::Number, -1200, 1200, 100, 0, 1, A::ScaleTune, 0},
    {RootKeyParam, "Osc1RootKey", "Osc1 Root Key", DK::Number, 0, 127, 64, 0, 1, A::RootKey, 0},
};

}  // namespace

const TRow* DesignRows() { return Design; }
int DesignRowCount() { return static_cast<int>(std::size(Design)); }
const TRow* ScaleRows() { return Scale; }
int ScaleRowCount() { return static_cast<int>(std::size(Scale)); }

// Searches both tables, because the indices have gaps (30 is followed by 68) and cannot serve as
// subscripts. Null is an ordinary result: it means the parameter is not an oscillator row.
const TRow* RowAt(int index) {
  for (const TRow& r : Design)
    if (r.Index == index) return &r;
  for (const TRow& r : Scale)
    if (r.Index == index) return &r;
  return nullptr;
}

}  // namespace OscParams

namespace {
// Gain rows count in thousandths: the default amount of 1000 enters the taper as 1.0.
constexpr float Milli = 0.001f;
constexpr float Percent = 0.01f;
constexpr float PanScale = 0.007874016f;  // 1/127
constexpr float PitchEnvScale = 0.3f;
}  // namespace

TSCInstr1Osc::TSCInstr1Osc() {
  // Covers indices 0 to 82, the last design row. A derived constructor runs later and may set
  // another count.
  SetParamCount(DesignParamCount);
  HostEffectName = "RUZodez1";
  Description =
      "Subtractive Synthesis using one Oscillator , 2 Filters , Wave Shaping ,Pitch Glide and two Envelopes . "
      "Modulation and routing options are included . ";
  DesignVoiceLimit = DesignVoices;
}

// A row whose index falls outside ParamsInfo is skipped, so a smaller registry gets fewer
// parameters instead of a write past its end.
void TSCInstr1Osc::DeclareOscRows(const OscParams::TRow* rows, int count) {
  for (int i = 0; i < count; ++i) {
    const OscParams::TRow& r = rows[i];
    if (r.Index >= static_cast<int>(ParamsInfo.size())) continue;
    // The registry call takes Max before Min, the reverse of the row's field order.
    RegisterParamStep(r.Kind, ParamsInfo[static_cast<size_t>(r.Index)], r.Name, r.Hint, r.Max, r.Min, r.Default, r.Flag,
                      r.Step);
  }
}

// Controls are placed once the design rows are declared; rows that a derived class adds after this
// call come later than the placement.
void TSCInstr1Osc::DeclareOscillatorParameters() {
  TRivuvIdarXSPSynth::DeclareOscillatorParameters();
  DeclareOscRows(OscParams::DesignRows(), OscParams::DesignRowCount());
  PlaceOscillatorControls();
}

// Runs for every changed parameter, so an index without an oscillator row goes no further than the
// base handler.
void TSCInstr1Osc::OscillatorParameterChanged(int index) {
  TRivuvIdarXSPSynth::OscillatorParameterChanged(index);
  const OscParams::TRow* row = OscParams::RowAt(index);
  // The scale rows belong to the instrument, which handles them itself.
  if (row && row->Action != OscParams::TAction::ScaleTune && row->Action != OscParams::TAction::RootKey)
    ApplyOscRow(*row);
}

// Reads the current value from the registry instead of taking it as an argument, so the same call
// serves a changed parameter and a re-run after a rate change.
void TSCInstr1Osc::ApplyOscRow(const OscParams::TRow& row) {
  using OscParams::TAction;
  using SynthParams::GainTaper;
  const float value = GetParamValue(row.Index);
  // Whole-number parameters use the rounded n; gains and the pitch offsets, which step by tenths,
  // keep their fraction in value.
  const int n = RoundToInt(value);
  // Without rate info the pitch lengths come out as 0 samples, until RateChanged runs their rows
  // again.
  const float samplesPerMs = RateInfo ? static_cast<float>(RateInfo->SamplesPerMs) : 0.0f;
  const int k = row.Slot;
  switch (row.Action) {
    case TAction::Amount:
      OscAmount = GainTaper(value * Milli);
      // With no voices built yet, only the OscAmount member takes the gain.
      ForEachOscVoice([this](TDSPSynthVoice1& v) { v.Oscillator.SetAmplitude(OscAmount); });
      break;
    case TAction::Pan:
      // Maps 0 to 127 onto 0 to 1; the default 64 gives about 0.504.
      OscPan = n * PanScale;
      break;
    case TAction::Waveform:
      ForEachOscVoice([n](TDSPSynthVoice1& v) { v.Oscillator.SetWaveform(static_cast<float>(n)); });
      break;
    case TAction::Tuning:
      UpdateTuning();
      break;
    case TAction::PitchLfo:
      PitchLfo[k] = GainTaper(value * Milli);
      break;
    // Slot 0 is envelope 1, slot 1 envelope 2. The row's range of 0 to 200 becomes 0 to 60.
    case TAction::PitchEnv:
      (k == 0 ? PitchEnv1 : PitchEnv2) = n * PitchEnvScale;
      break;
    case TAction::AttackStart:
      AttackPitchStart = value;
      break;
    case TAction::AttackEnd:
      AttackPitchEnd = value;
      break;
    case TAction::AttackTime:
      // Timecents become whole milliseconds, then samples: 100 ms at 48 samples per ms gives a
      // length of 4800 and a step of 1/4800.
      AttackPitchLength = static_cast<float>(SynthParams::TimecentsToWholeMs(static_cast<float>(n))) * samplesPerMs;
      AttackPitchStep = Reciprocal(AttackPitchLength);
      break;
    case TAction::ReleaseEnd:
      ReleasePitchEnd = value;
      break;
    case TAction::ReleaseTime:
      ReleasePitchLength = static_cast<float>(SynthParams::TimecentsToWholeMs(static_cast<float>(n))) * samplesPerMs;
      ReleasePitchStep = Reciprocal(ReleasePitchLength);
      break;
    case TAction::AmpLfo:
      AmpLfo[k] = GainTaper(value * Milli);
      break;
    case TAction::OscEnv:
      (k == 0 ? OscEnv1 : OscEnv2) = GainTaper(value * Milli);
      break;
    // This case and RootKey are reached only by a direct call, since OscillatorParameterChanged
    // filters them out. A setting of 100 cents becomes 1.0.
    case TAction::ScaleTune:
      ScaleTune = value * Percent;
      break;
    case TAction::RootKey:
      RootKey = value;
      break;
  }
}

// Any of the three tuning rows refreshes everything together. Tune -12 with finetune 50 gives a
// transpose of -12 and a fine offset of 0.5.
void TSCInstr1Osc::UpdateTuning() {
  const float transpose = static_cast<float>(GetParamInt(OscParams::TuneParam));
  const float fine = GetParamInt(OscParams::FinetuneParam) * Percent;
  ForEachOscVoice([&](TDSPSynthVoice1& v) {
    v.Tuning.SetTranspose(transpose);
    v.Tuning.SetFineOffset(fine);
    v.Tuning.SetKeySignature(KeySignature);
    // The design always tunes chromatically; the diatonic switch only re-runs this update.
    v.Tuning.SetDiatonic(0);
    // Process comes last so that it works on the voice's current note with the settings just made.
    v.Tuning.Input = static_cast<float>(v.Note);
    v.Tuning.Process();
  });
}

void TSCInstr1Osc::RateChanged() {
  TRivuvIdarXSPSynth::RateChanged();
  // Before the registry exists there are no values to recount.
  if (!Built) return;
  // Lengths counted in samples follow the new rate.
  ReapplyTimeRoles();
  // Pitch attack time and pitch release time, the two rows whose result depends on samples per
  // millisecond. The NumParams test leaves out a row the registry has no place for.
  for (int index : {75, 77})
    if (const OscParams::TRow* row = OscParams::RowAt(index); row && index < NumParams) ApplyOscRow(*row);
}
