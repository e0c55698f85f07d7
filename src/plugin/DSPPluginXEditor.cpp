// The framework's side of the editor: the body, the title panel and one
// themed control per placed parameter, the binding of controls to their
// parameters in both directions, page tabs, "Preset" buttons and the
// editor's dialogs for the framework's questions.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <mutex>

#include "dsp/DSPMath.h"
#include "gui/SPEditor.h"
#include "gui/SPPopupMenu.h"
#include "gui/SPThemeGUI.h"
#include "plugin/DSPPluginX.h"

namespace {

constexpr int kBodySurface = 5;
constexpr int kTitleSurface = 0;
constexpr int kTitleHeight = 32;
constexpr int kTitleLabelTop = 2, kTitleLabelLeft = 550;

// Control kinds of the registry's placement records.
namespace ControlKinds {
constexpr int Knob = 1, VerticalFader = 4, HorizontalFader = 7, VerticalMeter = 13, HorizontalMeter = 16, Led = 19,
              Switch = 22, ValueField = 23, ValueSwitch = 24, ChoiceField = 25, ChoiceSwitch = 26;
}

// Caption placement bits of ControlOptions.
namespace ControlOptionBits {
constexpr int CaptionRight = 4, CaptionLeft = 2, CaptionCentreV = 0x20, HideValue = 0x80;
}

// The editor's overlays answer the framework's questions.
class TEditorDialogs : public TFrameworkDialogs {
 public:
  explicit TEditorDialogs(TSPEditor& editor) : Editor(editor) {}
  void ShowMessage(const std::string& text) override { Editor.ShowMessage(text, TSPMessageButtons::Ok, {}); }
  void AskYesNo(const std::string& text, std::function<void(bool)> answer) override {
    // Any result other than Yes reaches the callback as false.
    Editor.ShowMessage(text, TSPMessageButtons::YesNo,
                       [answer](TSPMessageResult r) { answer(r == TSPMessageResult::Yes); });
  }
  void InputBox(const std::string& caption, const std::string& prompt, const std::string& proposed,
                std::function<void(bool, const std::string&)> answer) override {
    Editor.ShowInputBox(caption, prompt, proposed, answer);
  }
  void FileDialog(const TFileDialogRequest& r, std::function<void(bool, const std::string&)> answer) override {
    TSPFileChooserOptions o;
    o.Save = r.Save;
    o.Title = r.Title;
    o.DefaultExt = r.DefaultExtension;
    o.Filter = r.Filter;
    o.Folder = r.InitialFolder;
    o.FileName = r.FileName;
    o.OverwritePrompt = r.PromptOverwrite;
    o.MustExist = r.MustExist;
    Editor.ShowFileChooser(o, answer);
  }

