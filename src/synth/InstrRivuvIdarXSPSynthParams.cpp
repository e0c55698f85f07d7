/*
 * Turns the synth layer's parameters from a table of roles into registry declarations, and turns
 * changed values into what the voices read. The table is built once, with one row per role giving
 * range, default, section and action. MapRole ties roles to registry indices, MapSynthRoles builds
 * the reverse lookup, and CreateParamInfos declares the active roles before their controls are
 * placed. A change then goes from registry index to role to ApplyRole, which reads the value back
 * from the registry and writes an engine field or calls into every voice. Display texts take the
 * same lookup and fall back to the base class.
 */
#include "synth/InstrRivuvIdarXSPSynthParams.h"

#include <array>
#include <cmath>

#include "dsp/DSPMath.h"

namespace DK = DisplayKinds;

namespace SynthParams {

// The scale is 60 dB per unit of |x|, with the sign kept: 1 gives 1.0, 0.5 gives about 0.032 and
// 1.502 about 32. The formula never reaches zero, so tiny inputs are cut to 0. The limit lies just
// under 0.001, so that a raw value of 1 scaled by 0.001 still sounds.
float GainTaper(float x) {
  if (std::fabs(x) < 0.000999f) return 0.0f;
  return SignOf(x) * static_cast<float>(std::pow(10.0, (60.0 * std::fabs(x) - 60.0) / 20.0));
}

// Timecents count 1200 per doubling, from 0 at one second: 500 ms gives -1200 and 100 ms gives
// -3986. Zero and negative times have no logarithm and become the bottom of the range.
int MsToTimecents(double ms) {
  if (ms <= 0) return MinTimecents;
  return RoundToInt(1200.0 * std::log2(ms / 1000.0));
}

// The inverse of MsToTimecents up to its rounding: the factor is 1/1200, so -1200 gives 500 ms and
// -3986 about 100.02 ms.
float TimecentsToMs(float timecents) { return static_cast<float>(1000.0 * std::exp2(timecents * 0.00083333335)); }

// Used for the LFO times, which are rounded to a whole millisecond before they are turned into
// samples.
int TimecentsToWholeMs(float timecents) { return RoundToInt(TimecentsToMs(timecents)); }

namespace {

using A = TAction;
using S = TSection;

// Built by its constructor and only read afterwards, through Row.
struct TTable {
  // The position is the role number; the registry index is a separate number kept in the row.
  std::array<TRow, RoleCount> Rows;

  // Writes the row at its role's position, so calls may come in any order, but a role added twice
  // keeps only the last row. The role must be below RoleCount, as nothing checks it here, and
  // index, unit, side and slot must fit their narrow integer types.
  TRow& Add(int role, int index, std::string name, const char* hint, int kind, int min, int max, int def, S section,
            A action, int unit = 0, int side = 0, int slot = 0) {
    TRow& r = Rows[role];
    r.Name = std::move(name);
    r.Hint = hint;
    r.Index = static_cast<int16_t>(index);
    r.Kind = static_cast<int16_t>(kind);
    r.Min = min;
    r.Max = max;
    r.Default = def;
    r.Section = section;
    r.Action = action;
    r.Unit = static_cast<int8_t>(unit);
    r.Side = static_cast<int8_t>(side);
    r.Slot = static_cast<int8_t>(slot);
    return r;
  }
  // Takes the default in milliseconds while the row's range and default are in timecents: 56 ms is
  // stored as -4990.
  TRow& AddTime(int role, int index, std::string name, const char* hint, double defaultMs, S section, A action,
                int unit = 0) {
    return Add(role, index, std::move(name), hint, DK::TimeRatio, MinTimecents, MaxTimecents, MsToTimecents(defaultMs),
               section, action, unit);
  }

  TTable() {
    // Each section writes its own roles, so the order of these calls does not matter.
    Master();
    for (int e = 0; e < 2; ++e) Envelope(e);
    for (int f = 0; f < 2; ++f) Filter(f);
    for (int k = 0; k < 3; ++k) Lfo(k);
    Shaping();
    Matrix();
  }

