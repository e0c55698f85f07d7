// The factory bank's source form: values by name and unit, defaults for what
// a program leaves out, a clear refusal naming file and line for every fault,
// and the bank the compiler writes.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "BankText.h"
#include "PresetSource.h"

namespace {

// Checks the preset text compiler at two levels: single values through ParseValue and Display, and
// whole sources through AddSource or AddSubPresetSource. The value tests and the index lookups
// share one compiler, built on first use, to which no source is added. Tests that add sources
// build their own, so programs from one cannot show up in another. Accepted sources become bank
// bytes through BankFxb and are read back with ReadBankBinary, so the checks see what was stored.
// Parameter values are compared as displayed text, not as raw floats.
TPresetCompiler& Compiler() {
  static TPresetCompiler compiler;
  return compiler;
}

// EXPECT_GE does not stop the test: an unknown key is recorded as a failure with its name, and the
// negative index still goes back to the caller.
int Index(const std::string& key) {
  const int i = Compiler().IndexOfKey(key);
  EXPECT_GE(i, 0) << key;
  return i;
}

}  // namespace

TEST(PresetSource, ValuesReadAsTheEditorShowsThem) {
  struct Case {
    const char* Key;
    const char* Text;
    const char* Shown;
  };
  const Case cases[] = {
      {"OSC1 Waveform", "Bass3", "Bass3"},
      {"OSC1 Waveform", "\"1/2 Wave\"", "1/2 Wave"},
      {"Flt1L:Filter Type", "24db lp", "24DB LP"},  // names match regardless of case
      {"Filter1", "On", "On"},
      {"ENV1 Release", "120 ms", "0.120"},
      {"ENV1 Attack", "2 s", "2.000"},
      {"ENV1 Attack", "0 ms", "0.000"},
      {"Synth:Gain", "0 dB", "1.000"},
      {"Synth:Gain", "-20 dB", "0.100"},
      {"Flt1L:Cutoff", "900 Hz", "0.90 khz"},
      {"Flt1L:Cutoff", "2.5 kHz", "2.50 khz"},
      {"LFO1 Frequency", "2 Hz", "2.00 Hz"},
      {"ShapeL:Shape Amt", "25%", "25.00%"},
      {"ENV1 Sustain", "127", "1.000"},
      {"Seq1Step3", "Tie", "Tie"},
      {"Seq1Step4", "-12", "-12"},
      {"VMod:MSrc1", "LFO2", "LFO2"},
      {"VMod:MDst1", "Flt1-C", "Flt1-C"},
  };
  for (const Case& c : cases) {
    const int i = Index(c.Key);
    // Text and Shown may differ because the value passes through the parameter's own range and
    // display. "-20 dB" becomes a gain of 10^(-20/20) and shows as "0.100", and "120 ms" shows in
    // seconds as "0.120".
    EXPECT_EQ(Compiler().Display(i, Compiler().ParseValue(i, c.Text)), c.Shown) << c.Key << " = " << c.Text;
  }
}

// Every name of every list reads back as itself.
TEST(PresetSource, EveryListNameReadsBackAsItself) {
  const char* lists[] = {"OSC1 Waveform", "Flt1L:Filter Type", "ShapeL:Shape Type", "Env1DB",
                         "Seq1Mode",      "RvbMode",           "DistTypeL",         "VMod:MDst1"};
  for (const char* key : lists) {
    const int i = Index(key);
    // Keyed by the shown text, so neighbouring positions that fall on the same list entry collapse
    // into one name.
    std::map<std::string, int> seen;
    // Sweeps the range 0 to 1 in 256 positions to collect the names from Display itself, so no
    // list has to be repeated here.
    for (int k = 0; k <= 255; ++k) {
      const float v = std::min(1.0f, float(k) / 255);
      const std::string shown = Compiler().Display(i, v);
      if (!shown.empty()) ++seen[shown];
    }
    // Without this check a parameter that displayed nothing would leave the loop below empty and
    // pass unnoticed.
    EXPECT_GT(seen.size(), 3u) << key;
    for (const auto& [shown, count] : seen)
      EXPECT_EQ(Compiler().Display(i, Compiler().ParseValue(i, shown)), shown) << key << " = " << shown;
  }
}

