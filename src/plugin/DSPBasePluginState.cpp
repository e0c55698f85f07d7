// The framework state stream and the flat parameter block, for applications
// that embed the framework instead of a VST host.
#include <algorithm>
#include <cstring>

#include "plugin/DSPBasePlugin.h"

namespace {

constexpr char kStateMagic[] = "FxPlUgIn";
constexpr uint16_t kStateVersion = 2;
constexpr char kOldBankListMagic[] = "FXPATCHBANKS";
constexpr char kParamsMagic[] = "BpRm";
constexpr uint16_t kParamsVersion = 2;

bool StartsWith(const TMemoryStream& stream, const char* text) {
  const size_t n = std::strlen(text);
  return stream.Remaining() >= n && std::memcmp(stream.Data() + stream.Tell(), text, n) == 0;
}

// Streams of an older framework begin with a list of banks; it is stepped over
// so that a caller can go on reading behind it, but nothing is taken from it.
void SkipOldBankList(TMemoryStream& stream) {
  if (!StartsWith(stream, kOldBankListMagic)) return;
  const size_t start = stream.Tell();
  try {
    stream.Seek(start + std::strlen(kOldBankListMagic));
    stream.ReadU32LE();
    const uint32_t count = stream.ReadU32LE();
    if (count > stream.Remaining() / 8) throw TStreamError("bank list holds fewer entries than it counts");
    for (uint32_t i = 0; i < count; ++i) {
      stream.ReadU32LE();
      stream.ReadLenString();
    }
  } catch (const TStreamError& e) {
    stream.Seek(start);
    throw TPluginError(std::string("old bank list refused: ") + e.what());
  }
}

}  // namespace

void TDSPBasePlugin::SaveStateToStream(TMemoryStream& stream) {
  stream.WriteText(kStateMagic);
  stream.WriteU16LE(kStateVersion);
  stream.WriteU16LE(static_cast<uint16_t>(CurrentProgram.load()));
  stream.WriteLenString(BankName);
  SaveBankToStream(stream);
  SaveStateBlocks(stream);
}

bool TDSPBasePlugin::LoadStateFromStream(TMemoryStream& stream) {
  const size_t start = stream.Tell();
  if (!StartsWith(stream, kStateMagic)) {
    SkipOldBankList(stream);
    return false;
  }

  // The bank readers refuse damaged banks before they store anything, but the
  // blocks behind the bank are only seen afterwards: the previous state is kept
  // so that a stream refused anywhere leaves everything as it was.
  struct Snapshot {
    TDSPPluginPrograms Programs;
    std::vector<float> Globals;
    int16_t Current;
    std::string BankName;
  } before{Programs, {}, CurrentProgram, BankName};
  before.Globals.reserve(ParamsInfo.size());
  for (const auto& r : ParamsInfo) before.Globals.push_back(LoadRelaxed(r.GlobalValue));
  // Put back value by value into the storage that rendering and the host's
  // getParameter read: replacing the programs would free it under their feet.
  auto restore = [&] {
    std::lock_guard<std::recursive_mutex> g(ProcessLock());
    for (size_t k = 0; k < Programs.size() && k < before.Programs.size(); ++k) {
      Programs[k].Name = std::move(before.Programs[k].Name);
      auto& values = Programs[k].Values;
      const auto& kept = before.Programs[k].Values;
      for (size_t i = 0; i < values.size() && i < kept.size(); ++i) StoreRelaxed(values[i], kept[i]);
    }
    for (size_t i = 0; i < ParamsInfo.size(); ++i) StoreRelaxed(ParamsInfo[i].GlobalValue, before.Globals[i]);
    CurrentProgram = before.Current;
    BankName = std::move(before.BankName);
    ProgramsPending = true;
    stream.Seek(start);
  };

  try {
    stream.Seek(start + std::strlen(kStateMagic));
    stream.ReadU16LE();  // version, read by structure
    const int current = static_cast<int16_t>(stream.ReadU16LE());
    std::string name = stream.ReadLenString();
    if (!ValidProgram(current))
      throw TPluginError("state refused: current program " + std::to_string(current) + " lies outside 0.." +
                         std::to_string(static_cast<int>(Programs.size()) - 1));
    // Stored directly, without selecting it: the bank below is applied through
    // programs-pending like any loaded bank.
    CurrentProgram = static_cast<int16_t>(current);
    BankName = std::move(name);
    ProgramsPending = true;
    LoadBankFromStream(stream);
    LoadStateBlocks(stream);
  } catch (const TStreamError& e) {
    restore();
    throw TPluginError(std::string("state refused: ") + e.what());
  } catch (...) {
    restore();
    throw;
  }
  return true;
}

void TDSPBasePlugin::SaveParamsToStream(TMemoryStream& stream, int n) {
  const int count = std::clamp(n, 0, NumParams);
  stream.WriteText(kParamsMagic);
  stream.WriteU16LE(kParamsVersion);
  stream.WriteU32LE(static_cast<uint32_t>(count));
  for (int i = 0; i < count; ++i) stream.WriteFloatLE(GetParamNormalized(i));
}

bool TDSPBasePlugin::LoadParamsFromStream(TMemoryStream& stream) {
  if (!StartsWith(stream, kParamsMagic)) return false;
  const size_t start = stream.Tell();
  std::vector<float> values;
  try {
    stream.Seek(start + 4);
    stream.ReadU16LE();  // version, read by structure
    const uint32_t count = stream.ReadU32LE();
    if (count > stream.Remaining() / 4) throw TStreamError("block holds fewer values than it counts");
    values.resize(count);
    for (float& v : values) v = stream.ReadFloatLE();
  } catch (const TStreamError& e) {
    stream.Seek(start);
    throw TPluginError(std::string("parameter block refused: ") + e.what());
  }
  std::lock_guard<std::recursive_mutex> g(ProcessLock());
  // Values beyond the parameters fall outside SetParamNormalized's range and are dropped.
  for (size_t i = 0; i < values.size(); ++i) SetParamNormalized(static_cast<int>(i), values[i]);
  return true;
}