  void Master() {
    const char* tuneHint = "Number of semi-tones by which to adjust the pitch .";
    const char* fineHint = "Finetune in cents . ( A cent is 1 hundredth of a semi-tone )";
    // The raw value is a thousandth of the taper's input: the default 1000 is a gain of 1 and the
    // top, 1502, about +30 dB.
    Add(0, 10, "Gain", "Master Gain", DK::GainTaper, 0, 1502, 1000, S::Master, A::MasterGain);
    // Tune and Fine share one action, which recomputes their sum whichever of the two moved.
    Add(1, 11, "Tune", tuneHint, DK::Semitones, -36, 36, 0, S::Master, A::MasterTune);
    Add(2, 12, "Fine", fineHint, DK::Cents, -100, 100, 0, S::Master, A::MasterTune);
    Add(3, 13, "Use note first envelope", "", DK::OnOff, 0, 1, 0, S::Master, A::Legato);
    Add(4, 14, "Voices", "Number of voices", DK::Number, 1, 32, 3, S::Master, A::VoiceCount);
    AddTime(5, 15, "Glide Time", "Pitch glide in milliseconds from start of note .", 100, S::Master, A::GlideTime);
    Add(6, 16, "Pitchbend range", "Pitchbend range in semi-tones . Half up, half down", DK::BendRange, 1, 36, 2,
        S::Master, A::BendRange);
    // Role 84 belongs to this section although it is numbered after the shaping roles; loops over
    // a range of roles must not take role order for section order.
    Add(84, 67, "PM METHOD", "Modulates either pitch or frequency (not linear)", DK::PitchOrFrequency, 0, 1, 1,
        S::Master, A::PitchModMode);
  }

  // Envelope 1 takes roles 7 ... 14, envelope 2 roles 15 ... 23 (it alone has a delay).
  void Envelope(int e) {
    // The offsets from r are the same for both envelopes; only the registry indices and some
    // ranges and defaults differ.
    const int r = e == 0 ? 7 : 15;
    const S sec = e == 0 ? S::Envelope1 : S::Envelope2;
    const std::string n = std::to_string(e + 1);
    AddTime(r, e == 0 ? 17 : 21, "ENV" + n + " Attack", "Envelope attack time", 56, sec, A::EnvAttack, e);
    AddTime(r + 1, e == 0 ? 18 : 22, "ENV" + n + " Decay", "Envelope decay time", 100, sec, A::EnvDecay, e);
    Add(r + 2, e == 0 ? 19 : 23, "ENV" + n + " Sustain", "ENVELOPE SUSTAIN LEVEL - Scales to between 0 and 1.",
        DK::Normalised, 0, 127, 110, sec, A::EnvSustain, e);
    AddTime(r + 3, e == 0 ? 20 : 24, "ENV" + n + " Release", "Envelope release time", 192, sec, A::EnvRelease, e);
    // The default depth is full for envelope 1 and zero for envelope 2.
    Add(r + 4, 83 + e, "Amp->Env" + n, "Amplitude to Envelope", DK::Hundredths, -100, 100, e == 0 ? 100 : 0, sec,
        A::AmpEnv, e);
    // The default 1 matches the curve tables that the engine's Curve1 and Curve2 fields start
    // with.
    Add(r + 5, 85 + e, "Env" + n + "DB", "Apply volume logarithmically", DK::ResponseCurve, 0, e == 0 ? 255 : 47, 1,
        sec, A::EnvCurve, e);
    // Both envelopes carry envelope 2's names for their scale parameters.
    Add(r + 6, 87 + e, "Env2ScaleBy", "Scale Type", DK::ScaleBy, 0, 9, 0, sec, A::EnvScaleBy, e);
    Add(r + 7, 90 + e, "Env2ScaleTo", "Scale to, only for gate", DK::Normalised, 0, 1000, 1000, sec, A::EnvScaleTo, e);
    // The delay takes role 23, right after r + 7 = 22, and registry index 89, between the scale
    // types at 87 and 88 and the scale levels at 90 and 91.
    if (e == 1)
      Add(23, 89, "Env2Delay", "Delay for envelope", DK::TimeRatio, MinTimecents, MaxTimecents, MinTimecents, sec,
          A::EnvDelay, e);
  }

