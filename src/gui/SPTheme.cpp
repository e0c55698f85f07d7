// The theme data model: styles, entries, lists, the theme list, pictures.
#include "gui/SPTheme.h"

#include <algorithm>
#include <cmath>

#include "platform/Platform.h"

// --- Pictures and bitmaps ------------------------------------------------------

TSPThemePicture::TSPThemePicture(TSPCanvas pixels)
    : FWidth(pixels.Width()), FHeight(pixels.Height()), FPixels(std::move(pixels)) {
  // Spends the once-flag, so Pixels() skips its lambda. With no maker set, that lambda would
  // replace the given pixels by an empty or transparent canvas.
  std::call_once(FOnce, [] {});
  FMade.store(true, std::memory_order_release);
}

TSPThemePicture::TSPThemePicture(int width, int height, TMaker make)
    : FWidth(std::max(0, width)), FHeight(std::max(0, height)), FMake(std::move(make)) {}

const TSPCanvas& TSPThemePicture::Pixels() const {
  // Threads that arrive during the first call wait here until the pixels are stored. If the maker
  // throws, the flag stays unspent and the next call tries again.
  std::call_once(FOnce, [this] {
    TSPCanvas made = FMake ? FMake() : TSPCanvas();
    if (made.Width() != FWidth || made.Height() != FHeight) made = TSPCanvas(FWidth, FHeight, 0);
    FPixels = std::move(made);
    // Frees the captures as well, such as the two source pictures held by a crossfade strip.
    FMake = nullptr;  // whatever it holds is not needed again
    FMade.store(true, std::memory_order_release);
  });
  return FPixels;
}

const TSPCanvas& TSPThemeBitmap::Image() const {
  // A lasting empty canvas, so that a bitmap without a picture can still answer a reference.
  static const TSPCanvas none;
  return Picture ? Picture->Pixels() : none;
}

TSPColor TSPThemeBitmap::TransparentColor() const {
  const TSPCanvas& image = Image();
  // The empty test comes first because a height of 0 would ask for row -1.
  return image.IsEmpty() ? 0 : SPColorOf(image.PixelAt(0, image.Height() - 1));
}

void TSPThemeBitmap::Draw(TSPCanvas& dc, const TSPRect& src, int x, int y) const {
  TSPBlitOptions o;
  o.UseColorKey = Transparent;
  if (Transparent) o.ColorKey = TransparentColor();
  dc.Blit(Image(), src, x, y, o);
}

// --- TSPThemeControlStyle ---------------------------------------------------

void TSPThemeControlStyle::BeginUpdate() {
  ++UpdateDepth;
  // One saved pair per nesting level, so FSaved grows and shrinks together with UpdateDepth.
  FSaved.push_back({HAlign, VAlign});
}

void TSPThemeControlStyle::EndUpdate() {
  // An EndUpdate without a matching BeginUpdate does nothing.
  if (UpdateDepth <= 0 || FSaved.empty()) return;
  --UpdateDepth;
  // The alignments are written back directly, without a Rebuild. Changes made inside the bracket
  // reach Bitmap and the listeners at the next Rebuild outside all brackets.
  HAlign = FSaved.back().HAlign;
  VAlign = FSaved.back().VAlign;
  FSaved.pop_back();
}

void TSPThemeControlStyle::Rebuild() {
  if (UpdateDepth > 0 || !NotifyEnabled) return;
  // A missing or empty picture leaves Bitmap null. Whoever still holds the old bitmap keeps it
  // alive through its own pointer.
  Bitmap.reset();
  // The bitmap shares the picture: no pixels are made or copied here.
  if (Picture && !Picture->IsEmpty()) {
    auto b = std::make_shared<TSPThemeBitmap>();
    b->Picture = Picture;
    b->Transparent = Transparent != 0;
    Bitmap = std::move(b);
  }
  // Both calls come after Bitmap is in place, so a listener that redraws at once sees the new
  // look.
  if (OnChange) OnChange(*this);
  if (FOwner) FOwner->Changed();
}

namespace {

// Common body of the setters. An equal value returns early, which spares a new bitmap and a
// needless notification; field must be a member of s for the Rebuild to pick it up.
template <class T>
void SetField(TSPThemeControlStyle& s, T& field, T v) {
  if (field == v) return;
  field = v;
  s.Rebuild();
}

}  // namespace

