// Sub-preset groups: storing and applying, the menu, the three block
// formats, files and the block in the bank chunk.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "plugin/PluginFixture.h"

namespace {

namespace fs = std::filesystem;

// Group numbers, a separate range from parameter numbers: group 40 is a sequencer, while parameter
// 40 is the first one of Chorus.
constexpr int kReverb = 10, kChorus = 12, kSeq1 = 40, kSeq2 = 41, kAll = 17;

// Answers every dialog from a script, as a user at the editor would.
struct TScriptedDialogs : TFrameworkDialogs {
  std::vector<std::string> Messages, Questions;
  std::vector<TFileDialogRequest> Files;
  // With these defaults a dialog is confirmed and a yes/no question is answered with no; a test
  // changes them before the call that opens the dialog.
  bool InputOk = true, Yes = false, FileOk = true;
  std::string Input, Path, Proposed;
  void ShowMessage(const std::string& text) override { Messages.push_back(text); }
  void AskYesNo(const std::string& text, std::function<void(bool)> answer) override {
    Questions.push_back(text);
    // The answer runs before the dialog call returns, so a test can check the outcome right after
    // the action that asked.
    answer(Yes);
  }
  void InputBox(const std::string&, const std::string&, const std::string& proposed,
                std::function<void(bool, const std::string&)> answer) override {
    Proposed = proposed;
    answer(InputOk, Input);
  }
  void FileDialog(const TFileDialogRequest& r, std::function<void(bool, const std::string&)> answer) override {
    Files.push_back(r);
    answer(FileOk, Path);
  }
};

// A plug-in with the instrument's group layout in small: groups of 23, 5 and
// 4 parameters and two sequencer groups.
struct TGroupPlugin : TTestPlugin {
  static constexpr int Params = 80;
  TGroupPlugin() : TTestPlugin(Params) {
    AddSubPresetGroup(kReverb, "Reverb");
    for (int i = 0; i < 23; ++i) AddSubPresetParam(kReverb, 10 + i);
    AddSubPresetGroup(kChorus, "Chorus");
    for (int i = 0; i < 5; ++i) AddSubPresetParam(kChorus, 40 + i);
    AddSubPresetGroup(kAll, "Fx");
    // This group overlaps others on purpose: 10 to 44 takes in all of Reverb (10 to 32) and Chorus
    // (40 to 44), plus 33 to 39, which belong to no other group.
    for (int i = 10; i < 45; ++i) AddSubPresetParam(kAll, i);
    AddSubPresetGroup(kSeq1, "Sequencer1");
    AddSubPresetGroup(kSeq2, "Sequencer2");
    // Both sequencers get four parameters each but no shared ones, so a bank of one can be loaded
    // into the other with its values matched by place in the list.
    for (int i = 0; i < 4; ++i) {
      AddSubPresetParam(kSeq1, 60 + i);
      AddSubPresetParam(kSeq2, 70 + i);
    }
    // Points into this very object, so a copied plug-in would go on asking the script of the one
    // it was copied from.
    Dialogs = &Script;
  }
  // Gives every parameter of the group a value of its own, so values restored in the wrong order
  // show up: base 0.5 makes parameter 10 0.51 and parameter 32 0.532. The live parameters keep
  // these values after the store. The group must exist, because the result of the lookup is used
  // unchecked. Returns the index of the stored sub-preset.
  int Save(int group, const std::string& name, float base) {
    for (int p : FindSubPresetGroup(group)->Params) SetParamNormalized(p, base + 0.001f * p);
    return StoreSubPreset(group, name);
  }
  std::vector<std::string> Names(int group) {
    std::vector<std::string> n;
    for (const auto& p : FindSubPresetGroup(group)->SubPresets) n.push_back(p.Name);
    return n;
  }
  TScriptedDialogs Script;
};

// Copies the whole content from its first byte, wherever the read position stands.
std::vector<uint8_t> Bytes(const TMemoryStream& s) { return {s.Data(), s.Data() + s.Size()}; }

// Only builds a path, the same one on every run. Tests that write the file remove it at their end,
// and the check for a missing file needs its name to stay unused.
fs::path TempFile(const std::string& name) { return fs::temp_directory_path() / ("talvara_subpreset_" + name); }

void WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
  // The temporary stream is closed at the end of this statement, so the bytes are on file before a
  // test loads them. An empty vector leaves an empty file, which the damaged-file cases use.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

TEST(SubPresets, SavingANameThatDiffersOnlyInCaseOverwritesInPlace) {
  TGroupPlugin p;
  p.Save(kReverb, "Hall", 0.1f);
  p.Save(kReverb, "Room", 0.2f);
  // The name is trimmed and compared without regard to case, so this hits "Hall" at index 0. The
  // entry keeps its place but takes the new spelling and the new values: the first one belongs to
  // parameter 10 and becomes 0.31.
  EXPECT_EQ(p.Save(kReverb, "  hALL ", 0.3f), 0);
  EXPECT_EQ(p.Names(kReverb), (std::vector<std::string>{"hALL", "Room"}));
  EXPECT_FLOAT_EQ(p.FindSubPresetGroup(kReverb)->SubPresets[0].Values[0], 0.3f + 0.001f * 10);
  EXPECT_EQ(p.StoreSubPreset(kReverb, "   "), -1);
  EXPECT_EQ(p.StoreSubPreset(99, "Nowhere"), -1);
  // Names are cut to 35 characters, never overflowed.
  const int k = p.StoreSubPreset(kReverb, std::string(80, 'x'));
  EXPECT_EQ(p.FindSubPresetGroup(kReverb)->SubPresets[k].Name, std::string(35, 'x'));
}

TEST(SubPresets, ApplyingBringsTheGroupBackAndLeavesOtherParametersAlone) {
  TGroupPlugin p;
  p.Save(kReverb, "A", 0.5f);
  // Clears the parameters of Reverb and Chorus alike, so that whatever is not zero after the apply
  // was written by it.
  for (int i = 10; i < 45; ++i) p.SetParamNormalized(i, 0.0f);
  p.ApplySubPreset(kReverb, 0);
  EXPECT_FLOAT_EQ(p.GetParamNormalized(10), 0.5f + 0.01f);
  EXPECT_FLOAT_EQ(p.GetParamNormalized(32), 0.5f + 0.032f);
  EXPECT_FLOAT_EQ(p.GetParamNormalized(40), 0.0f);  // Chorus, not in the group
  EXPECT_EQ(p.FindSubPresetGroup(kReverb)->LastName, "A");
  // Unknown groups and indices outside the list are ignored.
  p.ApplySubPreset(kReverb, 1);
  // -1 is also what a refused store returns, so passing such a result on to the apply has no
  // effect.
  p.ApplySubPreset(kReverb, -1);
  p.ApplySubPreset(77, 0);
  EXPECT_FLOAT_EQ(p.GetParamNormalized(40), 0.0f);
}

TEST(SubPresets, MenuListsSubPresetsInColumnsOfSixteenThenTheActions) {
  const std::vector<std::string> actions = {"",
                                            "Save Sub-Preset Here",
                                            "",
                                            "Save Sub-Preset To Disk",
                                            "Load Sub-Preset",
                                            "Load Sub-Preset Bank",
                                            "Save Sub-Preset Bank",
                                            "Whats this?"};
  struct Case {
    int Count;
    // A column starts at every item whose number is a multiple of 16, but only among the
    // sub-presets. With 15 of them item 16 is the separator before the actions and starts none;
    // with 40 the items 16 and 32 do, which are the indices 15 and 31.
    std::vector<int> ColumnStarts;  // item numbers counted from 1
  } cases[] = {{0, {}}, {5, {}}, {15, {}}, {16, {16}}, {40, {16, 32}}};
  for (const auto& c : cases) {
    TGroupPlugin p;
    for (int k = 0; k < c.Count; ++k) p.StoreSubPreset(kChorus, "P" + std::to_string(k));
    TSubPresetMenu menu;
    p.BuildSubPresetMenu(kChorus, menu);
    // An empty group still takes one line for the "No Presets..." entry, so the actions start at
    // index 1 and not at 0.
    const size_t head = c.Count ? c.Count : 1;
    ASSERT_EQ(menu.size(), head + actions.size()) << c.Count;
    std::vector<int> starts;
    for (size_t k = 0; k < menu.size(); ++k)
      if (menu[k].NewColumn) starts.push_back(static_cast<int>(k) + 1);
    EXPECT_EQ(starts, c.ColumnStarts) << c.Count;
    if (c.Count == 0) {
      EXPECT_EQ(menu[0].Caption, "No Presets...");
    }
    for (int k = 0; k < c.Count; ++k) {
      EXPECT_EQ(menu[k].Action, TSubPresetAction::Apply);
      EXPECT_EQ(menu[k].Index, k);
    }
    for (size_t k = 0; k < actions.size(); ++k) {
      EXPECT_EQ(menu[head + k].Caption, actions[k]);
      EXPECT_EQ(menu[head + k].Separator, actions[k].empty());
    }
  }
}

TEST(SubPresets, MenuActionsRunThroughTheDialogs) {
  TGroupPlugin p;
  TSubPresetMenu menu;
  p.BuildSubPresetMenu(kReverb, menu);
  // Finds the first item with the action and returns a copy. The menu was built while the group
  // was empty; its action items stay usable as sub-presets are added.
  auto item = [&](TSubPresetAction a) {
    for (const auto& m : menu)
      if (m.Action == a) return m;
    return TSubPresetMenuItem{};
  };
  // Save here: the input box proposes the last name; cancel and blanks save nothing.
  p.FindSubPresetGroup(kReverb)->LastName = "Last";
  p.Script.InputOk = false;
  p.SubPresetMenuClicked(item(TSubPresetAction::SaveHere));
  EXPECT_EQ(p.Script.Proposed, "Last");
  p.Script.InputOk = true;
  p.Script.Input = "  ";
  p.SubPresetMenuClicked(item(TSubPresetAction::SaveHere));
  EXPECT_TRUE(p.Names(kReverb).empty());
  p.Script.Input = "Plate";
  p.SubPresetMenuClicked(item(TSubPresetAction::SaveHere));
  EXPECT_EQ(p.Names(kReverb), std::vector<std::string>{"Plate"});

  p.SubPresetMenuClicked(item(TSubPresetAction::WhatsThis));
  ASSERT_EQ(p.Script.Messages.size(), 1u);
  // rfind with position 0 can only match at the very start, so this checks how the text begins;
  // the next check looks for its later part anywhere.
  EXPECT_EQ(p.Script.Messages[0].rfind("Sub-Presets for each effect group", 0), 0u);
  EXPECT_NE(p.Script.Messages[0].find(" that use Sub Presets."), std::string::npos);
}

TEST(SubPresets, FileDialogsAskAsTheUserExpects) {
  TGroupPlugin p;
  p.LibraryPath = "/opt/vst/Talvara1vst.so";
  // Every file dialog is cancelled, so the four calls only leave their requests behind and no file
  // is read or written.
  p.Script.FileOk = false;
  // Holds the characters that can't stand in a file name on Windows. Each becomes one underscore:
  // the seven between c and d give the seven in the expected name.
  p.Script.Input = "a/b:c*?\"<>|\\d";
  p.SaveSubPresetFile(kReverb);
  p.LoadSubPresetFile(kReverb);
  p.SaveSubPresetBankFile(kSeq1);
  p.LoadSubPresetBankFile(kSeq1);
  struct Want {
    bool Save;
    const char *Title, *Ext, *Filter, *Name;
  } want[] = {
      {true, "Save Sub-Preset", "spi", "Orbis SP Sub-Preset(*.spi)|*.spi", "a_b_c_______d"},
      {false, "Load Sub-Preset", "spi", "Orbis SP Sub-Preset(*.spi)|*.spi", ""},
      {true, "Save Sub-Preset Bank", "spf", "Orbis SP Sub-Presets(*.spf)|*.spf", "Sequencer1"},
      {false, "Open Sub-Presets Bank", "spf", "Orbis SP Sub-Presets(*.spf)|*.spf", ""},
  };
  ASSERT_EQ(p.Script.Files.size(), 4u);
  for (size_t k = 0; k < 4; ++k) {
    const auto& r = p.Script.Files[k];
    EXPECT_EQ(r.Save, want[k].Save) << k;
    EXPECT_EQ(r.Title, want[k].Title) << k;
    EXPECT_EQ(r.DefaultExtension, want[k].Ext) << k;
    EXPECT_EQ(r.Filter, want[k].Filter) << k;
    EXPECT_EQ(r.FileName, want[k].Name) << k;
    // The dialogs open in the folder of the plug-in's library, so the file name is taken off
    // LibraryPath.
    EXPECT_EQ(r.InitialFolder, "/opt/vst") << k;
    EXPECT_EQ(r.PromptOverwrite, want[k].Save) << k;
    EXPECT_EQ(r.MustExist, !want[k].Save) << k;
  }
  // The question about clearing comes only after a file was chosen, so a cancelled dialog must not
  // lead to it.
  EXPECT_TRUE(p.Script.Questions.empty());  // the bank dialog was cancelled
}

TEST(SubPresets, SubPresetBlockOfTwentyThreeValuesAndAFourCharacterNameIs111Bytes) {
  TGroupPlugin p;
  p.Save(kReverb, "Hall", 0.25f);
  TMemoryStream s;
  // The marker takes 4 bytes, three 16-bit fields 6, the length byte 1, the name 4, the value
  // count 4 and the 23 floats 92, which makes 111.
  EXPECT_EQ(p.WriteSubPresetBlock(s, kReverb, 0), 111u);
  ASSERT_EQ(s.Size(), 111u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.Data()), 4), "sPsT");
  EXPECT_EQ(s.Data()[8], 5);   // name length + 1
  EXPECT_EQ(s.Data()[10], 4);  // the length byte
  // Low byte of the value count. It follows the name, so its offset moves with the name's length:
  // 11 + 4 = 15 here.
  EXPECT_EQ(s.Data()[15], 23);
}

