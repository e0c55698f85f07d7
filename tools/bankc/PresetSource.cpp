/*
 * Compiles text sources of programs and sub-presets into a binary bank, with a TTalvara1 instance
 * supplying parameter ranges, display texts and the bank layout. The constructor gives parameters
 * readable keys. AddSource and AddSubPresetSource look those keys up, turn the texts into
 * normalised values from 0 to 1 through ParseValue, and collect the results. BankFxb then loads
 * everything collected so far into the same instance and serialises it, so sources have to be
 * added before it is called. Bad input is reported by throwing TPresetError.
 */
#include "PresetSource.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <map>
#include <set>
#include <sstream>

#include "BankText.h"
#include "plugin/DSPPluginXSubPresets.h"
#include "plugin/DSPStreams.h"
#include "synth/Talvara1.h"

namespace {

// Sections of the registry, by first index, for keys whose short name repeats.
struct TSection {
  // A section reaches up to the index before the next entry's First, and the last one is
  // open-ended.
  int First;
  const char* Name;
};
// Entries must stay in ascending order of First, because SectionOf keeps the last one that fits. A
// name may come back after an interruption: 370 falls in RvbF2, while 372 is in Rvb again.
constexpr TSection kSections[] = {
    // clang-format off
    {0, "Master"},    {10, "Synth"},    {31, "Flt1L"},    {41, "Flt2L"},    {51, "Synth"},    {64, "ShapeL"},
    {67, "Synth"},    {109, "Flt1R"},   {119, "Flt2R"},   {129, "ShapeR"},  {133, "VMod"},    {200, "Seq1"},
    {269, "Seq2"},    {338, "Fx"},      {350, "Rvb"},     {362, "RvbF1"},   {367, "RvbF2"},   {372, "Rvb"},
    {373, "Dist"},    {381, "DstLF1"},  {386, "DstLF2"},  {391, "DstRF1"},  {396, "DstRF2"},  {401, "Dist"},
    {412, "Phs"},     {437, "Dly"},     {449, "DlyLF"},   {453, "DlyRF"},   {457, "DlyLF"},   {458, "DlyRF"},
    {459, "Dly"},     {462, "Chrs"},    {491, "XFlt"},    {494, "XFltL1"},  {499, "XFltL2"},  {504, "XFltL3"},
    {509, "XFltL4"},  {514, "XFltR1"},  {519, "XFltR2"},  {524, "XFltR3"},  {529, "XFltR4"},  {534, "XFlt"},
    {543, "EQ"},      {561, "FxLfo"},   {580, "FxMod"},
    // clang-format on
};

// Short names that repeat inside one section: the name the source form uses instead.
const std::map<int, std::string> kRenamed = {
    // clang-format off
    {87, "Env1ScaleBy"}, {88, "Env2ScaleBy"}, {90, "Env1ScaleTo"}, {91, "Env2ScaleTo"},
    {96, "LFO1 Hold"},   {101, "LFO2 Hold"},  {106, "LFO3 Hold"},  {483, "Mod1LFrq"},
    {492, "Stages"},
    // clang-format on
};

const char* SectionOf(int index) {
  const char* name = kSections[0].Name;
  for (const TSection& s : kSections)
    if (index >= s.First) name = s.Name;
  return name;
}

// Strips blanks and tabs only. Text made of nothing else becomes empty, which the parsers use to
// recognise a blank line or a missing value.
std::string Trim(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t");
  if (a == std::string::npos) return {};
  const size_t b = s.find_last_not_of(" \t");
  return s.substr(a, b - a + 1);
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// A number, optionally followed by a unit: "-6 dB", "180 ms", "2.5 kHz".
bool SplitNumber(const std::string& text, double& number, std::string& unit) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  // from_chars ignores the locale, so the decimal separator is a point on every system. It accepts
  // neither a leading blank nor a plus sign, but it does read "inf" and "nan", hence the isfinite
  // test. Whatever follows the number becomes the unit: "2.5 kHz" gives 2.5 and "khz".
  const auto r = std::from_chars(begin, end, number);
  if (r.ec != std::errc() || !std::isfinite(number)) return false;
  unit = Lower(Trim(std::string(r.ptr, end)));
  return true;
}

// Display kinds whose text is a name from a list (on/off, waveforms, filter
// types, shapes, curves, modes, sources and destinations).
bool IsListKind(int kind) {
  // The kinds that ParseValue converts from a unit (27, 28, 34, 49, 72 and 75) are not in this
  // set, so their unquoted texts go straight to the number parser.
  static const std::set<int> kinds = {11, 12, 16, 38, 39, 50, 55, 62, 63, 64, 65, 66, 67, 68, 69, 70, 71, 73, 74};
  return kinds.count(kind) != 0;
}

// The instrument's sub-preset groups, by id, in the order the bank writes them.
constexpr int kSubPresetGroupIds[] = {10, 12, 11, 13, 15, 14, 16, 17, 40, 41};

}  // namespace

