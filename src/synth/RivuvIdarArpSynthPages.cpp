// The sequencer pages of the editor: one panel per step sequencer with its
// controls, a page tab each, a "Preset" button and the sub-preset group.
//
// Each page reads top to bottom as a musician works a step sequencer: the
// timing row (power, steps, step length and unit, gate length, swing, mode,
// octaves, glide), the gate and level row, the trigger row, the 32 step
// values in one row under their step numbers, and the envelope rows at the
// bottom, with the bottom-left corner left to the "Preset" button.
#include <iterator>

#include "gui/SPThemeGUI.h"
#include "synth/RivuvIdarArpSynth.h"

namespace {

constexpr int kSeqGroups[SeqParams::SequencerCount] = {40, 41};
constexpr const char* kPanelCaptions[SeqParams::SequencerCount] = {"Sequencer1", "Sequencer2"};
constexpr const char* kTabCaptions[SeqParams::SequencerCount] = {"Seq1", "Seq2"};
constexpr int kPanelStyle = 4;
constexpr int kPageHeight = 150, kPageGap = 20;
constexpr int kPageGroup = 10;
constexpr int kTabTop = 10, kTabLeft = 5, kTabPitch = 60;
constexpr int kPresetLeft = 2, kPresetTop = 128;

// Control kinds and options as the registry's placement records use them.
constexpr int Knob = 1, Switch = 22, Field = 23, SwitchField = 24, Selector = 25;
constexpr int CaptionLeft = 34, CaptionRight = 36;

struct TSeqControl {
  int Role;  // of sequencer 1
  int Kind;
  const char* Caption;
  int Top, Left;
};

// Field rows: value boxes with their caption at the left, 91 pixels apart,
// so the widest captions ("GateOff", "Release") keep clear of the box before
// them; the first column leaves room for "StpAtk" beside the "Preset" button.
constexpr int kFieldLeft = 84, kFieldPitch = 91;
constexpr int FieldLeft(int column) { return kFieldLeft + kFieldPitch * column; }
constexpr int kRowTiming = 4, kRowGate = 20, kRowTrigger = 36, kRowEnv = 112, kRowStepEnv = 128;
constexpr int kStepTop = 62, kStepLeft = 22, kStepPitch = 23;

constexpr TSeqControl kControls[] = {
    {0, Switch, "On", kRowTiming, 4},
    {1, Field, "Steps", kRowTiming, FieldLeft(0)},
    {2, Field, "Len", kRowTiming, FieldLeft(1)},
    {22, Selector, "Unit", kRowTiming, FieldLeft(2)},
    {3, Field, "Gate%", kRowTiming, FieldLeft(3)},
    {4, Field, "Swing", kRowTiming, FieldLeft(4)},
    {7, Selector, "Mode", kRowTiming, FieldLeft(5)},
    {8, Field, "Oct", kRowTiming, FieldLeft(6)},
    {9, Field, "Glide", kRowTiming, FieldLeft(7)},
    {5, Field, "GateOn", kRowGate, FieldLeft(0)},
    {6, Field, "GateOff", kRowGate, FieldLeft(1)},
    {15, Field, "StepOff", kRowGate, FieldLeft(2)},
    {13, Field, "GtAmt", kRowGate, FieldLeft(3)},
    {14, Field, "LvAmt", kRowGate, FieldLeft(4)},
    {11, Selector, "PitchM", kRowGate, FieldLeft(5)},
    {12, Selector, "LevelM", kRowGate, FieldLeft(6)},
    {36, Field, "ToPitch", kRowGate, FieldLeft(7)},
    {10, SwitchField, "Reset", kRowTrigger, FieldLeft(0)},
    {20, SwitchField, "Retrig", kRowTrigger, FieldLeft(1)},
    {19, SwitchField, "RndSpc", kRowTrigger, FieldLeft(2)},
    {21, Field, "Cycles", kRowTrigger, FieldLeft(3)},
    {16, Field, "Delay", kRowTrigger, FieldLeft(4)},
    {18, Field, "Space", kRowTrigger, FieldLeft(5)},
    {17, Field, "Attack", kRowEnv, FieldLeft(0)},
    {23, Field, "Peak", kRowEnv, FieldLeft(1)},
    {24, Field, "Release", kRowEnv, FieldLeft(2)},
    {25, Selector, "Curve", kRowEnv, FieldLeft(3)},
    {26, Field, "GtEnv", kRowEnv, FieldLeft(4)},
    {27, Field, "GtBase", kRowEnv, FieldLeft(5)},
    {28, Field, "LvEnv", kRowEnv, FieldLeft(6)},
    {29, Field, "LvBase", kRowEnv, FieldLeft(7)},
    {32, Field, "StpAtk", kRowStepEnv, FieldLeft(0)},
    {33, Field, "StpDcy", kRowStepEnv, FieldLeft(1)},
    {34, Selector, "StpCrv", kRowStepEnv, FieldLeft(2)},
    {35, Field, "StpMod", kRowStepEnv, FieldLeft(3)},
    {30, Field, "PtEnv", kRowStepEnv, FieldLeft(4)},
    {31, Field, "PtBase", kRowStepEnv, FieldLeft(5)},
};

const char* const kStepNumbers[] = {"1",  "2",  "3",  "4",  "5",  "6",  "7",  "8",  "9",  "10", "11",
                                    "12", "13", "14", "15", "16", "17", "18", "19", "20", "21", "22",
                                    "23", "24", "25", "26", "27", "28", "29", "30", "31", "32"};
static_assert(std::size(kStepNumbers) == SeqParams::RolesPerSequencer - SeqParams::FirstStepRole);

}  // namespace

