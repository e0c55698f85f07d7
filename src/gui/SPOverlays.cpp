/*
 * Draws and runs the boxes that open over the editor: popup menu, message box, input box and file
 * chooser. Each one lays itself out in its constructor in editor pixels, then takes mouse, key and
 * text calls and sets NeedsPaint when its look changes; Paint clears that flag. A choice goes to
 * Finish, which marks the overlay Closed and stores the answer as a function instead of running
 * it. The dialogs share placement, frame and button handling through TSPDialogOverlay and supply
 * ButtonClicked. The file chooser puts its questions through the editor's message box and holds
 * FAsking until the answer is back.
 */
#include "gui/SPOverlays.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// The overlays' own look: a dark panel with a light outline and one accent,
// matching the built-in theme's dark surfaces.
constexpr TSPColor kPanel = SPRgb(0x2E, 0x2F, 0x31);
constexpr TSPColor kPanelLight = SPRgb(0x55, 0x57, 0x5A);
constexpr TSPColor kPanelShadow = SPRgb(0x12, 0x12, 0x13);
constexpr TSPColor kOutline = SPRgb(0x08, 0x08, 0x08);
constexpr TSPColor kTitle = SPRgb(0x1C, 0x1D, 0x1F);
constexpr TSPColor kText = SPRgb(0xDD, 0xDD, 0xDD);
constexpr TSPColor kDimText = SPRgb(0x80, 0x80, 0x80);
constexpr TSPColor kAccent = SPRgb(0xE8, 0x9A, 0x2E);
constexpr TSPColor kHover = SPRgb(0x4A, 0x5A, 0x70);
constexpr TSPColor kField = SPRgb(0x12, 0x13, 0x14);
constexpr TSPColor kFieldText = SPRgb(0xF0, 0xF0, 0xF0);
constexpr TSPColor kSelection = SPRgb(0x3A, 0x5F, 0x8F);
constexpr TSPColor kButton = SPRgb(0x45, 0x47, 0x4A);
constexpr TSPColor kButtonDown = SPRgb(0x30, 0x31, 0x33);
constexpr TSPColor kFolder = SPRgb(0xE8, 0xC0, 0x6A);

TSPFontDesc UiFont(TSPColor color = kText, bool bold = false) {
  TSPFontDesc f;
  f.Name = "Tahoma";
  f.Size = 8;
  f.Bold = bold;
  f.Color = color;
  return f;
}

// Height of one row of text, the unit of every layout below. The fallback of 13 keeps rows from
// collapsing to nothing if the measure comes back as zero.
int32_t LineHeight(const TSPFontDesc& f) {
  int32_t h = TSPCanvas::MeasureText(f, "Ag").Cy;
  return h > 0 ? h : 13;
}

int32_t TextWidth(const TSPFontDesc& f, const std::string& s) { return TSPCanvas::MeasureText(f, s).Cx; }

// True for the second and later bytes of a UTF-8 sequence (10xxxxxx). Code that steps through text
// by bytes uses it to find where a character starts.
bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Texts cut with "..." at the end so they fit maxWidth.
std::string Elide(const TSPFontDesc& f, const std::string& s, int32_t maxWidth) {
  if (TextWidth(f, s) <= maxWidth) return s;
  std::string t = s;
  while (!t.empty()) {
    t.pop_back();
    while (!t.empty() && IsContinuation(static_cast<unsigned char>(t.back()))) t.pop_back();
    if (TextWidth(f, t + "...") <= maxWidth) return t + "...";
  }
  // Not even the three dots alone fit, since the last round of the loop tries them with nothing in
  // front.
  return "";
}

// Beginning of a path cut off instead of its end: the file name matters most.
std::string ElideFront(const TSPFontDesc& f, const std::string& s, int32_t maxWidth) {
  if (TextWidth(f, s) <= maxWidth) return s;
  // The cut moves forward one whole character at a time, so the result keeps the longest tail that
  // fits behind the dots. If "..." alone is too wide, the result is empty.
  size_t start = 0;
  while (start < s.size()) {
    ++start;
    while (start < s.size() && IsContinuation(static_cast<unsigned char>(s[start]))) ++start;
    std::string t = "..." + s.substr(start);
    if (TextWidth(f, t) <= maxWidth) return t;
  }
  return "";
}

// A pressed button swaps the light and dark bevel edges and moves its caption one pixel right and
// down, so it looks sunk. The accent frame of the default button lies one pixel outside r, so the
// space around a button has to leave room for it.
void DrawButton(TSPCanvas& c, const TSPRect& r, const std::string& caption, bool down, bool isDefault) {
  c.FillRect(r, down ? kButtonDown : kButton);
  c.Bevel(r, down ? kPanelShadow : kPanelLight, 1, down ? kPanelLight : kPanelShadow);
  if (isDefault) c.FrameRect(r.Inflated(1), kAccent);
  TSPFontDesc f = UiFont(kText, isDefault);
  TSPSize s = TSPCanvas::MeasureText(f, caption);
  c.DrawText(f, r.Left + (r.Width() - s.Cx) / 2 + (down ? 1 : 0), r.Top + (r.Height() - s.Cy) / 2 + (down ? 1 : 0),
             caption);
}

std::string Lower(std::string s) {
  for (char& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return s;
}

// Order of names in the file list. Names that differ only in case fall back to a byte comparison,
// so "A" comes before "a" and the order does not depend on how the folder was read.
bool LessNoCase(const std::string& a, const std::string& b) {
  std::string la = Lower(a), lb = Lower(b);
  return la != lb ? la < lb : a < b;
}

// Names are UTF-8 everywhere in the editor; paths convert explicitly, since a
// narrow path string on Windows is in the ANSI code page (and may not convert).
std::string ToUtf8(const fs::path& p) {
  std::u8string s = p.u8string();
  return std::string(s.begin(), s.end());
}
fs::path FromUtf8(const std::string& s) { return fs::path(std::u8string(s.begin(), s.end())); }

std::string Trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t");
  if (a == std::string::npos) return "";
  size_t b = s.find_last_not_of(" \t");
  return s.substr(a, b - a + 1);
}

}  // namespace

// Only the first answer counts: once Closed is set, later calls are dropped, so Escape after a
// click cannot answer a second time. The function is stored here and not called, so an event
// method can finish its work before any handler runs.
void TSPOverlay::Finish(std::function<void()> answer) {
  if (Closed) return;
  Closed = true;
  Answer = std::move(answer);
}

