// Parameter declaration and display texts.
#include <charconv>
#include <cmath>
#include <map>
#include <mutex>

#include "dsp/DSPCurves.h"
#include "dsp/DSPMath.h"
#include "plugin/DSPPluginX.h"

namespace DK = DisplayKinds;

// Builds the parameter table and turns parameter values into display text. CreateParamInfos fills
// the table and declares the framework's own parameters at its front through RegisterParam and
// PlaceParamControl. When a text is wanted, GetParamDisplay resolves an index to a record and
// hands that record's kind and range to FormatParamValue, whose switch picks the wording. Kinds
// without a case there are looked up in a map of name lists shared by the process, filled by
// RegisterDisplayList and guarded by a mutex. The table has to exist before a display text is
// asked for.
void RegisterParam(int displayKind, TDSPPluginParamInfo& rec, const std::string& shortName, const std::string& hint,
                   int maximum, int minimum, int defaultValue, uint8_t userFlag) {
  rec.DisplayKind = displayKind;
  rec.IntMin = minimum;
  rec.IntMax = maximum;
  rec.MinValue = static_cast<float>(minimum);
  rec.MaxValue = static_cast<float>(maximum);
  rec.StepSize = 1.0f;
  // Widening to double before subtracting keeps a wide integer range from overflowing.
  const double span = double(maximum) - minimum;
  // The default is stored normalised: 64 in 0..127 becomes 64 / 127 = 0.504. An empty range gives
  // 0 instead of a division by zero.
  rec.DefaultValue = rec.GlobalValue = span != 0 ? static_cast<float>((double(defaultValue) - minimum) / span) : 0.0f;
  rec.ShortName = shortName;
  rec.Hint = hint;
  rec.UserFlag = userFlag;
  rec.ImportKind = 0;
}

void RegisterParamStep(int displayKind, TDSPPluginParamInfo& rec, const std::string& shortName, const std::string& hint,
                       int maximum, int minimum, int defaultValue, uint8_t userFlag, float step) {
  // The step has to be set after this call, which resets it to 1.
  RegisterParam(displayKind, rec, shortName, hint, maximum, minimum, defaultValue, userFlag);
  rec.StepSize = step;
}

// The integer range is stored as given, not derived from the float range, and the default is
// normalised against the float range alone. Maximum comes before minimum: swapped, a default of 2
// in 0..10 would be stored as 0.8 instead of 0.2.
void RegisterParamFloat(int displayKind, TDSPPluginParamInfo& rec, const std::string& shortName,
                        const std::string& hint, uint8_t importKind, float step, float maximum, float minimum,
                        int intMaximum, int intMinimum, float defaultValue, uint8_t userFlag) {
  rec.DisplayKind = displayKind;
  rec.MinValue = minimum;
  rec.MaxValue = maximum;
  rec.IntMin = intMinimum;
  rec.IntMax = intMaximum;
  rec.StepSize = step;
  const double span = double(maximum) - minimum;
  rec.DefaultValue = rec.GlobalValue = span != 0 ? static_cast<float>((double(defaultValue) - minimum) / span) : 0.0f;
  rec.ShortName = shortName;
  rec.Hint = hint;
  rec.ImportKind = importKind;
  rec.UserFlag = userFlag;
}

// Top comes before left in the argument list. Range and value fields are left alone, so this can
// run before or after registration.
void PlaceParamControl(TDSPPluginParamInfo& rec, int controlKind, int panelIndex, int options,
                       const std::string& caption, int style, int top, int left) {
  rec.ControlKind = controlKind;
  rec.PanelIndex = panelIndex;
  rec.ControlOptions = options;
  rec.ControlCaption = caption;
  rec.ControlStyle = style;
  rec.ControlTop = top;
  rec.ControlLeft = left;
}

