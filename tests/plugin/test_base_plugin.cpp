// Parameter values, programs and the chunk formats of the plug-in base.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "plugin/PluginFixture.h"

namespace {

// Returns the buffer by value, so a snapshot taken here is unaffected by later writes, seeks or
// loads on the same stream.
std::vector<uint8_t> Bytes(TMemoryStream& s) { return s.Buffer(); }

}  // namespace

TEST(ParamValues, NormalisedValuesAreClamped) {
  TTestPlugin p;
  // clang-format off
  const struct { float in, stored; } cases[] = {
      {1.5f, 1.0f}, {-0.2f, 0.0f}, {std::numeric_limits<float>::quiet_NaN(), 0.0f}, {0.25f, 0.25f}};
  // clang-format on
  for (const auto& c : cases) {
    // NaN is the awkward input: each ordered comparison with it is false, so a clamp built from
    // plain less-than and greater-than tests would let it through. The table requires it to be
    // stored as 0.
    p.SetParamNormalized(TTestPlugin::Plain, c.in);
    EXPECT_EQ(p.GetParamNormalized(TTestPlugin::Plain), c.stored) << c.in;
  }
  // Out-of-range indices are ignored and read as 0.
  p.SetParamNormalized(-1, 0.5f);
  // Count is the first index past the end, so this probes the upper boundary just as -1 probes the
  // lower one.
  p.SetParamNormalized(TTestPlugin::Count, 0.5f);
  EXPECT_EQ(p.GetParamNormalized(TTestPlugin::Count), 0.0f);
}

TEST(ParamValues, GlobalParametersLiveOutsidePrograms) {
  TTestPlugin p;
  p.SetParamNormalized(FrameworkParams::Volume, 0.75f);
  // Switching programs replaces the values held per program but must leave a global alone, which
  // is why the volume is set under one program and read under another.
  p.SetCurrentProgram(3);
  EXPECT_EQ(p.GetParamNormalized(FrameworkParams::Volume), 0.75f);
  p.SetParamNormalized(TTestPlugin::Plain, 0.9f);
  p.SetCurrentProgram(4);
  // The 0.9 went into program 3. Seeing it in program 4 would mean that the programs share
  // storage.
  EXPECT_NE(p.GetParamNormalized(TTestPlugin::Plain), 0.9f);
}

TEST(ParamValues, EngineeringAndIntegerValues) {
  TTestPlugin p;
  // The value is held normalised: (500 + 1502) / 3004 is about 0.6664. Reading it back maps that
  // float to the range again, hence the tolerance on the next line.
  p.SetParamValue(TTestPlugin::Ranged, 500);  // range -1502..1502
  EXPECT_NEAR(p.GetParamValue(TTestPlugin::Ranged), 500.0f, 1e-3);
  // The integer reading has to absorb the float error of the round trip; plain truncation of a
  // result just under 500 would give 499.
  EXPECT_EQ(p.GetParamInt(TTestPlugin::Ranged), 500);
  // DefaultValue is normalised too. 0.8329 stands for an engineering value of 1000, as (1000 +
  // 1502) / 3004 = 0.83289.
  EXPECT_NEAR(p.ParamsInfo[TTestPlugin::Ranged].DefaultValue, 0.8329f, 1e-4);
}

TEST(ProgramChunk, SizeAndLayoutOfANamedProgram) {
  TTestPlugin p(628);
  p.SetProgramNameAt(0, "Pad");
  TMemoryStream s;
  // Tag 4, version 2, name length 4, name 3 and value count 4 make 17 bytes; 628 floats of 4 bytes
  // add 2512, giving 2529.
  EXPECT_EQ(p.SaveChunk(s, true), 2529u);
  const auto b = Bytes(s);
  ASSERT_EQ(b.size(), 2529u);
  // memcmp with an explicit length is needed because the expected bytes contain zeros, at which a
  // string comparison would stop.
  EXPECT_EQ(std::memcmp(b.data(), "PgCn\x02\x00\x03\x00\x00\x00Pad", 13), 0);
  EXPECT_EQ(b[13], 0x74);  // 628 = 0x274, little-endian
  EXPECT_EQ(b[14], 0x02);
}

