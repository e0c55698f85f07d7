// Sub-preset groups of the framework: the model, the "Preset" menu and its
// actions, and the three block formats (one sub-preset, one group, every
// group) with their readers and writers.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>

#include "plugin/DSPPluginX.h"

namespace fs = std::filesystem;
using namespace SubPresetFormat;

namespace {

// Keeps named snapshots of parameter values, grouped by the parameters they cover, and moves them
// between the plug-in, its menu, files and the bank chunk. A menu click leads through dialogs,
// which answer by callback, to functions that store, apply, write or read a snapshot. The three
// block formats nest: the full block holds groups, and a group holds sub-presets. Reading is done
// in two steps, a parse that stores nothing and a store that follows once the whole block has
// passed, so a malformed block leaves the groups as they were. Chunk loading splits these steps
// between ReadChunkTail and StoreChunkTail, in that order.
std::string Trimmed(const std::string& s) {
  // Bytes up to and including the space count as blank, so tabs and line ends go too. The unsigned
  // comparison keeps bytes above 127, which may be negative as char.
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return s.substr(b, e - b);
}

std::string Lowered(std::string s) {
  // tolower is undefined for negative values other than EOF, hence the cast to unsigned char
  // first.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Case and outer blanks do not matter: " Lead" and "lead" are one name.
bool SameName(const std::string& a, const std::string& b) { return Lowered(Trimmed(a)) == Lowered(Trimmed(b)); }

// These two names mark the groups between which ReadGroupBlock lets a bank cross.
bool IsSequencerGroupName(const std::string& name) {
  const std::string n = Lowered(Trimmed(name));
  return n == "sequencer1" || n == "sequencer2";
}

// Stored values are normalised: a value that is not a number loads as 0 and
// one outside 0..1 as the nearest end, as chunk values do.
float SaneValue(float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f; }

// Looks without moving the position. The length test comes first so that the comparison stays
// inside the data.
bool MarkerAhead(const TMemoryStream& stream, const char* marker) {
  const size_t n = std::strlen(marker);
  return stream.Remaining() >= n && std::memcmp(stream.Data() + stream.Tell(), marker, n) == 0;
}

std::string FolderOf(const std::string& path) {
  if (path.empty()) return {};
  return fs::path(path).parent_path().string();
}

// An empty file counts as read and yields no bytes; the callers then refuse it at their marker
// test.
bool ReadFile(const std::string& path, std::vector<uint8_t>& bytes) {
  std::ifstream in(fs::path(path), std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

bool WriteFile(const std::string& path, const TMemoryStream& stream) {
  // Opening with trunc discards the old contents, so callers build the complete block in memory
  // before coming here.
  std::ofstream out(fs::path(path), std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(reinterpret_cast<const char*>(stream.Data()), static_cast<std::streamsize>(stream.Size()));
  return static_cast<bool>(out);
}

}  // namespace

// Turns "A/B: 1" into "A_B_ 1". strchr also finds the terminator of its list, so a zero byte has
// to be excluded by hand.
std::string CleanSubPresetFileName(const std::string& name) {
  std::string s = name;
  for (char& c : s)
    if (std::strchr("?\\/:*\"<>|", c) && c != '\0') c = '_';
  return s;
}

// ---- Groups ----

void TDSPPluginX::AddSubPresetGroup(int id, const std::string& name) {
  TSubPresetGroup g;
  g.Id = id;
  g.Name = name.substr(0, MaxGroupNameLength);
  // Growing the vector can move the groups, so pointers obtained from FindSubPresetGroup must not
  // be kept across this call.
  SubPresetGroups.push_back(std::move(g));
}

// Returns the first group with the id, or null. A later group with the same id would be
// unreachable, so ids have to be unique.
TSubPresetGroup* TDSPPluginX::FindSubPresetGroup(int id) {
  for (auto& g : SubPresetGroups)
    if (g.Id == id) return &g;
  return nullptr;
}

const TSubPresetGroup* TDSPPluginX::FindSubPresetGroup(int id) const {
  // Casting const away is harmless here because the other overload changes nothing.
  return const_cast<TDSPPluginX*>(this)->FindSubPresetGroup(id);
}

// Values are stored by position and without parameter numbers, so the order of these calls is part
// of the file format: changing it assigns saved values to other parameters. An unknown id is
// ignored.
void TDSPPluginX::AddSubPresetParam(int id, int paramIndex) {
  if (TSubPresetGroup* g = FindSubPresetGroup(id)) g->Params.push_back(static_cast<int16_t>(paramIndex));
}

// The group's id, name and parameter list stay, so it can be filled again at once.
void TDSPPluginX::ClearSubPresets(TSubPresetGroup& group) {
  group.SubPresets.clear();
  group.LastName.clear();
}

void TDSPPluginX::ShowMessage(const std::string& text) {
  // The text is recorded even when no dialogs are active to show it.
  LastMessage = text;
  if (TFrameworkDialogs* d = ActiveDialogs()) d->ShowMessage(text);
}

// ---- Menu ----

void TDSPPluginX::BuildSubPresetMenu(int groupId, TSubPresetMenu& menu) const {
  menu.clear();
  // An unknown group still gets a menu, with the entry for an empty list.
  const TSubPresetGroup* g = FindSubPresetGroup(groupId);
  auto add = [&](const char* caption, TSubPresetAction action) {
    TSubPresetMenuItem item;
    item.Caption = caption;
    item.Action = action;
    item.GroupId = groupId;
    menu.push_back(item);
  };
  auto separator = [&] {
    TSubPresetMenuItem item;
    item.Separator = true;
    item.GroupId = groupId;
    menu.push_back(item);
  };
  const size_t count = g ? g->SubPresets.size() : 0;
  for (size_t k = 0; k < count; ++k) {
    TSubPresetMenuItem item;
    item.Caption = g->SubPresets[k].Name;
    item.Action = TSubPresetAction::Apply;
    item.GroupId = groupId;
    // This is a position in the list, not a lasting identity. Build the menu again after the list
    // changes, or an old item may apply another sub-preset.
    item.Index = static_cast<int>(k);
    // Counting from 1, every sixteenth item opens a new column.
    item.NewColumn = (k + 1) % ItemsPerColumn == 0;
    menu.push_back(item);
  }
  if (count == 0) add(SubPresetTexts::NoPresets, TSubPresetAction::None);
  separator();
  add(SubPresetTexts::SaveHere, TSubPresetAction::SaveHere);
  separator();
  add(SubPresetTexts::SaveToDisk, TSubPresetAction::SaveToDisk);
  add(SubPresetTexts::Load, TSubPresetAction::Load);
  add(SubPresetTexts::LoadBank, TSubPresetAction::LoadBank);
  add(SubPresetTexts::SaveBank, TSubPresetAction::SaveBank);
  add(SubPresetTexts::WhatsThis, TSubPresetAction::WhatsThis);
}

void TDSPPluginX::SubPresetMenuClicked(const TSubPresetMenuItem& item) {
  switch (item.Action) {
    case TSubPresetAction::Apply:
      ApplySubPreset(item.GroupId, item.Index);
      break;
    case TSubPresetAction::SaveHere:
      SaveSubPresetHere(item.GroupId);
      break;
    case TSubPresetAction::SaveToDisk:
      SaveSubPresetFile(item.GroupId);
      break;
    case TSubPresetAction::Load:
      LoadSubPresetFile(item.GroupId);
      break;
    case TSubPresetAction::LoadBank:
      LoadSubPresetBankFile(item.GroupId);
      break;
    case TSubPresetAction::SaveBank:
      SaveSubPresetBankFile(item.GroupId);
      break;
    case TSubPresetAction::WhatsThis:
      ShowMessage(std::string(SubPresetTexts::WhatsThisText1) + SubPresetTexts::WhatsThisText2 +
                  SubPresetTexts::WhatsThisText3);
      break;
    case TSubPresetAction::None:
      break;
  }
}

// ---- Saving and applying ----

int TDSPPluginX::StoreSubPreset(int groupId, const std::string& name) {
  TSubPresetGroup* g = FindSubPresetGroup(groupId);
  const std::string trimmed = Trimmed(name);
  // An unknown group or a name of nothing but blanks stores nothing and returns -1.
  if (!g || trimmed.empty()) return -1;
  // The list size stands for "not found": left unchanged by the search, it leads to a new entry,
  // otherwise the first entry of that name is overwritten.
  size_t index = g->SubPresets.size();
  for (size_t k = 0; k < g->SubPresets.size(); ++k)
    if (SameName(g->SubPresets[k].Name, trimmed)) {
      index = k;
      break;
    }
  // Held over the whole capture, so code that takes the same lock cannot change parameters between
  // the first value and the last.
  std::lock_guard<std::recursive_mutex> lock(ProcessLock());
  if (index == g->SubPresets.size()) g->SubPresets.emplace_back();
  TSubPreset& p = g->SubPresets[index];
  p.Name = trimmed.substr(0, MaxNameLength);
  p.Values.resize(g->Params.size());
  for (size_t i = 0; i < g->Params.size(); ++i) p.Values[i] = GetParamNormalized(g->Params[i]);
  // SaveSubPresetHere offers this name the next time it asks.
  g->LastName = p.Name;
  return static_cast<int>(index);
}

// The outcome arrives through done: the index of the stored entry, or -1 for an unknown group,
// absent dialogs, a cancelled box or a blank name. An empty done is allowed.
void TDSPPluginX::SaveSubPresetHere(int groupId, std::function<void(int index)> done) {
  const TSubPresetGroup* g = FindSubPresetGroup(groupId);
  if (!g || !ActiveDialogs()) {
    if (done) done(-1);
    return;
  }
  // The answer may come after this function has returned, so the callback captures the group's id
  // and has it looked up again instead of keeping the pointer.
  ActiveDialogs()->InputBox(SubPresetTexts::SaveCaption, SubPresetTexts::SavePrompt, g->LastName,
                            [this, groupId, done](bool ok, const std::string& text) {
                              const int index = ok ? StoreSubPreset(groupId, text) : -1;
                              if (done) done(index);
                            });
}

void TDSPPluginX::ApplySubPreset(int groupId, int index) {
  TSubPresetGroup* g = FindSubPresetGroup(groupId);
  if (!g || index < 0 || index >= static_cast<int>(g->SubPresets.size())) return;
  const TSubPreset& p = g->SubPresets[index];
  g->LastName = p.Name;
  std::lock_guard<std::recursive_mutex> lock(ProcessLock());
  // The shorter list decides: with 3 values and 5 parameters the last two parameters keep their
  // settings.
  const size_t n = std::min(p.Values.size(), g->Params.size());
  for (size_t i = 0; i < n; ++i) SetParamNormalized(g->Params[i], p.Values[i]);
}

// ---- Files ----

TFileDialogRequest TDSPPluginX::SubPresetDialog(bool save, bool bank, const std::string& fileName) const {
  TFileDialogRequest r;
  r.Save = save;
  if (bank)
    r.Title = save ? SubPresetTexts::SaveBankTitle : SubPresetTexts::LoadBankTitle;
  else
    r.Title = save ? SubPresetTexts::SaveFileTitle : SubPresetTexts::LoadFileTitle;
  r.DefaultExtension = bank ? SubPresetTexts::BankExtension : SubPresetTexts::FileExtension;
  r.Filter = bank ? SubPresetTexts::BankFilter : SubPresetTexts::FileFilter;
  // The dialog opens in the folder that holds the plug-in's library; an empty path leaves the
  // folder empty.
  r.InitialFolder = FolderOf(LibraryPath);
  r.FileName = fileName;
  r.MustExist = !save;
  r.PromptOverwrite = save;
  return r;
}

bool TDSPPluginX::SaveSubPresetFileTo(int groupId, int index, const std::string& path) {
  TMemoryStream s;
  // An unknown group or index ends here without a message and before the file is touched.
  if (!WriteSubPresetBlock(s, groupId, index)) return false;
  if (WriteFile(path, s)) return true;
  ShowMessage("Could not write the file " + path);
  return false;
}

bool TDSPPluginX::SaveSubPresetBankFileTo(int groupId, const std::string& path) {
  TMemoryStream s;
  if (!WriteGroupBlock(s, groupId)) return false;
  if (WriteFile(path, s)) return true;
  ShowMessage("Could not write the file " + path);
  return false;
}

// Returns true after the sub-preset has been both stored in the group and applied. A file that
// fails to parse changes neither the list nor the parameters.
bool TDSPPluginX::LoadSubPresetFileFrom(int groupId, const std::string& path) {
  std::vector<uint8_t> bytes;
  if (!ReadFile(path, bytes)) {
    ShowMessage("Could not read the file " + path);
    return false;
  }
  TMemoryStream s(bytes.data(), bytes.size());
  // Tested here for the sake of the message: the block reader answers a missing marker with a
  // plain -1.
  if (!MarkerAhead(s, PresetMarker)) {
    ShowMessage("That file holds no sub-preset.");
    return false;
  }
  int index = -1;
  {
    std::lock_guard<std::recursive_mutex> lock(ProcessLock());
    try {
      // Matching by name makes a second load of the same file replace the entry instead of adding
      // a twin; strict refuses a file of another group.
      index = ReadSubPresetBlock(s, groupId, true, true);
    } catch (const TPluginError& e) {
      ShowMessage(e.what());
      return false;
    }
  }
  if (index < 0) return false;  // another group's file: the message is shown
  ApplySubPreset(groupId, index);
  return true;
}

// Adds the bank's sub-presets to the group without applying one. With clear false they go behind
// the existing entries, and equal names are kept side by side.
bool TDSPPluginX::LoadSubPresetBankFileFrom(int groupId, const std::string& path, bool clear) {
  std::vector<uint8_t> bytes;
  if (!ReadFile(path, bytes)) {
    ShowMessage("Could not read the file " + path);
    return false;
  }
  TMemoryStream s(bytes.data(), bytes.size());
  if (!MarkerAhead(s, GroupMarker)) {
    ShowMessage("That file holds no sub-preset bank.");
    return false;
  }
  std::lock_guard<std::recursive_mutex> lock(ProcessLock());
  try {
    return ReadGroupBlock(s, groupId, clear, true);  // false: another group's bank, the message is shown
  } catch (const TPluginError& e) {
    ShowMessage(e.what());
    return false;
  }
}

void TDSPPluginX::SaveSubPresetFile(int groupId) {
  // Saving to disk first stores the settings in the group. Cancelling the file dialog afterwards
  // leaves that new entry in place.
  SaveSubPresetHere(groupId, [this, groupId](int index) {
    const TSubPresetGroup* g = FindSubPresetGroup(groupId);
    if (index < 0 || !g || !ActiveDialogs()) return;
    // Uses the name as stored, trimmed and cut to length, not the text as typed.
    const std::string name = CleanSubPresetFileName(g->SubPresets[index].Name);
    ActiveDialogs()->FileDialog(SubPresetDialog(true, false, name),
                                [this, groupId, index](bool ok, const std::string& path) {
                                  if (ok) SaveSubPresetFileTo(groupId, index, path);
                                });
  });
}

void TDSPPluginX::LoadSubPresetFile(int groupId) {
  if (!FindSubPresetGroup(groupId) || !ActiveDialogs()) return;
  ActiveDialogs()->FileDialog(SubPresetDialog(false, false, {}), [this, groupId](bool ok, const std::string& path) {
    if (ok) LoadSubPresetFileFrom(groupId, path);
  });
}

void TDSPPluginX::SaveSubPresetBankFile(int groupId) {
  const TSubPresetGroup* g = FindSubPresetGroup(groupId);
  if (!g || !ActiveDialogs()) return;
  ActiveDialogs()->FileDialog(SubPresetDialog(true, true, CleanSubPresetFileName(g->Name)),
                              [this, groupId](bool ok, const std::string& path) {
                                if (ok) SaveSubPresetBankFileTo(groupId, path);
                              });
}

void TDSPPluginX::LoadSubPresetBankFile(int groupId) {
  if (!FindSubPresetGroup(groupId) || !ActiveDialogs()) return;
  ActiveDialogs()->FileDialog(SubPresetDialog(false, true, {}), [this, groupId](bool ok, const std::string& path) {
    // The second question is asked from within the first answer, so the presence of dialogs is
    // tested again.
    if (!ok || !ActiveDialogs()) return;
    // Answering no still loads the bank; it just keeps the existing sub-presets.
    ActiveDialogs()->AskYesNo(SubPresetTexts::ClearQuestion,
                              [this, groupId, path](bool yes) { LoadSubPresetBankFileFrom(groupId, path, yes); });
  });
}

// ---- Writers ----

size_t TDSPPluginX::WriteSubPresetBlock(TMemoryStream& stream, int groupId, int index) const {
  const TSubPresetGroup* g = FindSubPresetGroup(groupId);
  if (!g || index < 0 || index >= static_cast<int>(g->SubPresets.size())) return 0;
  const TSubPreset& p = g->SubPresets[index];
  // The result is the distance from here, so 0 tells the caller that nothing was written.
  const size_t start = stream.Tell();
  const std::string name = Trimmed(p.Name).substr(0, MaxNameLength);
  stream.WriteText(PresetMarker);
  stream.WriteU16LE(Version);
  stream.WriteU16LE(static_cast<uint16_t>(g->Id));
  // The field size includes the length byte: "Lead" is written as size 5, length 4 and four
  // characters. ParseSubPresetBlock relies on this.
  stream.WriteU16LE(static_cast<uint16_t>(name.size() + 1));
  // The length has one byte, so MaxNameLength must not exceed 255.
  stream.WriteU8(static_cast<uint8_t>(name.size()));
  stream.Write(name.data(), name.size());
  // One value per group parameter; a sub-preset stored with fewer values is
  // completed from the current ones, as reading it would be.
  stream.WriteU32LE(static_cast<uint32_t>(g->Params.size()));
  for (size_t i = 0; i < g->Params.size(); ++i)
    stream.WriteFloatLE(i < p.Values.size() ? p.Values[i] : GetParamNormalized(g->Params[i]));
  return stream.Tell() - start;
}

size_t TDSPPluginX::WriteGroupBlock(TMemoryStream& stream, int groupId) const {
  const TSubPresetGroup* g = FindSubPresetGroup(groupId);
  if (!g) return 0;
  const size_t start = stream.Tell();
  stream.WriteText(GroupMarker);
  stream.WriteU16LE(Version);
  stream.WriteU16LE(static_cast<uint16_t>(g->Id));
  // The reader insists on exactly this many sub-preset blocks, so the count and the loop below
  // must cover the same entries.
  stream.WriteU32LE(static_cast<uint32_t>(g->SubPresets.size()));
  for (size_t k = 0; k < g->SubPresets.size(); ++k) WriteSubPresetBlock(stream, g->Id, static_cast<int>(k));
  return stream.Tell() - start;
}

size_t TDSPPluginX::WriteSubPresetsBlock(TMemoryStream& stream) const {
  const size_t start = stream.Tell();
  stream.WriteText(BlockMarker);
  stream.WriteU16LE(Version);
  stream.WriteU16LE(static_cast<uint16_t>(SubPresetGroups.size()));
  // Groups are looked up again by id, which is another reason for ids to be unique: a repeated id
  // would write the first group twice.
  for (const auto& g : SubPresetGroups) WriteGroupBlock(stream, g.Id);
  return stream.Tell() - start;
}

// ---- Parsers: structure only, nothing stored ----

bool TDSPPluginX::ParseSubPresetBlock(TMemoryStream& stream, TParsedSubPreset& out) const {
  // A missing marker returns false with the position unmoved, so the block is optional to the
  // caller. Damage behind the marker throws instead.
  if (!MarkerAhead(stream, PresetMarker)) return false;
  stream.Seek(stream.Tell() + 4);
  stream.ReadU16LE();  // version, read by structure
  out.GroupId = stream.ReadU16LE();
  // Zero means that not even a length byte follows, and the name stays empty.
  const uint16_t nameSize = stream.ReadU16LE();
  std::string name;
  if (nameSize > 0) {
    stream.Need(nameSize);
    const uint8_t length = stream.ReadU8();
    // The length byte may claim more than the field holds: the field wins.
    std::string field(nameSize - 1u, '\0');
    stream.Read(field.data(), field.size());
    // With a field size of 5 and a length byte of 9, the name is the four characters the field
    // really holds.
    name = field.substr(0, std::min<size_t>(length, field.size()));
  }
  out.Name = Trimmed(name).substr(0, MaxNameLength);
  const uint32_t count = stream.ReadU32LE();
  // Checked before the resize, so a false count cannot cause a huge allocation: with 40 bytes
  // left, at most 10 floats are accepted.
  if (count > stream.Remaining() / 4) throw TStreamError("sub-preset claims more values than it holds");
  out.Values.resize(count);
  for (uint32_t i = 0; i < count; ++i) out.Values[i] = SaneValue(stream.ReadFloatLE());
  return true;
}

bool TDSPPluginX::ParseGroupBlock(TMemoryStream& stream, TParsedSubPresetGroup& out) const {
  if (!MarkerAhead(stream, GroupMarker)) return false;
  stream.Seek(stream.Tell() + 4);
  stream.ReadU16LE();
  out.GroupId = stream.ReadU16LE();
  const uint32_t count = stream.ReadU32LE();
  // Dividing the remaining size avoids the overflow that multiplying the count could bring. The
  // minimum must not exceed the smallest valid block, or good banks would be refused.
  if (count > stream.Remaining() / MinPresetBlockSize)
    throw TStreamError("sub-preset bank claims more sub-presets than it holds");
  out.SubPresets.clear();
  out.SubPresets.reserve(count);
  for (uint32_t k = 0; k < count; ++k) {
    TParsedSubPreset p;
    if (!ParseSubPresetBlock(stream, p)) throw TStreamError("sub-preset bank holds fewer sub-presets than it counts");
    out.SubPresets.push_back(std::move(p));
  }
  return true;
}

bool TDSPPluginX::ParseSubPresetsBlock(TMemoryStream& stream, std::vector<TParsedSubPresetGroup>& out) const {
  if (!MarkerAhead(stream, BlockMarker)) return false;
  // This marker is six bytes long, while the two inner ones have four.
  stream.Seek(stream.Tell() + 6);
  stream.ReadU16LE();
  const uint16_t count = stream.ReadU16LE();
  if (count > stream.Remaining() / MinGroupBlockSize)
    throw TStreamError("sub-presets block claims more groups than it holds");
  // A throw further down can leave some groups in out, so its contents count only after a return
  // of true.
  out.clear();
  for (uint16_t k = 0; k < count; ++k) {
    TParsedSubPresetGroup g;
    if (!ParseGroupBlock(stream, g)) throw TStreamError("sub-presets block holds fewer groups than it counts");
    out.push_back(std::move(g));
  }
  return true;
}

// ---- Readers ----

int TDSPPluginX::StoreParsedSubPreset(TSubPresetGroup& group, const TParsedSubPreset& parsed, bool matchByName) {
  // Starts as "append". Without matching by name it stays so, and entries with equal names from a
  // bank all survive.
  size_t index = group.SubPresets.size();
  if (matchByName)
    for (size_t k = 0; k < group.SubPresets.size(); ++k)
      if (SameName(group.SubPresets[k].Name, parsed.Name)) {
        index = k;
        break;
      }
  if (index == group.SubPresets.size()) group.SubPresets.emplace_back();
  TSubPreset& p = group.SubPresets[index];
  p.Name = parsed.Name;
  // Sizing by the group, not by the file, gives the entry one value for each parameter the group
  // has now.
  p.Values.resize(group.Params.size());
  // Missing values come from the current settings; surplus ones are dropped.
  for (size_t i = 0; i < group.Params.size(); ++i)
    p.Values[i] = i < parsed.Values.size() ? parsed.Values[i] : GetParamNormalized(group.Params[i]);
  return static_cast<int>(index);
}

// Returns the index of the stored entry, or -1 when the marker is missing, a strict check fails or
// the target group does not exist. Without strict, the block goes into the target group whatever
// id it carries.
int TDSPPluginX::ReadSubPresetBlock(TMemoryStream& stream, int targetId, bool matchByName, bool strict) {
  const size_t start = stream.Tell();
  TParsedSubPreset parsed;
  try {
    if (!ParseSubPresetBlock(stream, parsed)) return -1;
  } catch (const TStreamError& e) {
    // Goes back to the start of the block before reporting, so the caller finds the stream where
    // it was.
    stream.Seek(start);
    throw TPluginError(std::string("sub-preset refused: ") + e.what());
  }
  if (strict && parsed.GroupId != targetId) {
    stream.Seek(start);
    ShowMessage(SubPresetTexts::WrongGroupFile);
    return -1;
  }
  TSubPresetGroup* g = FindSubPresetGroup(targetId);
  if (!g) return -1;
  return StoreParsedSubPreset(*g, parsed, matchByName);
}

bool TDSPPluginX::ReadGroupBlock(TMemoryStream& stream, int targetId, bool clear, bool strict) {
  const size_t start = stream.Tell();
  TParsedSubPresetGroup parsed;
  try {
    if (!ParseGroupBlock(stream, parsed)) return false;
  } catch (const TStreamError& e) {
    stream.Seek(start);
    throw TPluginError(std::string("sub-preset bank refused: ") + e.what());
  }
  // A target of -1 means the group named in the block. For a block of group 5, target -1 gives 5
  // and target 3 gives 3.
  const int destinationId = (targetId == parsed.GroupId || targetId == -1) ? parsed.GroupId : targetId;
  TSubPresetGroup* destination = FindSubPresetGroup(destinationId);
  if (strict && targetId != -1 && targetId != parsed.GroupId) {
    // A bank of one sequencer loads into the other; nothing else crosses groups.
    const TSubPresetGroup* source = FindSubPresetGroup(parsed.GroupId);
    if (!destination || !source || !IsSequencerGroupName(source->Name) || !IsSequencerGroupName(destination->Name)) {
      ShowMessage(SubPresetTexts::WrongGroupBank);
      return false;
    }
  }
  // A group that this plug-in does not declare has nowhere to go: skipped.
  if (!destination) return true;
  // Comes after parsing and the group checks, so a refused bank does not empty the group.
  if (clear) ClearSubPresets(*destination);
  for (const auto& p : parsed.SubPresets) StoreParsedSubPreset(*destination, p, false);
  return true;
}

// Groups absent from the block keep their sub-presets even with clear set, and block groups
// unknown to the plug-in are skipped. Without the marker nothing happens.
void TDSPPluginX::ReadSubPresetsBlock(TMemoryStream& stream, bool clear) {
  const size_t start = stream.Tell();
  std::vector<TParsedSubPresetGroup> parsed;
  try {
    if (!ParseSubPresetsBlock(stream, parsed)) return;
  } catch (const TStreamError& e) {
    stream.Seek(start);
    throw TPluginError(std::string("sub-presets refused: ") + e.what());
  }
  for (const auto& pg : parsed) {
    TSubPresetGroup* g = FindSubPresetGroup(pg.GroupId);
    if (!g) continue;
    if (clear) ClearSubPresets(*g);
    for (const auto& p : pg.SubPresets) StoreParsedSubPreset(*g, p, false);
  }
}

// ---- The bank chunk ----

size_t TDSPPluginX::SaveChunk(TMemoryStream& stream, bool isPreset) {
  size_t size = TDSPVSTBase::SaveChunk(stream, isPreset);
  // Only bank chunks carry sub-presets. They follow the base class data, and ReadChunkTail reads
  // in the same order.
  if (!isPreset) size += WriteSubPresetsBlock(stream);
  return size;
}

void TDSPPluginX::ReadChunkTail(TMemoryStream& stream, bool isPreset) {
  TDSPVSTBase::ReadChunkTail(stream, isPreset);
  // Drops what an earlier load may have left behind. The parsed groups wait here, and the live
  // ones stay untouched until StoreChunkTail.
  PendingSubPresets.clear();
  HasPendingSubPresets = ParseSubPresetsBlock(stream, PendingSubPresets);
}

void TDSPPluginX::StoreChunkTail() {
  TDSPVSTBase::StoreChunkTail();
  // A chunk without the block leaves the existing sub-presets alone instead of clearing them.
  if (!HasPendingSubPresets) return;
  // Reset before storing, so one parsed block is stored once.
  HasPendingSubPresets = false;
  // Loading a chunk replaces the sub-presets of every group it holds.
  for (const auto& pg : PendingSubPresets) {
    TSubPresetGroup* g = FindSubPresetGroup(pg.GroupId);
    if (!g) continue;
    ClearSubPresets(*g);
    for (const auto& p : pg.SubPresets) StoreParsedSubPreset(*g, p, false);
  }
  PendingSubPresets.clear();
}

bool TDSPPluginX::LoadStateFromStream(TMemoryStream& stream) {
  // Copies the sub-presets and last names of the groups so that a load that throws can be undone.
  // Parameter lists are not copied, since storing sub-presets does not change them.
  std::vector<std::pair<std::vector<TSubPreset>, std::string>> kept;
  kept.reserve(SubPresetGroups.size());
  for (const auto& g : SubPresetGroups) kept.emplace_back(g.SubPresets, g.LastName);
  try {
    return TDSPVSTBase::LoadStateFromStream(stream);
  } catch (...) {
    // Copies are matched to groups by position, so groups must not be added, removed or reordered
    // during a load.
    for (size_t k = 0; k < SubPresetGroups.size() && k < kept.size(); ++k) {
      SubPresetGroups[k].SubPresets = std::move(kept[k].first);
      SubPresetGroups[k].LastName = std::move(kept[k].second);
    }
    // The exception goes on to the caller; just the sub-presets and last names have been put back
    // here.
    throw;
  }
}
