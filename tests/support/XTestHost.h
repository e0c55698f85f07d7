// What a host does with X for the editor tests: its own connection and
// top-level window, reading a window's pixels back, and a user's mouse and keys
// through the XTest extension.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

// Waits until pred() holds or timeoutMs passed; answers pred().
template <class F>
bool WaitFor(F pred, int timeoutMs = 3000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return pred();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

class THostDisplay {
 public:
  THostDisplay(int width, int height) {
    Dpy = XOpenDisplay(nullptr);
    if (!Dpy) return;
    Top = XCreateSimpleWindow(Dpy, DefaultRootWindow(Dpy), 30, 20, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), 0, 0, 0x808080);
    XMapWindow(Dpy, Top);
    XSync(Dpy, False);
  }
  ~THostDisplay() {
    if (!Dpy) return;
    if (Top) XDestroyWindow(Dpy, Top);
    XCloseDisplay(Dpy);
  }
  THostDisplay(const THostDisplay&) = delete;
  THostDisplay& operator=(const THostDisplay&) = delete;

  bool Ok() const { return Dpy && Top; }

  std::vector<Window> Children(Window of) const {
    Window root = 0, parent = 0, *list = nullptr;
    unsigned n = 0;
    std::vector<Window> out;
    if (XQueryTree(Dpy, of, &root, &parent, &list, &n)) out.assign(list, list + n);
    if (list) XFree(list);
    return out;
  }

  // The window's pixels as RGBA (alpha 255); empty when it cannot be read.
  std::vector<uint8_t> Grab(Window w, int width, int height) const {
    XImage* image =
        XGetImage(Dpy, w, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes, ZPixmap);
    std::vector<uint8_t> out;
    if (!image) return out;
    out.resize(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const unsigned long p = XGetPixel(image, x, y);
        uint8_t* o = &out[(static_cast<size_t>(y) * width + x) * 4];
        o[0] = static_cast<uint8_t>((p >> 16) & 0xFF);  // the 24-bit TrueColor screen of the test server
        o[1] = static_cast<uint8_t>((p >> 8) & 0xFF);
        o[2] = static_cast<uint8_t>(p & 0xFF);
        o[3] = 0xFF;
      }
    XDestroyImage(image);
    return out;
  }

  // The pointer to a position inside window w.
  void MoveTo(Window w, int x, int y) {
    int rx = 0, ry = 0;
    Window child = 0;
    XTranslateCoordinates(Dpy, w, DefaultRootWindow(Dpy), x, y, &rx, &ry, &child);
    XTestFakeMotionEvent(Dpy, DefaultScreen(Dpy), rx, ry, CurrentTime);
    XSync(Dpy, False);
  }
  void Button(unsigned button, bool down) {
    XTestFakeButtonEvent(Dpy, button, down ? True : False, CurrentTime);
    XSync(Dpy, False);
  }
  void Click(unsigned button) {
    Button(button, true);
    Button(button, false);
  }
  void Key(KeySym sym, bool down) {
    XTestFakeKeyEvent(Dpy, XKeysymToKeycode(Dpy, sym), down ? True : False, CurrentTime);
    XSync(Dpy, False);
  }
  void Type(KeySym sym) {
    Key(sym, true);
    Key(sym, false);
  }
  // The pointer's position relative to window w.
  void Pointer(Window w, int& x, int& y) const {
    Window root = 0, child = 0;
    int rx = 0, ry = 0;
    unsigned mask = 0;
    XQueryPointer(Dpy, w, &root, &child, &rx, &ry, &x, &y, &mask);
  }

  Display* Dpy = nullptr;
  Window Top = 0;
};

// Compares RGB of two RGBA pictures of the same size; answers the count of differing pixels.
inline size_t DifferingPixels(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  if (a.size() != b.size()) return a.size() / 4 + 1;
  size_t n = 0;
  for (size_t i = 0; i < a.size(); i += 4)
    if (a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2]) ++n;
  return n;
}
