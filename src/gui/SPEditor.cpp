#include "gui/SPEditor.h"

#include <algorithm>
#include <cstdlib>

#include "gui/SPOverlays.h"
#include "gui/SPPostback.h"
#include "gui/SPThemeGUI.h"

struct TSPEditor::TImpl {
  // The queue outlives the body, whose controls cancel their records in it.
  TSPLocalPostbackQueue OwnQueue;
  TSPThemeGUIBody Body;
  TSPWindowHost* Host = nullptr;
  bool IsAttached = false;
  std::vector<std::unique_ptr<TSPOverlay>> Overlays;
  // The screen picture: the body's composition with the overlays over it.
  TSPCanvas Screen;
  // Where the screen must be redrawn, and what the window has not yet taken.
  TSPRect Pending{}, Reported{};
  bool HasPending = false, HasReported = false;
  // The previous press, for double clicks.
  bool LastPressValid = false;
  TSPMouseButton LastButton = TSPMouseButton::Left;
  uint32_t LastTime = 0;
  int32_t LastX = 0, LastY = 0;
  // An overlay took the press: its release and moves go to it too, even
  // when it closed meanwhile (they must not reach the tree).
  bool OverlayGesture = false;

  static void Add(TSPRect& acc, bool& has, const TSPRect& r) {
    if (r.IsEmpty()) return;
    acc = has ? acc.Union(r) : r;
    has = true;
  }
  void MarkPending(const TSPRect& r) { Add(Pending, HasPending, r); }
  // What an overlay covers on the screen, its shadow included.
  static TSPRect Area(const TSPOverlay& o) { return o.Bounds().Union(o.Bounds().Offset(3, 3)); }

  // Runs the answers of closed overlays (top first) until none is left (an
  // answer may open or close others), then marks what changed and tells the
  // window.
  void AfterEvent() {
    bool changed = false;
    for (;;) {
      auto it = std::find_if(Overlays.rbegin(), Overlays.rend(), [](const auto& o) { return o->Closed; });
      if (it == Overlays.rend()) break;
      std::unique_ptr<TSPOverlay> closed = std::move(*it);
      Overlays.erase(std::next(it).base());
      changed = true;
      MarkPending(Area(*closed));
      if (closed->Answer) {
        std::function<void()> answer = std::move(closed->Answer);
        answer();
      }
    }
    for (const auto& o : Overlays)
      if (changed || o->NeedsPaint) MarkPending(Area(*o));
    TSPRect r;
    while (Body.TakeChanged(r)) MarkPending(r);
    if (HasPending && Host) Host->RequestPaint();
  }

  void Push(std::unique_ptr<TSPOverlay> o) {
    MarkPending(Area(*o));
    Overlays.push_back(std::move(o));
    if (Host) Host->RequestPaint();
  }

  // Brings the screen picture up to date inside the pending rectangle.
  void Render() {
    std::lock_guard<std::recursive_mutex> guard(GuiLock());
    TSPCanvas& composition = Body.GetCompositionBitmap();
    TSPRect changed;
    while (Body.TakeChanged(changed)) MarkPending(changed);
    if (Screen.Width() != composition.Width() || Screen.Height() != composition.Height()) {
      Screen.Resize(composition.Width(), composition.Height());
      MarkPending(composition.Bounds());
    }
    for (const auto& o : Overlays)
      if (o->NeedsPaint) MarkPending(Area(*o));
    if (!HasPending) return;
    TSPRect r = Pending.Intersect(Screen.Bounds());
    HasPending = false;
    Pending = {};
    if (r.IsEmpty()) return;
    Screen.CopyRectFrom(composition, r);
    Screen.PushClip(r);
    for (const auto& o : Overlays) o->Paint(Screen);
    Screen.PopClip();
    Add(Reported, HasReported, r);
  }
};

TSPEditor::TSPEditor(int32_t width, int32_t height) : Impl(std::make_unique<TImpl>()) {
  TSPThemeGUIBody& b = Impl->Body;
  b.Width = width;
  b.Height = height;
  b.PostbackSink = &Impl->OwnQueue;
  b.ShowPopup = [this](std::unique_ptr<TSPPopupMenu> menu, int32_t x, int32_t y) {
    ShowPopupMenu(std::move(menu), x, y);
  };
  b.SetCursorHidden = [this](bool hidden) {
    if (Impl->Host) Impl->Host->SetCursorHidden(hidden);
  };
  b.SetCursorPos = [this](int32_t x, int32_t y) {
    if (Impl->Host) Impl->Host->SetCursorPos(x, y);
  };
}

TSPEditor::~TSPEditor() {
  // Menus hold handlers into the tree: they go first. The controls clear the
  // capture themselves when one of them holds it.
  Impl->Overlays.clear();
}

TSPThemeGUIBody& TSPEditor::Body() { return Impl->Body; }
int32_t TSPEditor::Width() const { return Impl->Body.Width; }
int32_t TSPEditor::Height() const { return Impl->Body.Height; }

