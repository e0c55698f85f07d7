// Bank files and host chunks as readable, diffable text, and back.
//
// A bank document holds every field of the binary forms that a reader looks
// at; markers, reserved bytes, lengths and counts are derived when writing, so
// a bank written by the instrument survives bank -> text -> bank byte for byte,
// and text written here survives text -> bank -> text.
#pragma once

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

class TVstHost;

class TBankError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class TBankForm { FxbChunk, FxbRegular, BankChunk, ProgramChunk };

struct TBankProgram {
  std::string Name;
  std::vector<float> Values;  // normalised, as stored
  // The regular form repeats the identity in every program; kept where it differs.
  int32_t PluginID = 0;
  int32_t VendorVersion = 0;
};

// The sub-presets block that follows the programs of a bank chunk: groups by
// id, each with its named sub-presets. Held here only when the bytes are in
// the form the instrument writes, so that they come back byte for byte;
// anything else stays in the trailer as raw bytes.
struct TBankSubPreset {
  std::string Name;
  std::vector<float> Values;
};
struct TBankSubPresetGroup {
  uint16_t Id = 0;
  std::vector<TBankSubPreset> SubPresets;
};

struct TBankDocument {
  TBankForm Form = TBankForm::FxbChunk;
  int32_t FormatVersion = 1;  // FXB header
  int32_t PluginID = 0;
  int32_t VendorVersion = 0;
  int32_t HeaderPrograms = 0;  // program count of the chunk-form FXB header
  uint16_t ChunkVersion = 2;   // bank and program chunk blocks
  std::vector<TBankProgram> Programs;
  bool HasSubPresets = false;
  std::vector<TBankSubPresetGroup> SubPresetGroups;
  std::vector<uint8_t> Trailer;  // after the program blocks (and the sub-presets), as raw bytes
  std::vector<uint8_t> Tail;     // after the chunk of a chunk-form FXB file
};

// Parameter names and display texts for the comments of the text form.
class TParamDescriber {
 public:
  virtual ~TParamDescriber() = default;
  virtual std::string Name(int index) = 0;
  virtual std::string Display(int index, float value) = 0;
};

// Asks a loaded instrument: names through effGetParamName, display texts by
// setting the value on this (scratch) instance and asking effGetParamDisplay.
class THostParamDescriber : public TParamDescriber {
 public:
  explicit THostParamDescriber(TVstHost& host) : Host(host) {}
  std::string Name(int index) override;
  std::string Display(int index, float value) override;

 private:
  TVstHost& Host;
  std::map<int, std::string> Names;
  std::map<std::pair<int, uint32_t>, std::string> Displays;
};

// Binary forms: chunk-form ("FBCh") and regular ("FxBk") FXB files, bank
// chunks ("DcHnK") and single-program chunks ("PgCn"). Throws TBankError for
// data of another kind, data cut short and counts beyond the data.
TBankDocument ReadBankBinary(const uint8_t* data, size_t size);
std::vector<uint8_t> WriteBankBinary(const TBankDocument& doc);

bool IsBankText(const uint8_t* data, size_t size);
// The describer may be null: the text then carries no names and no display texts.
std::string WriteBankText(const TBankDocument& doc, TParamDescriber* describer);
// Throws TBankError naming the line of the first fault.
TBankDocument ReadBankText(const std::string& text);
