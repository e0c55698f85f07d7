// The editor's control tree: a body, nested panels and light-weight controls
// that paint themselves with the theme's drawing operations into the body's
// two pictures, turn mouse drags and clicks into value changes and report
// them through handlers. None of them is a window; the editor root
// (SPEditor.h) feeds them the events of the one real window.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "gui/SPCanvas.h"
#include "gui/SPEditor.h"
#include "gui/SPPostback.h"
#include "gui/SPTheme.h"

class TSPThemeGUIControl;
class TSPThemeGUIPanel;
class TSPThemeGUIBody;
class TSPPopupMenu;
struct TSPMenuItem;

using TCtrlChoicesArray = std::vector<std::string>;

using TSPChangeHandler = std::function<void(TSPThemeGUIControl& control)>;
using TSPValueTextSource = std::function<void(TSPThemeGUIControl& control, std::string& text, float value)>;
using TSPChoiceSource = std::function<void(TSPThemeGUIControl& control, TCtrlChoicesArray& choices, int32_t& count)>;
// A request the control cannot satisfy itself (reset to the default, a typed
// value); the binding answers it, usually with SetValue inside an edit bracket.
using TSPControlRequest = std::function<void(TSPThemeGUIControl& control)>;
using TSPMenuFiller = std::function<void(TSPThemeGUIControl& button, TSPPopupMenu& menu, bool left)>;

// Texts paired with their index, as the choice menu collects them.
struct TStrValueListItem {
  std::string Text;
  int32_t Value = 0;
};
class TStrValueList {
 public:
  void Add(const std::string& text, int32_t value) { Items.push_back({text, value}); }
  int32_t Count() const { return static_cast<int32_t>(Items.size()); }
  const TStrValueListItem& operator[](int32_t i) const { return Items[static_cast<size_t>(i)]; }
  void Clear() { Items.clear(); }

 private:
  std::vector<TStrValueListItem> Items;
};

// Guards the two pictures of every body (rebuilds, partial updates, copies).
// Recursive: a repaint inside a rebuild's handler takes it again.
std::recursive_mutex& GuiLock();

// Postback code of a deferred control repaint.
constexpr int32_t SPRepaintPostback = 1000;

class TSPThemeGUIControl : public TSPPostbackClient {
 public:
  explicit TSPThemeGUIControl(TSPThemeGUIPanel* parent);
  ~TSPThemeGUIControl() override;
  TSPThemeGUIControl(const TSPThemeGUIControl&) = delete;
  TSPThemeGUIControl& operator=(const TSPThemeGUIControl&) = delete;

  virtual void AddChild(TSPThemeGUIControl* control);
  virtual void RemoveChild(TSPThemeGUIControl* control);
  virtual void Paint(TSPCanvas& dc);
  virtual void Loaded();
  virtual void Click(TSPMouseButton button, TSPShiftState shift);
  virtual void MouseDown(TSPMouseButton button, TSPShiftState shift, int32_t x, int32_t y, bool& handled);
  virtual void MouseMove(TSPShiftState shift, int32_t x, int32_t y, bool& handled);
  virtual void MouseUp(TSPMouseButton button, TSPShiftState shift, int32_t x, int32_t y, bool& handled);
  virtual bool IsVisible() const;
  virtual void SetStyle(int32_t index);
  // Beyond the defined events: the wheel and the second press of a double
  // click (which arrives instead of its MouseDown).
  virtual void MouseWheel(TSPShiftState shift, int32_t x, int32_t y, int32_t notches, bool& handled);
  virtual void DoubleClick(TSPMouseButton button, TSPShiftState shift, int32_t x, int32_t y, bool& handled);
  virtual bool IsPanel() const { return false; }
  // The window lost the mouse: the press ends without its click.
  virtual void CancelMouse();

  void ComputePosition();
  void SetStep(float s);
  void SetValue(float v);
  float ValuePercent() const;
  void BeginEdit();
  void EndEdit();
  bool IsEditing() const { return EditDepth > 0; }
  bool HitTest(int32_t x, int32_t y) const;
  TSPRect BoundsRect() const { return {Left, Top, Left + Width, Top + Height}; }

  // The control of this tree that holds the mouse, or none.
  TSPThemeGUIControl* Captured() const;
  void SetCaptured(TSPThemeGUIControl* control);

  void RequestRepaint(bool full);
  void PostbackArrived(int32_t code, int32_t value, int32_t integer, float f) override;
  void Repaint(bool full);
  // Pixels around the painted rectangle that a partial repaint restores too.
  static constexpr int32_t RepaintMargin = 2;