  // Filter f: roles 24 + 20f ...; left settings at 31 + 10f ..., right ones at 109 + 10f ...
  void Filter(int f) {
    // Each filter owns 20 roles: the switch at r, nine left settings from r + 1, nine right ones
    // from r + 10 and the channel mode at r + 19. The indices must agree with the defaults in
    // TKeys: filter 1's cutoffs land on 33 and 110, filter 2's on 43 and 120.
    const int r = FilterFirstRole(f);
    const int li = 31 + 10 * f;
    const int ri = 109 + 10 * f;
    const S sec = f == 0 ? S::Filter1 : S::Filter2;
    const char* typeHint = "Filter function to use .";
    const char* cutHint = "Filter cutoff frequency in hertz , or scaled to 1/4 samplerate , depending on filter type .";
    const char* envHint = "Amount of envelope level to apply to cutoff .";
    const char* lfoHint = "Amount of LFO level to add to cutoff";
    Add(r, li, f == 0 ? "Filter1" : "Filter2", "Turn filter on/off", DK::OnOff, 0, 1, 0, sec, A::FilterOn, f);
    for (int side = 0; side < 2; ++side) {
      // Left rows follow the on switch; right rows start at role 34 + 20f.
      const int b = side == 0 ? r + 1 : r + 10;
      const int i = side == 0 ? li + 1 : ri;
      Add(b, i, "Filter Type", typeHint, DK::FilterType, 0, 50, 0, sec, A::FilterType, f, side);
      Add(b + 1, i + 1, "Cutoff", cutHint, DK::KiloHz, 10, 16384, 4096, sec, A::Cutoff, f, side);
      // The minimum of 1 becomes 0.001 in the handler, so resonance never reaches 0; bandwidth has
      // the same floor.
      Add(b + 2, i + 2, "Q", "Filter resonance", DK::Normalised, 1, 1000, 1, sec, A::Resonance, f, side);
      Add(b + 3, i + 3, "Bandwidth", "Filter Bandwidth", DK::Normalised, 1, 1000, 1, sec, A::Bandwidth, f, side);
      for (int k = 0; k < 2; ++k)
        Add(b + 4 + k, i + 4 + k, "Cutoff->Env" + std::to_string(k + 1), envHint, DK::GainTaper, -1502, 1502, 0, sec,
            A::CutoffEnv, f, side, k);
      // The LFO amounts reach further than the envelope amounts: 1996 tapers to a factor of about
      // 973, 1502 to about 32.
      for (int k = 0; k < 3; ++k)
        Add(b + 6 + k, i + 6 + k, "Cutoff->LFO" + std::to_string(k + 1), lfoHint, DK::GainTaper, -1996, 1996, 0, sec,
            A::CutoffLfo, f, side, k);
    }
    // The default 1 makes the right filter follow the left one.
    Add(r + 19, ri + 9, "Chn", "", DK::Number, 0, 5, 1, sec, A::FilterChannelMode, f);
  }

  void Lfo(int k) {
    static const char* const resetHints[3] = {"Reset phase of LFO1 on new note event",
                                              "Reset phase of LFO2 on new note event",
                                              "Reset phase of LFO3 on new note event"};
    const std::string n = "LFO" + std::to_string(k + 1);
    // Needs the three LFO sections to stand next to each other, in order, in the section enum.
    const S sec = static_cast<S>(static_cast<int>(S::Lfo1) + k);
    // An LFO's roles lie in two blocks, four from 64 + 4k and five from 85 + 5k, so LFO 2 has 68
    // to 71 and 90 to 94. The editor's LfoRoleOffset steps by the same 4 and 5 and must change
    // with them.
    const int r = 64 + 4 * k;
    const int i = 51 + 4 * k;
    Add(r, i, n + " Frequency", "Frequency of the LFO", DK::LfoHz, -128, 60, -36, sec, A::LfoFrequency, k);
    Add(r + 1, i + 1, n + " Waveform", "Selects which waveform to generate.", DK::Waveform, 0, 127, 6, sec,
        A::LfoWaveform, k);
    Add(r + 2, i + 2, n + " Amp", "Amplitude applied to LFO output", DK::GainTaper, -1500, 1500, 1000, sec, A::LfoAmp,
        k);
    Add(r + 3, i + 3, n + " Reset", resetHints[k], DK::OnOff, 0, 1, 0, sec, A::LfoReset, k);
    const int er = 85 + 5 * k;
    const int ei = 94 + 5 * k;
    // Runs parallel to the suffixes below: entry t gives both the action and the name of role er +
    // t.
    const A times[4] = {A::LfoDelay, A::LfoAttack, A::LfoHold, A::LfoRelease};
    // The hold time shares the attack's name; the editor captions it "Time".
    const char* suffix[4] = {" Dly", " Atk", " Atk", " Rls"};
    for (int t = 0; t < 4; ++t)
      Add(er + t, ei + t, n + suffix[t], "", DK::TimeRatio, MinTimecents, MaxTimecents, MinTimecents, sec, times[t], k);
    Add(er + 4, ei + 4, n + " Cyc", "", DK::Number, 0, 512, 0, sec, A::LfoCycles, k);
  }