// Breaks text into lines by filling each with as many words as fit. Every '\n' ends a paragraph
// and a '\r' before it is dropped, so "a\r\nb" gives "a" and "b". An empty paragraph gives an
// empty line, and an empty text gives one empty line, so the result always has at least one entry.
std::vector<std::string> SPWrapText(const TSPFontDesc& font, const std::string& text, int32_t maxWidth) {
  std::vector<std::string> lines;
  std::string paragraph;
  auto wrap = [&](const std::string& para) {
    if (para.empty()) {
      lines.push_back("");
      return;
    }
    std::string line;
    size_t i = 0;
    while (i < para.size()) {
      size_t j = para.find(' ', i);
      std::string word = para.substr(i, j == std::string::npos ? std::string::npos : j - i);
      i = j == std::string::npos ? para.size() : j + 1;
      std::string candidate = line.empty() ? word : line + " " + word;
      // The first word of a line is taken even if it is too wide; the loop below then cuts it.
      // With room for two words, "aa bb cc" becomes "aa bb" and "cc".
      if (line.empty() || TextWidth(font, candidate) <= maxWidth) {
        line = candidate;
      } else {
        lines.push_back(line);
        line = word;
      }
      // A single word wider than the box is cut where it no longer fits.
      while (TextWidth(font, line) > maxWidth && line.size() > 1) {
        // Finds the longest head that fits, backing up to the start of a character. The cut stays
        // between 1 and size - 1, so each round takes at least one byte off the line and the outer
        // loop ends even when maxWidth is narrower than one character.
        size_t cut = line.size();
        while (cut > 1 && TextWidth(font, line.substr(0, cut)) > maxWidth) {
          --cut;
          while (cut > 1 && IsContinuation(static_cast<unsigned char>(line[cut]))) --cut;
        }
        lines.push_back(line.substr(0, cut));
        line = line.substr(cut);
      }
    }
    lines.push_back(line);
  };
  // Runs one step past the last character so that the final paragraph, which has no '\n' after it,
  // is wrapped as well.
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '\n') {
      if (!paragraph.empty() && paragraph.back() == '\r') paragraph.pop_back();
      wrap(paragraph);
      paragraph.clear();
    } else {
      paragraph += text[i];
    }
  }
  return lines;
}

// ---------------------------------------------------------------- text field

void TSPTextField::SetText(const std::string& text, bool selectAll) {
  FText = text.substr(0, MaxLength);
  while (!FText.empty() && IsContinuation(static_cast<unsigned char>(FText.back()))) FText.pop_back();
  FCaret = FText.size();
  // An empty text is never marked as selected, because Paint hides the caret while everything is
  // selected and an empty field would then show nothing.
  FAllSelected = selectAll && !FText.empty();
}

// Handles the editing keys and returns false for keys that mean nothing to a field, such as Enter
// or Tab. The caret is a byte offset that prev and next move by whole characters. The only
// selection is the whole text: Left and Right then jump to its start or end, Backspace and Delete
// remove it, and any handled key drops it.
bool TSPTextField::Key(TSPKey key) {
  auto prev = [&](size_t p) {
    if (p == 0) return p;
    --p;
    while (p > 0 && IsContinuation(static_cast<unsigned char>(FText[p]))) --p;
    return p;
  };
  auto next = [&](size_t p) {
    if (p >= FText.size()) return FText.size();
    ++p;
    while (p < FText.size() && IsContinuation(static_cast<unsigned char>(FText[p]))) ++p;
    return p;
  };
  switch (key) {
    case TSPKey::Left:
      FCaret = FAllSelected ? 0 : prev(FCaret);
      break;
    case TSPKey::Right:
      FCaret = FAllSelected ? FText.size() : next(FCaret);
      break;
    case TSPKey::Home:
      FCaret = 0;
      break;
    case TSPKey::End:
      FCaret = FText.size();
      break;
    case TSPKey::Backspace:
      if (FAllSelected) {
        FText.clear();
        FCaret = 0;
      } else if (FCaret > 0) {
        size_t p = prev(FCaret);
        FText.erase(p, FCaret - p);
        FCaret = p;
      }
      break;
    case TSPKey::Delete:
      if (FAllSelected) {
        FText.clear();
        FCaret = 0;
      } else if (FCaret < FText.size()) {
        FText.erase(FCaret, next(FCaret) - FCaret);
      }
      break;
    default:
      return false;
  }
  FAllSelected = false;
  return true;
}

// Puts typed text in at the caret, replacing the text if all of it is selected. Control bytes are
// dropped first, so line breaks and tabs cannot get into a one-line field; if nothing is left, the
// selection stays untouched.
void TSPTextField::Insert(const std::string& utf8) {
  std::string clean;
  for (unsigned char ch : utf8)
    if (ch >= 0x20 && ch != 0x7F) clean += static_cast<char>(ch);
  if (clean.empty()) return;
  if (FAllSelected) {
    FText.clear();
    FCaret = 0;
    FAllSelected = false;
  }
  // MaxLength counts bytes. Text that would exceed it is refused whole and not cut, which could
  // split a character. The test comes after the selection is cleared, so replaced text does not
  // count.
  if (FText.size() + clean.size() > MaxLength) return;
  FText.insert(FCaret, clean);
  FCaret += clean.size();
}

// Left edge of the text in editor pixels, shared by Paint and ClickAt so that a click lands on
// what is drawn. In a field 100 wide, 92 pixels are usable; with the caret 120 pixels into the
// text, the shift is 28 and the caret is drawn 96 pixels from the field's left edge.
int32_t TSPTextField::TextX(const TSPFontDesc& font, const TSPRect& rect) const {
  // Long texts scroll so that the caret stays inside the field.
  int32_t inner = rect.Width() - 8;
  int32_t caretX = TextWidth(font, FText.substr(0, FCaret));
  int32_t shift = caretX > inner ? caretX - inner : 0;
  return rect.Left + 4 - shift;
}

void TSPTextField::ClickAt(const TSPFontDesc& font, const TSPRect& rect, int32_t x) {
  // The text position has to be taken before FCaret changes, because the scroll shift depends on
  // the caret and the click refers to the text as it is on screen.
  int32_t x0 = TextX(font, rect);
  FAllSelected = false;
  size_t best = 0;
  int32_t bestDist = INT32_MAX;
  // Measures the text up to each character boundary, including the end, and takes the one nearest
  // to x. On a tie the earlier boundary wins. A click beyond either end therefore puts the caret
  // at that end.
  for (size_t p = 0; p <= FText.size(); ++p) {
    if (p < FText.size() && IsContinuation(static_cast<unsigned char>(FText[p]))) continue;
    int32_t d = std::abs(x0 + TextWidth(font, FText.substr(0, p)) - x);
    if (d < bestDist) {
      bestDist = d;
      best = p;
    }
  }
  FCaret = best;
}