void TSPThemeControlStyle::SetNoFill(uint8_t v) { SetField(*this, NoFill, v); }
void TSPThemeControlStyle::SetTileX(uint8_t v) { SetField(*this, TileX, v); }
void TSPThemeControlStyle::SetTileY(uint8_t v) { SetField(*this, TileY, v); }
void TSPThemeControlStyle::SetBevelWidth(uint8_t v) { SetField(*this, BevelWidth, v); }
// Colours keep their low 24 bits. The mask is applied before the comparison, so 0xFF123456 set
// over 0x123456 counts as no change.
void TSPThemeControlStyle::SetShadowColor(TSPColor v) { SetField(*this, ShadowColor, v & 0xFFFFFFu); }
void TSPThemeControlStyle::SetLightColor(TSPColor v) { SetField(*this, LightColor, v & 0xFFFFFFu); }
void TSPThemeControlStyle::SetFillColor(TSPColor v) { SetField(*this, FillColor, v & 0xFFFFFFu); }
void TSPThemeControlStyle::SetFont(const TSPFontDesc& v) { SetField(*this, Font, v); }
void TSPThemeControlStyle::SetFontColor(TSPColor v) {
  // Works on a copy, so that SetFont still has the old font to compare with.
  TSPFontDesc f = Font;
  f.Color = v & 0xFFFFFFu;
  SetFont(f);
}
void TSPThemeControlStyle::SetPicture(TSPCanvas picture) {
  SetPicture(std::make_shared<const TSPThemePicture>(std::move(picture)));
}
void TSPThemeControlStyle::SetPicture(std::shared_ptr<const TSPThemePicture> picture) {
  // Pictures are not compared: setting the same one again still rebuilds, and a null pointer
  // removes the bitmap.
  Picture = std::move(picture);
  Rebuild();
}
void TSPThemeControlStyle::SetHAlign(uint8_t v) { SetField(*this, HAlign, v); }
void TSPThemeControlStyle::SetVAlign(uint8_t v) { SetField(*this, VAlign, v); }
void TSPThemeControlStyle::SetFrames(int32_t v) { SetField(*this, Frames, v); }
void TSPThemeControlStyle::SetTransparent(uint8_t v) { SetField(*this, Transparent, v); }
void TSPThemeControlStyle::SetSliceMode(uint8_t v) { SetField(*this, SliceMode, v); }
void TSPThemeControlStyle::SetAltColor(TSPColor v) { SetField(*this, AltColor, v & 0xFFFFFFu); }
void TSPThemeControlStyle::SetStripFrames(int32_t v) { SetField(*this, StripFrames, v); }

void TSPThemeControlStyle::Assign(const TSPThemeControlStyle& o) {
  if (&o == this) return;
  NotifyEnabled = o.NotifyEnabled;
  StripFrames = o.StripFrames;
  NoFill = o.NoFill;
  TileX = o.TileX;
  TileY = o.TileY;
  BevelWidth = o.BevelWidth;
  ShadowColor = o.ShadowColor;
  LightColor = o.LightColor;
  FillColor = o.FillColor;
  Font = o.Font;
  // Only the pointer is copied. Both styles share one picture, and its pixels are still made at
  // most once.
  Picture = o.Picture;
  HAlign = o.HAlign;
  VAlign = o.VAlign;
  Frames = o.Frames;
  Transparent = o.Transparent;
  SliceMode = o.SliceMode;
  SourceName = o.SourceName;
  AltColor = o.AltColor;
  // The Rebuild below does nothing inside an update bracket or when the copied NotifyEnabled is
  // false. Taking over the bitmap here keeps it in step with Picture in those cases too.
  Bitmap = o.Bitmap;
  Rebuild();
}

// --- Theme entries -------------------------------------------------------------

TSPThemeControl::TSPThemeControl(std::string name) : Name(std::move(name)) { TSPThemeControl::SetDefaults(); }

void TSPThemeControl::SetDefaults() {
  auto base = [](TSPThemeControlStyle& s) {
    // Notification stays off while the fields are filled in; the loop at the end turns it on and
    // rebuilds each style once.
    s.NotifyEnabled = false;
    s.AltColor = 0;
    s.NoFill = 0;
    s.Transparent = 0;
    s.Frames = 1;
    s.HAlign = 1;
    s.VAlign = 0;
    s.Picture.reset();
    s.SourceName.clear();
  };
  base(BackStyle);
  BackStyle.FillColor = 0x555555;
  BackStyle.BevelWidth = 1;
  BackStyle.LightColor = 0;
  BackStyle.ShadowColor = 0;
  BackStyle.Font = {"Arial", 8, false, false, false, 0xCCCCCC};
  base(TextStyle);
  TextStyle.FillColor = 0x999999;
  TextStyle.BevelWidth = 2;
  TextStyle.LightColor = 0xAAAAAA;
  TextStyle.ShadowColor = 0x222222;
  TextStyle.Font = {"Small Fonts", 7, false, false, false, 0xCCCCCC};
  for (TSPThemeControlStyle* s : {&BackStyle, &TextStyle}) {
    s->NotifyEnabled = true;
    s->Rebuild();
  }
}

