// The editor as the window layer sees it: one object that takes mouse, wheel
// and key events in editor pixels, drains its deferred work, and answers the
// picture to copy to the screen with the rectangle that changed. It knows no
// window system; a window layer (X11, Win32, a headless test) drives it.
//
// Everything here runs on the window thread.
//
// A window layer typically:
//   editor.Attach(&host);                 // on open; the tree becomes visible
//   ... on a button press:  if (!editor.MouseDown(b, shift, x, y, t)) default handling
//   ... on motion / release / wheel / key: MouseMove, MouseUp, Wheel, KeyDown, TextInput
//   ... on expose, on host.RequestPaint() and after events:
//       TSPEditorRect r; if (editor.TakeDirtyRect(r)) copy r of editor.Picture() to the window
//   ... from idle and a timer: editor.Idle();
//   editor.Detach();                      // on close; the tree keeps its state
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TSPThemeGUIBody;
class TSPThemeGUIControl;
class TSPPostbackSink;
class TSPLocalPostbackQueue;
class TSPPopupMenu;
class TSPOverlay;
class TSPCanvas;

enum class TSPMouseButton : uint8_t { Left = 0, Right = 1, Middle = 2 };

// Modifier and button state of an event, as a set of bits.
using TSPShiftState = uint32_t;
enum : TSPShiftState {
  SPShift = 1,
  SPCtrl = 2,
  SPAlt = 4,
  SPLeftButton = 8,  // buttons held during the event
  SPRightButton = 16,
  SPMiddleButton = 32,
  SPDoubleClick = 64,  // set by the editor itself on the second press of a double click
};

// Keys that are not text. Printable input arrives through TextInput as UTF-8.
enum class TSPKey : uint16_t {
  None = 0,
  Enter,
  Escape,
  Tab,
  Backspace,
  Delete,
  Left,
  Right,
  Up,
  Down,
  Home,
  End,
  PageUp,
  PageDown,
};

struct TSPEditorRect {
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;  // right and bottom exclusive
  bool Empty() const { return Right <= Left || Bottom <= Top; }
};

// A picture in memory: 4 bytes per pixel in the order red, green, blue,
// alpha (alpha 255 everywhere), rows top to bottom, Stride bytes apart.
// Valid until the next call into the editor.
struct TSPPixelView {
  const uint8_t* Pixels = nullptr;
  int32_t Width = 0, Height = 0, Stride = 0;
};

// What the editor asks of the window that shows it.
class TSPWindowHost {
 public:
  virtual ~TSPWindowHost() = default;
  // The picture changed (TakeDirtyRect says where): copy it to the screen
  // soon. May be called from inside an event call; the window may call back
  // into TakeDirtyRect and Picture right away or after the event returns.
  virtual void RequestPaint() = 0;
  // Dragging a knob hides the pointer and puts it back where the press was.
  virtual void SetCursorHidden(bool hidden) = 0;
  virtual void SetCursorPos(int32_t x, int32_t y) = 0;  // editor pixels
};

enum class TSPMessageButtons : uint8_t { Ok, YesNo };
enum class TSPMessageResult : uint8_t { Ok, Yes, No };
using TSPMessageHandler = std::function<void(TSPMessageResult)>;
// accepted false: the user cancelled (Escape, Cancel); text is then the proposal.
using TSPInputHandler = std::function<void(bool accepted, const std::string& text)>;

struct TSPFileChooserOptions {
  bool Save = false;            // a save dialog (typed names of new files) instead of open
  std::string Title;            // "Save Sub-Preset" ...
  std::string DefaultExt;       // "spi": added to a typed name without extension
  std::string Filter;           // "Description(*.spi)|*.spi", pairs separated by |
  std::string Folder;           // initial folder; empty: the current directory
  std::string FileName;         // proposed file name
  bool OverwritePrompt = true;  // save: ask before replacing an existing file
  bool MustExist = true;        // open: only existing files are accepted
};
using TSPFileHandler = std::function<void(bool accepted, const std::string& path)>;

