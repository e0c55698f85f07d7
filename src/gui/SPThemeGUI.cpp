/*
 * A tree of panels and controls is drawn from a theme and turns mouse input into value changes.
 * The body at its root keeps two canvases: a background with surfaces and the controls of layers 0
 * and 1, and a composition that adds those of layer 2. A panel offers a press to its children
 * until one handles it; that control becomes the body's captured control and receives the moves
 * and the release. A changed value calls ChangeHandler while reporting is on and posts a repaint,
 * which restores the control's area from the background and redraws the foreground there. Loaded
 * must run before painting, since it selects the theme entry.
 */
#include "gui/SPThemeGUI.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "dsp/DSPMath.h"
#include "gui/SPPopupMenu.h"

// Created on first use. It must be recursive: Repaint holds it while the canvas getters may
// rebuild the picture, and each panel painted then takes it again.
std::recursive_mutex& GuiLock() {
  static std::recursive_mutex lock;
  return lock;
}

namespace {

// Brackets a theme entry's two styles for one control's drawing, so that
// the control's caption alignment override lasts only while it paints.
class TStyleBracket {
 public:
  // A null entry is allowed and makes both ends do nothing. An alignment of 3 keeps the theme's
  // own. Only BackStyle is changed, because the caption is placed by that style and the value text
  // by TextStyle.
  TStyleBracket(TSPThemeControl* entry, uint8_t hAlign, uint8_t vAlign) : Entry(entry) {
    if (!Entry) return;
    Entry->BackStyle.BeginUpdate();
    Entry->TextStyle.BeginUpdate();
    if (hAlign != 3) Entry->BackStyle.SetHAlign(hAlign);
    if (vAlign != 3) Entry->BackStyle.SetVAlign(vAlign);
  }
  ~TStyleBracket() {
    if (!Entry) return;
    Entry->TextStyle.EndUpdate();
    Entry->BackStyle.EndUpdate();
  }
  // A copy would end the same update twice.
  TStyleBracket(const TStyleBracket&) = delete;
  TStyleBracket& operator=(const TStyleBracket&) = delete;

 private:
  TSPThemeControl* Entry;
};

// The same for one style: a panel's caption box placement.
class TAlignBracket {
 public:
  // Works on TextStyle for panels, since DrawBoxedText places the caption box by the alignment of
  // that style.
  TAlignBracket(TSPThemeControlStyle& style, uint8_t hAlign, uint8_t vAlign) : Style(style) {
    Style.BeginUpdate();
    if (hAlign != 3) Style.SetHAlign(hAlign);
    if (vAlign != 3) Style.SetVAlign(vAlign);
  }
  ~TAlignBracket() { Style.EndUpdate(); }
  TAlignBracket(const TAlignBracket&) = delete;
  TAlignBracket& operator=(const TAlignBracket&) = delete;

 private:
  TSPThemeControlStyle& Style;
};

// "0.00", the value text of a fader without a source.
std::string FormatValue(float v) {
  char buf[32];
  // snprintf cuts a result longer than 31 characters, which only very large numbers reach.
  std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(v));
  return buf;
}

// Removes spaces only, not tabs. A text made of nothing but spaces becomes empty, which is how
// BuildChoiceMenu recognises a blank choice.
std::string TrimBlanks(const std::string& s) {
  size_t a = s.find_first_not_of(' ');
  if (a == std::string::npos) return "";
  return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

// Both sides at -1 mark a control that has no painted area. Repaint and PaintForegroundIn skip it.
bool IsNone(const TSPRect& r) { return r.Left == -1 && r.Right == -1; }

// The rounding helpers take a double and answer 32 bits; quotients beyond
// that range (a step near zero) would not convert, so they are left alone.
bool FitsInt(double x) { return std::isfinite(x) && std::fabs(x) < 1.0e9; }

// RoundToInt for values that may come from outside (a host's NaN, a huge
// value): those answer fallback instead of an undefined conversion.
int32_t RoundOr(double x, int32_t fallback) { return FitsInt(x) ? RoundToInt(x) : fallback; }

}  // namespace

// ---------------------------------------------------------------- base

TSPThemeGUIControl::TSPThemeGUIControl(TSPThemeGUIPanel* parent) : Parent(parent) {
  // Copied once, here, so parents must be created before their children. The body points to itself
  // in its own constructor, and every control below it inherits that pointer.
  Body = parent ? parent->Body : nullptr;
  if (parent) parent->AddChild(this);
}

TSPThemeGUIControl::~TSPThemeGUIControl() {
  // The capture and any posted records hold this address, so both are withdrawn before the object
  // goes away.
  if (Captured() == this) SetCaptured(nullptr);
  // The body is excluded because its own destructor has already cancelled its records.
  if (Body && Body != this && Body->PostbackSink) Body->PostbackSink->Cancel(this);
  if (Parent) Parent->RemoveChild(this);
}

// Empty in the base class; a panel overrides both to keep its list of children.
void TSPThemeGUIControl::AddChild(TSPThemeGUIControl*) {}
void TSPThemeGUIControl::RemoveChild(TSPThemeGUIControl*) {}
void TSPThemeGUIControl::Paint(TSPCanvas&) {}

void TSPThemeGUIControl::Loaded() {
  SetStyle(StyleIndex);
  ComputePosition();
}

void TSPThemeGUIControl::Click(TSPMouseButton, TSPShiftState) {}

void TSPThemeGUIControl::SetStyle(int32_t index) { StyleIndex = index; }

// May be null, so each SetStyle checks it before looking up a list.
TSPTheme* TSPThemeGUIControl::Theme() const { return TSPThemes::Global()[ThemeIndex]; }