void TSPThemeControl::Changed() {
  // Reached from Rebuild of either style, so a change to both styles calls OnChanged twice.
  if (OnChanged) OnChanged(*this);
}

void TSPThemeControl::Assign(const TSPThemeControl& o) {
  if (&o == this) return;
  Name = o.Name;
  BackStyle.Assign(o.BackStyle);
  TextStyle.Assign(o.TextStyle);
}

TSPThemeFader::TSPThemeFader(std::string name, bool isSlider) : TSPThemeControl(std::move(name)) {
  // Must be set before the defaults, which branch on it. The base constructor has already run the
  // base defaults by now, since a virtual call there would not reach this class.
  IsSlider = isSlider ? 1 : 0;
  TSPThemeFader::SetDefaults();
}

void TSPThemeFader::SetDefaults() {
  TSPThemeControl::SetDefaults();
  // The base defaults end with notification switched on, so it is switched off again for the
  // second round of writes.
  BackStyle.NotifyEnabled = false;
  TextStyle.NotifyEnabled = false;
  BackStyle.FillColor = 0x555555;
  BackStyle.BevelWidth = 1;
  BackStyle.LightColor = IsSlider ? 0 : 0x777777;
  BackStyle.ShadowColor = 0;
  BackStyle.NoFill = 1;
  BackStyle.Transparent = 1;
  TextStyle.FillColor = IsSlider ? 0x999999 : 0xFFFFFF;
  TextStyle.BevelWidth = 1;
  TextStyle.LightColor = 0xAAAAAA;
  TextStyle.ShadowColor = 0x222222;
  TextStyle.Font.Name = "Small Fonts";
  TextStyle.Font.Size = 7;
  TextStyle.Transparent = 1;
  TextStyle.HAlign = 1;
  TextStyle.VAlign = 2;
  // A knob keeps the 0 that the base defaults stored.
  if (IsSlider) TextStyle.NoFill = 1;
  BackStyle.NotifyEnabled = true;
  TextStyle.NotifyEnabled = true;
  BackStyle.Rebuild();
  TextStyle.Rebuild();
}

void TSPThemeFader::Assign(const TSPThemeControl& o) {
  TSPThemeControl::Assign(o);
  // A source of another kind passes on only its name and styles; the fader fields here stay as
  // they are.
  if (const auto* f = dynamic_cast<const TSPThemeFader*>(&o)) {
    ThumbAlongX = f->ThumbAlongX;
    PointerStyle = f->PointerStyle;
    IsSlider = f->IsSlider;
    PointerWidth = f->PointerWidth;
    PointerColor = f->PointerColor;
  }
}

void TSPThemeVUMeter::Assign(const TSPThemeControl& o) {
  TSPThemeControl::Assign(o);
  // As with faders, the meter fields are copied only from another meter.
  if (const auto* m = dynamic_cast<const TSPThemeVUMeter*>(&o)) {
    Vertical = m->Vertical;
    IsLed = m->IsLed;
  }
}

// --- Theme list ------------------------------------------------------------------

TSPThemes& TSPThemes::Global() {
  // Made on first use and freed when the library unloads.
  static const std::unique_ptr<TSPThemes> themes = [] {
    auto t = std::make_unique<TSPThemes>();
    // Added first, so the built-in theme gets index 0. MakeBuiltinTheme must not call Global(),
    // because the static is still being initialised at this point.
    t->Add(MakeBuiltinTheme());
    return t;
  }();
  return *themes;
}

TSPTheme* TSPThemes::operator[](int i) const { return i >= 0 && i < Count() ? FThemes[size_t(i)].get() : nullptr; }

TSPTheme* TSPThemes::Add(std::unique_ptr<TSPTheme> theme) {
  // Null is refused, so every index below Count() leads to a theme. The pointer returned stays
  // valid as the list grows, since the vector moves only the owning pointers.
  if (!theme) return nullptr;
  FThemes.push_back(std::move(theme));
  return FThemes.back().get();
}

std::recursive_mutex& SPThemeDrawLock() {
  // Being local, the mutex is made on first use and is ready even for callers that run during
  // static initialisation.
  static std::recursive_mutex m;
  return m;
}

// --- Pictures ----------------------------------------------------------------------