// Keys has an entry for each parameter, in index order. IndexOf leaves out the global ones, so a
// source cannot set them.
struct TPresetCompiler::TImpl {
  TTalvara1 Synth;
  std::vector<std::string> Keys;
  std::map<std::string, int> IndexOf;
};

TPresetCompiler::TPresetCompiler() : Impl(std::make_unique<TImpl>()) {
  TTalvara1& s = Impl->Synth;
  s.Initialize(nullptr);
  const int n = s.NumParams;
  std::map<std::string, int> uses;
  // The counts must be complete before the first key is built, since an early parameter needs its
  // section prefix if its short name turns up again later.
  for (int i = 0; i < n; ++i) ++uses[s.ParamsInfo[size_t(i)].ShortName];
  for (int i = 0; i < n; ++i) {
    const std::string& shortName = s.ParamsInfo[size_t(i)].ShortName;
    std::string key = shortName;
    if (kRenamed.count(i)) key = kRenamed.at(i);
    // The matrix slots read alike with or without a repeated name.
    const std::string section = SectionOf(i);
    // The test uses the original short name, not the renamed one, so a renamed parameter still
    // gets its prefix: index 96, if its short name repeats, becomes "Synth:LFO1 Hold".
    if (uses[shortName] > 1 || section == "VMod" || section == "FxMod") key = section + ":" + key;
    Impl->Keys.push_back(key);
  }
  for (int i = 0; i < n; ++i) {
    // The reserved framework slots share one name and are never set by a program.
    if (s.ParamsInfo[size_t(i)].IsGlobal) continue;
    // A clash stops construction. Otherwise one of the two parameters could not be reached from a
    // source. It is resolved by an entry in kRenamed.
    if (!Impl->IndexOf.emplace(Impl->Keys[size_t(i)], i).second)
      throw TPresetError("two parameters share the key " + Impl->Keys[size_t(i)]);
  }
}

// Defined here because TImpl must be a complete type where it is destroyed.
TPresetCompiler::~TPresetCompiler() = default;

int TPresetCompiler::ParamCount() const { return Impl->Synth.NumParams; }
int TPresetCompiler::ProgramCount() const { return Impl->Synth.NumPrograms; }
const std::string& TPresetCompiler::Key(int index) const { return Impl->Keys.at(size_t(index)); }

// The match is exact, including case. Global parameters give -1 just as unknown keys do.
int TPresetCompiler::IndexOfKey(const std::string& key) const {
  auto it = Impl->IndexOf.find(key);
  return it == Impl->IndexOf.end() ? -1 : it->second;
}

std::string TPresetCompiler::Display(int index, float normalised) const {
  const TDSPPluginParamInfo& r = Impl->Synth.ParamsInfo.at(size_t(index));
  std::string text;
  // The display call takes a value in the parameter's own range, so the normalised one is scaled
  // first: with a range of 0..127, 0.5 becomes 63.5.
  Impl->Synth.GetParamDisplay(2, index, text, r.MinValue + (r.MaxValue - r.MinValue) * normalised);
  return text;
}

// Writes one tab-separated row per parameter. GlobalValue is a normalised default, which is why it
// can go to Display as it is.
std::string TPresetCompiler::DescribeParameters() const {
  std::ostringstream out;
  for (int i = 0; i < ParamCount(); ++i) {
    const TDSPPluginParamInfo& r = Impl->Synth.ParamsInfo[size_t(i)];
    out << i << '\t' << Key(i) << '\t' << r.MinValue << ".." << r.MaxValue << "\tkind " << r.DisplayKind << "\tdefault "
        << Display(i, r.GlobalValue) << (r.IsGlobal ? "\t(global, not stored in programs)" : "") << '\n';
  }
  return out.str();
}

