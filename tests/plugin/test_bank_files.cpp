// Regular bank files, bank files on disk, the state stream, the flat
// parameter block and the import of old patch files.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <mutex>
#include <thread>

#include "plugin/PluginFixture.h"

namespace {

namespace fs = std::filesystem;

// Values run from 0 to 1 in steps of 1/999. Since 631 and 1000 share no factor, up to 1000
// programs get different values for the same parameter. Program 9, parameter 10 gives 5679 + 170 =
// 5849, which leaves 849, so 849/999 or about 0.85.
float Pattern(int program, int param) { return static_cast<float>((program * 631 + param * 17) % 1000) / 999.0f; }

// Every program named and filled with a pattern that differs per program and parameter.
void Fill(TTestPlugin& p) {
  for (int k = 0; k < static_cast<int>(p.Programs.size()); ++k) {
    p.SetProgramNameAt(k, "Program " + std::to_string(k));
    // Global parameters are left out because their value does not belong to a single program;
    // tests set those, such as Volume, through SetParamNormalized.
    for (int i = 0; i < p.NumParams; ++i)
      if (!p.IsGlobalParam(i)) p.Programs[k].Values[i] = Pattern(k, i);
  }
}

// Compares names and values exactly, without a tolerance, because a round trip must not round
// them. The size check has to abort, since the loops index b with a's bounds; b also needs at
// least as many parameters as a. An ASSERT here leaves only this helper, and the calling test goes
// on.
void ExpectSamePrograms(const TTestPlugin& a, const TTestPlugin& b) {
  ASSERT_EQ(a.Programs.size(), b.Programs.size());
  for (size_t k = 0; k < a.Programs.size(); ++k) {
    EXPECT_EQ(a.Programs[k].Name, b.Programs[k].Name) << k;
    for (int i = 0; i < a.NumParams; ++i) {
      if (!a.IsGlobalParam(i)) {
        ASSERT_EQ(a.Programs[k].Values[i], b.Programs[k].Values[i]) << k << "/" << i;
      }
    }
  }
}

// Reads a big-endian 32-bit number, the byte order of the regular bank. The bytes are widened to
// uint32_t first, because a byte of 128 or more shifted left by 24 would not fit an int. The
// caller must make sure that four bytes follow o.
uint32_t BE(const std::vector<uint8_t>& b, size_t o) {
  return uint32_t(b[o]) << 24 | uint32_t(b[o + 1]) << 16 | uint32_t(b[o + 2]) << 8 | b[o + 3];
}
// The counterpart of BE: the shifts are 24, 16, 8 and 0, so the highest byte comes first. It
// overwrites bytes in place and never grows the buffer.
void PutBE(std::vector<uint8_t>& b, size_t o, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[o + i] = uint8_t(v >> (24 - 8 * i));
}

// Saves in the unchunked form, where each program and value sits at an offset the tests can
// compute and patch. BankFilesAsChunks stays false on p afterwards.
std::vector<uint8_t> RegularBank(TTestPlugin& p) {
  p.BankFilesAsChunks = false;
  TMemoryStream s;
  p.SaveBankToStream(s);
  return s.Buffer();
}

// A plug-in whose state nobody should be able to disturb with bad data.
struct Guarded : TTestPlugin {
  // The current program is chosen before the parameters are set, so that the value of Plain lands
  // in program 5 and not in program 0. Each field gets a value that differs from a fresh
  // plug-in's, so an accidental reset shows as well as an overwrite.
  Guarded() {
    SetProgramNameAt(5, "Keep");
    CurrentProgram = 5;
    SetParamNormalized(Plain, 0.625f);
    SetParamNormalized(FrameworkParams::Volume, 0.3f);
    BankName = "Mine";
    FrameworkState = 9;
  }
  // Program 0 must still be unnamed: a loader that stores programs as it reads them would change
  // that one first, even if it failed long before program 5.
  void ExpectUntouched(const std::string& what) const {
    EXPECT_EQ(GetProgramNameAt(5), "Keep") << what;
    EXPECT_EQ(GetProgramNameAt(0), "") << what;
    EXPECT_EQ(CurrentProgram, 5) << what;
    EXPECT_EQ(GetParamNormalized(Plain), 0.625f) << what;
    EXPECT_EQ(GetParamNormalized(FrameworkParams::Volume), 0.3f) << what;
    EXPECT_EQ(BankName, "Mine") << what;
    EXPECT_EQ(FrameworkState, 9) << what;
  }
};

// A folder for one test, removed again when the object goes out of scope. It must be created
// inside a running test, because current_test_info() is null elsewhere.
struct TempDir {
  fs::path Path;
  TempDir() {
    Path = fs::temp_directory_path() /
           ("talvara_banks_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A run that was broken off may have left the same folder behind; its files would change what
    // the tests find to exist.
    fs::remove_all(Path);
    fs::create_directories(Path);
  }
  // The error_code form is used because the other one reports failure by throwing, and an
  // exception leaving a destructor ends the program.
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(Path, ec);
  }
  std::string operator/(const std::string& name) const { return (Path / name).string(); }
};

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A file that cannot be opened reads as an empty vector, so callers check the size before they
// look at offsets.
std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Old patch files, written field by field.
struct PatchWriter {
  TMemoryStream s;
  // The values count covers the four leading markers of each preset, which is why callers pass 4 +
  // n. Without newStyle the counts start at offset 8 + 65 = 73: the magic, a length byte and 64
  // bytes of title.
  explicit PatchWriter(int presets, int values, bool newStyle = false) {
    s.WriteText("XDSPSCPR");
    if (newStyle) {
      s.WriteText("newstyle");
      s.WriteU32LE(3);
    }
    ShortString("Old bank", 64);
    s.WriteU32LE(static_cast<uint32_t>(presets));
    s.WriteU32LE(static_cast<uint32_t>(values));
  }
  // One length byte followed by a field of fixed size, padded with zeros. The text must fit the
  // capacity, since the length byte is written from the uncut text.
  void ShortString(const std::string& text, size_t capacity) {
    s.WriteU8(static_cast<uint8_t>(text.size()));
    std::string padded = text;
    padded.resize(capacity, '\0');
    s.Write(padded.data(), capacity);
  }
  // The four leading values are written as markers that must never reach a parameter.
  void Preset(const std::string& name, const std::vector<int32_t>& values) {
    // A preset takes 129 bytes for the name, 16 for the markers and 4 for each value. The number
    // of presets and values written has to match the counts given to the constructor, as nothing
    // here compares them.
    ShortString(name, 128);
    for (int i = 0; i < 4; ++i) s.WriteU32LE(0xDEAD);
    for (int32_t v : values) s.WriteU32LE(static_cast<uint32_t>(v));
  }
  std::vector<uint8_t> Bytes() const { return s.Buffer(); }
};

// Parameters 10.. with one import kind each.
struct ImportPlugin : TTestPlugin {
  static constexpr int Kinds = 8;  // import kinds 0..7
  // The registry is declared again once this class is complete: during the
  // base constructor the declarations of this class are not yet reachable.
  ImportPlugin() : TTestPlugin(FrameworkParams::Count + Kinds + 1) {
    // The constructor asks for one parameter more than this limit, so that index 18 is declared
    // but must not be filled by an import.
    NumImportParams = FrameworkParams::Count + Kinds;
    Declare();
    CreatePrograms();
  }
  // Calls the framework's version directly and so passes over TTestPlugin's, which would register
  // Plain and Ranged at indexes 10 and 11. The eighth argument of RegisterParamFloat and the fifth
  // of RegisterParam differ in meaning, so the two calls cannot be swapped by name alone.
  void Declare() {
    TDSPPluginX::CreateParamInfos();
    RegisterParam(26, ParamsInfo[10], "Linear", "", 100, -100, 0, 0);  // kind 0 uses the integer range
    RegisterParamFloat(26, ParamsInfo[11], "Freq", "", 1, 1, 12000, -13160, 12000, -13160, 0, 0);
    RegisterParamFloat(26, ParamsInfo[12], "Float", "", 2, 1, 50, 10, 50, 10, 10, 0);
    for (int k = 3; k <= 7; ++k)
      RegisterParamFloat(26, ParamsInfo[10 + k], "Gain", "", static_cast<uint8_t>(k), 1, 1000, -1000, 1000, -1000, 0,
                         0);
    RegisterParam(26, ParamsInfo[18], "Beyond", "", 127, 0, 0, 0);
  }
};

}  // namespace

