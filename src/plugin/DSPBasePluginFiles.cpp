// Bank files: the regular ("FxBk") form of the FXB file, bank files on disk,
// and the one-way import of old patch files.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "plugin/DSPBasePlugin.h"

namespace {

namespace fs = std::filesystem;

// A bank of 628 values and 128 programs takes about 330 KB; anything far
// larger is not a bank, and reading it whole would only exhaust memory.
constexpr std::uintmax_t kMaxFileSize = 64u << 20;

constexpr char kPatchMagic[] = "XDSPSCPR";
constexpr char kPatchNewStyle[] = "newstyle";
constexpr size_t kPatchTitleSize = 65;  // length byte and 64 characters
constexpr size_t kPatchNameSize = 129;  // length byte and 128 characters
constexpr int kPatchSkippedValues = 4;  // leading values of a preset that hold no parameter
constexpr int kPatchFirstParam = 10;    // the framework parameters are not in patch files
constexpr int kPatchMaxPresets = 128;

std::string TrimBlanks(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return s.substr(b, e - b);
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

TMemoryStream ReadWholeFile(const fs::path& path) {
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(path, ec);
  if (ec) throw TPluginError("cannot read " + path.string() + ": " + ec.message());
  if (size > kMaxFileSize) throw TPluginError(path.string() + " is too large for a bank file");
  std::ifstream in(path, std::ios::binary);
  if (!in) throw TPluginError("cannot open " + path.string() + ": " + std::strerror(errno));
  std::vector<char> bytes(static_cast<size_t>(size));
  if (size && !in.read(bytes.data(), static_cast<std::streamsize>(size)))
    throw TPluginError("cannot read " + path.string());
  return TMemoryStream(bytes.data(), bytes.size());
}

// Writes beside the target and renames over it, so a failed write never
// leaves a half-written bank in place of the old one.
void WriteWholeFile(const fs::path& path, const TMemoryStream& data) {
  fs::path temp = path;
  temp += ".saving";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) throw TPluginError("cannot write " + path.string() + ": " + std::strerror(errno));
    out.write(reinterpret_cast<const char*>(data.Data()), static_cast<std::streamsize>(data.Size()));
    out.close();
    if (!out) {
      std::error_code ignored;
      fs::remove(temp, ignored);
      throw TPluginError("cannot write " + path.string());
    }
  }
  std::error_code ec;
  fs::rename(temp, path, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(temp, ignored);
    throw TPluginError("cannot write " + path.string() + ": " + ec.message());
  }
}

// Converts a stored value of an old patch file into a normalised value by the
// record's import kind; the result is kept inside 0..1, a degenerate range gives 0.
float ImportValue(const TDSPPluginParamInfo& r, int32_t stored) {
  const double x = stored;
  const double span = double(r.MaxValue) - r.MinValue;
  double v = 0;
  switch (r.ImportKind) {
    case 1: {  // frequency in Hz to timecents around 1000 Hz
      const double c = x > 0 ? 1200.0 * std::log2(x / 1000.0) : -13160.0;
      v = (c + 13160.0) / 25160.0;
      break;
    }
    case 2:
      v = span != 0 ? (x - r.MinValue) / span : 0;
      break;
    case 3:
    case 4:
    case 5:
    case 6:
    case 7: {  // linear gains of several scales to the 60 dB taper
      static constexpr double scale[] = {0.01, 1.0 / 64, 0.001, 1.0 / 127, 2.0};
      const double b = x * scale[r.ImportKind - 3];
      const double d = b == 0 ? -60.0 : 20.0 * std::log10(std::fabs(b));
      const double g = ((d + 60.0) / 60.0) * (b >= 0 ? 1.0 : -1.0) * 1000.0;
      v = span != 0 ? (g - r.MinValue) / span : 0;
      break;
    }
    default: {
      const double ispan = double(r.IntMax) - r.IntMin;
      v = ispan != 0 ? (x - r.IntMin) / ispan : 0;
      break;
    }
  }
  if (!(v >= 0)) return 0.0f;
  return v > 1 ? 1.0f : static_cast<float>(v);
}

// The plug-in lock with parameter updates deferred, for as long as it lives.
class TUpdateLock {
 public:
  explicit TUpdateLock(TDSPBasePlugin& plugin) : Plugin(plugin) { Plugin.LockForUpdate(); }
  ~TUpdateLock() { Plugin.UnlockAfterUpdate(); }
  TUpdateLock(const TUpdateLock&) = delete;
  TUpdateLock& operator=(const TUpdateLock&) = delete;

 protected:
  TDSPBasePlugin& Plugin;
};

// A walk through the programs under the lock. Finish selects the program of
// the start again; a walk left by an exception puts back only its index.
class TProgramWalk : public TUpdateLock {
 public:
  explicit TProgramWalk(TDSPBasePlugin& plugin) : TUpdateLock(plugin), Remembered(plugin.CurrentProgram) {}
  ~TProgramWalk() {
    if (!Finished) Plugin.CurrentProgram = static_cast<int16_t>(Remembered);
  }
  void Finish() {
    Plugin.SetCurrentProgram(Remembered);
    Finished = true;
  }