void TSPTextField::Paint(TSPCanvas& c, const TSPFontDesc& font, const TSPRect& rect, bool focused) const {
  c.FillRect(rect, kField);
  c.Bevel(rect, kPanelShadow, 1, kPanelLight);
  // The clip keeps scrolled text and the caret off the bevel; it has to be popped at the end or
  // later drawing on this canvas stays cut to the field.
  c.PushClip(rect.Inflated(-2));
  int32_t x = TextX(font, rect);
  int32_t h = LineHeight(font);
  int32_t y = rect.Top + (rect.Height() - h) / 2;
  if (FAllSelected) c.FillRect({x - 1, y, x + TextWidth(font, FText) + 1, y + h}, kSelection);
  TSPFontDesc f = font;
  f.Color = kFieldText;
  c.DrawText(f, x, y, FText);
  if (focused && !FAllSelected) {
    int32_t cx = x + TextWidth(font, FText.substr(0, FCaret));
    c.VLine(cx, y, y + h, kAccent);
  }
  c.PopClip();
}

// ---------------------------------------------------------------- menu

namespace {
constexpr int32_t kMenuPadX = 6;
// Reserved at the left of every item, ticked or not, so that all captions in a column start at the
// same x.
constexpr int32_t kCheckWidth = 16;
constexpr int32_t kSeparatorHeight = 7;
}  // namespace

TSPMenuOverlay::TSPMenuOverlay(std::unique_ptr<TSPPopupMenu> menu, int32_t x, int32_t y, int32_t width, int32_t height)
    : FMenu(std::move(menu)) {
  // A null menu becomes an empty one, so the other methods can use FMenu without a test. With no
  // items the box gets zero size and Paint draws nothing.
  if (!FMenu) FMenu = std::make_unique<TSPPopupMenu>();
  TSPFontDesc f = UiFont();
  int32_t rowH = LineHeight(f) + 5;
  size_t n = FMenu->Items.size();
  FItemRects.resize(n);
  FItemColumns.resize(n);
  // Columns: a break starts a new one; the first item always opens column 0.
  std::vector<int32_t> colWidth, colHeight;
  // col counts the columns opened so far and cy is the next free y in the current one. Each column
  // starts at 2, just inside the border.
  int32_t col = -1, cy = 0;
  for (size_t i = 0; i < n; ++i) {
    const TSPMenuItem& it = FMenu->Items[i];
    if (col < 0 || it.BreakBefore) {
      ++col;
      colWidth.push_back(0);
      colHeight.push_back(0);
      cy = 2;
    }
    int32_t h = it.Separator ? kSeparatorHeight : rowH;
    int32_t w = it.Separator ? 20 : TextWidth(f, it.Caption) + kCheckWidth + 2 * kMenuPadX;
    colWidth[static_cast<size_t>(col)] = std::max(colWidth[static_cast<size_t>(col)], w);
    // Rectangles are relative to the menu's corner. Left and right stay 0 for now, since a
    // column's width is known only after all its items have been measured.
    FItemRects[i] = {0, cy, 0, cy + h};
    FItemColumns[i] = col;
    cy += h;
    colHeight[static_cast<size_t>(col)] = cy + 2;
  }
  FColumnCount = colWidth.size();
  std::vector<int32_t> colLeft(FColumnCount);
  // Lines the columns up from left to right, each at least 60 wide, with one pixel between them
  // for the divider. Columns measured at 80 and 40 start at 1 and 82; the second is widened to 60
  // and ends at 142, and the right border makes the total 143.
  int32_t total = 1, maxH = 0;
  for (size_t c = 0; c < FColumnCount; ++c) {
    colLeft[c] = total;
    total += std::max(colWidth[c], 60) + (c + 1 < FColumnCount ? 1 : 0);
    maxH = std::max(maxH, colHeight[c]);
  }
  total += 1;
  for (size_t i = 0; i < n; ++i) {
    size_t c = static_cast<size_t>(FItemColumns[i]);
    FItemRects[i].Left = colLeft[c];
    FItemRects[i].Right = colLeft[c] + std::max(colWidth[c], 60);
  }
  int32_t w = n ? total : 0, h = n ? maxH + 1 : 0;
  // Keep the menu inside the editor where it fits; a menu larger than the
  // editor starts at its left or top edge and is cut there.
  if (x + w > width) x = width - w;
  // Moving the menu up or left can make the position negative when it is larger than the editor,
  // so the clamp to 0 has to come after both moves.
  if (y + h > height) y = height - h;
  x = std::max(x, 0);
  y = std::max(y, 0);
  FBounds = {x, y, x + w, y + h};
}

// Turns the stored menu-relative rectangle into editor pixels. An index out of range gives an
// empty rectangle.
TSPRect TSPMenuOverlay::ItemRect(int32_t i) const {
  if (i < 0 || i >= static_cast<int32_t>(FItemRects.size())) return {};
  return FItemRects[static_cast<size_t>(i)].Offset(FBounds.Left, FBounds.Top);
}

int32_t TSPMenuOverlay::ItemColumn(int32_t i) const {
  return i < 0 || i >= static_cast<int32_t>(FItemColumns.size()) ? -1 : FItemColumns[static_cast<size_t>(i)];
}

// Index of the item under an editor position, or -1 outside the menu and on its border or column
// dividers. Separators and disabled items are returned as well; callers filter them through
// Selectable.
int32_t TSPMenuOverlay::ItemAt(int32_t x, int32_t y) const {
  if (!FBounds.Contains(x, y)) return -1;
  for (size_t i = 0; i < FItemRects.size(); ++i)
    if (FItemRects[i].Contains(x - FBounds.Left, y - FBounds.Top)) return static_cast<int32_t>(i);
  return -1;
}

bool TSPMenuOverlay::Selectable(int32_t i) const {
  if (i < 0 || i >= FMenu->Count()) return false;
  const TSPMenuItem& it = FMenu->Items[static_cast<size_t>(i)];
  return !it.Separator && it.Enabled;
}

// Keeps FHover at either -1 or the index of a selectable item, which the key handling relies on. A
// repaint is asked for only when the highlight really moves.
void TSPMenuOverlay::SetHover(int32_t i) {
  if (!Selectable(i)) i = -1;
  if (i == FHover) return;
  FHover = i;
  NeedsPaint = true;
}

void TSPMenuOverlay::Pick(int32_t i) {
  if (!Selectable(i)) return;
  // Both pointers lead into the menu that this overlay owns, so Items must not change between the
  // pick and the answer.
  const TSPMenuItem* item = &FMenu->Items[static_cast<size_t>(i)];
  const TSPPopupMenu* menu = FMenu.get();
  // The overlay (and so the menu) lives until the answer has run.
  Finish([item, menu] {
    if (item->OnClick) item->OnClick(*item, *menu);
  });
}

