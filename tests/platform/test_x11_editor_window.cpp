// The X11 editor window on a real (virtual) X server: a host window of the
// test's own, a view that draws a pattern and records what reaches it, and the
// user's mouse and keys through XTest.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <X11/keysym.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/EditorWindow.h"
#include "support/XTestHost.h"
#include "support/Xvfb.h"

using namespace Platform;

namespace {

constexpr int ViewW = 320, ViewH = 200;
constexpr int Mark = 20;  // side of the square a left press paints

// A picture that differs from pixel to pixel, so a shifted or partial copy shows.
class TTestView : public IEditorView {
 public:
  TTestView() : Pixels(static_cast<size_t>(ViewW) * ViewH * 4) {
    for (int y = 0; y < ViewH; ++y)
      for (int x = 0; x < ViewW; ++x)
        Set(x, y, static_cast<uint8_t>(x * 3), static_cast<uint8_t>(y * 5), static_cast<uint8_t>(x ^ y));
  }

  int Width() const override { return ViewW; }
  int Height() const override { return ViewH; }
  void Attach(IEditorViewHost* host) override {
    Host = host;
    Log(host ? "attach" : "detach");
  }
  TPicture Picture() override { return {Pixels.data(), ViewW, ViewH, ViewW * 4}; }
  void MouseDown(const TMouseEvent& e) override {
    Log("down " + Button(e.Button) + " " + Pos(e.X, e.Y) + Mods(e.Modifiers) + (e.Clicks == 2 ? " double" : ""));
    if (e.Button != TMouseButton::Left) return;
    // As a knob does: the pointer hides while dragging and comes back where the press was.
    PressX = e.X;
    PressY = e.Y;
    Host->SetCursorHidden(true);
    for (int y = e.Y; y < e.Y + Mark && y < ViewH; ++y)
      for (int x = e.X; x < e.X + Mark && x < ViewW; ++x) Set(x, y, 255, 0, 0);
    Host->Repaint({e.X, e.Y, e.X + Mark, e.Y + Mark});
  }
  void MouseUp(const TMouseEvent& e) override {
    Log("up " + Button(e.Button) + " " + Pos(e.X, e.Y) + Mods(e.Modifiers));
    if (e.Button != TMouseButton::Left) return;
    Host->SetCursorHidden(false);
    Host->MoveCursorTo(PressX, PressY);
  }
  void MouseMove(unsigned modifiers, int x, int y) override { Log("move " + Pos(x, y) + Mods(modifiers)); }
  void Wheel(unsigned, int x, int y, int steps) override { Log("wheel " + std::to_string(steps) + " " + Pos(x, y)); }
  void Key(TKey key, const char* text, unsigned) override {
    Log(key == TKey::Character ? std::string("char ") + text : "key " + std::to_string(static_cast<int>(key)));
  }
  void CancelMouse() override {
    Log("cancel");
    if (Host) Host->SetCursorHidden(false);
  }
  void Idle() override {
    IdleCalls++;
    IdleThread = std::this_thread::get_id();
  }
  int PageCount() const override { return 1; }
  int Page() const override { return 0; }
  void SetPage(int) override {}

  // Changes a rectangle of the picture; Repaint tells the window, as the editor does.
  void Fill(const TRect& r, uint8_t red, uint8_t green, uint8_t blue, bool repaint) {
    std::lock_guard<std::recursive_mutex> g(WindowThreadLock());
    for (int y = r.Top; y < r.Bottom; ++y)
      for (int x = r.Left; x < r.Right; ++x) Set(x, y, red, green, blue);
    if (repaint && Host) Host->Repaint(r);
  }

  std::vector<uint8_t> Copy() {
    std::lock_guard<std::recursive_mutex> g(WindowThreadLock());
    return Pixels;
  }
  std::vector<std::string> Events() {
    std::lock_guard<std::mutex> g(Guard);
    return Seen;
  }
  bool Saw(const std::string& prefix) {
    for (const std::string& e : Events())
      if (e.rfind(prefix, 0) == 0) return true;
    return false;
  }
  std::thread::id EventThread() {
    std::lock_guard<std::mutex> g(Guard);
    return LastThread;
  }

  std::atomic<int> IdleCalls{0};
  std::atomic<std::thread::id> IdleThread{};