class TSPEditor {
 public:
  // The body starts at width x height; the framework fills it with panels and
  // controls through Body() and sets its style.
  TSPEditor(int32_t width, int32_t height);
  ~TSPEditor();
  TSPEditor(const TSPEditor&) = delete;
  TSPEditor& operator=(const TSPEditor&) = delete;

  TSPThemeGUIBody& Body();
  int32_t Width() const;
  int32_t Height() const;

  // Repaint postbacks go to this queue; without one (the default) they go to
  // the editor's own queue, which Idle drains. Set before controls post.
  void SetPostbackSink(TSPPostbackSink* sink);
  TSPPostbackSink& PostbackSink();

  // Window binding: Attach makes the tree visible (Shown) and rebuilds the
  // whole picture (host may be null: shown without a window, for pictures
  // and tests); Detach closes every overlay as cancelled (CloseOverlays),
  // hides the tree and releases the captured control.
  void Attach(TSPWindowHost* host);
  void Detach();
  bool Attached() const;

  // Events. Coordinates are editor pixels from the top-left corner. Each
  // answers whether the editor took the event; unhandled events go to the
  // platform's default handling. timeMs is the event's time stamp in
  // milliseconds (any origin): two presses of one button within
  // DoubleClickMs and DoubleClickDistance pixels make a double click.
  bool MouseDown(TSPMouseButton button, TSPShiftState shift, int32_t x, int32_t y, uint32_t timeMs);
  // For a window that counts clicks itself: SPDoubleClick in shift marks the
  // second press of a double click; no timing of the editor's own.
  bool MouseDown(TSPMouseButton button, TSPShiftState shift, int32_t x, int32_t y);
  bool MouseMove(TSPShiftState shift, int32_t x, int32_t y);
  bool MouseUp(TSPMouseButton button, TSPShiftState shift, int32_t x, int32_t y);
  // notches > 0: away from the user (up), each notch one step.
  bool Wheel(TSPShiftState shift, int32_t x, int32_t y, int32_t notches);
  bool KeyDown(TSPKey key, TSPShiftState shift);
  bool TextInput(const char* utf8);
  // The pointer left the window: hover highlights go off.
  void MouseLeave();
  // The window lost the mouse (capture taken away, window closing): a drag
  // in progress ends where it is, with its edit closed, without the step or
  // toggle that a release would add; the pointer comes back.
  void CancelMouse();

  // Deferred work: drains the editor's own postback queue (not a foreign
  // sink). Answers how many records ran.
  int Idle();

  // The rectangle changed since the last call (union), cleared by the call.
  bool TakeDirtyRect(TSPEditorRect& r);
  // The picture to show: the composition of the tree with the open overlays,
  // brought up to date first.
  TSPPixelView Picture();
  // The same picture drawn into a canvas of the theme layer (screenshots).
  void PaintTo(TSPCanvas& canvas);

  // Overlays, drawn over the tree. Each answers once through its handler
  // (never before the call returns); while one is open it takes every key and
  // mouse event. A message box or input box opened from a handler stacks on
  // top of the overlay that is still open (the file chooser's overwrite question).
  void ShowPopupMenu(std::unique_ptr<TSPPopupMenu> menu, int32_t x, int32_t y);
  void ShowMessage(const std::string& text, TSPMessageButtons buttons, TSPMessageHandler handler);
  void ShowInputBox(const std::string& caption, const std::string& prompt, const std::string& proposed,
                    TSPInputHandler handler);
  void ShowFileChooser(const TSPFileChooserOptions& options, TSPFileHandler handler);
  bool OverlayOpen() const;
  // The overlay that takes the events now, or none (tests look inside).
  TSPOverlay* TopOverlay() const;
  // Closes every open overlay, each answering as its cancel button would
  // (a menu answers nothing, a message box OK or No, an input box and a file
  // chooser "not accepted").
  void CloseOverlays();

  static constexpr uint32_t DoubleClickMs = 400;
  static constexpr int32_t DoubleClickDistance = 4;

 private:
  bool Press(TSPMouseButton button, TSPShiftState shift, int32_t x, int32_t y);
  struct TImpl;
  std::unique_ptr<TImpl> Impl;
};
