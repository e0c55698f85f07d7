// A host's window for a plug-in editor, and a user's mouse over the editor
// inside it, for the validator: on Linux a top-level X11 window on a
// connection of our own with the mouse as events sent to the editor's window;
// on Windows a top-level window with the mouse as window messages. Both leave
// the real pointer alone.
#pragma once

#include <memory>
#include <string>

class TEditorHostWindow {
 public:
  // A window of width x height, shown; null with the reason when none can be
  // made (no display).
  static std::unique_ptr<TEditorHostWindow> Open(int width, int height, std::string& why);
  virtual ~TEditorHostWindow() = default;

  // The size inside the window, as the editor asks for.
  virtual void Resize(int width, int height) = 0;
  // What effEditOpen gets: the window id or handle.
  virtual void* Parent() const = 0;
  // How many windows the plug-in made in ours.
  virtual int EditorWindows() = 0;
  // Mouse events over the plug-in's window, at its own coordinates; false
  // when it has no window. A press or a drag holds button 1 (the left one).
  virtual bool Press(int x, int y) = 0;
  virtual bool Drag(int x, int y) = 0;
  virtual bool Release(int x, int y) = 0;
  virtual bool Wheel(int x, int y, int notches) = 0;
  // Handles what arrived for our own window (on Windows: every window of
  // this thread, the plug-in's among them).
  virtual void Pump() = 0;
};