TEST(SubPresets, ReverbFileLoadsIntoReverbAndIsRefusedByChorus) {
  TGroupPlugin p;
  p.Save(kReverb, "Hall", 0.25f);
  const fs::path file = TempFile("hall.spi");
  ASSERT_TRUE(p.SaveSubPresetFileTo(kReverb, 0, file.string()));

  p.Save(kChorus, "Wide", 0.1f);
  // The block names the group it was saved from, and Chorus is not that group. The refusal has to
  // come before anything is stored, so "Wide" remains alone.
  EXPECT_FALSE(p.LoadSubPresetFileFrom(kChorus, file.string()));
  EXPECT_EQ(p.Script.Messages.back(), "That sub-preset file is not for this sub-preset group.");
  EXPECT_EQ(p.Names(kChorus), std::vector<std::string>{"Wide"});

  // Into Reverb: the same name is replaced and applied; a new name is added.
  for (int i = 10; i < 33; ++i) p.SetParamNormalized(i, 0.9f);
  // Overwrites "Hall" in place with the 0.9 values. The load must then bring back both the
  // spelling and the values of the file, and set parameter 10 to 0.26 again.
  p.StoreSubPreset(kReverb, "HALL");
  EXPECT_TRUE(p.LoadSubPresetFileFrom(kReverb, file.string()));
  EXPECT_EQ(p.Names(kReverb), std::vector<std::string>{"Hall"});
  EXPECT_FLOAT_EQ(p.GetParamNormalized(10), 0.25f + 0.01f);
  fs::remove(file);
}

