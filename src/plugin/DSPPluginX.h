// The framework object: the parameter registry and its display texts, the
// framework's own parameters and master stage, the build sequence, MIDI
// dispatch and controller maps, postbacks to the window thread.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "host/DSPVSTBase.h"
#include "platform/EditorWindow.h"
#include "plugin/DSPPluginXSubPresets.h"
#include "plugin/PostbackMsg1.h"

class TSPEditor;
class TSPThemeGUIControl;
class TSPThemeGUIPanel;
class TSPThemeGUILabel;
class TSPThemeGUINoteBookButton;
class TSPThemeGUISubPresetsButton;

// A node that collects one engine block of interleaved stereo samples.
class TChannelSum : public TDSPControl {
 public:
  explicit TChannelSum(std::string name = {}) : Name(std::move(name)) {}
  void RateChanged() override;
  void Clear();
  std::string Name;
  std::vector<float> Buffer;  // left, right, left, right ... one engine block
};
class TInputChannelSum : public TChannelSum {
 public:
  using TChannelSum::TChannelSum;
};
class TOutPutChannelSum : public TChannelSum {
 public:
  using TChannelSum::TChannelSum;
};

namespace FrameworkParams {
constexpr int Volume = 0, Pan = 1, Mute = 2, Solo = 3, Bypass = 4;
constexpr int Count = 10;
}  // namespace FrameworkParams

// Codes that Notify passes on to the editor and an embedding application.
namespace NotifyCodes {
// Passed on unchanged from the three forwarding framework messages; what they
// mean is the embedding application's affair.
constexpr int Forwarded1 = 8007;
constexpr int MidiParamChanged = 8011;
constexpr int IoChanged = 8012;
constexpr int BankChanged = 8040;
constexpr int ProgramChanged = 8041;
constexpr int Forwarded2 = 8046;
constexpr int Forwarded3 = 8048;
}  // namespace NotifyCodes

// Codes of FrameworkMessage, the entry of an application that embeds the
// framework instead of a VST host. Codes not listed answer 1.
namespace FrameworkMessages {
constexpr int Forward1 = 8023;          // Notify Forwarded1
constexpr int ReapplyProgram = 8031;    // ReapplyCurrentProgram
constexpr int AskHasEditor = 8037;      // answers 2 with an editor, else 0
constexpr int Forward2 = 8047;          // Notify Forwarded2
constexpr int Forward3 = 8049;          // Notify Forwarded3
constexpr int ParameterChanged = 8051;  // ParameterChanged of the index given
// These answer through a reply record (or take a stream from it).
constexpr int SaveState = 8028;     // the framework state stream, written to the reply's stream
constexpr int LoadState = 8029;     // the framework state stream, read from the reply's stream
constexpr int BankName = 8042;      // the bank name as the reply's text
constexpr int ProgramName = 8043;   // the name of program b as the reply's text
constexpr int BankNames = 8044;     // ListBankNames into the reply's lines
constexpr int ProgramNames = 8045;  // ListProgramNames into the reply's lines
}  // namespace FrameworkMessages

// What a framework message answers beside its number.
struct TFrameworkReply {
  std::string Text;
  std::vector<std::string> Lines;
  TMemoryStream* Stream = nullptr;  // written by SaveState, read by LoadState
};

// Names of a choice list by index; null or "" outside the list.
using TDisplayListProc = const char* (*)(int index);

class TDSPPluginX : public TDSPVSTBase, public TPostbackTarget {
 public:
  static constexpr int CcMapSize = 128;
  static constexpr int RpnMapSize = 3001;

  TDSPPluginX();
  ~TDSPPluginX() override;

