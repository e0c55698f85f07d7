// The instrument's editor as it finally stands: the always-visible synth
// panels (master, envelopes, LFOs, the oscillator with its modulation
// sub-panels), the shared page area in which twelve pages take turns, the one
// row of page tabs, and the controls of the synth and oscillator parameters.
#include <iterator>
#include <string>

#include "gui/SPThemeGUI.h"
#include "synth/InstrRivuvIdarXSPSynth.h"

namespace {

using namespace SynthPanels;

constexpr int kPageGroup = 10;
constexpr int kRowGap = 1;
constexpr int kOscHeight = 80, kRowHeight = 62;
constexpr int kSubPanelOffset = 184, kSubPanelHeight = 76;
constexpr int kPageGap = 21, kPageHeight = 150;
constexpr int kTabGap = 2, kTabPitch = 64, kTabStyle = 1;

// Where a panel's caption box stands: the theme's top centre is taken by
// controls on most panels, so the box goes to a top corner they leave free.
// The master panel's rows fill it from edge to edge: it shows no box.
constexpr int kThemeCaption = 3, kCaptionLeft = 0, kCaptionRight = 2, kNoCaption = -1;

struct TSynthPanel {
  const char* Caption;
  int Parent;  // panel index
  int Style;
  int CaptionAt;
};
// In creation order; their indices follow the sequencer panels.
constexpr TSynthPanel kPanels[] = {
    // clang-format off
    {"Master", 0, 1, kNoCaption},            {"Env1", 0, 1, kCaptionLeft},
    {"Env2", 0, 1, kCaptionLeft},            {"LFO1", 0, 1, kCaptionLeft},
    {"LFO2", 0, 1, kCaptionLeft},            {"LFO3", 0, 1, kCaptionLeft},
    {"Osc1", 0, 1, kCaptionRight},           {"PMod", Osc1, 1, kCaptionLeft},
    {"AMod", Osc1, 1, kCaptionLeft},         {"Pitch Attack", Osc1, 1, kThemeCaption},
    {"Pitch Release", Osc1, 1, kThemeCaption}, {"", 0, 4, kThemeCaption},
    {"VMod", 0, 4, kThemeCaption},
    // clang-format on
};
static_assert(std::size(kPanels) == SynthPanels::PanelCount - Master);

// The page of every panel of the page area, and the tab row, in order.
struct TPage {
  const char* Tab;
  const char* Panel;
};
constexpr TPage kPages[] = {
    // clang-format off
    {"VFX", ""},         {"Seq1", "Sequencer1"}, {"Seq2", "Sequencer2"},      {"VMod", "VMod"},
    {"Reverb", "Reverb"}, {"Chorus", "Chorus"},  {"Distortion", "Distortion"}, {"XFilter", "XFilter"},
    {"Delay", "Delay"},  {"Phaser", "Phaser"},   {"EQ", "EQ"},                {"FX Out", "FX Out"},
    // clang-format on
};

// Kinds and options of the placement records.
constexpr int Knob = 1, Switch = 22, Field = 23, Selector = 25, SwitchList = 26;
constexpr int Left = 34, Right = 36, NoValue = 128;

struct TPlaced {
  int Param;  // a role, or an oscillator parameter index
  int Kind;
  const char* Caption;
  int Style, Options, Top, LeftPos;
  int Panel;
};

// Controls of the synth roles; the LFO rows repeat for each LFO.
constexpr TPlaced kRoleControls[] = {
    {0, Knob, "Gain", 1, NoValue, 32, 8, Master},
    {1, Field, "Tune", 0, Left, 6, 76, Master},
    {2, Field, "Fine", 0, Left, 24, 76, Master},
    {5, Field, "Glide", 0, Left, 42, 76, Master},
    {4, Selector, "Voices", 0, Left, 6, 162, Master},
    {3, SwitchList, "1stEnv", 0, Left, 24, 162, Master},
    {84, Selector, "PitchM", 0, Left, 42, 162, Master},
    {6, Selector, "BendBy", 0, Left, 6, 258, Master},
    {11, Field, "Env1Amt", 0, Left, 24, 258, Master},
    {19, Field, "Env2Amt", 0, Left, 42, 258, Master},
    {7, Knob, "A", 1, 0, 18, 51, Env1},
    {8, Knob, "D", 1, 0, 18, 90, Env1},
    {9, Knob, "S", 1, 0, 18, 129, Env1},
    {10, Knob, "R", 1, 0, 18, 168, Env1},
    // The envelope's curve fields stand 2 pixels below 19, 33 and 47, under
    // the panel's caption box in the top-left corner.
    {12, Selector, "", 0, 0, 21, 2, Env1},
    {13, Selector, "", 0, 0, 35, 2, Env1},
    {14, Field, "", 0, 0, 49, 2, Env1},
    {23, Knob, "Dly", 1, 0, 18, 51, Env2},
    {15, Knob, "A", 1, 0, 18, 90, Env2},
    {16, Knob, "D", 1, 0, 18, 129, Env2},
    {17, Knob, "S", 1, 0, 18, 168, Env2},
    {18, Knob, "R", 1, 0, 18, 207, Env2},
    {20, Selector, "", 0, 0, 21, 2, Env2},
    {21, Selector, "", 0, 0, 35, 2, Env2},
    {22, Field, "", 0, 0, 49, 2, Env2},
    {76, Switch, "Shape", 0, Right, 2, 682, FiltersPage},
    {83, Selector, "", 1, Right, 22, 682, FiltersPage},
    {78, Selector, "L", 1, Right, 39, 682, FiltersPage},
    {79, Selector, "", 1, Right, 56, 682, FiltersPage},
    {77, Field, "", 1, Right, 73, 682, FiltersPage},
    {81, Selector, "R", 1, Right, 90, 682, FiltersPage},
    {82, Selector, "", 1, Right, 107, 682, FiltersPage},
    {80, Field, "", 1, Right, 124, 682, FiltersPage},
    {100, Switch, "", 0, Right, 2, 76, VModPage},
};

// One LFO panel's row, by the roles of LFO 1; LFO 2 and 3 add their offsets.
// "AMP" and "Dly" stand 4 pixels right of 104 and 138, so a frequency such as
// "1.02 Hz" under "FRQ" stays apart from the amplitude under "AMP".
struct TLfoControl {
  int Role, Kind;
  const char* Caption;
  int Style, Options, Top, LeftPos;
};
constexpr TLfoControl kLfoControls[] = {
    // clang-format off
    {65, Selector, "", 1, 0, 22, 4},    {67, Switch, "RST", 0, Right, 38, 4}, {64, Knob, "FRQ", 1, 0, 18, 70},
    {66, Knob, "AMP", 1, 0, 18, 108},   {85, Knob, "Dly", 1, 0, 18, 142},     {86, Field, "Atck", 0, Left, 4, 202},
    // clang-format on
    {87, Field, "Time", 0, Left, 18, 202},
    {88, Field, "Rels", 0, Left, 32, 202},
    {89, Field, "X", 0, Left, 46, 202},
};
// Roles 64 ... 75 step by 4 per LFO, roles 85 ... 99 by 5.
constexpr int LfoRoleOffset(int role, int lfo) { return role < 85 ? role + 4 * lfo : role + 5 * lfo; }

const char* const kFilterKnobs[] = {"Cutoff", "Q", "BW", "Env1", "Env2", "LFO1", "LFO2", "LFO3"};
// The filter knob columns: 39 pixels apart, but 42 from the envelope to the
// LFO amounts, where "Env2-R", "LFO1-R", "LFO2-R" and "LFO3-R" would run into
// each other; the first column at 11, so a cutoff such as "16.38 khz" stays
// on the page. Filter 2 starts at 344.
constexpr int kFilterKnobColumns[8] = {0, 39, 78, 117, 156, 198, 240, 282};
constexpr int kFilterKnobLeft[2] = {11, 344};
const char* const kFilterKnobsR[] = {"C-R", "Q-R", "B-R", "Env1-R", "Env2-R", "LFO1-R", "LFO2-R", "LFO3-R"};

// The oscillator section, by parameter index.
constexpr TPlaced kOscControls[] = {
    // clang-format off
    {25, Knob, "AMT", 1, 0, 36, 8, Osc1},        {26, Knob, "PAN", 1, 0, 36, 47, Osc1},
    {27, Selector, "", 1, 0, 4, 36, Osc1},       {28, Field, "Tune", 0, Left, 4, 130, Osc1},
    {29, Field, "Fine", 0, Left, 19, 130, Osc1}, {71, Field, "Env1", 0, Left, 22, 30, PMod},
    {72, Field, "Env2", 0, Left, 40, 30, PMod},  {68, Field, "Lfo1", 0, Left, 4, 104, PMod},
    {69, Field, "Lfo2", 0, Left, 22, 104, PMod}, {70, Field, "Lfo3", 0, Left, 40, 104, PMod},
    {81, Field, "Env1", 0, Left, 22, 30, AMod},  {82, Field, "Env2", 0, Left, 40, 30, AMod},
    {78, Field, "Lfo1", 0, Left, 4, 104, AMod},  {79, Field, "Lfo2", 0, Left, 22, 104, AMod},
    {80, Field, "Lfo3", 0, Left, 40, 104, AMod}, {73, Field, "From", 0, Left, 22, 30, PitchAttack},
    {74, Field, "To", 0, Left, 40, 30, PitchAttack}, {75, Field, "Time", 0, Left, 58, 30, PitchAttack},
    {77, Field, "Time", 0, Left, 22, 30, PitchRelease}, {76, Field, "To", 0, Left, 40, 30, PitchRelease},
    // clang-format on
};

}  // namespace

