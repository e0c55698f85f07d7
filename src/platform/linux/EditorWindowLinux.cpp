// The editor window on Linux: an X11 child window of the window id the host
// hands over, on a display connection of our own, so nothing here touches the
// host's Xlib state.
//
// Hosts call the idle entry at very different rates, some never while the
// window sits still. So each window has a small thread that watches its
// connection: while the host calls idle, the host's thread does the work in
// that call (events, postbacks, copying), and the thread only sleeps; when the
// idle calls stop, the thread does the same work itself. Both run under the
// window-thread lock, so the editor never sees two threads at once.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include "host/FpuGuard.h"
#include "platform/EditorWindow.h"
#include "plugin/PostbackMsg1.h"

namespace Platform {
namespace {

using TClock = std::chrono::steady_clock;

// How long after the host's last idle call the window thread takes over.
constexpr auto HostIdleValid = std::chrono::milliseconds(100);
// How often the window thread looks at postbacks and the view's idle work.
constexpr int PollMs = 10;
// Two presses at most this far apart in time and place make a double-click.
constexpr Time DoubleClickMs = 400;
constexpr int DoubleClickPixels = 4;
// More dirty rectangles than this are copied as their bounding box.
constexpr size_t MaxDirtyRects = 16;

// --- X errors ----------------------------------------------------------------
// Xlib has one error handler per process, and the default one ends the process.
// While an editor exists, ours records the errors of our own connections (a
// parent id that names no window, a window the host destroyed under us) and
// hands every other connection's errors to the handler that was there before.

struct TErrorTrap {
  std::mutex Guard;
  std::vector<std::pair<Display*, int>> Displays;  // our connections, last error code
  XErrorHandler Previous = nullptr;
};

TErrorTrap& Trap() {
  static TErrorTrap trap;
  return trap;
}

int OnXError(Display* display, XErrorEvent* error) {
  XErrorHandler previous;
  {
    std::lock_guard<std::mutex> g(Trap().Guard);
    for (auto& d : Trap().Displays)
      if (d.first == display) {
        d.second = error->error_code;
        return 0;
      }
    previous = Trap().Previous;
  }
  return previous && previous != &OnXError ? previous(display, error) : 0;
}

void TrapErrorsOf(Display* display) {
  std::lock_guard<std::mutex> g(Trap().Guard);
  if (Trap().Displays.empty()) Trap().Previous = XSetErrorHandler(&OnXError);
  Trap().Displays.emplace_back(display, Success);
}

void ReleaseErrorsOf(Display* display) {
  std::lock_guard<std::mutex> g(Trap().Guard);
  auto& list = Trap().Displays;
  list.erase(std::remove_if(list.begin(), list.end(), [&](const auto& d) { return d.first == display; }), list.end());
  if (!list.empty()) return;
  // Only undo our own installation: a handler set after ours stays, since
  // putting the earlier one back would drop it.
  const XErrorHandler current = XSetErrorHandler(Trap().Previous);
  if (current != &OnXError) XSetErrorHandler(current);
}

// Answers the last error on the connection since the previous call and clears it.
int TakeError(Display* display) {
  std::lock_guard<std::mutex> g(Trap().Guard);
  for (auto& d : Trap().Displays)
    if (d.first == display) return std::exchange(d.second, Success);
  return Success;
}

// --- pixels --------------------------------------------------------------------

struct TChannel {
  int Shift = 0;  // of the channel's lowest bit in the pixel
  int Bits = 0;
};

TChannel ChannelOf(unsigned long mask) {
  TChannel c;
  if (!mask) return c;
  while (!(mask & 1)) {
    mask >>= 1;
    ++c.Shift;
  }
  while (mask & 1) {
    mask >>= 1;
    ++c.Bits;
  }
  return c;
}

unsigned long Place(uint8_t value, const TChannel& c) {
  if (c.Bits <= 0) return 0;
  const unsigned long v = c.Bits >= 8 ? static_cast<unsigned long>(value) << (c.Bits - 8) : value >> (8 - c.Bits);
  return v << c.Shift;
}

struct TRegion {
  std::vector<TRect> Rects;

