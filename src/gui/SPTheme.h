// Themes: named collections of control styles (which picture, how to tile
// or slice it, colours, bevel, fonts, text placement) and the drawing
// operations the themed controls call. One theme is built in, "Orbis SP
// Theme", made from the pictures embedded as resources.
//
// Drawing goes to a TSPCanvas (see SPCanvas.h for the coordinate rules).
// Rectangles passed by reference are in/out: an operation that sizes the
// control by its picture, or grows the area by its texts, writes it back.
//
// Alignment values: horizontal 0 left, 1 centre, 2 right; vertical 0 top,
// 1 centre, 2 bottom.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "gui/SPCanvas.h"

class TSPThemeControl;

// A theme picture whose size is known at once and whose pixels are made the
// first time something draws it. Decoding every picture of the theme when an
// instance builds its editor tree costs far more than the rest of the start,
// and a host that never opens the editor should not pay it. Theme pictures
// are shared by every instance of the process (the theme is), so the pixels
// are made once, under a once-flag: several instances' window threads may
// draw the same picture for the first time together.
class TSPThemePicture {
 public:
  using TMaker = std::function<TSPCanvas()>;
  // A picture whose pixels exist already.
  explicit TSPThemePicture(TSPCanvas pixels);
  // A picture of the given size whose pixels make() answers on first use.
  // Pixels that fail to come (a body that does not decode after a good
  // header) or come in another size are replaced by fully transparent
  // pixels of the announced size, so a drawing sized by the picture stays
  // consistent and draws nothing of it.
  TSPThemePicture(int width, int height, TMaker make);
  TSPThemePicture(const TSPThemePicture&) = delete;
  TSPThemePicture& operator=(const TSPThemePicture&) = delete;

  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  bool IsEmpty() const { return FWidth <= 0 || FHeight <= 0; }
  // The pixels, made on the first call from whichever thread comes first.
  const TSPCanvas& Pixels() const;
  // Whether the pixels have been made.
  bool Made() const { return FMade.load(std::memory_order_acquire); }

 private:
  int FWidth = 0, FHeight = 0;
  mutable TMaker FMake;
  mutable std::once_flag FOnce;
  mutable TSPCanvas FPixels;
  mutable std::atomic<bool> FMade{false};
};

// A picture converted for drawing, with its transparency. A transparent
// bitmap leaves out the pixels of its transparent colour, which is taken
// from the bottom-left pixel as Windows bitmaps do; pixels with alpha below
// 255 (PNG pictures) are blended whether or not it is transparent. Its size
// needs no pixels; drawing it, or asking for its image or transparent
// colour, makes the picture's pixels.
struct TSPThemeBitmap {
  std::shared_ptr<const TSPThemePicture> Picture;
  bool Transparent = false;

  int Width() const { return Picture ? Picture->Width() : 0; }
  int Height() const { return Picture ? Picture->Height() : 0; }
  const TSPCanvas& Image() const;
  TSPColor TransparentColor() const;
  // Draws the source rectangle with its top-left corner at (x, y).
  void Draw(TSPCanvas& dc, const TSPRect& src, int x, int y) const;
  void Draw(TSPCanvas& dc, int x, int y) const { Draw(dc, {0, 0, Width(), Height()}, x, y); }
};

// One look of a theme control. Fields keep their defined names and order;
// change them through the setters, which compare, store and rebuild (the
// theme builder writes fields directly inside an update bracket).
class TSPThemeControlStyle {
 public:
  explicit TSPThemeControlStyle(TSPThemeControl* owner = nullptr) : FOwner(owner) {}
  TSPThemeControlStyle(const TSPThemeControlStyle&) = delete;
  TSPThemeControlStyle& operator=(const TSPThemeControlStyle&) = delete;

