// Plug-in base: parameter values, the bank of programs, the program-change
// protocol, the process-wide lock, and the host chunk formats.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "dsp/DSPControl.h"
#include "plugin/DSPPluginParams.h"
#include "plugin/DSPStreams.h"

struct TMidiMessage {
  uint16_t Type = 0;
  uint16_t Number = 0;
  uint16_t Value = 0;
  uint16_t Channel = 0;
};

struct TDSPPluginProgram {
  std::string Name;
  std::vector<float> Values;  // normalised, numParams entries
  bool operator==(const TDSPPluginProgram&) const = default;
};
using TDSPPluginPrograms = std::vector<TDSPPluginProgram>;

struct THostTimeInfo {
  bool TempoValid = false;
  bool TimeSigValid = false;
  uint8_t Numerator = 4;
  uint8_t Denominator = 4;
  float Tempo = 120;
  float MsPerTick = 60000.0f / 120 / 120;
  float Hundred = 100;
};

// Thrown by the format readers for data they refuse; the message is shown to the user.
class TPluginError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

namespace PostbackCodes {
constexpr int ProgramChanged = 1000;
constexpr int BankChanged = 1001;
constexpr int RefreshControl = 10001;
}  // namespace PostbackCodes

// Marker texts of the chunk formats.
namespace ChunkMarkers {
constexpr char Bank[] = "DcHnK";
constexpr char Program[] = "PgCn";
constexpr uint16_t Version = 2;
}  // namespace ChunkMarkers

constexpr int kFxbHeaderSize = 164;
// Regular ("FxBk") bank files: the bank header and one header per program.
constexpr int kFxBankHeaderSize = 212;
constexpr int kFxProgramHeaderSize = 56;
constexpr int kFxProgramNameSize = 28;

// The header values of a regular bank file, handed to BeforeLoadBank.
struct TFxBankHeader {
  int32_t Version = 0;
  int32_t PluginID = 0;
  int32_t VendorVersion = 0;
  int32_t NumPrograms = 0;
};

// Relaxed access to values one host thread writes while another reads.
inline float LoadRelaxed(const float& v) {
  return std::atomic_ref<float>(const_cast<float&>(v)).load(std::memory_order_relaxed);
}
inline void StoreRelaxed(float& v, float x) { std::atomic_ref<float>(v).store(x, std::memory_order_relaxed); }

class TDSPBasePlugin : public TDSPBaseControl {
 public:
  TDSPBasePlugin();
  ~TDSPBasePlugin() override;