// Draws rows in editor pixels from the rectangles fixed in the constructor. Rows that start beyond
// the canvas are skipped, which matters only for a menu larger than the editor.
void TSPMenuOverlay::Paint(TSPCanvas& c) {
  NeedsPaint = false;
  if (FBounds.IsEmpty()) return;
  c.FillRect(FBounds, kPanel);
  c.FrameRect(FBounds, kOutline);
  c.Bevel(FBounds.Inflated(-1), kPanelLight, 1, kPanelShadow);
  TSPFontDesc f = UiFont();
  TSPFontDesc dim = UiFont(kDimText);
  int32_t h = LineHeight(f);
  for (size_t i = 0; i < FItemRects.size(); ++i) {
    TSPRect r = ItemRect(static_cast<int32_t>(i));
    if (r.Left >= c.Width() || r.Top >= c.Height()) continue;
    const TSPMenuItem& it = FMenu->Items[i];
    // Only the first item of a column, whose top is 2 below the menu's, draws the divider to its
    // left, so each divider is drawn once over the full height.
    if (FItemColumns[i] > 0 && r.Top <= FBounds.Top + 3)
      c.VLine(r.Left - 1, FBounds.Top + 2, FBounds.Bottom - 2, kPanelShadow);
    if (it.Separator) {
      int32_t sy = r.Top + r.Height() / 2;
      c.HLine(r.Left + 4, r.Right - 4, sy, kPanelShadow);
      c.HLine(r.Left + 4, r.Right - 4, sy + 1, kPanelLight);
      continue;
    }
    bool hot = static_cast<int32_t>(i) == FHover;
    if (hot) c.FillRect(r.Inflated(-1, 0), kHover);
    int32_t ty = r.Top + (r.Height() - h) / 2;
    if (it.Checked) {
      // A tick drawn as two strokes, in the accent colour.
      float cx = static_cast<float>(r.Left + kMenuPadX + 1), cy = static_cast<float>(r.Top) + r.Height() / 2.0f;
      c.ThickLine(cx, cy, cx + 3.0f, cy + 3.0f, 1.8f, kAccent);
      c.ThickLine(cx + 3.0f, cy + 3.0f, cx + 9.0f, cy - 4.0f, 1.8f, kAccent);
    }
    c.DrawText(it.Enabled ? f : dim, r.Left + kMenuPadX + kCheckWidth, ty, it.Caption);
  }
}

void TSPMenuOverlay::MouseDown(TSPMouseButton, TSPShiftState, int32_t x, int32_t y) {
  if (!FBounds.Contains(x, y)) {
    Finish();  // a press outside closes the menu and does nothing else
    return;
  }
  // A fresh press inside the menu means that the release after it is meant as a choice, so it must
  // not be swallowed.
  FArmed = false;
  SetHover(ItemAt(x, y));
}

void TSPMenuOverlay::MouseMove(TSPShiftState, int32_t x, int32_t y) {
  int32_t i = ItemAt(x, y);
  if (i != FHover) FArmed = false;
  SetHover(i);
}

// A release on a selectable item picks it, with whichever button. While FArmed is set, the release
// only clears it and picks nothing; a press in the menu or a move to another item clears it
// earlier. A release elsewhere leaves the menu open.
void TSPMenuOverlay::MouseUp(TSPMouseButton, TSPShiftState, int32_t x, int32_t y) {
  int32_t i = ItemAt(x, y);
  if (FArmed) {
    FArmed = false;
    return;
  }
  Pick(i);
}

void TSPMenuOverlay::MouseLeave() { SetHover(-1); }

void TSPMenuOverlay::Key(TSPKey key, TSPShiftState) {
  int32_t n = FMenu->Count();
  // Next selectable item from a start index in direction dir, wrapping at both ends. It looks at n
  // items at most and returns -1 if none can be selected. The added n keeps the index positive:
  // with 5 items, one up from 0 is (-1 + 5) % 5 = 4.
  auto step = [&](int32_t from, int32_t dir) {
    for (int32_t k = 0, i = from; k < n; ++k) {
      i = ((i + dir) % n + n) % n;
      if (Selectable(i)) return i;
    }
    return -1;
  };
  switch (key) {
    case TSPKey::Escape:
      Finish();
      break;
    case TSPKey::Enter:
      Pick(FHover);
      break;
    case TSPKey::Down:
      // With nothing highlighted, starting from -1 makes Down reach item 0 first; Up starts from 0
      // and so wraps to the last item.
      if (n) SetHover(step(FHover < 0 ? -1 : FHover, 1));
      break;
    case TSPKey::Up:
      if (n) SetHover(step(FHover < 0 ? 0 : FHover, -1));
      break;
    case TSPKey::Left:
    case TSPKey::Right: {
      // The item at the same height in the neighbouring column.
      if (FHover < 0 || FColumnCount < 2) break;
      int32_t col = FItemColumns[static_cast<size_t>(FHover)] + (key == TSPKey::Right ? 1 : -1);
      if (col < 0 || col >= static_cast<int32_t>(FColumnCount)) break;
      // Picks the selectable item whose top is closest to the highlighted one. If the tops are 2,
      // 20 and 38 and the one at 20 is disabled, both others are 18 away from 20 and the first, at
      // 2, wins. A column with nothing selectable leaves the highlight where it is.
      int32_t y = FItemRects[static_cast<size_t>(FHover)].Top, best = -1, bestD = INT32_MAX;
      for (int32_t i = 0; i < n; ++i)
        if (FItemColumns[static_cast<size_t>(i)] == col && Selectable(i)) {
          int32_t d = std::abs(FItemRects[static_cast<size_t>(i)].Top - y);
          if (d < bestD) bestD = d, best = i;
        }
      if (best >= 0) SetHover(best);
      break;
    }
    default:
      break;
  }
}

// ---------------------------------------------------------------- dialogs

namespace {
constexpr int32_t kTitleHeight = 18;
constexpr int32_t kButtonWidth = 72;
constexpr int32_t kButtonHeight = 20;
constexpr int32_t kMargin = 10;
}  // namespace

// Sizes the box around its content and centres it, keeping the top left corner inside a smaller
// editor. The three margins are those above the content, between content and buttons, and below
// the buttons; PaintFrame returns the area that is left, so both sums have to change together.
void TSPDialogOverlay::Place(int32_t contentWidth, int32_t contentHeight, int32_t editorWidth, int32_t editorHeight) {
  int32_t w = contentWidth + 2 * kMargin;
  // Four pixels more than the lines need, so descenders stay inside.
  int32_t h = contentHeight + 4 + TitleHeight() + kButtonHeight + 3 * kMargin;
  int32_t x = std::max(0, (editorWidth - w) / 2), y = std::max(0, (editorHeight - h) / 2);
  FBounds = {x, y, x + w, y + h};
}