TEST(SubPresets, SequencerBanksCrossBetweenTheTwoSequencersOnly) {
  TGroupPlugin p;
  p.Save(kSeq1, "Arp", 0.2f);
  p.Save(kSeq1, "Gate", 0.3f);
  const fs::path file = TempFile("seq1.spf");
  ASSERT_TRUE(p.SaveSubPresetBankFileTo(kSeq1, file.string()));

  p.Save(kSeq2, "Own", 0.4f);
  // Without clearing, the bank's entries are added behind the ones already there, in the order of
  // the file; with clearing they are all that is left.
  EXPECT_TRUE(p.LoadSubPresetBankFileFrom(kSeq2, file.string(), false));
  EXPECT_EQ(p.Names(kSeq2), (std::vector<std::string>{"Own", "Arp", "Gate"}));
  EXPECT_TRUE(p.LoadSubPresetBankFileFrom(kSeq2, file.string(), true));
  EXPECT_EQ(p.Names(kSeq2), (std::vector<std::string>{"Arp", "Gate"}));

  EXPECT_FALSE(p.LoadSubPresetBankFileFrom(kReverb, file.string(), true));
  EXPECT_EQ(p.Script.Messages.back(), "The sub-preset bank is not for this sub-preset group.");
  EXPECT_TRUE(p.Names(kReverb).empty());

  // Through the menu: the question decides whether the group is cleared first.
  p.Script.Path = file.string();
  p.Script.Yes = false;
  p.LoadSubPresetBankFile(kSeq1);
  EXPECT_EQ(p.Script.Questions.back(), "Clear existing sub-presets for the group?");
  // The group held "Arp" and "Gate" already and the answer was no, so 2 + 2 = 4: a bank adds
  // entries even when their names exist, unlike a single file, which replaces the entry of the
  // same name.
  EXPECT_EQ(p.Names(kSeq1).size(), 4u);
  fs::remove(file);
}

