// A sample panel of every control kind and each overlay over it, written to
// PNG files for a person to look at (TALVARA_PICTURE_DIR, under build/).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "gui/SPEditor.h"
#include "gui/SPOverlays.h"
#include "gui/SPPopupMenu.h"
#include "gui/SPThemeGUI.h"

#ifndef TALVARA_PICTURE_DIR
#define TALVARA_PICTURE_DIR "gui"
#endif

namespace fs = std::filesystem;

namespace {

// Ignores each request: the tests fetch the picture themselves with PaintTo, so nobody has to
// react to a wish to repaint.
struct TNullHost : TSPWindowHost {
  void RequestPaint() override {}
  void SetCursorHidden(bool) override {}
  void SetCursorPos(int32_t, int32_t) override {}
};

TSPThemeGUIPanel* AddPanel(TSPThemeGUIPanel* parent, const std::string& caption, int left, int top, int w, int h,
                           int style) {
  // Position and style are filled in before ComputePosition and Loaded run. Callers set what
  // remains, such as ShowCaption or the page fields, after those calls. Nothing here deletes the
  // panel; later it is reached through the parent's Children.
  auto* p = new TSPThemeGUIPanel(parent, caption);
  p->RelLeft = left, p->RelTop = top, p->Width = w, p->Height = h, p->StyleIndex = style;
  p->ComputePosition();
  p->Loaded();
  return p;
}

// The sizes of the theme's pictures, for the controls whose pictures are
// absent and which then draw their vector forms in their own rectangle.
struct TSize {
  int W, H;
};
// These tables are indexed by StyleIndex, so a control gets the size that goes with its style, and
// a loop over styles must not run past the table's length.
constexpr TSize kKnob[] = {{18, 18}, {30, 30}, {48, 48}};
constexpr TSize kSwitch[] = {{18, 18}, {30, 30}, {36, 36}};
constexpr TSize kField[] = {{46, 12}, {60, 14}, {42, 18}, {64, 18}, {60, 24}, {80, 24}};
constexpr TSize kButton[] = {{44, 14}, {56, 16}, {80, 24}};

template <class T>
T* Add(TSPThemeGUIPanel* panel, int left, int top, int style, const std::string& caption, float value,
       TSize size = {0, 0}) {
  // Does not call Loaded: callers first set fields such as Slider, ValueBox or the size and then
  // call it themselves. A size of width 0 leaves the control's own size in place.
  T* c = new T(panel);
  c->RelLeft = left, c->RelTop = top, c->StyleIndex = style, c->Caption = caption, c->Value = value;
  if (size.W > 0) c->Width = size.W, c->Height = size.H;
  return c;
}

// Logarithmic scale from 20 Hz at 0 to 20000 Hz at 1. The middle knob below stands at 0.5, which
// gives 20 * 31.62 = 632 Hz.
void Hz(TSPThemeGUIControl&, std::string& text, float v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.0f Hz", 20.0 * std::pow(1000.0, double(v)));
  text = buf;
}

const TCtrlChoicesArray kWaves = {"Sine", "Saw Up", "Saw Down", "Square", "Triangle", "Pulse 25%", "Noise"};

// The instrument's editor size with a few panels of every kind of control.
void BuildSample(TSPEditor& e) {
  TSPThemeGUIBody& body = e.Body();
  body.StyleIndex = 5;
  body.Loaded();
  TSPThemeGUIPanel* title = AddPanel(&body, "", 1, 1, 770, 32, 0);
  title->ShowCaption = 0;
  auto* name = Add<TSPThemeGUILabel>(title, 550, 2, 0, "Talvara1", 0);
  name->Loaded();

  TSPThemeGUIPanel* knobs = AddPanel(&body, "Knobs", 8, 44, 250, 120, 1);
  int x = 20;
  for (int s = 0; s < 3; ++s) {
    auto* k = Add<TSPThemeGUIFader>(knobs, x, 36, s,
                                    s == 0   ? "Small"
                                    : s == 1 ? "Cutoff"
                                             : "Volume",
                                    0.2f + 0.3f * s, kKnob[s]);
    if (s == 1) k->ValueTextSource = Hz;
    k->Loaded();
    x += 70;
  }

  TSPThemeGUIPanel* faders = AddPanel(&body, "Faders", 266, 44, 250, 120, 1);
  auto* vf = Add<TSPThemeGUIFader>(faders, 20, 24, 1, "Level", 0.7f);
  vf->Slider = 1, vf->Width = 16, vf->Height = 70;
  vf->Loaded();
  auto* hf = Add<TSPThemeGUIFader>(faders, 100, 40, 1, "Pan", 0.35f);
  hf->Slider = 1, hf->Horizontal = 1, hf->Width = 90, hf->Height = 12;
  hf->Loaded();
  auto* hf2 = Add<TSPThemeGUIFader>(faders, 100, 80, 0, "Mix", 0.9f);
  hf2->Slider = 1, hf2->Horizontal = 1, hf2->Width = 90, hf2->Height = 10;
  hf2->Loaded();

  TSPThemeGUIPanel* switches = AddPanel(&body, "Switches", 524, 44, 242, 120, 1);
  for (int s = 0; s < 3; ++s)
    for (int on = 0; on < 2; ++on) {
      auto* w =
          Add<TSPThemeGUISwitch>(switches, 14 + 38 * (2 * s + on), 40, s, on ? "On" : "Off", float(on), kSwitch[s]);
      w->Loaded();
    }

  TSPThemeGUIPanel* values = AddPanel(&body, "Value fields", 8, 172, 508, 110, 2);
  for (int s = 0; s < 6; ++s) {
    // The sixth field starts at 16 + 82 * 5 = 426 and ends at 506, just inside the panel's 508, so
    // a wider field needs a new step.
    auto* v =
        Add<TSPThemeGUIFader>(values, 16 + 82 * s, 34, s, "Field " + std::to_string(s), 0.1f * float(s + 1), kField[s]);
    v->ValueBox = 1;
    v->Loaded();
  }
  // Seven choices share the range 0 to 1 in steps of 1/6, so 3/6 stands for index 3, Square.
  auto* list = Add<TSPThemeGUIFader>(values, 16, 76, 3, "Wave", 3.0f / 6.0f, kField[3]);
  list->ValueBox = 1, list->PopupList = 1;
  list->ChoiceSource = [](TSPThemeGUIControl&, TCtrlChoicesArray& out, int32_t& n) {
    out = kWaves;
    n = int32_t(kWaves.size());
  };
  list->ValueTextSource = [](TSPThemeGUIControl&, std::string& t, float v) {
    // Rounding to the nearest index absorbs the float error of i / 6. v has to lie within 0 to 1,
    // since the index is used as it is: 1 gives 6, the last entry.
    t = kWaves[size_t(std::lround(v * float(kWaves.size() - 1)))];
  };
  list->Loaded();
  for (int on = 0; on < 2; ++on) {
    auto* vs = Add<TSPThemeGUISwitch>(values, 180 + 90 * on, 76, 2, on ? "Sync" : "Mono", float(on), kField[2]);
    vs->ValueBox = 1;
    vs->Loaded();
  }
  // The one control here that sets ThemeIndex itself; Add gets no size, so the rectangle is given
  // by hand.
  auto* missing = Add<TSPThemeGUIFader>(values, 380, 70, 0, "", 0.5f);
  missing->ThemeIndex = 9, missing->Width = 110, missing->Height = 24;
  missing->Loaded();

  TSPThemeGUIPanel* buttons = AddPanel(&body, "Buttons and labels", 524, 172, 242, 110, 2);
  for (int s = 0; s < 3; ++s) {
    auto* b = Add<TSPThemeGUIButton>(buttons, 12 + 58 * s, 30 + (s == 2 ? 30 : 0), s,
                                     s == 0   ? "Small"
                                     : s == 1 ? "Reset"
                                              : "Randomise",
                                     0, kButton[s]);
    b->Loaded();
  }
  auto* preset = Add<TSPThemeGUISubPresetsButton>(buttons, 12, 84, 0, "Preset", 0, kButton[0]);
  preset->Loaded();
  auto* meter = Add<TSPThemeGUIVUMeter>(buttons, 200, 30, 1, "", 0);
  meter->Loaded();

  TSPThemeGUIPanel* pages = AddPanel(&body, "", 8, 290, 758, 118, 1);
  pages->ShowCaption = 0;
  // Tabs and panels of one notebook belong together through PageGroup 10, and all eight must name
  // the same SelectedPage. Page counts from 0 and the captions from 1, so SelectedPage 1 shows
  // Page 2. The four panels cover the same rectangle, so only one of them can be visible at a
  // time.
  for (int p = 0; p < 4; ++p) {
    auto* tab = Add<TSPThemeGUINoteBookButton>(pages, 8 + 60 * p, 6, 1, "Page " + std::to_string(p + 1), 0, kButton[1]);
    tab->PageGroup = 10, tab->Page = p, tab->SelectedPage = 1;
    tab->Loaded();
    TSPThemeGUIPanel* page = AddPanel(pages, "Page " + std::to_string(p + 1), 8, 26, 742, 88, p % 2 ? 4 : 5);
    page->PageGroup = 10, page->Page = p, page->SelectedPage = 1;
    for (int i = 0; i < 8; ++i) {
      auto* k = Add<TSPThemeGUIFader>(page, 24 + 90 * i, 28, i % 3, "Knob " + std::to_string(i + 1), float(i) / 7.0f,
                                      kKnob[i % 3]);
      k->Loaded();
    }
  }
  auto* label = Add<TSPThemeGUILabel>(buttons, 100, 80, 0, "Label", 0);
  label->Width = 130, label->Height = 22;
  label->Loaded();
}

fs::path Dir() {
  fs::path d(TALVARA_PICTURE_DIR);
  fs::create_directories(d);
  return d;
}

// Pixels that differ from the first one: a picture of one colour shows nothing.
int Variety(const TSPCanvas& c) {
  int n = 0;
  // Every third pixel each way is enough: the 774 by 414 editor gives 258 * 138 = 35604 samples,
  // of which Write wants over 1000 to differ.
  for (int y = 0; y < c.Height(); y += 3)
    for (int x = 0; x < c.Width(); x += 3) n += c.PixelAt(x, y) != c.PixelAt(0, 0);
  return n;
}

struct Pictures : ::testing::Test {
  // Declared before Editor, which is attached to it: members are destroyed in reverse order, so
  // the host outlives the editor.
  TNullHost Host;
  TSPEditor Editor{774, 414};
  void SetUp() override {
    BuildSample(Editor);
    Editor.Attach(&Host);
  }
  void Write(const std::string& name) {
    TSPCanvas c;
    Editor.PaintTo(c);
    // EXPECT, not ASSERT, so that a failing picture is still written for a look.
    EXPECT_GT(Variety(c), 1000) << name;
    EXPECT_TRUE(c.WritePng((Dir() / name).string())) << name;
  }
};

TEST_F(Pictures, SamplePanelOfEveryControlKind) {
  // This full paint comes first, so the later PaintTo has only the changed controls to redraw.
  Write("controls_panel.png");
  // After value changes repainted one by one, the picture equals a rebuild.
  TSPThemeGUIBody& body = Editor.Body();
  int changed = 0;
  std::function<void(TSPThemeGUIPanel*)> walk = [&](TSPThemeGUIPanel* p) {
    for (TSPThemeGUIControl* c : p->Children) {
      if (c->IsPanel())
        walk(static_cast<TSPThemeGUIPanel*>(c));
      else if (c->PaintLayer == 2) {
        // Moves each value to the other side of 0.5, 0.5 itself to 0.95, so none can keep its old
        // value and skip the repaint.
        c->SetValue(c->Value > 0.5f ? 0.1f : 0.95f);
        ++changed;
      }
    }
  };
  walk(&body);
  EXPECT_GT(changed, 20);
  Editor.Idle();
  TSPCanvas partial, full;
  Editor.PaintTo(partial);
  // Marks the body for a fresh paint of the same state. A pixel that differs afterwards is one the
  // partial repaint left stale or drew wrongly.
  body.Invalidate(false, true, false);
  Editor.PaintTo(full);
  int differ = 0;
  for (int y = 0; y < full.Height(); ++y)
    for (int x = 0; x < full.Width(); ++x)
      if (partial.PixelAt(x, y) != full.PixelAt(x, y)) {
        // Names the first ten pixels only; the count goes on, so the total is still reported.
        if (differ < 10) ADD_FAILURE() << x << "," << y;
        ++differ;
      }
  EXPECT_EQ(differ, 0);
  Write("controls_panel_changed.png");
}

TEST_F(Pictures, Overlays) {
  std::vector<std::string> texts;
  for (int i = 0; i < 40; ++i) texts.push_back("Filter type " + std::to_string(i + 1));
  auto menu = std::make_unique<TSPPopupMenu>();
  for (int i = 0; i < 40; ++i) {
    TSPMenuItem& it = menu->Add(texts[size_t(i)], i);
    it.Checked = i == 21;
    // Breaks before items 16 and 32 split the 40 into 16, 16 and 8.
    it.BreakBefore = i > 0 && i % 16 == 0;
  }
  Editor.ShowPopupMenu(std::move(menu), 120, 60);
  auto* m = dynamic_cast<TSPMenuOverlay*>(Editor.TopOverlay());
  ASSERT_NE(m, nullptr);
  TSPRect r = m->ItemRect(19);
  Editor.MouseMove(0, r.Left + 10, r.Top + 4);
  Write("overlay_menu.png");
  Editor.CloseOverlays();

  auto sub = std::make_unique<TSPPopupMenu>();
  sub->Add("Warm Hall", 0);
  sub->Add("Plate", 1).Checked = true;
  sub->AddSeparator();
  sub->Add("Save Sub-Preset Here");
  sub->AddSeparator();
  sub->Add("Save Sub-Preset To Disk");
  sub->Add("Load Sub-Preset");
  sub->Add("Load Sub-Preset Bank").Enabled = false;
  sub->Add("Whats this?");
  Editor.ShowPopupMenu(std::move(sub), 540, 270);
  Write("overlay_submenu.png");
  Editor.CloseOverlays();

  Editor.ShowMessage(
      "Sub-Presets for each effect group and also one for the effects combined.\r\n\r\n"
      "You can edit or create your own and also save and re-load them in the other Orbis SP plugins"
      " that use Sub Presets.",
      TSPMessageButtons::Ok, {});
  Write("overlay_message.png");
  Editor.CloseOverlays();
  Editor.ShowMessage("Clear existing sub-presets for the group?", TSPMessageButtons::YesNo, {});
  Write("overlay_question.png");
  Editor.CloseOverlays();

  Editor.ShowInputBox("Save Sub Preset", "Name...", "Warm Hall", {});
  // The proposal starts out selected, so typing at once would replace it. End drops the selection,
  // and the text becomes Warm Hall 2.
  Editor.KeyDown(TSPKey::End, 0);
  Editor.TextInput(" 2");
  Write("overlay_input.png");
  Editor.CloseOverlays();

  fs::path d = fs::temp_directory_path() / "talvara_pictures_chooser";
  fs::remove_all(d);
  fs::create_directories(d / "Factory");
  fs::create_directories(d / "My Sounds");
  // readme.txt fails the *.spi filter and must be absent from the picture.
  for (const char* f : {"Airy Pad.spi", "Bright Lead.spi", "Deep Bass.spi", "Warm Hall.spi", "readme.txt"})
    std::ofstream(d / f) << "x";
  TSPFileChooserOptions o;
  o.Save = true;
  o.Title = "Save Sub-Preset";
  o.DefaultExt = "spi";
  o.Filter = "Orbis SP Sub-Preset(*.spi)|*.spi";
  o.Folder = d.string();
  o.FileName = "Warm Hall";
  Editor.ShowFileChooser(o, {});
  Editor.KeyDown(TSPKey::Down, 0);
  Editor.KeyDown(TSPKey::Down, 0);
  Editor.KeyDown(TSPKey::Down, 0);
  Write("overlay_filechooser.png");
  // Five Downs in all go past the two folders to a file, and saving over a file that exists raises
  // the question.
  Editor.KeyDown(TSPKey::Down, 0);
  Editor.KeyDown(TSPKey::Down, 0);
  Editor.KeyDown(TSPKey::Enter, 0);  // Warm Hall.spi exists: the question stacks on top
  EXPECT_NE(dynamic_cast<TSPMessageOverlay*>(Editor.TopOverlay()), nullptr);
  Write("overlay_overwrite.png");
  Editor.CloseOverlays();
  fs::remove_all(d);
}

}  // namespace