// Lines the buttons up from left to right, ending at the right margin. It reads FBounds, so Place
// has to run first. With the box's right edge at 400, two buttons start at 238 and 318 and the
// second ends at 390. The position in captions is the index that ButtonClicked gets.
void TSPDialogOverlay::PlaceButtons(const std::vector<std::string>& captions) {
  FButtons.clear();
  int32_t n = static_cast<int32_t>(captions.size());
  int32_t x = FBounds.Right - kMargin - n * kButtonWidth - (n - 1) * 8;
  int32_t y = FBounds.Bottom - kMargin - kButtonHeight;
  for (int32_t i = 0; i < n; ++i) {
    FButtons.push_back({captions[static_cast<size_t>(i)], SPRectOfSize(x, y, kButtonWidth, kButtonHeight)});
    x += kButtonWidth + 8;
  }
}

// Draws shadow, box, title and buttons and returns the rectangle left for the content. Its height
// is the contentHeight given to Place plus 2, whatever the title's height.
TSPRect TSPDialogOverlay::PaintFrame(TSPCanvas& c) const {
  // A soft shadow under the box so it stands off the panel behind it.
  c.BlendRect(FBounds.Offset(3, 3), 0, 90);
  c.FillRect(FBounds, kPanel);
  c.FrameRect(FBounds, kOutline);
  c.Bevel(FBounds.Inflated(-1), kPanelLight, 1, kPanelShadow);
  TSPRect title{FBounds.Left + 2, FBounds.Top + 2, FBounds.Right - 2, FBounds.Top + 2 + TitleHeight()};
  if (!FTitle.empty()) {
    c.FillRect(title, kTitle);
    c.HLine(title.Left, title.Right, title.Bottom - 1, kAccent);
    TSPFontDesc f = UiFont(kText, true);
    c.DrawText(f, title.Left + 6, title.Top + (kTitleHeight - 1 - LineHeight(f)) / 2,
               Elide(f, FTitle, title.Width() - 12));
  }
  for (size_t i = 0; i < FButtons.size(); ++i)
    DrawButton(c, FButtons[i].Rect, FButtons[i].Caption, static_cast<int32_t>(i) == FPressedButton,
               static_cast<int32_t>(i) == FDefaultButton);
  return {FBounds.Left + kMargin, title.Bottom + kMargin, FBounds.Right - kMargin,
          FBounds.Bottom - 2 * kMargin - kButtonHeight};
}

// Only remembers and shows which button is held; the action waits for MouseUp.
void TSPDialogOverlay::MouseDown(TSPMouseButton button, TSPShiftState, int32_t x, int32_t y) {
  if (button != TSPMouseButton::Left) return;
  for (size_t i = 0; i < FButtons.size(); ++i)
    if (FButtons[i].Rect.Contains(x, y)) {
      FPressedButton = static_cast<int32_t>(i);
      NeedsPaint = true;
    }
}

void TSPDialogOverlay::MouseUp(TSPMouseButton /*button*/, TSPShiftState, int32_t x, int32_t y) {
  // The pressed state is cleared on every release, also one beside the button, so sliding off a
  // button before letting go cancels the click.
  int32_t pressed = FPressedButton;
  if (pressed < 0) return;
  FPressedButton = -1;
  NeedsPaint = true;
  // A button acts when the release is on the button that was pressed.
  if (FButtons[static_cast<size_t>(pressed)].Rect.Contains(x, y)) ButtonClicked(pressed);
}

// The text may be as wide as the editor less 80, held between 120 and 420: an editor 300 wide
// wraps at 220. The box then shrinks to its longest line but not below 180, unless the wrap width
// itself is smaller. Buttons come last because they hang on the finished bounds.
TSPMessageOverlay::TSPMessageOverlay(const std::string& text, TSPMessageButtons buttons, TSPMessageHandler handler,
                                     int32_t editorWidth, int32_t editorHeight)
    : FKind(buttons), FHandler(std::move(handler)) {
  TSPFontDesc f = UiFont();
  int32_t maxW = std::clamp(editorWidth - 80, 120, 420);
  FLines = SPWrapText(f, text, maxW);
  int32_t w = 180;
  for (const std::string& l : FLines) w = std::max(w, TextWidth(f, l));
  w = std::min(w, maxW);
  Place(w, static_cast<int32_t>(FLines.size()) * LineHeight(f), editorWidth, editorHeight);
  PlaceButtons(buttons == TSPMessageButtons::YesNo ? std::vector<std::string>{"Yes", "No"}
                                                   : std::vector<std::string>{"OK"});
}

void TSPMessageOverlay::Paint(TSPCanvas& c) {
  NeedsPaint = false;
  TSPRect area = PaintFrame(c);
  TSPFontDesc f = UiFont();
  int32_t h = LineHeight(f);
  c.PushClip(area);
  for (size_t i = 0; i < FLines.size(); ++i)
    c.DrawText(f, area.Left, area.Top + static_cast<int32_t>(i) * h, FLines[i]);
  c.PopClip();
}

// Captures copies of the handler and the result, so the stored answer needs nothing from this
// overlay when it runs.
void TSPMessageOverlay::Answer(TSPMessageResult r) {
  TSPMessageHandler h = FHandler;
  Finish([h, r] {
    if (h) h(r);
  });
}

void TSPMessageOverlay::ButtonClicked(int32_t index) {
  if (FKind == TSPMessageButtons::Ok)
    Answer(TSPMessageResult::Ok);
  else
    Answer(index == 0 ? TSPMessageResult::Yes : TSPMessageResult::No);
}

// Escape ends up here. A box with one button has only one answer to give, while a question counts
// as No, so that dismissing it never confirms anything.
void TSPMessageOverlay::Cancel() {
  Answer(FKind == TSPMessageButtons::Ok ? TSPMessageResult::Ok : TSPMessageResult::No);
}

void TSPMessageOverlay::Key(TSPKey key, TSPShiftState) {
  if (key == TSPKey::Enter) ButtonClicked(FDefaultButton);
  if (key == TSPKey::Escape) Cancel();
  if (key == TSPKey::Left || key == TSPKey::Right || key == TSPKey::Tab) {
    // Moves the default mark, and with it what Enter will press, to the next button and round
    // again. With two buttons, Left and Right do the same; with one, it stays at 0.
    FDefaultButton = (FDefaultButton + 1) % static_cast<int32_t>(FButtons.size());
    NeedsPaint = true;
  }
}

