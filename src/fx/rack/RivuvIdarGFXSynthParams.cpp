// The 290 FX parameters as one table in FX-index order. Rows that repeat a
// pattern (the six common effect parameters, filter blocks, X-filter stages,
// FX LFOs, modulation slots) come from small builders; every row is checked
// for presence at compile time.
#include "fx/rack/RivuvIdarGFXSynthParams.h"

#include <array>
#include <cmath>

#include "dsp/DSPMath.h"

namespace FxRack {

namespace {

namespace DK = DisplayKinds;
using R = TRivuvidarGFXSynth;
using Table = std::array<TParamRow, ParamCount>;

// Used by the "Length Unit" switches of the delay, the chorus and the X-filter, whose rows all end
// in SetLengthInTicks: 1 means the length counts ticks, 0 means milliseconds.
constexpr const char* kLengthUnitHint =
    "Determines the length unit to use . Either length in milliseconds or Length * milliseconds per tick";
constexpr const char* kWaveHint = "Selects which waveform to generate.";
constexpr const char* kLfoFreqHint = "Frequency of the LFO";
constexpr const char* kTypeHint = "Filter function to use .";
constexpr const char* kCutoffHint =
    "Filter cutoff frequency in hertz , or scaled to 1/4 samplerate , depending on filter type .";

// ---- setters shared by every effect ----------------------------------------
template <TEffectKind K>
struct Common {
  // Setters receive the value after Convert, not the raw parameter. For a switch row that is
  // exactly 0 or 1, so comparing with zero is enough here. Each setter looks its effect up again
  // through the rack, and being static members their addresses can sit in a table built at compile
  // time.
  static void On(R& r, float v) { r.EffectOf(K).Enabled = v != 0; }
  static void Gain(R& r, float v) { r.EffectOf(K).SetGain(v); }
  static void Dry(R& r, float v) { r.EffectOf(K).SetDryGain(v); }
  static void Pan(R& r, float v) { r.EffectOf(K).SetPan(v); }
  static void Mix(R& r, float v) { r.EffectOf(K).SetMix(v); }
  static void InvertLeft(R& r, float v) { r.EffectOf(K).SetInvertLeft(v != 0); }
  static void InvertRight(R& r, float v) { r.EffectOf(K).SetInvertRight(v != 0); }
  // Wired for the delay, the chorus and the X-filter only. AddCommon leaves it out, so an effect
  // with a length unit has to add this row itself.
  static void Ticks(R& r, float v) { r.EffectOf(K).SetLengthInTicks(v != 0); }
};

using FilterRef = TDSPMultiFilter& (*)(R&);
// The template argument is a function that finds a filter in the rack, so one set of four setters
// serves every filter without storing a pointer to it. The filter is found anew on each call.
template <FilterRef F>
struct FilterSetters {
  // The type is set on the multi filter itself, while the other three setters go through its
  // Filter pointer. That pointer is read at the time of the call, so it must point to a filter
  // before cutoff, resonance or bandwidth are applied.
  static void Type(R& r, float v) { F(r).SetFilterType(v); }
  static void Cutoff(R& r, float v) { F(r).Filter->SetCutoff(v); }
  static void Resonance(R& r, float v) { F(r).Filter->SetResonance(v); }
  static void Bandwidth(R& r, float v) { F(r).Filter->SetBandwidth(v); }
};

// These accessors are template arguments of FilterSetters, which is why each filter needs a named
// function of its own. Swapping two of them would send a whole group of four rows to the wrong
// filter with no compile error.
TDSPMultiFilter& ReverbFilter1(R& r) { return r.ReverbFx().Filter1(); }
TDSPMultiFilter& ReverbFilter2(R& r) { return r.ReverbFx().Filter2(); }
TDSPMultiFilter& DistortionLeft1(R& r) { return r.DistortionFx().Filter(TDSPXDistortion::Left1); }
TDSPMultiFilter& DistortionLeft2(R& r) { return r.DistortionFx().Filter(TDSPXDistortion::Left2); }
TDSPMultiFilter& DistortionRight1(R& r) { return r.DistortionFx().Filter(TDSPXDistortion::Right1); }
TDSPMultiFilter& DistortionRight2(R& r) { return r.DistortionFx().Filter(TDSPXDistortion::Right2); }
TDSPMultiFilter& DelayLeftFilter(R& r) { return r.DelayFx().LeftFilter(); }
TDSPMultiFilter& DelayRightFilter(R& r) { return r.DelayFx().RightFilter(); }
// Ch is 0 for left and 1 for right, St runs from 0 to 3, as AddXFilter instantiates them. Both are
// fixed at compile time, so each of the eight stages gets distinct setter functions.
template <int Ch, int St>
TDSPMultiFilter& XFilterStage(R& r) {
  return r.XFilterFx().StageFilter(Ch, St);
}

using LfoRef = TDSPOscillator& (*)(R&);
// The same scheme as FilterSetters, for oscillators. Amp passes the tapered gain on unlimited; the
// six FX LFOs take RackLfoAmp in its place, because they can modulate one another.
template <LfoRef L>
struct Lfo {
  static void Wave(R& r, float v) { L(r).SetWaveform(v); }
  static void Amp(R& r, float v) { L(r).SetAmplitude(v); }
  static void Freq(R& r, float v) { L(r).SetFrequency(v); }
};
TDSPOscillator& PhaserLfoLeft(R& r) { return r.PhaserFx().LfoLeft(); }
TDSPOscillator& PhaserLfoRight(R& r) { return r.PhaserFx().LfoRight(); }
template <TDSPXChorus::LfoSlot S>
TDSPOscillator& ChorusLfo(R& r) {
  return r.ChorusFx().Lfo(S);
}
// N counts from 0, so the parameters named fxLFO1 belong to N = 0.
template <int N>
TDSPOscillator& RackLfo(R& r) {
  return r.FxLfoAt(N);
}
// The FX LFOs may modulate their own and one another's amplitude; a loop gain
// above 1 would grow the amplitude without bound until it is infinite and the
// targets turn into NaN. Modulation therefore takes an FX LFO's amplitude no
// further than its parameter reaches (raw +-1502, about +-32).
constexpr int MaxTaperRaw = 1502;
// Computed at load time, so the audio thread never meets a first-use guard.
const float RackLfoAmplitudeLimit = GainTaper(MaxTaperRaw * 0.001f);
// Only the amplitude rows of the FX LFOs use this setter. A parameter at its end, raw 1502, tapers
// to about 32.06 and passes unchanged; a modulated value of 50 is cut to that limit, and -50 to
// its negative, so the sign survives.
template <int N>
void RackLfoAmp(R& r, float v) {
  ClampSingle(v, -RackLfoAmplitudeLimit, RackLfoAmplitudeLimit);
  r.FxLfoAt(N).SetAmplitude(v);
}

// ---- row builders --------------------------------------------------------------
constexpr TParamRow Row(const char* name, const char* hint, int kind, int min, int max, int def, TConv conv,
                        float factor, bool mod, TEffectKind e, TSetter set) {
  // Fields without an argument here, such as Step, Partner, Left, Role and UserFlag, keep the
  // defaults of TParamRow. Callers that need other values patch the row after it has been stored
  // in the table.
  TParamRow r;
  r.Name = name;
  r.Hint = hint;
  r.Kind = static_cast<int16_t>(kind);
  r.Min = min;
  r.Max = max;
  r.Default = def;
  r.Conv = conv;
  r.Factor = factor;
  r.Modulated = mod;
  r.Effect = e;
  r.Set = set;
  return r;
}
// Switch rows are never modulated, so they must not appear in the destination list. The default is
// off unless the caller passes 1.
constexpr TParamRow Switch(const char* name, const char* hint, TEffectKind e, TSetter set, int def = 0) {
  return Row(name, hint, DK::OnOff, 0, 1, def, TConv::Switch, 1, false, e, set);
}
// TConv::Int rounds the raw value before the setter sees it, so the static_cast<int> in the
// setters loses nothing: raw 5.7 arrives as 6.0 and becomes 6, where a bare cast would give 5.
constexpr TParamRow IntRow(const char* name, const char* hint, int kind, int min, int max, int def, TEffectKind e,
                           TSetter set) {
  return Row(name, hint, kind, min, max, def, TConv::Int, 1, false, e, set);
}
// A modulatable value scaled by a factor.
constexpr TParamRow Scaled(const char* name, const char* hint, int kind, int min, int max, int def, float factor,
                           TEffectKind e, TSetter set) {
  // The row is marked as modulatable, so it also needs an entry in kDestinations, or the build
  // stops at the DestinationsMatch assertion. Use Row with false for a scaled value that
  // modulation must not reach.
  return Row(name, hint, kind, min, max, def, TConv::Scale, factor, true, e, set);
}
// The raw value is in thousandths of the taper's input, so the default of 1000 is a gain of
// exactly 1. A negative value gives the same gain with the sign turned. The min argument lets a
// row rule those values out.
constexpr TParamRow Taper(const char* name, const char* hint, TEffectKind e, TSetter set, int min = -1502) {
  return Row(name, hint, DK::GainTaper, min, 1502, 1000, TConv::Taper, 1, true, e, set);
}
// The raw value is a note number, not a frequency: Convert passes it to NoteToFrequency and
// multiplies the result by 10. Steps of 0.1 therefore move the rate by a tenth of a semitone.
constexpr TParamRow LfoFreq(const char* name, int def, TEffectKind e, TSetter set) {
  TParamRow r = Row(name, kLfoFreqHint, DK::LfoHz, -128, 60, def, TConv::LfoHz, 1, true, e, set);
  r.Step = 0.1f;
  r.FloatLimits = true;
  return r;
}
constexpr TParamRow Wave(const char* name, TEffectKind e, TSetter set) {
  return IntRow(name, kWaveHint, DK::Waveform, 0, 127, 30, e, set);
}
// These rows have no setter, so code that applies values must look at Role before it calls Set.
// Their conversion is TConv::Int, which means that even a row shown as a gain converts to its
// rounded raw number.
constexpr TParamRow Special(const char* name, const char* hint, int kind, int min, int max, int def, TRole role,
                            TEffectKind e = NoEffect) {
  TParamRow r = Row(name, hint, kind, min, max, def, TConv::Int, 1, false, e, nullptr);
  r.Role = role;
  return r;
}

// On, gain, dry, pan, mix and the two inverts of one effect. The distortion,
// chorus and EQ wire their "InvL" switch to the right channel and "InvR" to the left.
struct CommonNames {
  // The integers are FX indices and the strings below are the short names and hints for the same
  // seven rows. The brace lists in the Add functions fill the members by position, so a member
  // moved or inserted here means changing all seven lists.
  int On, Gain, Dry, Pan, Mix, InvL, InvR;
  const char *OnName, *OnHint, *GainName, *GainHint, *DryName, *DryHint, *PanName, *PanHint, *MixName, *MixHint,
      *InvLName, *InvLHint, *InvRName, *InvRHint;
  // In raw units of 0.005: 100 is a mix of 0.5 and 200 is fully 1.0, the value the X-filter starts
  // with.
  int MixDefault;
  // True where the row named for one channel has to call the setter of the other. Only the setters
  // change places; names, hints and indices stay with their side.
  bool Crossed;
};
// The indices come from the caller because the effects scatter these seven rows differently. The
// distortion has them at 35 to 40 and 73, the delay at 99, 101, 102, 105, 106, 121 and 123.
template <TEffectKind K>
constexpr void AddCommon(Table& t, const CommonNames& n) {
  using C = Common<K>;
  t[n.On] = Switch(n.OnName, n.OnHint, K, &C::On);
  t[n.Gain] = Taper(n.GainName, n.GainHint, K, &C::Gain);
  t[n.Dry] = Taper(n.DryName, n.DryHint, K, &C::Dry);
  // Raw 0 to 200 becomes 0.0 to 1.0, so the default of 100 is 0.5, the middle of the range.
  t[n.Pan] = Scaled(n.PanName, n.PanHint, DK::Normalised, 0, 200, 100, 0.005f, K, &C::Pan);
  t[n.Mix] = Scaled(n.MixName, n.MixHint, DK::Normalised, 0, 200, n.MixDefault, 0.005f, K, &C::Mix);
  // With Crossed set, InvL calls InvertRight and InvR calls InvertLeft. Both lines have to test
  // the flag the same way, or two switches would drive one channel and none the other.
  t[n.InvL] = Switch(n.InvLName, n.InvLHint, K, n.Crossed ? &C::InvertRight : &C::InvertLeft);
  t[n.InvR] = Switch(n.InvRName, n.InvRHint, K, n.Crossed ? &C::InvertLeft : &C::InvertRight);
}

// Type at typeFx; cutoff, Q and bandwidth at cutoffFx and the two after it.
template <FilterRef F>
constexpr void AddFilterCore(Table& t, TEffectKind e, int typeFx, const char* typeName, int typeDefault, int cutoffFx,
                             int qKind) {
  using G = FilterSetters<F>;
  // The type index is separate from the cutoff index because the delay keeps its types at 119 and
  // 120, away from the cutoffs at 112 and 116. Elsewhere the type sits right before the cutoff.
  t[typeFx] = IntRow(typeName, kTypeHint, DK::FilterType, 0, 50, typeDefault, e, &G::Type);
  t[cutoffFx] = Scaled("Cutoff", kCutoffHint, DK::KiloHz, 10, 16384, 4096, 1, e, &G::Cutoff);
  // Scaled is used for its modulation flag; the conversion is then replaced so that the cutoff
  // reaches the filter as it stands, fractions included.
  t[cutoffFx].Conv = TConv::Raw;
  // Raw 1 to 1000 becomes 0.001 to 1.0. The lower limit and the default are both raw 1, so the
  // parameter itself never gives the filter a zero.
  t[cutoffFx + 1] = Scaled("Q", "Filter resonance", qKind, 1, 1000, 1, 0.001f, e, &G::Resonance);
  t[cutoffFx + 2] = Scaled("Bandwidth", "Filter Bandwidth", qKind, 1, 1000, 1, 0.001f, e, &G::Bandwidth);
  // This has to follow the four assignments, since storing a row replaces all of its fields.
  // Besides the filter rows only the six EQ level rows carry this flag.
  for (int k : {typeFx, cutoffFx, cutoffFx + 1, cutoffFx + 2}) t[k].UserFlag = 1;
}

// On switch, type, cutoff, Q, bandwidth in consecutive indices.
template <FilterRef F>
constexpr void AddFilterBlock(Table& t, TEffectKind e, int first, const char* onName, const char* onHint, TSetter on,
                              const char* typeName, int typeDefault) {
  // A block takes five indices. With first = 24 the switch is at 24, the type at 25, cutoff at 26,
  // Q at 27 and bandwidth at 28, so the next block can start at 29.
  t[first] = Switch(onName, onHint, e, on);
  AddFilterCore<F>(t, e, first + 1, typeName, typeDefault, first + 2, DK::Normalised);
}

// A stage also takes five indices, but starts with a length where a filter block has its on
// switch. How many stages run is set by a single count at index 154.
template <int Ch, int St>
constexpr void AddStage(Table& t, int first, const char* typeName) {
  // The channel and stage are template arguments, so the lambda captures nothing and converts to a
  // plain setter function. Passed as ordinary function arguments they would have to be captured,
  // and that conversion would fail.
  constexpr TSetter len = [](R& r, float v) { r.XFilterFx().SetStageLength(Ch, St, static_cast<int>(v)); };
  t[first] = IntRow("Len", "", DK::Number, 1, 8096, 90, XFilter, len);
  AddFilterCore<&XFilterStage<Ch, St>>(t, XFilter, first + 1, typeName, 0, first + 2, DK::Percent);
}

// The FX LFOs are stored by kind, not by LFO: six frequencies from 224, six amplitudes from 230,
// six waveforms from 236. LFO N = 2 thus owns 226, 232 and 238. N must stay below 6, or the runs
// overlap.
template <int N>
constexpr void AddRackLfo(Table& t, const char* freq, const char* amp, const char* wave) {
  using L = Lfo<&RackLfo<N>>;
  t[224 + N] = LfoFreq(freq, -36, NoEffect, &L::Freq);
  // Takes the limited setter, not the Amp of the shared LFO setters, to keep a modulation loop
  // between these LFOs bounded.
  t[230 + N] = Taper(amp, "", NoEffect, &RackLfoAmp<N>);
  t[236 + N] = Wave(wave, NoEffect, &L::Wave);
}

// Pairs a left row with its right one in both directions: the left row stores the right index in
// Partner, the right row stores the left index in Left. With count the pairing goes on through two
// parallel runs. Call it after both rows are stored, because a later assignment to either would
// wipe the link.
constexpr void Link(Table& t, int left, int right, int count = 1) {
  for (int i = 0; i < count; ++i) {
    t[left + i].Partner = static_cast<int16_t>(right + i);
    t[right + i].Left = static_cast<int16_t>(left + i);
  }
}

constexpr void AddRack(Table& t) {
  // The rack's own rows name no effect, while the position rows below carry the effect they place.
  t[0] = Special("FxOn", "On/Off for all effects", DK::OnOff, 0, 1, 0, TRole::RackOn);
  t[1] = Special("FXPreShft", "", DK::Bipolar, -2550, 2550, 0, TRole::Shift);
  t[2] = Special("FXPostShft", "", DK::Bipolar, -2550, 2550, 0, TRole::Shift);
  // The seven defaults are the distinct numbers 0 to 6. Read in ascending order they give
  // distortion, X-filter, phaser, chorus, delay, reverb, EQ. PositionParam maps an effect back to
  // its row here, so moving one of these indices means changing that list too.
  t[3] = Special("RvbIdx", "", DK::Number, 0, 12, 5, TRole::Position, Reverb);
  t[4] = Special("DistIdx", "", DK::Number, 0, 12, 0, TRole::Position, Distortion);
  t[5] = Special("PhsIdx", "", DK::Number, 0, 12, 2, TRole::Position, Phaser);
  t[6] = Special("DlyIdx", "", DK::Number, 0, 12, 4, TRole::Position, Delay);
  t[7] = Special("CrsIdx", "", DK::Number, 0, 12, 3, TRole::Position, Chorus);
  t[8] = Special("XfltIdx", "", DK::Number, 0, 12, 1, TRole::Position, XFilter);
  t[9] = Special("EqIdx", "", DK::Number, 0, 12, 6, TRole::Position, Eq);
  // Shown as a gain but not converted to one: at the default Convert returns 1000, not 1.0. Code
  // that needs the gain has to apply GainTaper to a thousandth of the value.
  t[10] = Special("FXPreAmp", "", DK::GainTaper, -1502, 1502, 1000, TRole::Stored);
  t[11] = Special("FXPostAmp", "", DK::GainTaper, -1502, 1502, 1000, TRole::Stored);
}

constexpr void AddReverb(Table& t) {
  constexpr auto K = Reverb;
  // The common rows sit at both ends of the reverb's range 12 to 34, with the dry gain last.
  // Indices 13 to 18 and 24 to 33 are filled below.
  AddCommon<K>(t, {12,
                   19,
                   34,
                   20,
                   21,
                   22,
                   23,
                   "RvbOn",
                   "Reverb Power",
                   "RvbGain",
                   "Reverb gain amount",
                   "RvbDry",
                   "Reverb dry gain amount",
                   "RvbPan",
                   "Pan",
                   "RvbMix",
                   "Dry Wet Balance",
                   "RvbInvL",
                   "Invert left channel",
                   "RvbInvR",
                   "Invert right channel",
                   100,
                   false});
  // Raw tenths, so 0 to 1270 becomes 0 to 127 and the default of 1000 is 100. Time, damp,
  // pre-delay and size are built with Row and false, which keeps them off the modulation list.
  t[13] = Row("RvbTime", "Time", DK::Normalised, 0, 1270, 1000, TConv::Scale, 0.1f, false, K,
              [](R& r, float v) { r.ReverbFx().SetTime(v); });
  t[14] = Row("RvbDamp", "Damp", DK::Normalised, 0, 1270, 800, TConv::Scale, 0.1f, false, K,
              [](R& r, float v) { r.ReverbFx().SetDamp(v); });
  t[15] = Row("RvbDly", "Dly", DK::Normalised, 0, 1270, 50, TConv::Scale, 0.1f, false, K,
              [](R& r, float v) { r.ReverbFx().SetPreDelay(v); });
  // Of the reverb's own controls outside the filters and common rows, only this one can be
  // modulated. It spans -1 to 1 and starts at 0.5.
  t[16] = Scaled("RvbFb", "DlyFB", DK::Bipolar, -1000, 1000, 500, 0.001f, K,
                 [](R& r, float v) { r.ReverbFx().SetPreDelayFeedback(v); });
  t[17] = IntRow("RvbMode", "Type", DK::ReverbMode, 0, 64, 0, K,
                 [](R& r, float v) { r.ReverbFx().SetMode(static_cast<int>(v)); });
  t[18] = Row("RvbSize", "Size", DK::Normalised, 0, 1270, 1000, TConv::Scale, 0.1f, false, K,
              [](R& r, float v) { r.ReverbFx().SetSize(v); });
  // The second filter carries the first one's short names.
  // clang-format off
  AddFilterBlock<&ReverbFilter1>(t, K, 24, "RvbLF1On", "", [](R& r, float v) { r.ReverbFx().SetFilter1On(v != 0); },
                         "RvbLF1Typ", 0);
  // Takes 29 to 33, directly after the first filter. Since the short names repeat, only the FX
  // index tells the two filters apart.
  AddFilterBlock<&ReverbFilter2>(t, K, 29, "RvbLF1On", "", [](R& r, float v) { r.ReverbFx().SetFilter2On(v != 0); },
                         "RvbLF1Typ", 0);
  // clang-format on
}

constexpr void AddDistortion(Table& t) {
  constexpr auto K = Distortion;
  // The final true crosses the two invert switches, so the row at 39, named for the left channel,
  // inverts the right one.
  AddCommon<K>(t, {35,
                   36,
                   73,
                   37,
                   38,
                   39,
                   40,
                   "DistOn",
                   "Distortion enabled",
                   "DistGain",
                   "Distortion gain amount",
                   "DistDry",
                   "Distortion gain amount",
                   "DistPan",
                   "Pan",
                   "DistMix",
                   "Dry Wet Balance",
                   "DistInvL",
                   "Invert left channel",
                   "DistInvR",
                   "Invert right channel",
                   100,
                   true});
  // Raw thousandths: the default of 200 is a drive of 0.2, and 1000 is 1.0. In the destination
  // list both drives have the label DstPre and differ by index only.
  t[41] = Scaled("DistDrvL", "Distortion input gain", DK::Normalised, 0, 1000, 200, 0.001f, K,
                 [](R& r, float v) { r.DistortionFx().SetDriveLeft(v); });
  t[42] = Scaled("DistDrvR", "Distortion input gain", DK::Normalised, 0, 1000, 200, 0.001f, K,
                 [](R& r, float v) { r.DistortionFx().SetDriveRight(v); });
  using D = TDSPXDistortion;
  // The four blocks run left 1, left 2, right 1, right 2 from 43 in steps of five, so each right
  // block lies ten indices above its left one. The links at the end of this function rely on that
  // distance.
  AddFilterBlock<&DistortionLeft1>(
      t, K, 43, "DstLF1On", "Left channel filter enabled",
      [](R& r, float v) { r.DistortionFx().SetFilterOn(D::Left1, v != 0); }, "DstLF1Typ", 0);
  AddFilterBlock<&DistortionLeft2>(
      t, K, 48, "DstLF2On", "Left channel filter enabled",
      [](R& r, float v) { r.DistortionFx().SetFilterOn(D::Left2, v != 0); }, "DstLF2Typ", 1);
  AddFilterBlock<&DistortionRight1>(
      t, K, 53, "DstRF1On", "", [](R& r, float v) { r.DistortionFx().SetFilterOn(D::Right1, v != 0); }, "DstRF1Typ", 0);
  AddFilterBlock<&DistortionRight2>(
      t, K, 58, "DstRF2On", "", [](R& r, float v) { r.DistortionFx().SetFilterOn(D::Right2, v != 0); }, "DstRF2Typ", 1);
  t[63] = Scaled("DstSr", "Distortion Surround", DK::Normalised, 0, 1000, 100, 0.001f, K,
                 [](R& r, float v) { r.DistortionFx().SetSurround(v); });
  // Despite its short name this is a plain switch that ends in SetInputInvert.
  t[64] = Switch("DistIAdj", "Adjust", K, [](R& r, float v) { r.DistortionFx().SetInputInvert(v != 0); });
  t[65] = IntRow("DistTypeL", "Type of distortion", DK::DistortionCurve, 1, 64, 1, K,
                 [](R& r, float v) { r.DistortionFx().SetCurveLeft(static_cast<int>(v)); });
  t[66] = IntRow("DistTypeR", "Type of distortion", DK::DistortionCurve, 1, 64, 1, K,
                 [](R& r, float v) { r.DistortionFx().SetCurveRight(static_cast<int>(v)); });
  t[67] = Switch("DistPFlt", "Pre filtering on", K, [](R& r, float v) { r.DistortionFx().SetPreFilter(v != 0); });
  t[68] = IntRow("DistClpMode", "", DK::Number, 0, 6, 0, K,
                 [](R& r, float v) { r.DistortionFx().SetClipMode(static_cast<int>(v)); });
  // The one taper row with a minimum of 0: the threshold parameter cannot go negative, while the
  // level at 70 can.
  t[69] = Taper(
      "DistClpT", "", K, [](R& r, float v) { r.DistortionFx().SetClipThreshold(v); }, 0);
  t[70] = Taper("DistClpL", "", K, [](R& r, float v) { r.DistortionFx().SetClipLevel(v); });
  t[71] = IntRow("DistClpType", "", DK::Number, 0, 15, 0, K,
                 [](R& r, float v) { r.DistortionFx().SetClipType(static_cast<int>(v)); });
  // Handled by its role instead of a setter. ChannelModeRange gives the rows that belong to the
  // mode, 35 to 73 here, and that range includes this row itself.
  t[72] = Special("DistChnMode", "", DK::Number, 0, 7, 0, TRole::ChannelMode, K);
  Link(t, 41, 42);
  // Pairs 43 with 53 up to 47 with 57, so the switch, type, cutoff, Q and bandwidth of the first
  // filter are all linked. The next line does the same for the second filter.
  Link(t, 43, 53, 5);
  Link(t, 48, 58, 5);
  Link(t, 65, 66);
}

constexpr void AddPhaser(Table& t) {
  constexpr auto K = Phaser;
  // Not crossed: for the phaser each invert switch acts on the channel it is named for.
  AddCommon<K>(t, {74,
                   75,
                   98,
                   76,
                   77,
                   78,
                   79,
                   "PhsOn",
                   "Phs enabled",
                   "PhsGain",
                   "Phs gain amount",
                   "PhsDry",
                   "Phs gain amount",
                   "PhsPan",
                   "Pan",
                   "PhsMix",
                   "Dry Wet Balance",
                   "PhsInvL",
                   "Invert left channel",
                   "PhsInvR",
                   "Invert right channel",
                   100,
                   false});
  // Left and right start slightly apart, 0.9 against 0.91 here and 0.9 against 0.904 for the
  // depths, so the two channels differ even before a control is touched.
  t[80] = Scaled("PhsL", "Left Phase", DK::Normalised, 0, 1000, 900, 0.001f, K,
                 [](R& r, float v) { r.PhaserFx().SetPhaseLeft(v); });
  t[81] = Scaled("PhsR", "Right Phase", DK::Normalised, 0, 1000, 910, 0.001f, K,
                 [](R& r, float v) { r.PhaserFx().SetPhaseRight(v); });
  t[82] = Scaled("DpthL", "Left Depth", DK::Normalised, 0, 1000, 900, 0.001f, K,
                 [](R& r, float v) { r.PhaserFx().SetDepthLeft(v); });
  t[83] = Scaled("PpthR", "Right Depth", DK::Normalised, 0, 1000, 904, 0.001f, K,
                 [](R& r, float v) { r.PhaserFx().SetDepthRight(v); });
  // A factor of 0.005 maps -200 to 200 onto -1 to 1. The default of 95 is a feedback of 0.475, and
  // the cross feeds below start at 0.225.
  t[84] = Scaled("PhsFBL", "Left feedback", DK::Bipolar, -200, 200, 95, 0.005f, K,
                 [](R& r, float v) { r.PhaserFx().SetFeedbackLeft(v); });
  t[85] = Scaled("PhsFBR", "Right feedback", DK::Bipolar, -200, 200, 95, 0.005f, K,
                 [](R& r, float v) { r.PhaserFx().SetFeedbackRight(v); });
  t[86] = Scaled("PhsLR", "Left Right", DK::Bipolar, -200, 200, 45, 0.005f, K,
                 [](R& r, float v) { r.PhaserFx().SetLeftToRight(v); });
  t[87] = Scaled("PhsRL", "Right Left", DK::Bipolar, -200, 200, 45, 0.005f, K,
                 [](R& r, float v) { r.PhaserFx().SetRightToLeft(v); });
  using LL = Lfo<&PhaserLfoLeft>;
  using LR = Lfo<&PhaserLfoRight>;
  // The phaser's two LFOs interleave left and right, index by index, unlike the chorus, which
  // lists both left LFOs before the right ones.
  t[88] = Wave("PhsLWave", K, &LL::Wave);
  t[89] = Wave("PhsRWave", K, &LR::Wave);
  t[90] = Taper("ModLAmp", "", K, &LL::Amp);
  t[91] = Taper("ModRAmp", "", K, &LR::Amp);
  t[92] = LfoFreq("ModLFrq", -90, K, &LL::Freq);
  t[93] = LfoFreq("ModRFrq", -87, K, &LR::Freq);
  // The hint speaks of strength, but the value is a whole number of stages from 1 to 100.
  t[94] = IntRow("PhsStrL", "StrengthL", DK::Number, 1, 100, 6, K,
                 [](R& r, float v) { r.PhaserFx().SetStagesLeft(static_cast<int>(v)); });
  t[95] = IntRow("PhsStrR", "StrengthR", DK::Number, 1, 100, 6, K,
                 [](R& r, float v) { r.PhaserFx().SetStagesRight(static_cast<int>(v)); });
  // Tenths again, so the range is -255 to 255. Unlike the X-filter's shift, this one can be
  // modulated and keeps its fractions.
  t[96] = Scaled("PhsRShft", "Shift", DK::Hundredths, -2550, 2550, 0, 0.1f, K,
                 [](R& r, float v) { r.PhaserFx().SetShift(v); });
  t[97] = Special("PhsChnMode", "", DK::Number, 0, 7, 0, TRole::ChannelMode, K);
  // Each right row directly follows its left one, so the partner is left + 1. The cross feeds at
  // 86 and 87 are left unpaired.
  for (int left : {80, 82, 84, 88, 90, 92, 94}) Link(t, left, left + 1);
}

constexpr void AddDelay(Table& t) {
  constexpr auto K = Delay;
  // The inverts are stored in reverse order here: InvL is at 106 and InvR at 105. They are not
  // crossed, so each still acts on its own channel.
  AddCommon<K>(t, {99,
                   102,
                   123,
                   121,
                   101,
                   106,
                   105,
                   "DlyOn",
                   "Delay on",
                   "DlyGain",
                   "Delay gain amount",
                   "DlyDry",
                   "Delay gain amount",
                   "DlyPan",
                   "Pan",
                   "DlyMix",
                   "Dry Wet Balance",
                   "DlyInvL",
                   "Invert left channel",
                   "DlyInvR",
                   "Invert right channel",
                   100,
                   false});
  // Starts at 1, so the delay lengths count ticks by default, as in the X-filter; the chorus
  // starts at 0, in milliseconds.
  t[100] = Switch("Length Unit", kLengthUnitHint, K, &Common<K>::Ticks, 1);
  // Only the display changes. The row keeps its switch conversion, so the setter still gets 0 or
  // 1.
  t[100].Kind = DK::LengthUnit;
  // Whole numbers only, and not modulatable. The number means ticks or milliseconds depending on
  // the switch at 100.
  t[103] = IntRow("DlyL", "Delay left length", DK::Number, 1, 2048, 90, K,
                  [](R& r, float v) { r.DelayFx().SetLengthLeft(static_cast<int>(v)); });
  t[104] = IntRow("DlyR", "Delay right length", DK::Number, 1, 2048, 90, K,
                  [](R& r, float v) { r.DelayFx().SetLengthRight(static_cast<int>(v)); });
  t[107] = Scaled("DlyLR", "Left to right amount", DK::Bipolar, -200, 200, 0, 0.005f, K,
                  [](R& r, float v) { r.DelayFx().SetLeftToRight(v); });
  t[108] = Scaled("DlyRL", "Right to left amount", DK::Bipolar, -200, 200, 0, 0.005f, K,
                  [](R& r, float v) { r.DelayFx().SetRightToLeft(v); });
  t[109] = Scaled("DlyLFBK", "Left feedback", DK::Bipolar, -200, 200, 90, 0.005f, K,
                  [](R& r, float v) { r.DelayFx().SetFeedbackLeft(v); });
  t[110] = Scaled("DlyRFBK", "Right feedback", DK::Bipolar, -200, 200, 90, 0.005f, K,
                  [](R& r, float v) { r.DelayFx().SetFeedbackRight(v); });
  t[111] =
      Switch("DlyLFlt", "Left channel filter enabled", K, [](R& r, float v) { r.DelayFx().SetLeftFilterOn(v != 0); });
  t[115] =
      Switch("DlyRFlt", "Right channel filter enabled", K, [](R& r, float v) { r.DelayFx().SetRightFilterOn(v != 0); });
  // Both type parameters carry the left one's short name.
  AddFilterCore<&DelayLeftFilter>(t, K, 119, "DlyFltLTyp", 0, 112, DK::Normalised);
  // The right filter uses 116 to 118 for cutoff, Q and bandwidth and 120 for its type, the left
  // one 112 to 114 and 119. The on switches at 111 and 115 stand just before each cutoff.
  AddFilterCore<&DelayRightFilter>(t, K, 120, "DlyFltLTyp", 0, 116, DK::Normalised);
  t[122] = Special("DlyChnMode", "", DK::Number, 0, 7, 0, TRole::ChannelMode, K);
  Link(t, 103, 104);
  Link(t, 109, 110);
  Link(t, 111, 115);
  // Three pairs: 112 with 116, 113 with 117 and 114 with 118. The types lie outside this run and
  // need the separate link below.
  Link(t, 112, 116, 3);
  Link(t, 119, 120);
}

constexpr void AddChorus(Table& t) {
  constexpr auto K = Chorus;
  // Crossed like the distortion: the switch at 128 is named for the left channel and inverts the
  // right.
  AddCommon<K>(t, {124,
                   125,
                   152,
                   126,
                   127,
                   128,
                   129,
                   "ChrsOn",
                   "Chorus enabled",
                   "ChrsGain",
                   "Chorus gain amount",
                   "ChrsDry",
                   "Chorus gain amount",
                   "ChrsPan",
                   "Pan",
                   "ChrsMix",
                   "Dry Wet Balance",
                   "ChrsInvL",
                   "Invert left channel",
                   "ChrsInvR",
                   "Invert right channel",
                   100,
                   true});
  t[130] = Switch("Length Unit", kLengthUnitHint, K, &Common<K>::Ticks, 0);
  t[130].Kind = DK::LengthUnit;
  // Raw conversion lets fractional lengths through, where the delay rounds to whole numbers. The
  // length itself is not modulatable; movement comes from the four LFOs below.
  t[131] = Row("ChrsLenL", "", DK::Number, 1, 1024, 100, TConv::Raw, 1, false, K,
               [](R& r, float v) { r.ChorusFx().SetLengthLeft(v); });
  t[132] = Row("ChrsLenR", "", DK::Number, 1, 1024, 100, TConv::Raw, 1, false, K,
               [](R& r, float v) { r.ChorusFx().SetLengthRight(v); });
  t[133] = Scaled("ChrsLFB", "Feedback", DK::Bipolar, -200, 200, 0, 0.005f, K,
                  [](R& r, float v) { r.ChorusFx().SetFeedbackLeft(v); });
  t[134] = Scaled("ChrsRFB", "Feedback", DK::Bipolar, -200, 200, 0, 0.005f, K,
                  [](R& r, float v) { r.ChorusFx().SetFeedbackRight(v); });
  t[135] = Scaled("ChrsLR", "Left to right amount", DK::Bipolar, -200, 200, 0, 0.005f, K,
                  [](R& r, float v) { r.ChorusFx().SetLeftToRight(v); });
  t[136] = Scaled("ChrsRL", "Right to left amount", DK::Bipolar, -200, 200, 0, 0.005f, K,
                  [](R& r, float v) { r.ChorusFx().SetRightToLeft(v); });
  using C = TDSPXChorus;
  using L1 = Lfo<&ChorusLfo<C::Left1>>;
  using L2 = Lfo<&ChorusLfo<C::Left2>>;
  using R1 = Lfo<&ChorusLfo<C::Right1>>;
  using R2 = Lfo<&ChorusLfo<C::Right2>>;
  // Waveforms, amplitudes and frequencies each run left 1, left 2, right 1, right 2. With that
  // order a link of count 2 pairs 137 with 139 and 138 with 140.
  t[137] = Wave("Mod1LWave", K, &L1::Wave);
  t[138] = Wave("Mod2LWave", K, &L2::Wave);
  t[139] = Wave("Mod1RWave", K, &R1::Wave);
  t[140] = Wave("MOD2RWave", K, &R2::Wave);
  t[141] = Taper("Mod1LAmp", "", K, &L1::Amp);
  t[142] = Taper("Mod2LAmp", "", K, &L2::Amp);
  t[143] = Taper("Mod1RAmp", "", K, &R1::Amp);
  t[144] = Taper("Mod2RAmp", "", K, &R2::Amp);
  // 145 and 146 share a short name.
  t[145] = LfoFreq("Mod2LFrq", -36, K, &L1::Freq);
  // The second left LFO, told from the row before it only by its index and its setter. The
  // destination list labels the two apart, as CrsLM1Frq and CrsLM2Frq.
  t[146] = LfoFreq("Mod2LFrq", -36, K, &L2::Freq);
  t[147] = LfoFreq("Mod1RFrq", -36, K, &R1::Freq);
  t[148] = LfoFreq("MOD2RFrq", -36, K, &R2::Freq);
  t[149] = Row("ChrsSizeL", "Left size", DK::Number, 0, 512, 6, TConv::Raw, 1, false, K,
               [](R& r, float v) { r.ChorusFx().SetSizeLeft(v); });
  t[150] = Row("ChrsSizeR", "Right size", DK::Number, 0, 512, 6, TConv::Raw, 1, false, K,
               [](R& r, float v) { r.ChorusFx().SetSizeRight(v); });
  // Patched after both rows are stored, since Row has no argument for the step. Raw conversion is
  // what lets steps of 0.1 reach the setter.
  t[149].Step = t[150].Step = 0.1f;
  t[151] = Special("ChrsChnMode", "", DK::Number, 0, 7, 0, TRole::ChannelMode, K);
  Link(t, 131, 132);
  Link(t, 133, 134);
  Link(t, 137, 139, 2);
  Link(t, 141, 143, 2);
  Link(t, 145, 147, 2);
  Link(t, 149, 150);
}

constexpr void AddXFilter(Table& t) {
  constexpr auto K = XFilter;
  // The common rows lie after the stages, apart from the on switch at 153. The mix starts at raw
  // 200, which is 1.0, where every other effect starts at 0.5.
  AddCommon<K>(t, {153, 200,   204, 201,       196, 198,       197,      "On",      "",       "Gain", "",   "Dry",
                   "",  "Pan", "",  "XFltMix", "",  "InvertL", "Invert", "InvertR", "Invert", 200,    false});
  // Shares the short name of the power switch at 153 but holds a number of stages, 2 by default.
  t[154] =
      IntRow("On", "", DK::Number, 1, 8, 2, K, [](R& r, float v) { r.XFilterFx().SetStageCount(static_cast<int>(v)); });
  t[155] = Switch("Length Unit", kLengthUnitHint, K, &Common<K>::Ticks, 1);
  t[155].Kind = DK::LengthUnit;
  // Stages lie five indices apart: the left ones fill 156 to 175, the right ones 176 to 195. The
  // two template numbers must agree with the start index, because the setters follow the template
  // numbers and the table follows the index.
  AddStage<0, 0>(t, 156, "Flt1L");
  AddStage<0, 1>(t, 161, "Flt2L");
  AddStage<0, 2>(t, 166, "Flt3L");
  AddStage<0, 3>(t, 171, "Flt4L");
  // The right stages after the first repeat the left names.
  AddStage<1, 0>(t, 176, "Flt1R");
  AddStage<1, 1>(t, 181, "Flt2L");
  AddStage<1, 2>(t, 186, "Flt3L");
  AddStage<1, 3>(t, 191, "Flt4L");
  // The raw value is rounded before it is scaled, so raw 12.6 becomes 13 and then 1.3. The shift
  // thus moves in whole tenths only.
  t[199] = Row("RShift", "", DK::Number, -2550, 2550, 0, TConv::IntScale, 0.1f, false, K,
               [](R& r, float v) { r.XFilterFx().SetShift(v); });
  t[202] = IntRow("Interp", "Interpolation", DK::XFilterInterpolation, 0, 16, 1, K,
                  [](R& r, float v) { r.XFilterFx().SetInterpolation(static_cast<int>(v)); });
  t[203] = Special("XFltChnMode", "", DK::Number, 0, 7, 0, TRole::ChannelMode, K);
  // One call covers all four stages: 156 pairs with 176, and so on up to 175 with 195.
  Link(t, 156, 176, 20);
}

constexpr void AddEq(Table& t) {
  constexpr auto K = Eq;
  // Crossed, so the row at 209 named for the left channel inverts the right one.
  AddCommon<K>(t, {205,
                   206,
                   222,
                   207,
                   208,
                   209,
                   210,
                   "EQOn",
                   "",
                   "EQGain",
                   "",
                   "EQDry",
                   "",
                   "EQPan",
                   "Pan",
                   "EQMix",
                   "Dry Wet Balance",
                   "EQInvL",
                   "Invert left channel",
                   "EQInvR",
                   "Invert right channel",
                   100,
                   true});
  // Left at 211...215, right at 216...220.
  t[211] = Scaled("EQL-Low", "Level for low frequencies", DK::PercentOfHalfSpan, -1024, 1024, 0, 1.0f / 68, K,
                  [](R& r, float v) { r.EqFx().EqLeft().SetLowGain(v); });
  // Dividing by 68 turns the raw limit of 1024 into about 15.06, so all six level rows span
  // roughly -15 to 15, with 0 at the default.
  t[212] = Scaled("EQL-Mid", "Level for middle frequencies", DK::PercentOfHalfSpan, -1024, 1024, 0, 1.0f / 68, K,
                  [](R& r, float v) { r.EqFx().EqLeft().SetMidGain(v); });
  t[213] = Scaled("EQL-High", "Level for high frequencies", DK::PercentOfHalfSpan, -1024, 1024, 0, 1.0f / 68, K,
                  [](R& r, float v) { r.EqFx().EqLeft().SetHighGain(v); });
  // The centre frequency is stored directly, from 1 to 32767, and so needs no scaling.
  t[214] = Scaled("EQL-Frequency", "Center Frequency of the equalizer", DK::KiloHz, 1, 32767, 1000, 1, K,
                  [](R& r, float v) { r.EqFx().EqLeft().SetCenter(v); });
  // Raw 100 is a Q of 0.1; the range is 0.001 to 1.0.
  t[215] = Scaled("EQL-Q", "Filter resonance", DK::Percent, 1, 1000, 100, 0.001f, K,
                  [](R& r, float v) { r.EqFx().EqLeft().SetQ(v); });
  t[216] = Scaled("EQR-Low", "Level for low frequencies", DK::PercentOfHalfSpan, -1024, 1024, 0, 1.0f / 68, K,
                  [](R& r, float v) { r.EqFx().EqRight().SetLowGain(v); });
  t[217] = Scaled("EQR-Mid", "Level for middle frequencies", DK::PercentOfHalfSpan, -1024, 1024, 0, 1.0f / 68, K,
                  [](R& r, float v) { r.EqFx().EqRight().SetMidGain(v); });
  t[218] = Scaled("EQR-High", "Level for high frequencies", DK::PercentOfHalfSpan, -1024, 1024, 0, 1.0f / 68, K,
                  [](R& r, float v) { r.EqFx().EqRight().SetHighGain(v); });
  t[219] = Scaled("EQR-Frequency", "Center Frequency of the equalizer", DK::KiloHz, 1, 32767, 1000, 1, K,
                  [](R& r, float v) { r.EqFx().EqRight().SetCenter(v); });
  t[220] = Scaled("EQR-Q", "Filter resonance", DK::Percent, 1, 1000, 100, 0.001f, K,
                  [](R& r, float v) { r.EqFx().EqRight().SetQ(v); });
  // As with the filter cutoffs, the rows keep the modulation flag from Scaled while the value goes
  // through untouched.
  t[214].Conv = t[219].Conv = TConv::Raw;
  for (int k : {211, 212, 213, 216, 217, 218}) t[k].UserFlag = 1;
  t[221] = Special("EQChnMode", "", DK::Number, 0, 7, 0, TRole::ChannelMode, K);
  // Pairs the whole left band set with the right: 211 with 216 up to 215 with 220.
  Link(t, 211, 216, 5);
}

constexpr void AddModulation(Table& t) {
  // Stored without a setter, like the slot amounts below.
  t[ModOnParam] = Special("fxModOn", "", DK::OnOff, 0, 1, 0, TRole::Stored);
  AddRackLfo<0>(t, "fxLFO1Frq", "fxLFO1Amp", "fxLFO1Wave");
  AddRackLfo<1>(t, "fxLFO2Frq", "fxLFO2Amp", "fxLFO2Wave");
  AddRackLfo<2>(t, "fxLFO3Frq", "fxLFO3Amp", "fxLFO3Wave");
  AddRackLfo<3>(t, "fxLFO4Frq", "fxLFO4Amp", "fxLFO4Wave");
  AddRackLfo<4>(t, "fxLFO5Frq", "fxLFO5Amp", "fxLFO5Wave");
  AddRackLfo<5>(t, "fxLFO6Frq", "fxLFO6Amp", "fxLFO6Wave");
  // One name per slot. If SlotCount grew without new names here, the extra rows would have a null
  // name and Complete would stop the build.
  constexpr const char* src[SlotCount] = {"MSrc1",  "MSrc2",  "MSrc3",  "MSrc4",  "MSrc5",  "MSrc6",
                                          "MSrc7",  "MSrc8",  "MSrc9",  "MSrc10", "MSrc11", "MSrc12",
                                          "MSrc13", "MSrc14", "MSrc15", "MSrc16"};
  constexpr const char* dst[SlotCount] = {"MDst1",  "MDst2",  "MDst3",  "MDst4",  "MDst5",  "MDst6",
                                          "MDst7",  "MDst8",  "MDst9",  "MDst10", "MDst11", "MDst12",
                                          "MDst13", "MDst14", "MDst15", "MDst16"};
  constexpr const char* amt[SlotCount] = {"MAmt1",  "MAmt2",  "MAmt3",  "MAmt4",  "MAmt5",  "MAmt6",
                                          "MAmt7",  "MAmt8",  "MAmt9",  "MAmt10", "MAmt11", "MAmt12",
                                          "MAmt13", "MAmt14", "MAmt15", "MAmt16"};
  // Each slot takes three neighbouring indices: source, destination, amount. For s = 2 these are
  // FirstSlotParam + 6, + 7 and + 8.
  for (int s = 0; s < SlotCount; ++s) {
    const int k = FirstSlotParam + 3 * s;
    t[k] = Special(src[s], "", DK::FxModSource, 0, SourceMax, 0, TRole::ModSource);
    t[k + 1] = Special(dst[s], "", DK::FxModDestination, 0, 256, 0, TRole::ModDest);
    // Read at every tick, never handed on by the handler.
    t[k + 2] = Special(amt[s], "", DK::GainTaper, -1502, 1502, 1000, TRole::Stored);
  }
}

// Each function fills its own stretch of indices and none reads another's rows, so the order of
// the calls does not matter. A row that nobody fills keeps its null name, which Complete looks
// for.
constexpr Table BuildTable() {
  Table t{};
  AddRack(t);
  AddReverb(t);
  AddDistortion(t);
  AddPhaser(t);
  AddDelay(t);
  AddChorus(t);
  AddXFilter(t);
  AddEq(t);
  AddModulation(t);
  return t;
}

// Built entirely by the compiler, so it is ready before any load-time code runs. The setters are
// only addresses here; the amplitude limit computed at load time is read when a setter is called.
constexpr Table kParams = BuildTable();

constexpr bool Complete(const Table& t) {
  for (const TParamRow& r : t) {
    // A null name marks an index that no builder has written. A row written to a wrong index shows
    // up here through the gap it leaves at the right one.
    if (!r.Name) return false;
    // A negative Partner means the row has none. Only the left row of a pair carries one, so each
    // pair is checked once, from its left side.
    if (r.Partner >= 0 && t[r.Partner].Effect != r.Effect) return false;
  }
  return true;
}
static_assert(Complete(kParams), "every FX index needs a row, and partners belong to one effect");

// An entry's position is its destination number, so inserting or sorting entries renumbers all
// that follow. The labels are separate from the parameters' short names, and the order within a
// group is free: the delay and X-filter list the bandwidth before Q and cutoff.
constexpr TDestinationRow kDestinations[DestinationCount] = {
    // clang-format off
    {"---", 0},
    {"RvbGain", 19}, {"RvbDry", 34}, {"RvbMix", 21}, {"RvbPan", 20}, {"RvbF1-C", 26}, {"RvbF1-Q", 27},
    {"RvbF1-B", 28}, {"RvbF2-C", 31}, {"RvbF2-Q", 32}, {"RvbF2-B", 33}, {"RvbFbk", 16},
    {"DstGain", 36}, {"DstDry", 73}, {"DstPan", 37}, {"DstMix", 38}, {"DstPre", 41}, {"DstPre", 42},
    {"DstLF1C", 45}, {"DstLF1Q", 46}, {"DstLF1B", 47}, {"DstLF2C", 50}, {"DstLF2Q", 51}, {"DstLF2B", 52},
    {"DstRF1C", 55}, {"DstRF1Q", 56}, {"DstRF1B", 57}, {"DstRF2C", 60}, {"DstRF2Q", 61}, {"DstRF2B", 62},
    {"DstSrnd", 63}, {"DstClipT", 69}, {"DstClipL", 70},
    {"PhsGain", 75}, {"PhsDryGain", 98}, {"PhsPan", 76}, {"PhsMix", 77}, {"PhsPhsL", 80}, {"PhsPhsR", 81},
    {"PhsDpthL", 82}, {"PhsDpthR", 83}, {"PhsFBL", 84}, {"PhsFBR", 85}, {"PhsLR", 86}, {"PhsRL", 87},
    {"PhsShft", 96}, {"PhsMLFrq", 92}, {"PhsMLAmp", 90}, {"PhsMRFrq", 93}, {"PhsMRAmp", 91},
    {"DlyGain", 102}, {"DlyDry", 123}, {"DlyPan", 121}, {"DlyMix", 101}, {"DlyLR", 107}, {"DlyRL", 108},
    {"DlyLFBK", 109}, {"DlyRFBK", 110}, {"DlyLFB", 114}, {"DlyLFQ", 113}, {"DlyLFC", 112}, {"DlyRFB", 118},
    {"DlyRFQ", 117}, {"DlyRFC", 116},
    {"CrsGain", 125}, {"CrsDryGain", 152}, {"CrsPan", 126}, {"CrsMix", 127}, {"CrsFBL", 133}, {"CrsFBR", 134},
    {"CrsLR", 135}, {"CrsRL", 136}, {"CrsLM1Frq", 145}, {"CrsLM1Amp", 141}, {"CrsLM2Frq", 146},
    {"CrsLM2Amp", 142}, {"CrsRM1Frq", 147}, {"CrsRM1Amp", 143}, {"CrsRM2Frq", 148}, {"CrsRM2Amp", 144},
    {"XFltGain", 200}, {"XFltDry", 204}, {"XFltPan", 201}, {"XFltMix", 196},
    {"XFltL1B", 160}, {"XFltL1Q", 159}, {"XFltL1C", 158}, {"XFltL2B", 165}, {"XFltL2Q", 164}, {"XFltL2C", 163},
    {"XFltL3B", 170}, {"XFltL3Q", 169}, {"XFltL3C", 168}, {"XFltL4B", 175}, {"XFltL4Q", 174}, {"XFltL4C", 173},
    {"XFltR1B", 180}, {"XFltR1Q", 179}, {"XFltR1C", 178}, {"XFltR2B", 185}, {"XFltR2Q", 184}, {"XFltR2C", 183},
    {"XFltR3B", 190}, {"XFltR3Q", 189}, {"XFltR3C", 188}, {"XFltR4B", 195}, {"XFltR4Q", 194}, {"XFltR4C", 193},
    {"EQ-Gain", 206}, {"EQ-Dry", 222}, {"EQ-Pan", 207}, {"EQ-Mix", 208}, {"EQL-Low", 211}, {"EQL-Mid", 212},
    {"EQL-High", 213}, {"EQL-Frq", 214}, {"EQL-Q", 215}, {"EQR-Low", 216}, {"EQR-Mid", 217}, {"EQR-High", 218},
    {"EQR-Frq", 219}, {"EQR-Q", 220},
    {"LFO1Frq", 224}, {"LFO1Amp", 230}, {"LFO2Frq", 225}, {"LFO2Amp", 231}, {"LFO3Frq", 226}, {"LFO3Amp", 232},
    {"LFO4Frq", 227}, {"LFO4Amp", 233}, {"LFO5Frq", 228}, {"LFO5Amp", 234}, {"LFO6Frq", 229}, {"LFO6Amp", 235},
    // clang-format on
};

// Every destination but "---" names a modulatable parameter, and every
// modulatable parameter is reachable from the list.
constexpr bool DestinationsMatch() {
  // The "---" entry holds 0, which is also the index of FxOn. The loops therefore start at 1, so
  // that it is not taken for a real destination.
  if (kDestinations[0].Fx != 0) return false;
  for (int d = 1; d < DestinationCount; ++d)
    if (!kParams[kDestinations[d].Fx].Modulated) return false;
  // The reverse check catches a modulatable row added without a destination. It compares each such
  // row with the full list, which costs build time only.
  for (int k = 0; k < ParamCount; ++k) {
    if (!kParams[k].Modulated) continue;
    bool found = false;
    for (int d = 1; d < DestinationCount; ++d) found = found || kDestinations[d].Fx == k;
    if (!found) return false;
  }
  return true;
}
static_assert(DestinationsMatch(), "destination list and modulatable rows disagree");

}  // namespace

// The size of x sets the level in decibels and its sign the polarity. The scale is 60 dB per unit
// with 0 dB at 1: x = 0.5 is -30 dB, about 0.032, and x = 1.502 is +30.12 dB, about 32.06.
float GainTaper(float x) {
  const float a = std::fabs(x);
  // Without this cut x = 0 would give -60 dB, a gain of 0.001, and never silence. The bound lies
  // just under 0.001, so raw 1 still counts as the smallest audible step despite float rounding.
  if (a < 0.000999f) return 0.0f;
  const float g = std::pow(10.0f, (60.0f * a - 60.0f) / 20.0f);
  // The level was computed from the absolute value, so the sign is put back here: -1 gives a gain
  // of -1, the same loudness inverted.
  return x < 0 ? -g : g;
}

// There is no range check: fx must be from 0 to ParamCount - 1, and a negative index would turn
// into a huge one in the cast. Callers holding a -1 from PositionParam or ChannelModeRange must
// test it first. The reference stays valid for the whole run.
const TParamRow& Param(int fx) { return kParams[static_cast<size_t>(fx)]; }

// Points to DestinationCount entries, the first of which is the "---" placeholder.
const TDestinationRow* Destinations() { return kDestinations; }

// Turns a raw parameter value into what the row's setter expects. It does not clamp to Min and
// Max, so a raw value out of range gives a result out of range.
float Convert(const TParamRow& row, float raw) {
  switch (row.Conv) {
    case TConv::Switch:
      // Only a value that rounds to 1 is on: 0.7 is on, while 0.2 and also 2 are off.
      return RoundToInt(raw) == 1 ? 1.0f : 0.0f;
    case TConv::Int:
      return static_cast<float>(RoundToInt(raw));
    case TConv::Scale:
      // A pan of raw 150 with the factor 0.005 gives 0.75. Fractions of the raw value survive,
      // which smooth modulation depends on.
      return raw * row.Factor;
    case TConv::IntScale:
      // Rounds first and scales second; the other way round, a shift in tenths would end up as
      // whole numbers.
      return static_cast<float>(RoundToInt(raw)) * row.Factor;
    case TConv::Taper:
      // Brings raw thousandths to the taper's own scale, so raw 1000 is a gain of 1.
      return GainTaper(raw * 0.001f);
    case TConv::Raw:
      return raw;
    case TConv::LfoHz:
      return NoteToFrequency(raw) * 10.0f;
  }
  // Reached only if Conv holds a value outside the enumeration; the raw value then passes
  // unchanged.
  return raw;
}

// Both ends are inclusive and equal the sub-preset group of the same effect on the editor side, so
// the two lists have to change together when an index range moves.
TRange ChannelModeRange(TEffectKind kind) {
  switch (kind) {
    case Distortion:
      return {35, 73};
    case Phaser:
      return {74, 98};
    case Delay:
      return {99, 123};
    case Chorus:
      return {124, 152};
    case XFilter:
      return {153, 204};
    case Eq:
      return {205, 222};
    default:
      // The reverb lands here as well, because it has no channel mode row. Callers have to test
      // for -1 before using the range as indices.
      return {-1, -1};
  }
}

int PositionParam(TEffectKind kind) {
  // Indexed by the effect's enumeration value, not by FX index, so the entries must follow the
  // order of TEffectKind. They point to RvbIdx, DistIdx, CrsIdx, XfltIdx, DlyIdx, PhsIdx and EqIdx
  // in AddRack.
  static constexpr int positions[EffectCount] = {3, 4, 7, 8, 6, 5, 9};
  // Any kind outside the seven effects gives -1, which is not a valid argument for Param.
  return kind >= 0 && kind < EffectCount ? positions[kind] : -1;
}

}  // namespace FxRack