TEST(RegularBank, FullSizeBankHasTheExactLengthAndReadsBack) {
  TTestPlugin source(628);
  Fill(source);
  source.SetParamNormalized(FrameworkParams::Volume, 0.875f);
  const std::vector<uint8_t> b = RegularBank(source);

  // With 628 parameters an entry takes 56 + 2512 = 2568 bytes, and the whole bank 212 + 128 * 2568
  // = 328916.
  ASSERT_EQ(b.size(), 212u + 128u * (56u + 4u * 628u));
  EXPECT_EQ(std::memcmp(b.data(), "CcnK", 4), 0);
  // The bank's size field holds the full length of the file, whereas a program's size field below
  // leaves out its first 8 bytes: 48 + 2512 = 2560 for an entry of 2568.
  EXPECT_EQ(BE(b, 4), b.size());
  EXPECT_EQ(std::memcmp(b.data() + 8, "FxBk", 4), 0);
  EXPECT_EQ(BE(b, 12), 1u);
  EXPECT_EQ(BE(b, 16), static_cast<uint32_t>(source.UniqueID));
  EXPECT_EQ(BE(b, 20), static_cast<uint32_t>(source.VendorVersion));
  EXPECT_EQ(BE(b, 24), 128u);
  const size_t second = 212 + 56 + 4 * 628;  // program 1
  EXPECT_EQ(std::memcmp(b.data() + second, "CcnK", 4), 0);
  EXPECT_EQ(BE(b, second + 4), 48u + 4 * 628);
  EXPECT_EQ(std::memcmp(b.data() + second + 8, "FxCk", 4), 0);
  EXPECT_EQ(BE(b, second + 24), 628u);
  EXPECT_STREQ(reinterpret_cast<const char*>(b.data() + second + 28), "Program 1");

  TTestPlugin target(628);
  // Program 7 is neither the first nor the last, so a loader that leaves its own loop position
  // selected would be noticed.
  target.CurrentProgram = 7;
  TMemoryStream s(b.data(), b.size());
  target.LoadBankFromStream(s);
  EXPECT_EQ(s.Remaining(), 0u);
  ExpectSamePrograms(source, target);
  // Volume was set with the source's first program current and is read here with program 7
  // current, which works only because it is global.
  EXPECT_EQ(target.GetParamNormalized(FrameworkParams::Volume), 0.875f);
  EXPECT_EQ(target.CurrentProgram, 7);  // the program selected before loading stays selected
  EXPECT_TRUE(target.ProgramsPending);
}