// The capture is stored in the body, so one control at most holds it in the whole tree.
TSPThemeGUIControl* TSPThemeGUIControl::Captured() const { return Body ? Body->CapturedControl : nullptr; }

void TSPThemeGUIControl::SetCaptured(TSPThemeGUIControl* control) {
  if (Body) Body->CapturedControl = control;
}

// RelTop and RelLeft count from the parent's corner. The parent's own position must be final
// before this runs, as it is read once and not followed afterwards.
void TSPThemeGUIControl::ComputePosition() {
  Top = Parent ? Parent->Top + RelTop : RelTop;
  Left = Parent ? Parent->Left + RelLeft : RelLeft;
}

void TSPThemeGUIControl::SetStep(float s) {
  if (s != Step) Step = s;
}

// An equal value returns early, so it neither calls the handler nor repaints. The value is not
// limited to the range here; callers use ClampValue for that.
void TSPThemeGUIControl::SetValue(float v) {
  if (v == Value) return;
  Value = v;
  // ReportChanges is off during an edit, so a value set from elsewhere meanwhile is shown but not
  // reported. ReportedSetValue switches it on for the user's own changes.
  if (ReportChanges && ChangeHandler) ChangeHandler(*this);
  RequestRepaint(false);
}

float TSPThemeGUIControl::ValuePercent() const {
  float range = Maximum - Minimum;
  // An empty range answers 0 instead of dividing by zero. For a range of 0 to 2 a value of 1 gives
  // 50.
  if (range == 0) return 0;
  return (Value - Minimum) * 100 / range;
}

// Calls nest, and only the outermost one opens the bracket. Every call needs an EndEdit, which is
// why callers that run handlers close it from a destructor.
void TSPThemeGUIControl::BeginEdit() {
  if (EditDepth == 0) ReportChanges = 0;
  ++EditDepth;
  if (EditDepth == 1 && EditBracket) EditBracket(*this, true);
}

void TSPThemeGUIControl::EndEdit() {
  --EditDepth;
  if (EditDepth == 0) {
    // Reporting is back on before the bracket's listener is told of the end.
    ReportChanges = 1;
    if (EditBracket) EditBracket(*this, false);
  }
  // An unmatched EndEdit (a lost press) must not leave the depth negative,
  // which would make the next BeginEdit keep the bracket open for ever.
  if (EditDepth < 0) EditDepth = 0;
}

bool TSPThemeGUIControl::HitTest(int32_t x, int32_t y) const {
  // The right and bottom edges are excluded, so neighbours that touch never claim the same pixel.
  return x >= Left && x < Left + Width && y >= Top && y < Top + Height;
}

bool TSPThemeGUIControl::IsVisible() const { return Parent ? Parent->IsVisible() : true; }

void TSPThemeGUIControl::RequestRepaint(bool full) {
  // One record at a time is enough for a run of changes, because painting reads the value current
  // when the record arrives.
  if (RepaintPending) return;
  TSPPostbackSink* sink = Body ? Body->PostbackSink : nullptr;
  if (!sink) return;
  // Set before posting, so that a sink which delivers at once clears it again in PostbackArrived
  // instead of leaving it set.
  RepaintPending = 1;
  // A refused record never arrives: forget it, so later changes try again.
  if (!sink->Post(this, SPRepaintPostback, 0, 0, full ? 1.0f : 0.0f)) RepaintPending = 0;
}

void TSPThemeGUIControl::PostbackArrived(int32_t code, int32_t, int32_t, float f) {
  if (code != SPRepaintPostback) return;
  // Cleared before painting, so a change made meanwhile can post a new record.
  RepaintPending = 0;
  // A number that cannot be converted counts as 1 and asks for the full repaint.
  Repaint(RoundOr(f, 1) != 0);
}

void TSPThemeGUIControl::Repaint(bool full) {
  if (!Body || !IsVisible()) return;
  if (full) {
    // Only marks the picture dirty and reports the change. The rebuild happens when a canvas is
    // next requested.
    Body->Invalidate(true, true, false);
    return;
  }
  if (!Body->WindowHandle()) return;
  {
    std::lock_guard<std::recursive_mutex> guard(GuiLock());
    if (IsNone(PaintedRect)) return;
    // Rebuilds the whole picture first if it is dirty, which can move PaintedRect; the area is
    // therefore taken from it afterwards.
    TSPCanvas& composition = Body->GetCompositionBitmap();
    const TSPCanvas& background = Body->GetBackgroundBitmap();
    // Anti-aliased text reaches a pixel or two past its measured box, and a
    // neighbour may stand that close: the margin is restored too and every
    // foreground control that reaches into it is painted again, clipped, so
    // the result equals a full rebuild. A second pass covers a control that
    // grew (a longer value text).
    TSPRect area = PaintedRect.Inflated(RepaintMargin);
    for (int pass = 0; pass < 2; ++pass) {
      // Copying the background erases the old look, including a longer text that the new one would
      // not cover.
      composition.CopyRectFrom(background, area);
      composition.PushClip(area);
      Body->PaintForegroundIn(composition, area);
      composition.PopClip();
      TSPRect now = PaintedRect.Inflated(RepaintMargin);
      // The usual end after one pass: the control did not grow beyond the area just restored.
      if (area.Union(now) == area) break;
      area = area.Union(now);
    }
    Body->AddChanged(area);
  }
  // Called after the guard has left its scope, so this function does not hold the GUI lock during
  // the callback.
  if (Body->RepaintCallback) Body->RepaintCallback();
}

void TSPThemeGUIControl::MouseDown(TSPMouseButton, TSPShiftState, int32_t x, int32_t y, bool& handled) {
  if (!IsVisible()) return;
  // A second button pressed while this control is held is swallowed and starts nothing new.
  if (Captured() == this) {
    handled = true;
  } else if (HitTest(x, y)) {
    SetCaptured(this);
    handled = true;
    Pressed = 1;
    Dragged = 0;
  }
}

