// Writes the built-in theme's pictures and a sheet of every kind of theme
// control, drawn with the theme's operations, under the build folder
// (gui/theme/*.png, gui/theme-sheet.png), so a person can look at them.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "gui/SPTheme.h"
#include "support/ThemeStyles.h"

namespace {

// Saves the pictures of the first global theme and a 774 x 414 sheet of its controls as PNG files,
// then decodes the files again to check their sizes. The save step visits every style through
// ForEachThemeStyle, while DrawSheet paints the controls panel by panel. DrawSheet relies on the
// draw calls adjusting the rectangle they are given: r is set anew before each control, and its
// edges after the draw place the next one. The fixed indexes need a theme with enough surfaces,
// knobs, faders and labels.
const std::string OutDir = TALVARA_GUI_OUTPUT_DIR;

// A file that cannot be opened gives an empty byte vector, so the result then rests on Decode
// alone.
bool ReadBack(const std::string& path, TSPCanvas& out) {
  std::ifstream f(path, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), {});
  return TSPCanvas::Decode(bytes.data(), bytes.size(), out);
}

// Rounds to a whole percentage: 0.25 becomes "25%" and 1 becomes "100%".
std::string Percent(float v) {
  char b[16];
  std::snprintf(b, sizeof b, "%.0f%%", double(v) * 100);
  return b;
}

TSPCanvas DrawSheet(const TSPTheme& t) {
  TSPCanvas dc(774, 414);
  DrawPanelText(*t.Surfaces[3], dc, dc.Bounds(), "");
  TSPRect r, thumb, text;

  // Surfaces, each a small panel with its boxed title.
  for (int i = 0; i < t.Surfaces.Count(); ++i) {
    // A step of 84 leaves 4 pixels between panels 80 wide: panel 0 covers 8 to 88 and panel 1
    // starts at 92.
    const TSPRect p = SPRectOfSize(8 + i * 84, 8, 80, 54);
    DrawPanelText(*t.Surfaces[i], dc, p, "");
    DrawBoxedText(*t.Surfaces[i], dc, p, "Panel " + std::to_string(i));
  }

  // Knobs at five values, caption above, value below.
  const TSPRect knobs{8, 70, 390, 200};
  DrawPanelText(*t.Surfaces[1], dc, knobs, "");
  DrawBoxedText(*t.Surfaces[1], dc, knobs, "Knobs");
  const float values[] = {0, 0.25f, 0.5f, 0.75f, 1};
  for (int i = 0; i < 5; ++i) {
    // One column per value: the small knob above the default one.
    const float v = values[i];
    // The columns are centred at 48, 120, 192, 264 and 336, all inside the knob panel that ends at
    // 390.
    const int cx = 48 + i * 72;
    r = SPRectOfSize(cx - 9, 112, 8, 8);
    DrawFader(*t.Knobs[0], dc, r, thumb, v, Percent(v), "Small", text);
    r = SPRectOfSize(cx - 15, 150, 8, 8);
    DrawFader(*t.Knobs[1], dc, r, thumb, v, Percent(v), "", text);
  }

  // Faders: the vector forms (the library carries no fader pictures).
  const TSPRect faders{398, 70, 766, 200};
  DrawPanelText(*t.Surfaces[4], dc, faders, "");
  DrawBoxedText(*t.Surfaces[4], dc, faders, "Faders and big knobs");
  for (int i = 0; i < 3; ++i) {
    r = SPRectOfSize(420 + i * 34, 108, 10, 70);
    // The index i + 1 skips the value 0, so the three faders stand at 25%, 50% and 75%.
    DrawFader(*t.VerticalFaders[i], dc, r, thumb, values[i + 1], Percent(values[i + 1]), "Vol", text);
  }
  for (int i = 0; i < 3; ++i) {
    r = SPRectOfSize(560, 100 + i * 22, 90, 10);
    DrawFader(*t.HorizontalFaders[i], dc, r, thumb, values[i + 1], Percent(values[i + 1]), "Pan", text);
  }
  for (int i = 0; i < 2; ++i) {
    // The 8 x 8 size is only a start, since DrawFader sets r to the size of one knob frame.
    r = SPRectOfSize(680 + i * 40, 108, 8, 8);
    // i * 2 + 1 picks values[1] and values[3], so the same knob shows 25% and 75%.
    DrawFader(*t.Knobs[2], dc, r, thumb, values[i * 2 + 1], Percent(values[i * 2 + 1]), "Big", text);
  }

  // Switches, value fields and buttons off and on.
  const TSPRect row{8, 208, 766, 300};
  DrawPanelText(*t.Surfaces[5], dc, row, "");
  DrawBoxedText(*t.Surfaces[5], dc, row, "Switches, value fields, buttons");
  int x = 20;
  for (int i = 0; i < t.Switches.Count(); ++i)
    for (bool on : {false, true}) {
      r = SPRectOfSize(x, 250, 18, 18);
      DrawSwitch(*t.Switches[i], dc, r, thumb, on, on ? "On" : "Off", text);
      // Uses the width after drawing, with 20 as the least step so that narrow switches do not
      // crowd their neighbours.
      x += std::max(r.Width(), 20) + 10;
    }
  x += 10;
  // One text per value field, so the theme may hold at most six ValueEdits.
  const char* vtexts[] = {"440 Hz", "-12.5 dB", "Saw", "12000 Hz", "Lowpass 24", "Mod wheel"};
  for (int i = 0; i < t.ValueEdits.Count(); ++i) {
    // Fields are stacked in pairs: even entries go in the upper row, odd ones in the lower, and x
    // moves on after the odd one.
    const int vy = i % 2 ? 274 : 244;
    if (i % 2 == 0 && i > 0) x += 4;
    r = SPRectOfSize(x, vy, 8, 8);
    DrawTwoState(*t.ValueEdits[i], dc, r, false, "", vtexts[i], text);
    // Must follow the first draw, because r.Right is only then the real edge of the off-state
    // field.
    TSPRect r2 = SPRectOfSize(r.Right + 4, vy, 8, 8);
    DrawTwoState(*t.ValueEdits[i], dc, r2, true, "", vtexts[i], text);
    if (i % 2) x = std::max(r2.Right, x) + 8;
  }

  const TSPRect tabs{8, 308, 766, 406};
  DrawPanelText(*t.Surfaces[2], dc, tabs, "");
  DrawBoxedText(*t.Surfaces[2], dc, tabs, "Tabs, labels, missing entry");
  const char* pages[] = {"OSC", "FILTER", "ENV", "LFO", "FX"};
  for (int b = 0; b < t.Buttons.Count(); ++b) {
    int bx = 20;
    for (int i = 0; i < 5; ++i) {
      r = SPRectOfSize(bx, 336 + b * 22, 8, 8);
      // Only the second tab, "FILTER", is drawn in its on state.
      DrawTwoState(*t.Buttons[b], dc, r, i == 1, "", pages[i], text);
      bx = r.Right + 3;
    }
  }
  DrawPanelText(*t.Labels[0], dc, SPRectOfSize(460, 330, 140, 20), "Small label");
  DrawPanelText(*t.Labels[1], dc, SPRectOfSize(460, 354, 140, 28), "Label");
  DrawPanelText(*t.Labels[2], dc, SPRectOfSize(610, 330, 150, 40), "Big");
  DrawMissing(dc, SPRectOfSize(610, 376, 120, 24));
  return dc;
}