  void Shaping() {
    const char* amtHint = "Shape factor . Meaning is variable between different shape functions";
    const char* typeHint = "Determines the shape function that will be used to shape the signal.";
    const char* routeHint = "Apply wave shaping before or after filters";
    Add(76, 63, "Shape", "Voice independent shaping", DK::OnOff, 0, 1, 0, S::Shaping, A::ShapeOn);
    for (int side = 0; side < 2; ++side) {
      // The left side takes roles 77 to 79 at indices 64 to 66, the right side roles 80 to 82 at
      // 129 to 131. The amount indices must match ShapeAmountL and ShapeAmountR in TKeys.
      const int r = side == 0 ? 77 : 80;
      const int i = side == 0 ? 64 : 129;
      Add(r, i, "Shape Amt", amtHint, DK::Percent, 0, 1000, 500, S::Shaping, A::ShapeAmount, 0, side);
      Add(r + 1, i + 1, "Shape Type", typeHint, DK::Shape, 0, 50, 0, S::Shaping, A::ShapeType, 0, side);
      Add(r + 2, i + 2, "Shape Route", routeHint, DK::FilterPlace, 0, 1, 0, S::Shaping, A::ShapeRoute, 0, side);
    }
    Add(83, 132, "ShpChnMode", "Channel Mode", DK::Number, 0, 5, 1, S::Shaping, A::ShaperChannelMode);
  }

  void Matrix() {
    Add(ModOnRole, 133, "MOn", "Enable voice modulation", DK::OnOff, 0, 1, 1, S::ModMatrix, A::ModOn);
    for (int s = 0; s < ModSlotCount; ++s) {
      // Three roles in a row make one slot: source, destination, amount. ApplyRole finds the field
      // from the remainder by 3, so this order is fixed.
      const int r = FirstModSlotRole + 3 * s;
      const std::string n = std::to_string(s + 1);
      // The range is wider than the 16 listed sources; a number past the list is stored as it is
      // and leaves the slot without effect.
      Add(r, r + 33, "MSrc" + n, "", ModSourceKind, 0, 64, 0, S::ModMatrix, A::ModSlot, 0, 0, s);
      Add(r + 1, r + 34, "MDst" + n, "", ModDestinationKind, 0, 256, 0, S::ModMatrix, A::ModSlot, 0, 0, s);
      Add(r + 2, r + 35, "MAmt" + n, "", DK::GainTaper, -1502, 1502, 1000, S::ModMatrix, A::ModSlot, 0, 0, s);
    }
  }
};

const TTable& Table() {
  // Built on the first call, which C++ lets only one thread do while others wait; this also makes
  // it usable while other static objects are being set up.
  static const TTable table;
  return table;
}

}  // namespace

// The role must already be known to lie within 0 and RoleCount - 1. The reference stays valid as
// long as the program runs.
const TRow& Row(int role) { return Table().Rows[role]; }

void Declare(TDSPPluginParamInfo& rec, int role) {
  const TRow& r = Row(role);
  // RegisterParam takes the maximum before the minimum, the reverse of Add.
  RegisterParam(r.Kind, rec, r.Name, r.Hint, r.Max, r.Min, r.Default, 0);
}

// Modes past 1 give an empty text; GetParamDisplay prints their number itself and does not ask
// here.
const char* ChannelModeName(int mode) { return mode == 0 ? "LR" : mode == 1 ? "Left" : ""; }

}  // namespace SynthParams

// ---- the layer's parameter handling ----

#include "synth/InstrRivuvIdarXSPSynth.h"

using SynthParams::TAction;