// Hosts keep a blank-named program's edits only if the chunk carries its values.
TEST(ProgramChunk, BlankNameStoresItsValuesAndTheyComeBack) {
  TTestPlugin p;
  p.SetProgramNameAt(0, "   ");
  p.SetParamNormalized(TTestPlugin::Plain, 0.3f);
  TMemoryStream s;
  p.SaveChunk(s, true);
  // The name contributes 0 bytes although three spaces were set: a blank name is written with
  // length 0, while the count and all values still follow.
  EXPECT_EQ(s.Size(), 4u + 2 + 4 + 0 + 4 + 4 * size_t(p.NumParams));
  // Overwrites the value after saving, so that the 0.3 found at the end can only have come out of
  // the chunk.
  p.SetParamNormalized(TTestPlugin::Plain, 0.8f);
  s.Seek(0);
  p.LoadChunk(s, s.Size(), true);
  EXPECT_EQ(p.GetParamNormalized(TTestPlugin::Plain), 0.3f);
}

// Older chunks and the factory bank hold blank programs with no values: such a
// block names the program and leaves its values as they are.
TEST(ProgramChunk, ZeroCountBlockLeavesTheProgramsValues) {
  TTestPlugin p;
  p.SetParamNormalized(TTestPlugin::Plain, 0.3f);
  TMemoryStream s;
  // Builds the block by hand, in the order the loader reads it: tag, version 2, an empty name,
  // then a value count of 0 with nothing behind it.
  s.WriteText("PgCn");
  s.WriteU16LE(2);
  s.WriteLenString("");
  s.WriteU32LE(0);
  s.Seek(0);
  p.LoadChunk(s, s.Size(), true);
  EXPECT_EQ(p.GetParamNormalized(TTestPlugin::Plain), 0.3f);
  EXPECT_EQ(p.GetProgramNameAt(0), "");
}

TEST(BankChunk, HeaderAndByteIdenticalRoundTrip) {
  TTestPlugin a;
  for (int k = 0; k < 128; k += 7) {
    a.SetProgramNameAt(k, "Prog " + std::to_string(k));
    // Values are written to the current program, so the index has to move to k before the value is
    // set. Names take their index directly and don't depend on it.
    a.CurrentProgram = static_cast<int16_t>(k);
    a.SetParamNormalized(TTestPlugin::Plain, k / 127.0f);
  }
  TMemoryStream first;
  a.SaveChunk(first, false);
  const auto b = Bytes(first);
  ASSERT_GE(b.size(), 11u);
  // Five tag bytes, version 2 as a 16-bit and 128 programs as a 32-bit little-endian number: 5 + 2
  // + 4 = 11 bytes ahead of the first program block.
  EXPECT_EQ(std::memcmp(b.data(), "DcHnK\x02\x00\x80\x00\x00\x00", 11), 0);

  TTestPlugin c;
  first.Seek(0);
  c.LoadChunk(first, first.Size(), false);
  TMemoryStream second;
  c.SaveChunk(second, false);
  // Saving what was loaded and comparing the bytes covers each stored field at once, including
  // programs that were never named.
  EXPECT_EQ(Bytes(second), b);
  EXPECT_EQ(c.GetProgramNameAt(14), "Prog 14");
}

TEST(BankChunk, DamagedChunksAreRefusedWhole) {
  TTestPlugin source;
  for (int k = 0; k < 128; ++k) source.SetProgramNameAt(k, "P" + std::to_string(k));
  TMemoryStream good;
  source.SaveChunk(good, false);
  const auto bytes = Bytes(good);

  // Overwrites four bytes of a copy with a little-endian number, leaving the good chunk intact for
  // the other cases.
  auto patched = [&](size_t offset, uint32_t value) {
    auto b = bytes;
    for (int i = 0; i < 4; ++i) b[offset + i] = uint8_t(value >> (8 * i));
    return b;
  };
  // The bank header, then the tag, version, name length and two name characters of program 0,
  // which puts the count at offset 23. The other patches use the same layout: 7 is the bank's
  // program count, 11 + 6 the first name length. A value count of 0x40000000 times 4 bytes wraps
  // to 0 in 32 bits, so a size check must not multiply in that width.
  const size_t firstCount = 11 + 4 + 2 + 4 + 2;  // count field of program 0 ("P0")
  const struct {
    const char* what;
    std::vector<uint8_t> data;
  } cases[] = {
      {"cut in the header", {bytes.begin(), bytes.begin() + 8}},
      {"cut in the middle", {bytes.begin(), bytes.begin() + static_cast<long>(bytes.size() / 2)}},
      {"cut by one byte", {bytes.begin(), bytes.end() - 1}},
      {"program count beyond the data", patched(7, 0x7FFFFFFF)},
      {"name length beyond the data", patched(11 + 6, 0xFFFFFFF0)},
      {"value count beyond the data", patched(firstCount, 0x40000000)},
      {"empty", {}},
  };
  for (const auto& c : cases) {
    TTestPlugin target;
    target.SetProgramNameAt(5, "Keep");
    target.CurrentProgram = 5;
    target.SetParamNormalized(TTestPlugin::Plain, 0.625f);
    TMemoryStream s(c.data.data(), c.data.size());
    // In the chunk cut by one byte, the programs before the last are intact. Refusing it whole
    // therefore requires the complete chunk to be checked before anything is applied.
    EXPECT_THROW(target.LoadChunk(s, c.data.size(), false), TPluginError) << c.what;
    EXPECT_EQ(target.GetProgramNameAt(5), "Keep") << c.what;
    // The source names program 0 "P0", so an empty name here shows that not even the first block
    // was taken over.
    EXPECT_EQ(target.GetProgramNameAt(0), "") << c.what;
    EXPECT_EQ(target.GetParamNormalized(TTestPlugin::Plain), 0.625f) << c.what;
  }
}