TEST(PresetSource, FaultsAreRefusedNamingFileAndLine) {
  struct Case {
    const char* Text;
    const char* Message;
  };
  const Case cases[] = {
      {"program \"A\"\n  Nothing = 1\nend\n", "f.txt:2: no parameter is called Nothing"},
      {"program \"A\"\n  Voices = 40\nend\n", "f.txt:2: Voices: 40 gives 40, outside 1..32"},
      {"program \"A\"\n  OSC1 Waveform = Bass9\nend\n", "f.txt:2: OSC1 Waveform: \"Bass9\" is no value"},
      {"program \"A\"\n  ENV1 Attack = 5 dB\nend\n", "f.txt:2: ENV1 Attack: the unit \"db\" does not fit"},
      {"program \"A\"\n  Voices = 4\n  Voices = 5\nend\n", "f.txt:3: Voices is set twice in A"},
      {"program \"A\"\n  Voices 4\nend\n", "f.txt:2: expected NAME = VALUE or end"},
      {"program \"A\"\n  Voices =\nend\n", "f.txt:2: Voices: a value is missing"},
      {"program \"A\"\n  Voices = 4\n", "f.txt: program A has no end"},
      {"Voices = 4\n", "f.txt:1: expected program \"NAME\""},
      {"program A\nend\n", "f.txt:1: a program's name is quoted"},
      {"program \"\"\nend\n", "f.txt:1: a designed program has a name"},
      {"program \" A\"\nend\n", "f.txt:1: a program name neither starts nor ends with a blank"},
      {"program \"XX A name of twenty-five c\"\nend\n", "f.txt:1: program name longer than 24 characters"},
      {"program \"A\"\nend\nprogram \"A\"\nend\n", "f.txt:3: a second program named A"},
      {"program \"A\"\n  Volume = 100\nend\n", "f.txt:2: no parameter is called Volume"},
  };
  for (const Case& c : cases) {
    // A new compiler for each case keeps the empty check below about this source only; many cases
    // reuse the program name A.
    TPresetCompiler compiler;
    try {
      compiler.AddSource(c.Text, "f.txt");
      // Reached only when AddSource returns without throwing.
      ADD_FAILURE() << "accepted: " << c.Text;
    } catch (const TPresetError& e) {
      // A substring is enough, so the message may carry more text around the expected part.
      EXPECT_NE(std::string(e.what()).find(c.Message), std::string::npos) << e.what();
    }
    EXPECT_TRUE(compiler.Programs().empty()) << "a refused file adds nothing";
  }
}

TEST(PresetSource, TheBankHoldsTheProgramsThenBlankOnesWithoutValues) {
  TPresetCompiler compiler;
  compiler.AddSource("# two\nprogram \"BS One\"\n  Voices = 4  # four\nend\n\nprogram \"LD Two\"\nend\n", "a.txt");
  // A second source adds to the first, so PD Three follows the two programs of a.txt at index 2.
  compiler.AddSource("program \"PD Three\"\n  OSC1 Waveform = Saw\nend\n", "b.txt");
  const std::vector<uint8_t> fxb = compiler.BankFxb();
  const TBankDocument doc = ReadBankBinary(fxb.data(), fxb.size());
  EXPECT_EQ(doc.Form, TBankForm::FxbChunk);
  // The bank is filled up to 128 programs however few were written. Stopping here on a mismatch
  // also keeps the indexing below in range.
  ASSERT_EQ(doc.Programs.size(), 128u);
  EXPECT_EQ(doc.Programs[0].Name, "BS One");
  EXPECT_EQ(doc.Programs[2].Name, "PD Three");
  // Designed programs carry the full set of values, even LD Two, which sets none itself.
  for (size_t k = 0; k < 3; ++k) ASSERT_EQ(doc.Programs[k].Values.size(), 628u);
  const int voices = Index("Voices"), wave = Index("OSC1 Waveform");
  EXPECT_EQ(compiler.Display(voices, doc.Programs[0].Values[size_t(voices)]), "4");
  EXPECT_EQ(compiler.Display(voices, doc.Programs[1].Values[size_t(voices)]), "3");  // the default
  EXPECT_EQ(compiler.Display(wave, doc.Programs[2].Values[size_t(wave)]), "Saw");
  for (size_t k = 3; k < doc.Programs.size(); ++k) {
    EXPECT_TRUE(doc.Programs[k].Name.empty()) << k;
    EXPECT_TRUE(doc.Programs[k].Values.empty()) << k;
  }
}

TEST(PresetSource, SubPresetFaultsAreRefusedNamingFileAndLine) {
  struct Case {
    const char* Text;
    // Faults of the file as a whole, a missing end or no group line, name only the file. The
    // others add the line.
    const char* Message;
  };
  const Case cases[] = {
      {"subpreset \"A\"\nend\n", "s.txt:1: expected group NAME"},
      {"group Flanger\n", "s.txt:1: the instrument has no sub-preset group called Flanger"},
      {"group Reverb\n  RvbOn = On\n", "s.txt:2: expected subpreset \"NAME\""},
      {"group Reverb\nsubpreset \"A\"\n  ChrsOn = On\nend\n", "s.txt:3: ChrsOn is not a parameter of the Reverb group"},
      {"group Reverb\nsubpreset \"A\"\n  Voices = 4\nend\n", "s.txt:3: Voices is not a parameter of the Reverb group"},
      {"group Reverb\nsubpreset \"A\"\n  Nothing = 1\nend\n", "s.txt:3: no parameter is called Nothing"},
      {"group Reverb\nsubpreset \"A\"\n  RvbMode = Huge\nend\n", "s.txt:3: RvbMode: \"Huge\" is no value"},
      {"group Reverb\nsubpreset \"A\"\n  RvbOn = On\n  RvbOn = Off\nend\n", "s.txt:4: RvbOn is set twice in A"},
      {"group Reverb\nsubpreset \"A\"\n  RvbOn = On\n", "s.txt: sub-preset A has no end"},
      {"group Reverb\nsubpreset A\nend\n", "s.txt:2: a sub-preset's name is quoted"},
      {"group Reverb\nsubpreset \"\"\nend\n", "s.txt:2: a sub-preset has a name"},
      {"group Reverb\nsubpreset \"A name of thirty-six characters, long\"\nend\n",
       "s.txt:2: sub-preset name longer than 35 characters"},
      {"group Reverb\nsubpreset \"Hall\"\nend\nsubpreset \"HALL\"\nend\n",
       "s.txt:4: a second Reverb sub-preset named HALL"},
      {"# nothing\n", "s.txt: no group line"},
  };
  for (const Case& c : cases) {
    TPresetCompiler compiler;
    try {
      compiler.AddSubPresetSource(c.Text, "s.txt");
      ADD_FAILURE() << "accepted: " << c.Text;
    } catch (const TPresetError& e) {
      EXPECT_NE(std::string(e.what()).find(c.Message), std::string::npos) << e.what();
    }
    // The Hall and HALL case shows two rules: names that differ only in case count as duplicates,
    // and the valid first sub-preset is dropped with the rest of the file.
    EXPECT_TRUE(compiler.SubPresets().empty()) << "a refused file adds nothing";
  }
}