TEST(SubPresets, ShortValueListsAreCompletedAndLongOnesCut) {
  TGroupPlugin p;
  for (int i = 60; i < 64; ++i) p.SetParamNormalized(i, 0.75f);
  // A Sequencer1 sub-preset "S" with 2 values, and one with 6.
  for (uint32_t count : {2u, 6u}) {
    TMemoryStream s;
    s.WriteText("sPsT");
    s.WriteU16LE(2);
    s.WriteU16LE(kSeq1);
    // The name length plus one, followed by the length byte and the single character itself.
    s.WriteU16LE(2);
    s.WriteU8(1);
    s.WriteText("S");
    s.WriteU32LE(count);
    for (uint32_t i = 0; i < count; ++i) s.WriteFloatLE(0.125f);
    s.Seek(0);
    const int k = p.ReadSubPresetBlock(s, kSeq1, true, true);
    // Index 0 both times: the second block has the same name "S" and replaces the first.
    ASSERT_EQ(k, 0);
    // With 6 values for 4 parameters the two surplus ones must still be read past, or the next
    // block in a stream would start in the wrong place.
    EXPECT_EQ(s.Tell(), s.Size());
    // Two values fill the first two parameters; the missing ones are taken from the current
    // parameter values, set to 0.75 above.
    EXPECT_EQ(p.FindSubPresetGroup(kSeq1)->SubPresets[0].Values,
              count == 2 ? (std::vector<float>{0.125f, 0.125f, 0.75f, 0.75f}) : std::vector<float>(4, 0.125f));
  }
}

