/*
 * Feeds arbitrary bytes to the plug-in, bank and MIDI readers and aborts when one does anything
 * but read the data or refuse it with its own error. The wrappers for plug-in data go through
 * Guarded, which loads into a fresh Target and compares snapshots after a refusal; the MIDI and
 * bank text wrappers handle their errors themselves. The seed functions write valid inputs, mostly
 * by saving an Author, whose state differs from Target's. FuzzTargets ties each wrapper to its
 * seeds under a name, and FindFuzzTarget looks that name up.
 */
#include "FuzzReaders.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "BankText.h"
#include "Smf.h"
#include "plugin/PluginFixture.h"

namespace {

// Aborts rather than throws, so the catch blocks around the callers cannot swallow a fault.
[[noreturn]] void Fault(const char* what) {
  std::fprintf(stderr, "fuzz fault: %s\n", what);
  std::abort();
}

// Sub-preset groups like the instrument's in small: an effect group and the
// two sequencer groups, whose banks may cross.
void DeclareGroups(TTestPlugin& p) {
  // Target and Author both call this, so the seeds carry the same group ids as the plug-in that
  // reads them.
  p.AddSubPresetGroup(10, "Reverb");
  p.AddSubPresetParam(10, TTestPlugin::Plain);
  p.AddSubPresetParam(10, TTestPlugin::Ranged);
  p.AddSubPresetGroup(40, "Sequencer1");
  p.AddSubPresetParam(40, TTestPlugin::Plain);
  p.AddSubPresetGroup(41, "Sequencer2");
  p.AddSubPresetParam(41, TTestPlugin::Ranged);
}

// A small plug-in with a recognisable state, so that a refused load that
// touched anything shows.
struct Target : TTestPlugin {
  Target() {
    DeclareGroups(*this);
    StoreSubPreset(10, "Keep");
    StoreSubPreset(41, "Keep too");
    // Names programs 0, 9, 18 up to 126, fifteen in all; the current program, 9, is one of them.
    for (int k = 0; k < 128; k += 9) SetProgramNameAt(k, "Keep " + std::to_string(k));
    CurrentProgram = 9;
    SetParamNormalized(Plain, 0.625f);
    SetParamNormalized(FrameworkParams::Volume, 0.3f);
    BankName = "Mine";
  }
  struct State {
    TDSPPluginPrograms Programs;
    std::vector<float> Globals;
    int Current;
    std::string Bank;
    uint8_t Framework;
    std::vector<std::pair<std::string, std::vector<float>>> SubPresets;
    bool operator==(const State& o) const {
      // The sizes are compared first because the loop and the last memcmp run over both sides by
      // this side's counts.
      if (Programs.size() != o.Programs.size() || Current != o.Current || Bank != o.Bank || Framework != o.Framework ||
          Globals.size() != o.Globals.size() || SubPresets != o.SubPresets)
        return false;
      for (size_t k = 0; k < Programs.size(); ++k)
        if (Programs[k].Name != o.Programs[k].Name ||
            std::memcmp(Programs[k].Values.data(), o.Programs[k].Values.data(), Programs[k].Values.size() * 4))
          return false;
      // Compared as bytes, so a NaN equals its own copy, while 0 and -0 count as a change.
      return std::memcmp(Globals.data(), o.Globals.data(), Globals.size() * 4) == 0;
    }
  };
  State Snapshot() const {
    // The initialisers follow the order of State's fields; Globals and SubPresets start empty and
    // are filled below.
    State s{Programs, {}, CurrentProgram, BankName, FrameworkState, {}};
    for (const auto& r : ParamsInfo) s.Globals.push_back(r.GlobalValue);
    // Each entry is keyed by group id and name, "10Keep" for example, so a sub-preset that turns
    // up in another group also shows.
    for (const auto& g : SubPresetGroups)
      for (const auto& p : g.SubPresets) s.SubPresets.emplace_back(std::to_string(g.Id) + p.Name, p.Values);
    return s;
  }
};

// Runs one plug-in reader; a refusal must leave the plug-in as it was.
template <typename F>
void Guarded(const uint8_t* data, size_t size, F read) {
  // A new plug-in for each call, so no input depends on what an earlier one loaded.
  Target t;
  const Target::State before = t.Snapshot();
  TMemoryStream s(data, size);
  try {
    read(t, s);
  } catch (const TPluginError&) {
    if (!(t.Snapshot() == before)) Fault("a refused load changed the plug-in");
    return;
  } catch (const std::exception& e) {
    // Any other standard exception is a fault, for example a std::length_error or std::bad_alloc
    // from an inflated count.
    Fault(e.what());
  }
  // Reached only when the reader returned normally, since a refusal has already left above.
  if (s.Tell() > s.Size()) Fault("stream position beyond the data");
}

// ChunkSeeds writes one seed with each value of the flag, so each seed is also read with the value
// it was not written for.
void Chunk(const uint8_t* d, size_t n) {
  Guarded(d, n, [&](Target& t, TMemoryStream& s) { t.LoadChunk(s, n, false); });
  Guarded(d, n, [&](Target& t, TMemoryStream& s) { t.LoadChunk(s, n, true); });
}

// One sub-preset (.spi) and one group (.spf), strict as the file menu reads
// them and loose as the chunk reader does; a block the reader declines must
// leave the stream where it was.
void SubPreset(const uint8_t* d, size_t n) {
  for (bool strict : {true, false})
    Guarded(d, n, [strict](Target& t, TMemoryStream& s) {
      const Target::State before = t.Snapshot();
      // Declining is a negative result, not an exception, so Guarded's catch does not see it and
      // the snapshot has to be compared here.
      if (t.ReadSubPresetBlock(s, 10, true, strict) < 0 && !(t.Snapshot() == before))
        Fault("a declined sub-preset changed the plug-in");
    });
}

void SubPresetBank(const uint8_t* d, size_t n) {
  // -1 is none of the declared group ids, and it is the one target read with the last argument
  // false.
  for (int target : {10, 40, -1})
    Guarded(d, n, [target](Target& t, TMemoryStream& s) {
      const Target::State before = t.Snapshot();
      if (!t.ReadGroupBlock(s, target, true, target != -1) && !(t.Snapshot() == before))
        Fault("a declined sub-preset bank changed the plug-in");
    });
}

void Fxb(const uint8_t* d, size_t n) {
  Guarded(d, n, [](Target& t, TMemoryStream& s) { t.LoadBankFromStream(s); });
}

void State(const uint8_t* d, size_t n) {
  // The tag is looked up in the raw bytes, which leaves the stream position alone for the check
  // that follows; n >= 12 keeps memcmp inside the input.
  Guarded(d, n, [n, d](Target& t, TMemoryStream& s) {
    // Only an old bank list is stepped over; any other stream stays where it was.
    const bool oldList = n >= 12 && std::memcmp(d, "FXPATCHBANKS", 12) == 0;
    if (!t.LoadStateFromStream(s) && !oldList && s.Tell() != 0) Fault("an unread stream moved");
  });
}

void Params(const uint8_t* d, size_t n) {
  Guarded(d, n, [](Target& t, TMemoryStream& s) {
    // Guarded hands over a new stream, so an untouched one still stands at 0.
    if (!t.LoadParamsFromStream(s) && s.Tell() != 0) Fault("an unread parameter block moved the stream");
  });
}

void Patch(const uint8_t* d, size_t n) {
  Guarded(d, n, [](Target& t, TMemoryStream& s) {
    const Target::State before = t.Snapshot();
    if (!t.ImportPatchFromStream(s) && !(t.Snapshot() == before)) Fault("an ignored patch file changed the plug-in");
  });
}

void Smf(const uint8_t* d, size_t n) {
  try {
    const TSmfSequence s = ReadSmf(d, n);
    // Starting at 1 covers empty and single-event sequences; events at the same time are allowed.
    for (size_t i = 1; i < s.Events.size(); ++i)
      if (s.Events[i].Seconds < s.Events[i - 1].Seconds) Fault("MIDI events out of time order");
  } catch (const TSmfError&) {
  } catch (const std::exception& e) {
    Fault(e.what());
  }
}

// Whatever the binary reader accepts must survive both round trips exactly.
void BankText(const uint8_t* d, size_t n) {
  try {
    const TBankDocument doc = ReadBankBinary(d, n);
    std::vector<uint8_t> bytes;
    try {
      // The round trips are measured against these rewritten bytes, not the input, which may
      // differ from what the writer produces for the same document.
      bytes = WriteBankBinary(doc);
    } catch (const TBankError&) {
      return;  // e.g. a regular-form name of 28 characters read back without its terminator
    }
    const std::string text = WriteBankText(doc, nullptr);
    if (WriteBankBinary(ReadBankText(text)) != bytes) Fault("bank -> text -> bank differs");
    if (WriteBankText(ReadBankText(text), nullptr) != text) Fault("text -> bank -> text differs");
  } catch (const TBankError&) {
  } catch (const std::exception& e) {
    Fault(e.what());
  }
  try {
    // The same bytes taken as text. Passing the length keeps embedded zero bytes, and only the
    // kind of exception matters, not the result.
    ReadBankText(std::string(reinterpret_cast<const char*>(d), n));
  } catch (const TBankError&) {
  } catch (const std::exception& e) {
    Fault(e.what());
  }
}

// ---- seeds ----

using Seeds = std::vector<std::vector<uint8_t>>;

struct Author : TTestPlugin {
  Author() {
    DeclareGroups(*this);
    SetParamNormalized(Plain, 0.5f);
    StoreSubPreset(10, "Hall");
    StoreSubPreset(10, "Room");
    StoreSubPreset(40, "Arp");
    // Gives programs 0, 5 up to 125 a name and a different Plain value each, k / 127: 0 for the
    // first, about 0.984 for the last.
    for (int k = 0; k < 128; k += 5) {
      SetProgramNameAt(k, "Seed " + std::to_string(k));
      CurrentProgram = static_cast<int16_t>(k);
      SetParamNormalized(Plain, static_cast<float>(k) / 127);
      SetParamNormalized(Ranged, 0.25f);
    }
    // Set after the loop, which leaves CurrentProgram at 125.
    CurrentProgram = 3;
    FrameworkState = 2;
  }
};

std::vector<uint8_t> Bytes(const TMemoryStream& s) { return s.Buffer(); }

Seeds ChunkSeeds() {
  Author a;
  TMemoryStream bank, program;
  a.SaveChunk(bank, false);
  // Program 5 was named "Seed 5" by the constructor; 3, the current one until here, has no such
  // name.
  a.CurrentProgram = 5;
  a.SaveChunk(program, true);
  return {Bytes(bank), Bytes(program)};
}

Seeds SubPresetSeeds() {
  Author a;
  TMemoryStream one, other;
  a.WriteSubPresetBlock(one, 10, 1);
  // SubPreset reads into group 10 only, so this block from group 40 gives it one from a foreign
  // group.
  a.WriteSubPresetBlock(other, 40, 0);
  return {Bytes(one), Bytes(other)};
}

Seeds SubPresetBankSeeds() {
  Author a;
  TMemoryStream reverb, sequencer;
  a.WriteGroupBlock(reverb, 10);
  a.WriteGroupBlock(sequencer, 40);
  return {Bytes(reverb), Bytes(sequencer)};
}

Seeds FxbSeeds() {
  Author a;
  TMemoryStream chunkForm, regular;
  a.SaveBankToStream(chunkForm);
  // Switched between the two saves, so one state is written in both forms.
  a.BankFilesAsChunks = false;
  a.SaveBankToStream(regular);
  return {Bytes(chunkForm), Bytes(regular)};
}

Seeds StateSeeds() {
  Author a;
  TMemoryStream chunkForm, regular, oldList;
  a.SaveStateToStream(chunkForm);
  a.BankFilesAsChunks = false;
  a.SaveStateToStream(regular);
  // These are the twelve characters State checks for before it lets an unread stream move.
  oldList.WriteText("FXPATCHBANKS");
  oldList.WriteU32LE(1);
  oldList.WriteU32LE(1);
  oldList.WriteU32LE(0);
  oldList.WriteLenString("Old");
  return {Bytes(chunkForm), Bytes(regular), Bytes(oldList)};
}

Seeds ParamSeeds() {
  Author a;
  TMemoryStream s;
  a.SaveParamsToStream(s, a.NumParams);
  return {Bytes(s)};
}

Seeds PatchSeeds() {
  TMemoryStream s;
  s.WriteText("XDSPSCPR");
  s.WriteText("newstyle");
  s.WriteU32LE(1);
  // A fixed field of 65 bytes: the length 5, the text, then zeros from the initialiser.
  uint8_t title[65] = {5, 'T', 'i', 't', 'l', 'e'};
  s.Write(title, sizeof title);
  // Must match the number of names in the loop below, as the 4 + 2 after it matches the six words
  // written for each. An entry takes 129 + 24 = 153 bytes and the whole file 552.
  s.WriteU32LE(3);
  s.WriteU32LE(4 + 2);
  for (const char* name : {"One", "!e", "Three"}) {
    uint8_t field[129] = {static_cast<uint8_t>(std::strlen(name))};
    std::memcpy(field + 1, name, std::strlen(name));
    s.Write(field, sizeof field);
    for (int i = 0; i < 6; ++i) s.WriteU32LE(static_cast<uint32_t>(i * 20));
  }
  return {Bytes(s)};
}

Seeds SmfSeeds() {
  auto file = [](std::vector<uint8_t> header, std::initializer_list<std::vector<uint8_t>> tracks) {
    for (const auto& t : tracks) {
      // The track length goes into the lowest of four big-endian bytes only, so a track here must
      // stay below 256 bytes; the longest has 22.
      header.insert(header.end(), {'M', 'T', 'r', 'k', 0, 0, 0, static_cast<uint8_t>(t.size())});
      header.insert(header.end(), t.begin(), t.end());
    }
    return header;
  };
  // Format 0 with running status at 96 ticks per quarter; format 1 with an SMPTE
  // division, a tempo track with system exclusive, and controllers, bend and program.
  return {file({'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96},
               // clang-format off
               {{0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0x90, 60, 100, 0x60, 64, 90, 0x60, 0x80, 60, 0,
                 0x00, 0xFF, 0x2F, 0x00}}),
          // clang-format on
          file({'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 2, 0xE7, 0x28},
               {{0x00, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40, 0x00, 0xF0, 0x02, 0x01, 0xF7, 0x00, 0xFF, 0x2F, 0x00},
                {0x10, 0xB0, 7, 100, 0x10, 0xE0, 0, 64, 0x10, 0xC0, 3, 0x00, 0xFF, 0x2F, 0x00}})};
}

Seeds BankTextSeeds() {
  Seeds out = FxbSeeds();
  for (auto& s : ChunkSeeds()) out.push_back(s);
  const std::vector<uint8_t> first = out[0];
  const TBankDocument doc = ReadBankBinary(first.data(), first.size());
  const std::string text = WriteBankText(doc, nullptr);
  // The one seed in text form, for the second half of BankText; the four before it are binary.
  out.emplace_back(text.begin(), text.end());
  return out;
}

}  // namespace

const std::vector<TFuzzTarget>& FuzzTargets() {
  // Built once and never changed, so pointers from FindFuzzTarget stay valid. A new entry also
  // needs its name in the replay test's list and a higher count in its size check.
  static const std::vector<TFuzzTarget> targets = {
      // clang-format off
      {"chunk", Chunk, ChunkSeeds},    {"fxb", Fxb, FxbSeeds},       {"state", State, StateSeeds},
      {"params", Params, ParamSeeds},  {"patch", Patch, PatchSeeds}, {"smf", Smf, SmfSeeds},
      {"banktext", BankText, BankTextSeeds}, {"spi", SubPreset, SubPresetSeeds},
      // clang-format on
      {"spf", SubPresetBank, SubPresetBankSeeds},
  };
  return targets;
}

const TFuzzTarget* FindFuzzTarget(const char* name) {
  for (const auto& t : FuzzTargets())
    if (std::strcmp(t.Name, name) == 0) return &t;
  // Null for an unknown name; the match is exact and case-sensitive.
  return nullptr;
}