int SeqPanelIndex(int sequencer) { return SeqParams::FirstPanel + sequencer; }

void TRivuvIdarArpSynth::PlaceSeqControls() {
  for (int s = 0; s < SeqParams::SequencerCount; ++s) {
    const int base = s * SeqParams::RolesPerSequencer;
    auto place = [&](int role, int kind, const char* caption, int style, int options, int top, int left) {
      const int index = SeqParamIndex[static_cast<size_t>(base + role)];
      if (index < 0 || index >= static_cast<int>(ParamsInfo.size())) return;
      PlaceParamControl(ParamsInfo[static_cast<size_t>(index)], kind, SeqPanelIndex(s), options, caption, style, top,
                        left);
    };
    for (const TSeqControl& c : kControls) {
      const int options = c.Kind == Switch ? CaptionRight : CaptionLeft;
      place(c.Role, c.Kind, c.Caption, 0, options, c.Top, c.Left);
    }
    // The steps: small knobs under their numbers, the value below each.
    for (int k = 0; k < SeqParams::RolesPerSequencer - SeqParams::FirstStepRole; ++k)
      place(SeqParams::FirstStepRole + k, Knob, kStepNumbers[k], 0, 0, kStepTop, kStepLeft + kStepPitch * k);
  }
}

void TRivuvIdarArpSynth::CreateEditorBody() {
  TRivuvidarSynth::CreateEditorBody();
  if (!HasEditor || !Editor) return;
  for (const char* caption : kPanelCaptions) NewPanel(caption, 0, 0, 0, 0, 0, kPanelStyle);
}

void TRivuvIdarArpSynth::LayoutPanels() {
  TRivuvidarSynth::LayoutPanels();
  TSPThemeGUIPanel* title = PanelAt(1);
  if (!HasEditor || !title) return;
  for (int s = 0; s < SeqParams::SequencerCount; ++s)
    if (TSPThemeGUIPanel* panel = PanelAt(SeqPanelIndex(s)))
      PlacePanel(*panel, title->Left, title->Top + title->Height + kPageGap, title->Width, kPageHeight);
}

void TRivuvIdarArpSynth::DeclareSubPresetGroups() {
  TRivuvidarSynth::DeclareSubPresetGroups();
  AddSubPresetGroup(kSeqGroups[0], kPanelCaptions[0]);
  AddSubPresetGroup(kSeqGroups[1], kPanelCaptions[1]);
  if (SeqMapped)
    for (int r = 0; r < SeqParams::RoleCount; ++r)
      AddSubPresetParam(kSeqGroups[r / SeqParams::RolesPerSequencer], SeqParamIndex[static_cast<size_t>(r)]);
}

void TRivuvIdarArpSynth::BuildPageControls() {
  TRivuvidarSynth::BuildPageControls();
  if (!HasEditor || !Editor) return;
  // The sequencer tabs open the row; the effects tabs move along after them.
  for (TSPThemeGUINoteBookButton* tab : PageTabs) {
    tab->RelLeft += SeqParams::SequencerCount * kTabPitch;
    tab->ComputePosition();
  }
  for (int s = 0; s < SeqParams::SequencerCount; ++s) {
    const int page = 3 + s;
    CreateNoteBookButton(kTabCaptions[s], kTabLeft + kTabPitch * s, kTabTop, kPageGroup, page);
    if (TSPThemeGUIPanel* panel = PanelAt(SeqPanelIndex(s))) {
      panel->PageGroup = kPageGroup;
      panel->Page = page;
    }
  }
  for (int s = 0; s < SeqParams::SequencerCount; ++s)
    CreateSubPresetsButton("Preset", kPresetLeft, SeqPanelIndex(s), kSeqGroups[s], kPresetTop);
}