TEST(RegularBank, SavingKeepsTheCurrentProgramAndCutsLongNames) {
  TTestPlugin p;
  p.SetProgramNameAt(0, "A name far longer than the twenty-eight bytes of the field");
  p.CurrentProgram = 3;
  const std::vector<uint8_t> b = RegularBank(p);
  EXPECT_EQ(p.CurrentProgram, 3);
  // The string is built up to the first zero byte, so this checks the length of the cut name too:
  // 26 characters, "A name far longer than the". The last two bytes of the 28-byte field are then
  // checked to be zero.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data() + 212 + 28)),
            std::string("A name far longer than the twenty-eight").substr(0, 26));
  EXPECT_EQ(b[212 + 28 + 26], 0);
  EXPECT_EQ(b[212 + 28 + 27], 0);
}

TEST(RegularBank, ForeignBanksAreReadByStructure) {
  // A bank of another plug-in with more values and programs than ours; its
  // identifier and version are not compared.
  TTestPlugin wide(TTestPlugin::Count + 3);
  wide.SetUniqueID('O', 't', 'h', 'r');
  wide.VendorVersion = 77;
  // The program count takes effect only through CreatePrograms, and Fill goes by the programs that
  // exist, so the order of these three lines matters.
  wide.NumPrograms = 130;
  wide.CreatePrograms();
  Fill(wide);
  const std::vector<uint8_t> b = RegularBank(wide);

  struct Narrow : TTestPlugin {
    TFxBankHeader seen;
    int calls = 0;
    void BeforeLoadBank(const TFxBankHeader& h) override {
      seen = h;
      ++calls;
    }
  } narrow;
  TMemoryStream s(b.data(), b.size());
  narrow.LoadBankFromStream(s);
  // Nothing may be left over: the reader has to step across the three surplus values in each entry
  // and across programs 128 and 129, or the next entry would be read from the wrong place.
  EXPECT_EQ(s.Remaining(), 0u);
  EXPECT_EQ(narrow.calls, 1);
  EXPECT_EQ(narrow.seen.Version, 1);
  EXPECT_EQ(narrow.seen.PluginID, wide.UniqueID);
  EXPECT_EQ(narrow.seen.VendorVersion, 77);
  EXPECT_EQ(narrow.seen.NumPrograms, 130);
  EXPECT_EQ(narrow.GetProgramNameAt(127), "Program 127");
  // The first, a middle and the last program are looked at. If the surplus values were not
  // skipped, the error would add up, and the later programs would show it most clearly.
  for (int k : {0, 64, 127}) {
    narrow.CurrentProgram = static_cast<int16_t>(k);
    EXPECT_EQ(narrow.GetParamNormalized(TTestPlugin::Plain), Pattern(k, TTestPlugin::Plain)) << k;
    EXPECT_EQ(narrow.GetParamNormalized(TTestPlugin::Ranged), Pattern(k, TTestPlugin::Ranged)) << k;
  }
}

TEST(RegularBank, ShortEntriesAndLeadingParametersLeftOut) {
  // The writer leaves out the first parameters; the reader puts the values back
  // in their places and leaves the parameters an entry does not hold alone.
  TTestPlugin writer;
  writer.SkippedFxBkParams = TTestPlugin::Plain;
  Fill(writer);
  std::vector<uint8_t> b = RegularBank(writer);
  // Of the 12 parameters the first 10 are left out, so an entry holds 2 values and takes 64 bytes;
  // the bank has 212 + 128 * 64 = 8404.
  EXPECT_EQ(b.size(), 212u + 128u * (56u + 4u * 2u));

  TTestPlugin reader;
  reader.SkippedFxBkParams = TTestPlugin::Plain;
  reader.SetParamNormalized(FrameworkParams::Pan, 0.125f);
  TMemoryStream s(b.data(), b.size());
  reader.LoadBankFromStream(s);
  // Program 9 expects 849/999 for Plain and 866/999 for Ranged. Had the reader put the two values
  // at indexes 0 and 1, these would keep their defaults.
  reader.CurrentProgram = 9;
  EXPECT_EQ(reader.GetParamNormalized(TTestPlugin::Plain), Pattern(9, TTestPlugin::Plain));
  EXPECT_EQ(reader.GetParamNormalized(TTestPlugin::Ranged), Pattern(9, TTestPlugin::Ranged));
  EXPECT_EQ(reader.GetParamNormalized(FrameworkParams::Pan), 0.125f);
}