 private:
  const int Remembered;
  bool Finished = false;
};

}  // namespace

void TDSPBasePlugin::LoadRegularBank(TMemoryStream& stream) {
  struct Entry {
    std::string Name;
    std::vector<float> Values;
  };
  const int skipped = std::clamp<int32_t>(SkippedFxBkParams, 0, NumParams);
  const uint32_t room = static_cast<uint32_t>(NumParams - skipped);
  TFxBankHeader header;
  std::vector<Entry> entries;
  // The whole file is read before anything is stored, so a refused file
  // leaves every program as it was.
  try {
    stream.Need(kFxBankHeaderSize);
    const size_t start = stream.Tell();
    stream.Seek(start + 12);
    header.Version = static_cast<int32_t>(stream.ReadU32BE());
    header.PluginID = static_cast<int32_t>(stream.ReadU32BE());
    header.VendorVersion = static_cast<int32_t>(stream.ReadU32BE());
    const uint32_t count = stream.ReadU32BE();
    header.NumPrograms = static_cast<int32_t>(count);
    stream.Seek(start + kFxBankHeaderSize);
    if (count > stream.Remaining() / kFxProgramHeaderSize)
      throw TStreamError("bank file holds fewer programs than it counts");
    entries.reserve(std::min<size_t>(count, Programs.size()));
    for (uint32_t k = 0; k < count; ++k) {
      stream.Need(kFxProgramHeaderSize);
      const size_t entry = stream.Tell();
      stream.Seek(entry + 24);
      const uint32_t n = stream.ReadU32BE();
      char name[kFxProgramNameSize];
      stream.Read(name, sizeof name);
      if (n > stream.Remaining() / 4) throw TStreamError("program entry holds fewer values than it counts");
      Entry e;
      e.Name.assign(name, strnlen(name, sizeof name));
      const uint32_t kept = std::min(n, room);
      e.Values.resize(kept);
      for (uint32_t i = 0; i < kept; ++i) e.Values[i] = stream.ReadFloatBE();
      // Values beyond the parameters, and programs beyond the bank, are read and dropped.
      stream.Seek(stream.Tell() + size_t(n - kept) * 4);
      if (k < Programs.size()) entries.push_back(std::move(e));
    }
  } catch (const TStreamError& e) {
    throw TPluginError(std::string("bank refused: ") + e.what());
  }

  BeforeLoadBank(header);
  TProgramWalk walk(*this);
  for (size_t k = 0; k < entries.size(); ++k) {
    SetCurrentProgram(static_cast<int>(k));
    Programs[k].Name = entries[k].Name;
    for (size_t i = 0; i < entries[k].Values.size(); ++i)
      SetParamNormalized(skipped + static_cast<int>(i), entries[k].Values[i]);
  }
  walk.Finish();
}

void TDSPBasePlugin::SaveRegularBank(TMemoryStream& stream) {
  const int skipped = std::clamp<int32_t>(SkippedFxBkParams, 0, NumParams);
  const uint32_t n = static_cast<uint32_t>(NumParams - skipped);
  const uint32_t count = static_cast<uint32_t>(Programs.size());
  const uint8_t zeros[128] = {};

  stream.WriteText("CcnK");
  stream.WriteU32BE(static_cast<uint32_t>(kFxBankHeaderSize + size_t(count) * (kFxProgramHeaderSize + 4 * n)));
  stream.WriteText("FxBk");
  stream.WriteU32BE(1);
  stream.WriteU32BE(static_cast<uint32_t>(UniqueID));
  stream.WriteU32BE(static_cast<uint32_t>(VendorVersion));
  stream.WriteU32BE(count);
  stream.Write(zeros, 128);
  stream.Write(zeros, kFxBankHeaderSize - 156);

  TProgramWalk walk(*this);
  for (uint32_t k = 0; k < count; ++k) {
    SetCurrentProgram(static_cast<int>(k));
    stream.WriteText("CcnK");
    stream.WriteU32BE(48 + 4 * n);
    stream.WriteText("FxCk");
    stream.WriteU32BE(1);
    stream.WriteU32BE(static_cast<uint32_t>(UniqueID));
    stream.WriteU32BE(static_cast<uint32_t>(VendorVersion));
    stream.WriteU32BE(n);
    // At most 26 characters, so that a terminating zero always follows.
    char name[kFxProgramNameSize] = {};
    const std::string& text = Programs[k].Name;
    std::memcpy(name, text.data(), std::min<size_t>(text.size(), kFxProgramNameSize - 2));
    stream.Write(name, sizeof name);
    for (uint32_t i = 0; i < n; ++i) stream.WriteFloatBE(GetParamNormalized(skipped + static_cast<int>(i)));
  }
  walk.Finish();
}