TEST(SPThemeSheet, WritesThePicturesAndASampleSheet) {
  const TSPTheme& t = *TSPThemes::Global()[0];
  std::filesystem::create_directories(OutDir + "/theme");
  int written = 0;
  // ASSERT_TRUE leaves only this lambda, so a failed picture does not stop the walk; it is then
  // missing from written and the total fails too.
  auto save = [&](const TSPThemeControlStyle& s) {
    if (!s.Bitmap || s.SourceName.empty()) return;
    // Cuts the name at its first dot; with no dot, find gives npos and substr keeps the whole
    // name.
    const std::string name = s.SourceName.substr(0, s.SourceName.find('.'));
    const std::string path = OutDir + "/theme/" + name + ".png";
    ASSERT_TRUE(s.Bitmap->Image().WritePng(path)) << path;
    TSPCanvas back;
    ASSERT_TRUE(ReadBack(path, back)) << path;
    EXPECT_EQ(back.Width(), s.Bitmap->Width());
    ++written;
  };
  ForEachThemeStyle(t, save);
  // The same count that test_ThemePictures.cpp expects from the generator.
  EXPECT_EQ(written, 31);

  const TSPCanvas sheet = DrawSheet(t);
  const std::string path = OutDir + "/theme-sheet.png";
  ASSERT_TRUE(sheet.WritePng(path));
  TSPCanvas back;
  ASSERT_TRUE(ReadBack(path, back));
  EXPECT_EQ(back.Width(), 774);
  EXPECT_EQ(back.Height(), 414);
}

}  // namespace