TEST(RegularBank, OutOfRangeValuesAreClamped) {
  TTestPlugin writer;
  std::vector<uint8_t> b = RegularBank(writer);
  // 212 + 56 + 40 = 308, the place of the value for parameter 10 in the first entry.
  const size_t value = 212 + 56 + 4 * TTestPlugin::Plain;  // program 0, Plain
  const struct {
    float stored, read;
  } cases[] = {{2.5f, 1.0f}, {-1.0f, 0.0f}, {std::numeric_limits<float>::quiet_NaN(), 0.0f}};
  // NaN needs its own case because every ordered comparison with it is false, so a clamp made of
  // plain "less than" and "greater than" tests would let it through.
  for (const auto& c : cases) {
    uint32_t bits;
    // The bits are copied unchanged, because a conversion to an integer would store a rounded
    // number, and NaN has no integer value at all.
    std::memcpy(&bits, &c.stored, 4);
    PutBE(b, value, bits);
    TTestPlugin reader;
    TMemoryStream s(b.data(), b.size());
    reader.LoadBankFromStream(s);
    EXPECT_EQ(reader.GetParamNormalized(TTestPlugin::Plain), c.read) << c.stored;
  }
}

TEST(RegularBank, DamagedFilesAreRefusedWhole) {
  TTestPlugin source;
  Fill(source);
  const std::vector<uint8_t> good = RegularBank(source);
  auto patched = [&](size_t offset, uint32_t v) {
    auto b = good;
    PutBE(b, offset, v);
    return b;
  };
  // Start of program 1, at 212 + 56 + 48 = 316. The damage is put there so that program 0 has
  // already been read correctly when the error is found.
  const size_t entry = 212 + 56 + 4 * TTestPlugin::Count;
  const struct {
    const char* what;
    std::vector<uint8_t> data;
  } cases[] = {
      {"header only, no fxMagic", {good.begin(), good.begin() + 10}},
      {"cut inside the bank header", {good.begin(), good.begin() + 200}},
      {"cut inside a program header", {good.begin(), good.begin() + 212 + 40}},
      {"cut inside the values of the last program", {good.begin(), good.end() - 1}},
      {"program count beyond the data", patched(24, 0x7FFFFFFF)},
      {"negative program count", patched(24, 0xFFFFFFFF)},
      {"value count beyond the data", patched(entry + 24, 0x40000000)},
  };
  // The value count 0x40000000 times 4 bytes is 2^32, which becomes 0 in 32-bit arithmetic, so a
  // length check done that way would accept it. Each case starts with a fresh target, so one
  // failure cannot hide or cause another.
  for (const auto& c : cases) {
    Guarded target;
    TMemoryStream s(c.data.data(), c.data.size());
    EXPECT_THROW(target.LoadBankFromStream(s), TPluginError) << c.what;
    target.ExpectUntouched(c.what);
  }
}

TEST(BankFiles, LoadAndSaveByName) {
  TempDir dir;
  TTestPlugin author;
  Fill(author);
  // The reader is not told which form the file has and must recognise it from the content. The
  // second name also has its extension in capitals, which must still be cut off to give the bank
  // name.
  for (bool chunks : {true, false}) {
    const std::string name = dir / (chunks ? "Chunked.fxb" : "Regular.FXB");
    author.BankFilesAsChunks = chunks;
    author.SaveBankFile(name);
    EXPECT_FALSE(fs::exists(name + ".saving"));
    TTestPlugin reader;
    reader.LoadBankFile(name);
    ExpectSamePrograms(author, reader);
    EXPECT_EQ(reader.BankName, chunks ? "Chunked" : "Regular");
  }

  // A bank that does not exist yet is created from the current programs.
  const std::string fresh = dir / "Fresh.fxb";
  author.BankFilesAsChunks = true;
  author.LoadBankFile(fresh);
  ASSERT_TRUE(fs::exists(fresh));
  TTestPlugin reader;
  reader.LoadBankFile(fresh);
  ExpectSamePrograms(author, reader);
}

