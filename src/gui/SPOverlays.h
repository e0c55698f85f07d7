// Menus and dialogs that the editor draws over its own picture, so they look
// and behave the same on every platform and can be driven by tests without a
// display. Each overlay is modal for the editor while it is open and answers
// once, through a handler that the editor runs after the overlay is closed.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gui/SPCanvas.h"
#include "gui/SPEditor.h"
#include "gui/SPPopupMenu.h"

class TSPOverlay {
 public:
  virtual ~TSPOverlay() = default;
  virtual TSPRect Bounds() const = 0;
  virtual void Paint(TSPCanvas& c) = 0;
  virtual void MouseDown(TSPMouseButton /*button*/, TSPShiftState /*shift*/, int32_t /*x*/, int32_t /*y*/) {}
  virtual void MouseMove(TSPShiftState /*shift*/, int32_t /*x*/, int32_t /*y*/) {}
  virtual void MouseUp(TSPMouseButton /*button*/, TSPShiftState /*shift*/, int32_t /*x*/, int32_t /*y*/) {}
  virtual void Wheel(TSPShiftState /*shift*/, int32_t /*x*/, int32_t /*y*/, int32_t /*notches*/) {}
  virtual void Key(TSPKey /*key*/, TSPShiftState /*shift*/) {}
  virtual void Text(const std::string& /*utf8*/) {}
  virtual void MouseLeave() {}
  // The window lost the mouse: a pressed button comes up without acting.
  virtual void CancelMouse() {}
  // Closes the overlay with the answer of its cancel button (or none).
  virtual void Cancel() { Finish(); }

  // Closes the overlay; the editor removes it and then runs answer (if any).
  void Finish(std::function<void()> answer = {});

  bool Closed = false;
  bool NeedsPaint = true;  // its look changed since the editor last drew it
  std::function<void()> Answer;
};

// One line of editable text with a caret, as the input box and the file
// chooser's name field use it. A proposal starts selected, so typing replaces it.
class TSPTextField {
 public:
  void SetText(const std::string& text, bool selectAll);
  const std::string& Text() const { return FText; }
  size_t Caret() const { return FCaret; }
  bool AllSelected() const { return FAllSelected; }
  // Editing keys; answers whether the key was one of them.
  bool Key(TSPKey key);
  // Printable text (control characters are dropped).
  void Insert(const std::string& utf8);
  // Caret to the character boundary nearest to x inside a field drawn at rect.
  void ClickAt(const TSPFontDesc& font, const TSPRect& rect, int32_t x);
  void Paint(TSPCanvas& c, const TSPFontDesc& font, const TSPRect& rect, bool focused) const;

  static constexpr size_t MaxLength = 1024;

 private:
  std::string FText;
  size_t FCaret = 0;
  bool FAllSelected = false;
  int32_t TextX(const TSPFontDesc& font, const TSPRect& rect) const;
};

class TSPMenuOverlay : public TSPOverlay {
 public:
  // Placed with its top-left corner at (x, y), moved to fit the editor's
  // width x height where it can.
  TSPMenuOverlay(std::unique_ptr<TSPPopupMenu> menu, int32_t x, int32_t y, int32_t width, int32_t height);
  TSPRect Bounds() const override { return FBounds; }
  void Paint(TSPCanvas& c) override;
  void MouseDown(TSPMouseButton button, TSPShiftState shift, int32_t x, int32_t y) override;
  void MouseMove(TSPShiftState shift, int32_t x, int32_t y) override;
  void MouseUp(TSPMouseButton button, TSPShiftState shift, int32_t x, int32_t y) override;
  void Key(TSPKey key, TSPShiftState shift) override;
  void MouseLeave() override;

  const TSPPopupMenu& Menu() const { return *FMenu; }
  int32_t Columns() const { return static_cast<int32_t>(FColumnCount); }
  // Item i's rectangle in editor pixels (empty for none); its column.
  TSPRect ItemRect(int32_t i) const;
  int32_t ItemColumn(int32_t i) const;
  int32_t Hover() const { return FHover; }
  int32_t ItemAt(int32_t x, int32_t y) const;

 private:
  std::unique_ptr<TSPPopupMenu> FMenu;
  std::vector<TSPRect> FItemRects;  // relative to the menu's top-left corner
  std::vector<int32_t> FItemColumns;
  size_t FColumnCount = 0;
  TSPRect FBounds;
  int32_t FHover = -1;
  // The release of the press that opened the menu picks nothing unless the
  // mouse moved to another item first.
  bool FArmed = true;
  void SetHover(int32_t i);
  void Pick(int32_t i);
  bool Selectable(int32_t i) const;
};

// A row of push buttons at the bottom of a dialog.
struct TSPDialogButton {
  std::string Caption;
  TSPRect Rect;
};