void TSPThemeGUIControl::MouseMove(TSPShiftState, int32_t, int32_t, bool& handled) {
  if (IsVisible() && Pressed) {
    Dragged = 1;
    // The drag is this control's: enclosing panels must not offer it again.
    handled = true;
  }
}

void TSPThemeGUIControl::MouseUp(TSPMouseButton button, TSPShiftState shift, int32_t, int32_t, bool&) {
  if (!IsVisible()) return;
  Pressed = 0;
  // Runs wherever the pointer is released, also outside the control. A click may drop the capture
  // itself, as SelectPage does, so the capture is compared again afterwards.
  Click(button, shift);
  Dragged = 0;
  if (Captured() == this) SetCaptured(nullptr);
}

// Ends a press without a click, unlike MouseUp.
void TSPThemeGUIControl::CancelMouse() {
  Pressed = 0;
  Dragged = 0;
  if (Captured() == this) SetCaptured(nullptr);
}

void TSPThemeGUIControl::MouseWheel(TSPShiftState, int32_t, int32_t, int32_t, bool&) {}

void TSPThemeGUIControl::DoubleClick(TSPMouseButton button, TSPShiftState shift, int32_t x, int32_t y, bool& handled) {
  // Tabs and buttons take a fast second click as another click.
  MouseDown(button, shift, x, y, handled);
}

// ---------------------------------------------------------------- panel

TSPThemeGUIPanel::TSPThemeGUIPanel(TSPThemeGUIPanel* parent, const std::string& caption) : TSPThemeGUIControl(parent) {
  // Outside the layers 0 to 2, so the layer loops never draw a panel; panels are visited by their
  // own loops.
  PaintLayer = -1;
  StyleIndex = 1;
  ShowCaption = 1;
  Caption = caption;
}

TSPThemeGUIPanel::~TSPThemeGUIPanel() { DestroyChildren(); }

void TSPThemeGUIPanel::DestroyChildren() {
  std::vector<TSPThemeGUIControl*> children;
  // The list is emptied and each Parent cleared before the deletion, so a child's destructor does
  // not edit the list being walked. The panel owns its children, which must therefore have been
  // created with new.
  children.swap(Children);
  for (TSPThemeGUIControl* c : children) {
    c->Parent = nullptr;
    delete c;
  }
}

void TSPThemeGUIPanel::AddChild(TSPThemeGUIControl* control) {
  if (control && std::find(Children.begin(), Children.end(), control) == Children.end()) Children.push_back(control);
}

void TSPThemeGUIPanel::RemoveChild(TSPThemeGUIControl* control) {
  Children.erase(std::remove(Children.begin(), Children.end(), control), Children.end());
}

// Unlike the base class this does not compute a position: a panel keeps the Left and Top it was
// given.
void TSPThemeGUIPanel::Loaded() { SetStyle(StyleIndex); }

void TSPThemeGUIPanel::SetStyle(int32_t index) {
  StyleIndex = index;
  TSPTheme* theme = Theme();
  ThemeEntry = theme ? StyleAt(theme->Surfaces, index) : nullptr;
}

bool TSPThemeGUIPanel::IsVisible() const {
  // Group 0 is shown on every page. Otherwise a panel shows only while its own page is selected:
  // group 1, page 2 appears when SelectedPage is 2. A negative group is never shown.
  bool onPage = PageGroup == 0 || (PageGroup > 0 && Page == SelectedPage);
  if (!onPage || !Body || !Body->Shown) return false;
  // A page inside a hidden page is hidden too.
  return Parent ? Parent->IsVisible() : true;
}

// Layer 0 is scenery: it is painted but never offered the mouse.
bool TSPThemeGUIPanel::TakesMouse(const TSPThemeGUIControl* child) {
  return child->IsVisible() && (child->IsPanel() || child->PaintLayer == 1 || child->PaintLayer == 2);
}

void TSPThemeGUIPanel::PaintBackground(TSPCanvas& dc) {
  if (!IsVisible()) return;
  std::lock_guard<std::recursive_mutex> guard(GuiLock());
  // Remembered so that a clip which a child pushed and did not pop is removed at the end and
  // cannot cut off its siblings.
  size_t clipDepth = dc.ClipDepth();
  TSPRect rect = BoundsRect();
  if (ThemeEntry) {
    DrawPanelText(*ThemeEntry, dc, rect, "");
    // The body has no parent and so never draws a caption.
    if (Parent && ShowCaption && !Caption.empty()) {
      // A panel's caption box goes where the theme aligns its title unless
      // the layout names a corner that its controls leave free, as a
      // control's caption alignment override works for its caption.
      TAlignBracket bracket(ThemeEntry->TextStyle, CaptionHAlign, CaptionVAlign);
      DrawBoxedText(*ThemeEntry, dc, rect, Caption);
    }
  }
  // Two passes over the children put layer 1 above layer 0 whatever order they were added in.
  for (int32_t layer : {0, 1})
    for (TSPThemeGUIControl* c : Children)
      if (!c->IsPanel() && c->PaintLayer == layer) c->Paint(dc);
  // Inner panels come last, so their surfaces cover what this panel has drawn beneath them.
  for (TSPThemeGUIControl* c : Children)
    if (c->IsPanel()) static_cast<TSPThemeGUIPanel*>(c)->PaintBackground(dc);
  while (dc.ClipDepth() > clipDepth) dc.PopClip();
}