TEST(BankFiles, FailuresAreReportedAndLoseNothing) {
  TempDir dir;
  const std::string garbage = dir / "Garbage.fxb";
  WriteFile(garbage, {'C', 'c', 'n', 'K', 0, 0, 0, 9, 'F', 'x', 'B', 'k', 1});
  const std::string empty = dir / "Empty.fxb";
  WriteFile(empty, {});
  // Only a missing .fxb is created on loading; a missing file with one of these other extensions
  // is an error.
  for (const std::string& name : {garbage, empty, dir / "Missing.bnk", dir / "Missing.pch"}) {
    Guarded p;
    EXPECT_THROW(p.LoadBankFile(name), TPluginError) << name;
    p.ExpectUntouched(name);
  }
  Guarded p;
  EXPECT_THROW(p.SaveBankFile(dir / "no/such/folder/Bank.fxb"), TPluginError);
  EXPECT_THROW(p.LoadBankFile(dir.Path.string()), TPluginError);  // a folder is not a bank

  // A failed save leaves the previous file as it was.
  const std::string kept = dir / "Kept.fxb";
  WriteFile(kept, {1, 2, 3});
  // A folder that is not empty now occupies the name used while saving. It cannot be opened as a
  // file, nor removed by a plain remove, so the save fails before it reaches the old bank.
  fs::create_directory(kept + ".saving");
  fs::create_directory(kept + ".saving/blocker");
  EXPECT_THROW(p.SaveBankFile(kept), TPluginError);
  EXPECT_EQ(ReadFile(kept), (std::vector<uint8_t>{1, 2, 3}));
}

TEST(BankFiles, PatchTwinIsConvertedAndRemovedOnlyAfterTheBankIsWritten) {
  TempDir dir;
  // One preset with the four markers and a single value, which goes to parameter 10.
  PatchWriter w(1, 4 + 1);
  w.Preset("Converted", {64});
  WriteFile(dir / "Old.pch", w.Bytes());

  TTestPlugin p;
  // Old.fxb does not exist, but a patch file of the same name does, so that one is imported
  // instead of the current programs being written out.
  p.LoadBankFile(dir / "Old.fxb");
  EXPECT_EQ(p.GetProgramNameAt(0), "Converted");
  EXPECT_FALSE(fs::exists(dir / "Old.pch"));
  const std::vector<uint8_t> fxb = ReadFile(dir / "Old.fxb");
  ASSERT_GT(fxb.size(), 12u);
  EXPECT_EQ(std::memcmp(fxb.data() + 8, "FBCh", 4), 0);  // written in chunk form
  // Reading the new file with a second plug-in shows that the converted data reached the disk, and
  // not just the memory of p. The stored 64 on the range 0..127 gives 64/127, about 0.504.
  TTestPlugin reader;
  reader.LoadBankFile(dir / "Old.fxb");
  EXPECT_EQ(reader.GetProgramNameAt(0), "Converted");
  EXPECT_FLOAT_EQ(reader.GetParamNormalized(TTestPlugin::Plain), 64.0f / 127);

  // A twin that is no patch file is kept, and nothing is written.
  WriteFile(dir / "Odd.pch", {'n', 'o', 't', ' ', 'a', ' ', 'p', 'a', 't', 'c', 'h'});
  Guarded g;
  EXPECT_THROW(g.LoadBankFile(dir / "Odd.fxb"), TPluginError);
  g.ExpectUntouched("odd twin");
  EXPECT_TRUE(fs::exists(dir / "Odd.pch"));
  EXPECT_FALSE(fs::exists(dir / "Odd.fxb"));

  // Naming the patch file itself imports it and leaves the files alone.
  WriteFile(dir / "Direct.pch", w.Bytes());
  TTestPlugin d;
  d.LoadBankFile(dir / "Direct.pch");
  EXPECT_EQ(d.GetProgramNameAt(0), "Converted");
  EXPECT_TRUE(fs::exists(dir / "Direct.pch"));
  EXPECT_FALSE(fs::exists(dir / "Direct.fxb"));

  // When the bank cannot be written the patch file stays.
  fs::create_directory(dir / "Locked.fxb.saving");
  fs::create_directory(dir / "Locked.fxb.saving/blocker");
  WriteFile(dir / "Locked.pch", w.Bytes());
  TTestPlugin l;
  EXPECT_THROW(l.LoadBankFile(dir / "Locked.fxb"), TPluginError);
  EXPECT_TRUE(fs::exists(dir / "Locked.pch"));
}

TEST(PatchImport, ValuesAreConvertedByImportKind) {
  TempDir dir;
  // The values go to parameters 10 to 18 in this order, one for each import kind and a last one
  // for the parameter that cannot be imported.
  const int32_t stored[] = {50, 2000, 30, 100, 32, 1000, 0, -1, 99};
  PatchWriter w(1, 4 + 9, true);
  w.Preset("Kinds", std::vector<int32_t>(std::begin(stored), std::end(stored)));
  WriteFile(dir / "Kinds.pch", w.Bytes());

  ImportPlugin p;
  ASSERT_TRUE(p.ImportPatchFile(dir / "Kinds.pch"));
  // The expected numbers are positions in the parameter's range, (value - min) / (max - min). For
  // parameter 10 this is (50 + 100) / 200 = 0.75, for 11 it is (1200 + 13160) / 25160, and for 14
  // it is 1899.66 / 2000.
  const struct {
    int param;
    double expected;
  } cases[] = {
      // clang-format off
      {10, 0.75},        // kind 0, linear integer: 50 on -100..100
      {11, 0.5707472},   // kind 1, frequency: 2000 Hz is 1200 cents over 1000 Hz, on -13160..12000
      {12, 0.5},         // kind 2, linear float: 30 on 10..50
      {13, 1.0},         // kind 3: 100 x 0.01 is unity gain, the top of the taper
      {14, 0.9498283},   // kind 4: 32 / 64 is -6.02 dB, taper 899.66 on -1000..1000
      {15, 1.0},         // kind 5: 1000 x 0.001 is unity
      {16, 0.5},         // kind 6: 0 is silence, taper 0
      {17, 0.0},         // kind 7: -1 x 2 gives -1100 on the taper, kept at the bottom of the range
      // clang-format on
  };
  p.CurrentProgram = 0;
  for (const auto& c : cases) EXPECT_NEAR(p.GetParamNormalized(c.param), c.expected, 1e-6) << c.param;
  // Parameter 18 lies beyond the importable parameters and keeps its default.
  EXPECT_EQ(p.GetParamNormalized(18), 0.0f);
  EXPECT_EQ(p.GetProgramNameAt(0), "Kinds");
}