class TSPDialogOverlay : public TSPOverlay {
 public:
  TSPRect Bounds() const override { return FBounds; }
  void MouseDown(TSPMouseButton button, TSPShiftState shift, int32_t x, int32_t y) override;
  void MouseUp(TSPMouseButton button, TSPShiftState shift, int32_t x, int32_t y) override;
  void CancelMouse() override {
    FPressedButton = -1;
    NeedsPaint = true;
  }
  const std::vector<TSPDialogButton>& Buttons() const { return FButtons; }

 protected:
  TSPRect FBounds;
  std::string FTitle;
  std::vector<TSPDialogButton> FButtons;
  int32_t FPressedButton = -1;
  int32_t FDefaultButton = 0;
  // A dialog without title has no title bar.
  int32_t TitleHeight() const { return FTitle.empty() ? 0 : 18; }
  // Frame, title bar and buttons; answers the content area.
  TSPRect PaintFrame(TSPCanvas& c) const;
  void PlaceButtons(const std::vector<std::string>& captions);
  virtual void ButtonClicked(int32_t index) = 0;
  // Frame size for the content, centred in the editor.
  void Place(int32_t contentWidth, int32_t contentHeight, int32_t editorWidth, int32_t editorHeight);
};

class TSPMessageOverlay : public TSPDialogOverlay {
 public:
  TSPMessageOverlay(const std::string& text, TSPMessageButtons buttons, TSPMessageHandler handler, int32_t editorWidth,
                    int32_t editorHeight);
  void Paint(TSPCanvas& c) override;
  void Key(TSPKey key, TSPShiftState shift) override;
  void Text(const std::string& utf8) override;
  void Cancel() override;
  const std::vector<std::string>& Lines() const { return FLines; }

 private:
  std::vector<std::string> FLines;
  TSPMessageButtons FKind;
  TSPMessageHandler FHandler;
  void Answer(TSPMessageResult r);
  void ButtonClicked(int32_t index) override;
};

class TSPInputOverlay : public TSPDialogOverlay {
 public:
  TSPInputOverlay(const std::string& caption, const std::string& prompt, const std::string& proposed,
                  TSPInputHandler handler, int32_t editorWidth, int32_t editorHeight);
  void Paint(TSPCanvas& c) override;
  void MouseDown(TSPMouseButton button, TSPShiftState shift, int32_t x, int32_t y) override;
  void Key(TSPKey key, TSPShiftState shift) override;
  void Text(const std::string& utf8) override;
  void Cancel() override { ButtonClicked(1); }
  const TSPTextField& Field() const { return FField; }

 private:
  std::string FPrompt, FProposed;
  TSPTextField FField;
  TSPRect FFieldRect;
  TSPInputHandler FHandler;
  void ButtonClicked(int32_t index) override;
};

class TSPFileChooserOverlay : public TSPDialogOverlay {
 public:
  TSPFileChooserOverlay(TSPEditor& editor, const TSPFileChooserOptions& options, TSPFileHandler handler,
                        int32_t editorWidth, int32_t editorHeight);
  void Paint(TSPCanvas& c) override;
  void MouseDown(TSPMouseButton button, TSPShiftState shift, int32_t x, int32_t y) override;
  void Wheel(TSPShiftState shift, int32_t x, int32_t y, int32_t notches) override;
  void Key(TSPKey key, TSPShiftState shift) override;
  void Text(const std::string& utf8) override;
  void Cancel() override { ButtonClicked(1); }

  struct TEntry {
    std::string Name;
    bool Folder = false;
  };
  const std::string& Folder() const { return FFolder; }
  const std::vector<TEntry>& Entries() const { return FEntries; }
  const TSPTextField& NameField() const { return FName; }
  int32_t Selected() const { return FSelected; }
  TSPRect EntryRect(int32_t i) const;  // empty when scrolled out of view
  // Accepts the typed name (what Enter does).
  void Accept();
  void Navigate(const std::string& folder);

 private:
  TSPEditor& FEditor;
  TSPFileChooserOptions FOptions;
  TSPFileHandler FHandler;
  std::vector<std::string> FPatterns;  // lower-case extensions without the point, empty: all
  std::string FFilterText;
  std::string FFolder;
  std::vector<TEntry> FEntries;
  TSPTextField FName;
  int32_t FSelected = -1;
  int32_t FScroll = 0;
  TSPRect FListRect, FNameRect;
  bool FAsking = false;  // a question of ours is open on top
  int32_t VisibleRows() const;
  void Select(int32_t i);
  void Open(int32_t i);
  void Done(const std::string& path);
  void ButtonClicked(int32_t index) override;
};

// Splits text at line breaks ("\r\n", "\n") and wraps it at word boundaries
// to maxWidth pixels in font.
std::vector<std::string> SPWrapText(const TSPFontDesc& font, const std::string& text, int32_t maxWidth);
