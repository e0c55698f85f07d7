// The editor's real window: a child of the window the host hands over, showing
// one view. X11 on Linux, Win32 on Windows.
#pragma once

#include <memory>
#include <mutex>

#include "platform/EditorView.h"

namespace Platform {

class TEditorWindow {
 public:
  // Closing: the view is detached (a drag in progress is cancelled first) and
  // the window destroyed. Never call with WindowThreadLock held.
  virtual ~TEditorWindow() = default;
  // The host's idle call: runs pending window events and postbacks and copies
  // what changed, on the calling thread.
  virtual void Idle() = 0;
  // The native handle: an X11 window id or an HWND.
  virtual uintptr_t Handle() const = 0;
  // False once the host destroyed the window under us; events are then ignored.
  virtual bool Alive() const = 0;
};

// A child window of `parent` (an X11 window id or an HWND) of the view's size,
// shown at once. Null, and nothing created, when the parent is null or names no
// window, or when no window can be made (no display).
std::unique_ptr<TEditorWindow> OpenEditorWindow(void* parent, IEditorView& view);

// Serialises everything that counts as the window thread: the editor's own
// event handling, postback draining and every editor call of the host. The
// render path never takes it. Taken before the process-wide lock, never after.
std::recursive_mutex& WindowThreadLock();

}  // namespace Platform
