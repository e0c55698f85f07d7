// The factory bank as a host finds it in the built library: every designed
// program plays at a usable level, answers velocity, stays near the bank's
// loudness, differs from every other program, falls silent after its release,
// and the bank survives being saved and loaded; together the programs use
// what the instrument has. The bank's sub-preset library holds its designed
// count per group, and every sub-preset plays at a safe level.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "BankText.h"
#include "Demo.h"
#include "SoundCheck.h"
#include "VstHost.h"

namespace {

constexpr double Rate = 44100;
constexpr int Block = 512;
constexpr double HoldSeconds = 1.5;
// A chord over two octaves, so that basses and leads are measured alike.
const int ChordNotes[] = {48, 55, 60, 64};

// Category prefixes of the bank, and which of them explain a departure.
const std::set<std::string> Categories = {"BS", "LD", "PD", "ST", "BR", "PL", "KY",
                                          "BL", "SQ", "AR", "TX", "EF", "PC", "FX"};
// Short hits and sound effects are not meant to match a held chord's loudness.
const std::set<std::string> LoudnessExempt = {"PC", "FX"};
// Two programs closer than this (dB, spectrum plus envelope) are near copies.
constexpr double CopyDistanceDb = 3.0;
// What counts as silent after the release.
constexpr double SilenceDb = -80;
// Reverb and delay tails are heard after the amplitude envelope has ended.
constexpr double EffectTailSeconds = 6.0;

// Parameter indices and ranges the checks read back.
struct TParam {
  int Index;
  double Min, Max;
};
constexpr TParam Env1Release{20, -13160, 12000}, Env2Release{24, -13160, 12000}, AmpEnv2{84, -100, 100};
constexpr TParam Waveform{27, 0, 127}, Filter1{31, 0, 1}, Filter2{41, 0, 1}, Filter1Type{32, 0, 50},
    Filter2Type{42, 0, 50}, Filter1RType{109, 0, 50}, Filter2RType{119, 0, 50}, Filter1Chn{118, 0, 5},
    // clang-format off
    Filter2Chn{128, 0, 5}, ShapeOn{63, 0, 1}, ShapeType{65, 0, 50}, ModOn{133, 0, 1}, Seq1{200, 0, 1},
    Seq2{269, 0, 1}, FxOn{338, 0, 1};
// clang-format on
// The On switch of each effect, by name.
const std::map<std::string, int> EffectSwitches = {{"reverb", 350}, {"distortion", 373}, {"phaser", 412},
                                                   {"delay", 437},  {"chorus", 462},     {"x-filter", 491},
                                                   {"eq", 543}};

double Value(TVstHost& host, const TParam& p) { return p.Min + (p.Max - p.Min) * host.GetParameter(p.Index); }
int IntValue(TVstHost& host, const TParam& p) { return static_cast<int>(std::lround(Value(host, p))); }
bool On(TVstHost& host, int index) { return host.GetParameter(index) > 0.5f; }
double Ms(double timecents) { return 1000 * std::pow(2.0, timecents / 1200); }

struct TSound {
  int Program = 0;
  std::string Name, Category;
  bool Finite = true;
  double Peak100 = 0, Peak127 = 0, Loud64 = 0, Loud100 = 0, Loud127 = 0;
  double AllowSeconds = 0, TailDb = 0;
  std::vector<double> Bands, Envelope;
  // What the program uses.
  int Waveform = 0;
  std::set<int> FilterTypes;
  std::set<std::string> Effects;
  bool Seq1 = false, Seq2 = false, Shaper = false, Matrix = false;
};

TRenderResult PlayChord(int program, int velocity, double seconds, TSound* read = nullptr) {
  TVstHost host(TALVARA_PLUGIN_PATH);
  host.Start(Rate, Block);
  host.Dispatch(effSetProgram, 0, program);
  std::vector<THostNote> notes;
  for (int n : ChordNotes) notes.push_back({n, 0.0, HoldSeconds, velocity, 0});
  if (read) {
    TSound& s = *read;
    const double rel1 = Ms(Value(host, Env1Release));
    const double rel2 = std::abs(Value(host, AmpEnv2)) > 0.5 ? Ms(Value(host, Env2Release)) : 0;
    const bool fx = On(host, FxOn.Index);
    s.AllowSeconds = std::max(rel1, rel2) / 1000 + 0.3;
    if (fx && (On(host, EffectSwitches.at("reverb")) || On(host, EffectSwitches.at("delay"))))
      s.AllowSeconds += EffectTailSeconds;
    s.Waveform = IntValue(host, Waveform);
    if (On(host, Filter1.Index)) {
      s.FilterTypes.insert(IntValue(host, Filter1Type));
      if (IntValue(host, Filter1Chn) != 1) s.FilterTypes.insert(IntValue(host, Filter1RType));
    }
    if (On(host, Filter2.Index)) {
      s.FilterTypes.insert(IntValue(host, Filter2Type));
      if (IntValue(host, Filter2Chn) != 1) s.FilterTypes.insert(IntValue(host, Filter2RType));
    }
    if (fx) {
      for (const auto& [name, index] : EffectSwitches)
        if (On(host, index)) s.Effects.insert(name);
    }
    s.Seq1 = On(host, Seq1.Index);
    s.Seq2 = On(host, Seq2.Index);
    s.Shaper = On(host, ShapeOn.Index) && IntValue(host, ShapeType) != 0;
    if (On(host, ModOn.Index))
      for (int slot = 0; slot < 22; ++slot)
        if (host.GetParameter(134 + 3 * slot) > 0 && host.GetParameter(135 + 3 * slot) > 0) s.Matrix = true;
  }
  return host.Render(notes, seconds);
}

class FactoryBank : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Noise and the random modulation source repeat from run to run.
#ifdef _WIN32
    _putenv_s("TALVARA_SEED", "1");
#else
    setenv("TALVARA_SEED", "1", 1);
#endif
    TVstHost host(TALVARA_PLUGIN_PATH);
    host.Start(Rate, Block);
    Chunk = host.GetChunk(false);
    Bank = std::make_unique<TBankDocument>(ReadBankBinary(Chunk.data(), Chunk.size()));
    const size_t held = size_t(HoldSeconds * Rate);
    for (size_t k = 0; k < Bank->Programs.size(); ++k) {
      const std::string& name = Bank->Programs[k].Name;
      if (name.find_first_not_of(' ') == std::string::npos) continue;
      TSound s;
      s.Program = int(k);
      s.Name = name;
      s.Category = SoundCheck::Category(name);
      PlayChord(s.Program, 100, 0.1, &s);
      const TRenderResult v100 = PlayChord(s.Program, 100, HoldSeconds + s.AllowSeconds + 0.2);
      const TRenderResult v127 = PlayChord(s.Program, 127, HoldSeconds);
      const TRenderResult v64 = PlayChord(s.Program, 64, HoldSeconds);
      s.Finite = SoundCheck::AllFinite(v100.Left, v100.Right) && SoundCheck::AllFinite(v127.Left, v127.Right) &&
                 SoundCheck::AllFinite(v64.Left, v64.Right);
      s.Peak100 = SoundCheck::PeakDb(v100.Left, v100.Right);
      s.Peak127 = SoundCheck::PeakDb(v127.Left, v127.Right);
      s.Loud100 = SoundCheck::LoudnessDb(v100.Left, v100.Right, Rate, 0, held);
      s.Loud127 = SoundCheck::LoudnessDb(v127.Left, v127.Right, Rate, 0, held);
      s.Loud64 = SoundCheck::LoudnessDb(v64.Left, v64.Right, Rate, 0, held);
      const size_t silentFrom = held + size_t(s.AllowSeconds * Rate);
      s.TailDb = SoundCheck::PeakDb(v100.Left, v100.Right, silentFrom);
      s.Bands = SoundCheck::BandsDb(v100.Left, v100.Right, Rate, 0, held);
      // The envelope looks one second past the release, or to the end of a shorter render.
      const long envelopeEnd = long(std::min({held + size_t(Rate), v100.Left.size(), v100.Right.size()}));
      std::vector<float> l(v100.Left.begin(), v100.Left.begin() + envelopeEnd),
          r(v100.Right.begin(), v100.Right.begin() + envelopeEnd);
      s.Envelope = SoundCheck::EnvelopeDb(l, r, Rate);
      Sounds.push_back(std::move(s));
    }
    // TALVARA_BANK_TABLE=1 prints what was measured, for the one tuning the bank.
    if (std::getenv("TALVARA_BANK_TABLE"))
      for (const TSound& s : Sounds) {
        std::string uses;
        for (const std::string& e : s.Effects) uses += e + " ";
        double nearest = 1e9;
        std::string nearestName;
        for (const TSound& o : Sounds) {
          const double d = &o == &s ? 1e9 : SoundCheck::Distance(s.Bands, s.Envelope, o.Bands, o.Envelope);
          if (d < nearest) nearest = d, nearestName = o.Name;
        }
        std::printf(
            "%-24s peak %6.1f loud %6.1f v127 %6.1f v64 %6.1f tail %6.1f near %5.1f %-20s wave %2d filters %zu "
            "%s%s%s%s%s\n",
            s.Name.c_str(), s.Peak100, s.Loud100, s.Loud127, s.Loud64, s.TailDb, nearest, nearestName.c_str(),
            s.Waveform, s.FilterTypes.size(), s.Seq1 ? "seq1 " : "", s.Seq2 ? "seq2 " : "", s.Shaper ? "shaper " : "",
            s.Matrix ? "matrix " : "", uses.c_str());
      }
  }
  static void TearDownTestSuite() {
    Sounds.clear();
    Bank.reset();
  }
  static std::vector<uint8_t> Chunk;
  static std::unique_ptr<TBankDocument> Bank;
  static std::vector<TSound> Sounds;
};
std::vector<uint8_t> FactoryBank::Chunk;
std::unique_ptr<TBankDocument> FactoryBank::Bank;
std::vector<TSound> FactoryBank::Sounds;

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

