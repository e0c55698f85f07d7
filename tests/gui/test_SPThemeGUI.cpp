/*
 * Drives a small editor through its public mouse, key, wheel and paint calls and checks what its
 * controls store, report and draw. The shared fixture builds a queue, a window stub and an editor
 * holding one panel; a test then adds controls to it, sets their fields, calls Loaded and usually
 * Show, and only then sends input. Drawn sizes come from painting, so a click aimed at a control's
 * centre relies on that order. Value changes queue a repaint that runs when the queue is drained,
 * and picture tests compare the result with a full rebuild or a direct Paint. Edits are followed
 * through EditDepth, ReportChanges and the body's CapturedControl, which must all settle again
 * once a press has been released or cancelled.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "gui/SPEditor.h"
#include "gui/SPOverlays.h"
#include "gui/SPPopupMenu.h"
#include "gui/SPPostback.h"
#include "gui/SPTheme.h"
#include "gui/SPThemeGUI.h"

namespace {

// Records what the editor asks of its window.
struct TFakeHost : TSPWindowHost {
  int Paints = 0;
  bool Hidden = false;
  // Minus one stands for "never moved", since presses in these tests use coordinates inside the
  // picture.
  int CursorX = -1, CursorY = -1;
  void RequestPaint() override { ++Paints; }
  void SetCursorHidden(bool h) override { Hidden = h; }
  void SetCursorPos(int32_t x, int32_t y) override { CursorX = x, CursorY = y; }
};

// An editor of 400 x 260 with one panel at (10, 10) and a fake queue.
struct Fixture : ::testing::Test {
  // The queue and the host outlive the editor, whose controls cancel their
  // postbacks when they go.
  TSPLocalPostbackQueue Queue;
  // Members are destroyed in reverse order of declaration, so Editor goes first while the queue
  // and this host still exist. Keep both declared above it.
  TFakeHost Host;
  TSPEditor Editor{400, 260};
  TSPThemeGUIPanel* Panel = nullptr;
  // Milliseconds-like stamp passed to MouseDown. It only grows, so the gap between two presses is
  // decided by the helper that sends them.
  uint32_t Time = 1000;

  // Children take their absolute position from the panel when they are loaded, so the panel's own
  // place is computed here before any test adds one. Attaching comes last because a detached
  // editor refuses the mouse.
  void SetUp() override {
    Editor.SetPostbackSink(&Queue);
    Editor.Body().Loaded();
    Panel = new TSPThemeGUIPanel(&Editor.Body(), "Panel");
    Panel->RelLeft = 10;
    Panel->RelTop = 10;
    Panel->Width = 380;
    Panel->Height = 240;
    Panel->StyleIndex = 0;
    Panel->ComputePosition();
    Panel->Loaded();
    Editor.Attach(&Host);
  }

  // Places a control relative to its parent, or to the fixture's panel when none is given. It
  // leaves Loaded to the test, because Loaded resolves the theme entry and adjusts fields from
  // what was set before it. With the panel at 10, a control made at 20 ends up at 30 in the
  // picture.
  template <class T>
  T* Make(int relLeft, int relTop, TSPThemeGUIPanel* parent = nullptr) {
    T* c = new T(parent ? parent : Panel);
    c->RelLeft = relLeft;
    c->RelTop = relTop;
    return c;
  }
  // Full picture, so every control has its drawn size.
  void Show() {
    Editor.Picture();
    // Runs repaints that are already queued, so later counts of pending records start from zero.
    Queue.Drain();
  }
  // Leaves the button down. A test that needs the edit closed has to call Release with the same
  // button.
  void Press(int x, int y, TSPMouseButton b = TSPMouseButton::Left, TSPShiftState s = 0) {
    Time += 1000;  // far apart: no double clicks unless asked for
    Editor.MouseDown(b, s, x, y, Time);
  }
  // Sends press, release and press 100 apart, close enough to pair. The second press is still held
  // on return, so the caller must release it.
  void DoublePress(int x, int y) {
    Time += 1000;
    Editor.MouseDown(TSPMouseButton::Left, 0, x, y, Time);
    Editor.MouseUp(TSPMouseButton::Left, 0, x, y);
    Time += 100;
    Editor.MouseDown(TSPMouseButton::Left, 0, x, y, Time);
  }
  void Release(int x, int y, TSPMouseButton b = TSPMouseButton::Left) { Editor.MouseUp(b, 0, x, y); }
  // Uses the current size, which painting may replace with that of the theme's picture. Call it
  // after Show, or the point may miss the control.
  static int CX(const TSPThemeGUIControl* c) { return c->Left + c->Width / 2; }
  static int CY(const TSPThemeGUIControl* c) { return c->Top + c->Height / 2; }
};

TSPColor At(const TSPCanvas& c, int x, int y) { return SPColorOf(c.PixelAt(x, y)); }

// Compares raw pixels over a rectangle whose right and bottom edges are excluded. Both canvases
// must cover it. An empty rectangle compares nothing and counts as equal.
bool SameRect(const TSPCanvas& a, const TSPCanvas& b, const TSPRect& r) {
  for (int y = r.Top; y < r.Bottom; ++y)
    for (int x = r.Left; x < r.Right; ++x)
      if (a.PixelAt(x, y) != b.PixelAt(x, y)) return false;
  return true;
}

using Defaults = Fixture;

// The first block runs before Loaded and before any painting, so the sizes read there are the
// constructors' own and not those of a theme picture.
TEST_F(Defaults, ConstructorsSetTheDefinedDefaults) {
  auto* f = Make<TSPThemeGUIFader>(0, 0);
  auto* s = Make<TSPThemeGUISwitch>(0, 0);
  auto* l = Make<TSPThemeGUILabel>(0, 0);
  auto* b = Make<TSPThemeGUIButton>(0, 0);
  auto* m = Make<TSPThemeGUIVUMeter>(0, 0);
  EXPECT_EQ(f->PaintLayer, 2);
  EXPECT_EQ(f->StyleIndex, 1);
  EXPECT_EQ(f->ShowCaption, 1);
  EXPECT_EQ(f->ShowValue, 1);
  EXPECT_FLOAT_EQ(f->Value, 0.5f);
  EXPECT_FLOAT_EQ(f->Step, 0.1f);
  EXPECT_EQ(f->ParamIndex, -1);
  EXPECT_EQ(f->Width, 8);
  EXPECT_EQ(s->StyleIndex, 0);
  EXPECT_EQ(s->TwoState, 1);
  EXPECT_FLOAT_EQ(s->Maximum, 2.0f);
  EXPECT_FLOAT_EQ(s->Step, 1.0f);
  EXPECT_EQ(l->PaintLayer, 1);
  EXPECT_EQ(l->Width, 210);
  EXPECT_EQ(l->Height, 28);
  EXPECT_EQ(b->PaintLayer, 1);
  EXPECT_EQ(m->PaintLayer, 2);
  EXPECT_EQ(m->Slider, 1);
  EXPECT_EQ(Editor.Body().StyleIndex, 3);
  EXPECT_EQ(Editor.Body().ShowCaption, 0);
  EXPECT_EQ(Panel->PaintLayer, -1);
  // The fader's parent is the panel, yet Body points at the root of the tree, where the captured
  // control is kept.
  EXPECT_EQ(f->Body, &Editor.Body());
  // Loaded: absolute position from the parent, cursor hiding by kind.
  f->Loaded();
  s->Loaded();
  EXPECT_EQ(f->Left, Panel->Left);
  EXPECT_EQ(f->HideCursor, 1);
  EXPECT_EQ(s->HideCursor, 0);
}

// Style 4 with three knobs gives 4 mod 3 = 1, hence the second entry. The count is asserted first
// because the expected index depends on it.
TEST_F(Defaults, StyleIndicesWrapAndAValueFieldSwitchShowsItsValue) {
  TSPTheme* theme = TSPThemes::Global()[0];
  ASSERT_NE(theme, nullptr);
  ASSERT_EQ(theme->Knobs.Count(), 3);
  auto* knob = Make<TSPThemeGUIFader>(0, 0);
  knob->StyleIndex = 4;
  knob->Loaded();
  EXPECT_EQ(knob->ThemeEntry, theme->Knobs[1]);

  auto* sw = Make<TSPThemeGUISwitch>(0, 0);
  sw->ValueBox = 1;
  sw->ShowValue = 0;
  sw->Loaded();
  EXPECT_EQ(sw->ThemeEntry, theme->ValueEdits[0]);
  // Loaded forces the value text on for a switch drawn as a value field. The fader below, set up
  // the same way, keeps its 0.
  EXPECT_EQ(sw->ShowValue, 1);

  auto* field = Make<TSPThemeGUIFader>(0, 0);
  field->ValueBox = 1;
  field->ShowValue = 0;
  field->Loaded();
  EXPECT_EQ(field->ShowValue, 0);
  EXPECT_EQ(field->ThemeEntry, theme->ValueEdits[1]);

  auto* hfader = Make<TSPThemeGUIFader>(0, 0);
  hfader->Slider = 1;
  hfader->Horizontal = 1;
  hfader->Loaded();
  // Sliders pick from another list than knobs; the index is the fader's default style 1.
  EXPECT_EQ(hfader->ThemeEntry, theme->HorizontalFaders[1]);
}

using Drag = Fixture;

TEST_F(Drag, VerticalMovesFollowTheStepGrid) {
  // Dy is in pixels with up negative, and 255 pixels span Max - Min. In the row with step 2, ten
  // pixels are 10 / 255 * 10 = 0.39, which rounds up to one whole step, so 4 becomes 6.
  struct Case {
    float Min, Max, Step, Start;
    int Dy;
    float Want;
  } cases[] = {
      // clang-format off
      {0, 1, 0.01f, 0.5f, -1, 0.51f},     // 1/255 up: snapped to 0.50, one step further
      {0, 1, 0.01f, 0.5f, +1, 0.49f},     // the same downwards
      {0, 1, 0.01f, 1.0f, -5, 1.0f},      // at the top it stays there
      {0, 1, 0.01f, 0.0f, -255, 1.0f},    // 255 pixels sweep the whole range
      {0, 1, 0.01f, 1.0f, +255, 0.0f},
      {0, 10, 2.0f, 4.0f, -10, 6.0f},     // whole steps round the amount away from zero
      {0, 2, 1.0f, 0.0f, -1, 1.0f},       // a switch dragged up by one pixel
      {0, 1, 0.01f, 0.5f, 0, 0.5f},       // sideways only: no change
      {0, 1, 0.0f, 0.5f, -20, 0.5f},      // no step, no grid: nothing moves
      // clang-format on
  };
  for (const Case& k : cases) {
    auto* c = Make<TSPThemeGUIFader>(20, 20);
    c->Minimum = k.Min, c->Maximum = k.Max, c->Step = k.Step, c->Value = k.Start;
    c->Loaded();
    Show();
    int reports = 0;
    // The handler refers to a local of this pass. The control is deleted at the end of the pass,
    // so the reference can't outlive the counter.
    c->ChangeHandler = [&](TSPThemeGUIControl&) { ++reports; };
    int x = CX(c), y = CY(c);
    Press(x, y);
    EXPECT_EQ(c->EditDepth, 1);
    // The three pixels sideways must not count; in the row with Dy = 0 they are the whole
    // movement.
    Editor.MouseMove(0, x + 3, y + k.Dy);
    EXPECT_NEAR(c->Value, k.Want, 1e-5) << k.Step << " " << k.Start << " " << k.Dy;
    // One move event gives at most one report, and none when clamping or a zero step left the
    // value as it was.
    EXPECT_EQ(reports, c->Value != k.Start ? 1 : 0);
    EXPECT_EQ(c->ReportChanges, 0);  // cleared again after the move
    // Released at the height of the last move, so any further change could only come from a click
    // step being added by mistake.
    Release(x, y + k.Dy);
    EXPECT_NEAR(c->Value, k.Want, 1e-5) << "a drag's release adds no step";
    EXPECT_EQ(c->EditDepth, 0);
    // The completed edit opens reporting for later changes; during the drag the flag was up only
    // inside the move itself.
    EXPECT_EQ(c->ReportChanges, 1);
    // The next pass puts its control on the same spot, so this one has to go or it could take the
    // press.
    delete c;
  }
}

TEST_F(Drag, TwoEditorsInOneHostDragTheirOwnKnobsAtOnce) {
  // A second instance's editor, open at the same time (hosts run them on
  // one window thread): each tree holds its own captured control.
  TFakeHost otherHost;
  // Declared after its host, so it is destroyed before it. It shares the fixture's queue, which
  // outlives both.
  TSPEditor other{400, 260};
  other.SetPostbackSink(&Queue);
  other.Body().Loaded();
  auto* mine = Make<TSPThemeGUIFader>(20, 20);
  // Sits directly on the other editor's body, without a panel between.
  auto* theirs = new TSPThemeGUIFader(&other.Body());
  theirs->RelLeft = 30;
  theirs->RelTop = 30;
  for (TSPThemeGUIFader* k : {mine, theirs}) k->Step = 0.01f;
  mine->Loaded();
  theirs->Loaded();
  other.Attach(&otherHost);
  Show();
  other.Picture();
  const float mineStart = mine->Value, theirsStart = theirs->Value;

  Press(CX(mine), CY(mine));
  ASSERT_EQ(Editor.Body().CapturedControl, mine);
  // The left button is still held in the first editor here. The press must be accepted all the
  // same, because capture belongs to a tree and not to the process.
  EXPECT_TRUE(other.MouseDown(TSPMouseButton::Left, 0, CX(theirs), CY(theirs), 5));
  EXPECT_EQ(other.Body().CapturedControl, theirs) << "the press in the other editor takes its own knob";
  EXPECT_EQ(Editor.Body().CapturedControl, mine);
  other.MouseMove(0, CX(theirs), CY(theirs) - 10);
  EXPECT_GT(theirs->Value, theirsStart);
  EXPECT_FLOAT_EQ(mine->Value, mineStart) << "the other editor's drag moves only its own knob";
  // Moves the first knob only after the second drag, showing that its drag was neither ended nor
  // taken over.
  Editor.MouseMove(0, CX(mine), CY(mine) + 10);
  EXPECT_LT(mine->Value, mineStart);

  // Closing the other editor ends its drag alone.
  other.Detach();
  // Detach must release the capture and close the edit as a release would, since no mouse-up will
  // reach a closed editor.
  EXPECT_EQ(other.Body().CapturedControl, nullptr);
  EXPECT_EQ(theirs->EditDepth, 0);
  EXPECT_EQ(Editor.Body().CapturedControl, mine);
  EXPECT_EQ(mine->EditDepth, 1);
  Release(CX(mine), CY(mine) + 10);
  EXPECT_EQ(Editor.Body().CapturedControl, nullptr);
  EXPECT_EQ(mine->EditDepth, 0);
}

// Ten events of one pixel each give ten steps, 0.50 to 0.60. The distance alone would be 10 / 255,
// about 0.04, so slow drags depend on the extra step per event.
TEST_F(Drag, EveryMoveEventMovesAtLeastOneStep) {
  auto* c = Make<TSPThemeGUIFader>(20, 20);
  c->Step = 0.01f, c->Value = 0.5f;
  c->Loaded();
  Show();
  Press(CX(c), CY(c));
  for (int i = 1; i <= 10; ++i) Editor.MouseMove(0, CX(c), CY(c) - i);
  EXPECT_NEAR(c->Value, 0.60f, 1e-5);
  Release(CX(c), CY(c) - 10);
}

// With Shift a pixel counts a tenth, and the remainder must be carried from event to event. Nine
// single pixels add up to 0.9 and move nothing; the tenth completes one pixel and so one step.
TEST_F(Drag, ShiftDragsTenTimesFiner) {
  auto* c = Make<TSPThemeGUIFader>(20, 20);
  c->Step = 0.01f, c->Value = 0.5f;
  c->Loaded();
  Show();
  int x = CX(c), y = CY(c);
  Press(x, y, TSPMouseButton::Left, SPShift);
  for (int i = 1; i <= 9; ++i) Editor.MouseMove(SPShift, x, y - i);
  EXPECT_FLOAT_EQ(c->Value, 0.5f) << "nine pixels with Shift are less than one";
  Editor.MouseMove(SPShift, x, y - 10);
  // One counted pixel behaves like a plain one: 0.5 + 1/255 = 0.504 snaps back to 0.50 and then
  // goes one step on.
  EXPECT_NEAR(c->Value, 0.51f, 1e-5);
  // Twenty more pixels count as two: 2/255 snapped to 0.52, one step further.
  Editor.MouseMove(SPShift, x, y - 30);
  // In numbers, 0.51 + 2/255 = 0.518, which snaps to 0.52 before the extra step.
  EXPECT_NEAR(c->Value, 0.53f, 1e-5);
  Release(x, y - 30);
}

// The press alone leaves the cursor visible; the first move hides it. The release is sent from
// another place on purpose, so the restored position can only be that of the press.
TEST_F(Drag, AKnobHidesTheCursorAndPutsItBackAtThePress) {
  auto* c = Make<TSPThemeGUIFader>(20, 20);
  c->Loaded();
  Show();
  int x = CX(c), y = CY(c);
  Press(x, y);
  EXPECT_FALSE(Host.Hidden);
  Editor.MouseMove(0, x, y - 40);
  EXPECT_TRUE(Host.Hidden);
  Release(x + 30, y - 40);
  EXPECT_FALSE(Host.Hidden);
  EXPECT_EQ(Host.CursorX, x);
  EXPECT_EQ(Host.CursorY, y);
}

// Uses the default step of 0.1. The left button adds, the right and middle ones subtract. 0.95 +
// 0.1 stops at 1, and 0.05 - 0.1 stops at 0.
TEST_F(Drag, ClicksAddOrSubtractOneStepClamped) {
  struct Case {
    TSPMouseButton Button;
    float Start, Want;
  } cases[] = {
      // clang-format off
      {TSPMouseButton::Left, 0.5f, 0.6f},   {TSPMouseButton::Right, 0.5f, 0.4f},
      {TSPMouseButton::Middle, 0.5f, 0.4f}, {TSPMouseButton::Left, 0.95f, 1.0f},
      {TSPMouseButton::Right, 0.05f, 0.0f},
      // clang-format on
  };
  for (const Case& k : cases) {
    auto* c = Make<TSPThemeGUIFader>(20, 20);
    c->Value = k.Start;
    c->Loaded();
    Show();
    Press(CX(c), CY(c), k.Button);
    // No move event comes before this release, so it still counts as a click although the pointer
    // is 200 pixels away.
    Release(CX(c) + 200, CY(c), k.Button);  // the click counts wherever it ends
    EXPECT_NEAR(c->Value, k.Want, 1e-6);
    delete c;
  }
}

// A toggle treats 0.5 and above as on and writes 0, and writes 1 for anything lower. The result is
// 0 or 1 even though the default maximum is 2, as the case starting at 2 shows.
TEST_F(Drag, SwitchesToggleOnRelease) {
  struct Case {
    float Start, Want;
  } cases[] = {{0, 1}, {1, 0}, {0.5f, 0}, {0.49f, 1}, {2, 0}};
  for (const Case& k : cases) {
    auto* s = Make<TSPThemeGUISwitch>(20, 20);
    s->Value = k.Start;
    s->Loaded();
    Show();
    Press(CX(s), CY(s));
    Release(CX(s), CY(s));
    EXPECT_FLOAT_EQ(s->Value, k.Want) << k.Start;
    delete s;
  }
  // A drag moves the switch like a fader, and the release toggles what it left.
  auto* s = Make<TSPThemeGUISwitch>(20, 20);
  s->Value = 0;
  s->Loaded();
  Show();
  Press(CX(s), CY(s));
  // One pixel up is 2 / 255 of a range of 2, which rounds to a whole step and turns the switch on.
  // The release then toggles that 1 back to 0.
  Editor.MouseMove(0, CX(s), CY(s) - 1);
  EXPECT_FLOAT_EQ(s->Value, 1.0f);
  Release(CX(s), CY(s) - 1);
  EXPECT_FLOAT_EQ(s->Value, 0.0f);
}

// The drawing limit differs from the toggling one: exactly 0.5 is painted as off, while a click on
// 0.5 switches to 0. Changing either comparison has to keep both tests true.
TEST_F(Drag, ASwitchAtOneHalfIsDrawnOff) {
  auto* s = Make<TSPThemeGUISwitch>(20, 20);
  s->Loaded();
  // Each call paints on a fresh canvas of the same size, so differences between two results come
  // from the switch's value.
  auto picture = [&](float v) {
    s->Value = v;
    TSPCanvas c(400, 260);
    s->Paint(c);
    return c;
  };
  TSPCanvas off = picture(0), half = picture(0.5f), on = picture(0.51f);
  // Read after the three paints because this test never calls Show, and painting is what settles
  // the drawn size.
  TSPRect r = s->BoundsRect();
  EXPECT_TRUE(SameRect(off, half, r));
  EXPECT_FALSE(SameRect(off, on, r));
}

using Reporting = Fixture;

// SetValue always stores, but tells the handler only while ReportChanges is set. A new control
// starts with it clear, so values pushed in while the window is being set up don't come back as
// user edits.
TEST_F(Reporting, ChangesReachTheHandlerOnlyAfterTheFirstCompletedEdit) {
  auto* c = Make<TSPThemeGUIFader>(20, 20);
  c->Loaded();
  Show();
  std::vector<float> reported;
  c->ChangeHandler = [&](TSPThemeGUIControl& ctl) { reported.push_back(ctl.Value); };
  c->SetValue(0.2f);
  EXPECT_TRUE(reported.empty()) << "the framework's own refresh before any edit";
  // Two nested edits bring the depth to 2. The first EndEdit only lowers it to 1; reporting opens
  // when the outer one brings it to 0.
  c->BeginEdit();
  c->BeginEdit();
  EXPECT_TRUE(c->IsEditing());
  c->EndEdit();
  EXPECT_EQ(c->ReportChanges, 0);
  c->EndEdit();
  EXPECT_EQ(c->ReportChanges, 1);
  c->SetValue(0.3f);
  ASSERT_EQ(reported.size(), 1u);
  c->SetValue(0.3f);
  EXPECT_EQ(reported.size(), 1u) << "an unchanged value reports nothing";
}

// The move raises the flag for the duration of its own change. If an exception left it up, later
// refreshes during the same edit would be reported as the user's.
TEST_F(Reporting, AFailingHandlerStillClearsTheReportFlag) {
  auto* c = Make<TSPThemeGUIFader>(20, 20);
  c->Loaded();
  Show();
  c->ChangeHandler = [](TSPThemeGUIControl&) { throw std::runtime_error("refused"); };
  Press(CX(c), CY(c));
  bool handled = false;
  // Calls the control directly instead of going through the editor, so the test sees the exception
  // exactly as the control lets it out.
  EXPECT_THROW(c->MouseMove(0, CX(c), CY(c) - 5, handled), std::runtime_error);
  EXPECT_EQ(c->ReportChanges, 0);
}

// Two presses in a row must not nest the edit: a depth of 2 would need two releases, and the
// second would never come.
TEST_F(Reporting, ALostReleaseIsRepairedByTheNextPress) {
  auto* c = Make<TSPThemeGUIFader>(20, 20);
  c->Value = 0.5f;
  c->Loaded();
  Show();
  int x = CX(c), y = CY(c);
  // The host swallowed the release: the control keeps the mouse and the edit.
  Press(x, y);
  EXPECT_EQ(Editor.Body().CapturedControl, c);
  EXPECT_EQ(c->EditDepth, 1);
  // The next press goes to the captured control only; its release ends the
  // old edit as the lost one would have, with the click's step.
  Press(x, y);
  EXPECT_EQ(c->EditDepth, 1);
  Release(x, y);
  EXPECT_EQ(Editor.Body().CapturedControl, nullptr);
  EXPECT_EQ(c->EditDepth, 0);
  // Both presses together earn a single step, 0.5 + 0.1, because the step belongs to the release.
  EXPECT_NEAR(c->Value, 0.6f, 1e-6);

  // Capture cleared meanwhile (a page change): the next press restarts the
  // edit at depth 1 instead of nesting it.
  Press(x, y);
  // No panel here belongs to group 99, yet selecting a page clears the capture anyway. The edit
  // stays open at depth 1, which is the state the next press has to cope with.
  Panel->SelectPage(99, 0);
  EXPECT_EQ(Editor.Body().CapturedControl, nullptr);
  EXPECT_EQ(c->EditDepth, 1);
  Press(x, y);
  EXPECT_EQ(c->EditDepth, 1);
  Release(x, y);
  EXPECT_EQ(c->EditDepth, 0);
  EXPECT_EQ(c->ReportChanges, 1);
}

TEST_F(Reporting, WheelAndDoubleClickServeMusicians) {
  auto* knob = Make<TSPThemeGUIFader>(20, 20);
  knob->Value = 0.5f;
  knob->Loaded();
  auto* field = Make<TSPThemeGUIFader>(120, 20);
  field->ValueBox = 1;
  field->Loaded();
  auto* sw = Make<TSPThemeGUISwitch>(220, 20);
  sw->Loaded();
  Show();
  int defaults = 0, typed = 0;
  // The casts give the braced list one element type; three different pointer types would not be
  // deduced.
  for (TSPThemeGUIControl* c : {static_cast<TSPThemeGUIControl*>(knob), static_cast<TSPThemeGUIControl*>(field),
                                static_cast<TSPThemeGUIControl*>(sw)}) {
    c->DefaultRequest = [&](TSPThemeGUIControl&) { ++defaults; };
    c->TypeInRequest = [&](TSPThemeGUIControl&) { ++typed; };
  }
  std::vector<float> reported;
  knob->ChangeHandler = [&](TSPThemeGUIControl& c) { reported.push_back(c.Value); };
  // Two notches add 2 * 0.1 to 0.5. Ten notches down would give -0.3 and stop at 0. Each wheel
  // event is a complete edit, so both are reported although the knob had none before.
  EXPECT_TRUE(Editor.Wheel(0, CX(knob), CY(knob), 2));
  EXPECT_NEAR(knob->Value, 0.7f, 1e-6);
  EXPECT_TRUE(Editor.Wheel(0, CX(knob), CY(knob), -10));
  EXPECT_FLOAT_EQ(knob->Value, 0.0f);
  EXPECT_EQ(reported.size(), 2u);
  EXPECT_EQ(knob->EditDepth, 0);
  // The panel spans 10 to 390 and 10 to 250, so this point lies at its far corner, away from the
  // three controls.
  EXPECT_FALSE(Editor.Wheel(0, 390, 250, 1)) << "wheel outside every control";

  // The same gesture has a different effect by kind: a plain knob asks for its default, a value
  // field asks for typed input, and a switch treats it as two clicks.
  DoublePress(CX(knob), CY(knob));
  Release(CX(knob), CY(knob));
  EXPECT_EQ(defaults, 1);
  EXPECT_EQ(knob->EditDepth, 0);
  DoublePress(CX(field), CY(field));
  Release(CX(field), CY(field));
  EXPECT_EQ(typed, 1);
  // A switch tapped twice toggles twice.
  float before = sw->Value;
  DoublePress(CX(sw), CY(sw));
  Release(CX(sw), CY(sw));
  EXPECT_EQ(defaults, 1);
  // Two toggles normalise the value as well: 0.5 goes to 0 and then to 1, and 0.2 would go to 1
  // and then to 0.
  EXPECT_FLOAT_EQ(sw->Value, before >= 0.5f ? 1.0f : 0.0f);
}

using Choices = Fixture;

// Choice i of n stands for i / (n - 1). With five choices 0.5 is 0.5 * 4 = 2, so the third item is
// checked, and picking item 3 stores 3 / 4 = 0.75.
TEST_F(Choices, FiveChoicesCheckTheCurrentOneAndPickNormalisedValues) {
  auto* c = Make<TSPThemeGUIFader>(20, 20);
  c->ValueBox = 1;
  c->PopupList = 1;
  c->Value = 0.5f;
  c->ChoiceSource = [](TSPThemeGUIControl&, TCtrlChoicesArray& out, int32_t& n) {
    out = {"Sine", "Saw", "Square", "Triangle", "Noise"};
    n = 5;
  };
  c->Loaded();
  Show();
  Press(CX(c), CY(c));
  EXPECT_EQ(Editor.Body().CapturedControl, nullptr) << "a list opens instead of a drag";
  EXPECT_EQ(c->Pressed, 0);
  auto* menu = dynamic_cast<TSPMenuOverlay*>(Editor.TopOverlay());
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(menu->Menu().Count(), 5);
  // The menu carries n - 1, the divisor that turns a picked item's tag back into a value.
  EXPECT_EQ(menu->Menu().Tag, 4);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(menu->Menu().Items[size_t(i)].Checked, i == 2);
  EXPECT_EQ(menu->Bounds().Left, c->Left);
  EXPECT_EQ(menu->Bounds().Top, c->Top);
  // The release of the opening press picks nothing; a move and a release do.
  Release(CX(c), CY(c));
  // The menu opens with its corner on the control, so the release of the opening press lands on it
  // and must be ignored, or the list would close at once.
  ASSERT_TRUE(Editor.OverlayOpen());
  TSPRect r = menu->ItemRect(3);
  std::vector<float> reported;
  c->ChangeHandler = [&](TSPThemeGUIControl& ctl) { reported.push_back(ctl.Value); };
  Editor.MouseMove(0, r.Left + 5, r.Top + 3);
  Release(r.Left + 5, r.Top + 3);
  EXPECT_FALSE(Editor.OverlayOpen());
  EXPECT_FLOAT_EQ(c->Value, 0.75f);
  // The pick is reported exactly once, and as a complete edit: the depth is back at 0 afterwards.
  EXPECT_EQ(reported, std::vector<float>{0.75f});
  EXPECT_EQ(c->EditDepth, 0);
  EXPECT_EQ(c->ReportChanges, 1);
}

// An item's tag is its index in the source, and columns follow that index and not the number of
// items shown. In the case with gaps, blanks at 3 and 16 leave 15 items in the first column, and
// the break due at 16 moves on to 17.
TEST_F(Choices, ColumnsOfSixteenGapsForEmptyTextsAndOddCounts) {
  auto* c = Make<TSPThemeGUIFader>(20, 20);
  c->PopupList = 1;
  c->ValueBox = 1;
  c->Loaded();
  Show();
  auto texts = [](int n) {
    std::vector<std::string> t;
    for (int i = 0; i < n; ++i) t.push_back("Choice " + std::to_string(i));
    return t;
  };
  struct Case {
    std::string Name;
    std::vector<std::string> Texts;
    int Count;                     // as the source reports it
    std::vector<int> Tags;         // items expected, by tag (empty: all 0..n-1)
    std::vector<int> ColumnHeads;  // tags that head a column
    bool Shown;
  };
  std::vector<std::string> gaps = texts(20);
  gaps[3] = "";
  gaps[16] = "  ";
  std::vector<int> gapTags;
  for (int i = 0; i < 20; ++i)
    if (i != 3 && i != 16) gapTags.push_back(i);
  std::vector<Case> cases = {
      {"forty", texts(40), 40, {}, {0, 16, 32}, true},
      {"five", texts(5), 5, {}, {0}, true},
      {"gaps", gaps, 20, gapTags, {0, 17}, true},
      {"none", {}, 0, {}, {}, false},
      {"count past the texts", texts(3), 50, {}, {0}, true},
      {"ten thousand", texts(10000), 10000, {}, {}, true},
  };
  for (const Case& k : cases) {
    // The lambda holds this pass's case by reference, so each pass installs its own source before
    // it presses.
    c->ChoiceSource = [&k](TSPThemeGUIControl&, TCtrlChoicesArray& out, int32_t& n) {
      out = k.Texts;
      n = k.Count;
    };
    Press(CX(c), CY(c));
    Release(CX(c), CY(c));
    auto* menu = dynamic_cast<TSPMenuOverlay*>(Editor.TopOverlay());
    ASSERT_EQ(menu != nullptr, k.Shown) << k.Name;
    // With no choices the press opens nothing, so there is no menu to measure or close.
    if (!menu) continue;
    const auto& items = menu->Menu().Items;
    if (!k.Tags.empty()) {
      ASSERT_EQ(items.size(), k.Tags.size()) << k.Name;
      for (size_t i = 0; i < items.size(); ++i) EXPECT_EQ(items[i].Tag, k.Tags[i]) << k.Name;
    } else {
      // A count larger than the list is cut to the texts present: 3 texts reported as 50 give 3
      // items.
      EXPECT_EQ(items.size(), std::min(k.Texts.size(), size_t(k.Count))) << k.Name;
    }
    // The first item heads a column whether or not it asks for a break.
    std::vector<int> heads;
    for (size_t i = 0; i < items.size(); ++i)
      if (i == 0 || items[i].BreakBefore) heads.push_back(items[i].Tag);
    // 10000 / 16 = 625 columns. The table holds no tags for this case, so only the number of heads
    // is checked, and that a menu far wider than the picture still starts at or right of its left
    // edge.
    if (k.Name == "ten thousand") {
      EXPECT_EQ(heads.size(), 625u);
      EXPECT_EQ(menu->Columns(), 625);
      EXPECT_GE(menu->Bounds().Left, 0);
    } else {
      EXPECT_EQ(heads, k.ColumnHeads) << k.Name;
      EXPECT_EQ(menu->Columns(), int(k.ColumnHeads.size())) << k.Name;
    }
    if (k.Name == "forty") {
      // Columns of 16, 16 and 8 items, side by side.
      EXPECT_EQ(menu->ItemRect(16).Top, menu->ItemRect(0).Top);
      EXPECT_GT(menu->ItemRect(16).Left, menu->ItemRect(15).Left);
      // Column is tag / 16 here, as this list has no gaps: 39 gives 2 and 31 gives 1.
      EXPECT_EQ(menu->ItemColumn(39), 2);
      EXPECT_EQ(menu->ItemColumn(31), 1);
    }
    if (k.Name == "gaps") {
      // Values keep their places: the item after the gap still picks 4/19.
      TSPRect r = menu->ItemRect(3);
      Editor.MouseMove(0, r.Left + 4, r.Top + 3);
      Release(r.Left + 4, r.Top + 3);
      EXPECT_FLOAT_EQ(c->Value, 4.0f / 19.0f);
    }
    Editor.Picture();  // drawing a menu of any size must work
    // Closes the menu so the next pass's press reaches the control again. After the case with
    // gaps, the pick has closed it already and the key finds nothing open.
    Editor.KeyDown(TSPKey::Escape, 0);
    EXPECT_FALSE(Editor.OverlayOpen()) << k.Name;
  }
}

// One choice makes n - 1 zero, so dividing the index by it is not an option; the pick has to store
// 0. The pick goes through the keyboard, while the opening press is still held.
TEST_F(Choices, WithOneChoiceAnyPickSetsZero) {
  auto* c = Make<TSPThemeGUISwitch>(20, 20);
  c->PopupList = 1;
  c->ValueBox = 1;
  c->Value = 1;
  c->ChoiceSource = [](TSPThemeGUIControl&, TCtrlChoicesArray& out, int32_t& n) {
    out = {"Only"};
    n = 1;
  };
  c->Loaded();
  Show();
  Press(CX(c), CY(c));
  Editor.KeyDown(TSPKey::Down, 0);
  Editor.KeyDown(TSPKey::Enter, 0);
  EXPECT_FLOAT_EQ(c->Value, 0.0f);
}

using Pages = Fixture;

// The four pages share one rectangle and each holds a knob at the same place, so visibility alone
// decides what is seen and what is hit. Groups start on page 0.
TEST_F(Pages, SelectingAPageShowsItsPanelsAndTurnsItsTabOn) {
  std::vector<TSPThemeGUIPanel*> pages;
  std::vector<TSPThemeGUINoteBookButton*> tabs;
  std::vector<TSPThemeGUIFader*> knobs;
  for (int p = 0; p < 4; ++p) {
    auto* page = new TSPThemeGUIPanel(Panel, "Page " + std::to_string(p));
    page->PageGroup = 10;
    page->Page = p;
    page->RelLeft = 10, page->RelTop = 40, page->Width = 300, page->Height = 150;
    page->ComputePosition();
    page->Loaded();
    pages.push_back(page);
    auto* knob = Make<TSPThemeGUIFader>(20, 30, page);
    knob->Loaded();
    knobs.push_back(knob);
    auto* tab = Make<TSPThemeGUINoteBookButton>(10 + 60 * p, 10);
    tab->PageGroup = 10;
    tab->Page = p;
    tab->Caption = "Tab " + std::to_string(p);
    tab->Loaded();
    tabs.push_back(tab);
  }
  // Same page number range but another group, to prove that a selection reaches only panels of its
  // own group.
  auto* other = new TSPThemeGUIPanel(Panel, "");
  other->PageGroup = 11;
  other->Page = 0;
  other->Loaded();
  Show();
  EXPECT_TRUE(pages[0]->IsVisible());
  EXPECT_FALSE(pages[3]->IsVisible());
  // Taken as a copy, because the page change rebuilds the body's bitmap. The reference fetched
  // later sees the new state.
  TSPCanvas before = Editor.Body().GetBackgroundBitmap();
  int paintsBefore = Host.Paints;
  // The tab's click selects the page.
  Press(CX(tabs[3]), CY(tabs[3]));
  Release(CX(tabs[3]), CY(tabs[3]));
  for (int p = 0; p < 4; ++p) {
    EXPECT_EQ(pages[size_t(p)]->IsVisible(), p == 3) << p;
    EXPECT_EQ(knobs[size_t(p)]->IsVisible(), p == 3) << p;
    // Every tab of the group learns the new page, since a tab is drawn as on when its own page
    // equals the selected one.
    EXPECT_EQ(tabs[size_t(p)]->SelectedPage, 3);
  }
  EXPECT_TRUE(other->IsVisible()) << "another group keeps its page";
  EXPECT_EQ(Editor.Body().Dirty, 0) << "rebuilt at once";
  EXPECT_GT(Host.Paints, paintsBefore);
  // The background changed where tabs 0 and 3 turned, not at tab 1.
  TSPCanvas& bg = Editor.Body().GetBackgroundBitmap();
  EXPECT_FALSE(SameRect(bg, before, tabs[3]->BoundsRect()));
  EXPECT_FALSE(SameRect(bg, before, tabs[0]->BoundsRect()));
  EXPECT_TRUE(SameRect(bg, before, tabs[1]->BoundsRect()));
  // The tab of the page is drawn as a button that is on, the others off.
  auto drawn = [](TSPThemeGUIControl* c) {
    TSPCanvas canvas(400, 260);
    c->Paint(canvas);
    return canvas;
  };
  // A stand-alone tab used as a reference picture, with the same caption and place as tab 3. Left
  // and Top are set after Loaded, which would otherwise compute them from the parent.
  auto* probe = Make<TSPThemeGUINoteBookButton>(0, 0);
  probe->Caption = "Tab 3";
  probe->Loaded();
  probe->Left = tabs[3]->Left, probe->Top = tabs[3]->Top;
  probe->Page = 1, probe->SelectedPage = 1;
  EXPECT_TRUE(SameRect(drawn(tabs[3]), drawn(probe), tabs[3]->BoundsRect()));
  probe->SelectedPage = 0;
  EXPECT_FALSE(SameRect(drawn(tabs[3]), drawn(probe), tabs[3]->BoundsRect()));
  delete probe;

  // Hidden pages take no mouse: the knob of page 0 lies under the one of page 3.
  float v0 = knobs[0]->Value;
  // The point is computed from the hidden knob, but the visible one above the same spot must take
  // the press.
  Press(CX(knobs[0]), CY(knobs[0]));
  EXPECT_EQ(Editor.Body().CapturedControl, knobs[3]);
  Release(CX(knobs[0]), CY(knobs[0]));
  EXPECT_FLOAT_EQ(knobs[0]->Value, v0);
  // The click step went to the visible knob, which started from the same value as the hidden one.
  EXPECT_NE(knobs[3]->Value, v0);
}

// Visibility follows the whole chain of parents: the inner panel and the knob are hidden only
// because the outer panel's page 1 isn't the selected page 0.
TEST_F(Pages, ANestedPageInsideAHiddenPageIsHidden) {
  auto* outer = new TSPThemeGUIPanel(Panel, "");
  outer->PageGroup = 5, outer->Page = 1;
  auto* inner = new TSPThemeGUIPanel(outer, "");
  auto* knob = Make<TSPThemeGUIFader>(0, 0, inner);
  knob->Loaded();
  EXPECT_FALSE(inner->IsVisible());
  EXPECT_FALSE(knob->IsVisible());
  Panel->SelectPage(5, 1);
  EXPECT_TRUE(knob->IsVisible());
}

// Covers the full cycle of closing during a drag, changing a value while closed, and opening
// again. While closed, a change is stored and queued, but its repaint must leave the composed
// picture alone.
TEST_F(Pages, AClosedEditorTakesNoMouseAndPaintsNothing) {
  auto* knob = Make<TSPThemeGUIFader>(20, 20);
  knob->Loaded();
  Show();
  // Closing in the middle of a drag ends it.
  Press(CX(knob), CY(knob));
  EXPECT_EQ(knob->EditDepth, 1);
  Editor.Detach();
  EXPECT_EQ(knob->EditDepth, 0);
  EXPECT_EQ(knob->Pressed, 0);
  EXPECT_EQ(Editor.Body().CapturedControl, nullptr);
  EXPECT_FALSE(Editor.MouseDown(TSPMouseButton::Left, 0, CX(knob), CY(knob), 5));
  EXPECT_EQ(Editor.Body().CapturedControl, nullptr);
  knob->SetValue(0.9f);
  EXPECT_EQ(Queue.PendingCount(), 1);
  // A copy from before the queue runs, to compare with the same bitmap afterwards.
  TSPCanvas closed = Editor.Body().GetCompositionBitmap();
  Queue.Drain();  // the repaint finds the control invisible and does nothing
  EXPECT_TRUE(SameRect(closed, Editor.Body().GetCompositionBitmap(), closed.Bounds()));
  // Reopened, the picture shows the value stored meanwhile.
  Editor.Attach(&Host);
  TSPCanvas reopened;
  Editor.PaintTo(reopened);
  EXPECT_FALSE(SameRect(closed, reopened, knob->PaintedRect));
  TSPCanvas expected = closed;
  // Builds the wanted picture by hand: the background goes back under the knob first, then the
  // knob is painted, so traces of the old value can't remain in the area.
  expected.CopyRectFrom(Editor.Body().GetBackgroundBitmap(), knob->PaintedRect);
  knob->Paint(expected);
  EXPECT_TRUE(SameRect(expected, reopened, reopened.Bounds()));
}

using Repaint = Fixture;

// RepaintPending lets a control post one record and skip further posts until it has run. A hundred
// changes of one knob and one of another leave two records, and the repaint draws the value
// current at that time.
TEST_F(Repaint, OneOutstandingRepaintPerControlHoweverOftenTheValueChanges) {
  auto* knob = Make<TSPThemeGUIFader>(20, 20);
  knob->Loaded();
  auto* other = Make<TSPThemeGUIFader>(120, 20);
  other->Loaded();
  Show();
  for (int i = 0; i < 100; ++i) knob->SetValue(float(i) / 100.0f);
  other->SetValue(0.1f);
  EXPECT_EQ(Queue.PendingCount(), 2);
  EXPECT_EQ(knob->RepaintPending, 1);
  TSPEditorRect dirty;
  // Takes away the area left over from Show, so the next rectangle covers only what draining the
  // queue repaints.
  Editor.TakeDirtyRect(dirty);
  EXPECT_EQ(Queue.Drain(), 2);
  EXPECT_EQ(knob->RepaintPending, 0);
  // Only the two controls' rectangles changed, and the picture equals a full rebuild.
  ASSERT_TRUE(Editor.TakeDirtyRect(dirty));
  TSPRect both = knob->PaintedRect.Union(other->PaintedRect);
  EXPECT_LE(dirty.Left, both.Left);
  EXPECT_GE(dirty.Right, both.Right);
  // The picture is 400 wide; a narrower rectangle shows that the repaint was partial.
  EXPECT_LT(dirty.Right - dirty.Left, 400);
  TSPCanvas partial;
  Editor.PaintTo(partial);
  // Forces the picture to be composed anew, which gives the reference for the partial result.
  Editor.Body().Invalidate(false, true, false);
  TSPCanvas full;
  Editor.PaintTo(full);
  EXPECT_TRUE(SameRect(partial, full, full.Bounds()));
  // A refused post is forgotten, so the next change posts again.
  struct TRefusing : TSPPostbackSink {
    bool Post(TSPPostbackClient*, int32_t, int32_t, int32_t, float) override { return false; }
    void Cancel(TSPPostbackClient*) override {}
  } refusing;
  Editor.SetPostbackSink(&refusing);
  knob->SetValue(0.33f);
  // Were the flag left set after a refused post, the control would wait for a repaint that never
  // runs and stop posting for good.
  EXPECT_EQ(knob->RepaintPending, 0);
  Editor.SetPostbackSink(&Queue);
  knob->SetValue(0.34f);
  EXPECT_EQ(Queue.PendingCount(), 1);
  // Another queue takes over: the old one's records are withdrawn and the
  // control posts to the new one.
  TSPLocalPostbackQueue next;
  Editor.SetPostbackSink(&next);
  EXPECT_EQ(Queue.PendingCount(), 0);
  knob->SetValue(0.35f);
  EXPECT_EQ(next.PendingCount(), 1);
  // Hands the controls back to the fixture's queue before the local one goes out of scope, since
  // controls cancel on their sink when they are destroyed.
  Editor.SetPostbackSink(&Queue);
  EXPECT_EQ(next.PendingCount(), 0);
  knob->SetValue(0.36f);
  EXPECT_EQ(Queue.PendingCount(), 1);
  delete knob;
  EXPECT_EQ(Queue.PendingCount(), 0) << "a destroyed control's repaint is cancelled";
}

// A full repaint only marks the body, and the next picture does the work. A partial one draws at
// once, but only if the body has a window source to ask.
TEST_F(Repaint, FullRepaintMarksTheBodyDirtyAndWithoutAWindowPartialsAreSkipped) {
  auto* knob = Make<TSPThemeGUIFader>(20, 20);
  knob->Loaded();
  Show();
  knob->Repaint(true);
  EXPECT_EQ(Editor.Body().Dirty, 1);
  Show();
  Editor.Body().WindowHandleSource = nullptr;
  TSPCanvas before = Editor.Body().GetCompositionBitmap();
  // Written directly instead of through SetValue, so no record is queued and the explicit call
  // below is the only possible repaint.
  knob->Value = 0.95f;
  knob->Repaint(false);
  EXPECT_TRUE(SameRect(before, Editor.Body().GetCompositionBitmap(), before.Bounds()));
}

using Drawing = Fixture;

// Width and height are given by hand because there is no theme picture to take them from. The two
// pixels checked are the dark corner and the white inside of a 40 by 30 box.
TEST_F(Drawing, ControlsWithoutThemeEntryDrawTheMissingBox) {
  auto* knob = Make<TSPThemeGUIFader>(20, 20);
  knob->ThemeIndex = 7;  // no such theme
  knob->Width = 40, knob->Height = 30;
  knob->Loaded();
  EXPECT_EQ(knob->ThemeEntry, nullptr);
  TSPCanvas c(400, 260);
  knob->Paint(c);
  EXPECT_EQ(At(c, knob->Left + 20, knob->Top + 25), 0xFFFFFFu);
  EXPECT_EQ(At(c, knob->Left, knob->Top), 0u);
}

// The entry belongs to the theme and is shared by controls of the same style. A caption's
// alignment is written into it for one paint and must be put back, or other controls would be
// drawn with it.
TEST_F(Drawing, CaptionOverridesLastOnlyWhileTheControlPaints) {
  auto* knob = Make<TSPThemeGUIFader>(60, 60);
  knob->Caption = "Cutoff";
  knob->CaptionHAlign = 0;
  knob->CaptionVAlign = 1;
  knob->Loaded();
  TSPThemeControl* entry = knob->ThemeEntry;
  ASSERT_NE(entry, nullptr);
  uint8_t h = entry->BackStyle.HAlign, v = entry->BackStyle.VAlign;
  TSPCanvas c(400, 260);
  knob->Paint(c);
  EXPECT_EQ(entry->BackStyle.HAlign, h);
  EXPECT_EQ(entry->BackStyle.VAlign, v);
  // A depth of zero means that each begun style update was also ended.
  EXPECT_EQ(entry->BackStyle.UpdateDepth, 0);
  // Caption at the left (outside placement): the painted area reaches past the knob's left edge.
  EXPECT_LT(knob->PaintedRect.Left, knob->Left);
}

TEST_F(Drawing, APanelsCaptionBoxGoesToTheCornerItsLayoutNames) {
  auto* sub = new TSPThemeGUIPanel(Panel, "Box");
  sub->RelLeft = 20, sub->RelTop = 20, sub->Width = 200, sub->Height = 60, sub->StyleIndex = 1;
  sub->ComputePosition();
  sub->Loaded();
  TSPThemeControl* entry = sub->ThemeEntry;
  ASSERT_NE(entry, nullptr);
  const uint8_t h = entry->TextStyle.HAlign, v = entry->TextStyle.VAlign;
  // The columns where the box changes the panel's surface.
  auto boxColumns = [&](uint8_t hAlign) {
    sub->CaptionHAlign = hAlign;
    TSPCanvas with(400, 260), without(400, 260);
    sub->PaintBackground(with);
    sub->ShowCaption = 0;
    sub->PaintBackground(without);
    sub->ShowCaption = 1;
    int left = -1, right = -1;
    for (int x = 0; x < 400; ++x)
      for (int y = 0; y < 260; ++y)
        if (with.PixelAt(x, y) != without.PixelAt(x, y)) {
          if (left < 0) left = x;
          right = x + 1;
        }
    return std::pair{left, right};
  };
  const auto [leftA, leftB] = boxColumns(0);
  // With the panel at 30 and 200 wide, the left box starts at 31 and the right one ends at 229,
  // one pixel inside either edge.
  EXPECT_EQ(leftA, sub->Left + 1) << "left: inside the panel's bevel";
  const auto [rightA, rightB] = boxColumns(2);
  EXPECT_EQ(rightB, sub->Left + sub->Width - 1);
  EXPECT_EQ(rightB - rightA, leftB - leftA) << "the same box";
  const auto [themeA, themeB] = boxColumns(3);
  // The two edges of a centred box add up to twice the panel's centre, here 2 * 30 + 200 = 260.
  // The tolerance of 1 allows for an odd box width.
  EXPECT_NEAR(themeA + themeB, 2 * sub->Left + sub->Width, 1) << "the theme's alignment: centred";
  // The theme's own alignment is back after each paint.
  EXPECT_EQ(entry->TextStyle.HAlign, h);
  EXPECT_EQ(entry->TextStyle.VAlign, v);
  EXPECT_EQ(entry->TextStyle.UpdateDepth, 0);
}

TEST_F(Drawing, FadersTakeTheSizeOfTheirPictureAndReportTheirTextArea) {
  auto* knob = Make<TSPThemeGUIFader>(60, 60);
  knob->StyleIndex = 1;
  knob->Caption = "Res";
  knob->Loaded();
  TSPCanvas c(400, 260);
  knob->Paint(c);
  TSPThemeControlStyle& back = knob->ThemeEntry->BackStyle;
  if (back.Bitmap) {
    // Frames lie side by side in the bitmap, so one frame's width is the drawn width. The lower
    // bound of 1 guards the division against a frame count of zero.
    EXPECT_EQ(knob->Width, back.Bitmap->Width() / std::max(1, back.FrameCount()));
    EXPECT_EQ(knob->Height, back.Bitmap->Height());
  }
  TSPRect r = knob->BoundsRect();
  // A union equals its first rectangle only if that one already contains the other.
  EXPECT_EQ(knob->PaintedRect.Union(r), knob->PaintedRect) << "text area holds the control";
  EXPECT_GT(knob->PaintedRect.Height(), r.Height()) << "caption and value stand outside";
}

// Runs painting, input, repaint and a message box with zero, negative and one-pixel sizes. Apart
// from the view's width, where a negative size counts as 0, the test asks only that each call
// returns.
TEST_F(Drawing, DegenerateSizesDrawNothingOrSomethingSmall) {
  for (auto [w, h] : {std::pair{0, 0}, std::pair{-5, -5}, std::pair{1, 1}}) {
    TSPEditor e(w, h);
    e.Body().Loaded();
    auto* p = new TSPThemeGUIPanel(&e.Body(), "x");
    p->Width = -10, p->Height = 0;
    p->Loaded();
    auto* knob = new TSPThemeGUIFader(p);
    knob->Width = -3;
    knob->Loaded();
    auto* label = new TSPThemeGUILabel(p);
    label->Width = 0, label->Height = -1;
    // A caption far wider than the label, which itself has no width and a negative height.
    label->Caption = std::string(500, 'W');
    label->Loaded();
    TFakeHost host;
    e.Attach(&host);
    TSPPixelView v = e.Picture();
    EXPECT_EQ(v.Width, std::max(w, 0));
    TSPEditorRect r;
    e.TakeDirtyRect(r);
    e.MouseDown(TSPMouseButton::Left, 0, 0, 0, 1);
    e.MouseUp(TSPMouseButton::Left, 0, 0, 0);
    knob->SetValue(0.1f);
    e.Idle();
    e.ShowMessage("Small", TSPMessageButtons::Ok, {});
    e.Picture();
    e.KeyDown(TSPKey::Enter, 0);
  }
}

}  // namespace

namespace {

using Buttons = Fixture;

// The filler runs at the release and is told which button was used, false for right and true for
// left. It is called afresh for each opening, as the two recorded entries show.
TEST_F(Buttons, ASubPresetsButtonFillsItsMenuOnReleaseAndShowsItAtItsCorner) {
  auto* plain = Make<TSPThemeGUISubPresetsButton>(20, 100);
  plain->Caption = "Preset";
  plain->Loaded();
  auto* b = Make<TSPThemeGUISubPresetsButton>(120, 100);
  b->Caption = "Preset";
  b->Loaded();
  Show();
  std::vector<bool> lefts;
  b->MenuFiller = [&](TSPThemeGUIControl& button, TSPPopupMenu& menu, bool left) {
    EXPECT_EQ(&button, b);
    lefts.push_back(left);
    menu.Add("Warm Hall", 0);
    menu.AddSeparator();
    menu.Add("Save Sub-Preset Here", 1);
  };
  // Without a filler nothing happens.
  Press(CX(plain), CY(plain));
  Release(CX(plain), CY(plain));
  EXPECT_FALSE(Editor.OverlayOpen());
  Press(CX(b), CY(b), TSPMouseButton::Right);
  EXPECT_FALSE(Editor.OverlayOpen()) << "the menu opens on the release";
  Release(CX(b), CY(b), TSPMouseButton::Right);
  ASSERT_TRUE(Editor.OverlayOpen());
  EXPECT_EQ(lefts, std::vector<bool>{false});
  EXPECT_EQ(Editor.TopOverlay()->Bounds().Left, b->Left);
  EXPECT_EQ(Editor.TopOverlay()->Bounds().Top, b->Top);
  // Closes the first menu, so the following press reaches the button instead of the overlay.
  Editor.KeyDown(TSPKey::Escape, 0);
  Press(CX(b), CY(b));
  Release(CX(b), CY(b));
  EXPECT_EQ(lefts, (std::vector<bool>{false, true}));
}

// Even controls without a value to edit hold the capture between press and release, so the pair
// goes to one control wherever the pointer moves.
TEST_F(Buttons, LabelsAndButtonsTakeThePressButChangeNothing) {
  auto* label = Make<TSPThemeGUILabel>(20, 20);
  label->Caption = "Title";
  label->Loaded();
  auto* meter = Make<TSPThemeGUIVUMeter>(20, 120);
  meter->Loaded();
  Show();
  Press(CX(label), CY(label));
  EXPECT_EQ(Editor.Body().CapturedControl, label);
  EXPECT_EQ(label->Pressed, 1);
  Editor.MouseMove(0, CX(label) + 5, CY(label));
  EXPECT_EQ(label->Dragged, 1);
  Release(CX(label), CY(label));
  EXPECT_EQ(Editor.Body().CapturedControl, nullptr);
  EXPECT_EQ(label->Pressed, 0);
  // A meter paints nothing at all.
  TSPCanvas c(400, 260, 0xFF123456u);
  meter->Paint(c);
  // Looks at every seventh pixel in both directions, a sample that keeps the loop short, and stops
  // at the first one that differs from the fill colour.
  for (int y = 0; y < 260; y += 7)
    for (int x = 0; x < 400; x += 7) ASSERT_EQ(c.PixelAt(x, y), 0xFF123456u);
}

}  // namespace

namespace {

using OutsideValues = Fixture;

// Values are written straight to the field, past any check in SetValue, so drawing, clicking and
// listing have to cope with them on their own.
TEST_F(OutsideValues, NotANumberAndHugeValuesDrawAndActWithinTheRange) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (float v : {nan, 1e30f, -1e30f, std::numeric_limits<float>::infinity()}) {
    auto* knob = Make<TSPThemeGUIFader>(20, 20);
    knob->Value = v;
    knob->Loaded();
    auto* sw = Make<TSPThemeGUISwitch>(120, 20);
    sw->Value = v;
    sw->Loaded();
    auto* list = Make<TSPThemeGUIFader>(220, 20);
    list->PopupList = 1, list->ValueBox = 1, list->Value = v;
    list->ChoiceSource = [](TSPThemeGUIControl&, TCtrlChoicesArray& out, int32_t& n) {
      out = {"a", "b", "c"};
      n = 3;
    };
    list->Loaded();
    // Each pass replaces the controls, so the picture is composed anew before it is clicked.
    Editor.Body().Invalidate(false, true, false);
    Show();
    Press(CX(knob), CY(knob));
    Release(CX(knob), CY(knob));
    // For not-a-number and infinity the knob's result is left open; drawing and clicking just have
    // to work. A huge finite value must be back between 0 and 1 after the click.
    if (std::isfinite(v)) {
      EXPECT_TRUE(knob->Value >= 0 && knob->Value <= 1) << v;
    }
    Press(CX(sw), CY(sw));
    Release(CX(sw), CY(sw));
    EXPECT_TRUE(sw->Value == 0 || sw->Value == 1) << v;
    Press(CX(list), CY(list));
    auto* menu = dynamic_cast<TSPMenuOverlay*>(Editor.TopOverlay());
    ASSERT_NE(menu, nullptr);
    for (const TSPMenuItem& it : menu->Menu().Items) {
      // Neither infinity nor not-a-number corresponds to an entry, so no item may carry the check
      // mark.
      if (!std::isfinite(v)) {
        EXPECT_FALSE(it.Checked) << v;
      }
    }
    Editor.KeyDown(TSPKey::Escape, 0);
    delete knob;
    delete sw;
    delete list;
  }
}

}  // namespace

namespace {

using Cancel = Fixture;

// Cancelling closes the edit like a release, restoring the cursor too, but without the click's
// effect. The knob keeps the 0.51 it was dragged to, as changes already made are not undone.
TEST_F(Cancel, ALostMouseEndsTheDragWithoutItsClick) {
  auto* knob = Make<TSPThemeGUIFader>(20, 20);
  knob->Value = 0.5f;
  knob->Step = 0.01f;
  knob->Loaded();
  auto* sw = Make<TSPThemeGUISwitch>(120, 20);
  sw->Value = 0;
  sw->Loaded();
  Show();
  Press(CX(knob), CY(knob));
  Editor.MouseMove(0, CX(knob), CY(knob) - 1);
  EXPECT_TRUE(Host.Hidden);
  Editor.CancelMouse();
  EXPECT_NEAR(knob->Value, 0.51f, 1e-6);
  EXPECT_EQ(knob->EditDepth, 0);
  EXPECT_EQ(knob->Pressed, 0);
  EXPECT_EQ(Editor.Body().CapturedControl, nullptr);
  EXPECT_FALSE(Host.Hidden);
  EXPECT_EQ(Host.CursorY, CY(knob));
  // A switch pressed and cancelled keeps its value.
  Press(CX(sw), CY(sw));
  Editor.CancelMouse();
  // A release that still arrives after the cancel finds no captured control and must not toggle
  // the switch.
  Release(CX(sw), CY(sw));
  EXPECT_FLOAT_EQ(sw->Value, 0.0f);
  EXPECT_EQ(sw->EditDepth, 0);
}

// Calls the editor directly because the Press helper always adds a time stamp. The double click
// arrives as a flag in the shift state instead, and one such press is enough.
TEST_F(Cancel, AWindowThatCountsClicksItselfMarksTheSecondPress) {
  auto* knob = Make<TSPThemeGUIFader>(20, 20);
  knob->Loaded();
  Show();
  int defaults = 0;
  knob->DefaultRequest = [&](TSPThemeGUIControl&) { ++defaults; };
  // Presses without time stamps are never paired by the editor.
  Editor.MouseDown(TSPMouseButton::Left, 0, CX(knob), CY(knob));
  Release(CX(knob), CY(knob));
  Editor.MouseDown(TSPMouseButton::Left, 0, CX(knob), CY(knob));
  Release(CX(knob), CY(knob));
  EXPECT_EQ(defaults, 0);
  Editor.MouseDown(TSPMouseButton::Left, SPDoubleClick, CX(knob), CY(knob));
  Release(CX(knob), CY(knob));
  EXPECT_EQ(defaults, 1);
}

}  // namespace

namespace {

using Windowless = Fixture;

// Attaching with no host still counts as shown, so queued repaints go on updating the picture.
// This differs from a detached editor, whose controls are invisible and skip them.
TEST_F(Windowless, ATreeShownWithoutAWindowKeepsItsPictureCurrent) {
  auto* knob = Make<TSPThemeGUIFader>(20, 20);
  knob->Loaded();
  Editor.Detach();
  Editor.Attach(nullptr);  // a screenshot: shown, no window to tell
  EXPECT_TRUE(Editor.Attached());
  Show();
  knob->SetValue(0.05f);
  Queue.Drain();
  TSPCanvas partial;
  Editor.PaintTo(partial);
  // Composes the whole picture again for comparison; any pixel the partial repaint missed would
  // differ.
  Editor.Body().Invalidate(false, true, false);
  TSPCanvas full;
  Editor.PaintTo(full);
  EXPECT_TRUE(SameRect(partial, full, full.Bounds()));
  EXPECT_FALSE(Editor.MouseDown(TSPMouseButton::Left, 0, 395, 255, 1)) << "outside the panel";
}

}  // namespace