namespace {

constexpr float Milli = 0.001f;
constexpr float Percent = 0.01f;
constexpr float SustainScale = 0.007874016f;  // 1/127
constexpr float LfoRateFactor = 10.0f;        // LFOs step once per ms on a 10000 Hz base
// These two must follow the numbering in Shaping: the left side starts at 77, with the type at + 1
// and the route at + 2.
constexpr int ShapeTypeLeftRole = 78;
constexpr int ShapeRouteLeftRole = 79;

}  // namespace

// Marks the role's whole section as mapped, yet its other roles stay inactive until they have an
// index too. The reverse lookup is not touched, so MapSynthRoles must run afterwards for RoleOf to
// find the role.
void TRivuvIdarXSPSynth::MapRole(int role, int index) {
  if (role < 0 || role >= SynthParams::RoleCount) return;
  RoleParamIndex[static_cast<size_t>(role)] = static_cast<int16_t>(index);
  SectionMapped[static_cast<size_t>(SynthParams::Row(role).Section)] = true;
}

// Gives -1 both for an index outside the lookup and for a parameter with no role in this layer.
int TRivuvIdarXSPSynth::RoleOf(int index) const {
  if (index < 0 || index >= static_cast<int>(RoleOfParam.size())) return -1;
  return RoleOfParam[static_cast<size_t>(index)];
}

// An index alone is not enough: the section must have been marked by MapRole as well. The role is
// not range-checked, so callers do that first.
bool TRivuvIdarXSPSynth::RoleActive(int role) const {
  return RoleParamIndex[static_cast<size_t>(role)] >= 0 &&
         SectionMapped[static_cast<size_t>(SynthParams::Row(role).Section)];
}

// An unmapped role reads as 0, so a handler that combines roles, such as Tune and Fine, still
// works when one of them is absent.
float TRivuvIdarXSPSynth::RoleValue(int role) const {
  const int index = RoleParamIndex[static_cast<size_t>(role)];
  return index >= 0 ? GetParamValue(index) : 0.0f;
}

int TRivuvIdarXSPSynth::RoleInt(int role) const { return RoundToInt(RoleValue(role)); }

// The lookup is built before the declarations, and the controls come last because they are placed
// on the declared records.
void TRivuvIdarXSPSynth::CreateParamInfos() {
  TRivuvIdarArpSynth::CreateParamInfos();
  MapSynthRoles();
  for (int r = 0; r < SynthParams::RoleCount; ++r) {
    const int index = RoleParamIndex[static_cast<size_t>(r)];
    // RoleActive has already ruled out negative indices; this skips roles mapped beyond the end of
    // the registry.
    if (!RoleActive(r) || index >= static_cast<int>(ParamsInfo.size())) continue;
    SynthParams::Declare(ParamsInfo[static_cast<size_t>(index)], r);
  }
  DeclareOscillatorParameters();
  PlaceSynthControls();
}

void TRivuvIdarXSPSynth::MapParamRoles() {
  TRivuvIdarArpSynth::MapParamRoles();
  MapSynthRoles();
}

void TRivuvIdarXSPSynth::MapSynthRoles() {
  // Clearing first makes repeated calls harmless, which matters because both CreateParamInfos and
  // MapParamRoles call this. The max keeps a negative count from turning into a huge size.
  RoleOfParam.assign(static_cast<size_t>(std::max(0, NumParams)), int16_t(-1));
  for (int r = 0; r < SynthParams::RoleCount; ++r) {
    const int index = RoleParamIndex[static_cast<size_t>(r)];
    if (!RoleActive(r) || index >= static_cast<int>(ParamsInfo.size())) continue;
    RoleOfParam[static_cast<size_t>(index)] = static_cast<int16_t>(r);
  }
  VoiceCountParam = RoleParamIndex[SynthParams::VoicesRole];
}

// The base class handles the change first, then this layer tries the index as a sequencer depth,
// as a synth role and as an oscillator parameter.
void TRivuvIdarXSPSynth::ParameterChanged(int index) {
  TRivuvIdarArpSynth::ParameterChanged(index);
  // The sequencers' depth to pitch is a control value of this layer.
  const int seqRole = SeqRoleOf(index);
  if (seqRole >= 0 && SeqParams::LocalRole(seqRole) == SeqParams::ToPitchRole)
    SeqToPitch[SeqParams::SequencerOf(seqRole)] = SeqParams::ToPitchDepth(GetParamValue(index));
  const int role = RoleOf(index);
  if (role >= 0) ApplyRole(role);
  OscillatorParameterChanged(index);
}