TEST_F(FactoryBank, HoldsDesignedProgramsWithCategoryNamesThenBlankOnes) {
  ASSERT_EQ(Bank->Programs.size(), 128u);
  EXPECT_EQ(Sounds.size(), 93u);
  std::set<std::string> names;
  for (size_t k = 0; k < Bank->Programs.size(); ++k) {
    const TBankProgram& p = Bank->Programs[k];
    if (k < Sounds.size()) {
      EXPECT_LE(p.Name.size(), 24u) << p.Name;
      EXPECT_TRUE(Categories.count(SoundCheck::Category(p.Name))) << "no category prefix: " << p.Name;
      EXPECT_TRUE(names.insert(p.Name).second) << "two programs named " << p.Name;
      EXPECT_EQ(p.Values.size(), 628u) << p.Name;
    } else {
      EXPECT_TRUE(p.Name.empty()) << "program " << k << " is named " << p.Name;
    }
  }
  // The demo plays its parts with factory programs.
  for (const Demo::TPart& part : Demo::Parts())
    EXPECT_TRUE(names.count(part.Program)) << part.Role << ": " << part.Program;
}

TEST_F(FactoryBank, EveryProgramPlaysFiniteAtAUsableLevelAndAnswersVelocity) {
  std::vector<double> loudness;
  for (const TSound& s : Sounds) loudness.push_back(s.Loud100);
  const double median = Median(loudness);
  for (const TSound& s : Sounds) {
    SCOPED_TRACE(s.Name);
    EXPECT_TRUE(s.Finite);
    EXPECT_GE(s.Peak100, -18.0);
    EXPECT_LE(s.Peak100, -1.0);
    EXPECT_LT(s.Peak127, 0.0);
    EXPECT_LE(s.Loud127 - s.Loud64, 20.0) << "velocity 64 against 127";
    if (!LoudnessExempt.count(s.Category)) {
      EXPECT_NEAR(s.Loud100, median, 6.0) << "loudness against the bank's median";
    }
  }
}