 private:
  TSPEditor& Editor;
};

// A text of blanks only ends with b equal to e and gives an empty string.
std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

std::string Lower(std::string s) {
  // The cast is needed because tolower is undefined for negative char values other than EOF.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The leading number of a display text ("440.0 Hz", "-6.0dB"), if any.
bool LeadingNumber(const std::string& text, double& out) {
  const std::string t = Trim(text);
  if (t.empty()) return false;
  char* end = nullptr;
  out = std::strtod(t.c_str(), &end);
  // An unmoved end pointer means that no number was read. strtod also accepts "inf" and "nan",
  // which the finiteness test turns away. Whatever follows the number is ignored, so "440.0 Hz"
  // gives 440.
  return end != t.c_str() && std::isfinite(out);
}

std::string Quoted(const std::string& s) {
  std::string q(1, '"');
  q += s;
  q += '"';
  return q;
}

// Supplies the end of a refusal sentence: "-60 dB" and "12 dB" give ": type a value from -60 dB to
// 12 dB."
std::string Range(const std::string& low, const std::string& high) {
  std::string t = ": type a value from ";
  t += Trim(low);
  t += " to ";
  t += Trim(high);
  t += '.';
  return t;
}

}  // namespace

// ---- Building ----

void TDSPPluginX::EnsureEditor() {
  // This check takes no lock, so calls after the build are cheap. The acquire load pairs with the
  // release store at the end: a thread that sees true also sees the finished controls.
  if (!HasEditor || !Built || EditorBuilt.load(std::memory_order_acquire)) return;
  // Under the process-wide lock: parameter changes on other threads read the
  // controls' bindings, which the build fills in.
  std::lock_guard<std::recursive_mutex> g(ProcessLock());
  // Another thread may have finished the build while this one waited for the lock.
  if (EditorBuilt.load(std::memory_order_relaxed)) return;
  // The order matters: the body has to be registered before anything can be placed on it, and
  // parameter controls look up their panels by index, so the panels must exist first.
  CreateEditorBody();
  LayoutPanels();
  BuildParameterControls();
  BuildPageControls();
  EditorBuilt.store(true, std::memory_order_release);
}

TFrameworkDialogs* TDSPPluginX::ActiveDialogs() {
  // Building the editor fills in Dialogs if nobody else has. The result is still null when the
  // plugin has no editor or is not yet built, so callers test it.
  if (!Dialogs) EnsureEditor();
  return Dialogs;
}

// The returned index is what NewPanel takes as parent and what a parameter's PanelIndex refers to,
// so panels must keep the order in which they were added. The list holds plain pointers and does
// not own the panels.
int TDSPPluginX::AddPanel(TSPThemeGUIPanel* panel) {
  panel->ThemeIndex = 0;
  panel->Loaded();
  Panels.push_back(panel);
  return static_cast<int>(Panels.size()) - 1;
}

// An index outside the list, such as -1, gives null, which callers treat as "not placed".
TSPThemeGUIPanel* TDSPPluginX::PanelAt(int index) const {
  return index >= 0 && index < static_cast<int>(Panels.size()) ? Panels[static_cast<size_t>(index)] : nullptr;
}

// Left and top are given in the coordinates the parent's own Left and Top use, and the relative
// position is derived from them: left 120 on a parent at 100 gives RelLeft 20. Geometry and style
// are set before AddPanel because that calls Loaded(). An unknown parent gives null and creates
// nothing.
TSPThemeGUIPanel* TDSPPluginX::NewPanel(const std::string& caption, int parent, int left, int top, int width,
                                        int height, int style) {
  TSPThemeGUIPanel* owner = PanelAt(parent);
  if (!owner) return nullptr;
  auto* panel = new TSPThemeGUIPanel(owner, caption);  // owned by its parent from here on
  panel->Left = left;
  panel->Top = top;
  panel->RelLeft = left - owner->Left;
  panel->RelTop = top - owner->Top;
  panel->Width = width;
  panel->Height = height;
  panel->StyleIndex = style;
  AddPanel(panel);
  return panel;
}

void TDSPPluginX::CreateEditorBody() {
  if (!HasEditor) return;
  Editor = std::make_unique<TSPEditor>(EditorWidth, EditorHeight);
  EditorDialogs = std::make_unique<TEditorDialogs>(*Editor);
  // Dialogs an embedding application set before the editor existed stay its own.
  if (!Dialogs) Dialogs = EditorDialogs.get();
  TSPThemeGUIBody& body = Editor->Body();
  body.Left = body.Top = 0;
  body.Width = EditorWidth;
  body.Height = EditorHeight;
  body.StyleIndex = kBodySurface;
  body.ShowCaption = 0;
  AddPanel(&body);
  // Parent 0 is the body registered just above. Without that registration NewPanel would return
  // null, and the title is used here without a test.
  TSPThemeGUIPanel* title = NewPanel("", 0, 1, 1, EditorWidth - 4, kTitleHeight, kTitleSurface);
  title->ShowCaption = 0;
  TitleLabel = new TSPThemeGUILabel(title);
  TitleLabel->RelTop = kTitleLabelTop;
  TitleLabel->RelLeft = kTitleLabelLeft;
  TitleLabel->Caption = HostEffectName;
  TitleLabel->ThemeIndex = 0;
  TitleLabel->Loaded();
}

// Creates a control for each parameter that has a known kind and an existing panel, and stores it
// in BoundControl, through which RefreshControl later finds it. Parameters left out keep
// BoundControl as it was.
void TDSPPluginX::BuildParameterControls() {
  if (!HasEditor || !Editor) return;
  using namespace ControlKinds;
  for (int i = 0; i < static_cast<int>(ParamsInfo.size()); ++i) {
    TDSPPluginParamInfo& r = ParamsInfo[static_cast<size_t>(i)];
    TSPThemeGUIPanel* panel = PanelAt(r.PanelIndex);
    if (r.ControlKind == -1 || !panel) continue;
    TSPThemeGUIController* c = nullptr;
    switch (r.ControlKind) {
      case Knob:
      case VerticalFader:
      case HorizontalFader:
      case ValueField:
      case ChoiceField: {
        auto* f = new TSPThemeGUIFader(panel);
        // One fader class covers five kinds, told apart by these flags. A knob has all four off,
        // while a choice field is a value box that also opens a list.
        f->Slider = r.ControlKind == VerticalFader || r.ControlKind == HorizontalFader;
        f->Horizontal = r.ControlKind == HorizontalFader;
        f->ValueBox = r.ControlKind == ValueField || r.ControlKind == ChoiceField;
        f->PopupList = r.ControlKind == ChoiceField;
        c = f;
        break;
      }
      case Switch:
      case ValueSwitch:
      case ChoiceSwitch: {
        auto* s = new TSPThemeGUISwitch(panel);
        s->ValueBox = r.ControlKind != Switch;
        s->PopupList = r.ControlKind == ChoiceSwitch;
        c = s;
        break;
      }
      case VerticalMeter:
      case HorizontalMeter:
      case Led: {
        auto* m = new TSPThemeGUIVUMeter(panel);
        // Meters only display, so they skip the step, caption options and binding below. They
        // still get a BoundControl, so RefreshControl can move them.
        m->Slider = r.ControlKind != Led;
        m->Horizontal = r.ControlKind == HorizontalMeter;
        m->RelTop = r.ControlTop;
        m->RelLeft = r.ControlLeft;
        m->StyleIndex = r.ControlStyle;
        m->ParamIndex = i;
        m->Caption = r.ControlCaption;
        m->Loaded();
        r.BoundControl = m;
        continue;
      }
      default:
        continue;
    }
    const float span = r.MaxValue - r.MinValue;
    // Controls work on 0..1, so the step is scaled by the range: a step of 1 on 0..10 becomes 0.1.
    // A range of zero width takes a full step instead of dividing by zero.
    c->SetStep(span != 0 ? r.StepSize / span : 1.0f);
    // Switches move by whole positions, whatever step the registry gives.
    if (r.ControlKind == Switch || r.ControlKind == ValueSwitch || r.ControlKind == ChoiceSwitch) c->Step = 1.0f;
    c->RelTop = r.ControlTop;
    c->RelLeft = r.ControlLeft;
    c->ThemeIndex = 0;
    c->StyleIndex = r.ControlStyle;
    c->ParamIndex = i;
    c->Caption = r.ControlCaption;
    const int o = r.ControlOptions;
    if (o & ControlOptionBits::CaptionRight) c->CaptionHAlign = 2;
    // Tested after the right bit, so left wins when both are set.
    if (o & ControlOptionBits::CaptionLeft) c->CaptionHAlign = 0;
    if (o & ControlOptionBits::CaptionCentreV) c->CaptionVAlign = 1;
    if (o & ControlOptionBits::HideValue) c->ShowValue = 0;
    BindControl(*c, i);
    c->Loaded();
    r.BoundControl = c;
    // The starting value is written to the field rather than through SetValue, whose change
    // reports RefreshControl has to switch off.
    c->Value = GetParamNormalized(i);
  }
}

// Connects a control to the plugin. Most handlers find the parameter through the control's
// ParamIndex, while the value text uses the index captured here, so the two must agree. The
// handlers hold a plain pointer to the plugin, which must outlive the control.
void TDSPPluginX::BindControl(TSPThemeGUIControl& c, int index) {
  c.ChangeHandler = [this](TSPThemeGUIControl& control) { ControlChanged(control); };
  c.ValueTextSource = [this, index](TSPThemeGUIControl&, std::string& text, float value) {
    const TDSPPluginParamInfo& r = ParamsInfo[static_cast<size_t>(index)];
    const float v = std::clamp(value, 0.0f, 1.0f);
    // Maps the control's 0..1 to the parameter's units before formatting: on a range of -60..12,
    // 0.5 is shown as the text for -24.
    GetParamDisplay(2, index, text, static_cast<float>(r.MinValue + (double(r.MaxValue) - r.MinValue) * v));
  };
  c.ChoiceSource = [this](TSPThemeGUIControl& control, TCtrlChoicesArray& choices, int32_t& count) {
    int n = 0;
    CreateChoiceList(control, choices, n);
    count = n;
  };
  c.EditBracket = [this](TSPThemeGUIControl& control, bool open) { EditGesture(control, open); };
  c.DefaultRequest = [this](TSPThemeGUIControl& control) { ResetToDefault(control); };
  c.TypeInRequest = [this](TSPThemeGUIControl& control) { AskTypedValue(control); };
}

// Lists the display text of each whole number in the parameter's range, both ends included, so
// entry k stands for lo + k: a range of 1..4 gives four entries, the first for 1. The list is
// cleared first, so a bad index or a reversed range leaves it empty with a count of 0.
void TDSPPluginX::CreateChoiceList(TSPThemeGUIControl& control, std::vector<std::string>& choices, int& count) {
  choices.clear();
  count = 0;
  const int p = control.ParamIndex;
  if (p < 0 || p >= static_cast<int>(ParamsInfo.size())) return;
  const TDSPPluginParamInfo& r = ParamsInfo[static_cast<size_t>(p)];
  const int lo = RoundToInt(r.MinValue), hi = RoundToInt(r.MaxValue);
  if (hi < lo) return;
  for (int n = lo; n <= hi; ++n) {
    std::string text;
    GetParamDisplay(2, p, text, static_cast<float>(n));
    choices.push_back(text);
  }
  count = static_cast<int>(choices.size());
}

TSPThemeGUISubPresetsButton* TDSPPluginX::CreateSubPresetsButton(const std::string& caption, int left, int panelIndex,
                                                                 int groupId, int top) {
  TSPThemeGUIPanel* panel = PanelAt(panelIndex);
  if (!panel) return nullptr;
  auto* b = new TSPThemeGUISubPresetsButton(panel);
  b->Caption = caption;
  b->RelLeft = left;
  b->RelTop = top;
  b->ThemeIndex = 0;
  b->StyleIndex = 0;
  // The menu is emptied and built anew on each call, so it follows the current state of the group
  // rather than the state when the button was made.
  b->MenuFiller = [this, groupId](TSPThemeGUIControl&, TSPPopupMenu& menu, bool) {
    TSubPresetMenu items;
    BuildSubPresetMenu(groupId, items);
    menu.Clear();
    for (const TSubPresetMenuItem& item : items) {
      if (item.Separator) {
        menu.AddSeparator();
        continue;
      }
      // The item is captured by copy because the list it comes from is gone once the filler
      // returns, while the click comes later.
      TSPMenuItem& m = menu.Add(item.Caption, item.Index,
                                [this, item](const TSPMenuItem&, const TSPPopupMenu&) { SubPresetMenuClicked(item); });
      m.BreakBefore = item.NewColumn;
      // Entries without an action stay visible but cannot be chosen.
      m.Enabled = item.Action != TSubPresetAction::None;
    }
  };
  b->Loaded();
  return b;
}

TSPThemeGUINoteBookButton* TDSPPluginX::CreateNoteBookButton(const std::string& caption, int left, int top, int group,
                                                             int page) {
  if (!Editor) return nullptr;
  auto* b = new TSPThemeGUINoteBookButton(&Editor->Body());
  b->Caption = caption;
  b->RelLeft = left;
  b->RelTop = top;
  b->ThemeIndex = 0;
  b->PageGroup = group;
  b->Page = page;
  b->Loaded();
  // The number of tabs in this list is also the editor's page count, and the first one is asked
  // for the selected page, so each page needs exactly one button here.
  PageTabs.push_back(b);
  return b;
}

// ---- Binding ----

void TDSPPluginX::ControlChanged(TSPThemeGUIControl& control) {
  const int index = control.ParamIndex;
  if (index < 0 || index >= NumParams) return;
  // Faders and choice lists run on 0..1; a switch counts 0 and 1 on its
  // range of 0..2, so its value is the normalised one as well.
  const float value = std::clamp(control.Value, 0.0f, 1.0f);
  {
    // The lock covers only the store. It is released before the calls below, which may reach the
    // host.
    std::lock_guard<std::recursive_mutex> lock(ProcessLock());
    SetParamNormalized(index, value);
  }
  // Within an edit gesture the change goes out as automation, which the host can record; outside
  // one it is a plain parameter change.
  if (control.IsEditing())
    setParameterAutomated(index, value);
  else
    setParameter(index, value);
}

// The path from parameter to control, the reverse of ControlChanged. It does nothing for
// parameters without a control, so it may be called before the editor is built.
void TDSPPluginX::RefreshControl(int index) {
  if (!HasEditor || index < 0 || index >= static_cast<int>(ParamsInfo.size())) return;
  TSPThemeGUIControl* c = ParamsInfo[static_cast<size_t>(index)].BoundControl;
  if (!c) return;
  // A refresh shows the parameter's value; reporting it back would store a
  // value that the host may have changed again meanwhile.
  const uint8_t reporting = c->ReportChanges;
  c->ReportChanges = 0;
  c->SetValue(GetParamNormalized(index));
  c->ReportChanges = reporting;
}

// OpenEdits holds the parameters whose begin has been sent but not their end, each at most once.
// This keeps the host's begin and end calls paired: open, open, close sends begin, end, begin,
// end. A close without an open sends nothing.
void TDSPPluginX::EditGesture(TSPThemeGUIControl& control, bool open) {
  const int index = control.ParamIndex;
  if (index < 0 || index >= NumParams) return;
  auto it = std::find(OpenEdits.begin(), OpenEdits.end(), index);
  if (open) {
    // A gesture left open by a lost release is closed before the next one.
    if (it != OpenEdits.end())
      CallHost(audioMasterEndEdit, index, 0, nullptr, 0);
    else
      OpenEdits.push_back(index);
    CallHost(audioMasterBeginEdit, index, 0, nullptr, 0);
  } else if (it != OpenEdits.end()) {
    // The entry is removed before the host is called, so the list is already right if the host
    // calls back.
    OpenEdits.erase(it);
    CallHost(audioMasterEndEdit, index, 0, nullptr, 0);
  }
}

void TDSPPluginX::CloseOpenEdits() {
  // The list is moved out first, so the loop is unaffected if a host callback changes OpenEdits.
  // The clear puts the moved-from vector in a known state.
  const std::vector<int> open = std::move(OpenEdits);
  OpenEdits.clear();
  for (int index : open) CallHost(audioMasterEndEdit, index, 0, nullptr, 0);
  for (TDSPPluginParamInfo& r : ParamsInfo)
    if (r.BoundControl) {
      // The controls' own press state is dropped too; otherwise they would still count as held
      // after the host was told that the edit ended.
      r.BoundControl->EditDepth = 0;
      r.BoundControl->Pressed = r.BoundControl->Dragged = 0;
    }
}

void TDSPPluginX::ResetToDefault(TSPThemeGUIControl& control) {
  const int index = control.ParamIndex;
  if (index < 0 || index >= static_cast<int>(ParamsInfo.size())) return;
  // The gesture opens before the value is set, because ControlChanged sends automation only while
  // the control is editing. Reporting is switched on just for SetValue, so that this change
  // reaches the parameter.
  control.BeginEdit();
  control.ReportChanges = 1;
  control.SetValue(ParamsInfo[static_cast<size_t>(index)].DefaultValue);
  control.ReportChanges = 0;
  control.EndEdit();
}

// Turns typed text into a 0..1 value, first by matching whole-number display texts, then by
// searching for the nearest displayed number. On failure it returns false with a message in
// refusal and leaves normalised alone. The caller must have checked the index.
bool TDSPPluginX::ValueFromText(int index, const std::string& typed, float& normalised, std::string& refusal) {
  const TDSPPluginParamInfo& r = ParamsInfo[static_cast<size_t>(index)];
  const std::string want = Lower(Trim(typed));
  auto display = [&](float v) {
    std::string text;
    GetParamDisplay(2, index, text, static_cast<float>(r.MinValue + (double(r.MaxValue) - r.MinValue) * v));
    return text;
  };
  // Named values first: a list entry typed as it is shown.
  const int lo = RoundToInt(r.MinValue), hi = RoundToInt(r.MaxValue);
  const float span = r.MaxValue - r.MinValue;
  // The limit bounds the number of display calls: a range of 20..20000 goes straight to the
  // numeric search. A positive span also keeps the division below valid.
  if (hi >= lo && hi - lo <= 4096 && span > 0)
    for (int n = lo; n <= hi; ++n) {
      // The inverse of the mapping in display: on a range of 1..5, n = 2 gives 0.25.
      const float v = static_cast<float>((n - r.MinValue) / span);
      // The test for an empty text keeps blank input from matching an entry whose display is
      // blank.
      if (Lower(Trim(display(v))) == want && !want.empty()) {
        normalised = v;
        return true;
      }
    }
  // Numbers in the units the display shows: the value whose display lies
  // nearest, among a fine sweep of the range.
  double target = 0;
  const std::string low = display(0.0f), high = display(1.0f);
  if (!LeadingNumber(typed, target)) {
    refusal = Quoted(Trim(typed));
    refusal += " is not a value of ";
    refusal += r.ShortName;
    refusal += Range(low, high);
    return false;
  }
  // Searching the display itself needs no inverse formula, so it also works where the shown number
  // is not linear in the value. The result is one of 2049 evenly spaced points: on a linear 0..100
  // display they lie about 0.05 apart.
  constexpr int kSweep = 2048;
  double best = HUGE_VAL, lowest = HUGE_VAL, highest = -HUGE_VAL;
  float bestV = 0;
  for (int k = 0; k <= kSweep; ++k) {
    const float v = static_cast<float>(k) / kSweep;
    double shown = 0;
    // Points shown as words have no number and take no part.
    if (!LeadingNumber(display(v), shown)) continue;
    lowest = std::min(lowest, shown);
    highest = std::max(highest, shown);
    // The strict comparison keeps the first of equally near points, so when several show the same
    // rounded number the lowest position wins.
    if (std::fabs(shown - target) < best) best = std::fabs(shown - target), bestV = v;
  }
  // best is still HUGE_VAL when no point showed a number. Targets beyond the displayed range are
  // refused, not clamped: 120 on a 0..100 display fails. The small margin, relative to each bound,
  // absorbs rounding.
  if (best == HUGE_VAL || target < lowest - 1e-9 * std::fabs(lowest) || target > highest + 1e-9 * std::fabs(highest)) {
    refusal = Trim(typed);
    refusal += " lies outside ";
    refusal += r.ShortName;
    refusal += Range(low, high);
    return false;
  }
  normalised = bestV;
  return true;
}

void TDSPPluginX::AskTypedValue(TSPThemeGUIControl& control) {
  const int index = control.ParamIndex;
  if (!Editor || index < 0 || index >= static_cast<int>(ParamsInfo.size())) return;
  std::string shown;
  GetParamDisplay(2, index, shown, GetParamValue(index));
  // The answer arrives through a callback, so the control is kept by pointer and must still exist
  // when the user replies.
  TSPThemeGUIControl* c = &control;
  Editor->ShowInputBox(ParamsInfo[static_cast<size_t>(index)].ShortName, "Value", Trim(shown),
                       [this, c, index](bool ok, const std::string& text) {
                         if (!ok) return;
                         float v = 0;
                         std::string refusal;
                         if (!ValueFromText(index, text, v, refusal)) {
                           ShowMessage(refusal);
                           return;
                         }
                         // An accepted value is applied as a complete gesture, as in
                         // ResetToDefault, so the host sees begin, change and end.
                         c->BeginEdit();
                         c->ReportChanges = 1;
                         c->SetValue(v);
                         c->ReportChanges = 0;
                         c->EndEdit();
                       });
}