// Both ends are included and clamped to the valid roles, and inactive roles are skipped. A handler
// that calls this must leave its own role out of the range, or it would call itself without end.
void TRivuvIdarXSPSynth::ReapplyRoles(int first, int last) {
  for (int r = std::max(0, first); r <= last && r < SynthParams::RoleCount; ++r)
    if (RoleActive(r)) ApplyRole(r);
}

// The value comes from the registry, not from an argument, so a role can be applied again at any
// time. Settings that live in the voices reach only the voices that exist at that moment, while
// engine fields hold for later ones too.
void TRivuvIdarXSPSynth::ApplyRole(int role) {
  using namespace SynthParams;
  const TRow& row = Row(role);
  const float value = RoleValue(role);
  const int n = RoundToInt(value);
  // Without rate information the sample counts below come out as 0; ReapplyTimeRoles computes them
  // again once the rate is known.
  const float samplesPerMs = RateInfo ? static_cast<float>(RateInfo->SamplesPerMs) : 0.0f;
  const int u = row.Unit;
  const int side = row.Side;
  // Entries of the voice list may be null and are passed over.
  auto eachVoice = [this](auto&& f) {
    for (TDSPSynthVoice1* v : SynthVoices)
      if (v) f(*v);
  };
  auto envelope = [u](TDSPSynthVoice1& v) -> TDSPADSR& { return u == 0 ? v.Envelope1 : v.Envelope2; };
  auto filter = [u](TDSPSynthVoice1& v, int s) -> TDSPMultiFilter& {
    return u == 0 ? (s == 0 ? v.Filter1L : v.Filter1R) : (s == 0 ? v.Filter2L : v.Filter2R);
  };
  // Unit is a filter number only for the filter roles.
  auto fs = [this, u, side]() -> TFilterSettings& { return FilterSettings[u][side]; };
  switch (row.Action) {
    case TAction::MasterGain:
      MasterGain = GainTaper(n * Milli);
      break;
    case TAction::MasterTune:
      // Both parts are read again by role number: Tune 2 with Fine -50 gives 1.5 semitones.
      MasterTune = static_cast<float>(RoleInt(1)) + RoleInt(2) * Percent;
      break;
    case TAction::Legato:
      LegatoMode = value > 0;
      break;
    case TAction::VoiceCount:
      RequestVoiceCount(n);
      break;
    case TAction::GlideTime:
      // Kept unrounded: -3986 timecents is about 100.02 ms, or some 4411 samples at 44.1 kHz.
      GlideLength = TimecentsToMs(static_cast<float>(n)) * samplesPerMs;
      GlideStep = Reciprocal(GlideLength);
      break;
    case TAction::BendRange:
      BendRange = static_cast<float>(n);
      ApplyPitchBend();
      break;
    case TAction::PitchModMode:
      PitchModMode = n;
      break;
    case TAction::EnvAttack:
      // The envelopes take their times in milliseconds, which is why ReapplyTimeRoles does not
      // list attack, decay and release.
      eachVoice([&](TDSPSynthVoice1& v) { envelope(v).SetAttack(TimecentsToMs(value)); });
      break;
    case TAction::EnvDecay:
      eachVoice([&](TDSPSynthVoice1& v) { envelope(v).SetDecay(TimecentsToMs(value)); });
      break;
    case TAction::EnvSustain:
      eachVoice([&](TDSPSynthVoice1& v) { envelope(v).SetSustain(n * SustainScale); });
      break;
    case TAction::EnvRelease:
      eachVoice([&](TDSPSynthVoice1& v) { envelope(v).SetRelease(TimecentsToMs(value)); });
      break;
    case TAction::AmpEnv:
      (u == 0 ? AmpEnv1 : AmpEnv2) = n * Percent;
      break;
    case TAction::EnvCurve:
      (u == 0 ? Curve1 : Curve2) = Curves::CurveTable(n);
      break;
    case TAction::EnvScaleBy:
      // Only zero or nonzero counts here: the types 1 to 9 all switch the fixed level on.
      eachVoice([&](TDSPSynthVoice1& v) { envelope(v).UseFixedLevel = n != 0; });
      break;
    case TAction::EnvScaleTo:
      eachVoice([&](TDSPSynthVoice1& v) { envelope(v).FixedLevel = value * Milli; });
      break;
    case TAction::EnvDelay: {
      // Rounded once, straight to samples, unlike the LFO times.
      const int32_t delay = RoundToInt(TimecentsToMs(value) * samplesPerMs);
      eachVoice([&](TDSPSynthVoice1& v) { v.Envelope2.DelayLength = delay; });
      break;
    }
    case TAction::FilterOn:
      FilterOn[u] = value > 0;
      break;
    // In channel mode 1 a left change is copied to the right filter at once. The right branch
    // takes the left type in every mode but 0, so in modes 2 to 5 the right filter picks up a new
    // left type only when its own role is applied.
    case TAction::FilterType:
      if (side == 0) {
        eachVoice([&](TDSPSynthVoice1& v) {
          filter(v, 0).SetFilterType(static_cast<float>(n));
          if (FilterChannelMode[u] == 1) filter(v, 1).SetFilterType(static_cast<float>(n));
        });
      } else {
        const int type = FilterChannelMode[u] != 0 ? RoleInt(FilterFirstRole(u) + 1) : n;
        eachVoice([&](TDSPSynthVoice1& v) { filter(v, 1).SetFilterType(static_cast<float>(type)); });
      }
      break;
    // The right side takes its values unrounded.
    case TAction::Cutoff:
      fs().Cutoff = side == 0 ? static_cast<float>(n) : value;
      break;
    case TAction::Resonance:
      fs().Resonance = (side == 0 ? static_cast<float>(n) : value) * Milli;
      break;
    case TAction::Bandwidth:
      fs().Bandwidth = (side == 0 ? static_cast<float>(n) : value) * Milli;
      break;
    case TAction::CutoffEnv:
      fs().EnvAmount[row.Slot] = GainTaper(value * Milli);
      break;
    case TAction::CutoffLfo:
      fs().LfoAmount[row.Slot] = GainTaper(value * Milli);
      break;
    case TAction::FilterChannelMode:
      // The mode is stored before the roles run again, because the filter type handlers read it to
      // decide which type the right side gets.
      FilterChannelMode[u] = n;
      ReapplyRoles(FilterFirstRole(u), FilterLastRole(u));
      break;
    case TAction::LfoFrequency:
      // The factor follows from the step rate: 2 Hz is stored as 20, each step moves 20 / 10000 =
      // 0.002 of a cycle, and 1000 steps a second make 2 cycles.
      LfoFrequency[u] = NoteToFrequency(value) * LfoRateFactor;
      break;
    case TAction::LfoWaveform:
      eachVoice([&](TDSPSynthVoice1& v) { v.Lfo[u].SetWaveform(static_cast<float>(n)); });
      break;
    case TAction::LfoAmp:
      LfoAmp[u] = GainTaper(value * Milli);
      break;
    case TAction::LfoReset:
      eachVoice([&](TDSPSynthVoice1& v) { v.LfoReset[u] = n > 0; });
      break;
    case TAction::LfoDelay:
      // Two roundings: 10.4 ms becomes 10 ms and then 441 samples at 44.1 kHz, not 459. The other
      // three LFO times work alike.
      LfoDelay[u] = RoundToInt(TimecentsToWholeMs(value) * samplesPerMs);
      break;
    case TAction::LfoAttack:
      LfoAttack[u] = RoundToInt(TimecentsToWholeMs(value) * samplesPerMs);
      break;
    case TAction::LfoHold:
      LfoHold[u] = RoundToInt(TimecentsToWholeMs(value) * samplesPerMs);
      break;
    case TAction::LfoRelease:
      LfoRelease[u] = RoundToInt(TimecentsToWholeMs(value) * samplesPerMs);
      break;
    case TAction::LfoCycles:
      LfoCycleLimit[u] = n;
      break;
    case TAction::ShapeOn:
      ShapeOn = value > 0;
      break;
    case TAction::ShapeAmount:
      (side == 0 ? ShapeAmountL : ShapeAmountR) = n * Milli;
      break;
    case TAction::ShapeType: {
      // While the sides are linked, the right role's own value is ignored but stays in the
      // registry, so it returns when the mode changes.
      const int type = side == 1 && ShaperChannelMode == 1 ? RoleInt(ShapeTypeLeftRole) : n;
      eachVoice([&](TDSPSynthVoice1& v) {
        (side == 0 ? v.ShaperL : v.ShaperR).SetShapeType(static_cast<float>(type));
        if (side == 0 && ShaperChannelMode == 1) v.ShaperR.SetShapeType(static_cast<float>(type));
      });
      break;
    }
    case TAction::ShapeRoute:
      if (side == 0) {
        ShapeRouteL = n;
        if (ShaperChannelMode == 1) ShapeRouteR = n;
      } else {
        ShapeRouteR = ShaperChannelMode == 1 ? RoleInt(ShapeRouteLeftRole) : n;
      }
      break;
    case TAction::ShaperChannelMode:
      ShaperChannelMode = n;
      // Stops one role short of the channel mode, whose handler is the one running now. The new
      // mode must already be stored, as the type and route handlers test it.
      ReapplyRoles(FirstShapingRole, ShaperChannelRole - 1);
      break;
    case TAction::ModOn:
      ModOn = n == 1;
      break;
    case TAction::ModSlot: {
      // Changes one field of a copy and writes the whole slot back through SetModSlot, since a
      // slot change has to make the audio thread list its live slots again.
      VoiceModulation::TSlot slot = ModSlot(row.Slot);
      switch ((role - FirstModSlotRole) % 3) {
        case 0:
          slot.Source = n;
          break;
        case 1:
          slot.Destination = n;
          break;
        default:
          slot.Amount = GainTaper(value * Milli);
          break;
      }
      SetModSlot(row.Slot, slot);
      break;
    }
  }
}