TEST_F(FactoryBank, EveryProgramFallsSilentWithinItsReleaseUnlessItDrones) {
  for (const TSound& s : Sounds) {
    if (s.Name.find("Drone") != std::string::npos) continue;
    EXPECT_LT(s.TailDb, SilenceDb) << s.Name << " still sounds " << s.AllowSeconds << " s after note-off";
  }
}

TEST_F(FactoryBank, NoTwoProgramsAreNearCopies) {
  for (size_t a = 0; a < Sounds.size(); ++a)
    for (size_t b = a + 1; b < Sounds.size(); ++b) {
      const double d = SoundCheck::Distance(Sounds[a].Bands, Sounds[a].Envelope, Sounds[b].Bands, Sounds[b].Envelope);
      EXPECT_GT(d, CopyDistanceDb) << Sounds[a].Name << " and " << Sounds[b].Name;
    }
}

TEST_F(FactoryBank, TogetherTheProgramsUseWhatTheInstrumentHas) {
  std::set<int> waveforms, filters;
  std::map<std::string, int> effects;
  int seq1 = 0, seq2 = 0, shapers = 0, matrix = 0;
  for (const TSound& s : Sounds) {
    waveforms.insert(s.Waveform);
    filters.insert(s.FilterTypes.begin(), s.FilterTypes.end());
    for (const std::string& e : s.Effects) ++effects[e];
    seq1 += s.Seq1;
    seq2 += s.Seq2;
    shapers += s.Shaper;
    matrix += s.Matrix;
  }
  EXPECT_GE(waveforms.size(), 30u);
  EXPECT_GE(filters.size(), 10u);
  for (const auto& [name, index] : EffectSwitches) EXPECT_GE(effects[name], 3) << name;
  EXPECT_GE(seq1, 8);
  EXPECT_GE(seq2, 8);
  EXPECT_GE(shapers, 10);
  EXPECT_GE(matrix, 10);
}