  bool NotifyEnabled = true;        // changes call the owner's Changed
  int32_t StripFrames = -1;         // frames in the cached bitmap, -1 none
  uint8_t NoFill = 0;               // do not fill or draw the bitmap, only the bevel
  uint8_t TileX = 0;                // repeat the bitmap horizontally
  uint8_t TileY = 0;                // repeat the bitmap vertically
  uint8_t BevelWidth = 1;           // bevel lines, 0 none
  TSPColor ShadowColor = 0x444444;  // bevel right and bottom
  TSPColor LightColor = 0x666666;   // bevel top and left
  TSPColor FillColor = 0x555555;    // background
  TSPFontDesc Font{"Arial", 8, false, false, false, 0xCCCCCC};
  std::shared_ptr<const TSPThemePicture> Picture;  // the loaded image; none for none
  uint8_t HAlign = 0;                              // placement of bitmap and text
  uint8_t VAlign = 0;
  int32_t Frames = 0;                                   // frames in the image (film strip)
  uint8_t Transparent = 0;                              // draw the bitmap transparently
  uint8_t SliceMode = 0;                                // see DrawBackground
  std::function<void(TSPThemeControlStyle&)> OnChange;  // owner notification
  std::string SourceName;                               // resource name, a point and the type
  TSPColor AltColor = 0;                                // second text colour (value fields: off-state text)
  int32_t UpdateDepth = 0;                              // nesting of BeginUpdate
  std::shared_ptr<const TSPThemeBitmap> Bitmap;         // Picture with the transparency, rebuilt on every change

  TSPThemeControl* Owner() const { return FOwner; }

  // Update brackets nest; EndUpdate restores the alignments saved by the
  // matching BeginUpdate, so overrides inside a bracket are temporary.
  void BeginUpdate();
  void EndUpdate();

  // Unless suppressed (inside an update bracket or with NotifyEnabled
  // false): the bitmap made anew from Picture, then OnChange and the
  // owner's Changed.
  void Rebuild();

  void SetNoFill(uint8_t v);
  void SetTileX(uint8_t v);
  void SetTileY(uint8_t v);
  void SetBevelWidth(uint8_t v);
  void SetShadowColor(TSPColor v);
  void SetLightColor(TSPColor v);
  void SetFillColor(TSPColor v);
  void SetFont(const TSPFontDesc& v);
  void SetFontColor(TSPColor v);
  void SetPicture(TSPCanvas picture);
  void SetPicture(std::shared_ptr<const TSPThemePicture> picture);
  void SetHAlign(uint8_t v);
  void SetVAlign(uint8_t v);
  void SetFrames(int32_t v);
  void SetTransparent(uint8_t v);
  void SetSliceMode(uint8_t v);
  void SetAltColor(TSPColor v);
  void SetStripFrames(int32_t v);

  // Copies every look field (not the owner, the notification or the
  // update state) and rebuilds.
  void Assign(const TSPThemeControlStyle& other);

  // Frames of the drawn bitmap: StripFrames when a strip was made, else Frames.
  int FrameCount() const { return StripFrames > 0 ? StripFrames : Frames; }

 private:
  TSPThemeControl* FOwner;
  struct TSaved {
    uint8_t HAlign, VAlign;
  };
  std::vector<TSaved> FSaved;
};

// Base of every theme entry.
class TSPThemeControl {
 public:
  explicit TSPThemeControl(std::string name = {});
  virtual ~TSPThemeControl() = default;
  TSPThemeControl(const TSPThemeControl&) = delete;
  TSPThemeControl& operator=(const TSPThemeControl&) = delete;

  std::string Name;
  TSPThemeControlStyle BackStyle{this};
  TSPThemeControlStyle TextStyle{this};
  // Called by Changed; the themed controls use it to repaint.
  std::function<void(TSPThemeControl&)> OnChanged;

  virtual void SetDefaults();
  // A style of this control changed.
  virtual void Changed();
  // Both styles and the name (faders also their own fields).
  virtual void Assign(const TSPThemeControl& other);
};

class TSPThemeFader : public TSPThemeControl {
 public:
  explicit TSPThemeFader(std::string name = {}, bool isSlider = true);