  // Build sequence and host-facing initialisation.
  using TDSPVSTBase::Initialize;
  void Initialize(audioMasterCallback audioMaster) override;
  virtual bool ReadsPrograms() const { return true; }
  virtual void BuildParameterControls();
  virtual void CreateEditorBody();
  virtual void LayoutPanels() {}
  virtual void BuildPageControls() {}
  // Declares the sub-preset groups and their parameters (instruments with an
  // editor): part of the build sequence, since banks carry the groups whether
  // or not the editor is ever shown.
  virtual void DeclareSubPresetGroups() {}
  virtual void CreateComponents() {}
  virtual void DestroyComponents() {}
  virtual void CreateParamInfos();
  // The tables a layer derives from where its parameters sit in the registry
  // (role of an index and back), without declaring the records themselves.
  // CreateParamInfos builds them too; this alone runs when the records were
  // copied from another instance of the class.
  virtual void MapParamRoles() {}
  // True for a class whose every instance declares the same records (no
  // per-instance choice feeds its CreateParamInfos): its records are then
  // declared once per process and copied by every further instance.
  virtual bool ParamInfosSharedByClass() const { return false; }
  void DeclareParamInfos();
  virtual void BuildNrpnMap() {}
  virtual void BuildMidiMaps();
  virtual void BuildAll();
  void LoadFactoryBank();

  // Rendering.
  void ApplyMasterGain() override;
  void RenderBlock() override;
  bool EngineEnabled() const override { return Enabled; }
  bool EngineBypassed() const override { return Bypassed; }
  bool BlockHasSoundNow() const override { return BlockHasSound; }
  const float* OutputSumBuffer() const override { return OutputSum.Buffer.data(); }
  virtual bool DetectSound(const float* buffer, int count) const;
  void RateChanged() override;

  // Parameters.
  void ParameterChanged(int index) override;
  virtual void GetParamDisplay(int mode, int index, std::string& text, float value);
  virtual void SetEnabledFromParams();
  virtual bool ResolveMidiTarget(int& index, float& value, float inValue, int number, int mode);
  virtual void FormatParamValue(int kind, std::string& text, float maximum, float minimum, float value);
  static void RegisterDisplayList(int kind, TDisplayListProc names);

  // MIDI.
  void HandleMidiMessage(const TMidiMessage& message) override;
  virtual void NoteOn(const TMidiMessage& /*message*/) {}
  virtual void NoteOff(const TMidiMessage& /*message*/) {}
  virtual void ApplyPitchBend();
  // Channel-mode controllers on numbers the CC map leaves free: what players
  // expect of an instrument's MIDI input. The synth layers act on the voices.
  static constexpr int SustainCc = 64, AllSoundOffCc = 120, ResetControllersCc = 121, AllNotesOffCc = 123;
  virtual void SustainPedal(bool /*down*/) {}
  virtual void AllSoundOff() {}
  virtual void ReleaseAllNotes() {}
  virtual void ResetControllers();

  // Program changes, editor binding, notifications.
  void SetCurrentProgram(int index) override;
  void ApplyAllParameters() override;
  void PostProgramChanged() override;
  void PostBankChanged() override;
  void OnProgramChanged() override;
  void OnBankChanged() override;
  virtual void RefreshControl(int index);
  virtual void UpdateControl(int index, bool immediate);
  // Queues a refresh of every bound control (program changes).
  void RefreshControlsLater();
  virtual int Notify(int code, int value = 0);
  virtual int FrameworkMessage(int code, const char* text, int a, int b, int c);
  // The same with a reply record for the messages that answer texts, lists
  // or streams; those answer 0 without one, and for data that is refused.
  virtual int FrameworkMessage(int code, const char* text, int a, int b, int c, TFrameworkReply* reply);
  void HandlePostback(const TPostbackRecord& record) override;

  // Editor requests (DSPPluginXWindow.cpp).
  intptr_t editGetRect(ERect** rect) override;
  intptr_t editOpen(void* parent) override;
  void editClose() override;
  // The host's idle call runs on the window thread: queued postbacks run here.
  void editIdle() override;
  bool IsEditorOpen() const override;
  intptr_t dispatcher(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) override;
  // What the window shows: made at the first open or picture; null without the has-editor flag.
  Platform::IEditorView* EditorView();
  virtual std::unique_ptr<Platform::IEditorView> CreateEditorView();
  // The vendor-specific picture call (VstInterface.h).
  intptr_t EditorPicture(intptr_t page, TalvaraEditorPicture* record);
  std::string EffectName() const override { return HostEffectName; }
  std::string VendorString() const override { return HostVendorString; }