void TSPThemeGUIPanel::Paint(TSPCanvas& dc) {
  if (!IsVisible()) return;
  std::lock_guard<std::recursive_mutex> guard(GuiLock());
  size_t clipDepth = dc.ClipDepth();
  // The foreground part, drawn over a copy of the background. Inner panels go first, so this
  // panel's own controls of layer 2 lie on top.
  for (TSPThemeGUIControl* c : Children)
    if (c->IsPanel()) c->Paint(dc);
  for (TSPThemeGUIControl* c : Children)
    if (!c->IsPanel() && c->PaintLayer == 2) c->Paint(dc);
  while (dc.ClipDepth() > clipDepth) dc.PopClip();
}

// Visits the controls in the same order as Paint, so overlaps come out as in a full rebuild. It
// tests the area of the last painting, widened by the margin, and so passes over a control that
// has not been painted.
void TSPThemeGUIPanel::PaintForegroundIn(TSPCanvas& dc, const TSPRect& area) {
  if (!IsVisible()) return;
  for (TSPThemeGUIControl* c : Children)
    if (c->IsPanel()) static_cast<TSPThemeGUIPanel*>(c)->PaintForegroundIn(dc, area);
  for (TSPThemeGUIControl* c : Children)
    if (!c->IsPanel() && c->PaintLayer == 2 && !IsNone(c->PaintedRect) &&
        !c->PaintedRect.Inflated(RepaintMargin).Intersect(area).IsEmpty())
      c->Paint(dc);
}

void TSPThemeGUIPanel::SelectPage(int32_t group, int32_t page) {
  // Tabs and pages of a group must be children of the same panel: this loop gives both the new
  // number, and deeper levels are not searched.
  for (TSPThemeGUIControl* c : Children)
    if (c->PageGroup == group) c->SelectedPage = page;
  // The captured control may be on the page that is about to disappear.
  SetCaptured(nullptr);
  // The background differs from page to page, so the picture is marked dirty and rebuilt at once.
  if (Body) Body->Invalidate(true, true, true);
}

void TSPThemeGUIPanel::MouseDown(TSPMouseButton button, TSPShiftState shift, int32_t x, int32_t y, bool& handled) {
  // While one control is held, presses are swallowed and reach no other control.
  if (Captured()) {
    handled = true;
    return;
  }
  if (handled) return;
  // A copy: a handler may add or remove controls.
  std::vector<TSPThemeGUIControl*> children = Children;
  // Children are asked in the order they were added, and the first that handles the press ends the
  // search.
  for (TSPThemeGUIControl* c : children) {
    if (!TakesMouse(c)) continue;
    c->MouseDown(button, shift, x, y, handled);
    if (handled) return;
  }
}

void TSPThemeGUIPanel::MouseMove(TSPShiftState shift, int32_t x, int32_t y, bool& handled) {
  if (Captured()) {
    // The held control gets the move first, even when the pointer is far outside it. The others
    // see it only if that one leaves it unhandled.
    Captured()->MouseMove(shift, x, y, handled);
    if (handled) return;
  }
  std::vector<TSPThemeGUIControl*> children = Children;
  for (TSPThemeGUIControl* c : children) {
    if (!TakesMouse(c)) continue;
    c->MouseMove(shift, x, y, handled);
    if (handled) return;
  }
}

void TSPThemeGUIPanel::MouseUp(TSPMouseButton button, TSPShiftState shift, int32_t x, int32_t y, bool& handled) {
  // A release goes to the captured control alone and counts as handled even when there is none.
  if (Captured()) Captured()->MouseUp(button, shift, x, y, handled);
  handled = true;
}

void TSPThemeGUIPanel::MouseWheel(TSPShiftState shift, int32_t x, int32_t y, int32_t notches, bool& handled) {
  // The wheel is ignored while a button is held on a control.
  if (Captured()) {
    handled = true;
    return;
  }
  std::vector<TSPThemeGUIControl*> children = Children;
  for (TSPThemeGUIControl* c : children) {
    if (!TakesMouse(c)) continue;
    c->MouseWheel(shift, x, y, notches, handled);
    if (handled) return;
  }
}

void TSPThemeGUIPanel::DoubleClick(TSPMouseButton button, TSPShiftState shift, int32_t x, int32_t y, bool& handled) {
  if (Captured()) {
    handled = true;
    return;
  }
  if (handled) return;
  std::vector<TSPThemeGUIControl*> children = Children;
  for (TSPThemeGUIControl* c : children) {
    if (!TakesMouse(c)) continue;
    c->DoubleClick(button, shift, x, y, handled);
    if (handled) return;
  }
}

// ---------------------------------------------------------------- body

TSPThemeGUIBody::TSPThemeGUIBody() : TSPThemeGUIPanel(nullptr, "") {
  // Must be set before any child is created, because children copy it from their parent.
  Body = this;
  StyleIndex = 3;
  ShowCaption = 0;
}

TSPThemeGUIBody::~TSPThemeGUIBody() {
  // The children cancel their postbacks and clear the capture while the
  // body's own fields still exist.
  DestroyChildren();
  // The base destructor skips this for the body, so it is done here.
  if (PostbackSink) PostbackSink->Cancel(this);
  if (Captured() == this) SetCaptured(nullptr);
  // Makes the base destructors pass over the body's fields, which no longer exist by the time they
  // run.
  Body = nullptr;
}

// dirty marks the picture as stale; notify reports the whole area and calls the window back. With
// rebuildNow the picture is made before that call, otherwise when a canvas is next requested.
// Without notify only the mark is set.
void TSPThemeGUIBody::Invalidate(bool notify, bool dirty, bool rebuildNow) {
  if (dirty) Dirty = 1;
  if (!notify) return;
  if (rebuildNow) RebuildPicture();
  AddChanged({0, 0, Width, Height});
  if (RepaintCallback) RepaintCallback();
}

