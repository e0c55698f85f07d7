// The editor window on Windows: a child window of the host's HWND with a
// window class of its own. Everything runs on the host's window thread, which
// owns the window; a timer keeps the view's idle work going when the host's
// idle calls are rare.
#include <windows.h>
#include <windowsx.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/FpuGuard.h"
#include "platform/EditorWindow.h"

namespace Platform {
namespace {

constexpr UINT_PTR IdleTimer = 1;
constexpr UINT IdleTimerMs = 20;

LRESULT CALLBACK EditorWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

HMODULE ThisModule() {
  HMODULE module = nullptr;
  GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCSTR>(&EditorWindowProc), &module);
  return module;
}

// The class is registered at the first open and removed when the library goes.
class TEditorClass {
 public:
  ~TEditorClass() {
    if (Registered) UnregisterClassA(Name.c_str(), ThisModule());
  }
  const char* Get() {
    if (Registered) return Name.c_str();
    // Unique per loaded copy of the library, so two copies never share a
    // class whose procedure lives in the other one.
    Name = "TalvaraEditorWnd" + std::to_string(reinterpret_cast<uintptr_t>(ThisModule()));
    WNDCLASSA wc{};
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = EditorWindowProc;
    wc.hInstance = ThisModule();
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = nullptr;  // the picture covers the window; no erase, no flicker
    wc.lpszClassName = Name.c_str();
    WNDCLASSA existing{};
    if (!GetClassInfoA(wc.hInstance, Name.c_str(), &existing) && !RegisterClassA(&wc)) return nullptr;
    Registered = true;
    return Name.c_str();
  }

 private:
  std::string Name;
  bool Registered = false;
};

TEditorClass& EditorClass() {
  static TEditorClass c;
  return c;
}

unsigned ModifiersOf(WPARAM wParam) {
  unsigned m = 0;
  if (wParam & MK_SHIFT) m |= Modifiers::Shift;
  if (wParam & MK_CONTROL) m |= Modifiers::Ctrl;
  if (GetKeyState(VK_MENU) < 0) m |= Modifiers::Alt;
  return m;
}

unsigned KeyModifiers() {
  unsigned m = 0;
  if (GetKeyState(VK_SHIFT) < 0) m |= Modifiers::Shift;
  if (GetKeyState(VK_CONTROL) < 0) m |= Modifiers::Ctrl;
  if (GetKeyState(VK_MENU) < 0) m |= Modifiers::Alt;
  return m;
}

class TWin32EditorWindow : public TEditorWindow, public IEditorViewHost {
 public:
  explicit TWin32EditorWindow(IEditorView& view) : View(view) {}

  bool Create(HWND parent) {
    const char* cls = EditorClass().Get();
    if (!cls) return false;
    Width = std::max(1, View.Width());
    Height = std::max(1, View.Height());
    Bgra.assign(static_cast<size_t>(Width) * Height * 4, 0);
    Info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    Info.bmiHeader.biWidth = Width;
    Info.bmiHeader.biHeight = -Height;  // rows top down, as the picture
    Info.bmiHeader.biPlanes = 1;
    Info.bmiHeader.biBitCount = 32;
    Info.bmiHeader.biCompression = BI_RGB;
    Window = CreateWindowExA(0, cls, "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, Width, Height, parent, nullptr,
                             ThisModule(), this);
    if (!Window) return false;
    View.Attach(this);
    Attached = true;
    SetTimer(Window, IdleTimer, IdleTimerMs, nullptr);
    InvalidateRect(Window, nullptr, FALSE);
    return true;
  }

  ~TWin32EditorWindow() override {
    Detach();
    if (Window && IsWindow(Window)) {
      ShowWindow(Window, SW_HIDE);
      // Messages that still arrive find no object behind the window.
      SetWindowLongPtrA(Window, GWLP_USERDATA, 0);
      KillTimer(Window, IdleTimer);
      DestroyWindow(Window);
    }
  }

  void Idle() override {
    if (!Window || !IsWindow(Window) || !Attached) return;
    View.Idle();
    // The host asks for an immediate repaint of what is pending.
    UpdateWindow(Window);
  }
  uintptr_t Handle() const override { return reinterpret_cast<uintptr_t>(Window); }
  bool Alive() const override { return Window && IsWindow(Window); }