// Lets a question be answered by typing y or n in either case. Input of more than one byte cannot
// be one of these letters and is ignored.
void TSPMessageOverlay::Text(const std::string& utf8) {
  if (FKind != TSPMessageButtons::YesNo || utf8.size() != 1) return;
  char ch = static_cast<char>(std::tolower(static_cast<unsigned char>(utf8[0])));
  if (ch == 'y') Answer(TSPMessageResult::Yes);
  if (ch == 'n') Answer(TSPMessageResult::No);
}

TSPInputOverlay::TSPInputOverlay(const std::string& caption, const std::string& prompt, const std::string& proposed,
                                 TSPInputHandler handler, int32_t editorWidth, int32_t editorHeight)
    : FPrompt(prompt), FProposed(proposed), FHandler(std::move(handler)) {
  FTitle = caption;
  FField.SetText(proposed, true);
  TSPFontDesc f = UiFont();
  // The box follows the wider of prompt and caption between 260 and 360 pixels, then gives way to
  // a narrow editor but not below 120. The prompt is cut in Paint if it is still too long.
  int32_t w = std::clamp(std::max(TextWidth(f, prompt), TextWidth(f, caption) + 20), 260, 360);
  w = std::min(w, std::max(120, editorWidth - 2 * kMargin - 4));
  int32_t h = LineHeight(f) + 6 + 22;
  Place(w, h, editorWidth, editorHeight);
  PlaceButtons({"OK", "Cancel"});
  // Repeats the top of the area that PaintFrame returns and adds the prompt line and a gap of 6.
  // The height h above counts the same parts, so the three have to stay in step.
  int32_t top = FBounds.Top + 2 + TitleHeight() + kMargin + LineHeight(f) + 6;
  FFieldRect = {FBounds.Left + kMargin, top, FBounds.Right - kMargin, top + 22};
}

void TSPInputOverlay::Paint(TSPCanvas& c) {
  NeedsPaint = false;
  TSPRect area = PaintFrame(c);
  TSPFontDesc f = UiFont();
  c.DrawText(f, area.Left, area.Top, Elide(f, FPrompt, area.Width()));
  FField.Paint(c, f, FFieldRect, true);
}

// A press in the field moves the caret; all others go on to the buttons.
void TSPInputOverlay::MouseDown(TSPMouseButton button, TSPShiftState shift, int32_t x, int32_t y) {
  if (FFieldRect.Contains(x, y)) {
    FField.ClickAt(UiFont(), FFieldRect, x);
    NeedsPaint = true;
    return;
  }
  TSPDialogOverlay::MouseDown(button, shift, x, y);
}

void TSPInputOverlay::ButtonClicked(int32_t index) {
  TSPInputHandler h = FHandler;
  bool ok = index == 0;
  // Cancel hands back the text proposed at the start, not what was typed since.
  std::string text = ok ? FField.Text() : FProposed;
  Finish([h, ok, text] {
    if (h) h(ok, text);
  });
}

// Enter and Escape act as the OK and Cancel buttons, whose indexes are 0 and 1. Of the remaining
// keys, only those the field handles cause a repaint.
void TSPInputOverlay::Key(TSPKey key, TSPShiftState) {
  if (key == TSPKey::Enter) return ButtonClicked(0);
  if (key == TSPKey::Escape) return ButtonClicked(1);
  if (FField.Key(key)) NeedsPaint = true;
}

void TSPInputOverlay::Text(const std::string& utf8) {
  FField.Insert(utf8);
  NeedsPaint = true;
}

// ---------------------------------------------------------------- file chooser

namespace {
constexpr int32_t kRowHeight = 16;
}

TSPFileChooserOverlay::TSPFileChooserOverlay(TSPEditor& editor, const TSPFileChooserOptions& options,
                                             TSPFileHandler handler, int32_t editorWidth, int32_t editorHeight)
    : FEditor(editor), FOptions(options), FHandler(std::move(handler)) {
  FTitle = options.Title.empty() ? (options.Save ? "Save" : "Open") : options.Title;
  // "Description(*.a;*.b)|*.a;*.b|...": the first pair is the one in use.
  size_t bar = options.Filter.find('|');
  FFilterText = options.Filter.substr(0, bar);
  if (bar != std::string::npos) {
    std::string pat = options.Filter.substr(bar + 1);
    pat = pat.substr(0, pat.find('|'));
    // Splits the pattern list at ';' and keeps the lower-case extensions without "*.", so "*.SPI;
    // *.txt" gives "spi" and "txt". A pattern for all files empties the list and stops, because an
    // empty FPatterns lets every file through. Setting i past the end finishes the loop after the
    // last part.
    size_t i = 0;
    while (i <= pat.size()) {
      size_t j = pat.find(';', i);
      std::string one = Trim(pat.substr(i, j == std::string::npos ? std::string::npos : j - i));
      i = j == std::string::npos ? pat.size() + 1 : j + 1;
      if (one == "*" || one == "*.*") {
        FPatterns.clear();
        break;
      }
      if (one.size() > 2 && one.compare(0, 2, "*.") == 0) FPatterns.push_back(Lower(one.substr(2)));
    }
  }
  int32_t w = std::clamp(editorWidth - 60, 200, 480);
  int32_t h = std::clamp(editorHeight - 60, 140, 300);
  Place(w, h, editorWidth, editorHeight);
  PlaceButtons({options.Save ? "Save" : "Open", "Cancel"});
  // The list hangs from the top, below the folder line, and the name field is placed from the
  // bottom, above the filter text and the buttons; the list gets what lies between. With content
  // 300 high and a title of 18, the box is 372 high, the list runs from 48 to 286 and shows 14
  // rows. It never gets lower than one row.
  int32_t top = FBounds.Top + 2 + TitleHeight() + kMargin;
  int32_t left = FBounds.Left + kMargin, right = FBounds.Right - kMargin;
  int32_t listTop = top + 18;
  int32_t nameTop = FBounds.Bottom - 2 * kMargin - kButtonHeight - 22 - 18;
  FListRect = {left, listTop, right, std::max(listTop + kRowHeight, nameTop - 6)};
  FNameRect = {left + 64, nameTop, right, nameTop + 22};
  FName.SetText(options.FileName, false);
  std::error_code ec;
  std::string start = options.Folder;
  // A start folder that is empty or cannot be opened as a folder is replaced by the current
  // directory, since Navigate would refuse it and leave the list empty.
  if (start.empty() || !fs::is_directory(FromUtf8(start), ec)) start = ToUtf8(fs::current_path(ec));
  Navigate(start);
}