TEST(PatchImport, SkippedPresetsAndForeignFiles) {
  TempDir dir;
  PatchWriter w(130, 4 + 1);
  // Names 1 and 2 make the importer pass over the preset. The other names carry their index, so it
  // shows whether a skipped preset keeps its place or the later ones move up.
  for (int k = 0; k < 130; ++k) w.Preset(k == 1 ? " !e " : k == 2 ? "   " : "P" + std::to_string(k), {127});
  WriteFile(dir / "Many.pch", w.Bytes());
  TTestPlugin p;
  p.SetProgramNameAt(1, "Keep one");
  p.SetProgramNameAt(2, "Keep two");
  ASSERT_TRUE(p.ImportPatchFile(dir / "Many.pch"));
  EXPECT_EQ(p.GetProgramNameAt(0), "P0");
  EXPECT_EQ(p.GetProgramNameAt(1), "Keep one");
  EXPECT_EQ(p.GetProgramNameAt(2), "Keep two");
  // Preset 127 is still in program 127 although two were skipped, and presets 128 and 129 have no
  // program to go to.
  EXPECT_EQ(p.GetProgramNameAt(127), "P127");
  p.CurrentProgram = 1;
  EXPECT_EQ(p.GetParamNormalized(TTestPlugin::Plain), 0.0f);
  p.CurrentProgram = 127;
  EXPECT_EQ(p.GetParamNormalized(TTestPlugin::Plain), 1.0f);

  // Another kind of file is ignored.
  WriteFile(dir / "Other.pch", {'X', 'D', 'S', 'P', 'S', 'C', 'P', 'X', 0, 0});
  Guarded g;
  // A wrong magic gives false and no exception; the exception is kept for files that are
  // recognised but damaged or cannot be read.
  EXPECT_FALSE(g.ImportPatchFile(dir / "Other.pch"));
  g.ExpectUntouched("foreign");
}

TEST(PatchImport, DamagedFilesAreRefusedWhole) {
  PatchWriter w(2, 4 + 2);
  w.Preset("One", {1, 2});
  w.Preset("Two", {3, 4});
  const std::vector<uint8_t> good = w.Bytes();
  auto patched = [&](size_t offset, uint32_t v) {
    auto b = good;
    // Lowest byte first, since the patch file is little-endian, unlike the regular bank that PutBE
    // serves.
    for (int i = 0; i < 4; ++i) b[offset + i] = uint8_t(v >> (8 * i));
    return b;
  };
  // Behind the 8-byte magic and the 65-byte title: the preset count at 73 and the value count at
  // 77.
  const size_t counts = 8 + 65;
  const struct {
    const char* what;
    std::vector<uint8_t> data;
  } cases[] = {
      {"magic only", {good.begin(), good.begin() + 8}},
      {"cut in the title", {good.begin(), good.begin() + 40}},
      {"cut in the last preset", {good.begin(), good.end() - 2}},
      {"preset count beyond the data", patched(counts, 1000)},
      {"value count beyond the data", patched(counts + 4, 0x3FFFFFFF)},
      {"negative preset count", patched(counts, 0xFFFFFFFF)},
      {"negative value count", patched(counts + 4, 0x80000000)},
  };
  TempDir dir;
  // The value count 0x3FFFFFFF takes 4294967292 bytes. Adding the 129 bytes of the name in 32 bits
  // would wrap to 125, which seems to fit, so the check needs wider arithmetic or a division.
  for (const auto& c : cases) {
    WriteFile(dir / "Bad.pch", c.data);
    Guarded g;
    EXPECT_THROW(g.ImportPatchFile(dir / "Bad.pch"), TPluginError) << c.what;
    g.ExpectUntouched(c.what);
  }
  Guarded g;
  EXPECT_THROW(g.ImportPatchFile(dir / "Absent.pch"), TPluginError);
}

