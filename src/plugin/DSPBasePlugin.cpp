#include "plugin/DSPBasePlugin.h"

#include <algorithm>
#include <cmath>

#include "dsp/DSPMath.h"

namespace {

std::string TrimBlanks(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return s.substr(b, e - b);
}

}  // namespace

TDSPBasePlugin::TDSPBasePlugin() = default;
TDSPBasePlugin::~TDSPBasePlugin() = default;

std::recursive_mutex& TDSPBasePlugin::ProcessLock() {
  // Shared by every instance in the process; re-entrant because program
  // application and parameter changes nest inside rendering and event handling.
  static std::recursive_mutex lock;
  return lock;
}

void TDSPBasePlugin::Lock() { ProcessLock().lock(); }
void TDSPBasePlugin::Unlock() { ProcessLock().unlock(); }

void TDSPBasePlugin::PostProgramChanged() {}
void TDSPBasePlugin::PostBankChanged() {}

void TDSPBasePlugin::EnsureProgramNames() {
  for (const auto& p : Programs)
    if (!TrimBlanks(p.Name).empty()) return;
  if (!Programs.empty()) Programs[0].Name = "Default";
}

void TDSPBasePlugin::ApplyAllParameters() {
  BeginParamUpdate();
  try {
    std::lock_guard<std::recursive_mutex> g(ProcessLock());
    for (int i = 0; i < NumParams; ++i) ParameterChanged(i);
  } catch (...) {
    EndParamUpdate();
    throw;
  }
  EndParamUpdate();
}

void TDSPBasePlugin::SetUniqueID(char c1, char c2, char c3, char c4) {
  UniqueIDChars[0] = c1;
  UniqueIDChars[1] = c2;
  UniqueIDChars[2] = c3;
  UniqueIDChars[3] = c4;
  UniqueID = static_cast<int32_t>((uint32_t(uint8_t(c1)) << 24) | (uint32_t(uint8_t(c2)) << 16) |
                                  (uint32_t(uint8_t(c3)) << 8) | uint32_t(uint8_t(c4)));
}

float TDSPBasePlugin::GetParamNormalized(int index) const {
  if (index < 0 || index >= NumParams || index >= static_cast<int>(ParamsInfo.size())) return 0;
  if (ParamsInfo[index].IsGlobal) return LoadRelaxed(ParamsInfo[index].GlobalValue);
  const int cur = CurrentProgram;
  if (!ValidProgram(cur)) return 0;
  return LoadRelaxed(Programs[cur].Values[index]);
}

float TDSPBasePlugin::GetParamValue(int index) const {
  if (index < 0 || index >= static_cast<int>(ParamsInfo.size())) return 0;
  const TDSPPluginParamInfo& r = ParamsInfo[index];
  return static_cast<float>(r.MinValue + (double(r.MaxValue) - r.MinValue) * GetParamNormalized(index));
}

int TDSPBasePlugin::GetParamInt(int index) const { return RoundToInt(GetParamValue(index)); }

int TDSPBasePlugin::GetParamKind(int index) const {
  if (index < 0 || index >= static_cast<int>(ParamsInfo.size())) return 0;
  return ParamsInfo[index].DisplayKind;
}

void TDSPBasePlugin::SetParamValue(int index, float value) {
  if (index < 0 || index >= NumParams || index >= static_cast<int>(ParamsInfo.size())) return;
  const TDSPPluginParamInfo& r = ParamsInfo[index];
  const double span = double(r.MaxValue) - r.MinValue;
  // Stored without clamping, as engineering values from the synth layers may sit
  // deliberately outside the range; a degenerate range stores 0.
  const float v = span != 0 ? static_cast<float>((value - r.MinValue) / span) : 0.0f;
  if (r.IsGlobal) {
    StoreRelaxed(ParamsInfo[index].GlobalValue, v);
  } else {
    const int cur = CurrentProgram;
    if (!ValidProgram(cur)) return;
    StoreRelaxed(Programs[cur].Values[index], v);
  }
  ParameterChanged(index);
}

void TDSPBasePlugin::SetParamNormalized(int index, float value) {
  if (index < 0 || index >= NumParams || index >= static_cast<int>(ParamsInfo.size())) return;
  if (!(value >= 0)) value = 0;  // negative or not a number
  if (value > 1) value = 1;
  if (ParamsInfo[index].IsGlobal) {
    StoreRelaxed(ParamsInfo[index].GlobalValue, value);
  } else {
    const int cur = CurrentProgram;
    if (!ValidProgram(cur)) return;
    StoreRelaxed(Programs[cur].Values[index], value);
  }
  ParameterChanged(index);
}