  void Repaint(const TRect& area) override {
    if (!Window) return;
    RECT r{area.Left, area.Top, area.Right, area.Bottom};
    InvalidateRect(Window, &r, FALSE);
  }
  void SetCursorHidden(bool hidden) override {
    if (hidden == CursorHidden) return;
    CursorHidden = hidden;
    SetCursor(hidden ? nullptr : LoadCursor(nullptr, IDC_ARROW));
  }
  void MoveCursorTo(int x, int y) override {
    if (!Window) return;
    POINT p{x, y};
    ClientToScreen(Window, &p);
    SetCursorPos(p.x, p.y);
  }

  // Known from the first message on, before CreateWindowEx returns.
  void Created(HWND window) { Window = window; }
  // The host destroyed its window and ours with it.
  void Destroyed() { Window = nullptr; }

  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
      case WM_ERASEBKGND:
        return 1;
      case WM_PAINT:
        Paint();
        return 0;
      case WM_LBUTTONDOWN:
      case WM_LBUTTONDBLCLK:
        return Press(TMouseButton::Left, message == WM_LBUTTONDBLCLK, wParam, lParam);
      case WM_RBUTTONDOWN:
      case WM_RBUTTONDBLCLK:
        return Press(TMouseButton::Right, message == WM_RBUTTONDBLCLK, wParam, lParam);
      case WM_MBUTTONDOWN:
      case WM_MBUTTONDBLCLK:
        return Press(TMouseButton::Middle, message == WM_MBUTTONDBLCLK, wParam, lParam);
      case WM_LBUTTONUP:
        return Release(TMouseButton::Left, wParam, lParam);
      case WM_RBUTTONUP:
        return Release(TMouseButton::Right, wParam, lParam);
      case WM_MBUTTONUP:
        return Release(TMouseButton::Middle, wParam, lParam);
      case WM_MOUSEMOVE:
        if (Attached) View.MouseMove(ModifiersOf(wParam), GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        return 0;
      case WM_MOUSEWHEEL: {
        // Screen coordinates, and a delta in 120ths of a notch that fine wheels split up.
        POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        ScreenToClient(Window, &p);
        WheelRest += GET_WHEEL_DELTA_WPARAM(wParam);
        const int steps = WheelRest / WHEEL_DELTA;
        WheelRest -= steps * WHEEL_DELTA;
        if (steps && Attached) View.Wheel(ModifiersOf(GET_KEYSTATE_WPARAM(wParam)), p.x, p.y, steps);
        return 0;
      }
      case WM_CAPTURECHANGED:
        // Someone else took the mouse in the middle of a press.
        if (reinterpret_cast<HWND>(lParam) != Window && Captured) {
          Captured = false;
          if (Attached) View.CancelMouse();
          SetCursorHidden(false);
        }
        return 0;
      case WM_SETCURSOR:
        if (LOWORD(lParam) == HTCLIENT && CursorHidden) {
          SetCursor(nullptr);
          return TRUE;
        }
        break;
      case WM_GETDLGCODE:
        // Arrows, tab and enter come to the editor's fields instead of the host's dialog navigation.
        return DLGC_WANTALLKEYS | DLGC_WANTCHARS;
      case WM_KEYDOWN:
        if (Key(wParam)) return 0;
        break;
      case WM_CHAR:
        if (Attached && wParam >= 0x20 && wParam != 0x7F) {
          // The ANSI character as UTF-8.
          char ansi = static_cast<char>(wParam);
          wchar_t wide = 0;
          char utf8[8] = {};
          if (MultiByteToWideChar(CP_ACP, 0, &ansi, 1, &wide, 1) == 1 &&
              WideCharToMultiByte(CP_UTF8, 0, &wide, 1, utf8, sizeof utf8 - 1, nullptr, nullptr) > 0)
            View.Key(TKey::Character, utf8, KeyModifiers());
        }
        return 0;
      case WM_TIMER:
        if (wParam == IdleTimer && Attached) View.Idle();
        return 0;
      default:
        break;
    }
    return DefWindowProcA(Window, message, wParam, lParam);
  }