void TSPThemeGUIBody::RebuildPicture() {
  std::lock_guard<std::recursive_mutex> guard(GuiLock());
  if (!Dirty) return;
  // Cleared before painting, so a getter called from a value text source does not start a second
  // rebuild, and an invalidation made meanwhile is kept for the next one.
  Dirty = 0;
  BackgroundBitmap.Resize(Width, Height);
  CompositionBitmap.Resize(Width, Height);
  PaintBackground(BackgroundBitmap);
  // The background stays untouched after this, so Repaint can later restore any part of the
  // composition from it.
  CompositionBitmap.CopyRectFrom(BackgroundBitmap, BackgroundBitmap.Bounds());
  Paint(CompositionBitmap);
  AddChanged({0, 0, Width, Height});
}

TSPCanvas& TSPThemeGUIBody::GetBackgroundBitmap() {
  // Both getters rebuild on demand, so a reference from either shows the current state. Changing
  // the body's size has no effect on them until the picture is marked dirty.
  if (Dirty) RebuildPicture();
  return BackgroundBitmap;
}

TSPCanvas& TSPThemeGUIBody::GetCompositionBitmap() {
  if (Dirty) RebuildPicture();
  return CompositionBitmap;
}

void TSPThemeGUIBody::PaintTo(TSPCanvas& dc) {
  std::lock_guard<std::recursive_mutex> guard(GuiLock());
  TSPCanvas& composition = GetCompositionBitmap();
  dc.CopyRectFrom(composition, composition.Bounds());
}

TSPPopupMenu& TSPThemeGUIBody::NewPopupMenu() {
  // Destroys a menu left from before. The reference is good until the next NewPopupMenu or until
  // ShowPopupMenu gives the menu away.
  PopupMenu = std::make_unique<TSPPopupMenu>();
  return *PopupMenu;
}

void TSPThemeGUIBody::ShowPopupMenu(int32_t x, int32_t y) {
  if (!PopupMenu) return;
  // The menu's ownership passes to the window's handler; without a handler the menu is discarded.
  if (ShowPopup)
    ShowPopup(std::move(PopupMenu), x, y);
  else
    PopupMenu.reset();
}

void TSPThemeGUIBody::AddChanged(const TSPRect& r) {
  TSPRect clipped = r.Intersect({0, 0, Width, Height});
  if (clipped.IsEmpty()) return;
  // Keeps one bounding rectangle, so two distant changes also cover the space between them.
  // HasChanged tells whether Changed holds anything yet.
  Changed = HasChanged ? Changed.Union(clipped) : clipped;
  HasChanged = true;
}

bool TSPThemeGUIBody::TakeChanged(TSPRect& r) {
  // Leaves r as it was when nothing has changed. Otherwise the area is handed over once and then
  // forgotten.
  if (!HasChanged) return false;
  r = Changed;
  HasChanged = false;
  Changed = {};
  return true;
}

// ---------------------------------------------------------------- value controls

TSPThemeGUIController::TSPThemeGUIController(TSPThemeGUIPanel* parent) : TSPThemeGUIControl(parent) { PaintLayer = 2; }

float TSPThemeGUIController::ClampValue(float v) const {
  if (v > Maximum) return Maximum;
  if (v < Minimum) return Minimum;
  return v;
}

// A drag of 255 pixels covers the range, upwards raising the value. The result is put on the grid
// of Step and moved one step further, so even a single pixel has an effect. With a range of 1, a
// step of 0.01 and a value of 0.5, going up 10 pixels adds 0.039: 53.9 steps round to 54, plus one
// gives 0.55. One pixel gives 0.51.
float TSPThemeGUIController::DragValue(float v, int32_t lastY, int32_t y) const {
  float range = Maximum - Minimum;
  float s = Step;
  float d = static_cast<float>(std::abs(y - lastY));
  // A step of zero, negative or not a number has no grid to move on.
  if (!(s > 0) || !std::isfinite(s) || y == lastY) return v;
  float amount = s * (range / s / 255.0f * d);
  // A whole-numbered step makes the distance whole as well.
  if (FracPart(s) == 0 && FitsInt(amount)) amount = static_cast<float>(RoundAway(amount));
  if (y < lastY) {
    double q = (v + amount) / s;
    // A quotient outside the range leaves the value where it was.
    if (FitsInt(q)) v = s + s * static_cast<float>(RoundToInt(q));
  } else {
    double q = (v - amount) / s;
    if (FitsInt(q)) v = s * static_cast<float>(RoundToInt(q)) - s;
  }
  return ClampValue(v);
}

// For use between BeginEdit and EndEdit: BeginEdit turns reporting off, this turns it on for one
// assignment and off again, also when the handler throws. EndEdit restores it for good.
void TSPThemeGUIController::ReportedSetValue(float v) {
  ReportChanges = 1;
  try {
    SetValue(v);
  } catch (...) {
    ReportChanges = 0;
    throw;
  }
  ReportChanges = 0;
}

void TSPThemeGUIController::MouseDown(TSPMouseButton, TSPShiftState, int32_t x, int32_t y, bool& handled) {
  if (!IsVisible()) return;
  if (Captured() == this) {
    handled = true;
    return;
  }
  if (!HitTest(x, y)) return;
  SetCaptured(this);
  handled = true;
  // A list starts no drag and opens no edit; ChoiceClicked opens its own. The capture is released
  // before the menu appears, so the control is not left holding the mouse.
  if (PopupList) {
    BuildChoiceMenu();
    SetCaptured(nullptr);
    if (Body) Body->ShowPopupMenu(Left, Top);
    return;
  }
  // An earlier press may have lost its release. Starting from 0 makes BeginEdit the outermost call
  // again, so the bracket is opened.
  if (IsEditing()) EditDepth = 0;
  BeginEdit();
  LastY = y;
  Pressed = 1;
  Dragged = 0;
  // The pointer is put back here at the end, so a drag with a hidden cursor leaves it where it
  // began.
  SavedCursor = {x, y};
  FinePixels = 0;
}