// Tries the text as a displayed name first, where that applies, then as a number with an optional
// unit. Both ways end in normalise, which checks the range.
float TPresetCompiler::ParseValue(int index, const std::string& rawText) const {
  const TDSPPluginParamInfo& r = Impl->Synth.ParamsInfo.at(size_t(index));
  const std::string text = Trim(rawText);
  if (text.empty()) throw TPresetError("a value is missing");
  const double lo = r.MinValue, hi = r.MaxValue;
  auto normalise = [&](double e) -> float {
    // The small tolerance lets rounding errors at the limits through, and the clamp below removes
    // them. The condition is negated so that a NaN is refused too.
    if (!(e >= lo - 1e-6 && e <= hi + 1e-6)) {
      std::ostringstream why;
      why << text << " gives " << e << ", outside " << lo << ".." << hi;
      throw TPresetError(why.str());
    }
    return static_cast<float>(std::clamp((e - lo) / (hi - lo), 0.0, 1.0));
  };
  // A name the editor shows: match it against the texts of every whole value.
  std::string name = text;
  // Quotes ask for a name match whatever the display kind. If nothing matches, the number parser
  // gets the text with its quotes still on and rejects it.
  if (name.size() >= 2 && name.front() == '"' && name.back() == '"') name = name.substr(1, name.size() - 2);
  if (IsListKind(r.DisplayKind) || name != text) {
    const std::string wanted = Lower(name);
    // Only whole values are tried, from the lowest up, so the lowest one wins if two show the same
    // text.
    for (int e = static_cast<int>(std::ceil(lo)); e <= static_cast<int>(std::floor(hi)); ++e) {
      std::string shown;
      Impl->Synth.GetParamDisplay(2, index, shown, static_cast<float>(e));
      if (!shown.empty() && Lower(Trim(shown)) == wanted) return normalise(e);
    }
  }
  double number = 0;
  std::string unit;
  if (!SplitNumber(text, number, unit)) throw TPresetError("\"" + text + "\" is no value of " + Key(index));
  const int kind = r.DisplayKind;
  // A bare number is in the parameter's stored unit, not the displayed one: "180" for kind 72
  // means 180 timecents, about 1.11 s, not 180 ms.
  if (unit.empty()) return normalise(number);
  if ((unit == "ms" || unit == "s") && kind == 72) {
    // Timecents are 1200 times the base-2 logarithm of the seconds, rounded to whole ones: 500 ms
    // gives -1200 and 180 ms gives -2969.
    const double ms = unit == "s" ? number * 1000 : number;
    // Times are stored in timecents; 0 ms is the shortest time there is.
    return normalise(ms <= 0 ? lo : std::round(1200 * std::log2(ms / 1000)));
  }
  // Maps -60..0 dB linearly onto 0..1000, so -6 dB gives 900.
  if (unit == "db" && kind == 75) return normalise(1000 * (number + 60) / 60);
  if ((unit == "hz" || unit == "khz") && (kind == 49 || kind == 28)) {
    const double hz = unit == "khz" ? number * 1000 : number;
    if (kind == 49) return normalise(hz);
    // The logarithm below needs a positive frequency. With it, 440 Hz gives 12 * log2(64) - 3 =
    // 69, and frequencies between notes keep their fraction.
    if (hz <= 0) throw TPresetError("a frequency is above 0 Hz");
    // Kind 28 holds a note number and shows it as a frequency.
    return normalise(12 * std::log2(hz / 6.875) - 3);
  }
  // For kind 34, 100 % is the top of the range. For kind 27 it is the middle, and 200 % is the
  // top.
  if (unit == "%" && kind == 34) return normalise(lo + (hi - lo) * number / 100);
  if (unit == "%" && kind == 27) return normalise(lo + (hi - lo) * 0.5 * number / 100);
  throw TPresetError("the unit \"" + unit + "\" does not fit " + Key(index));
}