void TRivuvIdarXSPSynth::PlaceSynthControls() {
  auto place = [&](int role, int kind, const std::string& caption, int style, int options, int top, int left,
                   int panel) {
    if (role < 0 || role >= SynthParams::RoleCount || !RoleActive(role)) return;
    const int index = RoleParamIndex[static_cast<size_t>(role)];
    if (index < 0 || index >= static_cast<int>(ParamsInfo.size())) return;
    PlaceParamControl(ParamsInfo[static_cast<size_t>(index)], kind, panel, options, caption, style, top, left);
  };
  for (const TPlaced& c : kRoleControls)
    place(c.Param, c.Kind, c.Caption, c.Style, c.Options, c.Top, c.LeftPos, c.Panel);
  for (int lfo = 0; lfo < VoiceModulation::LfoCount; ++lfo)
    for (const TLfoControl& c : kLfoControls)
      place(LfoRoleOffset(c.Role, lfo), c.Kind, c.Caption, c.Style, c.Options, c.Top, c.LeftPos, Lfo1 + lfo);
  for (int f = 0; f < 2; ++f) {
    const int first = SynthParams::FilterFirstRole(f);
    const int left = f == 0 ? 0 : 340;
    // "FLT1" at 30 rather than 24: its caption would start left of the page.
    place(first, Switch, f == 0 ? "FLT1" : "FLT2", 0, Left, 2, f == 0 ? 30 : 24 + left, FiltersPage);
    place(first + 1, Selector, "L", 1, Left, 2, 60 + left, FiltersPage);
    place(first + 10, Selector, "R", 1, Left, 2, 140 + left, FiltersPage);
    place(first + 19, Selector, "Chn", 1, Left, 2, 226 + left, FiltersPage);
    for (int k = 0; k < 8; ++k) {
      const int knobLeft = kFilterKnobLeft[f] + kFilterKnobColumns[k];
      place(first + 2 + k, Knob, kFilterKnobs[k], 1, 0, 36, knobLeft, FiltersPage);
      place(first + 11 + k, Knob, kFilterKnobsR[k], 1, 0, 98, knobLeft, FiltersPage);
    }
  }
  for (int n = 1; n <= SynthParams::ModSlotCount; ++n) {
    const int c = (n - 1) % 11, r = (n - 1) / 11;
    const int role = SynthParams::FirstModSlotRole + 3 * (n - 1);
    const int left = 16 + 66 * c;
    place(role, Selector, "M" + std::to_string(n), 1, 0, 34 + 64 * r, left, VModPage);
    place(role + 1, Selector, "", 1, 0, 50 + 64 * r, left, VModPage);
    place(role + 2, Field, "", 1, 0, 66 + 64 * r, left, VModPage);
  }
}

