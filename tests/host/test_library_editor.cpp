// The instrument's editor in a real (virtual) X window, driven as a host drives
// it: effEditOpen with the id of a top-level window of the host's own, the
// user's mouse through XTest, and the window's pixels read back and compared
// with the picture the library hands out without a display.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include <X11/keysym.h>
#include "VstHost.h"
#include "support/XTestHost.h"
#include "support/Xvfb.h"

namespace {

constexpr const char* kLibrary = TALVARA_PLUGIN_PATH;
constexpr int EditorW = 774, EditorH = 414;

void* AsParent(Window w) { return reinterpret_cast<void*>(static_cast<uintptr_t>(w)); }

// The headless picture of the page the editor shows, and that page.
std::vector<uint8_t> Picture(TVstHost& host, int& page) {
  TalvaraEditorPicture record{};
  record.Magic = kTalvaraPictureMagic;
  std::vector<uint8_t> pixels(static_cast<size_t>(EditorW) * EditorH * 4);
  record.Pixels = pixels.data();
  record.Capacity = static_cast<int32_t>(pixels.size());
  EXPECT_EQ(host.Dispatch(effVendorSpecific, kTalvaraPictureIndex, -1, &record), 1);
  EXPECT_EQ(record.Width, EditorW);
  EXPECT_EQ(record.Height, EditorH);
  page = record.Page;
  return pixels;
}

class EditorWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_XVFB();
    X = std::make_unique<THostDisplay>(EditorW + 20, EditorH + 20);
    ASSERT_TRUE(X->Ok());
    Host = std::make_unique<TVstHost>(kLibrary);
    Host->Start(44100, 512);
  }
  void TearDown() override {
    if (Host) Host->Close();
  }

  // The editor's window inside the host window, or 0.
  Window EditorChild() {
    const std::vector<Window> c = X->Children(X->Top);
    return c.size() == 1 ? c[0] : 0;
  }
  bool WindowShows(const std::vector<uint8_t>& picture) {
    const Window child = EditorChild();
    return child && DifferingPixels(X->Grab(child, EditorW, EditorH), picture) == 0;
  }

  std::unique_ptr<THostDisplay> X;
  std::unique_ptr<TVstHost> Host;
};

TEST_F(EditorWindow, RefusesBadParentsAndCreatesNothing) {
  EXPECT_EQ(Host->Dispatch(effEditClose), 0) << "closed an editor that was never open";
  EXPECT_EQ(Host->Dispatch(effEditOpen, 0, 0, nullptr), 0);
  const Window gone = XCreateSimpleWindow(X->Dpy, X->Top, 0, 0, 10, 10, 0, 0, 0);
  XDestroyWindow(X->Dpy, gone);
  XSync(X->Dpy, False);
  EXPECT_EQ(Host->Dispatch(effEditOpen, 0, 0, AsParent(gone)), 0);
  EXPECT_EQ(Host->Dispatch(effEditOpen, 0, 0, AsParent(0x1FFFFFFF)), 0);
  EXPECT_TRUE(X->Children(X->Top).empty());
  EXPECT_EQ(Host->Dispatch(effEditClose), 0);
  // The process is still here and the editor opens fine afterwards.
  EXPECT_EQ(Host->Dispatch(effEditOpen, 0, 0, AsParent(X->Top)), 1);
  EXPECT_EQ(Host->Dispatch(effEditClose), 1);
}

TEST_F(EditorWindow, ShowsTheHeadlessPictureAndSurvivesTheMouse) {
  int page = -1;
  const std::vector<uint8_t> picture = Picture(*Host, page);
  ASSERT_EQ(Host->Dispatch(effEditOpen, 0, 0, AsParent(X->Top)), 1);
  // No idle calls: the window draws on its own.
  ASSERT_TRUE(WaitFor([&] { return WindowShows(picture); })) << "the window does not show the editor picture";
  XWindowAttributes a{};
  XGetWindowAttributes(X->Dpy, EditorChild(), &a);
  EXPECT_EQ(a.width, EditorW);
  EXPECT_EQ(a.height, EditorH);

  // Clicks and a drag, with idle calls as a host makes them.
  const Window child = EditorChild();
  for (const auto& [x, y] : {std::pair{40, 60}, std::pair{400, 200}, std::pair{700, 380}}) {
    X->MoveTo(child, x, y);
    X->Button(1, true);
    X->MoveTo(child, x + 3, y - 30);
    X->Button(1, false);
    Host->Dispatch(effEditIdle);
  }
  X->Click(4);
  X->Click(3);
  for (int i = 0; i < 5; ++i) Host->Dispatch(effEditIdle);
  int after = -1;
  const std::vector<uint8_t> now = Picture(*Host, after);
  EXPECT_TRUE(WaitFor([&] { return WindowShows(now); })) << "window and headless picture differ after the mouse";
  EXPECT_EQ(Host->Dispatch(effEditClose), 1);
  EXPECT_TRUE(X->Children(X->Top).empty()) << "closing left the window behind";
}

