// Postbacks on Windows: a hidden message-only window owned by the thread that
// first needs one (the host's window thread, where the plug-in is created and
// its bank loaded). Every posted drain message runs the queue on that thread.
// Without a window (creation failed, as under wine without a display) nothing
// is posted and the queue drains from the host's idle call instead.
#include <windows.h>

#include <atomic>
#include <mutex>
#include <string>

#include "host/FpuGuard.h"
#include "plugin/PostbackMsg1.h"

namespace {

constexpr UINT DrainMessage = 6023;
// Tags our own drain messages, so a stray message of the same number is ignored.
constexpr LPARAM DrainTag = 22221103;

LRESULT CALLBACK PostbackWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

HMODULE ThisModule() {
  HMODULE module = nullptr;
  GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCSTR>(&PostbackWindowProc), &module);
  return module;
}

class TPostbackWindow {
 public:
  ~TPostbackWindow() { Destroy(); }

  // Posts one drain message unless one is still on its way.
  void Request() {
    HWND window = Handle.load(std::memory_order_acquire);
    if (window && !IsWindow(window)) {
      // The thread that made it has ended and taken it along, without a
      // destroy message; the next window is made on this thread.
      Forget(window);
      window = nullptr;
    }
    if (!window) {
      if (!Create()) return;
      window = Handle.load(std::memory_order_acquire);
      if (!window) return;
    }
    if (Posted.exchange(true, std::memory_order_acq_rel)) return;
    if (!PostMessageA(window, DrainMessage, 0, DrainTag)) Posted.store(false, std::memory_order_release);
  }

  void Delivered() { Posted.store(false, std::memory_order_release); }

  void Forget(HWND window) {
    HWND expected = window;
    Handle.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel);
  }

 private:
  bool Create() {
    std::lock_guard<std::mutex> g(Guard);
    if (Handle.load(std::memory_order_acquire)) return true;
    if (Failed) return false;
    const HMODULE module = ThisModule();
    if (ClassName.empty()) {
      // Unique per loaded copy of the library and per thread, so two copies of
      // the plug-in in one process never share a class with a foreign procedure.
      ClassName = "XPostBackMsgWnd" + std::to_string(reinterpret_cast<uintptr_t>(&PostbackWindowProc)) +
                  std::to_string(GetCurrentThreadId()) + std::to_string(reinterpret_cast<uintptr_t>(module));
      WNDCLASSA wc{};
      wc.lpfnWndProc = PostbackWindowProc;
      wc.hInstance = module;
      wc.lpszClassName = ClassName.c_str();
      WNDCLASSA existing{};
      if (!GetClassInfoA(module, ClassName.c_str(), &existing) && !RegisterClassA(&wc)) {
        Failed = true;
        return false;
      }
      Registered = true;
    }
    HWND window = CreateWindowExA(0, ClassName.c_str(), "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, module, nullptr);
    if (!window) {
      // Do not try again on every post: the host's idle call drains the queue.
      Failed = true;
      return false;
    }
    // A message posted to an earlier window died with it.
    Posted.store(false, std::memory_order_release);
    Handle.store(window, std::memory_order_release);
    return true;
  }

  void Destroy() {
    // No more records, so nothing asks for a window while it goes away.
    Postbacks::Shutdown();
    HWND window = Handle.exchange(nullptr, std::memory_order_acq_rel);
    if (window && IsWindow(window)) {
      if (GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId()) {
        DestroyWindow(window);
      } else {
        // Only the owning thread may destroy the window. The library's code is
        // about to go away, so the window must never call into it again.
        SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&DefWindowProcA));
        PostMessageA(window, WM_CLOSE, 0, 0);
      }
    }
    if (Registered) UnregisterClassA(ClassName.c_str(), ThisModule());
  }

  std::mutex Guard;
  std::atomic<HWND> Handle{nullptr};
  std::atomic<bool> Posted{false};
  bool Failed = false;
  bool Registered = false;
  std::string ClassName;
};

TPostbackWindow& TheWindow() {
  static TPostbackWindow window;
  return window;
}

LRESULT CALLBACK PostbackWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == DrainMessage && lParam == DrainTag) {
    // Cleared before draining: a record posted by a handler asks for a new message.
    TheWindow().Delivered();
    // The host's message loop is an entry like any other: the plug-in's
    // floating-point rule holds and no exception goes back into the system.
    TFpuGuard fpu;
    try {
      Postbacks::Drain();
    } catch (...) {
    }
    return 0;
  }
  if (message == WM_NCDESTROY) TheWindow().Forget(window);
  return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

namespace Postbacks {

void RequestDrain() { TheWindow().Request(); }

}  // namespace Postbacks