size_t TDSPBasePlugin::SaveProgramToStream(int index, TMemoryStream& stream) {
  const size_t start = stream.Tell();
  stream.WriteText(ChunkMarkers::Program);
  stream.WriteU16LE(ChunkMarkers::Version);
  const TDSPPluginProgram& p = Programs.at(index);
  const std::string name = TrimBlanks(p.Name);
  stream.WriteLenString(name);
  // Every program carries its values, a blank-named one too: hosts restore
  // from the chunk alone, and a count of 0 would lose every edit of a program
  // the user never named. Reading still takes the 0-count form.
  const uint32_t count = static_cast<uint32_t>(NumParams);
  stream.WriteU32LE(count);
  for (uint32_t i = 0; i < count; ++i) {
    const TDSPPluginParamInfo& r = ParamsInfo[i];
    stream.WriteFloatLE(r.IsGlobal ? LoadRelaxed(r.GlobalValue) : LoadRelaxed(p.Values[i]));
  }
  return stream.Tell() - start;
}

TDSPBasePlugin::ParsedProgram TDSPBasePlugin::ParseProgramBlock(TMemoryStream& stream) const {
  ParsedProgram parsed;
  char marker[4];
  stream.Read(marker, 4);  // marker and version are not compared: blocks are read by structure
  stream.ReadU16LE();
  parsed.Name = stream.ReadLenString();
  const uint32_t count = stream.ReadU32LE();
  // Every stored value takes four bytes: a count beyond the remaining data is refused
  // before anything is allocated for it.
  if (count > stream.Remaining() / 4) throw TStreamError("program block holds fewer values than it counts");
  const uint32_t kept = std::min<uint32_t>(count, static_cast<uint32_t>(NumParams));
  parsed.Values.resize(kept);
  for (uint32_t i = 0; i < kept; ++i) parsed.Values[i] = stream.ReadFloatLE();
  stream.Seek(stream.Tell() + size_t(count - kept) * 4);
  return parsed;
}

void TDSPBasePlugin::StoreProgram(int index, const ParsedProgram& parsed) {
  TDSPPluginProgram& p = Programs[index];
  p.Name = parsed.Name;
  for (size_t i = 0; i < parsed.Values.size(); ++i) {
    // A value that is not a number would reach every engineering value derived
    // from it; such a value loads as 0. A finite value outside 0..1 would give
    // engineering values no parameter can take, so it loads as the nearest end
    // of the range, exactly as setParameter stores it.
    const float raw = parsed.Values[i];
    const float v = std::isfinite(raw) ? std::clamp(raw, 0.0f, 1.0f) : 0.0f;
    StoreRelaxed(p.Values[i], v);
    if (ParamsInfo[i].IsGlobal) StoreRelaxed(ParamsInfo[i].GlobalValue, v);
  }
}

size_t TDSPBasePlugin::LoadProgramFromStream(int index, TMemoryStream& stream) {
  if (!ValidProgram(index)) throw TPluginError("program index out of range");
  const size_t start = stream.Tell();
  const ParsedProgram parsed = ParseProgramBlock(stream);
  StoreProgram(index, parsed);
  return stream.Tell() - start;
}

size_t TDSPBasePlugin::LoadChunk(TMemoryStream& stream, size_t /*size*/, bool isPreset) {
  const size_t start = stream.Tell();
  try {
    if (isPreset) {
      if (!ValidProgram(CurrentProgram)) throw TPluginError("program index out of range");
      const ParsedProgram parsed = ParseProgramBlock(stream);
      ReadChunkTail(stream, true);
      StoreProgram(CurrentProgram, parsed);
      StoreChunkTail();
      return stream.Tell() - start;
    }
    char marker[5];
    stream.Read(marker, 5);
    stream.ReadU16LE();
    const uint32_t n = stream.ReadU32LE();
    // A program block takes at least 14 bytes.
    if (n > stream.Remaining() / 14) throw TStreamError("bank chunk holds fewer programs than it counts");
    std::vector<ParsedProgram> parsed;
    parsed.reserve(std::min<uint32_t>(n, static_cast<uint32_t>(Programs.size())));
    for (uint32_t k = 0; k < n; ++k) {
      ParsedProgram p = ParseProgramBlock(stream);
      // Room exists for numPrograms programs only: further blocks are read and dropped.
      if (k < Programs.size()) parsed.push_back(std::move(p));
    }
    ReadChunkTail(stream, false);
    for (size_t k = 0; k < parsed.size(); ++k) StoreProgram(static_cast<int>(k), parsed[k]);
    StoreChunkTail();
    return stream.Tell() - start;
  } catch (const TStreamError& e) {
    throw TPluginError(std::string("chunk refused: ") + e.what());
  }
}