void TRivuvIdarXSPSynth::PlaceOscillatorControls() {
  for (const TPlaced& c : kOscControls)
    if (c.Param < static_cast<int>(ParamsInfo.size()))
      PlaceParamControl(ParamsInfo[static_cast<size_t>(c.Param)], c.Kind, c.Panel, c.Options, c.Caption, c.Style, c.Top,
                        c.LeftPos);
}

void TRivuvIdarXSPSynth::CreateEditorBody() {
  TRivuvIdarArpSynth::CreateEditorBody();
  if (!HasEditor || !Editor) return;
  for (const TSynthPanel& p : kPanels) {
    TSPThemeGUIPanel* panel = NewPanel(p.Caption, p.Parent, 0, 0, 0, 0, p.Style);
    if (!panel) continue;
    if (p.CaptionAt == kNoCaption)
      panel->ShowCaption = 0;
    else
      panel->CaptionHAlign = static_cast<uint8_t>(p.CaptionAt);
  }
}

void TRivuvIdarXSPSynth::LayoutPanels() {
  TRivuvIdarArpSynth::LayoutPanels();
  TSPThemeGUIPanel* title = PanelAt(1);
  if (!HasEditor || !title || PanelCount() < SynthPanels::PanelCount) return;
  const int left = title->Left, width = title->Width, right = left + width;
  const int row1 = title->Top + title->Height + kRowGap;  // master and envelopes
  const int row2 = row1 + kRowHeight + kRowGap;           // LFOs
  const int row3 = row2 + kRowHeight + kRowGap;           // oscillator
  auto at = [&](int panel, int l, int t, int w, int h) {
    if (TSPThemeGUIPanel* p = PanelAt(panel)) PlacePanel(*p, l, t, w, h);
  };
  at(Master, left, row1, 310, kRowHeight);
  at(Env1, 312, row1, 202, kRowHeight);
  at(Env2, 515, row1, width - 515, kRowHeight);
  const int third = width / 3;
  at(Lfo1, left, row2, third, kRowHeight);
  at(Lfo2, left + third + kRowGap, row2, third, kRowHeight);
  at(Lfo3, left + 2 * (third + kRowGap), row2, right - (left + 2 * (third + kRowGap)), kRowHeight);
  at(Osc1, left, row3, width, kOscHeight);
  int sub = left + kSubPanelOffset;
  // The table order of creation is PMod before AMod; AMod stands first in the row.
  at(AMod, sub, row3 + 1, 154, kSubPanelHeight);
  sub += 154 + kRowGap;
  at(PMod, sub, row3 + 1, 154, kSubPanelHeight);
  sub += 154 + kRowGap;
  at(PitchAttack, sub, row3 + 1, 90, kSubPanelHeight);
  sub += 90 + kRowGap;
  at(PitchRelease, sub, row3 + 1, 90, kSubPanelHeight);
  const int pageTop = row3 + kOscHeight + kPageGap;
  for (int p = 2; p < PanelCount(); ++p) {
    TSPThemeGUIPanel* panel = PanelAt(p);
    if (p < Master || p == FiltersPage || p == VModPage) PlacePanel(*panel, left, pageTop, width, kPageHeight);
  }
}