  uint8_t ThumbAlongX = 0;   // 1: the slider thumb moves along x, 0: along y
  uint8_t PointerStyle = 1;  // 0 dot, 1 line, 2 none
  uint8_t IsSlider = 1;      // 1 slider with track and thumb, 0 knob
  int32_t PointerWidth = 2;
  TSPColor PointerColor = 0xFFFFFF;

  // The base defaults, then those of a knob or a slider by IsSlider.
  void SetDefaults() override;
  void Assign(const TSPThemeControl& other) override;
};

class TSPThemeVUMeter : public TSPThemeControl {
 public:
  using TSPThemeControl::TSPThemeControl;
  uint8_t Vertical = 0;
  uint8_t IsLed = 0;
  void Assign(const TSPThemeControl& other) override;
};

class TSPThemeSwitch : public TSPThemeControl {
 public:
  using TSPThemeControl::TSPThemeControl;
};
class TSPThemeLabel : public TSPThemeControl {
 public:
  using TSPThemeControl::TSPThemeControl;
};
class TSPThemeSurface : public TSPThemeControl {
 public:
  using TSPThemeControl::TSPThemeControl;
};
class TSPThemeButton : public TSPThemeControl {
 public:
  using TSPThemeControl::TSPThemeControl;
};
class TSPThemeEnvelope : public TSPThemeControl {
 public:
  using TSPThemeControl::TSPThemeControl;
};
class TSPThemeValueEdit : public TSPThemeControl {
 public:
  using TSPThemeControl::TSPThemeControl;
};
class TSPThemeScope : public TSPThemeControl {
 public:
  using TSPThemeControl::TSPThemeControl;
};

// A list of theme controls of one kind, owning its entries.
template <class T>
class TSPThemeControlList {
 public:
  T* Add(std::unique_ptr<T> item) {
    FItems.push_back(std::move(item));
    return FItems.back().get();
  }
  template <class... A>
  T* Add(A&&... args) {
    return Add(std::make_unique<T>(std::forward<A>(args)...));
  }
  int Count() const { return int(FItems.size()); }
  // Null outside 0..Count()-1.
  T* operator[](int i) const { return i >= 0 && i < Count() ? FItems[size_t(i)].get() : nullptr; }
  void Clear() { FItems.clear(); }

 private:
  std::vector<std::unique_ptr<T>> FItems;
};

using TSPThemeSwitches = TSPThemeControlList<TSPThemeSwitch>;
using TSPThemeFaders = TSPThemeControlList<TSPThemeFader>;
using TSPThemeLabels = TSPThemeControlList<TSPThemeLabel>;
using TSPThemeVUMeters = TSPThemeControlList<TSPThemeVUMeter>;
using TSPThemeSurfaces = TSPThemeControlList<TSPThemeSurface>;
using TSPThemeButtons = TSPThemeControlList<TSPThemeButton>;
using TSPThemeEnvelopes = TSPThemeControlList<TSPThemeEnvelope>;
using TSPThemeValueEdits = TSPThemeControlList<TSPThemeValueEdit>;
using TSPThemeScopes = TSPThemeControlList<TSPThemeScope>;

// The entry at index; indices past the end wrap (index mod count); none for
// an empty list or a negative index.
template <class T>
T* StyleAt(const TSPThemeControlList<T>& list, int index) {
  const int n = list.Count();
  if (n == 0) return nullptr;
  if (index >= 0 && index < n) return list[index];
  return list[index % n];  // negative stays negative: none
}

class TSPTheme {
 public:
  std::string Name;
  TSPThemeSwitches Switches;
  TSPThemeFaders HorizontalFaders;
  TSPThemeFaders Knobs;
  TSPThemeFaders VerticalFaders;
  TSPThemeLabels Labels;
  TSPThemeVUMeters HorizontalMeters;
  TSPThemeVUMeters Leds;
  TSPThemeVUMeters VerticalMeters;
  TSPThemeSurfaces Surfaces;
  TSPThemeButtons Buttons;
  TSPThemeEnvelopes Envelopes;
  TSPThemeValueEdits ValueEdits;
  TSPThemeScopes Scopes;
};