// The sub-preset groups of the bank: id, name, how many factory sub-presets
// it holds, and its parameters (a run of the registry from First).
struct TGroupCase {
  int Id;
  const char* Name;
  size_t Count;
  int First, Params;
};
const TGroupCase SubPresetGroups[] = {
    // clang-format off
    {10, "Reverb",     14, 350, 23},  {12, "Chorus",     11, 462, 29},  {11, "Distortion", 17, 373, 39},
    {13, "XFilter",    12, 491, 52},  {15, "Phaser",     18, 412, 25},  {14, "Delay",      11, 437, 25},
    {16, "Eq",         11, 543, 18},  {17, "Fx",         29, 338, 290}, {40, "Sequencer1", 39, 200, 69},
    {41, "Sequencer2", 39, 269, 69},
    // clang-format on
};

// A chord at velocity 100 on a program with a group's values set from first
// on; the rack is switched on when the group is one of its effects.
TRenderResult PlayWithGroupValues(int program, int first, const std::vector<float>& values) {
  TVstHost host(TALVARA_PLUGIN_PATH);
  host.Start(Rate, Block);
  host.Dispatch(effSetProgram, 0, program);
  if (first >= FxOn.Index) host.SetParameter(FxOn.Index, 1);
  for (size_t i = 0; i < values.size(); ++i) host.SetParameter(first + int(i), values[i]);
  std::vector<THostNote> notes;
  for (int n : ChordNotes) notes.push_back({n, 0.0, 1.0, 100, 0});
  return host.Render(notes, 2.0);
}
// How far a sub-preset may lift the dry chord's peak (dB): sequencer accents
// and wet reverb and delay add level; more than this is a fault.
constexpr double MaxRiseDb = 12;
// And how far it may lower it: filters and dark effects take level away, but
// a sub-preset that all but silences the chord is no use.
constexpr double MaxDropDb = 30;