void TDSPPluginX::CreateParamInfos() {
  // Replaces the whole table, so references to earlier records are invalid afterwards and anything
  // registered before is lost.
  ParamsInfo.assign(static_cast<size_t>(NumParams), TDSPPluginParamInfo{});
  // Provisional numbers: index 9 gets 9, index 10 gets 4. The framework parameters receive their
  // own controller numbers below.
  for (int i = 0; i < NumParams; ++i) ParamsInfo[i].MidiNumber = static_cast<int16_t>(i < 10 ? i : i - 6);

  struct Declared {
    const char* Name;
    const char* Hint;
    int Kind, Max, Default, Cc;
  };
  static const Declared framework[FrameworkParams::Count] = {
      {"Volume", "0=NO SOUND;127=FULL BLAST", DK::Double, 127, 64, 7},
      {"Pan", "0=Left;64=Center;127=Right", DK::Balance127, 127, 64, 10},
      {"Mute", "0=SOUND MUTED;1=SOUND ON", DK::OnOff, 1, 0, 18},
      {"Solo", "0=NO SOLO;1=CARD SOLOED", DK::OnOff, 1, 0, 19},
      {"Bypass", "Bypass process", DK::OnOff, 1, 0, 110},
      {"Rsvd", "Reserved, do not use", DK::Number, 1, 0, 111},
      {"Rsvd", "Reserved, do not use", DK::Number, 1, 0, 112},
      {"Rsvd", "Reserved, do not use", DK::Number, 1, 0, 113},
      {"Rsvd", "Reserved, do not use", DK::Number, 1, 0, 114},
      {"Rsvd", "Reserved, do not use", DK::Number, 1, 0, 115},
  };
  // A plug-in with fewer parameters than the framework declares gets just the first ones, so the
  // loop stays inside the table.
  const int declared = std::min(NumParams, FrameworkParams::Count);
  for (int i = 0; i < declared; ++i) {
    const Declared& d = framework[i];
    TDSPPluginParamInfo& rec = ParamsInfo[i];
    // Volume comes out as 64 / 127 = 0.504 here, which the exact 0.5 set after the loop replaces.
    RegisterParam(d.Kind, rec, d.Name, d.Hint, d.Max, 0, d.Default, 0);
    rec.MidiKind = MidiKinds::Controller;
    rec.MidiNumber = static_cast<int16_t>(d.Cc);
    rec.IsGlobal = true;
  }
  // Volume and pan default to the centre of the range exactly.
  for (int i : {FrameworkParams::Volume, FrameworkParams::Pan})
    if (i < declared) ParamsInfo[i].DefaultValue = ParamsInfo[i].GlobalValue = 0.5f;
  if (declared > FrameworkParams::Mute) {
    PlaceParamControl(ParamsInfo[0], 23, 1, 0, "VOL", 0, 16, 8);
    PlaceParamControl(ParamsInfo[1], 23, 1, 0, "PAN", 0, 16, 58);
    PlaceParamControl(ParamsInfo[2], 24, 1, 0, "MUTE", 0, 16, 108);
  }
}

namespace {

// A local static is built on first use, so a list can be registered even while other static
// objects are still being constructed.
std::mutex& ListGuard() {
  static std::mutex m;
  return m;
}

// Hold ListGuard while using the returned map; the reference itself gives no protection.
std::map<int, TDisplayListProc>& DisplayLists() {
  static std::map<int, TDisplayListProc> lists = {{73, [](int i) -> const char* {
                                                     // Numbers past the list run the linear curve.
                                                     return Curves::CurveName(i);
                                                   }}};
  return lists;
}

// Fixed-point text with "." as separator whatever the process locale says.
std::string Fixed(double v, int decimals) {
  // Non-finite values get fixed words here, so the digit handling below deals with numbers alone.
  if (!std::isfinite(v)) return v != v ? "nan" : (v > 0 ? "inf" : "-inf");
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
  // A number too long for the buffer gives an empty text: 1e70 with two decimals would need 74
  // characters.
  if (ec != std::errc()) return {};
  std::string s(buf, end);
  // True when the text holds nothing but zeros, point and sign: -0.004 with two decimals gives
  // "-0.00" and is returned as "0.00".
  if (s == "-0" || s.find_first_not_of("-0.") == std::string::npos) {
    if (!s.empty() && s[0] == '-') s.erase(0, 1);  // no "-0.00"
  }
  return s;
}

std::string TrimmedFixed2(double v) {
  std::string s = Fixed(v, 2);
  // Zeros are cut just behind a decimal point: "1.50" becomes "1.5" and "2.00" becomes "2". Texts
  // such as "inf" pass unchanged.
  if (s.find('.') != std::string::npos) {
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
  }
  return s;
}

std::string Rounded(double v) { return std::to_string(RoundToInt(v)); }

// The argument first is the number that belongs to the first name. With first = 1, index 3 picks
// the third name; numbers outside the list give an empty text.
std::string Pick(int index, std::initializer_list<const char*> names, int first = 0) {
  const int i = index - first;
  if (i < 0 || i >= static_cast<int>(names.size())) return {};
  return *(names.begin() + i);
}

// Maps 0..maximum to -1..1 and adds the side. With maximum 127 and centre 64, 0 gives "-1.00 L",
// 127 gives "1.00 R", and 64 gives "0.01 L" because the centre itself counts as left.
std::string Balance(double value, double maximum, double centre) {
  return Fixed(value / maximum * 2.0 - 1.0, 2) + (value > centre ? " R" : " L");
}

}  // namespace