bool LoadPictureFrom(TSPThemeControlStyle& style, const uint8_t* data, size_t size, const std::string& sourceName) {
  // Decodes into a local canvas, so a failure leaves the style untouched.
  TSPCanvas picture;
  if (!TSPCanvas::Decode(data, size, picture)) return false;
  // Fields are written directly instead of through SetPicture, so that one Rebuild announces
  // picture and source name together.
  style.Picture = std::make_shared<const TSPThemePicture>(std::move(picture));
  style.SourceName = sourceName;
  style.Rebuild();
  return true;
}

bool LoadPicture(TSPThemeControlStyle& style, const std::string& name, const std::string& type) {
  // The pictures are decoded by their content, so a resource stored as PNG
  // loads under whatever type its style names.
  const Resources::TResource* r = Resources::Find(name.c_str());
  if (!r) return false;
  int width = 0, height = 0;
  if (!TSPCanvas::ProbeSize(r->Data, r->Size, width, height)) return false;
  // Embedded bytes stay for the life of the process, so the decoder may
  // keep them until the picture is first drawn.
  const uint8_t* data = r->Data;
  const size_t size = r->Size;
  // The maker captures the address and size, not the bytes themselves.
  style.Picture = std::make_shared<const TSPThemePicture>(width, height, [data, size] {
    TSPCanvas pixels;
    // The result is not tested here; Pixels() compares the size of the returned canvas with the
    // probed one.
    TSPCanvas::Decode(data, size, pixels);
    return pixels;
  });
  style.SourceName = name + "." + type;
  style.Rebuild();
  return true;
}

TSPCanvas CrossfadeStrip(const TSPCanvas& off, const TSPCanvas& on, int count) {
  // The on picture needs no empty test of its own, because its size must equal that of off.
  if (count <= 0 || off.IsEmpty() || off.Width() != on.Width() || off.Height() != on.Height()) return {};
  // Multiplied in 64 bits: a width of 40000 times 60000 frames is 2400000000, which would overflow
  // a 32-bit int before the comparison.
  if (int64_t{off.Width()} * count > TSPCanvas::MaxSide) return {};
  const int w = off.Width(), h = off.Height();
  TSPCanvas strip(w * count, h, 0);
  for (int i = 0; i < count; ++i) {
    // The weight starts at 0 and never reaches 1. With count 4 the frames get 0, 0.25, 0.5 and
    // 0.75, so the first is exactly off and none is fully on.
    const float weight = float(i) / float(count);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const TSPPixel a = off.PixelAt(x, y), b = on.PixelAt(x, y);
        TSPPixel p = a;
        // Equal pixels are copied unchanged, which avoids both the work and any rounding.
        if (a != b) {
          // Alpha is mixed apart from the colour and then placed in the top byte. From alpha 0 to
          // 255 at weight 0.25 it is 63.75, rounded to 64.
          const float alpha = float(SPAlpha(a)) + (float(SPAlpha(b)) - float(SPAlpha(a))) * weight;
          p = SPBlend(SPColorOf(a), SPColorOf(b), weight) | (TSPPixel(std::lround(alpha)) << 24);
        }
        // Frame i starts at column i * w: with w 32, pixel x 5 of frame 3 lands in column 101.
        strip.SetPixel(i * w + x, y, p);
      }
  }
  return strip;
}

void MakeCrossfadeStrip(TSPThemeControlStyle& style, const TSPCanvas& off, const TSPCanvas& on, int count) {
  TSPCanvas strip = CrossfadeStrip(off, on, count);
  if (strip.IsEmpty()) return;
  style.Picture = std::make_shared<const TSPThemePicture>(std::move(strip));
  // Set before Rebuild, so listeners already get the new count from FrameCount(), which prefers
  // StripFrames to Frames.
  style.StripFrames = count;
  style.Rebuild();
}

void MakeCrossfadeStrip(TSPThemeControlStyle& style, std::shared_ptr<const TSPThemePicture> off,
                        std::shared_ptr<const TSPThemePicture> on, int count) {
  // The same refusals as CrossfadeStrip, decided from the sizes alone.
  if (!off || !on || count <= 0 || off->IsEmpty() || off->Width() != on->Width() || off->Height() != on->Height())
    return;
  // Checked now because the style is changed below, long before CrossfadeStrip itself runs and
  // could refuse.
  if (int64_t{off->Width()} * count > TSPCanvas::MaxSide) return;
  // The captured pointers keep both sources alive until the strip is made. Its first Pixels() call
  // then makes theirs in turn, each under its own once-flag.
  style.Picture = std::make_shared<const TSPThemePicture>(off->Width() * count, off->Height(), [off, on, count] {
    return CrossfadeStrip(off->Pixels(), on->Pixels(), count);
  });
  style.StripFrames = count;
  style.Rebuild();
}
