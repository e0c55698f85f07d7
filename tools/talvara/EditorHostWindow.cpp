/*
 * Opens a top-level window to act as parent of a plug-in editor and sends that editor mouse input,
 * with one implementation for Windows and one for X11, chosen at compile time. Open hands over to
 * the platform's Make, which returns a shown window, or null with the reason in `why`. Press, Drag
 * and Release look the editor up afresh among the window's children, so they return false while
 * the plug-in has none there. On Windows the input passes through this thread's message queue,
 * which Pump empties; on X11 it goes to the server over the object's own connection.
 */
#include "EditorHostWindow.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <X11/Xlib.h>
#endif

namespace {

#ifdef _WIN32

LRESULT CALLBACK HostWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(window, message, wParam, lParam);
}

// Owns the handle it is given. Windows keeps a message queue per thread and lets a window be
// destroyed just by the thread that made it, so make, use and delete the object on one thread.
class TWin32HostWindow : public TEditorHostWindow {
 public:
  explicit TWin32HostWindow(HWND top) : Top(top) {}
  ~TWin32HostWindow() override {
    // Destroying the top window takes its child windows with it; the pump afterwards dispatches
    // what is still queued for this thread.
    DestroyWindow(Top);
    Pump();
  }

  static std::unique_ptr<TEditorHostWindow> Make(int width, int height, std::string& why) {
    static const char* const kClass = "TalvaraValidateHost";
    // A function-local static, so the class is registered once per process and later windows reuse
    // the result; registering the same name again would fail.
    static const bool registered = [] {
      WNDCLASSA wc{};
      wc.lpfnWndProc = HostWindowProc;
      wc.hInstance = GetModuleHandleA(nullptr);
      wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
      wc.lpszClassName = kClass;
      return RegisterClassA(&wc) != 0;
    }();
    if (!registered) {
      why = "no window class could be registered (error " + std::to_string(GetLastError()) + ")";
      return nullptr;
    }
    // The size asked for is the inside. AdjustWindowRect grows it by the frame and moves left and
    // top below zero, hence the differences: with 8 pixel borders and a 31 pixel top, 400 x 300
    // becomes -8,-31 to 408,308, so 416 x 339 outside.
    RECT r{0, 0, width, height};
    AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
    HWND top = CreateWindowExA(0, kClass, "talvara validate", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, r.right - r.left,
                               r.bottom - r.top, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    if (!top) {
      why = "no host window could be made (error " + std::to_string(GetLastError()) +
            "; wine makes windows only with a display)";
      return nullptr;
    }
    auto w = std::make_unique<TWin32HostWindow>(top);
    w->Pump();
    return w;
  }

  void* Parent() const override { return Top; }

  void Resize(int width, int height) override {
    RECT r{0, 0, width, height};
    AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
    // The flags make the call ignore the null window and the 0, 0 position, so the size alone
    // changes, without activating the window.
    SetWindowPos(Top, nullptr, 0, 0, r.right - r.left, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    Pump();
  }

  int EditorWindows() override {
    int n = 0;
    // Walks the direct children; windows nested inside the editor are not counted.
    for (HWND c = GetWindow(Top, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) ++n;
    return n;
  }

  bool Press(int x, int y) override { return Post(WM_LBUTTONDOWN, MK_LBUTTON, x, y); }
  bool Drag(int x, int y) override { return Post(WM_MOUSEMOVE, MK_LBUTTON, x, y); }
  bool Release(int x, int y) override { return Post(WM_LBUTTONUP, 0, x, y); }
  bool Wheel(int x, int y, int notches) override {
    HWND editor = Editor();
    if (!editor) return false;
    // The wheel message carries screen coordinates.
    POINT p{x, y};
    ClientToScreen(editor, &p);
    // The high word holds the signed travel in units of 120 a notch: -2 notches are -240, stored
    // as 65296. The low word, the keys held, stays 0.
    PostMessageA(editor, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(static_cast<short>(notches * WHEEL_DELTA))),
                 MAKELPARAM(p.x, p.y));
    Pump();
    return true;
  }

  void Pump() override {
    MSG m;
    // The null window means all windows of this thread, so an editor made on it is served here
    // too. The loop ends when the queue is empty.
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessageA(&m);
    }
  }

 private:
  HWND Editor() const { return GetWindow(Top, GW_CHILD); }
  bool Post(UINT message, WPARAM keys, int x, int y) {
    HWND editor = Editor();
    if (!editor) return false;
    // Posted, not sent, so the message passes through the queue like real input; the pump then
    // delivers it before the call returns if the editor lives on this thread.
    PostMessageA(editor, message, keys, MAKELPARAM(x, y));
    Pump();
    return true;
  }

  HWND Top;
};

#else

// Errors on our connection (an event sent to an editor window that has just
// gone) are the plug-in's doing or a race of its closing, never a reason to
// end the process as Xlib's default handler does. Installed before the
// plug-in's editor installs its own, which hands errors of other
// connections on to this one.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

// Owns both the connection and the window on it; the window is destroyed while the connection is
// still open.
class TX11HostWindow : public TEditorHostWindow {
 public:
  TX11HostWindow(Display* display, Window top) : Dpy(display), Top(top) {}
  ~TX11HostWindow() override {
    XDestroyWindow(Dpy, Top);
    XCloseDisplay(Dpy);
  }