  TSPThemeGUIPanel* Parent = nullptr;
  TSPThemeGUIBody* Body = nullptr;
  int32_t ThemeIndex = 0;
  int32_t StyleIndex = 1;
  TSPThemeControl* ThemeEntry = nullptr;
  int32_t PaintLayer = 0;
  int32_t Width = 8, Height = 8;
  int32_t Top = 0, Left = 0;
  int32_t RelTop = 0, RelLeft = 0;
  float Value = 0.5f;
  float Minimum = 0, Maximum = 1.0f;
  float Step = 0.1f;
  int32_t PageGroup = 0, Page = 0, SelectedPage = 0;
  int32_t ParamIndex = -1;
  std::string Caption;
  uint8_t CaptionHAlign = 3, CaptionVAlign = 3;
  uint8_t ValueBox = 0;
  uint8_t Slider = 0;
  uint8_t Horizontal = 0;  // switches: TwoState
  uint8_t& TwoState = Horizontal;
  uint8_t ShowCaption = 0, ShowValue = 0;
  uint8_t PopupList = 0;
  uint8_t HideCursor = 0;
  uint8_t ReportChanges = 0;
  int32_t EditDepth = 0;
  uint8_t RepaintPending = 0;
  uint8_t Pressed = 0, Dragged = 0;
  int32_t LastY = 0;
  TSPPoint SavedCursor;
  TSPRect PaintedRect{0, 0, 0, 0};
  TSPRect ThumbRect{0, 0, 0, 0};
  TSPChangeHandler ChangeHandler;
  TSPValueTextSource ValueTextSource;
  TSPChoiceSource ChoiceSource;
  // Musicians' requests, answered by the binding: a double click on a knob,
  // fader or switch asks for the default value; one on a value field (a
  // value box without a pop-up list) asks for a typed value.
  TSPControlRequest DefaultRequest;
  TSPControlRequest TypeInRequest;
  // Told when an edit bracket opens (depth 0 to 1) and closes again, so the
  // binding can bracket the host's automation of the gesture.
  std::function<void(TSPThemeGUIControl& control, bool open)> EditBracket;

 protected:
  // The theme the control draws with, or none.
  TSPTheme* Theme() const;
};

class TSPThemeGUIPanel : public TSPThemeGUIControl {
 public:
  TSPThemeGUIPanel(TSPThemeGUIPanel* parent, const std::string& caption);
  ~TSPThemeGUIPanel() override;

  void AddChild(TSPThemeGUIControl* control) override;
  void RemoveChild(TSPThemeGUIControl* control) override;
  void Paint(TSPCanvas& dc) override;  // the foreground pass
  void Loaded() override;
  void MouseDown(TSPMouseButton button, TSPShiftState shift, int32_t x, int32_t y, bool& handled) override;
  void MouseMove(TSPShiftState shift, int32_t x, int32_t y, bool& handled) override;
  void MouseUp(TSPMouseButton button, TSPShiftState shift, int32_t x, int32_t y, bool& handled) override;
  void MouseWheel(TSPShiftState shift, int32_t x, int32_t y, int32_t notches, bool& handled) override;
  void DoubleClick(TSPMouseButton button, TSPShiftState shift, int32_t x, int32_t y, bool& handled) override;
  bool IsVisible() const override;
  void SetStyle(int32_t index) override;
  bool IsPanel() const override { return true; }

  void PaintBackground(TSPCanvas& dc);  // the background pass
  // The foreground pass limited to the controls that reach into area.
  void PaintForegroundIn(TSPCanvas& dc, const TSPRect& area);
  void SelectPage(int32_t group, int32_t page);

  std::vector<TSPThemeGUIControl*> Children;  // owned, insertion order

 protected:
  void DestroyChildren();
  // Whether a visible child takes part in mouse routing.
  static bool TakesMouse(const TSPThemeGUIControl* child);
};

class TSPThemeGUIBody : public TSPThemeGUIPanel {
 public:
  TSPThemeGUIBody();
  ~TSPThemeGUIBody() override;

  void* WindowHandle() const { return WindowHandleSource ? WindowHandleSource() : nullptr; }
  void Invalidate(bool notify, bool dirty, bool rebuildNow);
  void PaintTo(TSPCanvas& dc);
  TSPPopupMenu& NewPopupMenu();
  void RebuildPicture();
  TSPCanvas& GetBackgroundBitmap();
  TSPCanvas& GetCompositionBitmap();
  // Shows PopupMenu at (x, y) through ShowPopup; the menu passes to whoever shows it.
  void ShowPopupMenu(int32_t x, int32_t y);

  // Partial repaints add their rectangle here; the editor root takes it.
  void AddChanged(const TSPRect& r);
  bool TakeChanged(TSPRect& r);