  void Add(TRect r, int width, int height) {
    r.Left = std::max(r.Left, 0);
    r.Top = std::max(r.Top, 0);
    r.Right = std::min(r.Right, width);
    r.Bottom = std::min(r.Bottom, height);
    if (r.Empty()) return;
    for (const TRect& o : Rects)
      if (o.Left <= r.Left && o.Top <= r.Top && o.Right >= r.Right && o.Bottom >= r.Bottom) return;
    Rects.push_back(r);
    if (Rects.size() <= MaxDirtyRects) return;
    TRect all = Rects.front();
    for (const TRect& o : Rects) {
      all.Left = std::min(all.Left, o.Left);
      all.Top = std::min(all.Top, o.Top);
      all.Right = std::max(all.Right, o.Right);
      all.Bottom = std::max(all.Bottom, o.Bottom);
    }
    Rects.assign(1, all);
  }
};

// --- the window ------------------------------------------------------------------

// Everything one window owns. The window thread holds a reference too, so a
// close that arrives on that very thread (from inside an event) can leave the
// clean-up to the thread's end instead of waiting for itself.
class TX11Editor : public IEditorViewHost {
 public:
  ~TX11Editor() override { Release(); }

  bool Open(Window parent, IEditorView& view) {
    static std::once_flag threads;
    // Our connection is used by the window thread and by the host's idle
    // calls. libX11 1.8 and later make every connection thread-safe anyway.
    std::call_once(threads, [] { XInitThreads(); });
    Dpy = XOpenDisplay(nullptr);
    if (!Dpy) return false;
    TrapErrorsOf(Dpy);
    Trapped = true;

    // The id comes from the host: look at it before anything is made with it.
    XWindowAttributes parentInfo{};
    const Status ok = XGetWindowAttributes(Dpy, parent, &parentInfo);
    XSync(Dpy, False);
    if (!ok || TakeError(Dpy) != Success) return false;
    if (!parentInfo.visual || parentInfo.visual->c_class != TrueColor) return false;
    VisualInfo = parentInfo.visual;
    Depth = parentInfo.depth;

    View = &view;
    Width = std::max(1, view.Width());
    Height = std::max(1, view.Height());
    XSetWindowAttributes attributes{};
    // No background: the picture covers the whole window, so the server never
    // clears it before an expose (no flicker).
    attributes.background_pixmap = None;
    attributes.border_pixel = 0;
    attributes.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask |
                            KeyReleaseMask | StructureNotifyMask;
    Win = XCreateWindow(Dpy, parent, 0, 0, static_cast<unsigned>(Width), static_cast<unsigned>(Height), 0, Depth,
                        InputOutput, VisualInfo, CWBackPixmap | CWBorderPixel | CWEventMask, &attributes);
    XSync(Dpy, False);
    if (!Win || TakeError(Dpy) != Success) {
      Win = 0;
      return false;
    }
    Gc = XCreateGC(Dpy, Win, 0, nullptr);
    if (!CreateImage()) return false;
    CreateBlankCursor();

    XMapWindow(Dpy, Win);
    XSync(Dpy, False);
    if (TakeError(Dpy) != Success) return false;
    Dirty.Add({0, 0, Width, Height}, Width, Height);
    View->Attach(this);
    Attached = true;
    if (pipe2(Wake, O_NONBLOCK | O_CLOEXEC) != 0) {
      Wake[0] = Wake[1] = -1;
    }
    return true;
  }

  void Start(const std::shared_ptr<TX11Editor>& self) {
    Thread = std::thread([self] { self->Run(); });
  }