void TSPThemeGUIController::MouseMove(TSPShiftState shift, int32_t x, int32_t y, bool& handled) {
  if (!IsVisible()) return;
  if (!Pressed) {
    // Hovering without a press claims the move but changes nothing.
    if (!Captured() && HitTest(x, y)) handled = true;
    return;
  }
  handled = true;
  // Hidden on the first move and not on the press, so a plain click does not make the cursor
  // flicker.
  if (!Dragged && HideCursor && Body && Body->SetCursorHidden) Body->SetCursorHidden(true);
  Dragged = 1;
  int32_t from = LastY, to = y;
  if (shift & SPShift) {
    // Fine drags: every FineDragDivisor pixels count as one, the rest waits
    // for the next move.
    FinePixels += y - LastY;
    // The division drops the fraction and the next line keeps it, sign included. If the divisor
    // were 4, 7 collected pixels would count as 1 and leave 3 waiting.
    int32_t whole = FinePixels / FineDragDivisor;
    FinePixels -= whole * FineDragDivisor;
    // DragValue looks only at the difference of its two positions, so 0 and the whole pixels stand
    // in for real coordinates. With none complete they are equal and the value stays.
    from = 0;
    to = whole;
  } else {
    FinePixels = 0;
  }
  float v = DragValue(Value, from, to);
  ReportedSetValue(v);
  // Each move is measured from the one before, since Value already contains the earlier ones.
  LastY = y;
}

void TSPThemeGUIController::MouseUp(TSPMouseButton button, TSPShiftState, int32_t, int32_t, bool& handled) {
  // Released before the value is reported, so a handler finds the mouse free.
  if (Captured() == this) SetCaptured(nullptr);
  handled = true;
  bool wasPressed = Pressed;
  if (Pressed) {
    // A local object, so that the edit is closed on leaving the block even if a handler throws.
    struct TEndEdit {
      TSPThemeGUIControl* C;
      ~TEndEdit() { C->EndEdit(); }
    } endEdit{this};
    // A switch toggles on release whether or not the pointer moved: from 0.5 upwards to 0, below
    // that to 1.
    if (IsSwitch()) {
      ReportedSetValue(Value >= 0.5f ? 0.0f : 1.0f);
    } else if (!Dragged) {
      // A click without a drag moves one step, up with the left button and down with any other.
      float v = button == TSPMouseButton::Left ? Value + Step : Value - Step;
      ReportedSetValue(ClampValue(v));
    }
  }
  if (wasPressed && HideCursor && Body) {
    if (Body->SetCursorPos) Body->SetCursorPos(SavedCursor.X, SavedCursor.Y);
    if (Body->SetCursorHidden) Body->SetCursorHidden(false);
  }
  Pressed = 0;
  Dragged = 0;
}

void TSPThemeGUIController::CancelMouse() {
  if (Captured() == this) SetCaptured(nullptr);
  // The same ending as MouseUp without the change of value: the edit bracket and the hidden cursor
  // must not outlast the press.
  if (Pressed) {
    EndEdit();
    if (HideCursor && Body) {
      if (Body->SetCursorPos) Body->SetCursorPos(SavedCursor.X, SavedCursor.Y);
      if (Body->SetCursorHidden) Body->SetCursorHidden(false);
    }
  }
  Pressed = 0;
  Dragged = 0;
}

void TSPThemeGUIController::MouseWheel(TSPShiftState, int32_t x, int32_t y, int32_t notches, bool& handled) {
  if (!IsVisible() || !HitTest(x, y)) return;
  handled = true;
  // The wheel is claimed but has no effect during a drag, which already has an edit open.
  if (Pressed || notches == 0) return;
  BeginEdit();
  struct TEndEdit {
    TSPThemeGUIControl* C;
    ~TEndEdit() { C->EndEdit(); }
  } endEdit{this};
  // Each notch is one step: three notches down with a step of 0.01 take 0.5 to 0.47.
  ReportedSetValue(ClampValue(Value + static_cast<float>(notches) * Step));
}

void TSPThemeGUIController::DoubleClick(TSPMouseButton button, TSPShiftState shift, int32_t x, int32_t y,
                                        bool& handled) {
  if (!IsVisible() || !HitTest(x, y)) return;
  // Switches and pop-up lists take the second click as a click of its own:
  // a switch toggles again, a list opens again.
  bool typeIn = ValueBox && !PopupList && !IsSwitch();
  const TSPControlRequest& request = typeIn ? TypeInRequest : DefaultRequest;
  // With no handler installed for the chosen request, the second click is an ordinary press.
  if (IsSwitch() || PopupList || !request) {
    MouseDown(button, shift, x, y, handled);
    return;
  }
  handled = true;
  request(*this);
}

