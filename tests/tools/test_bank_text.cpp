// Bank files and host chunks as text: the binary forms, the text form, and
// the round trips through the built instrument and the talvara command.
#include <gtest/gtest.h>

#include <unistd.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>

#include "BankText.h"
#include "VstHost.h"
#include "support/ToolRunner.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Copying the bits gives floats that no literal can spell: 0x7FC00001 is a NaN with a payload bit
// set, 0xFF800000 is minus infinity. memcpy does it without breaking the aliasing rules.
float FromBits(uint32_t b) {
  float f;
  std::memcpy(&f, &b, 4);
  return f;
}

// Values and names that a careless text form would not carry back exactly.
const float kAwkward[] = {0.0f,
                          -0.0f,
                          1.0f,
                          0.1f,
                          1.0f / 3,
                          0.787401557f,
                          1e-45f,
                          1.17549435e-38f,
                          2.5f,
                          -1.0f,
                          FromBits(0x7FC00001),
                          FromBits(0xFF800000)};
// Sample makes one program per name, so adding one here adds a program to each form but the
// program chunk. The positions matter too: Sample gives index 1 no values and index 2 a different
// vendor version.
const char* const kNames[] = {
    "Plain", "", "With \"quotes\" and \\ back", "Line\nbreak", "\x01\x7F\xC3\xA9 byte", "#not a comment"};

// Stands in for the instrument when text is written. Even indices get a name that needs escaping,
// index 3 has no display text, and the tab in the others must come out as a space so that the
// comment stays on its line.
struct FakeDescriber : TParamDescriber {
  std::string Name(int index) override { return index % 2 ? "Param " + std::to_string(index) : "Odd \"one\""; }
  std::string Display(int index, float value) override { return index == 3 ? "" : "shown\t" + std::to_string(value); }
};

// Builds a document that fills the parts its form can hold. HeaderPrograms stays 6 even for the
// program chunk, which holds one program.
TBankDocument Sample(TBankForm form) {
  TBankDocument d;
  d.Form = form;
  d.PluginID = 0x54614C31;
  d.VendorVersion = 7;
  d.FormatVersion = 1;
  d.HeaderPrograms = 6;
  for (size_t k = 0; k < (form == TBankForm::ProgramChunk ? 1 : std::size(kNames)); ++k) {
    TBankProgram p;
    p.Name = kNames[k];
    p.PluginID = d.PluginID;
    p.VendorVersion = k == 2 ? 99 : d.VendorVersion;  // one program of another version
    // The program with the empty name also has no values, which covers the empty value list.
    if (k != 1) p.Values.assign(std::begin(kAwkward), std::end(kAwkward));
    d.Programs.push_back(p);
  }
  // The regular form and the program chunk get no sub-presets. The groups cover three shapes: two
  // filled sub-presets, one with neither name nor values, and an empty group. Their ids run 10,
  // 41, 12, so a writer that sorted them would fail the round trip.
  if (form == TBankForm::BankChunk || form == TBankForm::FxbChunk) {
    d.HasSubPresets = true;
    d.SubPresetGroups = {{10, {{"Hall", {0.5f, 0.25f}}, {kNames[2], {std::begin(kAwkward), std::end(kAwkward)}}}},
                         {41, {{"", {}}}},
                         {12, {}}};
  }
  // Multiplying by 37 and keeping the low byte gives 70 different values (i = 7 gives 259, stored
  // as 3), so a lost or swapped byte shows.
  if (form != TBankForm::FxbRegular)
    for (int i = 0; i < 70; ++i) d.Trailer.push_back(uint8_t(i * 37));
  if (form == TBankForm::FxbChunk) d.Tail = {1, 2, 3};
  return d;
}

// Goes from binary through a document to text. Without a describer the text has to do without
// parameter names and displayed values.
std::string TextOf(const Bytes& b, TParamDescriber* describer) {
  return WriteBankText(ReadBankBinary(b.data(), b.size()), describer);
}

// The way back: text is parsed into a document, then written in the form the text names. A
// TBankError from either step reaches the caller.
std::vector<uint8_t> BankOf(const std::string& text) { return WriteBankBinary(ReadBankText(text)); }