TEST(BankChunk, SurplusProgramsAndValuesAreSkipped) {
  TTestPlugin wide(TTestPlugin::Count + 5);
  wide.NumPrograms = 130;
  // NumPrograms is only a number until the programs are rebuilt; program 129 can't be named before
  // this call.
  wide.CreatePrograms();
  wide.SetProgramNameAt(129, "Extra");
  wide.SetProgramNameAt(1, "Second");
  wide.CurrentProgram = 1;
  wide.SetParamNormalized(TTestPlugin::Plain, 0.5f);
  TMemoryStream s;
  wide.SaveChunk(s, false);
  s.Seek(0);
  TTestPlugin narrow;
  narrow.LoadChunk(s, s.Size(), false);
  // Surplus data has to be consumed, not just ignored. If the five extra values of program 0 (20
  // bytes) were left unread, the block of program 1 would be read from the wrong offset.
  EXPECT_EQ(s.Remaining(), 0u);
  EXPECT_EQ(narrow.GetProgramNameAt(1), "Second");
  narrow.CurrentProgram = 1;
  EXPECT_EQ(narrow.GetParamNormalized(TTestPlugin::Plain), 0.5f);
}

TEST(FxbChunkForm, HeaderLengthIsTheWholeFileAndLoadsBack) {
  TTestPlugin a;
  a.SetUniqueID('T', 'a', 'L', '1');
  for (int k = 0; k < 128; ++k) a.SetProgramNameAt(k, "");
  TMemoryStream fxb;
  a.SaveBankToStream(fxb);
  // Saving changes the saved instance itself: with no name in the bank, program 0 is given one
  // before the data is written.
  EXPECT_EQ(a.GetProgramNameAt(0), "Default");  // all names were blank
  const auto b = Bytes(fxb);
  ASSERT_GT(b.size(), 164u);
  // The outer file header is big-endian, while the chunk inside it is little-endian.
  auto be = [&](size_t o) {
    return uint32_t(b[o]) << 24 | uint32_t(b[o + 1]) << 16 | uint32_t(b[o + 2]) << 8 | b[o + 3];
  };
  EXPECT_EQ(std::memcmp(b.data(), "CcnK", 4), 0);
  EXPECT_EQ(be(4), b.size());
  EXPECT_EQ(std::memcmp(b.data() + 8, "FBCh", 4), 0);
  // The four ID characters in order: 'T' 0x54, 'a' 0x61, 'L' 0x4C, '1' 0x31.
  EXPECT_EQ(be(16), 0x54614C31u);
  EXPECT_EQ(be(24), 128u);
  EXPECT_EQ(be(156), b.size() - 164);

  TTestPlugin c;
  fxb.Seek(0);
  c.LoadBankFromStream(fxb);
  EXPECT_EQ(c.GetProgramNameAt(0), "Default");
  EXPECT_TRUE(c.ProgramsPending);
}