void TRivuvIdarXSPSynth::BuildPageControls() {
  TRivuvIdarArpSynth::BuildPageControls();
  if (!HasEditor || !Editor) return;
  CreateNoteBookButton("VFX", 0, 0, kPageGroup, 0);
  CreateNoteBookButton("VMod", 0, 0, kPageGroup, 3);
  const TSPThemeGUIPanel* osc = PanelAt(Osc1);
  const TSPThemeGUIPanel* title = PanelAt(1);
  const int tabTop = osc->Top + osc->Height + kTabGap;
  for (int page = 0; page < static_cast<int>(std::size(kPages)); ++page) {
    const std::string tab = kPages[page].Tab, panelCaption = kPages[page].Panel;
    for (TSPThemeGUINoteBookButton* b : PageTabs)
      if (b->Caption == tab) {
        b->Page = page;
        b->SelectedPage = 0;
        b->StyleIndex = kTabStyle;
        b->RelLeft = title->Left + kTabPitch * page;
        b->RelTop = tabTop;
        b->Loaded();
      }
    for (int p = 2; p < PanelCount(); ++p) {
      TSPThemeGUIPanel* panel = PanelAt(p);
      const bool inArea = p < Master || p == FiltersPage || p == VModPage;
      if (inArea && panel->Caption == panelCaption) {
        panel->PageGroup = kPageGroup;
        panel->Page = page;
        panel->SelectedPage = 0;
        // The tab names the page; a title box would sit on the header row.
        panel->ShowCaption = 0;
      }
    }
  }
}