// Reads a folder into FEntries: "..", then folders, then files, each group sorted by name. If the
// path is not a folder it returns before touching anything, so the old list stays usable. A read
// error part way ends the listing with what was found so far.
void TSPFileChooserOverlay::Navigate(const std::string& folder) {
  std::error_code ec;
  fs::path p = fs::absolute(FromUtf8(folder), ec);
  if (ec || !fs::is_directory(p, ec)) return;
  // Resolves the ".." that Open appends: "/a/b/.." becomes "/a/". The lines below then take off
  // the trailing separator, except at a root, where "/" has to stay as it is.
  p = p.lexically_normal();
  std::string s = ToUtf8(p);
  if (s.size() > 1 && (s.back() == '/' || s.back() == '\\') && p.has_parent_path() && p != p.root_path()) s.pop_back();
  FFolder = s;
  FEntries.clear();
  std::vector<TEntry> folders, files;
  for (fs::directory_iterator it(p, fs::directory_options::skip_permission_denied, ec), end; !ec && it != end;
       it.increment(ec)) {
    // An entry that cannot be examined, such as a broken link, reports into its own error code and
    // is listed as a file; with ec it would end the whole loop.
    std::error_code e2;
    std::string name = ToUtf8(it->path().filename());
    if (name.empty() || name[0] == '.') continue;  // hidden entries stay hidden, as file dialogs do
    if (it->is_directory(e2)) {
      folders.push_back({name, true});
    } else {
      std::string ext = Lower(ToUtf8(it->path().extension()));
      if (!ext.empty()) ext.erase(0, 1);
      if (FPatterns.empty() || std::find(FPatterns.begin(), FPatterns.end(), ext) != FPatterns.end())
        files.push_back({name, false});
    }
  }
  auto byName = [](const TEntry& a, const TEntry& b) { return LessNoCase(a.Name, b.Name); };
  std::sort(folders.begin(), folders.end(), byName);
  std::sort(files.begin(), files.end(), byName);
  if (p.has_parent_path() && p != p.root_path()) FEntries.push_back({"..", true});
  FEntries.insert(FEntries.end(), folders.begin(), folders.end());
  FEntries.insert(FEntries.end(), files.begin(), files.end());
  // Selection and scroll position are indexes into the old list and mean nothing in the new one.
  FSelected = -1;
  FScroll = 0;
  NeedsPaint = true;
}

int32_t TSPFileChooserOverlay::VisibleRows() const { return std::max(1, (FListRect.Height() - 2) / kRowHeight); }

// Rectangle of an entry in editor pixels, or an empty one if it is scrolled out of view. Paint and
// MouseDown start at FScroll and stop at the first empty rectangle.
TSPRect TSPFileChooserOverlay::EntryRect(int32_t i) const {
  int32_t row = i - FScroll;
  if (i < 0 || i >= static_cast<int32_t>(FEntries.size()) || row < 0 || row >= VisibleRows()) return {};
  int32_t y = FListRect.Top + 1 + row * kRowHeight;
  return {FListRect.Left + 1, y, FListRect.Right - 1, y + kRowHeight};
}

// Selects the entry nearest to i, so callers may step past either end. The list scrolls just
// enough to show it: with 14 rows and FScroll at 0, entry 20 moves FScroll to 7. A file's name
// goes into the name field; a folder leaves the typed name alone.
void TSPFileChooserOverlay::Select(int32_t i) {
  int32_t n = static_cast<int32_t>(FEntries.size());
  if (n == 0) return;
  i = std::clamp(i, 0, n - 1);
  FSelected = i;
  if (i < FScroll) FScroll = i;
  if (i >= FScroll + VisibleRows()) FScroll = i - VisibleRows() + 1;
  if (!FEntries[static_cast<size_t>(i)].Folder) FName.SetText(FEntries[static_cast<size_t>(i)].Name, false);
  NeedsPaint = true;
}

void TSPFileChooserOverlay::Open(int32_t i) {
  if (i < 0 || i >= static_cast<int32_t>(FEntries.size())) return;
  // e refers into FEntries, which Navigate clears, so the path is built before the call and e must
  // not be used after it.
  const TEntry& e = FEntries[static_cast<size_t>(i)];
  if (e.Folder) {
    Navigate(ToUtf8(FromUtf8(FFolder) / FromUtf8(e.Name)));
  } else {
    FName.SetText(e.Name, false);
    Accept();
  }
}

void TSPFileChooserOverlay::Done(const std::string& path) {
  TSPFileHandler h = FHandler;
  Finish([h, path] {
    if (h) h(true, path);
  });
}

// Turns the typed name into a path and either opens it as a folder, asks a question or answers
// with it. It does nothing while a question is open or once an answer is stored. An empty name
// opens the selected folder, if there is one.
void TSPFileChooserOverlay::Accept() {
  if (FAsking || Closed) return;
  std::string name = Trim(FName.Text());
  if (name.empty()) {
    if (FSelected >= 0 && FEntries[static_cast<size_t>(FSelected)].Folder) Open(FSelected);
    return;
  }
  std::error_code ec;
  fs::path p = FromUtf8(name);
  // A relative name belongs to the folder shown, not to the process's current directory; an
  // absolute one may lead anywhere.
  if (!p.is_absolute()) p = FromUtf8(FFolder) / p;
  p = p.lexically_normal();
  if (fs::is_directory(p, ec)) {
    FName.SetText("", false);
    Navigate(ToUtf8(p));
    return;
  }
  // The extension is added before the file is looked up, so typing "lead" with the default "spi"
  // checks for, and answers with, "lead.spi".
  if (!p.has_extension() && !FOptions.DefaultExt.empty()) p += FromUtf8("." + FOptions.DefaultExt);
  std::string shown = ToUtf8(p.filename());
  bool exists = fs::exists(p, ec);
  if (FOptions.Save) {
    if (!fs::is_directory(p.parent_path(), ec)) {
      FAsking = true;
      FEditor.ShowMessage("The folder of \"" + shown + "\" does not exist.", TSPMessageButtons::Ok,
                          [this](TSPMessageResult) { FAsking = false; });
      return;
    }
    if (exists && FOptions.OverwritePrompt) {
      // The chooser stays open under the question, and the callback uses it through this. FAsking
      // is cleared for both answers, so after No another name can be tried; only Yes finishes,
      // with the path fixed when the question was asked.
      FAsking = true;
      std::string path = ToUtf8(p);
      FEditor.ShowMessage(shown + " already exists.\r\nDo you want to replace it?", TSPMessageButtons::YesNo,
                          [this, path](TSPMessageResult r) {
                            FAsking = false;
                            if (r == TSPMessageResult::Yes) Done(path);
                          });
      return;
    }
  } else if (FOptions.MustExist && !exists) {
    FAsking = true;
    FEditor.ShowMessage("The file \"" + shown + "\" does not exist.", TSPMessageButtons::Ok,
                        [this](TSPMessageResult) { FAsking = false; });
    return;
  }
  Done(ToUtf8(p));
}