void TSPEditor::SetPostbackSink(TSPPostbackSink* sink) {
  TSPPostbackSink* next = sink ? sink : &Impl->OwnQueue;
  TSPPostbackSink* old = Impl->Body.PostbackSink;
  if (next == old) return;
  // Records left in the old queue would never arrive, and their controls
  // would wait for them for ever: withdraw them, and let the controls post anew.
  std::function<void(TSPThemeGUIControl*)> withdraw = [&](TSPThemeGUIControl* c) {
    if (old) old->Cancel(c);
    c->RepaintPending = 0;
    if (c->IsPanel())
      for (TSPThemeGUIControl* child : static_cast<TSPThemeGUIPanel*>(c)->Children) withdraw(child);
  };
  withdraw(&Impl->Body);
  Impl->Body.PostbackSink = next;
}

TSPPostbackSink& TSPEditor::PostbackSink() { return *Impl->Body.PostbackSink; }

void TSPEditor::Attach(TSPWindowHost* host) {
  Impl->Host = host;
  Impl->IsAttached = true;
  TSPThemeGUIBody& b = Impl->Body;
  // The tree's partial repaints need a "window" to draw into: ours is the
  // screen picture, there with or without a real window.
  b.WindowHandleSource = [this]() -> void* { return this; };
  b.RepaintCallback = [this]() {
    if (Impl->Host) Impl->Host->RequestPaint();
  };
  b.Shown = 1;
  Impl->MarkPending({0, 0, b.Width, b.Height});
  // Values that changed while no window showed the tree were not repainted
  // (their controls were invisible): rebuild, so a reopened editor never
  // shows a control at its old value.
  b.Invalidate(true, true, false);
}

void TSPEditor::Detach() {
  CloseOverlays();
  TSPThemeGUIBody& b = Impl->Body;
  b.Shown = 0;
  b.WindowHandleSource = nullptr;
  b.RepaintCallback = nullptr;
  // A drag of this tree ends with the window, its edit closed.
  if (TSPThemeGUIControl* c = b.CapturedControl) {
    b.CapturedControl = nullptr;
    c->CancelMouse();
  }
  Impl->Host = nullptr;
  Impl->IsAttached = false;
  Impl->LastPressValid = false;
  Impl->OverlayGesture = false;
}

bool TSPEditor::Attached() const { return Impl->IsAttached; }

bool TSPEditor::MouseDown(TSPMouseButton button, TSPShiftState shift, int32_t x, int32_t y, uint32_t timeMs) {
  TImpl& m = *Impl;
  if (!m.Body.Shown) return false;
  bool dbl = m.LastPressValid && m.LastButton == button && timeMs - m.LastTime <= DoubleClickMs &&
             std::abs(x - m.LastX) <= DoubleClickDistance && std::abs(y - m.LastY) <= DoubleClickDistance;
  // A third press starts a new pair.
  m.LastPressValid = !dbl;
  m.LastButton = button;
  m.LastTime = timeMs;
  m.LastX = x;
  m.LastY = y;
  return Press(button, dbl ? shift | SPDoubleClick : shift & ~SPDoubleClick, x, y);
}

bool TSPEditor::MouseDown(TSPMouseButton button, TSPShiftState shift, int32_t x, int32_t y) {
  if (!Impl->Body.Shown) return false;
  Impl->LastPressValid = false;
  return Press(button, shift, x, y);
}

bool TSPEditor::Press(TSPMouseButton button, TSPShiftState shift, int32_t x, int32_t y) {
  TImpl& m = *Impl;
  bool dbl = (shift & SPDoubleClick) != 0;
  bool handled = false;
  if (!m.Overlays.empty()) {
    m.OverlayGesture = true;
    m.Overlays.back()->MouseDown(button, shift, x, y);
    handled = true;
  } else if (dbl) {
    m.Body.DoubleClick(button, shift, x, y, handled);
  } else {
    m.Body.MouseDown(button, shift, x, y, handled);
    if (!handled) m.Body.CapturedControl = nullptr;
  }
  m.AfterEvent();
  return handled;
}

bool TSPEditor::MouseMove(TSPShiftState shift, int32_t x, int32_t y) {
  TImpl& m = *Impl;
  if (!m.Body.Shown) return false;
  bool handled = false;
  if (!m.Overlays.empty()) {
    m.Overlays.back()->MouseMove(shift, x, y);
    handled = true;
  } else if (m.OverlayGesture) {
    handled = true;
  } else {
    m.Body.MouseMove(shift, x, y, handled);
  }
  m.AfterEvent();
  return handled;
}

bool TSPEditor::MouseUp(TSPMouseButton button, TSPShiftState shift, int32_t x, int32_t y) {
  TImpl& m = *Impl;
  if (!m.Body.Shown) return false;
  bool handled = false;
  if (!m.Overlays.empty()) {
    m.Overlays.back()->MouseUp(button, shift, x, y);
    handled = true;
  } else if (m.OverlayGesture) {
    handled = true;
  } else {
    m.Body.MouseUp(button, shift, x, y, handled);
  }
  m.OverlayGesture = false;
  m.AfterEvent();
  return handled;
}