// A file that cannot be opened reads as empty, so the tests check the command's exit code before
// they compare contents.
Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The stream closes when the function returns, so the bytes are on file before a tool is started
// on them.
void WriteFile(const std::string& path, const Bytes& b) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

}  // namespace

// Compares bytes and text, not documents: the samples contain a NaN, which is unequal to itself,
// so comparing values would fail even on a perfect round trip.
TEST(BankText, EveryFormRoundTripsByteForByte) {
  FakeDescriber describer;
  for (TBankForm form : {TBankForm::FxbChunk, TBankForm::FxbRegular, TBankForm::BankChunk, TBankForm::ProgramChunk}) {
    const Bytes bank = WriteBankBinary(Sample(form));
    // The casts give both list entries one type, which the braced list needs. The pass with a null
    // describer shows that names and comments are not needed to rebuild the bank.
    for (TParamDescriber* d : {static_cast<TParamDescriber*>(&describer), static_cast<TParamDescriber*>(nullptr)}) {
      const std::string text = TextOf(bank, d);
      EXPECT_EQ(BankOf(text), bank) << static_cast<int>(form) << "\n" << text;  // bank -> text -> bank
      EXPECT_EQ(TextOf(BankOf(text), d), text);                                 // text -> bank -> text
    }
  }
}

TEST(BankText, TextIsReadableAndLineOriented) {
  FakeDescriber describer;
  TBankDocument d = Sample(TBankForm::FxbChunk);
  // One program is left while HeaderPrograms stays 6, so the expected text shows that the header's
  // count is written as stored and not counted from the list.
  d.Programs.resize(1);
  // Each value shows one rule of the text form: 0.1f is written as the short 0.1, the NaN as its
  // bits, and index 3, whose display is empty, gets no comment.
  d.Programs[0].Values = {0.5f, 0.1f, FromBits(0x7FC00001), 0.25f};
  d.Trailer.clear();
  d.Tail.clear();
  d.HasSubPresets = false;
  const std::string text = WriteBankText(d, &describer);
  EXPECT_EQ(text,
            "talvara-bank 1\n"
            "form fxb-chunk\n"
            "plugin \"TaL1\"\n"
            "vendor-version 7\n"
            "format-version 1\n"
            "header-programs 6\n"
            "chunk-version 2\n"
            "\n"
            "program 0 \"Plain\"\n"
            "  0 \"Odd \\\"one\\\"\" 0.5 # shown 0.500000\n"
            "  1 \"Param 1\" 0.1 # shown 0.100000\n"
            "  2 \"Odd \\\"one\\\"\" bits:7fc00001 # shown nan\n"
            "  3 \"Param 3\" 0.25\n"
            "end\n");
}