 private:
  LRESULT Press(TMouseButton button, bool twice, WPARAM wParam, LPARAM lParam) {
    if (!Attached) return 0;
    SetFocus(Window);
    SetCapture(Window);
    Captured = true;
    View.MouseDown({button, ModifiersOf(wParam), GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam), twice ? 2 : 1});
    return 0;
  }

  LRESULT Release(TMouseButton button, WPARAM wParam, LPARAM lParam) {
    if (Attached) View.MouseUp({button, ModifiersOf(wParam), GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam), 1});
    if (!(wParam & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON)) && Captured) {
      Captured = false;
      ReleaseCapture();
    }
    return 0;
  }

  bool Key(WPARAM vk) {
    static const std::pair<WPARAM, TKey> named[] = {
        {VK_RETURN, TKey::Enter}, {VK_ESCAPE, TKey::Escape}, {VK_BACK, TKey::Backspace}, {VK_DELETE, TKey::Delete},
        {VK_TAB, TKey::Tab},      {VK_LEFT, TKey::Left},     {VK_RIGHT, TKey::Right},    {VK_UP, TKey::Up},
        {VK_DOWN, TKey::Down},    {VK_HOME, TKey::Home},     {VK_END, TKey::End}};
    for (const auto& [k, key] : named)
      if (k == vk) {
        // Their characters (below 0x20) that follow are not passed on.
        if (Attached) View.Key(key, "", KeyModifiers());
        return true;
      }
    return false;
  }

  void Paint() {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(Window, &ps);
    if (Attached && dc) {
      const TPicture p = View.Picture();
      if (p.Rgba) {
        const int left = std::max<int>(0, ps.rcPaint.left), top = std::max<int>(0, ps.rcPaint.top);
        const int right = std::min<int>({Width, p.Width, static_cast<int>(ps.rcPaint.right)});
        const int bottom = std::min<int>({Height, p.Height, static_cast<int>(ps.rcPaint.bottom)});
        // Only the part being painted is converted: RGBA to the DIB's BGRA.
        for (int y = top; y < bottom; ++y) {
          const uint8_t* s = p.Rgba + static_cast<size_t>(y) * p.Stride + static_cast<size_t>(left) * 4;
          uint8_t* d = &Bgra[(static_cast<size_t>(y) * Width + left) * 4];
          for (int x = left; x < right; ++x, s += 4, d += 4) {
            d[0] = s[2];
            d[1] = s[1];
            d[2] = s[0];
            d[3] = 0;
          }
        }
        // The whole picture, clipped by the paint region to what was invalid.
        SetDIBitsToDevice(dc, 0, 0, static_cast<DWORD>(Width), static_cast<DWORD>(Height), 0, 0, 0,
                          static_cast<UINT>(Height), Bgra.data(), &Info, DIB_RGB_COLORS);
      }
    }
    EndPaint(Window, &ps);
  }

  void Detach() {
    if (!Attached) return;
    if (Captured) {
      Captured = false;
      ReleaseCapture();
    }
    // A drag or a press in progress ends here, so no control stays captured.
    View.CancelMouse();
    View.Attach(nullptr);
    Attached = false;
    if (CursorHidden) SetCursorHidden(false);
  }

  IEditorView& View;
  HWND Window = nullptr;
  int Width = 0, Height = 0;
  std::vector<uint8_t> Bgra;
  BITMAPINFO Info{};
  bool Attached = false;
  bool Captured = false;
  bool CursorHidden = false;
  int WheelRest = 0;
};

LRESULT CALLBACK EditorWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    static_cast<TWin32EditorWindow*>(create->lpCreateParams)->Created(window);
  }
  auto* self = reinterpret_cast<TWin32EditorWindow*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  if (!self) return DefWindowProcA(window, message, wParam, lParam);
  if (message == WM_NCDESTROY) {
    // Only reached when the host destroyed its window and ours with it (our
    // own close detaches first): later messages and calls find nothing.
    SetWindowLongPtrA(window, GWLP_USERDATA, 0);
    self->Destroyed();
    return DefWindowProcA(window, message, wParam, lParam);
  }
  // The host's message loop is an entry like any other: the plug-in's
  // floating-point rule holds and no exception goes back into the host.
  TFpuGuard fpu;
  try {
    std::lock_guard<std::recursive_mutex> g(WindowThreadLock());
    return self->OnMessage(message, wParam, lParam);
  } catch (...) {
    return 0;
  }
}

}  // namespace

std::unique_ptr<TEditorWindow> OpenEditorWindow(void* parent, IEditorView& view) {
  const HWND host = static_cast<HWND>(parent);
  if (!host || !IsWindow(host)) return nullptr;
  std::lock_guard<std::recursive_mutex> g(WindowThreadLock());
  auto window = std::make_unique<TWin32EditorWindow>(view);
  if (!window->Create(host)) return nullptr;
  return window;
}

}  // namespace Platform