  virtual void PostProgramChanged();
  virtual void PostBankChanged();
  virtual void EnsureProgramNames();
  virtual void BeginParamUpdate() { ++UpdateDepth; }
  virtual void EndParamUpdate() { --UpdateDepth; }
  virtual void HandleMidiMessage(const TMidiMessage& /*message*/) {}
  virtual void ApplyAllParameters();
  virtual void SetUniqueID(char c1, char c2, char c3, char c4);
  virtual void ClearPrograms() { Programs.clear(); }
  virtual void UpdateTimeInfo() {}
  virtual void TimeSignatureChanged() {}
  virtual void TempoChanged() {}
  virtual int GetParamInt(int index) const;
  virtual float GetParamValue(int index) const;
  virtual float GetParamNormalized(int index) const;
  virtual int GetParamKind(int index) const;
  virtual void SetParamValue(int index, float value);
  virtual void SetParamNormalized(int index, float value);
  virtual void ParameterChanged(int /*index*/) {}
  virtual size_t SaveProgramToStream(int index, TMemoryStream& stream);
  virtual size_t LoadProgramFromStream(int index, TMemoryStream& stream);
  // Reads a bank or program chunk. The whole chunk is parsed before anything is
  // stored: data that is cut short or holds impossible counts is refused with
  // TPluginError and every program stays as it was.
  virtual size_t LoadChunk(TMemoryStream& stream, size_t size, bool isPreset);
  virtual size_t SaveChunk(TMemoryStream& stream, bool isPreset);
  virtual void BeforeLoadBank(const TFxBankHeader& /*header*/) {}
  // What the layers above keep after the programs of a chunk. The reader runs
  // after the programs are parsed and before anything is stored: it may only
  // parse (a TStreamError refuses the whole chunk); the store step runs once
  // the programs are in place.
  virtual void ReadChunkTail(TMemoryStream& /*stream*/, bool /*isPreset*/) {}
  virtual void StoreChunkTail() {}
  virtual void SetCurrentProgram(int index);
  virtual void SetProgramNameAt(int index, const std::string& name);
  virtual std::string GetProgramNameAt(int index) const;
  virtual std::string GetBankFileName() const { return {}; }
  virtual void ListProgramNames(std::vector<std::string>& lines) const;
  virtual void ListBankNames(std::vector<std::string>& lines) const;
  virtual void CreatePrograms();
  virtual void ProcessPendingChanges();
  virtual void LoadBankFromStream(TMemoryStream& stream);
  virtual void SaveBankToStream(TMemoryStream& stream);
  // State stream: current program, bank name, the bank, then the blocks of the
  // layers above. Answers false (and leaves the stream where it was) for data
  // that is no state stream; refuses damaged data whole with TPluginError.
  virtual void SaveStateToStream(TMemoryStream& stream);
  virtual bool LoadStateFromStream(TMemoryStream& stream);
  // Flat block of the first n normalised values. Answers false for data that
  // is no such block and leaves the stream where it was.
  virtual bool LoadParamsFromStream(TMemoryStream& stream);
  virtual void SaveParamsToStream(TMemoryStream& stream, int n);
  virtual void OnBankChanged() {}
  virtual void OnProgramChanged() {}
  virtual void ReapplyCurrentProgram() { SetCurrentProgram(CurrentProgram); }
  virtual bool CopyProgramTo(int index);

  static void Lock();
  static void Unlock();
  static std::recursive_mutex& ProcessLock();

  void SetParamCount(int n) { NumParams = NumImportParams = n; }
  void LockForUpdate() {
    Lock();
    BeginParamUpdate();
  }
  void UnlockAfterUpdate() {
    EndParamUpdate();
    Unlock();
  }

  // Bank files on disk. Failures raise TPluginError with the file's name;
  // the programs stay as they were.
  void LoadBankFile(const std::string& fileName);
  void SaveBankFile(const std::string& fileName);
  // Old patch files: answers false for a file of another kind, which is ignored.
  bool ImportPatchFile(const std::string& fileName);
  bool ImportPatchFromStream(TMemoryStream& stream);

  bool IsGlobalParam(int index) const { return ParamsInfo[index].IsGlobal; }
  bool ValidProgram(int index) const { return index >= 0 && index < static_cast<int>(Programs.size()); }

  std::string BankName = "Default Bank";
  std::atomic<bool> ProgramsPending{true};
  std::atomic<int> UpdateDepth{0};
  int32_t SkippedFxBkParams = 0;
  int32_t UniqueID = 0;
  char UniqueIDChars[4] = {0, 0, 0, 0};
  std::string LibraryPath;
  std::atomic<int32_t> IdleCounter{0};
  THostTimeInfo HostTimeInfo;
  int32_t NumParams = 0;
  int32_t NumImportParams = 0;
  TDSPPluginPrograms Programs;
  TDSPPluginParamsInfo ParamsInfo;
  std::atomic<int16_t> CurrentProgram{0};
  int32_t NumPrograms = 128;
  bool BankFilesAsChunks = true;
  int32_t VendorVersion = 1100;

 protected:
  // Regular ("FxBk") bank form.
  virtual void LoadRegularBank(TMemoryStream& stream);
  virtual void SaveRegularBank(TMemoryStream& stream);
  // Blocks that the layers above keep after the bank in the state stream.
  virtual void SaveStateBlocks(TMemoryStream& /*stream*/) {}
  virtual void LoadStateBlocks(TMemoryStream& /*stream*/) {}

 private:
  struct ParsedProgram {
    std::string Name;
    std::vector<float> Values;  // at most numParams, the rest skipped
  };
  ParsedProgram ParseProgramBlock(TMemoryStream& stream) const;
  void StoreProgram(int index, const ParsedProgram& parsed);
};
