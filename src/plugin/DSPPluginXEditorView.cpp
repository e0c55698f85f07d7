// The editor tree as the window layer sees it: mouse, wheel and keys of the
// window go to the tree, its changed rectangles go back to the window.
#include "gui/SPEditor.h"
#include "gui/SPThemeGUI.h"
#include "platform/EditorView.h"
#include "plugin/DSPPluginX.h"

namespace {

constexpr int kPageGroup = 10;

TSPMouseButton ButtonOf(Platform::TMouseButton b) {
  switch (b) {
    case Platform::TMouseButton::Right:
      return TSPMouseButton::Right;
    case Platform::TMouseButton::Middle:
      return TSPMouseButton::Middle;
    default:
      return TSPMouseButton::Left;
  }
}

TSPShiftState ShiftOf(unsigned modifiers) {
  TSPShiftState s = 0;
  if (modifiers & Platform::Modifiers::Shift) s |= SPShift;
  if (modifiers & Platform::Modifiers::Ctrl) s |= SPCtrl;
  if (modifiers & Platform::Modifiers::Alt) s |= SPAlt;
  return s;
}

TSPShiftState ButtonBit(TSPMouseButton b) {
  return b == TSPMouseButton::Right ? SPRightButton : b == TSPMouseButton::Middle ? SPMiddleButton : SPLeftButton;
}

class TTreeEditorView : public Platform::IEditorView, public TSPWindowHost {
 public:
  TTreeEditorView(TDSPPluginX& plugin, TSPEditor& editor) : Plugin(plugin), Editor(editor) {}

  int Width() const override { return Editor.Width(); }
  int Height() const override { return Editor.Height(); }
  void Attach(Platform::IEditorViewHost* host) override {
    Host = host;
    if (host) {
      RefreshAll();
      Editor.Attach(this);
    } else {
      Editor.Detach();
      Plugin.CloseOpenEdits();
      Held = false;
    }
  }
  Platform::TPicture Picture() override {
    // Pictures without a window (screenshots) show the tree as a window would.
    if (!Host && !Editor.Attached()) {
      RefreshAll();
      Editor.Attach(nullptr);
    }
    const TSPPixelView p = Editor.Picture();
    return {p.Pixels, p.Width, p.Height, p.Stride};
  }
  void MouseDown(const Platform::TMouseEvent& e) override {
    const TSPMouseButton b = ButtonOf(e.Button);
    Held = true, HeldButton = b;
    // The window counts the clicks of a double click itself.
    const TSPShiftState shift =
        ShiftOf(e.Modifiers) | ButtonBit(b) | (e.Clicks >= 2 ? TSPShiftState{SPDoubleClick} : 0u);
    Editor.MouseDown(b, shift, e.X, e.Y);
    Flush();
  }
  void MouseUp(const Platform::TMouseEvent& e) override {
    Held = false;
    Editor.MouseUp(ButtonOf(e.Button), ShiftOf(e.Modifiers), e.X, e.Y);
    Flush();
  }
  void MouseMove(unsigned modifiers, int x, int y) override {
    Editor.MouseMove(ShiftOf(modifiers) | (Held ? ButtonBit(HeldButton) : 0), x, y);
    Flush();
  }
  void Wheel(unsigned modifiers, int x, int y, int steps) override {
    Editor.Wheel(ShiftOf(modifiers), x, y, steps);
    Flush();
  }
  void Key(Platform::TKey key, const char* text, unsigned modifiers) override {
    using K = Platform::TKey;
    TSPKey k = TSPKey::None;
    switch (key) {
      case K::Character:
        if (text && *text) Editor.TextInput(text);
        Flush();
        return;
      case K::Enter:
        k = TSPKey::Enter;
        break;
      case K::Escape:
        k = TSPKey::Escape;
        break;
      case K::Backspace:
        k = TSPKey::Backspace;
        break;
      case K::Delete:
        k = TSPKey::Delete;
        break;
      case K::Tab:
        k = TSPKey::Tab;
        break;
      case K::Left:
        k = TSPKey::Left;
        break;
      case K::Right:
        k = TSPKey::Right;
        break;
      case K::Up:
        k = TSPKey::Up;
        break;
      case K::Down:
        k = TSPKey::Down;
        break;
      case K::Home:
        k = TSPKey::Home;
        break;
      case K::End:
        k = TSPKey::End;
        break;
    }
    Editor.KeyDown(k, ShiftOf(modifiers));
    Flush();
  }
  // A press the window will never release ends where it is, and no
  // automation gesture stays open towards the host.
  void CancelMouse() override {
    Editor.CancelMouse();
    Held = false;
    Plugin.CloseOpenEdits();
    Flush();
  }
  void Idle() override {
    Editor.Idle();
    Flush();
  }
  int PageCount() const override { return Plugin.PageTabs.empty() ? 1 : static_cast<int>(Plugin.PageTabs.size()); }
  int Page() const override { return Plugin.PageTabs.empty() ? 0 : Plugin.PageTabs.front()->SelectedPage; }
  void SetPage(int page) override {
    if (page >= 0 && page < PageCount()) Editor.Body().SelectPage(kPageGroup, page);
    Flush();
  }

  // What the tree asks of the window.
  void RequestPaint() override { Flush(); }
  void SetCursorHidden(bool hidden) override {
    if (Host) Host->SetCursorHidden(hidden);
  }
  void SetCursorPos(int32_t x, int32_t y) override {
    if (Host) Host->MoveCursorTo(x, y);
  }

 private:
  // The controls show the parameters as they are now, whatever refreshes are
  // still queued (a bank loaded before the editor was first shown).
  void RefreshAll() {
    for (int i = 0; i < static_cast<int>(Plugin.ParamsInfo.size()); ++i) Plugin.RefreshControl(i);
  }
  void Flush() {
    TSPEditorRect r;
    if (Host && Editor.TakeDirtyRect(r)) Host->Repaint({r.Left, r.Top, r.Right, r.Bottom});
  }
  TDSPPluginX& Plugin;
  TSPEditor& Editor;
  Platform::IEditorViewHost* Host = nullptr;
  bool Held = false;
  TSPMouseButton HeldButton = TSPMouseButton::Left;
};

}  // namespace

std::unique_ptr<Platform::IEditorView> MakeTreeEditorView(TDSPPluginX& plugin, TSPEditor& editor) {
  return std::make_unique<TTreeEditorView>(plugin, editor);
}