  static std::unique_ptr<TEditorHostWindow> Make(int width, int height, std::string& why) {
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name) {
      why = "no display (DISPLAY is not set)";
      return nullptr;
    }
    // The plug-in's window thread and this one share libX11: threads on
    // before the first connection, as libX11 asks.
    XInitThreads();
    XSetErrorHandler(&IgnoreXError);
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
      why = std::string("the display ") + name + " cannot be opened";
      return nullptr;
    }
    const Window top = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, static_cast<unsigned>(width),
                                           static_cast<unsigned>(height), 0, 0, 0x808080);
    XStoreName(display, top, "talvara validate");
    XMapWindow(display, top);
    // Xlib buffers requests. The sync makes the server create the window before its id is handed
    // to a plug-in that uses another connection.
    XSync(display, False);
    return std::make_unique<TX11HostWindow>(display, top);
  }

  // An X11 window is an integer id, passed in the pointer's bits; it must not be dereferenced.
  void* Parent() const override { return reinterpret_cast<void*>(static_cast<uintptr_t>(Top)); }

  void Resize(int width, int height) override {
    XResizeWindow(Dpy, Top, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XSync(Dpy, False);
  }

  int EditorWindows() override { return static_cast<int>(Children().size()); }

  bool Press(int x, int y) override {
    // Presses a second apart, so none pairs with the one before as a double click.
    PressTime += 1000;
    return Button(ButtonPress, Button1, 0, x, y);
  }
  // A drag carries the time of the last press and the button 1 state, so a toolkit reads it as
  // movement within that press.
  bool Drag(int x, int y) override {
    TTarget t;
    if (!Target(x, y, t)) return false;
    XEvent e{};
    e.xmotion.type = MotionNotify;
    e.xmotion.display = Dpy;
    e.xmotion.window = t.Id;
    e.xmotion.root = DefaultRootWindow(Dpy);
    e.xmotion.time = PressTime;
    e.xmotion.x = t.X;
    e.xmotion.y = t.Y;
    e.xmotion.x_root = t.RootX;
    e.xmotion.y_root = t.RootY;
    e.xmotion.state = Button1Mask;
    e.xmotion.is_hint = NotifyNormal;
    e.xmotion.same_screen = True;
    return Send(t.Id, PointerMotionMask | ButtonMotionMask | Button1MotionMask, e);
  }
  bool Release(int x, int y) override { return Button(ButtonRelease, Button1, Button1Mask, x, y); }
  bool Wheel(int x, int y, int notches) override {
    // X11 reports a wheel notch as a press and release of button 4 (up) or 5 (down): -3 notches
    // send three pairs of button 5, each pair a second after the one before.
    const unsigned button = notches > 0 ? Button4 : Button5;
    for (int i = 0; i < (notches > 0 ? notches : -notches); ++i) {
      PressTime += 1000;
      if (!Button(ButtonPress, button, 0, x, y) || !Button(ButtonRelease, button, 0, x, y)) return false;
    }
    return true;
  }

  void Pump() override {
    // Events for the host window are read and dropped; unread, they would pile up in the
    // connection's queue.
    while (XPending(Dpy) > 0) {
      XEvent e;
      XNextEvent(Dpy, &e);
    }
  }

 private:
  // The list comes from Xlib and must be freed with XFree, so it is copied first. A failed query
  // gives an empty vector.
  std::vector<Window> Children() const {
    Window root = 0, parent = 0, *list = nullptr;
    unsigned n = 0;
    std::vector<Window> out;
    if (XQueryTree(Dpy, Top, &root, &parent, &list, &n) && list) out.assign(list, list + n);
    if (list) XFree(list);
    return out;
  }
  Window Editor() const {
    const std::vector<Window> c = Children();
    // XQueryTree lists children from bottom to top, so the last is the topmost.
    return c.empty() ? 0 : c.back();
  }

  // The window under a point of the editor's window, as the server would
  // pick it for a real pointer: the deepest mapped child there. Toolkits
  // that give their widgets windows of their own take the events there.
  struct TTarget {
    Window Id = 0;
    int X = 0, Y = 0, RootX = 0, RootY = 0;
  };
  bool Target(int x, int y, TTarget& t) const {
    const Window editor = Editor();
    if (!editor) return false;
    t = {editor, x, y, x, y};
    Window child = 0;
    XTranslateCoordinates(Dpy, editor, DefaultRootWindow(Dpy), x, y, &t.RootX, &t.RootY, &child);
    // The first call translates the point onto the same window merely to learn which mapped child
    // lies under it; the second gives the point in that child's coordinates. With a child at
    // 100,40, the point 130,50 becomes 30,10. The root coordinates stay, as the point itself does
    // not move. The limit bounds the descent.
    for (int depth = 0; depth < 32; ++depth) {
      int cx = 0, cy = 0;
      if (!XTranslateCoordinates(Dpy, t.Id, t.Id, t.X, t.Y, &cx, &cy, &child) || !child) break;
      int nx = 0, ny = 0;
      Window ignored = 0;
      if (!XTranslateCoordinates(Dpy, t.Id, child, t.X, t.Y, &nx, &ny, &ignored)) break;
      t.Id = child;
      t.X = nx;
      t.Y = ny;
    }
    return true;
  }

  // `state` is what was held just before the event, as X11 defines it: 0 for a press, Button1Mask
  // for the release of button 1.
  bool Button(int type, unsigned button, unsigned state, int x, int y) {
    TTarget t;
    if (!Target(x, y, t)) return false;
    XEvent e{};
    e.xbutton.type = type;
    e.xbutton.display = Dpy;
    e.xbutton.window = t.Id;
    e.xbutton.root = DefaultRootWindow(Dpy);
    e.xbutton.time = PressTime;
    e.xbutton.x = t.X;
    e.xbutton.y = t.Y;
    e.xbutton.x_root = t.RootX;
    e.xbutton.y_root = t.RootY;
    e.xbutton.state = state;
    e.xbutton.button = button;
    e.xbutton.same_screen = True;
    return Send(t.Id, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, e);
  }

  // Sent events go, as real ones would, to the first window from the target
  // upwards whose client selected them: in an editor, the plug-in's own
  // connection.
  bool Send(Window target, long mask, XEvent& e) {
    // A nonzero status says that the event could be encoded, not that a client took it. The sync
    // then waits until the server has processed the request.
    const Status sent = XSendEvent(Dpy, target, True, mask, &e);
    XSync(Dpy, False);
    return sent != 0;
  }

  Display* Dpy;
  Window Top;
  // A made-up clock in milliseconds, moved on by presses and wheel notches. It starts at 1 because
  // X11 reads 0 as CurrentTime.
  Time PressTime = 1;
};

#endif

}  // namespace

std::unique_ptr<TEditorHostWindow> TEditorHostWindow::Open(int width, int height, std::string& why) {
#ifdef _WIN32
  return TWin32HostWindow::Make(width, height, why);
#else
  return TX11HostWindow::Make(width, height, why);
#endif
}