  // The window's destruction from the owner's side.
  void Close() {
    {
      std::lock_guard<std::recursive_mutex> g(WindowThreadLock());
      Stop = true;
      Detach();
    }
    if (Wake[1] >= 0) {
      const char c = 0;
      [[maybe_unused]] const ssize_t n = write(Wake[1], &c, 1);
    }
    if (Thread.joinable()) {
      if (Thread.get_id() == std::this_thread::get_id())
        Thread.detach();  // the last reference, the thread's own, cleans up when it ends
      else
        Thread.join();
    }
  }

  void HostIdle() {
    LastHostIdle.store(TClock::now().time_since_epoch().count(), std::memory_order_relaxed);
    std::lock_guard<std::recursive_mutex> g(WindowThreadLock());
    Pump();
  }

  uintptr_t Id() const { return Win; }
  bool Alive() const { return !Gone.load(); }

  // IEditorViewHost: only ever called on the window thread, inside Pump or an editor call.
  void Repaint(const TRect& area) override {
    Dirty.Add(area, Width, Height);
    // Outside a pump (a call of the host's) the thread copies it within one poll.
    if (!Pumping) Poke();
  }

  void SetCursorHidden(bool hidden) override {
    if (hidden == CursorHidden || Gone) return;
    CursorHidden = hidden;
    if (hidden)
      XDefineCursor(Dpy, Win, Blank);
    else
      XUndefineCursor(Dpy, Win);
    XFlush(Dpy);
  }

  void MoveCursorTo(int x, int y) override {
    if (Gone) return;
    XWarpPointer(Dpy, None, Win, 0, 0, 0, 0, x, y);
    XFlush(Dpy);
  }

 private:
  bool HostIsIdling() const {
    const auto last = TClock::time_point(TClock::duration(LastHostIdle.load(std::memory_order_relaxed)));
    return TClock::now() - last < HostIdleValid;
  }

  void Run() {
    TFpuGuard fpu;
    const int xfd = ConnectionNumber(Dpy);
    while (!Stop) {
      pollfd fds[2] = {{Wake[0], POLLIN, 0}, {xfd, POLLIN, 0}};
      // While the host idles, its own calls do the work: watch only our wake-up.
      const int count = HostIsIdling() ? 1 : 2;
      poll(fds, count, PollMs);
      if (Wake[0] >= 0) {
        char buffer[64];
        while (read(Wake[0], buffer, sizeof buffer) > 0) {
        }
      }
      if (Stop) break;
      if (HostIsIdling()) continue;
      std::lock_guard<std::recursive_mutex> g(WindowThreadLock());
      Pump();
    }
  }

  void Poke() {
    if (Wake[1] < 0) return;
    const char c = 1;
    [[maybe_unused]] const ssize_t n = write(Wake[1], &c, 1);
  }

  // The window thread's work; the caller holds WindowThreadLock.
  void Pump() {
    if (Stop || !Dpy) return;
    Pumping = true;
    try {
      Postbacks::Drain();
      while (!Stop && XPending(Dpy) > 0) {
        XEvent event;
        XNextEvent(Dpy, &event);
        Handle(event);
      }
      if (!Stop && Attached && !Gone) View->Idle();
      if (!Stop) Flush();
    } catch (...) {
      // An exception from the editor must not end the thread or reach the host.
    }
    Pumping = false;
  }

  static unsigned ModifiersOf(unsigned state) {
    unsigned m = 0;
    if (state & ShiftMask) m |= Modifiers::Shift;
    if (state & ControlMask) m |= Modifiers::Ctrl;
    if (state & Mod1Mask) m |= Modifiers::Alt;
    return m;
  }