  // Editor model: the body, its panels and one control per placed parameter,
  // built once, when first needed (the window opened, a picture taken, a
  // dialog shown, the model asked for), for an instrument that has an editor:
  // most instances of a project are never shown, and building the tree was a
  // third of an instance's start. Panel 0 is the body, panel 1 the title panel.
  void EnsureEditor();
  virtual int AddPanel(TSPThemeGUIPanel* panel);
  // A panel in the panel with index parent (0: the body), at body pixels.
  TSPThemeGUIPanel* NewPanel(const std::string& caption, int parent, int left, int top, int width, int height,
                             int style);
  TSPThemeGUIPanel* PanelAt(int index) const;
  int PanelCount() const { return static_cast<int>(Panels.size()); }
  void CreateChoiceList(TSPThemeGUIControl& control, std::vector<std::string>& choices, int& count);
  virtual void ControlChanged(TSPThemeGUIControl& control);
  TSPThemeGUISubPresetsButton* CreateSubPresetsButton(const std::string& caption, int left, int panelIndex, int groupId,
                                                      int top);
  // A page tab in the body that shows the panels of its group and page.
  TSPThemeGUINoteBookButton* CreateNoteBookButton(const std::string& caption, int left, int top, int group, int page);
  TSPEditor* EditorModel() {
    EnsureEditor();
    return Editor.get();
  }
  // Ends every automation gesture still open towards the host (a release
  // the window never saw, an editor closed in the middle of a drag).
  void CloseOpenEdits();

  // Sub-presets (groups are declared by DeclareSubPresetGroups).
  void AddSubPresetGroup(int id, const std::string& name);
  TSubPresetGroup* FindSubPresetGroup(int id);
  const TSubPresetGroup* FindSubPresetGroup(int id) const;
  void AddSubPresetParam(int id, int paramIndex);
  virtual void BuildSubPresetMenu(int groupId, TSubPresetMenu& menu) const;
  virtual void SubPresetMenuClicked(const TSubPresetMenuItem& item);
  // Asks for a name and stores the group's current values under it; done
  // receives the sub-preset index, or -1 when nothing was saved.
  virtual void SaveSubPresetHere(int groupId, std::function<void(int index)> done = {});
  // The store step of SaveSubPresetHere once the name is known.
  int StoreSubPreset(int groupId, const std::string& name);
  virtual void ApplySubPreset(int groupId, int index);
  virtual void SaveSubPresetFile(int groupId);
  virtual void LoadSubPresetFile(int groupId);
  virtual void SaveSubPresetBankFile(int groupId);
  virtual void LoadSubPresetBankFile(int groupId);
  // Blocks. The readers parse a whole block before they store anything: data
  // that is cut short or claims more than it holds is refused with
  // TPluginError and every group stays as it was. A block without its marker
  // is not read and the stream position stays where it was.
  virtual size_t WriteSubPresetsBlock(TMemoryStream& stream) const;
  virtual void ReadSubPresetsBlock(TMemoryStream& stream, bool clear);
  virtual size_t WriteGroupBlock(TMemoryStream& stream, int groupId) const;
  virtual bool ReadGroupBlock(TMemoryStream& stream, int targetId, bool clear, bool strict);
  virtual size_t WriteSubPresetBlock(TMemoryStream& stream, int groupId, int index) const;
  virtual int ReadSubPresetBlock(TMemoryStream& stream, int targetId, bool matchByName, bool strict);
  virtual void ClearSubPresets(TSubPresetGroup& group);
  // Whole .spi and .spf files; false with a message shown when refused.
  bool LoadSubPresetFileFrom(int groupId, const std::string& path);
  bool LoadSubPresetBankFileFrom(int groupId, const std::string& path, bool clear);
  bool SaveSubPresetFileTo(int groupId, int index, const std::string& path);
  bool SaveSubPresetBankFileTo(int groupId, const std::string& path);
  // Copies the current program: -1 asks where, -2 takes the next program with
  // a blank name (asking when there is none), else to that index.
  void CopyPresetInteractive(int target);
  // Shows text through the editor's dialogs; without them the text is kept
  // in LastMessage only.
  void ShowMessage(const std::string& text);

  // The bank chunk carries the sub-presets after its programs.
  size_t SaveChunk(TMemoryStream& stream, bool isPreset) override;
  void ReadChunkTail(TMemoryStream& stream, bool isPreset) override;
  void StoreChunkTail() override;