// Lets the source supply the texts and makes a menu item of each one that is not blank. An item
// keeps its index among all the choices, because ChoiceClicked computes the value from it.
void TSPThemeGUIController::BuildChoiceMenu() {
  if (!ChoiceSource || !Body) return;
  TCtrlChoicesArray choices;
  int32_t n = 0;
  ChoiceSource(*this, choices, n);
  // A count beyond the texts supplied would read past them.
  n = std::clamp<int32_t>(n, 0, static_cast<int32_t>(choices.size()));
  TSPPopupMenu& menu = Body->NewPopupMenu();
  // The highest index, by which ChoiceClicked divides.
  menu.Tag = n - 1;
  if (n <= 0) return;
  TStrValueList list;
  std::vector<bool> empty(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    list.Add(choices[static_cast<size_t>(i)], i);
    empty[static_cast<size_t>(i)] = TrimBlanks(choices[static_cast<size_t>(i)]).empty();
  }
  // The reverse of the mapping in ChoiceClicked: with 5 choices a value of 0.5 checks index 2. A
  // value that cannot be rounded gives -1 and checks none.
  int32_t checked = RoundOr(static_cast<float>(n - 1) * Value, -1);
  int32_t counter = 0;
  bool breakPending = false;
  for (int32_t i = 0; i < n; ++i) {
    // A column holds 16 choices, so index 16 starts the second and 32 the third. Blank choices are
    // counted as well and leave their column shorter.
    if (counter > 15) {
      breakPending = true;
      counter = 0;
    }
    ++counter;
    if (empty[static_cast<size_t>(i)]) continue;
    // The handler keeps this pointer, so the control must still exist when an item is clicked.
    TSPMenuItem& item = menu.Add(list[i].Text, list[i].Value,
                                 [this](const TSPMenuItem& it, const TSPPopupMenu& m) { ChoiceClicked(it, m); });
    item.Checked = checked == i;
    // An empty choice at a column head hands the column to the next item.
    item.BreakBefore = breakPending && menu.Count() > 1;
    breakPending = false;
  }
}

void TSPThemeGUIController::ChoiceClicked(const TSPMenuItem& item, const TSPPopupMenu& menu) {
  SetCaptured(nullptr);
  if (IsEditing()) EditDepth = 0;
  BeginEdit();
  struct TClose {
    TSPThemeGUIControl* C;
    ~TClose() {
      // Reporting goes off first, as at the end of ReportedSetValue, and EndEdit then turns it on
      // again as the outermost call.
      C->ReportChanges = 0;
      C->EndEdit();
    }
  } close{this};
  ReportChanges = 1;
  // Index 2 of 5 choices gives 2 / 4 = 0.5. A single choice has a Tag of 0 and answers 0 instead
  // of dividing by it.
  SetValue(menu.Tag != 0 ? static_cast<float>(item.Tag) / static_cast<float>(menu.Tag) : 0.0f);
}

// ---------------------------------------------------------------- fader

TSPThemeGUIFader::TSPThemeGUIFader(TSPThemeGUIPanel* parent) : TSPThemeGUIController(parent) {
  StyleIndex = 1;
  ShowCaption = 1;
  ShowValue = 1;
}

void TSPThemeGUIFader::Loaded() {
  HideCursor = 1;
  SetStyle(StyleIndex);
  ComputePosition();
}

// The kind of control selects the list: ValueBox wins over Slider, and with neither it is a knob.
// Those flags and Horizontal must be set before this call, or the entry comes from the wrong list.
void TSPThemeGUIFader::SetStyle(int32_t index) {
  StyleIndex = index;
  TSPTheme* theme = Theme();
  if (!theme) {
    ThemeEntry = nullptr;
  } else if (ValueBox) {
    ThemeEntry = StyleAt(theme->ValueEdits, index);
  } else if (Slider) {
    ThemeEntry = StyleAt(Horizontal ? theme->HorizontalFaders : theme->VerticalFaders, index);
  } else {
    ThemeEntry = StyleAt(theme->Knobs, index);
  }
}

void TSPThemeGUIFader::Paint(TSPCanvas& dc) {
  TSPRect rect = BoundsRect();
  if (!ThemeEntry) {
    DrawMissing(dc, rect);
    PaintedRect = rect;
    return;
  }
  std::string caption = ShowCaption ? Caption : std::string();
  std::string valueText;
  if (ShowValue) {
    if (ValueTextSource)
      ValueTextSource(*this, valueText, Value);
    else
      valueText = FormatValue(Value);
  }
  TSPRect textRect = rect;
  {
    TStyleBracket bracket(ThemeEntry, CaptionHAlign, CaptionVAlign);
    if (ValueBox) {
      // Always drawn as off, so the value text takes the entry's AltColor.
      DrawTwoState(*ThemeEntry, dc, rect, false, caption, valueText, textRect);
    } else if (auto* fader = dynamic_cast<TSPThemeFader*>(ThemeEntry)) {
      // ValuePercent answers 0 to 100 and DrawFader expects 0 to 1. DrawFader also limits a value
      // outside the range.
      DrawFader(*fader, dc, rect, ThumbRect, ValuePercent() / 100.0f, valueText, caption, textRect);
    } else {
      DrawMissing(dc, rect);
    }
  }
  // The drawing took its size from the theme's picture. Storing it makes HitTest agree with what
  // is on the screen.
  Width = rect.Width();
  Height = rect.Height();
  // Includes the texts outside the control, so the next Repaint erases those too.
  PaintedRect = textRect;
}

// ---------------------------------------------------------------- switch

TSPThemeGUISwitch::TSPThemeGUISwitch(TSPThemeGUIPanel* parent) : TSPThemeGUIController(parent) {
  StyleIndex = 0;
  TwoState = 1;
  ValueBox = 0;
  Minimum = 0;
  Maximum = 2.0f;
  Step = 1.0f;
  ShowCaption = 1;
}

void TSPThemeGUISwitch::Loaded() {
  // A switch has no drag to hide the cursor for.
  HideCursor = 0;
  SetStyle(StyleIndex);
  ComputePosition();
}

void TSPThemeGUISwitch::SetStyle(int32_t index) {
  StyleIndex = index;
  TSPTheme* theme = Theme();
  if (!theme) {
    ThemeEntry = nullptr;
  } else if (ValueBox) {
    ThemeEntry = StyleAt(theme->ValueEdits, index);
    // A switch drawn as a value box always shows its state as text.
    ShowValue = 1;
  } else {
    ThemeEntry = StyleAt(theme->Switches, index);
  }
}