// Any button but the first cancels and answers with an empty path. Escape comes through here with
// index 1.
void TSPFileChooserOverlay::ButtonClicked(int32_t index) {
  if (index == 0) return Accept();
  if (Closed) return;
  TSPFileHandler h = FHandler;
  Finish([h] {
    if (h) h(false, "");
  });
}

void TSPFileChooserOverlay::Paint(TSPCanvas& c) {
  NeedsPaint = false;
  TSPRect area = PaintFrame(c);
  TSPFontDesc f = UiFont();
  TSPFontDesc dim = UiFont(kDimText);
  c.DrawText(dim, area.Left, area.Top, ElideFront(f, FFolder, area.Width()));
  c.FillRect(FListRect, kField);
  c.Bevel(FListRect, kPanelShadow, 1, kPanelLight);
  c.PushClip(FListRect.Inflated(-1));
  int32_t h = LineHeight(f);
  for (int32_t i = FScroll; i < static_cast<int32_t>(FEntries.size()); ++i) {
    TSPRect r = EntryRect(i);
    if (r.IsEmpty()) break;
    const TEntry& e = FEntries[static_cast<size_t>(i)];
    if (i == FSelected) c.FillRect(r, kSelection);
    int32_t ty = r.Top + (kRowHeight - h) / 2;
    // The icons use fixed offsets that fit the 16-pixel row, and the name starts at 22 to clear
    // them.
    if (e.Folder) {
      // A small folder glyph: tab and body.
      c.FillRect({r.Left + 4, r.Top + 4, r.Left + 9, r.Top + 6}, kFolder);
      c.FillRect({r.Left + 4, r.Top + 6, r.Left + 16, r.Top + 13}, kFolder);
    } else {
      c.FrameRect({r.Left + 6, r.Top + 3, r.Left + 14, r.Top + 14}, kDimText);
    }
    TSPFontDesc tf = UiFont(e.Folder ? kFolder : kFieldText);
    c.DrawText(tf, r.Left + 22, ty, Elide(tf, e.Name, r.Width() - 26));
  }
  if (FEntries.empty()) c.DrawText(dim, FListRect.Left + 6, FListRect.Top + 4, "(empty)");
  c.PopClip();
  // Scroll position as a thin bar at the right edge.
  int32_t n = static_cast<int32_t>(FEntries.size()), rows = VisibleRows();
  if (n > rows) {
    int32_t trackH = FListRect.Height() - 4;
    // The bar's length is the visible share of the list, at least 8 pixels so it can still be
    // seen. With a track of 234, 14 rows and 28 entries it is 117 long; at the largest FScroll,
    // 14, it moves by 117 and ends exactly at the bottom of the track.
    int32_t barH = std::max(8, trackH * rows / n);
    int32_t barY = FListRect.Top + 2 + (trackH - barH) * FScroll / std::max(1, n - rows);
    c.FillRect({FListRect.Right - 5, barY, FListRect.Right - 2, barY + barH}, kPanelLight);
  }
  c.DrawText(f, area.Left, FNameRect.Top + (FNameRect.Height() - h) / 2, "File name:");
  // The caret disappears while a question lies on top, since typing does not reach this field
  // then.
  FName.Paint(c, f, FNameRect, !FAsking);
  if (!FFilterText.empty())
    c.DrawText(dim, area.Left, FNameRect.Bottom + 6, Elide(dim, FFilterText, area.Width() - 2 * kButtonWidth - 24));
}

void TSPFileChooserOverlay::MouseDown(TSPMouseButton button, TSPShiftState shift, int32_t x, int32_t y) {
  if (FListRect.Contains(x, y)) {
    for (int32_t i = FScroll; i < static_cast<int32_t>(FEntries.size()); ++i) {
      TSPRect r = EntryRect(i);
      if (r.IsEmpty()) break;
      if (r.Contains(x, y)) {
        // The first press selects and the second, on the same row, opens. Navigate resets
        // FSelected, so a double click that lands on a newly listed row only selects it. Both
        // calls can change the list, hence the return right after.
        if ((shift & SPDoubleClick) && i == FSelected)
          Open(i);
        else
          Select(i);
        return;
      }
    }
    return;
  }
  if (FNameRect.Contains(x, y)) {
    FName.ClickAt(UiFont(), FNameRect, x);
    NeedsPaint = true;
    return;
  }
  TSPDialogOverlay::MouseDown(button, shift, x, y);
}

// Scrolls three rows a notch without moving the selection. Up is positive and lowers FScroll: from
// 5, two notches give -1, which is held at 0.
void TSPFileChooserOverlay::Wheel(TSPShiftState, int32_t, int32_t, int32_t notches) {
  int32_t maxScroll = std::max(0, static_cast<int32_t>(FEntries.size()) - VisibleRows());
  int32_t s = std::clamp(FScroll - notches * 3, 0, maxScroll);
  if (s != FScroll) {
    FScroll = s;
    NeedsPaint = true;
  }
}

void TSPFileChooserOverlay::Key(TSPKey key, TSPShiftState) {
  switch (key) {
    case TSPKey::Enter:
      // Enter on a selected folder whose name is not typed opens the folder.
      if (FSelected >= 0 && FEntries[static_cast<size_t>(FSelected)].Folder && Trim(FName.Text()).empty())
        Open(FSelected);
      else
        Accept();
      return;
    case TSPKey::Escape:
      return ButtonClicked(1);
    case TSPKey::Up:
      return Select(FSelected < 0 ? 0 : FSelected - 1);
    case TSPKey::Down:
      // With nothing selected, Up and Down both start at the first entry. Stepping past the end is
      // left to the clamp in Select.
      return Select(FSelected < 0 ? 0 : FSelected + 1);
    case TSPKey::PageUp:
      return Select(FSelected - VisibleRows());
    case TSPKey::PageDown:
      return Select(FSelected + VisibleRows());
    default:
      // Keys that the list does not use edit the name, so Home, End, Left and Right move the caret
      // there and not the selection.
      if (FName.Key(key)) NeedsPaint = true;
  }
}

void TSPFileChooserOverlay::Text(const std::string& utf8) {
  FName.Insert(utf8);
  NeedsPaint = true;
}
