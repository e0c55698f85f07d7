// The effects part of the editor: one panel per effect and one for the rack
// output sharing one place, a page tab each, a "Preset" button per panel and
// the sub-preset groups of the effects (each effect alone, and every FX
// parameter together).
#include "fx/rack/RivuvIdarGFXSynth.h"
#include "fx/rack/RivuvIdarGFXSynthParams.h"
#include "gui/SPThemeGUI.h"

namespace {

struct TFxGroup {
  int Id;
  const char* Name;
  int First, Last;  // FX indices, inclusive
};
// Declaration order is the order of the groups in the bank chunk.
constexpr TFxGroup kFxGroups[] = {
    // clang-format off
    {10, "Reverb", 12, 34},    {12, "Chorus", 124, 152}, {11, "Distortion", 35, 73},
    {13, "XFilter", 153, 204}, {15, "Phaser", 74, 98},   {14, "Delay", 99, 123},
    {16, "Eq", 205, 222},      {17, "Fx", 0, FxRack::ParamCount - 1},
    // clang-format on
};

// Panels in creation order, with the page their tab opens.
struct TFxPage {
  const char* Caption;
  int Panel;
  int Page;
  int Group;  // sub-preset group of its "Preset" button
};
constexpr TFxPage kFxPages[] = {
    // clang-format off
    {"Reverb", FxRack::ReverbPanel, 5, 10},     {"Chorus", FxRack::ChorusPanel, 6, 12},
    {"Distortion", FxRack::DistortionPanel, 7, 11}, {"XFilter", FxRack::XFilterPanel, 8, 13},
    {"Delay", FxRack::DelayPanel, 9, 14},       {"Phaser", FxRack::PhaserPanel, 10, 15},
    {"FX Out", FxRack::FxOutPanel, 12, 17},     {"EQ", FxRack::EqPanel, 11, 16},
    // clang-format on
};
// Tabs in their row order.
constexpr const char* kTabOrder[] = {"Reverb", "Chorus", "Distortion", "XFilter", "Delay", "Phaser", "EQ", "FX Out"};
// "Preset" buttons in their creation order.
constexpr const char* kPresetOrder[] = {"Reverb", "Chorus", "Distortion", "XFilter", "Phaser", "Delay", "EQ", "FX Out"};

constexpr int kPageGroup = 10;
constexpr int kPanelStyle = 5;
constexpr int kPageHeight = 150;
constexpr int kPageGap = 20;
constexpr int kTabTop = 10, kTabLeft = 5, kTabPitch = 60;
constexpr int kPresetLeft = 2, kPresetTop = 128;

const TFxPage* PageOf(const char* caption) {
  for (const TFxPage& p : kFxPages)
    if (std::string(p.Caption) == caption) return &p;
  return nullptr;
}

}  // namespace

void PlacePanel(TSPThemeGUIPanel& panel, int left, int top, int width, int height) {
  panel.Left = left;
  panel.Top = top;
  panel.Width = width;
  panel.Height = height;
  const int parentLeft = panel.Parent ? panel.Parent->Left : 0;
  const int parentTop = panel.Parent ? panel.Parent->Top : 0;
  panel.RelLeft = left - parentLeft;
  panel.RelTop = top - parentTop;
}

void TRivuvidarGFXSynth::CreateEditorBody() {
  TDSPPluginX::CreateEditorBody();
  if (!HasEditor || !Editor) return;
  for (const TFxPage& p : kFxPages) NewPanel(p.Caption, 0, 0, 0, 0, 0, kPanelStyle);
}

void TRivuvidarGFXSynth::LayoutPanels() {
  TDSPPluginX::LayoutPanels();
  TSPThemeGUIPanel* title = PanelAt(1);
  if (!HasEditor || !title) return;
  for (const TFxPage& p : kFxPages)
    if (TSPThemeGUIPanel* panel = PanelAt(p.Panel))
      PlacePanel(*panel, title->Left, title->Top + title->Height + kPageGap, title->Width, kPageHeight);
}

void TRivuvidarGFXSynth::DeclareSubPresetGroups() {
  TDSPPluginX::DeclareSubPresetGroups();
  for (const TFxGroup& g : kFxGroups) {
    AddSubPresetGroup(g.Id, g.Name);
    for (int k = g.First; k <= g.Last; ++k)
      if (FxParamIndex[k] >= 0) AddSubPresetParam(g.Id, FxParamIndex[k]);
  }
}

void TRivuvidarGFXSynth::BuildPageControls() {
  TDSPPluginX::BuildPageControls();
  if (!HasEditor || !Editor) return;
  int left = kTabLeft;
  for (const char* caption : kTabOrder) {
    const TFxPage* p = PageOf(caption);
    CreateNoteBookButton(caption, left, kTabTop, kPageGroup, p->Page);
    if (TSPThemeGUIPanel* panel = PanelAt(p->Panel)) {
      panel->PageGroup = kPageGroup;
      panel->Page = p->Page;
    }
    left += kTabPitch;
  }
  for (const char* caption : kPresetOrder) {
    const TFxPage* p = PageOf(caption);
    CreateSubPresetsButton("Preset", kPresetLeft, p->Panel, p->Group, kPresetTop);
  }
}