TEST_F(EditorWindow, OpensOnceAndReopensOnTheSamePage) {
  ASSERT_EQ(Host->Dispatch(effEditOpen, 0, 0, AsParent(X->Top)), 1);
  EXPECT_EQ(Host->Dispatch(effEditOpen, 0, 0, AsParent(X->Top)), 1);
  XSync(X->Dpy, False);
  EXPECT_EQ(X->Children(X->Top).size(), 1u) << "a second open made a second window";
  int page = -1;
  const std::vector<uint8_t> picture = Picture(*Host, page);
  EXPECT_EQ(Host->Dispatch(effEditClose), 1);
  EXPECT_EQ(Host->Dispatch(effEditClose), 0);
  EXPECT_TRUE(X->Children(X->Top).empty());
  ASSERT_EQ(Host->Dispatch(effEditOpen, 0, 0, AsParent(X->Top)), 1);
  int reopened = -1;
  EXPECT_EQ(Picture(*Host, reopened), picture);
  EXPECT_EQ(reopened, page);
  EXPECT_TRUE(WaitFor([&] { return WindowShows(picture); }));
  ERect* rect = nullptr;
  EXPECT_EQ(Host->Dispatch(effEditGetRect, 0, 0, &rect), 1);
  ASSERT_NE(rect, nullptr);
  EXPECT_EQ(rect->right - rect->left, EditorW);
  EXPECT_EQ(rect->bottom - rect->top, EditorH);
}

// A musician at the real window: a knob dragged, a page tab clicked, a
// choice picked from a pop-up list; the window keeps showing the picture of
// the state it reached.
TEST_F(EditorWindow, KnobTabAndPopUpListWorkThroughTheWindow) {
  ASSERT_EQ(Host->Dispatch(effEditOpen, 0, 0, AsParent(X->Top)), 1);
  ASSERT_TRUE(WaitFor([&] { return EditorChild() != 0; }));
  const Window child = EditorChild();
  auto idle = [&] {
    for (int i = 0; i < 5; ++i) {
      Host->Dispatch(effEditIdle);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  };
  // Filter 1's cutoff knob on the opening page: panel (1, 261), knob at (36, 8) in it.
  const int cutoff = 33;
  const float before = Host->GetParameter(cutoff);
  X->MoveTo(child, 1 + 8 + 15, 261 + 36 + 15);
  idle();
  X->Button(1, true);
  for (int dy = 5; dy <= 40; dy += 5) {
    X->MoveTo(child, 1 + 8 + 15, 261 + 36 + 15 - dy);
    idle();
  }
  X->Button(1, false);
  idle();
  EXPECT_TRUE(WaitFor([&] { return Host->GetParameter(cutoff) > before + 0.1f; })) << "the knob did not move";

  // The "Reverb" tab (page 4) at (257, 242).
  X->MoveTo(child, 257 + 20, 242 + 8);
  X->Click(1);
  idle();
  int page = -1;
  EXPECT_TRUE(WaitFor([&] {
    Picture(*Host, page);
    return page == 4;
  })) << "the tab did not switch the page";

  // The reverb "Type" list at (133, 263): open it, go down two choices (the
  // first lands on the first choice), take it.
  const int reverbType = 338 + 17;
  const float type = Host->GetParameter(reverbType);
  X->MoveTo(child, 133 + 20, 263 + 6);
  X->Click(1);
  idle();
  X->Type(XK_Down);
  X->Type(XK_Down);
  idle();
  X->Type(XK_Return);
  idle();
  EXPECT_TRUE(WaitFor([&] { return Host->GetParameter(reverbType) != type; })) << "the list picked nothing";

  idle();
  int shown = -1;
  const std::vector<uint8_t> now = Picture(*Host, shown);
  EXPECT_TRUE(WaitFor([&] { return WindowShows(now); })) << "window and headless picture differ";
  EXPECT_EQ(Host->Dispatch(effEditClose), 1);
}

TEST_F(EditorWindow, HostDestroyingItsWindowFirstIsHarmless) {
  ASSERT_EQ(Host->Dispatch(effEditOpen, 0, 0, AsParent(X->Top)), 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  XDestroyWindow(X->Dpy, X->Top);
  X->Top = 0;
  XSync(X->Dpy, False);
  for (int i = 0; i < 10; ++i) {
    Host->Dispatch(effEditIdle);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // A new host window gets a new editor window.
  X->Top = XCreateSimpleWindow(X->Dpy, DefaultRootWindow(X->Dpy), 0, 0, EditorW, EditorH, 0, 0, 0);
  XMapWindow(X->Dpy, X->Top);
  XSync(X->Dpy, False);
  EXPECT_EQ(Host->Dispatch(effEditOpen, 0, 0, AsParent(X->Top)), 1);
  EXPECT_TRUE(WaitFor([&] { return EditorChild() != 0; }));
  EXPECT_EQ(Host->Dispatch(effEditClose), 1);
}

TEST_F(EditorWindow, EffCloseWithTheEditorOpenClosesIt) {
  ASSERT_EQ(Host->Dispatch(effEditOpen, 0, 0, AsParent(X->Top)), 1);
  EXPECT_EQ(Host->Close(), 1);
  Host.reset();
  XSync(X->Dpy, False);
  EXPECT_TRUE(X->Children(X->Top).empty());
}

}  // namespace