// Follows one sub-preset block through both readings: as groups when its version is known, as raw
// trailer bytes when it is not.
TEST(BankText, SubPresetsReadAsGroupsAndOnlyTheInstrumentsOwnFormLeavesTheTrailer) {
  TBankDocument d = Sample(TBankForm::BankChunk);
  d.Programs.resize(1);
  d.Trailer.clear();
  d.SubPresetGroups = {{10, {{"Hall", {0.5f, 0.25f}}}}, {12, {}}};
  const Bytes chunk = WriteBankBinary(d);
  const std::string text = WriteBankText(ReadBankBinary(chunk.data(), chunk.size()), nullptr);
  EXPECT_NE(text.find("\nsubpresets\n\ngroup 10\nsubpreset \"Hall\"\n  0 0.5\n  1 0.25\nend\n\ngroup 12\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("trailer"), std::string::npos);
  // A block of another version cannot be written back from groups: it stays raw.
  Bytes other = chunk;
  const std::string marker = "SuBpRe";
  // Finds where the block starts. A missing marker would give the size of the data, which the
  // assertion below catches before the byte is changed.
  const size_t block =
      static_cast<size_t>(std::search(other.begin(), other.end(), marker.begin(), marker.end()) - other.begin());
  ASSERT_LT(block, other.size());
  // The byte right after the six-letter marker is the block's version.
  other[block + 6] = 3;
  const TBankDocument raw = ReadBankBinary(other.data(), other.size());
  EXPECT_FALSE(raw.HasSubPresets);
  // Everything from the marker to the end must be kept, marker included, or the bank could not be
  // written back unchanged.
  EXPECT_EQ(raw.Trailer.size(), chunk.size() - block);
  EXPECT_EQ(BankOf(WriteBankText(raw, nullptr)), other);
  // Sub-presets in a form that has no place for them are refused.
  EXPECT_THROW(ReadBankText("talvara-bank 1\nform fxb-regular\nsubpresets\n"), TBankError);
  // Here the form is right, but the text stops inside a sub-preset with no end line.
  EXPECT_THROW(ReadBankText("talvara-bank 1\nform bank-chunk\nsubpresets\ngroup 1\nsubpreset \"x\"\n  0 1\n"),
               TBankError);
}

// Each case damages a valid sample in one place, so the refusal comes from that damage and not
// from some other fault in the data.
TEST(BankText, BinaryDataOfOtherKindsOrCutShortIsRefused) {
  const Bytes chunkFxb = WriteBankBinary(Sample(TBankForm::FxbChunk));
  const Bytes regular = WriteBankBinary(Sample(TBankForm::FxbRegular));
  const Bytes bankChunk = WriteBankBinary(Sample(TBankForm::BankChunk));
  const Bytes program = WriteBankBinary(Sample(TBankForm::ProgramChunk));
  // The four bytes at offset 8 tell the kinds of file apart; FxCk marks a single program, not a
  // bank.
  Bytes fxp = regular;
  std::memcpy(fxp.data() + 8, "FxCk", 4);
  Bytes inflated = bankChunk;
  inflated[7] = 0xFF;
  inflated[10] = 0x7F;
  Bytes chunkSize = chunkFxb;
  // The chunk's size starts at byte 156, high byte first, so 0x7F claims about 2 GB from a file
  // far smaller.
  chunkSize[156] = 0x7F;
  const struct {
    const char* what;
    Bytes data;
  } cases[] = {
      {"empty", {}},
      {"text of no bank", {'h', 'e', 'l', 'l', 'o'}},
      {"single-program file", fxp},
      {"chunk-form header cut", {chunkFxb.begin(), chunkFxb.begin() + 100}},
      {"chunk size beyond the file", chunkSize},
      {"regular form cut in a program", {regular.begin(), regular.end() - 3}},
      {"regular form cut in the header", {regular.begin(), regular.begin() + 180}},
      {"bank chunk cut in a name", {bankChunk.begin(), bankChunk.begin() + 13}},
      {"bank chunk counting too many programs", inflated},
      {"program chunk cut in its values", {program.begin(), program.begin() + 30}},
      {"program chunk of its marker alone", {'P', 'g', 'C', 'n'}},
  };
  // For the empty case data() may be null, so the reader must check the size before it touches the
  // pointer.
  for (const auto& c : cases) EXPECT_THROW(ReadBankBinary(c.data.data(), c.data.size()), TBankError) << c.what;
}

TEST(BankText, FaultyTextNamesItsLine) {
  const std::string head = "talvara-bank 1\nform bank-chunk\n";
  const struct {
    const char* what;
    std::string text;
    const char* line;
  } cases[] = {
      {"no magic", "bank\n", "line 1"},
      {"empty", "", "empty"},
      {"unknown form", "talvara-bank 1\nform fxp\n", "line 2"},
      {"unknown entry", head + "colour red\n", "line 3"},
      {"values out of order", head + "program 0 \"\"\n  1 \"\" 0.5\nend\n", "line 4"},
      {"programs out of order", head + "program 1 \"\"\nend\n", "line 3"},
      {"not a number", head + "program 0 \"\"\n  0 \"\" half\nend\n", "line 4"},
      {"number with junk", head + "program 0 \"\"\n  0 \"\" 0.5x\nend\n", "line 4"},
      {"bad bits", head + "program 0 \"\"\n  0 \"\" bits:7fc0\nend\n", "line 4"},
      {"open quote", head + "program 0 \"name\nend\n", "line 3"},
      {"bad escape", head + "program 0 \"\\q\"\nend\n", "line 3"},
      {"missing end", head + "program 0 \"\"\n  0 \"\" 0.5\n", "ends inside program 0"},
      {"odd hex", head + "trailer abc\n", "line 3"},
      {"identifier of five", "talvara-bank 1\nform fxb-chunk\nplugin \"TaL1x\"\n", "line 3"},
      {"trailing text", head + "chunk-version 2 3\n", "line 3"},
      {"version out of range", head + "chunk-version 70000\n", "line 3"},
      {"program chunk of two", "talvara-bank 1\nform program-chunk\nprogram 0 \"\"\nend\nprogram 1 \"\"\nend\n",
       "exactly one"},
  };
  for (const auto& c : cases) {
    try {
      ReadBankText(c.text);
      // Reached when nothing was thrown. It records the failure without leaving the loop, so the
      // remaining cases still run.
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const TBankError& e) {
      EXPECT_NE(std::string(e.what()).find(c.line), std::string::npos) << c.what << ": " << e.what();
    }
  }
  // A name that does not fit the regular form's field is refused when writing.
  TBankDocument d = Sample(TBankForm::FxbRegular);
  // The name field of the regular form has 28 bytes, so 29 characters are one too many.
  d.Programs[0].Name = std::string(29, 'n');
  EXPECT_THROW(WriteBankBinary(d), TBankError);
}

namespace {

// Each test gets its own freshly started instance, so changes made through one host do not reach
// the next test.
struct Instrument : ::testing::Test {
  void SetUp() override {
    host = std::make_unique<TVstHost>(TALVARA_PLUGIN_PATH);
    host->Start(44100, 512);
  }
  std::unique_ptr<TVstHost> host;
};

// The process id keeps test runs that go on at the same time from using each other's files.
std::string Temp(const std::string& name) {
  return (std::filesystem::temp_directory_path() / ("talvara_bank_text_" + std::to_string(::getpid()) + "_" + name))
      .string();
}

int RunCli(const std::string& args) {
  int code = 0;
  TestSupport::RunTool(args, code);
  return code;
}

}  // namespace

TEST_F(Instrument, HostChunkToTextCarriesNamesAndDisplayAndComesBackWhole) {
  // Every program stores its values, the named one and the blank ones.
  host->Dispatch(effSetProgramName, 0, 0, const_cast<char*>("Init"));
  host->SetParameter(0, 0.75f);
  const Bytes chunk = host->GetChunk(false);
  ASSERT_FALSE(chunk.empty());
  // The describer works on a second instance, so the one under test keeps its state whatever is
  // asked of the other.
  TVstHost scratch(TALVARA_PLUGIN_PATH);
  scratch.Start(44100, 512);
  THostParamDescriber describer(scratch);
  const std::string text = TextOf(chunk, &describer);
  EXPECT_NE(text.find("form bank-chunk\n"), std::string::npos);
  EXPECT_NE(text.find("  0 \"Volume\" 0.75 # 1.500\n"), std::string::npos) << text.substr(0, 400);
  EXPECT_NE(text.find("  2 \"Mute\" 0 # Off\n"), std::string::npos);
  const Bytes back = BankOf(text);
  EXPECT_EQ(back, chunk);
  EXPECT_GT(host->SetChunk(back, false), 0);
  EXPECT_FLOAT_EQ(host->GetParameter(0), 0.75f);
}

TEST_F(Instrument, CommandConvertsBothWaysByteIdentical) {
  // A chunk-form bank as the instrument writes it, and the same programs in the regular form.
  host->Dispatch(effSetProgramName, 0, 0, const_cast<char*>("Init"));
  const Bytes chunk = host->GetChunk(false);
  TBankDocument doc = ReadBankBinary(chunk.data(), chunk.size());
  // The same document is written in another form by changing Form; the id and program count for
  // the file header are filled in from the effect and the list.
  doc.Form = TBankForm::FxbChunk;
  doc.PluginID = host->Effect()->uniqueID;
  doc.HeaderPrograms = static_cast<int32_t>(doc.Programs.size());
  const Bytes fxb = WriteBankBinary(doc);
  doc.Form = TBankForm::FxbRegular;
  doc.Trailer.clear();
  for (auto& p : doc.Programs) {
    p.PluginID = doc.PluginID;
    p.VendorVersion = doc.VendorVersion;
    // Programs stored without values are padded with 0.5, so that each has the full parameter
    // count and the size below can be worked out: 56 + 4 * 628 = 2568 bytes per program.
    p.Values.resize(static_cast<size_t>(host->Effect()->numParams), 0.5f);
  }
  const Bytes regular = WriteBankBinary(doc);
  ASSERT_EQ(regular.size(), 212u + 128u * (56u + 4u * 628u));

  for (const auto& [name, bank] : {std::pair{"chunk.fxb", fxb}, std::pair{"regular.fxb", regular}}) {
    const std::string in = Temp(name), text = in + ".txt", out = in + ".back", text2 = in + ".txt2";
    WriteFile(in, bank);
    // The verb is the same in both directions; the command tells from the input whether to write
    // text or a bank.
    ASSERT_EQ(RunCli(std::string("bank ") + TALVARA_PLUGIN_PATH + " " + in + " " + text), 0) << name;
    ASSERT_EQ(RunCli(std::string("bank ") + TALVARA_PLUGIN_PATH + " " + text + " " + out), 0) << name;
    EXPECT_EQ(ReadFile(out), bank) << name;  // bank -> text -> bank
    ASSERT_EQ(RunCli(std::string("bank ") + TALVARA_PLUGIN_PATH + " " + out + " " + text2), 0) << name;
    EXPECT_EQ(ReadFile(text2), ReadFile(text)) << name;  // text -> bank -> text
    for (const std::string& f : {in, text, out, text2}) std::filesystem::remove(f);
  }

  // Bad input: the command says why and fails.
  const std::string junk = Temp("junk.fxb");
  // The first four bytes are a bank file's proper magic, so the refusal has to come from the
  // header breaking off after it.
  WriteFile(junk, {'C', 'c', 'n', 'K', 1, 2});
  EXPECT_NE(RunCli(std::string("bank ") + TALVARA_PLUGIN_PATH + " " + junk + " " + junk + ".txt"), 0);
  // A failed conversion must not leave an output file behind.
  EXPECT_FALSE(std::filesystem::exists(junk + ".txt"));
  std::filesystem::remove(junk);
}

TEST_F(Instrument, SaveBankWritesTheHostChunkAsAChunkFormBankFile) {
  const std::string fxb = Temp("saved.fxb"), text = fxb + ".txt", back = fxb + ".back";
  ASSERT_EQ(RunCli(std::string("save-bank ") + TALVARA_PLUGIN_PATH + " " + fxb), 0);
  const Bytes saved = ReadFile(fxb);
  const TBankDocument doc = ReadBankBinary(saved.data(), saved.size());
  EXPECT_EQ(doc.Form, TBankForm::FxbChunk);
  EXPECT_EQ(doc.PluginID, host->Effect()->uniqueID);
  EXPECT_EQ(doc.HeaderPrograms, 128);
  EXPECT_EQ(doc.Programs.size(), 128u);
  // The chunk inside is the one a host gets.
  TBankDocument chunkDoc = doc;
  // Written as a bank chunk, the document loses its file header. The rest can match this host's
  // chunk because both instances are fresh, so do not change the host before this line.
  chunkDoc.Form = TBankForm::BankChunk;
  EXPECT_EQ(WriteBankBinary(chunkDoc), host->GetChunk(false));
  // And the bank verb takes the file to text and back unchanged.
  ASSERT_EQ(RunCli(std::string("bank ") + TALVARA_PLUGIN_PATH + " " + fxb + " " + text), 0);
  ASSERT_EQ(RunCli(std::string("bank ") + TALVARA_PLUGIN_PATH + " " + text + " " + back), 0);
  EXPECT_EQ(ReadFile(back), saved);
  EXPECT_NE(RunCli(std::string("save-bank ") + TALVARA_PLUGIN_PATH), 0) << "no output file";
  for (const std::string& f : {fxb, text, back}) std::filesystem::remove(f);
}