TEST(SubPresets, DamagedFilesAreRefusedWholeAndChangeNothing) {
  TGroupPlugin p;
  p.Save(kReverb, "Keep", 0.3f);
  TMemoryStream one, bank;
  p.WriteSubPresetBlock(one, kReverb, 0);
  p.WriteGroupBlock(bank, kReverb);
  auto cut = [](const TMemoryStream& s, size_t n) { return std::vector<uint8_t>(s.Data(), s.Data() + n); };
  // Takes the block by value, so the good original stays intact for the other cases. Four bytes at
  // the offset are overwritten in the host's byte order. In the single block offset 15 is the
  // value count, as "Keep" has four characters like "Hall".
  auto claim = [](std::vector<uint8_t> b, size_t at, uint32_t v) {
    std::memcpy(b.data() + at, &v, 4);
    return b;
  };
  struct Case {
    const char* What;
    std::vector<uint8_t> Data;
    bool Bank;
  } cases[] = {
      {"empty", {}, false},
      {"marker only", cut(one, 4), false},
      {"cut in the values", cut(one, one.Size() - 1), false},
      {"more values than held", claim(Bytes(one), 15, 1000000), false},
      {"empty bank", {}, true},
      {"bank cut short", cut(bank, bank.Size() - 3), true},
      {"bank claims more sub-presets", claim(Bytes(bank), 8, 7), true},
      {"bank claims billions", claim(Bytes(bank), 8, 0xFFFFFFFFu), true},
      {"not a sub-preset file", {'R', 'I', 'F', 'F', 0, 0, 0, 0}, false},
  };
  // Names and values are compared with this state after each case, so a single damaged file that
  // stored anything shows up under its own name.
  const std::vector<std::string> before = p.Names(kReverb);
  const std::vector<float> values = p.FindSubPresetGroup(kReverb)->SubPresets[0].Values;
  for (const auto& c : cases) {
    const fs::path file = TempFile("damaged");
    WriteBytes(file, c.Data);
    const size_t messages = p.Script.Messages.size();
    // Banks are loaded with clearing asked for, the hardest case: the group may be emptied only
    // once the whole file has proved readable, otherwise "Keep" would be gone.
    const bool ok = c.Bank ? p.LoadSubPresetBankFileFrom(kReverb, file.string(), true)
                           : p.LoadSubPresetFileFrom(kReverb, file.string());
    EXPECT_FALSE(ok) << c.What;
    // Exactly one message for each refused file, neither silence nor a second one from a deeper
    // level.
    EXPECT_EQ(p.Script.Messages.size(), messages + 1) << c.What;
    EXPECT_EQ(p.Names(kReverb), before) << c.What;
    EXPECT_EQ(p.FindSubPresetGroup(kReverb)->SubPresets[0].Values, values) << c.What;
    fs::remove(file);
  }
  EXPECT_FALSE(p.LoadSubPresetFileFrom(kReverb, TempFile("missing").string()));
}