void TRivuvIdarXSPSynth::ReapplyTimeRoles() {
  using namespace SynthParams;
  // The list must name every action whose handler multiplies by samplesPerMs; one left out would
  // keep the sample count of the old rate.
  for (int r = 0; r < RoleCount; ++r) {
    const TAction a = Row(r).Action;
    if (a == TAction::GlideTime || a == TAction::EnvDelay || a == TAction::LfoDelay || a == TAction::LfoAttack ||
        a == TAction::LfoHold || a == TAction::LfoRelease)
      if (RoleActive(r)) ApplyRole(r);
  }
}

void TRivuvIdarXSPSynth::GetParamDisplay(int mode, int index, std::string& text, float value) {
  int p = -1;
  float e = 0;
  // ResolveMidiTarget supplies the parameter p and value e to show, which need not be the index
  // and value passed in. From here on the texts use p's role and e.
  const int role = ResolveMidiTarget(p, e, value, index, mode) ? RoleOf(p) : -1;
  if (role < 0) {
    // The base class gets the original arguments, not p and e.
    TRivuvIdarArpSynth::GetParamDisplay(mode, index, text, value);
    return;
  }
  const int n = RoundToInt(e);
  switch (SynthParams::Row(role).Kind) {
    case SynthParams::ModSourceKind: {
      // A source past the list makes its slot do nothing, as "---".
      const char* name = VoiceModulation::SourceName(n);
      text = name ? name : VoiceModulation::SourceName(0);
      return;
    }
    case SynthParams::ModDestinationKind:
      // So does a destination past the list.
      text = n > 0 && n < static_cast<int>(VoiceModDestinations.size()) ? VoiceModDestinations[n].second
                                                                        : VoiceModDestinations[0].second;
      return;
    default:
      break;
  }
  // The three channel mode roles are picked out by number, because their Number kind is shared
  // with plain counts such as the voices and LFO cycles.
  if (role == SynthParams::Filter1ChannelRole ||
      role == SynthParams::Filter1ChannelRole + SynthParams::FilterRoleStride ||
      role == SynthParams::ShaperChannelRole) {
    // The numbers past the two named modes link some settings and not others;
    // they show as the number they are.
    text = n == 0 || n == 1 ? SynthParams::ChannelModeName(n) : std::to_string(n);
    return;
  }
  TRivuvIdarArpSynth::GetParamDisplay(mode, index, text, value);
}
