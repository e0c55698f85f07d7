// The built-in theme, "Orbis SP Theme", as data. Its pictures are embedded
// resources (PNG files made by talvara_themegen); an entry whose picture is
// not embedded keeps its colours and draws its vector form.
#include <initializer_list>

#include "gui/SPTheme.h"

namespace {

// Load hands this one type to LoadPicture with every resource name, so a picture in another format
// would need its own type column in the row tables.
constexpr const char* PictureType = "png";

// The parts of a font that differ between rows. SetFont adds the colour and the underline flag and
// builds the complete descriptor.
struct TFont {
  const char* Name;
  int Size;
  bool Bold;
};

// Replaces the style's whole font, colour included. Callers that want to keep the colour the entry
// was created with pass s.Font.Color back in, as AddFaders and AddSwitches do.
void SetFont(TSPThemeControlStyle& s, const TFont& f, TSPColor color, bool underline = false) {
  s.Font = {f.Name, f.Size, f.Bold, false, underline, color};
}

// A null resource skips the picture but still rebuilds, so the fields written under TQuiet take
// effect either way. Every caller runs this after its TQuiet block has closed.
void Load(TSPThemeControlStyle& s, const char* resource) {
  if (resource) LoadPicture(s, resource, PictureType);
  s.Rebuild();
}

// Writes to both styles of c without rebuilding; Done rebuilds them.
struct TQuiet {
  // Held by reference, so the entry must outlive the block that quiets it.
  TSPThemeControl& C;
  explicit TQuiet(TSPThemeControl& c) : C(c) {
    C.BackStyle.NotifyEnabled = false;
    C.TextStyle.NotifyEnabled = false;
  }
  // Only switches the notifications back on. The rebuild is the caller's job after the block,
  // through Load or a direct Rebuild. The flags are set to true and not to their earlier values,
  // so an inner TQuiet on the same entry would end the outer one's silence.
  ~TQuiet() {
    C.BackStyle.NotifyEnabled = true;
    C.TextStyle.NotifyEnabled = true;
  }
};

// Controls pick surfaces by StyleIndex, so row order is part of the theme's contract: append new
// rows at the end, since one inserted earlier would change the look of panels that use the later
// numbers.
void AddSurfaces(TSPTheme& t) {
  struct Row {
    const char* Name;
    TSPColor Light, Shadow, Fill;
    // Null for a surface that is drawn from its fill and bevel colours alone.
    const char* Image;
    TSPColor Title;
  };
  const Row rows[] = {
      {"Default Surface", 0x444444, 0x222222, 0x333333, nullptr, 0xCCCCCC},
      {"Lighter Surface", 0x555555, 0x333333, 0x444444, nullptr, 0xDDDDDD},
      {"Darker Surface", 0x222222, 0x000000, 0x111111, nullptr, 0xDDDDDD},
      {"Medium Gray Tiles", 0x444444, 0x222222, 0x333333, "SPTHEMESILVER_SURFACEDEFAULT", 0xCCCCCC},
      {"Lighter Gray Tiles", 0x555555, 0x333333, 0x444444, "SPTHEMESILVER_SURFACELIGHT", 0xDDDDDD},
      {"Darker Gray Tiles", 0x222222, 0x000000, 0x111111, "SPTHEMESILVER_SURFACEDARK", 0xDDDDDD},
      {"Medium Light", 0x757575, 0x595959, 0x6E6767, nullptr, 0xEEEEEE},
      {"Lighter Light", 0x898989, 0x696969, 0x787878, nullptr, 0x000000},
      {"Darker Surface", 0x656565, 0x555555, 0x575757, nullptr, 0xEEEEEE},
  };
  for (const Row& r : rows) {
    TSPThemeSurface* s = t.Surfaces.Add(r.Name);
    {
      TQuiet q(*s);
      TSPThemeControlStyle& b = s->BackStyle;
      b.LightColor = r.Light;
      b.ShadowColor = r.Shadow;
      b.FillColor = r.Fill;
      // With both flags set DrawBackground repeats the picture across and down, so a small tile
      // covers a panel of any size. Without a picture they have no effect.
      b.TileX = 1;
      b.TileY = 1;
      b.BevelWidth = 1;
      // Needed for the tiled rows too: DrawBackground skips the picture together with the fill
      // colour when NoFill is set.
      b.NoFill = 0;
      // The title font goes to TextStyle because DrawBoxedText and DrawPanelText write with that
      // style, while BackStyle supplies the panel behind it.
      SetFont(s->TextStyle, {"Trebuchet Ms", 9, true}, r.Title);
    }
    Load(s->BackStyle, r.Image);
    // TextStyle has no picture here, so it is rebuilt directly instead of through Load.
    s->TextStyle.Rebuild();
  }
}

void AddKnobs(TSPTheme& t) {
  struct Row {
    const char* Name;
    const char* Image;
    TFont Caption;
  };
  const Row rows[] = {
      {"Small Default Knob", "SPTHEMESILVER_KNOBDEFAULTSMALL", {"Small Fonts", 7, false}},
      {"Default Knob", "SPTHEMESILVER_KNOBDEFAULT", {"Trebuchet Ms", 8, false}},
      {"Big Default Knob", "SPTHEMESILVER_KNOBDEFAULTBIG", {"Trebuchet Ms", 8, true}},
  };
  for (const Row& r : rows) {
    TSPThemeFader* k = t.Knobs.Add(r.Name, false);
    {
      TQuiet q(*k);
      // The pointer is seen only when the knob has no film strip, for example when its picture is
      // not embedded. A strip already shows the knob turned.
      k->PointerWidth = 2;
      k->PointerColor = 0xDDDDDD;
      // The strip holds its frames side by side, and DrawFader divides the picture's width by the
      // frame count to get the width of the knob. A picture 1920 pixels wide gives a knob of 40.
      k->BackStyle.Frames = 48;
      SetFont(k->BackStyle, r.Caption, 0xCCCCCC);
    }
    Load(k->BackStyle, r.Image);
    k->TextStyle.Rebuild();
  }
}

// Fills one of the two fader lists. Both get the same names, fonts and frame count, and alongX
// selects the picture column, the thumb's direction and the text alignment.
void AddFaders(TSPThemeFaders& list, bool alongX) {
  struct Row {
    const char* Name;
    const char* VerticalImage;
    const char* HorizontalImage;
    TFont Caption, Value;
  };
  const Row rows[] = {
      // clang-format off
      {"Small Default Fader", "SPTHEMESILVER_SLIDERDEFAULTVSMALL",
       "SPTHEMESILVER_SLIDERDEFAULTHSMALL", {"Small Fonts", 7, false}, {"Small Fonts", 7, false}},
      {"Medium Default Fader", "SPTHEMESILVER_SLIDERDEFAULTV", "SPTHEMESILVER_SLIDERDEFAULTH",
       {"Arial", 8, false}, {"Small Fonts", 7, false}},
      {"Big Default Fader", "SPTHEMESILVER_SLIDERDEFAULTVBIG", "SPTHEMESILVER_SLIDERDEFAULTHBIG",
       {"Arial", 8, true}, {"Arial", 8, false}},
      // clang-format on
  };
  for (const Row& r : rows) {
    TSPThemeFader* f = list.Add(r.Name, true);
    {
      TQuiet q(*f);
      // DrawFader and DrawVectorThumb read this to move the thumb from left to right instead of
      // from bottom to top.
      f->ThumbAlongX = alongX ? 1 : 0;
      f->BackStyle.Frames = 48;
      // Passing the current colour back keeps it, since SetFont overwrites the whole font.
      SetFont(f->BackStyle, r.Caption, f->BackStyle.Font.Color);
      SetFont(f->TextStyle, r.Value, f->TextStyle.Font.Color);
      if (alongX) {
        // Caption at the left end, value at the right end.
        f->BackStyle.HAlign = 0;
        f->TextStyle.HAlign = 2;
        // DrawFader does not truncate its texts, so horizontal alignments 0 and 2 put them outside
        // the fader. A vertical alignment of 1 then centres them on its height instead of moving
        // them above or below it.
        f->BackStyle.VAlign = 1;
        f->TextStyle.VAlign = 1;
      }
    }
    Load(f->BackStyle, alongX ? r.HorizontalImage : r.VerticalImage);
    f->TextStyle.Rebuild();
  }
}

// A switch keeps its off look in BackStyle and its on look in TextStyle, so both styles load a
// picture. DrawSwitch takes the size from the off picture alone, so the two pictures of a row
// should have equal dimensions.
void AddSwitches(TSPTheme& t) {
  struct Row {
    const char* Name;
    const char* Off;
    const char* On;
    TFont OffFont, OnFont;
  };
  const Row rows[] = {
      // clang-format off
      {"Small Default Switch", "SPTHEMESILVER_SWITCHDEFAULTOFFSMALL",
       "SPTHEMESILVER_SWITCHDEFAULTONSMALL", {"Small Fonts", 7, false}, {"Small Fonts", 7, false}},
      {"Medium Default Switch", "SPTHEMESILVER_SWITCHDEFAULTOFF", "SPTHEMESILVER_SWITCHDEFAULTON",
       {"Trebuchet Ms", 8, false}, {"Arial", 8, false}},
      {"Big Default Switch", "SPTHEMESILVER_SWITCHDEFAULTOFFBIG",
       "SPTHEMESILVER_SWITCHDEFAULTONBIG", {"Arial", 9, true}, {"Verdana", 9, false}},
      // clang-format on
  };
  for (const Row& r : rows) {
    TSPThemeSwitch* s = t.Switches.Add(r.Name);
    {
      TQuiet q(*s);
      SetFont(s->BackStyle, r.OffFont, s->BackStyle.Font.Color);
      SetFont(s->TextStyle, r.OnFont, 0xCCCCCC);
    }
    Load(s->BackStyle, r.Off);
    Load(s->TextStyle, r.On);
  }
}

// BackStyle carries the off picture and the caption's font, TextStyle the on picture and the
// value's font. DrawTwoState combines them.
void AddValueEdits(TSPTheme& t) {
  struct Row {
    const char* Name;
    const char* Off;
    const char* On;
    TFont CaptionFont;
    TSPColor Caption;
    TFont ValueFont;
    TSPColor Value, OffValue;
  };
  const Row rows[] = {
      // clang-format off
      {"Small ValueEdit", "SPTHEMESILVER_VALUEEDITDEFAULTOFFSMALL",
       "SPTHEMESILVER_VALUEEDITDEFAULTONSMALL", {"Arial", 8, false}, 0xEEDDDD, {"Tahoma", 8, false},
       0x111111, 0x000000},
      {"Wide Small ValueEdit", "SPTHEMESILVER_VALUEEDITDEFAULTOFFWIDESMALL",
       "SPTHEMESILVER_VALUEEDITDEFAULTONWIDESMALL", {"Arial", 8, false}, 0xEEDDDD,
       {"Tahoma", 8, false}, 0x111111, 0x000000},
      {"Medium ValueEdit", "SPTHEMESILVER_VALUEEDITDEFAULTOFF", "SPTHEMESILVER_VALUEEDITDEFAULTON",
       {"Trebuchet Ms", 8, false}, 0xEEEEEE, {"Arial", 8, false}, 0xFFFFFF, 0x008800},
      {"Wide Medium ValueEdit", "SPTHEMESILVER_VALUEEDITDEFAULTOFFWIDE",
       "SPTHEMESILVER_VALUEEDITDEFAULTONWIDE", {"Trebuchet Ms", 8, false}, 0xEEEEEE,
       {"Arial", 8, false}, 0xFFFFFF, 0x008800},
      {"Big ValueEdit", "SPTHEMESILVER_VALUEEDITDEFAULTOFFBIG",
       "SPTHEMESILVER_VALUEEDITDEFAULTONBIG", {"Arial", 9, true}, 0xEEEEEE, {"Verdana", 9, false},
       0xFFFFFF, 0x008800},
      {"Wide Big ValueEdit", "SPTHEMESILVER_VALUEEDITDEFAULTOFFWIDEBIG",
       "SPTHEMESILVER_VALUEEDITDEFAULTONWIDEBIG", {"Arial", 9, true}, 0xEEEEEE,
       {"Verdana", 9, false}, 0xFFFFFF, 0x008800},
      // clang-format on
  };
  for (const Row& r : rows) {
    TSPThemeValueEdit* v = t.ValueEdits.Add(r.Name);
    {
      TQuiet q(*v);
      SetFont(v->BackStyle, r.CaptionFont, r.Caption);
      SetFont(v->TextStyle, r.ValueFont, r.Value);
      // DrawTwoState uses this colour for the value while the control is off. TSPThemeGUIFader
      // paints its value boxes as off, so a fader shown as "Medium ValueEdit" writes its number in
      // 0x008800 and not in 0xFFFFFF.
      v->TextStyle.AltColor = r.OffValue;
    }
    Load(v->BackStyle, r.Off);
    Load(v->TextStyle, r.On);
  }
}

void AddButtons(TSPTheme& t) {
  struct Row {
    const char* Name;
    const char* Off;
    const char* On;
    TFont OffFont;
    // Set by the medium row alone. It goes to SetFont's underline argument.
    bool OffUnderline;
    TFont OnFont;
  };
  const Row rows[] = {
      // clang-format off
      {"Small Default Button", "SPTHEMESILVER_BUTTONDEFAULTOFFSMALL",
       "SPTHEMESILVER_BUTTONDEFAULTONSMALL", {"Small Fonts", 7, false}, false,
       {"Small Fonts", 7, false}},
      {"Medium Default Button", "SPTHEMESILVER_BUTTONDEFAULTOFF", "SPTHEMESILVER_BUTTONDEFAULTON",
       {"Trebuchet Ms", 8, true}, true, {"Arial", 8, true}},
      {"Big Default Button", "SPTHEMESILVER_BUTTONDEFAULTOFFBIG",
       "SPTHEMESILVER_BUTTONDEFAULTONBIG", {"Arial", 9, true}, false, {"Verdana", 9, false}},
      // clang-format on
  };
  for (const Row& r : rows) {
    TSPThemeButton* b = t.Buttons.Add(r.Name);
    {
      TQuiet q(*b);
      SetFont(b->BackStyle, r.OffFont, 0xEEEEEE, r.OffUnderline);
      b->BackStyle.AltColor = 0xDDDDDD;
      SetFont(b->TextStyle, r.OnFont, 0x444444);
      // TSPThemeGUIButton paints its caption as the value text, so the label uses TextStyle's font
      // in both states: 0x444444 while on and this colour while off.
      b->TextStyle.AltColor = 0x333333;
    }
    Load(b->BackStyle, r.Off);
    Load(b->TextStyle, r.On);
  }
}

void AddLabels(TSPTheme& t) {
  struct Row {
    const char* Name;
    const char* Image;
    int Size;
  };
  const Row rows[] = {
      {"Default Small Label", "SPTHEMESILVER_LABELDEFAULTSMALL", 9},
      {"Default Label", "SPTHEMESILVER_LABELDEFAULT", 14},
      {"Default Big Label", "SPTHEMESILVER_LABELDEFAULTBIG", 22},
  };
  for (const Row& r : rows) {
    TSPThemeLabel* l = t.Labels.Add(r.Name);
    {
      TQuiet q(*l);
      // Labels keep the size given by the layout, so the picture is tiled to fill whatever width
      // and height that is.
      l->BackStyle.TileX = 1;
      l->BackStyle.TileY = 1;
      SetFont(l->TextStyle, {"Trebuchet Ms", r.Size, true}, 0xCCCCCC);
    }
    Load(l->BackStyle, r.Image);
    l->TextStyle.Rebuild();
  }
}

// An LED whose off and on pictures match in size and that has no strip of
// its own fades between the two in 24 frames.
void MakeLedStrip(TSPThemeVUMeter& m) {
  // Reads the frame count and the pictures, so AddMeters calls it after Load.
  if (!m.IsLed || m.BackStyle.FrameCount() > 1) return;
  // Made when first drawn, like the pictures it comes from.
  MakeCrossfadeStrip(m.BackStyle, m.BackStyle.Picture, m.TextStyle.Picture, 24);
}

// The arrays run in parallel: index i names the small, medium or big variant in each of them, and
// both loops stop at 3. Another size needs an element in every array and a higher bound.
void AddMeters(TSPTheme& t) {
  const TFont fonts[] = {{"Small Fonts", 7, false}, {"Arial", 8, false}, {"Trebuchet Ms", 9, true}};
  const char* ledNames[] = {"Small Default Led", "Medium Default Led", "Big Default Led"};
  const char* ledImages[] = {"SPTHEMESILVER_LEDDEFAULTSMALL", "SPTHEMESILVER_LEDDEFAULT",
                             "SPTHEMESILVER_LEDDEFAULTBIG"};
  const char* vuNames[] = {"Small Default VU", "Medium Default VU", "Big Default VU"};
  const char* vImages[] = {"SPTHEMESILVER_VUDEFAULTVSMALL", "SPTHEMESILVER_VUDEFAULTV", "SPTHEMESILVER_VUDEFAULTVBIG"};
  const char* hImages[] = {"SPTHEMESILVER_VUDEFAULTHSMALL", "SPTHEMESILVER_VUDEFAULTH", "SPTHEMESILVER_VUDEFAULTHBIG"};
  for (int i = 0; i < 3; ++i) {
    TSPThemeVUMeter* m = t.Leds.Add(ledNames[i]);
    {
      TQuiet q(*m);
      // MakeLedStrip returns at once for an entry without this flag.
      m->IsLed = 1;
      m->BackStyle.Frames = 10;
      m->BackStyle.Transparent = 1;
      m->TextStyle.Transparent = 1;
      SetFont(m->BackStyle, fonts[i], 0xFFFFFF);
      // Changes only the colour and leaves the rest of the font as the entry was created.
      m->TextStyle.Font.Color = 0xFFFFFF;
    }
    Load(m->BackStyle, ledImages[i]);
    m->TextStyle.Rebuild();
    MakeLedStrip(*m);
  }
  // The vertical and horizontal lists get the same names and fonts and differ in their pictures
  // and the Vertical flag.
  for (bool vertical : {true, false}) {
    TSPThemeVUMeters& list = vertical ? t.VerticalMeters : t.HorizontalMeters;
    for (int i = 0; i < 3; ++i) {
      TSPThemeVUMeter* m = list.Add(vuNames[i]);
      {
        TQuiet q(*m);
        m->Vertical = vertical ? 1 : 0;
        m->BackStyle.Frames = 25;
        SetFont(m->BackStyle, fonts[i], 0xFFFFFF);
        m->TextStyle.Font.Color = 0xFFFFFF;
      }
      Load(m->BackStyle, vertical ? vImages[i] : hImages[i]);
      m->TextStyle.Rebuild();
    }
  }
}

}  // namespace

// The caller owns the theme returned. Each helper writes only to its own lists, so the order of
// these calls is free; what matters is the order of rows inside a list.
std::unique_ptr<TSPTheme> MakeBuiltinTheme() {
  auto t = std::make_unique<TSPTheme>();
  t->Name = "Orbis SP Theme";
  AddSwitches(*t);
  AddFaders(t->HorizontalFaders, true);
  AddKnobs(*t);
  AddFaders(t->VerticalFaders, false);
  AddLabels(*t);
  AddMeters(*t);
  AddSurfaces(*t);
  AddButtons(*t);
  AddValueEdits(*t);
  return t;
}