TEST(SubPresets, BankChunkCarriesEveryGroupAndRoundTripsByteForByte) {
  TGroupPlugin a;
  a.Save(kReverb, "Hall", 0.1f);
  a.Save(kReverb, "Room", 0.2f);
  a.Save(kSeq2, "Trance Gate", 0.3f);
  TMemoryStream first;
  a.SaveChunk(first, false);

  TGroupPlugin b;
  b.Save(kChorus, "Replaced", 0.5f);
  first.Seek(0);
  b.LoadChunk(first, first.Size(), false);
  // The load must use up the chunk to its last byte; a block read too short would leave a rest
  // here.
  EXPECT_EQ(first.Tell(), first.Size());
  EXPECT_EQ(b.Names(kReverb), (std::vector<std::string>{"Hall", "Room"}));
  EXPECT_TRUE(b.Names(kChorus).empty());  // every group in the chunk is replaced
  TMemoryStream second;
  b.SaveChunk(second, false);
  // Saving what was loaded gives the same bytes, so nothing was lost, reordered or rounded on the
  // way.
  EXPECT_EQ(Bytes(first), Bytes(second));

  // A program chunk holds no sub-presets and leaves them alone.
  TMemoryStream program;
  // Plug-in b holds "Hall" and "Room" in Reverb. Had they travelled in the program chunk, they
  // would replace "Mine" in a below.
  b.SaveChunk(program, true);
  program.Seek(0);
  a.ClearSubPresets(*a.FindSubPresetGroup(kReverb));
  a.Save(kReverb, "Mine", 0.6f);
  a.LoadChunk(program, program.Size(), true);
  EXPECT_EQ(a.Names(kReverb), std::vector<std::string>{"Mine"});
}