bool TSPEditor::Wheel(TSPShiftState shift, int32_t x, int32_t y, int32_t notches) {
  TImpl& m = *Impl;
  if (!m.Body.Shown) return false;
  bool handled = false;
  if (!m.Overlays.empty()) {
    m.Overlays.back()->Wheel(shift, x, y, notches);
    handled = true;
  } else {
    m.Body.MouseWheel(shift, x, y, notches, handled);
  }
  m.AfterEvent();
  return handled;
}

bool TSPEditor::KeyDown(TSPKey key, TSPShiftState shift) {
  TImpl& m = *Impl;
  // Without an overlay the keys belong to the host (its transport, its
  // shortcuts): the tree takes none.
  if (m.Overlays.empty()) return false;
  m.Overlays.back()->Key(key, shift);
  m.AfterEvent();
  return true;
}

bool TSPEditor::TextInput(const char* utf8) {
  TImpl& m = *Impl;
  if (m.Overlays.empty() || !utf8 || !*utf8) return false;
  m.Overlays.back()->Text(utf8);
  m.AfterEvent();
  return true;
}

void TSPEditor::CancelMouse() {
  TImpl& m = *Impl;
  m.OverlayGesture = false;
  if (!m.Overlays.empty()) m.Overlays.back()->CancelMouse();
  if (TSPThemeGUIControl* c = m.Body.CapturedControl) {
    m.Body.CapturedControl = nullptr;
    c->CancelMouse();
  }
  m.AfterEvent();
}

void TSPEditor::MouseLeave() {
  TImpl& m = *Impl;
  for (const auto& o : m.Overlays) o->MouseLeave();
  m.AfterEvent();
}

int TSPEditor::Idle() {
  int ran = Impl->OwnQueue.Drain();
  Impl->AfterEvent();
  return ran;
}

bool TSPEditor::TakeDirtyRect(TSPEditorRect& r) {
  Impl->Render();
  if (!Impl->HasReported) return false;
  r = {Impl->Reported.Left, Impl->Reported.Top, Impl->Reported.Right, Impl->Reported.Bottom};
  Impl->HasReported = false;
  Impl->Reported = {};
  return true;
}

TSPPixelView TSPEditor::Picture() {
  Impl->Render();
  TSPPixelView v;
  if (Impl->Screen.IsEmpty()) return v;
  v.Pixels = reinterpret_cast<const uint8_t*>(Impl->Screen.Pixels());
  v.Width = Impl->Screen.Width();
  v.Height = Impl->Screen.Height();
  v.Stride = v.Width * 4;
  return v;
}

void TSPEditor::PaintTo(TSPCanvas& canvas) {
  Impl->Render();
  if (canvas.Width() != Impl->Screen.Width() || canvas.Height() != Impl->Screen.Height())
    canvas.Resize(Impl->Screen.Width(), Impl->Screen.Height());
  canvas.CopyRectFrom(Impl->Screen, Impl->Screen.Bounds());
}

void TSPEditor::ShowPopupMenu(std::unique_ptr<TSPPopupMenu> menu, int32_t x, int32_t y) {
  // An empty menu would be a box with nothing to pick.
  if (!menu || menu->Items.empty()) return;
  Impl->Push(std::make_unique<TSPMenuOverlay>(std::move(menu), x, y, Width(), Height()));
}

void TSPEditor::ShowMessage(const std::string& text, TSPMessageButtons buttons, TSPMessageHandler handler) {
  Impl->Push(std::make_unique<TSPMessageOverlay>(text, buttons, std::move(handler), Width(), Height()));
}

void TSPEditor::ShowInputBox(const std::string& caption, const std::string& prompt, const std::string& proposed,
                             TSPInputHandler handler) {
  Impl->Push(std::make_unique<TSPInputOverlay>(caption, prompt, proposed, std::move(handler), Width(), Height()));
}

void TSPEditor::ShowFileChooser(const TSPFileChooserOptions& options, TSPFileHandler handler) {
  Impl->Push(std::make_unique<TSPFileChooserOverlay>(*this, options, std::move(handler), Width(), Height()));
}

bool TSPEditor::OverlayOpen() const { return !Impl->Overlays.empty(); }

TSPOverlay* TSPEditor::TopOverlay() const { return Impl->Overlays.empty() ? nullptr : Impl->Overlays.back().get(); }

void TSPEditor::CloseOverlays() {
  TImpl& m = *Impl;
  // Each answers as its cancel button would, top first, so that whoever
  // asked learns that the question is over. An answer may ask again; a few
  // rounds end that, and what is still open then goes unanswered.
  for (int round = 0; round < 8 && !m.Overlays.empty(); ++round) {
    for (auto it = m.Overlays.rbegin(); it != m.Overlays.rend(); ++it)
      if (!(*it)->Closed) (*it)->Cancel();
    m.AfterEvent();
  }
  for (const auto& o : m.Overlays) m.MarkPending(TImpl::Area(*o));
  m.Overlays.clear();
  if (m.Host) m.Host->RequestPaint();
}
