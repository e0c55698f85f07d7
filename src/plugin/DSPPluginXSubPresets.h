// Sub-presets: named snapshots of a group of parameters (one effect, all
// effects together, one step sequencer). Each group keeps its own list; the
// lists travel in the bank chunk and in files of their own (.spi for one
// sub-preset, .spf for a whole group).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct TSubPreset {
  std::string Name;           // at most SubPresetFormat::MaxNameLength characters
  std::vector<float> Values;  // normalised, one per parameter, in the group's order
  bool operator==(const TSubPreset&) const = default;
};

struct TSubPresetGroup {
  int32_t Id = 0;
  std::string Name;  // "Reverb", "Sequencer1", ...
  std::vector<int16_t> Params;
  std::vector<TSubPreset> SubPresets;
  std::string LastName;  // last applied or saved, offered when saving
  bool operator==(const TSubPresetGroup&) const = default;
};
using TSubPresetGroups = std::vector<TSubPresetGroup>;

namespace SubPresetFormat {
constexpr char PresetMarker[] = "sPsT";   // one sub-preset: a .spi file
constexpr char GroupMarker[] = "SpGp";    // one group: a .spf file
constexpr char BlockMarker[] = "SuBpRe";  // every group, after the programs of a bank chunk
constexpr uint16_t Version = 2;
constexpr size_t MaxNameLength = 35;
constexpr size_t MaxGroupNameLength = 255;
// The smallest sub-preset block: marker, version, id, name size, an empty
// length-prefixed name, value count.
constexpr size_t MinPresetBlockSize = 4 + 2 + 2 + 2 + 1 + 4;
constexpr size_t MinGroupBlockSize = 4 + 2 + 2 + 4;
constexpr int ItemsPerColumn = 16;
}  // namespace SubPresetFormat

namespace SubPresetTexts {
constexpr char NoPresets[] = "No Presets...";
constexpr char SaveHere[] = "Save Sub-Preset Here";
constexpr char SaveToDisk[] = "Save Sub-Preset To Disk";
constexpr char Load[] = "Load Sub-Preset";
constexpr char LoadBank[] = "Load Sub-Preset Bank";
constexpr char SaveBank[] = "Save Sub-Preset Bank";
constexpr char WhatsThis[] = "Whats this?";
constexpr char WhatsThisText1[] = "Sub-Presets for each effect group and also one for the effects combined.\r\n\r\n";
constexpr char WhatsThisText2[] =
    "You can edit or create your own and also save and re-load them in the other Orbis SP plugins";
constexpr char WhatsThisText3[] = " that use Sub Presets.";
constexpr char SaveCaption[] = "Save Sub Preset";
constexpr char SavePrompt[] = "Name...";
constexpr char WrongGroupFile[] = "That sub-preset file is not for this sub-preset group.";
constexpr char WrongGroupBank[] = "The sub-preset bank is not for this sub-preset group.";
constexpr char ClearQuestion[] = "Clear existing sub-presets for the group?";
constexpr char SaveFileTitle[] = "Save Sub-Preset";
constexpr char LoadFileTitle[] = "Load Sub-Preset";
constexpr char SaveBankTitle[] = "Save Sub-Preset Bank";
constexpr char LoadBankTitle[] = "Open Sub-Presets Bank";
constexpr char FileExtension[] = "spi";
constexpr char BankExtension[] = "spf";
constexpr char FileFilter[] = "Orbis SP Sub-Preset(*.spi)|*.spi";
constexpr char BankFilter[] = "Orbis SP Sub-Presets(*.spf)|*.spf";
}  // namespace SubPresetTexts

// What a menu entry of a group's "Preset" menu does when clicked.
enum class TSubPresetAction : uint8_t {
  None,  // separators and the "No Presets..." line
  Apply,
  SaveHere,
  SaveToDisk,
  Load,
  LoadBank,
  SaveBank,
  WhatsThis,
};

struct TSubPresetMenuItem {
  std::string Caption;  // empty for a separator
  TSubPresetAction Action = TSubPresetAction::None;
  int GroupId = 0;
  int Index = -1;          // the sub-preset of an Apply item
  bool NewColumn = false;  // the item starts a new menu column
  bool Separator = false;
};
using TSubPresetMenu = std::vector<TSubPresetMenuItem>;

// A sub-preset or group block as read from outside data, before it is stored.
struct TParsedSubPreset {
  uint16_t GroupId = 0;
  std::string Name;
  std::vector<float> Values;
};
struct TParsedSubPresetGroup {
  uint16_t GroupId = 0;
  std::vector<TParsedSubPreset> SubPresets;
};

// A file name made from a sub-preset or group name: the characters that no
// file system takes become '_'.
std::string CleanSubPresetFileName(const std::string& name);

// Dialogs that the framework asks of whoever shows its editor. Every request
// answers through its callback, later and on the window thread, never by
// blocking the caller.
struct TFileDialogRequest {
  bool Save = false;
  std::string Title;
  std::string DefaultExtension;  // without the point
  std::string Filter;            // "Description(*.ext)|*.ext"
  std::string InitialFolder;
  std::string FileName;
  bool MustExist = false;        // open dialogs
  bool PromptOverwrite = false;  // save dialogs
};

class TFrameworkDialogs {
 public:
  virtual ~TFrameworkDialogs() = default;
  virtual void ShowMessage(const std::string& text) = 0;
  virtual void AskYesNo(const std::string& text, std::function<void(bool yes)> answer) = 0;
  virtual void InputBox(const std::string& caption, const std::string& prompt, const std::string& proposed,
                        std::function<void(bool ok, const std::string& text)> answer) = 0;
  virtual void FileDialog(const TFileDialogRequest& request,
                          std::function<void(bool ok, const std::string& path)> answer) = 0;
};