// The process-wide list of themes; index 0 is the built-in theme, made on
// first use.
class TSPThemes {
 public:
  static TSPThemes& Global();
  int Count() const { return int(FThemes.size()); }
  // Null outside 0..Count()-1.
  TSPTheme* operator[](int i) const;
  TSPTheme* Add(std::unique_ptr<TSPTheme> theme);

 private:
  std::vector<std::unique_ptr<TSPTheme>> FThemes;
};

// Builds the built-in theme "Orbis SP Theme" from the embedded pictures.
std::unique_ptr<TSPTheme> MakeBuiltinTheme();

// The theme drawing lock: every drawing operation below holds it. It is
// re-entrant, as the critical section it stands for.
std::recursive_mutex& SPThemeDrawLock();

// Loads the embedded resource name (PNG, GIF, JPEG or BMP, recognised by
// content; type is recorded in SourceName as "name.type") into the style's
// Picture and rebuilds. Only the header is read here: the pixels are decoded
// when the picture is first drawn. A missing resource, or one whose header
// does not decode, leaves the style unchanged and answers false.
bool LoadPicture(TSPThemeControlStyle& style, const std::string& name, const std::string& type);
// The same from bytes in memory, decoded at once (the bytes need not outlive
// the call); bytes that do not decode leave the style unchanged.
bool LoadPictureFrom(TSPThemeControlStyle& style, const uint8_t* data, size_t size, const std::string& sourceName);

// count frames side by side, frame i the off picture with the pixels that
// differ in the on picture blended in by i / count. Empty when the two
// pictures differ in size, count is not positive or the strip would be
// wider than a canvas may be.
TSPCanvas CrossfadeStrip(const TSPCanvas& off, const TSPCanvas& on, int count);
// The strip of two pictures becomes the style's picture and bitmap,
// StripFrames = count. Nothing when CrossfadeStrip would be empty.
void MakeCrossfadeStrip(TSPThemeControlStyle& style, const TSPCanvas& off, const TSPCanvas& on, int count);
// The same for two theme pictures: the strip is made when first drawn, so
// neither picture is decoded before that.
void MakeCrossfadeStrip(TSPThemeControlStyle& style, std::shared_ptr<const TSPThemePicture> off,
                        std::shared_ptr<const TSPThemePicture> on, int count);

// Film-strip frame of a value 0..1: round((frames - 1) * value), ties to
// even, clamped to the strip.
int FilmStripFrame(int frames, float value);
// End point of a knob pointer in rect for a value 0..1.
TSPPoint KnobPointerEnd(const TSPRect& rect, float value);

void DrawBackground(const TSPThemeControlStyle& style, TSPCanvas& dc, const TSPRect& rect);
void DrawBevel(TSPCanvas& dc, const TSPRect& rect, TSPColor light, int width, TSPColor shadow);
// truncate true: the inside placement (text cut to fit the width); false:
// the outside placement around the rectangle. rect grows by the text's box.
void DrawAlignedText(TSPCanvas& dc, TSPRect& rect, const TSPFontDesc& font, bool truncate, int vertical, int horizontal,
                     std::string_view text);
void DrawFader(const TSPThemeFader& control, TSPCanvas& dc, TSPRect& rect, TSPRect& thumbRect, float value,
               std::string_view valueText, std::string_view caption, TSPRect& textRect);
void DrawTwoState(const TSPThemeControl& control, TSPCanvas& dc, TSPRect& rect, bool on, std::string_view caption,
                  std::string_view valueText, TSPRect& textRect);
void DrawSwitch(const TSPThemeControl& control, TSPCanvas& dc, TSPRect& rect, TSPRect& thumbRect, bool on,
                std::string_view caption, TSPRect& textRect);
void DrawPanelText(const TSPThemeControl& control, TSPCanvas& dc, const TSPRect& rect, std::string_view text);
void DrawBoxedText(const TSPThemeControl& control, TSPCanvas& dc, const TSPRect& rect, std::string_view text);
// White box, black outline, "No Theme Control": for a control without entry.
void DrawMissing(TSPCanvas& dc, const TSPRect& rect);