  void Handle(XEvent& event) {
    if (event.xany.window != Win) return;
    if (event.type == DestroyNotify) {
      // The host destroyed its window and ours with it.
      Gone = true;
      if (Attached) View->CancelMouse();
      return;
    }
    if (Gone || !Attached) return;
    switch (event.type) {
      case Expose:
        Dirty.Add({event.xexpose.x, event.xexpose.y, event.xexpose.x + event.xexpose.width,
                   event.xexpose.y + event.xexpose.height},
                  Width, Height);
        break;
      case ButtonPress: {
        const XButtonEvent& b = event.xbutton;
        const unsigned mods = ModifiersOf(b.state);
        if (b.button == Button4 || b.button == Button5) {
          View->Wheel(mods, b.x, b.y, b.button == Button4 ? 1 : -1);
          break;
        }
        if (b.button < Button1 || b.button > Button3) break;
        // Keys go to the editor once it is clicked (its fields and dialogs take typing).
        XSetInputFocus(Dpy, Win, RevertToParent, b.time);
        TMouseEvent m{ButtonOf(b.button), mods, b.x, b.y, 1};
        if (b.button == LastPressButton && b.time - LastPressTime <= DoubleClickMs &&
            std::abs(b.x - LastPressX) <= DoubleClickPixels && std::abs(b.y - LastPressY) <= DoubleClickPixels) {
          m.Clicks = 2;
          LastPressButton = 0;  // a third press starts over
        } else {
          LastPressButton = b.button;
        }
        LastPressTime = b.time;
        LastPressX = b.x;
        LastPressY = b.y;
        View->MouseDown(m);
        break;
      }
      case ButtonRelease: {
        const XButtonEvent& b = event.xbutton;
        if (b.button < Button1 || b.button > Button3) break;
        View->MouseUp({ButtonOf(b.button), ModifiersOf(b.state), b.x, b.y, 1});
        break;
      }
      case MotionNotify: {
        // Only the latest position of a burst matters; a burst ends at the
        // first other event, so a press or release keeps its place in the order.
        XEvent next;
        while (XEventsQueued(Dpy, QueuedAlready) > 0) {
          XPeekEvent(Dpy, &next);
          if (next.type != MotionNotify || next.xany.window != Win) break;
          XNextEvent(Dpy, &event);
        }
        View->MouseMove(ModifiersOf(event.xmotion.state), event.xmotion.x, event.xmotion.y);
        break;
      }
      case KeyPress:
        HandleKey(event.xkey);
        break;
      default:
        break;
    }
  }

  static TMouseButton ButtonOf(unsigned button) {
    return button == Button2 ? TMouseButton::Middle : button == Button3 ? TMouseButton::Right : TMouseButton::Left;
  }

  void HandleKey(XKeyEvent& key) {
    char text[16] = {};
    KeySym sym = NoSymbol;
    const int n = XLookupString(&key, text, sizeof text - 1, &sym, nullptr);
    const unsigned mods = ModifiersOf(key.state);
    // clang-format off
    static const std::pair<KeySym, TKey> named[] = {
        {XK_Return, TKey::Enter},        {XK_KP_Enter, TKey::Enter}, {XK_Escape, TKey::Escape},
        {XK_BackSpace, TKey::Backspace}, {XK_Delete, TKey::Delete},  {XK_KP_Delete, TKey::Delete},
        {XK_Tab, TKey::Tab},             {XK_Left, TKey::Left},      {XK_Right, TKey::Right},
        {XK_Up, TKey::Up},               {XK_Down, TKey::Down},      {XK_Home, TKey::Home},
        {XK_End, TKey::End}};
    // clang-format on
    for (const auto& [s, k] : named)
      if (s == sym) {
        View->Key(k, "", mods);
        return;
      }
    // XLookupString answers Latin-1; the view takes UTF-8.
    if (n == 1 && static_cast<unsigned char>(text[0]) >= 0x20 && static_cast<unsigned char>(text[0]) != 0x7F) {
      const auto c = static_cast<unsigned char>(text[0]);
      char utf8[3] = {};
      if (c < 0x80) {
        utf8[0] = static_cast<char>(c);
      } else {
        utf8[0] = static_cast<char>(0xC0 | (c >> 6));
        utf8[1] = static_cast<char>(0x80 | (c & 0x3F));
      }
      View->Key(TKey::Character, utf8, mods);
    }
  }