  TSPCanvas BackgroundBitmap;
  TSPCanvas CompositionBitmap;
  // The control that holds the mouse between press and release, or none.
  // One per tree, so two editors open in one host never take each other's
  // drag. Touched only on the window thread; destroying that control
  // clears it.
  TSPThemeGUIControl* CapturedControl = nullptr;
  uint8_t Dirty = 1;
  uint8_t Shown = 0;
  std::function<void*()> WindowHandleSource;
  std::function<void()> RepaintCallback;
  std::unique_ptr<TSPPopupMenu> PopupMenu;
  // Set by the editor root: where repaint postbacks go, how a menu is shown,
  // how the screen cursor is hidden and moved.
  TSPPostbackSink* PostbackSink = nullptr;
  std::function<void(std::unique_ptr<TSPPopupMenu>, int32_t x, int32_t y)> ShowPopup;
  std::function<void(bool hidden)> SetCursorHidden;
  std::function<void(int32_t x, int32_t y)> SetCursorPos;

 private:
  TSPRect Changed{0, 0, 0, 0};
  bool HasChanged = false;
};

// Faders and switches: drags, clicks, the wheel and the choice list.
class TSPThemeGUIController : public TSPThemeGUIControl {
 public:
  explicit TSPThemeGUIController(TSPThemeGUIPanel* parent);

  void MouseDown(TSPMouseButton button, TSPShiftState shift, int32_t x, int32_t y, bool& handled) override;
  void MouseMove(TSPShiftState shift, int32_t x, int32_t y, bool& handled) override;
  void MouseUp(TSPMouseButton button, TSPShiftState shift, int32_t x, int32_t y, bool& handled) override;
  void MouseWheel(TSPShiftState shift, int32_t x, int32_t y, int32_t notches, bool& handled) override;
  void DoubleClick(TSPMouseButton button, TSPShiftState shift, int32_t x, int32_t y, bool& handled) override;
  void CancelMouse() override;

  void BuildChoiceMenu();
  void ChoiceClicked(const TSPMenuItem& item, const TSPPopupMenu& menu);
  virtual bool IsSwitch() const { return false; }
  // The drag rule for a vertical move from lastY to y (float arithmetic).
  float DragValue(float v, int32_t lastY, int32_t y) const;
  float ClampValue(float v) const;

  // Shift drags count pixels ten times finer; the remainder carries over.
  static constexpr int32_t FineDragDivisor = 10;

 protected:
  // Sets v with ReportChanges on for the call, cleared afterwards also when
  // the handler throws.
  void ReportedSetValue(float v);
  int32_t FinePixels = 0;
};

class TSPThemeGUIFader : public TSPThemeGUIController {
 public:
  explicit TSPThemeGUIFader(TSPThemeGUIPanel* parent);
  void Paint(TSPCanvas& dc) override;
  void Loaded() override;
  void SetStyle(int32_t index) override;
};

class TSPThemeGUISwitch : public TSPThemeGUIController {
 public:
  explicit TSPThemeGUISwitch(TSPThemeGUIPanel* parent);
  void Paint(TSPCanvas& dc) override;
  void Loaded() override;
  void SetStyle(int32_t index) override;
  bool IsSwitch() const override { return true; }
};

class TSPThemeGUIVUMeter : public TSPThemeGUIControl {
 public:
  explicit TSPThemeGUIVUMeter(TSPThemeGUIPanel* parent);
  void Paint(TSPCanvas& dc) override;  // draws nothing (no meter is ever created)
  void Loaded() override;
  void SetStyle(int32_t index) override;
};

class TSPThemeGUILabel : public TSPThemeGUIControl {
 public:
  explicit TSPThemeGUILabel(TSPThemeGUIPanel* parent);
  void Paint(TSPCanvas& dc) override;
  void Loaded() override;
  void SetStyle(int32_t index) override;
};

class TSPThemeGUIButton : public TSPThemeGUIControl {
 public:
  explicit TSPThemeGUIButton(TSPThemeGUIPanel* parent);
  void Paint(TSPCanvas& dc) override;
  void Loaded() override;
  void SetStyle(int32_t index) override;

 protected:
  virtual bool IsOn() const { return false; }
};

class TSPThemeGUINoteBookButton : public TSPThemeGUIButton {
 public:
  explicit TSPThemeGUINoteBookButton(TSPThemeGUIPanel* parent);
  void Click(TSPMouseButton button, TSPShiftState shift) override;

 protected:
  bool IsOn() const override { return Page == SelectedPage; }
};

class TSPThemeGUISubPresetsButton : public TSPThemeGUIButton {
 public:
  explicit TSPThemeGUISubPresetsButton(TSPThemeGUIPanel* parent);
  void Click(TSPMouseButton button, TSPShiftState shift) override;

  TSPMenuFiller MenuFiller;
  TSPMouseButton LastButton = TSPMouseButton::Left;
};
