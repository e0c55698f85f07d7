// The instrument's editor tree as the framework builds it, without a window:
// every placed parameter has its control where the layout puts it, the pages
// and tabs work, host changes reach the controls and mouse edits reach the
// host as automation.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "gui/SPEditor.h"
#include "gui/SPOverlays.h"
#include "gui/SPThemeGUI.h"
#include "synth/Talvara1.h"

namespace {

// One edit call as the host received it. Value is the opt argument, which for an automate call is
// the parameter's new normalized value.
struct THostCall {
  int32_t Opcode, Index;
  float Value;
};
// Global because the host callback is a plain function with no pointer back to the fixture. It
// outlives each test, so SetUp has to empty it.
std::vector<THostCall> gHostCalls;

// Logs the three edit opcodes and drops the others, so a test can rely on the first and last
// entries being the ends of a gesture. The version query gets 2400, meaning VST 2.4; other
// requests get 0.
intptr_t RecordingHost(AEffect*, int32_t opcode, int32_t index, intptr_t, void*, float opt) {
  if (opcode == audioMasterBeginEdit || opcode == audioMasterEndEdit || opcode == audioMasterAutomate)
    gHostCalls.push_back({opcode, index, opt});
  return opcode == audioMasterVersion ? 2400 : 0;
}

// A window that does nothing: repaint and cursor requests are swallowed, so the tests drive the
// editor purely through the coordinates and times they pass in.
struct TWindow : TSPWindowHost {
  void RequestPaint() override {}
  void SetCursorHidden(bool) override {}
  void SetCursorPos(int32_t, int32_t) override {}
};

class EditorPages : public ::testing::Test {
 protected:
  // The log is emptied before Initialize rather than after Picture, so an edit reported while the
  // synth and its editor start up would stay in it and fail the tests that expect an empty log or
  // a leading begin.
  void SetUp() override {
    gHostCalls.clear();
    synth.Initialize(&RecordingHost);
    editor = synth.EditorModel();
    ASSERT_NE(editor, nullptr);
    editor->Attach(&window);
    editor->Picture();
  }
  TSPThemeGUINoteBookButton* Tab(const std::string& caption) {
    for (auto* t : synth.PageTabs)
      if (t->Caption == caption) return t;
    return nullptr;
  }
  // Starts at 2 because entry 0 is the body and entry 1 the title panel. Page group 10 is the area
  // under the tabs, so a fixed panel is passed over even if its caption matches.
  TSPThemeGUIPanel* PanelCaptioned(const std::string& caption) {
    for (int p = 2; p < synth.PanelCount(); ++p)
      if (synth.PanelAt(p)->Caption == caption && synth.PanelAt(p)->PageGroup == 10) return synth.PanelAt(p);
    return nullptr;
  }
  // Presses and releases 2 pixels inside the control's top left corner. The time tells a double
  // click from two single ones, so callers that click repeatedly must space their times out.
  void Click(const TSPThemeGUIControl& c, uint32_t time = 0) {
    editor->MouseDown(TSPMouseButton::Left, SPLeftButton, c.Left + 2, c.Top + 2, time);
    editor->MouseUp(TSPMouseButton::Left, 0, c.Left + 2, c.Top + 2);
  }
  TSPThemeGUIControl* ControlOf(int param) { return synth.ParamsInfo[static_cast<size_t>(param)].BoundControl; }
  TTalvara1 synth;
  TWindow window;
  // Obtained from the synth in SetUp; the fixture never deletes it.
  TSPEditor* editor = nullptr;
};

TEST_F(EditorPages, EveryPlacedParameterHasOneControlOfItsKindWhereTheLayoutPutsIt) {
  // Counts the parameters bound to each control. The post-increment below yields 0 on the first
  // sight of a control and 1 on the second, which is what reports a shared one.
  std::map<const TSPThemeGUIControl*, int> seen;
  int placed = 0;
  for (int i = 0; i < static_cast<int>(synth.ParamsInfo.size()); ++i) {
    const auto& r = synth.ParamsInfo[static_cast<size_t>(i)];
    // Kind -1 marks a parameter that has no place in the layout.
    if (r.ControlKind == -1) continue;
    ++placed;
    const TSPThemeGUIControl* c = r.BoundControl;
    ASSERT_NE(c, nullptr) << i;
    EXPECT_EQ(seen[c]++, 0) << "two parameters share a control: " << i;
    EXPECT_EQ(c->ParamIndex, i);
    EXPECT_EQ(c->Parent, synth.PanelAt(r.PanelIndex)) << i;
    // The layout stores positions relative to the panel, while controls hold absolute editor
    // coordinates, hence the parent's origin in the sum.
    EXPECT_EQ(c->Left, c->Parent->Left + r.ControlLeft) << i;
    EXPECT_EQ(c->Top, c->Parent->Top + r.ControlTop) << i;
    EXPECT_EQ(c->Caption, r.ControlCaption) << i;
    EXPECT_EQ(c->StyleIndex, r.ControlStyle) << i;
    const bool isSwitch = dynamic_cast<const TSPThemeGUISwitch*>(c) != nullptr;
    // The kinds overlap: 22 is a bare switch, 23 a value field, 24 a switch with a value field, 25
    // a selector and 26 a switch with both list and field. So 26 must pass all three of these
    // tests as true, and a knob, kind 1, all three as false.
    EXPECT_EQ(isSwitch, r.ControlKind == 22 || r.ControlKind == 24 || r.ControlKind == 26) << i;
    EXPECT_EQ(c->PopupList != 0, r.ControlKind == 25 || r.ControlKind == 26) << i;
    EXPECT_EQ(c->ValueBox != 0, r.ControlKind >= 23) << i;
  }
  // Every parameter but the oscillator's diatonic switch and the scale rows
  // of the instrument has a control: framework 3, synth, oscillator,
  // sequencers 138 and FX 290 (the reserved ones have none).
  EXPECT_GT(placed, 560);

  // Placements as the layout gives them: (parameter, panel caption, top, left, caption, kind).
  struct Want {
    int Param;
    const char* Panel;
    int Top, Left;
    const char* Caption;
  } want[] = {
      // clang-format off
      {0, "", 17, 9, "VOL"},            // title panel
      // clang-format on
      {11, "Master", 34 + 6, 1 + 76, "Tune"},
      {25, "Osc1", 160 + 36, 1 + 8, "AMT"},
      {338 + 13, "Reverb", 261 + 48, 1 + 90, "Time"},
      {338 + 242, "FX Out", 261 + 16, 1 + 260, "M1"},
      {200 + 37, "Sequencer1", 261 + 62, 1 + 22, "1"},
      {200 + 69 + 68, "Sequencer2", 261 + 62, 1 + 22 + 23 * 31, "32"},
  };
  // Sequencer parameters start at 200 with 69 per sequencer, and effects start at 338. The last
  // row is therefore 200 + 69 + 68 = 337, the final sequencer parameter, expected at top 261 + 62
  // = 323 and left 1 + 22 + 23 * 31 = 736.
  for (const Want& w : want) {
    const TSPThemeGUIControl* c = ControlOf(w.Param);
    ASSERT_NE(c, nullptr) << w.Param;
    EXPECT_EQ(c->Top, w.Top) << w.Param;
    EXPECT_EQ(c->Left, w.Left) << w.Param;
    EXPECT_EQ(c->Caption, w.Caption) << w.Param;
  }
}

TEST_F(EditorPages, PanelsAndTabsStandWhereTheFinalArrangementPutsThem) {
  // Absolute editor coordinates, also for panels nested in another: "PMod" lies inside "Osc1",
  // which starts at (1, 160), yet is listed at (340, 161).
  struct Want {
    const char* Caption;
    int Left, Top, Width, Height;
  } panels[] = {
      // clang-format off
      {"Master", 1, 34, 310, 62}, {"Env1", 312, 34, 202, 62},  {"Env2", 515, 34, 255, 62},
      {"LFO1", 1, 97, 256, 62},   {"LFO2", 258, 97, 256, 62},  {"LFO3", 515, 97, 256, 62},
      {"Osc1", 1, 160, 770, 80},  {"PMod", 340, 161, 154, 76}, {"AMod", 185, 161, 154, 76},
      // clang-format on
      {"Pitch Attack", 495, 161, 90, 76},
      {"Pitch Release", 586, 161, 90, 76},
      {"Reverb", 1, 261, 770, 150},
  };
  for (const Want& w : panels) {
    const TSPThemeGUIPanel* p = nullptr;
    for (int k = 0; k < synth.PanelCount(); ++k)
      if (synth.PanelAt(k)->Caption == w.Caption) p = synth.PanelAt(k);
    ASSERT_NE(p, nullptr) << w.Caption;
    EXPECT_EQ(p->Left, w.Left) << w.Caption;
    EXPECT_EQ(p->Top, w.Top) << w.Caption;
    EXPECT_EQ(p->Width, w.Width) << w.Caption;
    EXPECT_EQ(p->Height, w.Height) << w.Caption;
  }
  // clang-format off
  const char* tabs[] = {"VFX",    "Seq1",    "Seq2",  "VMod",   "Reverb", "Chorus",
                        // clang-format on
                        "Distortion", "XFilter", "Delay", "Phaser", "EQ", "FX Out"};
  ASSERT_EQ(synth.PageTabs.size(), std::size(tabs));
  // The position in the list is the page number, so the order of the captions matters. Tabs stand
  // 64 pixels apart: "FX Out", page 11, starts at 1 + 64 * 11 = 705.
  for (int page = 0; page < static_cast<int>(std::size(tabs)); ++page) {
    const TSPThemeGUINoteBookButton* t = Tab(tabs[page]);
    ASSERT_NE(t, nullptr) << tabs[page];
    EXPECT_EQ(t->Page, page);
    EXPECT_EQ(t->Left, 1 + 64 * page);
    EXPECT_EQ(t->Top, 242);
  }
}

TEST_F(EditorPages, OpensOnTheFilterPageAndATabShowsItsOwnPage) {
  // Checks that a paged panel is visible exactly when its page is the given one, and returns how
  // many are visible. Fixed panels are skipped, as they belong to no page.
  auto shown = [&](int page) {
    int visible = 0;
    for (int p = 2; p < synth.PanelCount(); ++p) {
      const TSPThemeGUIPanel* panel = synth.PanelAt(p);
      if (panel->PageGroup != 10) continue;
      EXPECT_EQ(panel->IsVisible(), panel->Page == page) << panel->Caption;
      visible += panel->IsVisible();
    }
    return visible;
  };
  EXPECT_EQ(shown(0), 1);
  Click(*Tab("Reverb"));
  EXPECT_EQ(shown(4), 1);
  EXPECT_TRUE(PanelCaptioned("Reverb")->IsVisible());
  EXPECT_EQ(Tab("Reverb")->SelectedPage, 4);
  // A control of a hidden page takes no mouse.
  const float before = synth.GetParamNormalized(200 + 37);
  // The pages share one rectangle, so this click at (25, 325) falls on the reverb panel now shown
  // there. The hidden sequencer control at that spot must not answer.
  Click(*ControlOf(200 + 37), 1000);
  EXPECT_EQ(synth.GetParamNormalized(200 + 37), before);
}

TEST_F(EditorPages, HostChangesReachTheirControlAfterThePostback) {
  const int cutoff = 33;  // filter 1 cutoff knob
  TSPThemeGUIControl* c = ControlOf(cutoff);
  ASSERT_NE(c, nullptr);
  // The value must differ from the knob's starting one, or the check before the drain could not
  // tell an early refresh from none.
  synth.setParameter(cutoff, 0.25f);
  EXPECT_NE(c->Value, 0.25f);  // not before the window thread runs the postback
  Postbacks::Drain();
  EXPECT_FLOAT_EQ(c->Value, 0.25f);
  EXPECT_TRUE(gHostCalls.empty());  // a refresh is not an edit
}

TEST_F(EditorPages, AProgramChangeRefreshesEveryControl) {
  const int params[] = {33, 200 + 40, 338 + 13};  // per program (volume is global)
  // Program 5 is selected before the writes so that 0.125 lands there and program 0 keeps its own
  // values. The test needs those to differ from 0.125 for the three parameters.
  synth.SetCurrentProgram(5);
  for (int p : params) synth.setParameter(p, 0.125f);
  synth.SetCurrentProgram(0);
  Postbacks::Drain();
  for (int p : params) EXPECT_NE(ControlOf(p)->Value, 0.125f) << p;
  synth.SetCurrentProgram(5);
  Postbacks::Drain();
  for (int p : params) EXPECT_FLOAT_EQ(ControlOf(p)->Value, 0.125f) << p;
}

TEST_F(EditorPages, DraggingAKnobIsOneAutomationGestureTowardsTheHost) {
  const int cutoff = 33;
  TSPThemeGUIControl* c = ControlOf(cutoff);
  const float start = synth.GetParamNormalized(cutoff);
  const int x = c->Left + 5, y = c->Top + 5;
  editor->MouseDown(TSPMouseButton::Left, SPLeftButton, x, y, 0);
  // Dragging upwards, towards smaller y, raises the value.
  editor->MouseMove(SPLeftButton, x, y - 20);
  editor->MouseMove(SPLeftButton, x, y - 40);
  editor->MouseUp(TSPMouseButton::Left, 0, x, y - 40);
  EXPECT_GT(synth.GetParamNormalized(cutoff), start);
  // Begin, one automate for each of the two moves, and end make four. The assertion also keeps the
  // size() - 2 index below on an automate entry.
  ASSERT_GE(gHostCalls.size(), 4u);
  EXPECT_EQ(gHostCalls.front().Opcode, audioMasterBeginEdit);
  EXPECT_EQ(gHostCalls.back().Opcode, audioMasterEndEdit);
  for (size_t k = 1; k + 1 < gHostCalls.size(); ++k) {
    EXPECT_EQ(gHostCalls[k].Opcode, audioMasterAutomate);
    EXPECT_EQ(gHostCalls[k].Index, cutoff);
  }
  // The last value sent to the host must be the one the synth ended up with.
  EXPECT_FLOAT_EQ(gHostCalls[gHostCalls.size() - 2].Value, synth.GetParamNormalized(cutoff));

  // A double click puts the registered default back, as one more gesture.
  gHostCalls.clear();
  // Far enough from the drag's press at time 0 to count as a new first click; the press 100 later
  // completes the double click.
  editor->MouseDown(TSPMouseButton::Left, SPLeftButton, x, y, 5000);
  editor->MouseUp(TSPMouseButton::Left, 0, x, y);
  editor->MouseDown(TSPMouseButton::Left, SPLeftButton, x, y, 5100);
  editor->MouseUp(TSPMouseButton::Left, 0, x, y);
  EXPECT_FLOAT_EQ(synth.GetParamNormalized(cutoff), synth.ParamsInfo[cutoff].DefaultValue);
  EXPECT_EQ(gHostCalls.back().Opcode, audioMasterEndEdit);
}

// The "Preset" menu of the Reverb page, as a musician works it.
TEST_F(EditorPages, SubPresetSavedFromThePresetMenuComesBackFromIt) {
  Click(*Tab("Reverb"), 100);
  TSPThemeGUIControl* preset = nullptr;
  for (TSPThemeGUIControl* c : PanelCaptioned("Reverb")->Children)
    if (dynamic_cast<TSPThemeGUISubPresetsButton*>(c)) preset = c;
  ASSERT_NE(preset, nullptr);
  EXPECT_EQ(preset->Caption, "Preset");
  uint32_t time = 1000;
  // Opens the menu afresh, finds the item by caption and clicks it. Time advances by 1000 before
  // each press so that no two of them pair up as a double click. A failed assertion in here leaves
  // only the lambda, not the test, so the callers check the outcome themselves.
  auto pick = [&](const std::string& caption) {
    Click(*preset, time += 1000);
    auto* menu = dynamic_cast<TSPMenuOverlay*>(editor->TopOverlay());
    ASSERT_NE(menu, nullptr);
    int found = -1;
    for (int i = 0; i < menu->Menu().Count(); ++i)
      if (menu->Menu().Items[static_cast<size_t>(i)].Caption == caption) found = i;
    ASSERT_GE(found, 0) << caption;
    const TSPRect r = menu->ItemRect(found);
    editor->MouseMove(0, r.Left + 3, r.Top + 3);
    editor->MouseDown(TSPMouseButton::Left, SPLeftButton, r.Left + 3, r.Top + 3, time += 1000);
    editor->MouseUp(TSPMouseButton::Left, 0, r.Left + 3, r.Top + 3);
  };
  const int reverbTime = 338 + 13;
  synth.setParameter(reverbTime, 0.3f);
  pick("Save Sub-Preset Here");
  auto* input = dynamic_cast<TSPInputOverlay*>(editor->TopOverlay());
  ASSERT_NE(input, nullptr);
  editor->TextInput("Big Hall");
  editor->KeyDown(TSPKey::Enter, 0);
  EXPECT_FALSE(editor->OverlayOpen());
  // This 10 is the number of the reverb's sub-preset group and has nothing to do with page group
  // 10 of the tabs. A size of 1 also shows that the group started out empty.
  ASSERT_EQ(synth.FindSubPresetGroup(10)->SubPresets.size(), 1u);
  EXPECT_EQ(synth.FindSubPresetGroup(10)->SubPresets[0].Name, "Big Hall");

  // Moves the parameter away from the saved 0.3, so that picking the preset has something to bring
  // back. The parameter follows at once, its control only after the drain.
  synth.setParameter(reverbTime, 0.9f);
  pick("Big Hall");
  EXPECT_FLOAT_EQ(synth.GetParamNormalized(reverbTime), 0.3f);
  Postbacks::Drain();
  EXPECT_FLOAT_EQ(ControlOf(reverbTime)->Value, 0.3f);
}

TEST_F(EditorPages, AValueFieldTakesATypedValueInItsDisplayUnits) {
  const int tune = 11;  // "Tune" of the master panel, in semitones
  TSPThemeGUIControl* c = ControlOf(tune);
  struct Case {
    const char* Typed;
    const char* Shown;    // the display afterwards, or null when refused
    const char* Message;  // the start of the refusal
  } cases[] = {
      {"5", "5", nullptr},
      {" -12 ", "-12", nullptr},
      {"loud", nullptr, "\"loud\" is not a value of"},
      {"1000", nullptr, "1000 lies outside"},
  };
  uint32_t time = 0;
  for (const Case& k : cases) {
    // Not the default after the first round: accepted values stay, so the two refused cases both
    // start from -12 and must leave it untouched.
    const float before = synth.GetParamNormalized(tune);
    gHostCalls.clear();
    // Rounds lie 2000 apart, so this press starts a new pair instead of joining the previous
    // round's; the second press follows 100 later and opens the input.
    editor->MouseDown(TSPMouseButton::Left, SPLeftButton, c->Left + 3, c->Top + 3, time += 2000);
    editor->MouseUp(TSPMouseButton::Left, 0, c->Left + 3, c->Top + 3);
    synth.setParameter(tune, before);  // the first click of the pair stepped the value
    editor->MouseDown(TSPMouseButton::Left, SPLeftButton, c->Left + 3, c->Top + 3, time + 100);
    editor->MouseUp(TSPMouseButton::Left, 0, c->Left + 3, c->Top + 3);
    ASSERT_NE(dynamic_cast<TSPInputOverlay*>(editor->TopOverlay()), nullptr) << k.Typed;
    // Empties the field wherever the caret starts: from the front, Shift+End selects the text and
    // one Backspace removes it; from the end, ten Backspaces suffice for up to ten characters.
    editor->KeyDown(TSPKey::End, SPShift);
    for (int i = 0; i < 10; ++i) editor->KeyDown(TSPKey::Backspace, 0);
    editor->TextInput(k.Typed);
    editor->KeyDown(TSPKey::Enter, 0);
    if (k.Shown) {
      EXPECT_FALSE(editor->OverlayOpen()) << k.Typed;
      std::string shown;
      synth.GetParamDisplay(2, tune, shown, synth.GetParamValue(tune));
      EXPECT_EQ(shown, k.Shown) << k.Typed;
    } else {
      auto* box = dynamic_cast<TSPMessageOverlay*>(editor->TopOverlay());
      ASSERT_NE(box, nullptr) << k.Typed;
      // Searching backwards from position 0 can match only at the very start, so this is a "starts
      // with" test; the rest of the message is left open.
      EXPECT_EQ(synth.LastMessage.rfind(k.Message, 0), 0u) << synth.LastMessage;
      EXPECT_FLOAT_EQ(synth.GetParamNormalized(tune), before) << k.Typed;
      // Dismisses the message, so that the next case's clicks reach the control again.
      editor->KeyDown(TSPKey::Enter, 0);
    }
  }
}

// Asserts only the picture's size and that the file was written; whether a page looks right is
// left to whoever opens page0.png to page11.png.
TEST_F(EditorPages, EveryPageDrawsAndIsWrittenForAPersonToLookAt) {
  const std::filesystem::path dir = std::filesystem::path(TALVARA_BUILD_DIR) / "editor-pages";
  std::filesystem::create_directories(dir);
  // clang-format off
  const char* tabs[] = {"VFX",    "Seq1",    "Seq2",  "VMod",   "Reverb", "Chorus",
                        // clang-format on
                        "Distortion", "XFilter", "Delay", "Phaser", "EQ", "FX Out"};
  for (int page = 0; page < 12; ++page) {
    Click(*Tab(tabs[page]), 10000u * static_cast<uint32_t>(page + 1));
    // A new canvas per page, given no size here: PaintTo has to bring it to the body's 774 by 414.
    TSPCanvas canvas;
    editor->PaintTo(canvas);
    ASSERT_EQ(canvas.Width(), 774);
    ASSERT_EQ(canvas.Height(), 414);
    EXPECT_TRUE(canvas.WritePng((dir / ("page" + std::to_string(page) + ".png")).string()));
  }
}

}  // namespace