 private:
  void Set(int x, int y, uint8_t r, uint8_t g, uint8_t b) {
    uint8_t* p = &Pixels[(static_cast<size_t>(y) * ViewW + x) * 4];
    p[0] = r;
    p[1] = g;
    p[2] = b;
    p[3] = 255;
  }
  void Log(const std::string& what) {
    std::lock_guard<std::mutex> g(Guard);
    Seen.push_back(what);
    LastThread = std::this_thread::get_id();
  }
  static std::string Button(TMouseButton b) {
    return b == TMouseButton::Left ? "left" : b == TMouseButton::Right ? "right" : "middle";
  }
  static std::string Pos(int x, int y) { return std::to_string(x) + "," + std::to_string(y); }
  static std::string Mods(unsigned m) {
    return std::string(m & Modifiers::Shift ? " shift" : "") + (m & Modifiers::Ctrl ? " ctrl" : "");
  }

  std::vector<uint8_t> Pixels;
  IEditorViewHost* Host = nullptr;
  int PressX = 0, PressY = 0;
  std::mutex Guard;
  std::vector<std::string> Seen;
  std::thread::id LastThread;
};

void* AsParent(Window w) { return reinterpret_cast<void*>(static_cast<uintptr_t>(w)); }

// Whether the pointer's current image is fully transparent (the hidden cursor).
bool CursorIsBlank(Display* dpy) {
  XFixesCursorImage* c = XFixesGetCursorImage(dpy);
  if (!c) return false;
  bool blank = true;
  for (size_t i = 0; i < static_cast<size_t>(c->width) * c->height; ++i)
    if ((c->pixels[i] >> 24) != 0) blank = false;
  XFree(c);
  return blank;
}

int HostErrors = 0;
int CountHostError(Display*, XErrorEvent*) {
  ++HostErrors;
  return 0;
}

// How the host calls idle: never (the window's own thread does the work) or
// often, from a thread of the host's.
enum class TIdle { Never, Often };

class EditorWindowX11 : public ::testing::TestWithParam<TIdle> {
 protected:
  void SetUp() override {
    REQUIRE_XVFB();
    Host = std::make_unique<THostDisplay>(400, 300);
    ASSERT_TRUE(Host->Ok());
  }
  void TearDown() override { StopIdling(); }