TEST(SubPresets, ChunkBlocksOfUnknownGroupsAreSkippedAndDamagedOnesRefuseTheChunk) {
  TGroupPlugin a;
  a.Save(kReverb, "Hall", 0.1f);
  // Only a knows group 99, so its chunk carries a block that b has no place for. The load has to
  // step over it without creating the group.
  a.AddSubPresetGroup(99, "Stranger");
  a.AddSubPresetParam(99, 5);
  a.StoreSubPreset(99, "Alien");
  a.SetProgramNameAt(3, "Written");
  TMemoryStream chunk;
  a.SaveChunk(chunk, false);

  TGroupPlugin b;
  chunk.Seek(0);
  b.LoadChunk(chunk, chunk.Size(), false);
  EXPECT_EQ(b.Names(kReverb), std::vector<std::string>{"Hall"});
  EXPECT_EQ(b.FindSubPresetGroup(99), nullptr);

  // The chunk cut inside its sub-presets block: refused, programs and groups kept.
  TGroupPlugin c;
  c.Save(kReverb, "Mine", 0.4f);
  // The two missing bytes lie at the very end, after the program data, which is still complete.
  // Programs may therefore be taken over only when the sub-presets have been read too; the name
  // "Written" must not arrive in c.
  TMemoryStream cut(chunk.Data(), chunk.Size() - 2);
  EXPECT_THROW(c.LoadChunk(cut, cut.Size(), false), TPluginError);
  EXPECT_EQ(c.Names(kReverb), std::vector<std::string>{"Mine"});
  EXPECT_EQ(c.GetProgramNameAt(3), "");
}

}  // namespace

namespace {

TEST(CopyPresetInteractive, CopiesWhereTheUserSays) {
  struct Case {
    const char* What;
    // An index from 0 up is used directly, -1 opens the input box, and -2 looks for a blank
    // program and falls back to the input box when there is none.
    int Target;
    bool Named;  // every program named
    std::string Typed;
    int Expect;  // program that received the copy, -1 none
    const char* Message;
  } cases[] = {
      {"to an index", 7, false, "", 7, nullptr},
      {"the next blank program", -2, false, "", 4, nullptr},
      {"asks where", -1, false, " 9 ", 9, nullptr},
      {"a text that is no number", -1, false, "nine", -1, "Must be a number from 0 to 127"},
      {"no blank program left", -2, true, "12", 12, "No empty program found. Choose an index."},
      {"out of range", 300, false, "", -1, nullptr},
  };
  for (const auto& c : cases) {
    TGroupPlugin p;
    if (c.Named)
      for (int k = 0; k < 128; ++k) p.SetProgramNameAt(k, "P" + std::to_string(k));
    // Comes after the naming loop, so program 3 is called "Source" in every case. With the others
    // blank, the search for -2 gives 4 and not 0, as it starts behind the current program.
    p.SetProgramNameAt(3, "Source");
    p.CurrentProgram = 3;
    p.SetParamNormalized(TTestPlugin::Plain, 0.625f);
    p.Script.Input = c.Typed;
    p.CopyPresetInteractive(c.Target);
    if (c.Expect >= 0) {
      // The copy also becomes the current program, which is why the parameter read below shows the
      // copied value.
      EXPECT_EQ(p.CurrentProgram, c.Expect) << c.What;
      EXPECT_EQ(p.GetProgramNameAt(c.Expect), "Source") << c.What;
      EXPECT_FLOAT_EQ(p.GetParamNormalized(TTestPlugin::Plain), 0.625f) << c.What;
    } else {
      EXPECT_EQ(p.CurrentProgram, 3) << c.What;
    }
    // No message is expected for an index out of range such as 300: the call does nothing and says
    // nothing, whereas a typed text that is no number is reported.
    EXPECT_EQ(p.LastMessage, c.Message ? c.Message : "") << c.What;
  }
}

}  // namespace