// Reads a source line by line, either between programs or inside one, as the program pointer
// tells. Results gather in a local list that is appended only at the end, so a source that fails
// adds nothing.
void TPresetCompiler::AddSource(const std::string& text, const std::string& fileName) {
  std::vector<TPresetProgram> found;
  std::istringstream in(text);
  std::string line;
  int number = 0;
  TPresetProgram* program = nullptr;
  std::set<int> set;
  auto fail = [&](const std::string& what) -> void {
    throw TPresetError(fileName + ":" + std::to_string(number) + ": " + what);
  };
  std::set<std::string> names;
  // Names from sources added earlier count as taken too. Unlike sub-preset names, they are
  // compared with case.
  for (const TPresetProgram& p : Parsed) names.insert(p.Name);
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // A '#' starts a comment even inside quotes, so a name cannot contain one: program "A#1" is
    // cut before the '#' and fails the quote check.
    const size_t hash = line.find('#');
    const std::string content = Trim(hash == std::string::npos ? line : line.substr(0, hash));
    if (content.empty()) continue;
    if (!program) {
      if (content.rfind("program", 0) != 0) fail("expected program \"NAME\", not " + content);
      const std::string rest = Trim(content.substr(7));
      if (rest.size() < 2 || rest.front() != '"' || rest.back() != '"') fail("a program's name is quoted");
      const std::string name = rest.substr(1, rest.size() - 2);
      if (Trim(name).empty()) fail("a designed program has a name");
      if (name != Trim(name)) fail("a program name neither starts nor ends with a blank");
      if (name.size() > MaxNameLength) fail("program name longer than 24 characters: " + name);
      if (name.find('"') != std::string::npos) fail("a program name holds no quote");
      if (!names.insert(name).second) fail("a second program named " + name);
      found.push_back({name, {}, fileName + ":" + std::to_string(number)});
      // The pointer stays valid because found grows only while no program is open, and it is taken
      // anew after each push_back.
      program = &found.back();
      // A program starts from the defaults, so its source needs to list only the values that
      // differ.
      for (int i = 0; i < ParamCount(); ++i) program->Values.push_back(Impl->Synth.ParamsInfo[size_t(i)].GlobalValue);
      set.clear();
      continue;
    }
    if (content == "end") {
      program = nullptr;
      continue;
    }
    const size_t eq = content.find('=');
    if (eq == std::string::npos) fail("expected NAME = VALUE or end, not " + content);
    const std::string key = Trim(content.substr(0, eq));
    const int index = IndexOfKey(key);
    if (index < 0) fail("no parameter is called " + key);
    if (!set.insert(index).second) fail(key + " is set twice in " + program->Name);
    // ParseValue knows neither file nor line, so its error is thrown again with the position and
    // the key in front.
    try {
      program->Values[size_t(index)] = ParseValue(index, content.substr(eq + 1));
    } catch (const TPresetError& e) {
      fail(key + ": " + e.what());
    }
  }
  if (program) throw TPresetError(fileName + ": program " + program->Name + " has no end");
  // Checked against all sources together and before the append, so Parsed never outgrows the bank.
  if (Parsed.size() + found.size() > size_t(ProgramCount()))
    throw TPresetError(fileName + ": more programs than the bank holds");
  Parsed.insert(Parsed.end(), found.begin(), found.end());
}

// Works like AddSource with one more level: a single group line comes first and holds for the
// whole source, and the sub-presets follow it. A failing source adds nothing here either.
void TPresetCompiler::AddSubPresetSource(const std::string& text, const std::string& fileName) {
  TTalvara1& s = Impl->Synth;
  std::vector<TPresetSubPreset> found;
  std::istringstream in(text);
  std::string line;
  int number = 0;
  const TSubPresetGroup* group = nullptr;
  TPresetSubPreset* preset = nullptr;
  std::set<int> members, set;
  std::set<std::string> names;
  auto fail = [&](const std::string& what) -> void {
    throw TPresetError(fileName + ":" + std::to_string(number) + ": " + what);
  };
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t hash = line.find('#');
    const std::string content = Trim(hash == std::string::npos ? line : line.substr(0, hash));
    if (content.empty()) continue;
    if (!group) {
      if (content.rfind("group", 0) != 0) fail("expected group NAME, not " + content);
      const std::string wanted = Lower(Trim(content.substr(5)));
      for (int id : kSubPresetGroupIds) {
        const TSubPresetGroup* g = s.FindSubPresetGroup(id);
        if (g && Lower(g->Name) == wanted) group = g;
      }
      if (!group) fail("the instrument has no sub-preset group called " + Trim(content.substr(5)));
      members.clear();
      // Only these parameters may be set by the sub-presets that follow.
      for (int16_t index : group->Params) members.insert(index);
      // Names have to be unique within a group only, so the same name may appear in two groups.
      for (const TPresetSubPreset& p : ParsedSubPresets)
        if (p.GroupId == group->Id) names.insert(Lower(p.Name));
      continue;
    }
    if (!preset) {
      if (content.rfind("subpreset", 0) != 0) fail("expected subpreset \"NAME\", not " + content);
      const std::string rest = Trim(content.substr(9));
      if (rest.size() < 2 || rest.front() != '"' || rest.back() != '"') fail("a sub-preset's name is quoted");
      const std::string name = rest.substr(1, rest.size() - 2);
      if (Trim(name).empty()) fail("a sub-preset has a name");
      if (name != Trim(name)) fail("a sub-preset name neither starts nor ends with a blank");
      if (name.size() > MaxSubPresetNameLength)
        fail("sub-preset name longer than " + std::to_string(MaxSubPresetNameLength) + " characters: " + name);
      if (name.find('"') != std::string::npos) fail("a sub-preset name holds no quote");
      // The instrument stores names case-insensitively: a second one would overwrite the first.
      if (!names.insert(Lower(name)).second) fail("a second " + group->Name + " sub-preset named " + name);
      // Unlike a program, a sub-preset keeps only the values its source sets. BankFxb supplies the
      // defaults for the rest.
      found.push_back({group->Id, name, {}, fileName + ":" + std::to_string(number)});
      preset = &found.back();
      set.clear();
      continue;
    }
    if (content == "end") {
      preset = nullptr;
      continue;
    }
    const size_t eq = content.find('=');
    if (eq == std::string::npos) fail("expected NAME = VALUE or end, not " + content);
    const std::string key = Trim(content.substr(0, eq));
    const int index = IndexOfKey(key);
    if (index < 0) fail("no parameter is called " + key);
    if (!members.count(index)) fail(key + " is not a parameter of the " + group->Name + " group");
    if (!set.insert(index).second) fail(key + " is set twice in " + preset->Name);
    try {
      preset->Set.emplace_back(index, ParseValue(index, content.substr(eq + 1)));
    } catch (const TPresetError& e) {
      fail(key + ": " + e.what());
    }
  }
  // A source without a group line is an error even when it is empty, whereas AddSource accepts an
  // empty source.
  if (!group) throw TPresetError(fileName + ": no group line");
  if (preset) throw TPresetError(fileName + ": sub-preset " + preset->Name + " has no end");
  ParsedSubPresets.insert(ParsedSubPresets.end(), found.begin(), found.end());
}