  void Open() {
    Window = OpenEditorWindow(AsParent(Host->Top), View);
    ASSERT_TRUE(Window);
    if (GetParam() == TIdle::Often) {
      Idling = true;
      IdleThread = std::thread([this] {
        HostThread = std::this_thread::get_id();
        while (Idling) {
          Window->Idle();
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
      });
    }
    Child = static_cast<::Window>(Window->Handle());
    ASSERT_TRUE(WaitFor([&] { return Shows(View.Copy()); })) << "the window never showed the picture";
  }
  void StopIdling() {
    Idling = false;
    if (IdleThread.joinable()) IdleThread.join();
  }
  bool Shows(const std::vector<uint8_t>& picture) {
    return DifferingPixels(Host->Grab(Child, ViewW, ViewH), picture) == 0;
  }

  TTestView View;
  std::unique_ptr<THostDisplay> Host;
  std::unique_ptr<TEditorWindow> Window;
  ::Window Child = 0;
  std::atomic<bool> Idling{false};
  std::thread IdleThread;
  std::thread::id HostThread;
};

TEST_P(EditorWindowX11, ChildOfTheHostWindowShowingThePicture) {
  Open();
  const std::vector<::Window> children = Host->Children(Host->Top);
  ASSERT_EQ(children.size(), 1u);
  EXPECT_EQ(children[0], Child);
  XWindowAttributes a{};
  XGetWindowAttributes(Host->Dpy, Child, &a);
  EXPECT_EQ(a.width, ViewW);
  EXPECT_EQ(a.height, ViewH);
  EXPECT_EQ(a.map_state, IsViewable);
  EXPECT_TRUE(View.Saw("attach"));
  // Idle work runs on the host's thread while it idles, else on the window's own.
  ASSERT_TRUE(WaitFor([&] { return View.IdleCalls > 2; }));
  if (GetParam() == TIdle::Often) {
    EXPECT_EQ(View.IdleThread.load(), HostThread);
  } else {
    EXPECT_NE(View.IdleThread.load(), std::this_thread::get_id());
  }
}

TEST_P(EditorWindowX11, CopiesOnlyWhatTheViewRepaints) {
  Open();
  const std::vector<uint8_t> before = View.Copy();
  // Changed without a repaint request: the window keeps the old picture there.
  View.Fill({0, 0, 40, 40}, 0, 255, 0, false);
  // And a second change that is announced.
  View.Fill({100, 50, 160, 90}, 0, 0, 255, true);
  std::vector<uint8_t> expected = before;
  for (int y = 50; y < 90; ++y)
    for (int x = 100; x < 160; ++x) {
      uint8_t* p = &expected[(static_cast<size_t>(y) * ViewW + x) * 4];
      p[0] = 0, p[1] = 0, p[2] = 255;
    }
  EXPECT_TRUE(WaitFor([&] { return Shows(expected); })) << "the announced rectangle was not copied alone";
  // Expose: foreign drawing over the window, then the window hidden and shown
  // again; the server asks for the picture and gets all of it.
  GC gc = XCreateGC(Host->Dpy, Child, 0, nullptr);
  XSetForeground(Host->Dpy, gc, 0);
  XFillRectangle(Host->Dpy, Child, gc, 0, 0, ViewW, ViewH);
  XFreeGC(Host->Dpy, gc);
  XUnmapWindow(Host->Dpy, Host->Top);
  XMapWindow(Host->Dpy, Host->Top);
  XSync(Host->Dpy, False);
  EXPECT_TRUE(WaitFor([&] { return Shows(View.Copy()); })) << "an expose did not bring the whole picture back";
}

TEST_P(EditorWindowX11, ForwardsMouseWheelAndKeys) {
  Open();
  Host->MoveTo(Child, 30, 40);
  Host->Button(1, true);
  ASSERT_TRUE(WaitFor([&] { return View.Saw("down left 30,40"); }));
  // The press painted its mark, and only the repainted part changed.
  EXPECT_TRUE(WaitFor([&] { return Shows(View.Copy()); }));
  EXPECT_TRUE(WaitFor([&] { return CursorIsBlank(Host->Dpy); })) << "the pointer shows while dragging";
  Host->MoveTo(Child, 60, 90);
  EXPECT_TRUE(WaitFor([&] { return View.Saw("move 60,90"); }));
  Host->Button(1, false);
  ASSERT_TRUE(WaitFor([&] { return View.Saw("up left 60,90"); }));
  EXPECT_TRUE(WaitFor([&] { return !CursorIsBlank(Host->Dpy); })) << "the pointer stays hidden after the release";
  int x = 0, y = 0;
  EXPECT_TRUE(WaitFor([&] {
    Host->Pointer(Child, x, y);
    return x == 30 && y == 40;
  })) << "the pointer is at "
      << x << "," << y << ", not back where the drag began";

  // Shift with a drag; the right and middle buttons; the wheel both ways.
  Host->MoveTo(Child, 100, 100);
  Host->Key(XK_Shift_L, true);
  Host->Button(1, true);
  Host->MoveTo(Child, 101, 120);
  Host->Button(1, false);
  Host->Key(XK_Shift_L, false);
  // The release puts the pointer back at the press; the next move comes after that.
  ASSERT_TRUE(WaitFor([&] {
    Host->Pointer(Child, x, y);
    return x == 100 && y == 100;
  }));
  Host->MoveTo(Child, 200, 150);
  Host->Click(3);
  Host->Click(2);
  Host->Click(4);
  Host->Click(5);
  for (const char* e : {"down left 100,100 shift", "move 101,120 shift", "up left 101,120 shift", "down right 200,150",
                        "up right 200,150", "down middle 200,150", "wheel 1 200,150", "wheel -1 200,150"}) {
    EXPECT_TRUE(WaitFor([&] { return View.Saw(e); })) << e << "\n" << ::testing::PrintToString(View.Events());
  }
  // Nothing out of order: the shift drag's move came before its release.
  const std::vector<std::string> events = View.Events();
  const auto at = [&](const std::string& e) { return std::find(events.begin(), events.end(), e) - events.begin(); };
  EXPECT_LT(at("move 101,120 shift"), at("up left 101,120 shift"));

  // Two quick presses make a double-click.
  Host->MoveTo(Child, 250, 20);
  Host->Click(1);
  Host->Click(1);
  EXPECT_TRUE(WaitFor([&] { return View.Saw("down left 250,20 double"); }));

  // Keys reach the clicked editor: characters as text, the rest by name.
  Host->Type(XK_a);
  Host->Key(XK_Shift_L, true);
  Host->Type(XK_b);
  Host->Key(XK_Shift_L, false);
  Host->Type(XK_Return);
  Host->Type(XK_BackSpace);
  for (const std::string& e :
       {std::string("char a"), std::string("char B"), "key " + std::to_string(static_cast<int>(TKey::Enter)),
        "key " + std::to_string(static_cast<int>(TKey::Backspace))}) {
    EXPECT_TRUE(WaitFor([&] { return View.Saw(e); })) << e;
  }
  // Events run on the host's thread while it idles, else on the window's own.
  if (GetParam() == TIdle::Often) {
    EXPECT_EQ(View.EventThread(), HostThread);
  }
}

TEST_P(EditorWindowX11, ClosingDuringADragCancelsIt) {
  Open();
  Host->MoveTo(Child, 50, 50);
  Host->Button(1, true);
  ASSERT_TRUE(WaitFor([&] { return View.Saw("down left 50,50"); }));
  StopIdling();
  Window.reset();
  const std::vector<std::string> events = View.Events();
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events[events.size() - 2], "cancel");
  EXPECT_EQ(events.back(), "detach");
  EXPECT_TRUE(Host->Children(Host->Top).empty());
  // The release after the close reaches nobody.
  Host->Button(1, false);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(View.Events().size(), events.size());
  EXPECT_FALSE(CursorIsBlank(Host->Dpy));
}

TEST_P(EditorWindowX11, HostDestroyingItsWindowLeavesAHarmlessWindow) {
  Open();
  XDestroyWindow(Host->Dpy, Host->Top);
  Host->Top = 0;
  XSync(Host->Dpy, False);
  ASSERT_TRUE(WaitFor([&] {
    if (GetParam() == TIdle::Never) Window->Idle();
    return !Window->Alive();
  }));
  const size_t seen = View.Events().size();
  View.Fill({0, 0, 10, 10}, 1, 2, 3, true);
  Window->Idle();
  StopIdling();
  Window.reset();
  // Only the close reaches the view: cancel and detach.
  EXPECT_LE(View.Events().size(), seen + 2);
}

INSTANTIATE_TEST_SUITE_P(Idle, EditorWindowX11, ::testing::Values(TIdle::Never, TIdle::Often),
                         [](const auto& info) { return info.param == TIdle::Never ? "Never" : "Often"; });

TEST(EditorWindowX11Input, RefusesMissingAndForeignParents) {
  REQUIRE_XVFB();
  THostDisplay host(100, 100);
  ASSERT_TRUE(host.Ok());
  // The host's own error handler stays in charge of the host's connection.
  XSetErrorHandler(&CountHostError);
  TTestView view;
  EXPECT_FALSE(OpenEditorWindow(nullptr, view));
  // A window that existed once, and an id nobody gave out.
  ::Window gone = XCreateSimpleWindow(host.Dpy, host.Top, 0, 0, 10, 10, 0, 0, 0);
  XDestroyWindow(host.Dpy, gone);
  XSync(host.Dpy, False);
  for (::Window id : {gone, static_cast<::Window>(0x1FFFFFFF)})
    EXPECT_FALSE(OpenEditorWindow(AsParent(id), view)) << id;
  EXPECT_TRUE(view.Events().empty()) << "a refused window touched the view";
  EXPECT_TRUE(host.Children(host.Top).empty());
  EXPECT_EQ(XSetErrorHandler(&CountHostError), &CountHostError);

  // With an editor open, the host's errors still reach the host's handler.
  auto window = OpenEditorWindow(AsParent(host.Top), view);
  ASSERT_TRUE(window);
  HostErrors = 0;
  XMapWindow(host.Dpy, 0x1FFFFFFF);
  XSync(host.Dpy, False);
  EXPECT_EQ(HostErrors, 1);
  window.reset();
  EXPECT_EQ(XSetErrorHandler(nullptr), &CountHostError) << "closing left another error handler installed";
}

}  // namespace