void TSPThemeGUISwitch::Paint(TSPCanvas& dc) {
  TSPRect rect = BoundsRect();
  if (!ThemeEntry) {
    DrawMissing(dc, rect);
    PaintedRect = rect;
    return;
  }
  // A value that cannot be rounded counts as off.
  bool on = RoundOr(Value, 0) >= 1;
  std::string caption = ShowCaption ? Caption : std::string();
  std::string valueText;
  if (ValueBox && ShowValue) {
    if (ValueTextSource)
      ValueTextSource(*this, valueText, Value);
    else
      valueText = on ? "On" : "Off";
  }
  TSPRect textRect = rect;
  {
    TStyleBracket bracket(ThemeEntry, CaptionHAlign, CaptionVAlign);
    if (ValueBox)
      DrawTwoState(*ThemeEntry, dc, rect, on, caption, valueText, textRect);
    else
      DrawSwitch(*ThemeEntry, dc, rect, ThumbRect, on, caption, textRect);
  }
  Width = rect.Width();
  Height = rect.Height();
  PaintedRect = textRect;
}

// ---------------------------------------------------------------- meter, label, buttons

TSPThemeGUIVUMeter::TSPThemeGUIVUMeter(TSPThemeGUIPanel* parent) : TSPThemeGUIControl(parent) {
  PaintLayer = 2;
  StyleIndex = 1;
  Slider = 1;
  Horizontal = 0;
}

void TSPThemeGUIVUMeter::Loaded() {
  SetStyle(StyleIndex);
  ComputePosition();
}

// Slider and Horizontal choose between the two meter lists and the LEDs, so they must be set
// first.
void TSPThemeGUIVUMeter::SetStyle(int32_t index) {
  StyleIndex = index;
  TSPTheme* theme = Theme();
  if (!theme)
    ThemeEntry = nullptr;
  else if (Slider)
    ThemeEntry = StyleAt(Horizontal ? theme->HorizontalMeters : theme->VerticalMeters, index);
  else
    ThemeEntry = StyleAt(theme->Leds, index);
}

void TSPThemeGUIVUMeter::Paint(TSPCanvas&) {}

TSPThemeGUILabel::TSPThemeGUILabel(TSPThemeGUIPanel* parent) : TSPThemeGUIControl(parent) {
  // Labels belong to the background picture. Repaint without full copies that picture back as it
  // is, so a new caption appears only after a rebuild.
  PaintLayer = 1;
  StyleIndex = 0;
  // A starting size for the layout to override; no picture ever changes it.
  Width = 210;
  Height = 28;
}

void TSPThemeGUILabel::Loaded() {
  SetStyle(StyleIndex);
  ComputePosition();
}

void TSPThemeGUILabel::SetStyle(int32_t index) {
  StyleIndex = index;
  TSPTheme* theme = Theme();
  ThemeEntry = theme ? StyleAt(theme->Labels, index) : nullptr;
}

void TSPThemeGUILabel::Paint(TSPCanvas& dc) {
  TSPRect rect = BoundsRect();
  if (ThemeEntry)
    DrawPanelText(*ThemeEntry, dc, rect, Caption);
  else
    DrawMissing(dc, rect);
  PaintedRect = rect;
}

TSPThemeGUIButton::TSPThemeGUIButton(TSPThemeGUIPanel* parent) : TSPThemeGUIControl(parent) {
  // Drawn into the background like a label, so a changed on state needs a rebuild, which
  // SelectPage requests for tabs.
  PaintLayer = 1;
  HideCursor = 0;
}

void TSPThemeGUIButton::Loaded() {
  SetStyle(StyleIndex);
  ComputePosition();
}

void TSPThemeGUIButton::SetStyle(int32_t index) {
  StyleIndex = index;
  TSPTheme* theme = Theme();
  ThemeEntry = theme ? StyleAt(theme->Buttons, index) : nullptr;
}

void TSPThemeGUIButton::Paint(TSPCanvas& dc) {
  TSPRect rect = BoundsRect();
  if (!ThemeEntry) {
    DrawMissing(dc, rect);
    PaintedRect = rect;
    return;
  }
  TSPRect textRect = rect;
  // The caption is passed as the value text, which places it inside the button and shortens it to
  // fit.
  DrawTwoState(*ThemeEntry, dc, rect, IsOn(), "", Caption, textRect);
  Width = rect.Width();
  Height = rect.Height();
  PaintedRect = textRect;
}

TSPThemeGUINoteBookButton::TSPThemeGUINoteBookButton(TSPThemeGUIPanel* parent) : TSPThemeGUIButton(parent) {}

void TSPThemeGUINoteBookButton::Click(TSPMouseButton, TSPShiftState) {
  // The button carries the group and page it opens. Its parent applies them to the button's
  // siblings, so the pages must lie beside the tab and not inside it.
  if (Parent) Parent->SelectPage(PageGroup, Page);
}

TSPThemeGUISubPresetsButton::TSPThemeGUISubPresetsButton(TSPThemeGUIPanel* parent) : TSPThemeGUIButton(parent) {}

void TSPThemeGUISubPresetsButton::Click(TSPMouseButton button, TSPShiftState) {
  if (!MenuFiller || !Body) return;
  TSPPopupMenu& menu = Body->NewPopupMenu();
  // The filler learns whether the left button was used and can offer a different menu for the
  // others.
  MenuFiller(*this, menu, button == TSPMouseButton::Left);
  // Opens at the button's top left corner, not at the pointer.
  Body->ShowPopupMenu(Left, Top);
}