// A second registration for a kind replaces the first. Kinds that have their own case in
// FormatParamValue do not consult this map.
void TDSPPluginX::RegisterDisplayList(int kind, TDisplayListProc names) {
  std::lock_guard<std::mutex> g(ListGuard());
  DisplayLists()[kind] = names;
}

// The value is expected in the parameter's own units, not normalised; norm is derived from it for
// the kinds that show a share of the range.
void TDSPPluginX::FormatParamValue(int kind, std::string& text, float maximum, float minimum, float value) {
  const double v = value;
  const double span = double(maximum) - minimum;
  const double norm = span != 0 ? (v - minimum) / span : 0.0;
  const int n = RoundToInt(v);
  switch (kind) {
    case DK::Number: {
      // Fractions below 0.01 are dropped, so 2.005 shows as "2" while 2.25 keeps its decimals.
      const double frac = std::fabs(v - std::trunc(v));
      text = frac < 0.01 ? Rounded(v) : TrimmedFixed2(v);
      break;
    }
    case DK::Rounded:
    case DK::Cents:
    case DK::BendRange:
    case DK::Rounded40:
    case DK::Rounded44:
    case DK::Rounded52:
      text = Rounded(v);
      break;
    case DK::OnOff:
      text = Pick(n, {"Off", "On"});
      break;
    case DK::LowHigh:
      text = Pick(n, {"LP", "HP"});
      break;
    case DK::FilterRouting:
      text = Pick(n, {"VCF->LP/HP", "LP/HP->VCF"});
      break;
    case DK::BiquadType:
      text = Pick(
          n, {"LPF", "HPF", "BPF Skirt Gain", "BPF Peak Gain", "Notch", "APF", "Peaking EQ", "Low Shelf", "High Shelf"},
          1);
      break;
    case DK::LengthUnit:
      text = Pick(n, {"ms", "Tick"});
      break;
    case DK::EffectTap:
      text = Pick(n, {"Off", "Wet", "Dry", "Both"}, 1);
      break;
    case DK::ManualAuto:
      text = Pick(n, {"Manual", "Auto"}, 1);
      break;
    case DK::NegativeSixteenths:
      text = "-" + Rounded(v) + "/16";
      break;
    case DK::Sixteenths:
      text = Rounded(v) + "/16";
      break;
    case DK::TenthsOfMs:
      text = Fixed(v / 10, 2) + " ms";
      break;
    case DK::PassType:
      text = Pick(n, {"Lowpass", "Highpass", "Bandpass", "Notch"}, 1);
      break;
    case DK::Inertia:
      text = v == 0 ? "Inertia Off" : Fixed(v, 2);
      break;
    case DK::Semitones:
      text = TrimmedFixed2(v);
      break;
    case DK::PercentOfHalfSpan:
      // The middle of the range reads 100% and the top 200%.
      text = span != 0 ? Fixed((v - minimum) * 100 / (span * 0.5), 2) + "%" : "0.00%";
      break;
    case DK::LfoHz:
      // Equal-tempered pitch by MIDI note number: v = 69 gives 6.875 * 2^6 = 440 Hz.
      text = Fixed(6.875 * std::exp2((v + 3) / 12), 2) + " Hz";
      break;
    case DK::Balance127:
      text = Balance(v, 127, 64);
      break;
    case DK::Balance16383:
      text = Balance(v, 32767, 16383);
      break;
    case DK::PercentOf64:
      text = Fixed(v * 100 / 64, 2) + "%";
      break;
    case DK::Percent:
      text = Fixed(norm * 100, 2) + "%";
      break;
    case DK::TwoDecimals:
      text = Fixed(v, 2);
      break;
    case DK::Hz:
      text = Fixed(v, 2) + " Hz";
      break;
    case DK::Hundredths:
      text = Fixed(v / 100, 2);
      break;
    case DK::MilliHz:
      text = Fixed(v / 1000, 2) + " Hz";
      break;
    case DK::KiloHz:
      text = Fixed(v / 1000, 2) + " khz";
      break;
    case DK::PitchOrFrequency:
      text = n == 0 ? "Frq" : n == 1 ? "Pitch" : "???";
      break;
    case DK::Interpolation:
      text = Interpolation::ModeName(n);
      break;
    case DK::PercentOfMax: {
      const double pct = maximum != 0 ? std::fabs(v) * 100 / maximum : 0.0;
      text = (v > 0 ? "" : "-") + Fixed(pct, 2) + "%";
      break;
    }
    case DK::DoNotUse:
      text = "Do Not Use";
      break;
    case DK::FilterPlace:
      text = Pick(n, {"Pre-Filter", "Post-Filter"});
      break;
    case DK::PowerOfTwo:
      // The value is an exponent: 8 shows as "256.00". Fractional exponents are rounded to a whole
      // result, 1.5 to "3.00".
      text = Fixed(std::nearbyint(std::exp2(v)), 2);
      break;
    case DK::BandType: {
      const std::string s = Pick(n, {"LP", "HP", "BP", "BR"}, 1);
      text = s.empty() ? "RND" : s;
      break;
    }
    case DK::Normalised:
      text = Fixed(norm, 3);
      break;
    case DK::Bipolar:
      text = Fixed(norm * 2 - 1, 2);
      break;
    case DK::Double:
      text = Fixed(norm * 2, 3);
      break;
    case DK::OffTie:
      text = n == -64 ? "Off" : n == 64 ? "Tie" : Rounded(v);
      break;
    case DK::TimeRatio: {
      // The value is in cents: 1200 gives "2.000". From 9.99 upwards one decimal is enough, so
      // 4800 gives "16.0".
      const double r = std::exp2(v / 1200);
      text = r < 9.99 ? Fixed(r, 3) : Fixed(r, 1);
      break;
    }
    // Every number but 0 scales to 1.
    case DK::ScaleBy:
      text = n == 0 ? "To-Vel" : "To-1";
      break;
    case DK::GainTaper: {
      // A signed 60 dB taper: 1000 gives 0 dB or 1.000, 500 gives -30 dB or 0.032. The taper alone
      // would end at 0.001, so values around zero are forced to silence.
      const double x = v * 0.001;
      const double g =
          (x > -0.000999 && x < 0.000999) ? 0.0 : (x > 0 ? 1 : -1) * std::pow(10.0, (60 * std::fabs(x) - 60) / 20);
      text = Fixed(g, 3);
      break;
    }
    default: {
      TDisplayListProc names = nullptr;
      {
        // The lock covers the lookup alone. The name function runs after its release, so it may
        // register a list itself without a deadlock.
        std::lock_guard<std::mutex> g(ListGuard());
        auto it = DisplayLists().find(kind);
        if (it != DisplayLists().end()) names = it->second;
      }
      const char* name = names ? names(n) : nullptr;
      text = name ? name : "";
      break;
    }
  }
  // The limit of 20 bytes holds for registered names as well as for the built-in texts.
  if (text.size() > 20) text.resize(20);
}

void TDSPPluginX::GetParamDisplay(int mode, int index, std::string& text, float value) {
  int p = -1;
  float e = 0;
  // Only a successful call makes p usable as a table index; e then carries the value to show.
  if (!ResolveMidiTarget(p, e, value, index, mode)) {
    text = "Unknown";
    return;
  }
  const TDSPPluginParamInfo& r = ParamsInfo[p];
  FormatParamValue(r.DisplayKind, text, r.MaxValue, r.MinValue, e);
}

std::string TDSPPluginX::ParamDisplayText(int32_t index) {
  std::string text;
  GetParamDisplay(2, index, text, GetParamValue(index));
  return text;
}