// Every factory sub-preset is applied to the registry defaults (a blank
// program, with the rack switched on for the effect groups) and a chord
// played through it: all 201 of them, each in a fresh instance.
TEST_F(FactoryBank, SubPresetLibraryHoldsItsCountsAndEveryOnePlaysSafely) {
  ASSERT_TRUE(Bank->HasSubPresets);
  ASSERT_EQ(Bank->SubPresetGroups.size(), std::size(SubPresetGroups));
  const int blank = int(Bank->Programs.size()) - 1;
  ASSERT_TRUE(Bank->Programs[size_t(blank)].Name.empty());
  const TRenderResult dry = PlayWithGroupValues(blank, 0, {});
  const double dryPeak = SoundCheck::PeakDb(dry.Left, dry.Right);
  ASSERT_LT(dryPeak, -6.0) << "the chord leaves room for the effects";
  for (size_t g = 0; g < std::size(SubPresetGroups); ++g) {
    const TGroupCase& c = SubPresetGroups[g];
    const TBankSubPresetGroup& group = Bank->SubPresetGroups[g];
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(group.Id, c.Id) << "groups in declaration order";
    EXPECT_EQ(group.SubPresets.size(), c.Count);
    std::set<std::string> names;
    for (const TBankSubPreset& p : group.SubPresets) {
      SCOPED_TRACE(p.Name);
      EXPECT_FALSE(p.Name.empty());
      EXPECT_LE(p.Name.size(), 35u);
      std::string lower = p.Name;
      for (char& ch : lower) ch = char(std::tolower(static_cast<unsigned char>(ch)));
      EXPECT_TRUE(names.insert(lower).second) << "a second sub-preset of that name";
      ASSERT_EQ(p.Values.size(), size_t(c.Params));
      const TRenderResult r = PlayWithGroupValues(blank, c.First, p.Values);
      const double peak = SoundCheck::PeakDb(r.Left, r.Right);
      EXPECT_TRUE(SoundCheck::AllFinite(r.Left, r.Right));
      EXPECT_LT(peak, 0.0);
      EXPECT_LT(peak, dryPeak + MaxRiseDb) << "louder than the dry chord by " << peak - dryPeak << " dB";
      EXPECT_GT(peak, dryPeak - MaxDropDb) << "quieter than the dry chord by " << dryPeak - peak << " dB";
      if (std::getenv("TALVARA_BANK_TABLE"))
        std::printf("%-10s %-35s peak %6.1f rise %5.1f\n", c.Name, p.Name.c_str(), peak, peak - dryPeak);
    }
  }
}

// Whether the writer gives blank programs their values or not, a bank it
// wrote and read back must come out the same the next time.
TEST_F(FactoryBank, SavedAndLoadedAgainComesOutTheSame) {
  TVstHost host(TALVARA_PLUGIN_PATH);
  host.Start(Rate, Block);
  const std::vector<uint8_t> first = host.GetChunk(false);
  EXPECT_EQ(first, Chunk);
  ASSERT_NE(host.SetChunk(first, false), 0);
  const std::vector<uint8_t> second = host.GetChunk(false);
  ASSERT_NE(host.SetChunk(second, false), 0);
  const std::vector<uint8_t> third = host.GetChunk(false);
  EXPECT_EQ(second, third);
  // The sub-preset library travels with it.
  ASSERT_TRUE(ReadBankBinary(second.data(), second.size()).HasSubPresets);
  // The designed programs keep their names and every value.
  const TBankDocument again = ReadBankBinary(third.data(), third.size());
  ASSERT_EQ(again.Programs.size(), Bank->Programs.size());
  EXPECT_TRUE(again.HasSubPresets);
  ASSERT_EQ(again.SubPresetGroups.size(), Bank->SubPresetGroups.size());
  for (size_t g = 0; g < again.SubPresetGroups.size(); ++g) {
    EXPECT_EQ(again.SubPresetGroups[g].Id, Bank->SubPresetGroups[g].Id);
    ASSERT_EQ(again.SubPresetGroups[g].SubPresets.size(), Bank->SubPresetGroups[g].SubPresets.size());
    for (size_t k = 0; k < again.SubPresetGroups[g].SubPresets.size(); ++k) {
      EXPECT_EQ(again.SubPresetGroups[g].SubPresets[k].Name, Bank->SubPresetGroups[g].SubPresets[k].Name);
      EXPECT_EQ(again.SubPresetGroups[g].SubPresets[k].Values, Bank->SubPresetGroups[g].SubPresets[k].Values);
    }
  }
  for (const TSound& s : Sounds) {
    EXPECT_EQ(again.Programs[size_t(s.Program)].Name, s.Name);
    EXPECT_EQ(again.Programs[size_t(s.Program)].Values, Bank->Programs[size_t(s.Program)].Values) << s.Name;
  }
}