// Each sub-preset starts from the registry defaults, whatever the one before
// it set, and storing them leaves the programs as their sources say.
TEST(PresetSource, SubPresetsLandInTheirGroupsFromTheDefaults) {
  TPresetCompiler compiler;
  compiler.AddSource("program \"BS One\"\n  RvbMix = 50\nend\n", "p.txt");
  compiler.AddSubPresetSource(
      "group Reverb\nsubpreset \"Room\"\n  RvbMix = 40\n  RvbMode = Small\nend\n"
      "subpreset \"Hall\"\n  RvbTime = 600\nend\n",
      "reverb.txt");
  compiler.AddSubPresetSource("group Sequencer2\nsubpreset \"Gate\"\n  Seq2Steps = 16\nend\n", "seq2.txt");
  const std::vector<uint8_t> fxb = compiler.BankFxb();
  const TBankDocument doc = ReadBankBinary(fxb.data(), fxb.size());
  ASSERT_TRUE(doc.HasSubPresets);
  // The pointers refer into doc, which stays alive and unchanged until the test ends.
  std::map<int, const TBankSubPresetGroup*> groups;
  for (const TBankSubPresetGroup& g : doc.SubPresetGroups) groups[g.Id] = &g;
  // Checked before use, because operator[] on a missing id would insert a null pointer that the
  // lines below dereference. Group 12 gets no source here, but must still be present and empty.
  ASSERT_TRUE(groups.count(10) && groups.count(41) && groups.count(12));
  EXPECT_TRUE(groups[12]->SubPresets.empty());
  const TBankSubPresetGroup& reverb = *groups[10];
  ASSERT_EQ(reverb.SubPresets.size(), 2u);
  EXPECT_EQ(reverb.SubPresets[0].Name, "Room");
  EXPECT_EQ(reverb.SubPresets[1].Name, "Hall");
  // The reverb group is the rack's reverb block, from its switch on.
  const int on = Index("RvbOn"), mix = Index("RvbMix"), mode = Index("RvbMode"), time = Index("RvbTime");
  // A sub-preset stores only its group's values, counted from the group's first parameter, so the
  // global index is reduced by that of RvbOn. With at(), an index outside the block throws instead
  // of reading past the end.
  const auto value = [&](int sub, int index) { return reverb.SubPresets[size_t(sub)].Values.at(size_t(index - on)); };
  // The source number is not the displayed one: 40 shows as 0.200, just as the program's 50 shows
  // as 0.250 below.
  EXPECT_EQ(compiler.Display(mix, value(0, mix)), "0.200");
  EXPECT_EQ(compiler.Display(mode, value(0, mode)), "Small");
  EXPECT_EQ(compiler.Display(mix, value(1, mix)), "0.500");  // the default again
  EXPECT_EQ(compiler.Display(mode, value(1, mode)), "Big1");
  // Both sides go through Display, so the comparison holds to the displayed precision; 600 of 1270
  // is about 0.472 of the range.
  EXPECT_EQ(compiler.Display(time, value(1, time)), compiler.Display(time, 600.0f / 1270));
  ASSERT_EQ(groups[41]->SubPresets.size(), 1u);
  const int steps = Index("Seq2Steps");
  // The same offset rule with another base: this group's values count from Seq2.
  EXPECT_EQ(compiler.Display(steps, groups[41]->SubPresets[0].Values.at(size_t(steps - Index("Seq2")))), "16");
  // The program keeps its own mix of 50, shown as 0.250, and takes neither Room's 0.200 nor the
  // default 0.500 that Hall has.
  EXPECT_EQ(compiler.Display(mix, doc.Programs[0].Values[size_t(mix)]), "0.250");
}