size_t TDSPBasePlugin::SaveChunk(TMemoryStream& stream, bool isPreset) {
  if (isPreset) return SaveProgramToStream(CurrentProgram, stream);
  const size_t start = stream.Tell();
  stream.WriteText(ChunkMarkers::Bank);
  stream.WriteU16LE(ChunkMarkers::Version);
  stream.WriteU32LE(static_cast<uint32_t>(Programs.size()));
  for (int k = 0; k < static_cast<int>(Programs.size()); ++k) SaveProgramToStream(k, stream);
  return stream.Tell() - start;
}

void TDSPBasePlugin::SetCurrentProgram(int index) {
  CurrentProgram = static_cast<int16_t>(index);
  ProgramsPending = true;
  if (UpdateDepth > 0)
    ApplyAllParameters();
  else
    PostProgramChanged();
}

void TDSPBasePlugin::SetProgramNameAt(int index, const std::string& name) {
  if (ValidProgram(index)) Programs[index].Name = name;
}

std::string TDSPBasePlugin::GetProgramNameAt(int index) const {
  return ValidProgram(index) ? Programs[index].Name : std::string();
}

void TDSPBasePlugin::ListProgramNames(std::vector<std::string>& lines) const {
  for (size_t k = 0; k < Programs.size(); ++k) lines.push_back(std::to_string(k) + "-" + TrimBlanks(Programs[k].Name));
}

void TDSPBasePlugin::ListBankNames(std::vector<std::string>& lines) const { lines.push_back("0-" + BankName); }

void TDSPBasePlugin::CreatePrograms() {
  // Every program starts from the same values: gathered from the registry
  // once and copied whole into each, rather than read record by record for
  // every program.
  std::vector<float> start(static_cast<size_t>(NumParams));
  for (int i = 0; i < NumParams; ++i) start[static_cast<size_t>(i)] = ParamsInfo[i].GlobalValue;
  Programs.assign(static_cast<size_t>(NumPrograms), TDSPPluginProgram{});
  for (auto& p : Programs) p.Values = start;
}

void TDSPBasePlugin::ProcessPendingChanges() {
  if (ProgramsPending) {
    ProgramsPending = false;
    ApplyAllParameters();
  }
  UpdateTimeInfo();
}

bool TDSPBasePlugin::CopyProgramTo(int index) {
  if (!ValidProgram(index) || !ValidProgram(CurrentProgram)) return false;
  const std::string name = Programs[CurrentProgram].Name;
  if (index != CurrentProgram) {
    const auto& src = Programs[CurrentProgram].Values;
    auto& dst = Programs[index].Values;
    for (int i = 0; i < NumParams; ++i) StoreRelaxed(dst[i], LoadRelaxed(src[i]));
  }
  SetCurrentProgram(index);
  Programs[index].Name = name;
  return true;
}

void TDSPBasePlugin::LoadBankFromStream(TMemoryStream& stream) {
  // The second character of fxMagic tells the forms apart: 'x' of "FxBk"
  // against 'B' of "FBCh". Nothing else of the header is compared.
  if (stream.Peek(9) == 'x') {
    LoadRegularBank(stream);
  } else {
    try {
      stream.Need(kFxbHeaderSize);
      const size_t header = stream.Tell();
      stream.Seek(header + 156);
      const uint32_t size = stream.ReadU32BE();
      stream.Seek(header + kFxbHeaderSize);
      if (size > stream.Remaining()) throw TStreamError("bank file is shorter than its chunk size");
      TMemoryStream chunk(stream.Data() + stream.Tell(), size);
      stream.Seek(stream.Tell() + size);
      LoadChunk(chunk, size, false);
    } catch (const TStreamError& e) {
      throw TPluginError(std::string("bank refused: ") + e.what());
    }
  }
  ProgramsPending = true;
  PostBankChanged();
}

void TDSPBasePlugin::SaveBankToStream(TMemoryStream& stream) {
  EnsureProgramNames();
  if (!BankFilesAsChunks) {
    SaveRegularBank(stream);
    return;
  }
  const size_t header = stream.Tell();
  uint8_t zeros[128] = {};
  stream.WriteText("CcnK");
  stream.WriteU32BE(0);  // total length, patched below
  stream.WriteText("FBCh");
  stream.WriteU32BE(1);
  stream.WriteU32BE(static_cast<uint32_t>(UniqueID));
  stream.WriteU32BE(static_cast<uint32_t>(VendorVersion));
  stream.WriteU32BE(static_cast<uint32_t>(NumPrograms));
  stream.Write(zeros, 128);
  stream.WriteU32BE(0);  // chunk size, patched below
  stream.WriteU32BE(0);
  const size_t size = SaveChunk(stream, false);
  const size_t end = stream.Tell();
  stream.Seek(header + 4);
  stream.WriteU32BE(static_cast<uint32_t>(end - header));
  stream.Seek(header + 156);
  stream.WriteU32BE(static_cast<uint32_t>(size));
  stream.Seek(end);
}
