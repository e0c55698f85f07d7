// The factory bank's source form: readable preset files that name each
// parameter and give its value the way the editor shows it, compiled into the
// chunk-form FXB that the instrument loads at initialisation.
//
//   # a comment
//   program "BS Round Sub"
//     OSC1 Waveform = Bass3
//     ENV1 Release = 180 ms
//     Flt1L:Cutoff = 900 Hz
//   end
//
// A parameter that a program does not list keeps its registered default.
// Names are the registry's short names; where a short name repeats, the key
// carries the section it belongs to ("Flt1L:Cutoff", "Seq2:Sq1GateAmt").
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

class TPresetError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One sub-preset of the source form: its group, name and the values it sets;
// the group's other parameters take their registered defaults.
//
//   group Reverb
//   subpreset "Small Room"
//     Rvb:Size = 20
//   end
struct TPresetSubPreset {
  int GroupId = 0;
  std::string Name;
  std::vector<std::pair<int, float>> Set;  // parameter index, normalised value
  std::string Where;
};

struct TPresetProgram {
  std::string Name;
  std::vector<float> Values;  // normalised, one per parameter
  std::string Where;          // file and line of its header, for messages
};

class TPresetCompiler {
 public:
  static constexpr size_t MaxNameLength = 24;
  static constexpr size_t MaxSubPresetNameLength = 35;

  TPresetCompiler();
  ~TPresetCompiler();

  int ParamCount() const;
  int ProgramCount() const;
  // The key a source file uses for a parameter, and back (-1 for no such key).
  const std::string& Key(int index) const;
  int IndexOfKey(const std::string& key) const;
  // One line per parameter: key, index, range, default and its display text.
  std::string DescribeParameters() const;
  // The text the editor shows for a normalised value.
  std::string Display(int index, float normalised) const;
  // The normalised value of a value text; throws TPresetError saying why not.
  float ParseValue(int index, const std::string& text) const;

  // Parses one source file and appends its programs; throws TPresetError
  // naming file and line of the first fault, and adds nothing then.
  void AddSource(const std::string& text, const std::string& fileName);
  const std::vector<TPresetProgram>& Programs() const { return Parsed; }

  // Parses one sub-preset file (a group line, then sub-preset blocks); a key
  // outside the group's parameters is refused. Throws like AddSource.
  void AddSubPresetSource(const std::string& text, const std::string& fileName);
  const std::vector<TPresetSubPreset>& SubPresets() const { return ParsedSubPresets; }

  // The whole bank: the parsed programs in order, then blank-named programs
  // up to the instrument's program count. Blank programs store no values.
  std::vector<uint8_t> BankFxb() const;

 private:
  struct TImpl;
  std::unique_ptr<TImpl> Impl;
  std::vector<TPresetProgram> Parsed;
  std::vector<TPresetSubPreset> ParsedSubPresets;
};