TEST(StateStream, RoundTripWithAndWithoutTheFrameworkBlock) {
  for (bool chunks : {true, false}) {
    TTestPlugin a;
    Fill(a);
    a.BankFilesAsChunks = chunks;
    a.CurrentProgram = 42;
    a.BankName = "Session bank";
    a.FrameworkState = 3;
    a.SetParamNormalized(FrameworkParams::Volume, 0.25f);
    TMemoryStream s;
    a.SaveStateToStream(s);
    const std::vector<uint8_t> bytes = s.Buffer();
    ASSERT_GT(bytes.size(), 12u);
    // The lengths are given explicitly because the text contains zero bytes. 2A 00 is the current
    // program, 42, as a little-endian 16-bit number.
    EXPECT_EQ(std::memcmp(bytes.data(), "FxPlUgIn\x02\x00\x2A\x00", 12), 0);
    // The last 7 bytes are the framework block, whose final byte is the FrameworkState of 3 set
    // above.
    EXPECT_EQ(std::memcmp(bytes.data() + bytes.size() - 7, "dXPx\x01\x00\x03", 7), 0);

    TTestPlugin b;
    s.Seek(0);
    EXPECT_TRUE(b.LoadStateFromStream(s));
    EXPECT_EQ(s.Remaining(), 0u);
    EXPECT_EQ(b.CurrentProgram, 42);
    EXPECT_EQ(b.BankName, "Session bank");
    EXPECT_EQ(b.FrameworkState, 3);
    EXPECT_EQ(b.GetParamNormalized(FrameworkParams::Volume), 0.25f);
    EXPECT_TRUE(b.ProgramsPending);
    ExpectSamePrograms(a, b);

    // A stream of an older writer ends after the bank.
    TTestPlugin c;
    TMemoryStream old(bytes.data(), bytes.size() - 7);
    EXPECT_TRUE(c.LoadStateFromStream(old));
    EXPECT_EQ(c.FrameworkState, 0);
    EXPECT_EQ(old.Remaining(), 0u);
    ExpectSamePrograms(a, c);
  }
}

TEST(StateStream, OtherStreamsAreLeftAlone) {
  TMemoryStream oldList;
  oldList.WriteText("FXPATCHBANKS");
  oldList.WriteU32LE(1);
  oldList.WriteU32LE(2);
  for (const char* name : {"First", "Second"}) {
    oldList.WriteU32LE(0);
    oldList.WriteLenString(name);
  }
  oldList.WriteText("rest");
  oldList.Seek(0);
  Guarded p;
  EXPECT_FALSE(p.LoadStateFromStream(oldList));
  // The result is false although the position has moved: the caller can go on reading behind the
  // list, at "rest".
  EXPECT_EQ(oldList.Remaining(), 4u);  // stepped over the list, nothing taken from it
  p.ExpectUntouched("old bank list");

  TMemoryStream other;
  other.WriteText("Something else entirely");
  // Starting at 3 and not at 0 shows that an unknown stream is put back to where it was, and not
  // simply to its beginning.
  other.Seek(3);
  EXPECT_FALSE(p.LoadStateFromStream(other));
  EXPECT_EQ(other.Tell(), 3u);
  p.ExpectUntouched("other data");
}

TEST(StateStream, DamagedStreamsAreRefusedWhole) {
  TTestPlugin source;
  Fill(source);
  source.CurrentProgram = 2;
  TMemoryStream s;
  source.SaveStateToStream(s);
  const std::vector<uint8_t> good = s.Buffer();
  std::vector<uint8_t> badProgram = good;
  // Offset 10 is the low byte of the current program. A bank has 128 programs, so 200 is out of
  // range; FF FF in both bytes reads as -1.
  badProgram[10] = 0xC8;  // program 200
  std::vector<uint8_t> negativeProgram = good;
  negativeProgram[10] = 0xFF;
  negativeProgram[11] = 0xFF;
  std::vector<uint8_t> longName = good;
  // The highest byte of the little-endian name length at offset 12, which makes the length at
  // least 0x7F000000.
  longName[12 + 3] = 0x7F;
  TMemoryStream oldList;
  oldList.WriteText("FXPATCHBANKS");
  oldList.WriteU32LE(1);
  oldList.WriteU32LE(1000);
  const struct {
    const char* what;
    std::vector<uint8_t> data;
  } cases[] = {
      {"magic only", {good.begin(), good.begin() + 8}},
      {"cut in the bank", {good.begin(), good.begin() + static_cast<long>(good.size() / 2)}},
      {"cut in the framework block", {good.begin(), good.end() - 2}},
      {"current program beyond the bank", badProgram},
      {"negative current program", negativeProgram},
      {"bank name longer than the data", longName},
      {"old bank list with too many entries", oldList.Buffer()},
  };
  // Cutting off the entire framework block would leave a valid older stream; with 2 bytes removed
  // the block has begun but is unfinished, and that is refused. After a refusal the stream stands
  // at its start again.
  for (const auto& c : cases) {
    Guarded target;
    TMemoryStream in(c.data.data(), c.data.size());
    EXPECT_THROW(target.LoadStateFromStream(in), TPluginError) << c.what;
    EXPECT_EQ(in.Tell(), 0u) << c.what;
    target.ExpectUntouched(c.what);
  }
}