// Although const, this changes the shared instrument. It clears the listed groups and rewrites the
// programs on each call, so results of an earlier call do not build up.
std::vector<uint8_t> TPresetCompiler::BankFxb() const {
  TTalvara1& s = Impl->Synth;
  // Each sub-preset is stored from the registry defaults with its own values
  // applied, before the programs are put in place (storing goes through the
  // current program's values).
  for (int id : kSubPresetGroupIds)
    if (TSubPresetGroup* g = s.FindSubPresetGroup(id)) s.ClearSubPresets(*g);
  for (const TPresetSubPreset& p : ParsedSubPresets) {
    // Goes back to the defaults before each sub-preset, or values from the one stored before would
    // carry over into this one.
    for (int i = 0; i < s.NumParams; ++i)
      if (!s.ParamsInfo[size_t(i)].IsGlobal) s.SetParamNormalized(i, s.ParamsInfo[size_t(i)].GlobalValue);
    for (const auto& [index, value] : p.Set) s.SetParamNormalized(index, value);
    if (s.StoreSubPreset(p.GroupId, p.Name) < 0)
      throw TPresetError(p.Where + ": the instrument did not store " + p.Name);
  }
  // Fills each slot, used or not, because storing the sub-presets has left its values in the
  // current program.
  for (size_t k = 0; k < s.Programs.size(); ++k) {
    if (k < Parsed.size()) {
      s.Programs[k].Name = Parsed[k].Name;
      s.Programs[k].Values = Parsed[k].Values;
    } else {
      s.Programs[k].Name.clear();
      for (int i = 0; i < s.NumParams; ++i) s.Programs[k].Values[size_t(i)] = s.ParamsInfo[size_t(i)].GlobalValue;
    }
  }
  // The instrument writes the header and whatever the framework keeps after
  // the programs; the blank programs then lose their values, so that loading
  // leaves them at the defaults whatever the writer puts there.
  TMemoryStream stream;
  s.SaveBankToStream(stream);
  // The saved bank is parsed back into a document so that single programs can be edited without
  // touching the rest.
  TBankDocument doc = ReadBankBinary(stream.Data(), stream.Size());
  // The slots after the last parsed program are the blank ones: with 3 programs parsed, clearing
  // starts at slot 3, counted from 0.
  for (size_t k = Parsed.size(); k < doc.Programs.size(); ++k) {
    doc.Programs[k].Name.clear();
    doc.Programs[k].Values.clear();
  }
  return WriteBankBinary(doc);
}
