// What the editor window needs of the editor: a picture to copy to the screen
// and somewhere to send the mouse and the keys. The window layer knows nothing
// else of the editor, so the same view can be shown by an X11 child window, a
// Win32 child window, or written to a file without any display.
#pragma once

#include <cstdint>

namespace Platform {

struct TRect {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;  // right and bottom exclusive
  bool Empty() const { return Right <= Left || Bottom <= Top; }
};

// A picture of Width x Height pixels, rows top down, Stride bytes apart; each
// pixel four bytes in the order red, green, blue, alpha.
struct TPicture {
  const uint8_t* Rgba = nullptr;
  int Width = 0;
  int Height = 0;
  int Stride = 0;
};

enum class TMouseButton { Left, Middle, Right };

namespace Modifiers {
constexpr unsigned Shift = 1, Ctrl = 2, Alt = 4;
}

// The keys the editor's own dialogs and fields act on; everything that types a
// character arrives as Character with its text.
enum class TKey { Character, Enter, Escape, Backspace, Delete, Tab, Left, Right, Up, Down, Home, End };

struct TMouseEvent {
  TMouseButton Button = TMouseButton::Left;
  unsigned Modifiers = 0;
  int X = 0, Y = 0;  // view pixels
  int Clicks = 1;    // 2 for the second press of a double-click
};

// The window's side, handed to the view while it is shown. All of it is called
// on the window thread, from inside the view's event handling or its idle call.
class IEditorViewHost {
 public:
  virtual ~IEditorViewHost() = default;
  // This part of the picture changed; the window copies it again.
  virtual void Repaint(const TRect& area) = 0;
  // Knobs and faders hide the pointer while they are dragged.
  virtual void SetCursorHidden(bool hidden) = 0;
  // Puts the pointer at a view position (back where a drag began).
  virtual void MoveCursorTo(int x, int y) = 0;
};

class IEditorView {
 public:
  virtual ~IEditorView() = default;
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  // Shown in a window (host set) or not any more (null). Without a host the view
  // keeps its state and draws nothing until it is shown again.
  virtual void Attach(IEditorViewHost* host) = 0;
  // The current picture, brought up to date first; valid until the next call into the view.
  virtual TPicture Picture() = 0;
  virtual void MouseDown(const TMouseEvent& event) = 0;
  virtual void MouseUp(const TMouseEvent& event) = 0;
  virtual void MouseMove(unsigned modifiers, int x, int y) = 0;
  // steps > 0 away from the user (wheel up), < 0 towards.
  virtual void Wheel(unsigned modifiers, int x, int y, int steps) = 0;
  // text: the typed character in UTF-8 for TKey::Character, else empty.
  virtual void Key(TKey key, const char* text, unsigned modifiers) = 0;
  // The window lost the mouse (capture taken away, window closing): whatever
  // the press started ends here, as a release would end it.
  virtual void CancelMouse() = 0;
  // Called regularly on the window thread while shown (caret, hold-to-repeat).
  virtual void Idle() = 0;
  // Pages of the editor, for pictures of every page without a display.
  virtual int PageCount() const = 0;
  virtual int Page() const = 0;
  virtual void SetPage(int page) = 0;
};

}  // namespace Platform