TEST(FxbChunkForm, ShortOrInflatedFilesAreRefused) {
  TTestPlugin a;
  a.SetProgramNameAt(0, "Zero");
  TMemoryStream fxb;
  a.SaveBankToStream(fxb);
  auto b = Bytes(fxb);
  // 100 bytes end inside the header, before the chunk length at offset 156.
  std::vector<uint8_t> cut(b.begin(), b.begin() + 100);
  std::vector<uint8_t> inflated = b;
  // Changes the top byte of the big-endian chunk length, which then claims more than two billion
  // bytes yet stays positive as a signed number.
  inflated[156] = 0x7F;
  for (const auto& data : {cut, inflated}) {
    TTestPlugin t;
    t.SetProgramNameAt(0, "Mine");
    TMemoryStream s(data.data(), data.size());
    EXPECT_THROW(t.LoadBankFromStream(s), TPluginError);
    EXPECT_EQ(t.GetProgramNameAt(0), "Mine");
  }
}

TEST(Programs, CopyProgramTo) {
  TTestPlugin p;
  p.SetProgramNameAt(2, "Lead");
  p.CurrentProgram = 2;
  p.SetParamNormalized(TTestPlugin::Plain, 0.42f);
  EXPECT_FALSE(p.CopyProgramTo(128));
  EXPECT_FALSE(p.CopyProgramTo(-1));
  EXPECT_TRUE(p.CopyProgramTo(9));
  // A successful copy also makes the target the current program, so the value read below is the
  // one in program 9.
  EXPECT_EQ(p.CurrentProgram, 9);
  EXPECT_EQ(p.GetProgramNameAt(9), "Lead");
  EXPECT_EQ(p.GetParamNormalized(TTestPlugin::Plain), 0.42f);
}

TEST(Programs, NameLists) {
  TTestPlugin p;
  p.SetProgramNameAt(1, "  Bass ");
  std::vector<std::string> lines;
  p.ListProgramNames(lines);
  ASSERT_EQ(lines.size(), 128u);
  // List entries carry the zero-based index and the name without its surrounding spaces.
  EXPECT_EQ(lines[1], "1-Bass");
  lines.clear();
  p.ListBankNames(lines);
  EXPECT_EQ(lines.at(0), "0-Default Bank");
}

TEST(ProgramChunk, NonFiniteValuesLoadAsZero) {
  TTestPlugin p;
  p.SetProgramNameAt(0, "Odd");
  TMemoryStream s;
  p.SaveChunk(s, true);
  auto b = s.Buffer();
  const size_t first = 4 + 2 + 4 + 3 + 4;  // value 0 (Volume, a global)
  const float values[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()};
  // The offset of value i is 17 + 4 * i. That is no multiple of 4, so the floats are copied
  // bytewise instead of being written through a float pointer.
  for (int k = 0; k < 2; ++k) std::memcpy(b.data() + first + 4 * (k == 0 ? 0 : TTestPlugin::Plain), &values[k], 4);
  TMemoryStream in(b.data(), b.size());
  p.LoadChunk(in, b.size(), true);
  EXPECT_EQ(p.GetParamNormalized(FrameworkParams::Volume), 0.0f);
  // Infinity loads as 0, not as the upper end 1, unlike a large finite value such as 1e30.
  EXPECT_EQ(p.GetParamNormalized(TTestPlugin::Plain), 0.0f);
}

TEST(ProgramChunk, OutOfRangeValuesLoadClampedToTheNormalisedRange) {
  // A normalised value outside 0..1 would reach engineering values no
  // parameter can take (a waveform index past the list, a gain beyond its
  // taper); such a value loads as the nearest end of the range, as it would
  // through setParameter.
  // clang-format off
  const struct { float stored, loaded; } cases[] = {
      {7.0f, 1.0f}, {1.0001f, 1.0f}, {1e30f, 1.0f}, {-3.0f, 0.0f}, {-1e-7f, 0.0f}, {0.25f, 0.25f}, {1.0f, 1.0f}};
  // clang-format on
  for (const auto& c : cases) {
    TTestPlugin p;
    p.SetProgramNameAt(0, "Odd");
    TMemoryStream s;
    p.SaveChunk(s, true);
    auto b = s.Buffer();
    const size_t first = 4 + 2 + 4 + 3 + 4;
    // Patches one global and one program value, since the two are stored apart and both must be
    // clamped on loading.
    for (int i : {int(FrameworkParams::Volume), int(TTestPlugin::Plain)})
      std::memcpy(b.data() + first + 4 * i, &c.stored, 4);
    TMemoryStream in(b.data(), b.size());
    p.LoadChunk(in, b.size(), true);
    EXPECT_EQ(p.GetParamNormalized(FrameworkParams::Volume), c.loaded) << c.stored;
    EXPECT_EQ(p.GetParamNormalized(TTestPlugin::Plain), c.loaded) << c.stored;
  }
}