  bool CreateImage() {
    int formats = 0;
    XPixmapFormatValues* list = XListPixmapFormats(Dpy, &formats);
    for (int i = 0; i < formats; ++i)
      if (list[i].depth == Depth) BitsPerPixel = list[i].bits_per_pixel;
    if (list) XFree(list);
    Red = ChannelOf(VisualInfo->red_mask);
    Green = ChannelOf(VisualInfo->green_mask);
    Blue = ChannelOf(VisualInfo->blue_mask);

    // Shared memory spares the copy through the socket; it fails on a remote
    // display (the attach is refused), and then the plain image serves.
    if (XShmQueryExtension(Dpy)) {
      Image = XShmCreateImage(Dpy, VisualInfo, static_cast<unsigned>(Depth), ZPixmap, nullptr, &Shm,
                              static_cast<unsigned>(Width), static_cast<unsigned>(Height));
      if (Image) {
        Shm.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(Image->bytes_per_line) * Height, IPC_CREAT | 0600);
        if (Shm.shmid >= 0) {
          Shm.shmaddr = Image->data = static_cast<char*>(shmat(Shm.shmid, nullptr, 0));
          if (Shm.shmaddr == reinterpret_cast<char*>(-1)) Shm.shmaddr = Image->data = nullptr;
        }
        if (Shm.shmaddr) {
          Shm.readOnly = False;
          XShmAttach(Dpy, &Shm);
          XSync(Dpy, False);
          // Marked for removal now, so the segment goes away with the last detach whatever happens.
          shmctl(Shm.shmid, IPC_RMID, nullptr);
          UsingShm = TakeError(Dpy) == Success;
          if (!UsingShm) {
            shmdt(Shm.shmaddr);
            Shm.shmaddr = nullptr;
          }
        } else if (Shm.shmid >= 0) {
          shmctl(Shm.shmid, IPC_RMID, nullptr);
        }
        if (!UsingShm) {
          Image->data = nullptr;
          XDestroyImage(Image);
          Image = nullptr;
        }
      }
    }
    if (!Image) {
      Image = XCreateImage(Dpy, VisualInfo, static_cast<unsigned>(Depth), ZPixmap, 0, nullptr,
                           static_cast<unsigned>(Width), static_cast<unsigned>(Height), 32, 0);
      if (!Image) return false;
      Image->data = static_cast<char*>(std::calloc(static_cast<size_t>(Image->bytes_per_line) * Height, 1));
      if (!Image->data) return false;
    }
    return true;
  }

  void CreateBlankCursor() {
    static const char empty[1] = {0};
    const Pixmap bits = XCreateBitmapFromData(Dpy, Win, empty, 1, 1);
    XColor black{};
    Blank = XCreatePixmapCursor(Dpy, bits, bits, &black, &black, 0, 0);
    XFreePixmap(Dpy, bits);
  }

  // Converts one rectangle of the picture into the image.
  void Convert(const TPicture& p, const TRect& r) {
    const bool fast = Image->bits_per_pixel == 32 && Image->byte_order == LSBFirst;
    for (int y = r.Top; y < r.Bottom && y < p.Height; ++y) {
      const uint8_t* src = p.Rgba + static_cast<size_t>(y) * p.Stride + static_cast<size_t>(r.Left) * 4;
      auto* row = reinterpret_cast<uint32_t*>(Image->data + static_cast<size_t>(y) * Image->bytes_per_line);
      for (int x = r.Left; x < r.Right && x < p.Width; ++x, src += 4) {
        const unsigned long pixel = Place(src[0], Red) | Place(src[1], Green) | Place(src[2], Blue);
        if (fast)
          row[x] = static_cast<uint32_t>(pixel);
        else
          XPutPixel(Image, x, y, pixel);
      }
    }
  }