void TDSPBasePlugin::LoadBankFile(const std::string& fileName) {
  const fs::path path(fileName);
  const std::string ext = Lower(path.extension().string());
  std::error_code ec;
  const bool exists = fs::is_regular_file(path, ec);

  if (exists && ext != ".pch") {
    TMemoryStream stream = ReadWholeFile(path);
    LoadBankFromStream(stream);
    BankName = path.stem().string();
    return;
  }
  if (ext == ".pch") {
    // Asked for the patch file itself: import it and leave the files alone,
    // since writing the bank under the patch file's own name and then deleting
    // that name would destroy both.
    if (!exists) throw TPluginError("patch file not found: " + fileName);
    if (!ImportPatchFile(fileName)) throw TPluginError(fileName + " is not a patch file");
    return;
  }
  fs::path patch = path;
  patch.replace_extension(".pch");
  if (fs::is_regular_file(patch, ec)) {
    // The patch file goes only once its contents are safely in the new bank.
    if (!ImportPatchFile(patch.string()))
      throw TPluginError(patch.string() + " is not a patch file; nothing was converted");
    SaveBankFile(fileName);
    fs::remove(patch, ec);
    if (ec) throw TPluginError("bank written, but " + patch.string() + " could not be removed: " + ec.message());
    return;
  }
  if (ext == ".fxb") {
    SaveBankFile(fileName);
    return;
  }
  throw TPluginError("bank file not found: " + fileName);
}

void TDSPBasePlugin::SaveBankFile(const std::string& fileName) {
  TMemoryStream stream;
  SaveBankToStream(stream);
  WriteWholeFile(fs::path(fileName), stream);
}

bool TDSPBasePlugin::ImportPatchFile(const std::string& fileName) {
  TMemoryStream stream = ReadWholeFile(fs::path(fileName));
  try {
    return ImportPatchFromStream(stream);
  } catch (const TPluginError& e) {
    throw TPluginError("patch file " + fileName + ": " + e.what());
  }
}

bool TDSPBasePlugin::ImportPatchFromStream(TMemoryStream& stream) {
  const size_t base = stream.Tell();
  if (stream.Remaining() < 8 || std::memcmp(stream.Data() + base, kPatchMagic, 8) != 0) return false;

  struct Preset {
    std::string Name;
    std::vector<int32_t> Values;  // without the skipped leading values
  };
  std::vector<Preset> presets;
  try {
    stream.Seek(base + 8);
    if (stream.Remaining() >= 8) {
      char style[8];
      stream.Read(style, 8);
      if (TrimBlanks(std::string(style, 8)) == kPatchNewStyle)
        stream.ReadU32LE();  // format number
      else
        stream.Seek(base + 8);
    }
    stream.Need(kPatchTitleSize);
    stream.Seek(stream.Tell() + kPatchTitleSize);
    const int32_t p = static_cast<int32_t>(stream.ReadU32LE());
    const int32_t q = static_cast<int32_t>(stream.ReadU32LE());
    if (p < 0 || q < 0) throw TStreamError("negative preset or value count");
    const uint64_t presetSize = kPatchNameSize + 4 * uint64_t(q);
    if (uint64_t(p) * presetSize > stream.Remaining()) throw TStreamError("file holds fewer presets than it counts");
    const int wanted = std::min(p, kPatchMaxPresets);
    for (int k = 0; k < wanted; ++k) {
      Preset preset;
      const size_t at = stream.Tell();
      const size_t len = std::min<size_t>(stream.ReadU8(), kPatchNameSize - 1);
      preset.Name.assign(reinterpret_cast<const char*>(stream.Data() + at + 1), len);
      stream.Seek(at + kPatchNameSize);
      const int skip = std::min(q, kPatchSkippedValues);
      stream.Seek(stream.Tell() + size_t(skip) * 4);
      preset.Values.resize(static_cast<size_t>(q - skip));
      for (int32_t& v : preset.Values) v = static_cast<int32_t>(stream.ReadU32LE());
      presets.push_back(std::move(preset));
    }
  } catch (const TStreamError& e) {
    throw TPluginError(std::string("refused: ") + e.what());
  }

  for (size_t k = 0; k < presets.size() && k < Programs.size(); ++k) {
    const std::string trimmed = TrimBlanks(presets[k].Name);
    if (trimmed.empty() || trimmed == "!e") continue;  // "!e" marks an empty slot
    TUpdateLock lock(*this);
    TDSPPluginProgram& program = Programs[k];
    program.Name = presets[k].Name;
    for (size_t i = 0; i < presets[k].Values.size(); ++i) {
      const size_t index = i + kPatchFirstParam;
      if (index >= program.Values.size() || index >= ParamsInfo.size() || index >= static_cast<size_t>(NumImportParams))
        break;
      StoreRelaxed(program.Values[index], ImportValue(ParamsInfo[index], presets[k].Values[i]));
      ParameterChanged(static_cast<int>(index));
    }
  }
  return true;
}