  // A state stream refused after its bank was read leaves the sub-presets as
  // they were, as the base keeps the programs.
  bool LoadStateFromStream(TMemoryStream& stream) override;

  std::unique_ptr<TSPEditor> Editor;
  std::vector<TSPThemeGUIPanel*> Panels;  // owned by the editor's tree
  std::vector<TSPThemeGUINoteBookButton*> PageTabs;
  TSPThemeGUILabel* TitleLabel = nullptr;

  TSubPresetGroups SubPresetGroups;
  TFrameworkDialogs* Dialogs = nullptr;
  std::string LastMessage;

  std::string HostEffectName = "Plugin";
  std::string HostVendorString = "X";
  bool HasEditor = false;
  int EditorWidth = 400;
  int EditorHeight = 400;
  std::atomic<bool> Enabled{true};
  std::atomic<bool> Bypassed{false};
  bool Built = false;
  bool BlockHasSound = false;
  uint8_t FrameworkState = 0;
  int SignalSourceCount = 0;  // graph nodes feeding the output sums; none in this instrument

  TInputChannelSum InputSum{"Input"};
  TOutPutChannelSum OutputSum{"Output"};
  TInputChannelSum MidiInputSum{"MIDI"};
  TOutPutChannelSum MidiOutputSum{"MIDI"};

  std::array<int16_t, CcMapSize> CcMap{};
  std::vector<int16_t> RpnMap;
  struct TNRPNEntry {
    int16_t Source;
    int16_t Control;
  };
  std::vector<TNRPNEntry> NrpnMap;
  int32_t PitchBendValue = 0;
  float BendRange = 2.0f;
  float BendAmount = 0.0f;

  // Master stage: 4 ms ramps on volume and pan.
  struct TRamp {
    float Current = 0, Start = 0, Target = 0;
    int Counter = 0, Length = 0;
    float Step = 0;
    bool Active = false;
  };
  TRamp VolumeRamp{1.0f, 1.0f, 1.0f};
  TRamp PanRamp{0.5f, 0.5f, 0.5f};
  // Written by whichever thread changes the parameter, picked up by the audio
  // thread at the next engine block, where the ramp starts.
  std::atomic<float> VolumeTarget{1.0f};
  std::atomic<float> PanTarget{0.5f};
  float GainL = 1.0f, GainR = 1.0f;

 protected:
  std::string ParamDisplayText(int32_t index) override;
  void SaveStateBlocks(TMemoryStream& stream) override;
  void LoadStateBlocks(TMemoryStream& stream) override;
  void StartRamp(TRamp& ramp, float target);
  ERect EditorRect{};
  std::unique_ptr<Platform::IEditorView> EditorViewObject;
  std::unique_ptr<Platform::TEditorWindow> EditorWindow;  // while the host shows the editor

 private:
  void BindControl(TSPThemeGUIControl& control, int index);
  void EditGesture(TSPThemeGUIControl& control, bool open);
  void ResetToDefault(TSPThemeGUIControl& control);
  void AskTypedValue(TSPThemeGUIControl& control);
  bool ValueFromText(int index, const std::string& text, float& normalised, std::string& refusal);
  std::vector<int> OpenEdits;  // parameters with an automation gesture open towards the host
  std::unique_ptr<TFrameworkDialogs> EditorDialogs;
  // The dialogs to ask: those set by an embedding application, else the editor's (built for it).
  TFrameworkDialogs* ActiveDialogs();
  std::atomic<bool> EditorBuilt{false};
  // The sub-presets block of a chunk being loaded, parsed before the
  // programs are stored and stored after them.
  std::vector<TParsedSubPresetGroup> PendingSubPresets;
  bool HasPendingSubPresets = false;
  bool ParseSubPresetBlock(TMemoryStream& stream, TParsedSubPreset& out) const;
  bool ParseGroupBlock(TMemoryStream& stream, TParsedSubPresetGroup& out) const;
  bool ParseSubPresetsBlock(TMemoryStream& stream, std::vector<TParsedSubPresetGroup>& out) const;
  int StoreParsedSubPreset(TSubPresetGroup& group, const TParsedSubPreset& parsed, bool matchByName);
  TFileDialogRequest SubPresetDialog(bool save, bool bank, const std::string& fileName) const;
};