TEST(StateStream, RefusedStreamRestoresInPlaceWhileProcessingHoldsTheLock) {
  // The bank is stored before the block behind it turns out cut short, so the
  // refusal has to put the old programs back. The processing thread and the
  // host's getParameter read the program values meanwhile: the values must
  // stay where they are, and the rendering in progress must not see them change.
  TTestPlugin source;
  Fill(source);
  TMemoryStream s;
  source.SaveStateToStream(s);
  const std::vector<uint8_t> cut(s.Buffer().begin(), s.Buffer().end() - 2);

  Guarded target;
  // The addresses of the value arrays, compared at the end: a restore that swapped in a saved copy
  // of the programs would give equal values at other addresses.
  std::vector<const float*> storage;
  for (const auto& p : target.Programs) storage.push_back(p.Values.data());

  std::atomic<bool> done{false};
  bool refused = false;
  std::thread loader;
  {
    // The load has to run on another thread, because the lock is recursive and would let this
    // thread straight through.
    std::lock_guard<std::recursive_mutex> rendering(TDSPBasePlugin::ProcessLock());
    loader = std::thread([&] {
      TMemoryStream in(cut.data(), cut.size());
      try {
        target.LoadStateFromStream(in);
      } catch (const TPluginError&) {
        refused = true;
      }
      done = true;
    });
    // Waits up to 50 * 4 = 200 ms, and stops early only if the loader gets through in spite of the
    // lock.
    for (int i = 0; i < 50 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(4));
    EXPECT_FALSE(done) << "the refused state was put back while the processing lock was held";
  }
  // The lock must be released before the join, or the loader would wait for the lock and this
  // thread for the loader. The join also makes the plain bool refused readable here.
  loader.join();
  EXPECT_TRUE(refused);
  target.ExpectUntouched("restored in place");
  for (size_t k = 0; k < storage.size(); ++k) EXPECT_EQ(target.Programs[k].Values.data(), storage[k]) << k;
}

TEST(ParamBlock, RoundTripAndWhatIsRefused) {
  TTestPlugin a;
  a.SetParamNormalized(TTestPlugin::Plain, 0.5f);
  a.SetParamNormalized(FrameworkParams::Pan, 0.75f);
  TMemoryStream s;
  a.SaveParamsToStream(s, TTestPlugin::Count);
  // 4 bytes of magic, 2 of version, 4 of count and 48 of values make 58.
  EXPECT_EQ(s.Size(), 4u + 2 + 4 + 4 * TTestPlugin::Count);
  EXPECT_EQ(std::memcmp(s.Data(), "BpRm\x02\x00\x0C\x00\x00\x00", 10), 0);
  TMemoryStream more;
  a.SaveParamsToStream(more, 1000);  // never more values than parameters
  EXPECT_EQ(more.Size(), s.Size());

  TTestPlugin b;
  // The values were saved from program 0 and are loaded with program 4 current, so they end up in
  // whichever program the reader has selected.
  b.CurrentProgram = 4;
  s.Seek(0);
  EXPECT_TRUE(b.LoadParamsFromStream(s));
  EXPECT_EQ(b.GetParamNormalized(TTestPlugin::Plain), 0.5f);
  EXPECT_EQ(b.GetParamNormalized(FrameworkParams::Pan), 0.75f);

  // More values than parameters: the surplus is dropped; bad values are clamped.
  TMemoryStream wide;
  wide.WriteText("BpRm");
  wide.WriteU16LE(2);
  wide.WriteU32LE(TTestPlugin::Count + 4);
  for (int i = 0; i < TTestPlugin::Count + 4; ++i)
    wide.WriteFloatLE(i == TTestPlugin::Plain ? std::numeric_limits<float>::quiet_NaN() : 1.5f);
  wide.Seek(0);
  EXPECT_TRUE(b.LoadParamsFromStream(wide));
  // Plain held 0.5 from the load before, so 0 here means that the NaN was replaced and not just
  // ignored.
  EXPECT_EQ(b.GetParamNormalized(TTestPlugin::Plain), 0.0f);
  EXPECT_EQ(b.GetParamNormalized(TTestPlugin::Ranged), 1.0f);

  TMemoryStream other;
  other.WriteText("BpRx and more");
  other.Seek(0);
  Guarded g;
  EXPECT_FALSE(g.LoadParamsFromStream(other));
  EXPECT_EQ(other.Tell(), 0u);

  std::vector<uint8_t> inflated = s.Buffer();
  // Bytes 6 to 9 are the little-endian count, which becomes 0x100000FF, far more values than the
  // stream holds. The other two cases end one byte early and in the middle of the count.
  inflated[6] = 0xFF;
  inflated[9] = 0x10;
  for (const auto& data : {inflated, std::vector<uint8_t>(s.Buffer().begin(), s.Buffer().end() - 1),
                           std::vector<uint8_t>(s.Buffer().begin(), s.Buffer().begin() + 7)}) {
    TMemoryStream in(data.data(), data.size());
    EXPECT_THROW(g.LoadParamsFromStream(in), TPluginError);
    EXPECT_EQ(in.Tell(), 0u);
    g.ExpectUntouched("parameter block");
  }
}