  void Flush() {
    if (Dirty.Rects.empty() || Gone || !Attached) return;
    const TPicture p = View->Picture();
    if (!p.Rgba) return;
    std::vector<TRect> rects;
    rects.swap(Dirty.Rects);
    for (const TRect& r : rects) {
      Convert(p, r);
      const int w = r.Right - r.Left, h = r.Bottom - r.Top;
      if (UsingShm)
        XShmPutImage(Dpy, Win, Gc, Image, r.Left, r.Top, r.Left, r.Top, static_cast<unsigned>(w),
                     static_cast<unsigned>(h), False);
      else
        XPutImage(Dpy, Win, Gc, Image, r.Left, r.Top, r.Left, r.Top, static_cast<unsigned>(w),
                  static_cast<unsigned>(h));
    }
    // The server reads shared memory when it gets round to the request: wait,
    // so the next conversion cannot write into a copy still in progress.
    XSync(Dpy, False);
    if (TakeError(Dpy) == BadWindow) Gone = true;
  }

  void Detach() {
    if (!Attached) return;
    // A drag or a press in progress ends here, so no control stays captured.
    View->CancelMouse();
    View->Attach(nullptr);
    Attached = false;
  }

  void Release() {
    if (Dpy) {
      if (Image) {
        if (UsingShm) {
          XShmDetach(Dpy, &Shm);
          XSync(Dpy, False);
          shmdt(Shm.shmaddr);
          Image->data = nullptr;
        }
        XDestroyImage(Image);  // frees the plain image's data too
        Image = nullptr;
      }
      if (Blank) XFreeCursor(Dpy, Blank);
      if (Gc) XFreeGC(Dpy, Gc);
      if (Win && !Gone) {
        XUnmapWindow(Dpy, Win);
        XDestroyWindow(Dpy, Win);
      }
      XSync(Dpy, False);
      if (Trapped) ReleaseErrorsOf(Dpy);
      XCloseDisplay(Dpy);
      Dpy = nullptr;
    }
    for (int& fd : Wake)
      if (fd >= 0) {
        close(fd);
        fd = -1;
      }
  }

  Display* Dpy = nullptr;
  bool Trapped = false;
  Window Win = 0;
  Visual* VisualInfo = nullptr;
  int Depth = 0;
  int BitsPerPixel = 32;
  TChannel Red, Green, Blue;
  GC Gc = nullptr;
  XImage* Image = nullptr;
  XShmSegmentInfo Shm{};
  bool UsingShm = false;
  Cursor Blank = 0;
  bool CursorHidden = false;

  IEditorView* View = nullptr;
  bool Attached = false;
  int Width = 0, Height = 0;
  TRegion Dirty;
  bool Pumping = false;

  unsigned LastPressButton = 0;
  Time LastPressTime = 0;
  int LastPressX = 0, LastPressY = 0;

  std::thread Thread;
  std::atomic<bool> Stop{false};
  std::atomic<bool> Gone{false};
  std::atomic<TClock::rep> LastHostIdle{0};
  int Wake[2] = {-1, -1};
};

class TX11EditorWindow : public TEditorWindow {
 public:
  explicit TX11EditorWindow(std::shared_ptr<TX11Editor> editor) : Editor(std::move(editor)) {}
  ~TX11EditorWindow() override { Editor->Close(); }
  void Idle() override { Editor->HostIdle(); }
  uintptr_t Handle() const override { return Editor->Id(); }
  bool Alive() const override { return Editor->Alive(); }

 private:
  std::shared_ptr<TX11Editor> Editor;
};

}  // namespace

std::unique_ptr<TEditorWindow> OpenEditorWindow(void* parent, IEditorView& view) {
  const auto id = static_cast<Window>(reinterpret_cast<uintptr_t>(parent));
  if (!id) return nullptr;
  auto editor = std::make_shared<TX11Editor>();
  {
    std::lock_guard<std::recursive_mutex> g(WindowThreadLock());
    if (!editor->Open(id, view)) {
      editor->Close();
      return nullptr;
    }
  }
  editor->Start(editor);
  return std::make_unique<TX11EditorWindow>(std::move(editor));
}

}  // namespace Platform
