/*
 * Drives the editor's menus, message boxes, input box and file chooser with made-up mouse, key and
 * text events and checks what they answer. Events enter through Editor, which hands them to the
 * topmost overlay; a test looks inside by casting TopOverlay() to the type it expects. Answers
 * arrive through callbacks that write into the test's own variables, often an optional that stays
 * empty until the answer comes. An overlay pointer is good only until that overlay closes and has
 * to be fetched again once the stack has changed. FileChooser adds a temporary folder of files to
 * the shared fixture.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "gui/SPEditor.h"
#include "gui/SPOverlays.h"
#include "gui/SPPopupMenu.h"
#include "gui/SPThemeGUI.h"

namespace fs = std::filesystem;

namespace {

struct TFakeHost : TSPWindowHost {
  int Paints = 0;
  void RequestPaint() override { ++Paints; }
  void SetCursorHidden(bool) override {}
  void SetCursorPos(int32_t, int32_t) override {}
};

struct Overlays : ::testing::Test {
  // Stands before Editor so that it is destroyed after it; the fixture never calls Detach itself.
  TFakeHost Host;
  TSPEditor Editor{500, 360};
  uint32_t Time = 0;

  void SetUp() override {
    Editor.Body().Loaded();
    Editor.Attach(&Host);
  }
  void Click(int x, int y, TSPMouseButton b = TSPMouseButton::Left) {
    // The clock jumps by 1000 before each click, so two clicks in a row do not count as a double
    // click; DoubleClick puts its second press only 50 later.
    Time += 1000;
    Editor.MouseDown(b, 0, x, y, Time);
    Editor.MouseUp(b, 0, x, y);
  }
  void DoubleClick(int x, int y) {
    Click(x, y);
    Time += 50;
    Editor.MouseDown(TSPMouseButton::Left, 0, x, y, Time);
    Editor.MouseUp(TSPMouseButton::Left, 0, x, y);
  }
  // Finds the button by caption in the dialog on top and clicks 5 pixels inside its corner. A
  // failed ASSERT or FAIL leaves only this helper, not the test that called it. It returns right
  // after the click, because the click may close the dialog and with it the button list being
  // walked.
  void ClickButton(const char* caption) {
    auto* d = dynamic_cast<TSPDialogOverlay*>(Editor.TopOverlay());
    ASSERT_NE(d, nullptr);
    for (const TSPDialogButton& b : d->Buttons())
      if (b.Caption == caption) return Click(b.Rect.Left + 5, b.Rect.Top + 5);
    FAIL() << "no button " << caption;
  }
  void Type(const std::string& s) { Editor.TextInput(s.c_str()); }
  // Indexes count the separator: First is 0, Second 1, the separator 2, Third 3 and Disabled 4,
  // while the tags run from 1 to 4. The handlers hold a reference to picked, which has to live as
  // long as the menu can still pick.
  std::unique_ptr<TSPPopupMenu> SampleMenu(std::vector<int>& picked) {
    auto m = std::make_unique<TSPPopupMenu>();
    auto pick = [&picked](const TSPMenuItem& it, const TSPPopupMenu&) { picked.push_back(it.Tag); };
    m->Add("First", 1, pick);
    m->Add("Second", 2, pick).Checked = true;
    m->AddSeparator();
    m->Add("Third", 3, pick);
    m->Add("Disabled", 4, pick).Enabled = false;
    return m;
  }
};

TEST_F(Overlays, AMenuPicksByMouseAndByKeysAndHighlightsWhereThePointerIs) {
  std::vector<int> picked;
  Editor.ShowPopupMenu(SampleMenu(picked), 100, 80);
  auto* menu = dynamic_cast<TSPMenuOverlay*>(Editor.TopOverlay());
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->Bounds().Left, 100);
  EXPECT_EQ(menu->Bounds().Top, 80);
  // Hover: the item under the pointer is drawn highlighted.
  TSPRect r1 = menu->ItemRect(1);
  TSPCanvas before;
  Editor.PaintTo(before);
  Editor.MouseMove(0, r1.Left + 30, r1.Top + 4);
  EXPECT_EQ(menu->Hover(), 1);
  TSPCanvas after;
  Editor.PaintTo(after);
  EXPECT_NE(before.PixelAt(r1.Right - 3, r1.Top + 2), after.PixelAt(r1.Right - 3, r1.Top + 2));
  // Separators and disabled items take no highlight and pick nothing.
  TSPRect sep = menu->ItemRect(2), dis = menu->ItemRect(4);
  Editor.MouseMove(0, sep.Left + 10, sep.Top + 3);
  EXPECT_EQ(menu->Hover(), -1);
  Click(dis.Left + 10, dis.Top + 4);
  EXPECT_TRUE(Editor.OverlayOpen());
  EXPECT_TRUE(picked.empty());
  // A press and release on an item pick it, after the menu has closed.
  TSPRect r3 = menu->ItemRect(3);
  Click(r3.Left + 10, r3.Top + 4);
  EXPECT_FALSE(Editor.OverlayOpen());
  EXPECT_EQ(picked, std::vector<int>{3});

  // Keys: Down skips the separator, Enter picks.
  Editor.ShowPopupMenu(SampleMenu(picked), 100, 80);
  // First, Second, then Third: a stop on the separator would leave the third Down at index 2.
  // picked is not cleared between the menus, hence two 3s.
  EXPECT_TRUE(Editor.KeyDown(TSPKey::Down, 0));
  EXPECT_TRUE(Editor.KeyDown(TSPKey::Down, 0));
  EXPECT_TRUE(Editor.KeyDown(TSPKey::Down, 0));
  EXPECT_TRUE(Editor.KeyDown(TSPKey::Enter, 0));
  EXPECT_EQ(picked, (std::vector<int>{3, 3}));
}

TEST_F(Overlays, EscapeOrAClickOutsideClosesAMenuWithoutAnswerAndTheClickStopsThere) {
  auto* knob = new TSPThemeGUIFader(&Editor.Body());
  knob->RelLeft = 300, knob->RelTop = 250;
  knob->Loaded();
  Editor.Picture();
  float v = knob->Value;
  std::vector<int> picked;
  Editor.ShowPopupMenu(SampleMenu(picked), 20, 20);
  Editor.KeyDown(TSPKey::Escape, 0);
  EXPECT_FALSE(Editor.OverlayOpen());
  Editor.ShowPopupMenu(SampleMenu(picked), 20, 20);
  // The knob lies at (300, 250), well outside the menu opened at (20, 20). This press closes the
  // menu and must be used up by that; a knob that saw it would show up as CapturedControl.
  Click(knob->Left + 3, knob->Top + 3);
  EXPECT_FALSE(Editor.OverlayOpen());
  EXPECT_TRUE(picked.empty());
  EXPECT_FLOAT_EQ(knob->Value, v) << "the closing click does not reach the knob";
  EXPECT_EQ(Editor.Body().CapturedControl, nullptr);
  // Without an overlay keys belong to the host.
  EXPECT_FALSE(Editor.KeyDown(TSPKey::Escape, 0));
  EXPECT_FALSE(Editor.TextInput("a"));
}

TEST_F(Overlays, AMenuNearTheEdgeMovesInsideTheEditor) {
  std::vector<int> picked;
  Editor.ShowPopupMenu(SampleMenu(picked), 490, 350);
  TSPRect b = Editor.TopOverlay()->Bounds();
  EXPECT_LE(b.Right, 500);
  EXPECT_LE(b.Bottom, 360);
  EXPECT_GE(b.Left, 0);
}

TEST_F(Overlays, MessageBoxesAnswerOkYesAndNo) {
  // Action decides how the box is answered: Enter and Escape are keys, a single character is
  // typed, and other text is a button caption. OK has two letters and so counts as a button.
  // Escape answers No on a Yes/No box but Ok on a box with nothing to refuse.
  struct Case {
    TSPMessageButtons Buttons;
    std::string Action;
    TSPMessageResult Want;
  } cases[] = {
      {TSPMessageButtons::Ok, "OK", TSPMessageResult::Ok},
      {TSPMessageButtons::Ok, "Enter", TSPMessageResult::Ok},
      {TSPMessageButtons::Ok, "Escape", TSPMessageResult::Ok},
      {TSPMessageButtons::YesNo, "Yes", TSPMessageResult::Yes},
      {TSPMessageButtons::YesNo, "No", TSPMessageResult::No},
      {TSPMessageButtons::YesNo, "Enter", TSPMessageResult::Yes},
      {TSPMessageButtons::YesNo, "Escape", TSPMessageResult::No},
      {TSPMessageButtons::YesNo, "n", TSPMessageResult::No},
      {TSPMessageButtons::YesNo, "Y", TSPMessageResult::Yes},
  };
  for (const Case& k : cases) {
    std::vector<TSPMessageResult> answers;
    Editor.ShowMessage("Clear existing sub-presets for the group?", k.Buttons,
                       [&](TSPMessageResult r) { answers.push_back(r); });
    EXPECT_TRUE(answers.empty()) << "never answered before an event";
    if (k.Action == "Enter")
      Editor.KeyDown(TSPKey::Enter, 0);
    else if (k.Action == "Escape")
      Editor.KeyDown(TSPKey::Escape, 0);
    else if (k.Action.size() == 1)
      Type(k.Action);
    else
      ClickButton(k.Action.c_str());
    ASSERT_EQ(answers.size(), 1u) << k.Action;
    EXPECT_EQ(answers[0], k.Want) << k.Action;
    EXPECT_FALSE(Editor.OverlayOpen());
  }
}

TEST_F(Overlays, AButtonActsOnlyWhenReleasedOnIt) {
  int answers = 0;
  Editor.ShowMessage("Text", TSPMessageButtons::Ok, [&](TSPMessageResult) { ++answers; });
  auto* d = dynamic_cast<TSPDialogOverlay*>(Editor.TopOverlay());
  TSPRect ok = d->Buttons()[0].Rect;
  Editor.MouseDown(TSPMouseButton::Left, 0, ok.Left + 3, ok.Top + 3, 10);
  // Released 30 pixels left of the button: the press is forgotten and the box stays open for the
  // full click below.
  Editor.MouseUp(TSPMouseButton::Left, 0, ok.Left - 30, ok.Top + 3);
  EXPECT_EQ(answers, 0);
  Click(ok.Left + 3, ok.Top + 3);
  EXPECT_EQ(answers, 1);
}

TEST_F(Overlays, LongMessagesWrapInsideTheEditor) {
  Editor.ShowMessage(
      "Sub-Presets for each effect group and also one for the effects combined.\r\n\r\n"
      "You can edit or create your own and also save and re-load them in the other Orbis SP plugins"
      " that use Sub Presets.",
      TSPMessageButtons::Ok, {});
  auto* m = dynamic_cast<TSPMessageOverlay*>(Editor.TopOverlay());
  ASSERT_NE(m, nullptr);
  EXPECT_GE(m->Lines().size(), 4u);
  EXPECT_EQ(m->Lines()[1], "");
  EXPECT_LE(m->Bounds().Right, 500);
  EXPECT_GE(m->Bounds().Left, 0);
}

TEST_F(Overlays, TheInputBoxEditsItsProposalAndAnswersOnEnterOrEscape) {
  // The whole proposal Init is selected at first. Right moves to its end, two Backspaces leave In,
  // and x makes Inx. Home, Delete and Right give nit with the cursor after the n, so k makes nkit.
  // Left goes to the start, hence AInit. The literal with \x1b is split before b because a hex
  // escape would take the b as one more digit.
  struct Case {
    std::vector<std::string> Steps;  // text, or a key name in brackets
    bool Accepted;
    std::string Want;
  } cases[] = {
      // clang-format off
      {{"Pad"}, true, "Pad"},                                  // typing replaces the proposal
      {{"<End>", " 2"}, true, "Init 2"},                        // keys keep it
      // clang-format on
      {{"<Right>", "<Backspace>", "<Backspace>", "x"}, true, "Inx"},
      {{"<Home>", "<Delete>", "<Right>", "k"}, true, "nkit"},
      {{"<Left>", "A"}, true, "AInit"},
      // clang-format off
      {{"<Backspace>"}, true, ""},                              // a selected proposal goes at once
      {{"Ä€"}, true, "Ä€"},                                       // UTF-8 stays whole
      {{"<End>", "<Backspace>", "<Backspace>"}, true, "In"},
      {{"a\r\x1b" "b"}, true, "ab"},                              // control characters are dropped
      {{"Lead", "<Escape>"}, false, "Init"},                    // cancel answers the proposal
      // clang-format on
  };
  for (const Case& k : cases) {
    std::optional<std::pair<bool, std::string>> answer;
    Editor.ShowInputBox("Save Sub Preset", "Name...", "Init", [&](bool ok, const std::string& text) {
      answer = {ok, text};
    });
    // Escape closes the box within the steps; there is then no field left to inspect and no Enter
    // to send.
    bool closedByStep = false;
    for (const std::string& s : k.Steps) {
      if (s == "<End>")
        Editor.KeyDown(TSPKey::End, 0);
      else if (s == "<Home>")
        Editor.KeyDown(TSPKey::Home, 0);
      else if (s == "<Left>")
        Editor.KeyDown(TSPKey::Left, 0);
      else if (s == "<Right>")
        Editor.KeyDown(TSPKey::Right, 0);
      else if (s == "<Backspace>")
        Editor.KeyDown(TSPKey::Backspace, 0);
      else if (s == "<Delete>")
        Editor.KeyDown(TSPKey::Delete, 0);
      else if (s == "<Escape>")
        Editor.KeyDown(TSPKey::Escape, 0), closedByStep = true;
      else
        Type(s);
    }
    if (!closedByStep) {
      auto* in = dynamic_cast<TSPInputOverlay*>(Editor.TopOverlay());
      ASSERT_NE(in, nullptr);
      EXPECT_EQ(in->Field().Text(), k.Want);
      EXPECT_FALSE(answer.has_value());
      Editor.KeyDown(TSPKey::Enter, 0);
    }
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->first, k.Accepted);
    // On cancel the answer is the proposal, not the typed text: Lead then Escape gives false and
    // Init.
    EXPECT_EQ(answer->second, k.Want);
    EXPECT_FALSE(Editor.OverlayOpen());
  }
}

TEST_F(Overlays, TheInputBoxButtonsAnswerToo) {
  std::optional<bool> ok;
  Editor.ShowInputBox("Caption", "Prompt", "x", [&](bool a, const std::string&) { ok = a; });
  ClickButton("Cancel");
  // An empty optional equals neither true nor false, so this also fails when no answer came at
  // all.
  EXPECT_EQ(ok, false);
  Editor.ShowInputBox("Caption", "Prompt", "x", [&](bool a, const std::string&) { ok = a; });
  ClickButton("OK");
  EXPECT_EQ(ok, true);
}

// A folder with a few files of which the filter shows some.
struct FileChooser : Overlays {
  fs::path Dir;
  void SetUp() override {
    Overlays::SetUp();
    // ctest runs each test in a process of its own: the test's name keeps the folders apart.
    Dir = fs::temp_directory_path() /
          ("talvara_chooser_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(Dir);
    fs::create_directories(Dir / "Sub");
    // The four names cover a match, a match in capitals, a wrong extension and a hidden file. Each
    // stream is a temporary that closes at the end of its statement, so the files are complete
    // before a chooser reads the folder.
    for (const char* f : {"Bright.spi", "calm.SPI", "notes.txt", ".hidden.spi"}) std::ofstream(Dir / f) << "x";
    std::ofstream(Dir / "Sub" / "Deep.spi") << "x";
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(Dir, ec);
    Overlays::TearDown();
  }
  TSPFileChooserOptions Options(bool save) {
    TSPFileChooserOptions o;
    o.Save = save;
    o.Title = save ? "Save Sub-Preset" : "Load Sub-Preset";
    o.DefaultExt = "spi";
    o.Filter = "Orbis SP Sub-Preset(*.spi)|*.spi";
    o.Folder = Dir.string();
    return o;
  }
  // Null when another overlay, such as a question, is on top; Names() below needs the chooser
  // there.
  TSPFileChooserOverlay* Chooser() { return dynamic_cast<TSPFileChooserOverlay*>(Editor.TopOverlay()); }
  std::vector<std::string> Names() {
    std::vector<std::string> v;
    for (const auto& e : Chooser()->Entries()) v.push_back(e.Name);
    return v;
  }
};

TEST_F(FileChooser, ListsFoldersAndMatchingFilesAndOpensByDoubleClick) {
  std::optional<std::pair<bool, std::string>> answer;
  Editor.ShowFileChooser(Options(false), [&](bool ok, const std::string& p) { answer = {ok, p}; });
  ASSERT_NE(Chooser(), nullptr);
  // The parent entry comes first, then folders, then files. *.spi also matches .SPI, while
  // notes.txt and the dot file are left out.
  EXPECT_EQ(Names(), (std::vector<std::string>{"..", "Sub", "Bright.spi", "calm.SPI"}));
  // Double click on a folder enters it.
  TSPRect sub = Chooser()->EntryRect(1);
  DoubleClick(sub.Left + 30, sub.Top + 4);
  EXPECT_EQ(fs::path(Chooser()->Folder()), Dir / "Sub");
  EXPECT_EQ(Names(), (std::vector<std::string>{"..", "Deep.spi"}));
  // Double click on a file accepts it.
  TSPRect deep = Chooser()->EntryRect(1);
  DoubleClick(deep.Left + 30, deep.Top + 4);
  ASSERT_TRUE(answer.has_value());
  EXPECT_TRUE(answer->first);
  EXPECT_EQ(fs::path(answer->second), Dir / "Sub" / "Deep.spi");
  EXPECT_FALSE(Editor.OverlayOpen());
}

TEST_F(FileChooser, OpenRefusesAMissingFileAndEscapeCancels) {
  std::optional<std::pair<bool, std::string>> answer;
  Editor.ShowFileChooser(Options(false), [&](bool ok, const std::string& p) { answer = {ok, p}; });
  Type("missing");
  Editor.KeyDown(TSPKey::Enter, 0);
  EXPECT_FALSE(answer.has_value());
  ASSERT_NE(dynamic_cast<TSPMessageOverlay*>(Editor.TopOverlay()), nullptr) << "a message says why";
  Editor.KeyDown(TSPKey::Enter, 0);
  ASSERT_NE(Chooser(), nullptr) << "the chooser stays for another try";
  // A typed name without extension takes the default one.
  for (int i = 0; i < 7; ++i) Editor.KeyDown(TSPKey::Backspace, 0);
  // Seven Backspaces have just removed the seven letters of missing, which the field kept through
  // the message. Bright then becomes Bright.spi.
  Type("Bright");
  Editor.KeyDown(TSPKey::Enter, 0);
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(fs::path(answer->second), Dir / "Bright.spi");

  answer.reset();
  Editor.ShowFileChooser(Options(false), [&](bool ok, const std::string& p) { answer = {ok, p}; });
  Editor.KeyDown(TSPKey::Escape, 0);
  ASSERT_TRUE(answer.has_value());
  EXPECT_FALSE(answer->first);
}

TEST_F(FileChooser, SaveTakesATypedNameAndAsksBeforeReplacing) {
  std::optional<std::pair<bool, std::string>> answer;
  auto show = [&](const std::string& proposed) {
    answer.reset();
    TSPFileChooserOptions o = Options(true);
    o.FileName = proposed;
    Editor.ShowFileChooser(o, [&](bool ok, const std::string& p) { answer = {ok, p}; });
    ASSERT_NE(Chooser(), nullptr);
    EXPECT_EQ(Chooser()->NameField().Text(), proposed);
  };
  // A new name is saved at once, with the default extension added.
  show("");
  Type("Warm Pad");
  Editor.KeyDown(TSPKey::Enter, 0);
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(fs::path(answer->second), Dir / "Warm Pad.spi");

  // An existing one asks first; No keeps the chooser open, Yes answers.
  show("Bright");
  Editor.KeyDown(TSPKey::Enter, 0);
  auto* question = dynamic_cast<TSPMessageOverlay*>(Editor.TopOverlay());
  ASSERT_NE(question, nullptr);
  EXPECT_NE(question->Lines()[0].find("Bright.spi already exists."), std::string::npos);
  ClickButton("No");
  EXPECT_FALSE(answer.has_value());
  ASSERT_NE(Chooser(), nullptr);
  // The earlier No is not remembered: a second Enter asks again, and only Yes lets the answer
  // through.
  Editor.KeyDown(TSPKey::Enter, 0);
  ClickButton("Yes");
  ASSERT_TRUE(answer.has_value());
  EXPECT_TRUE(answer->first);
  EXPECT_EQ(fs::path(answer->second), Dir / "Bright.spi");
  EXPECT_FALSE(Editor.OverlayOpen());

  // A typed folder name opens the folder; a file in a missing folder is refused.
  show("Sub");
  Editor.KeyDown(TSPKey::Enter, 0);
  EXPECT_EQ(fs::path(Chooser()->Folder()), Dir / "Sub");
  Type("../Nowhere/x");
  Editor.KeyDown(TSPKey::Enter, 0);
  EXPECT_NE(dynamic_cast<TSPMessageOverlay*>(Editor.TopOverlay()), nullptr);
  EXPECT_FALSE(answer.has_value());
  // The window goes away: the question and the chooser answer as cancelled.
  Editor.CloseOverlays();
  ASSERT_TRUE(answer.has_value());
  EXPECT_FALSE(answer->first);
  EXPECT_FALSE(Editor.OverlayOpen());
}

TEST_F(FileChooser, AMissingStartFolderFallsBackAndListsOfAnySizeScroll) {
  // Names run from p100 to p159, each with three digits, so sorting as text keeps their number
  // order and p159 comes last.
  for (int i = 0; i < 60; ++i) {
    std::string name = "p";
    name += std::to_string(100 + i);
    std::ofstream(Dir / (name + ".spi")) << "x";
  }
  TSPFileChooserOptions o = Options(false);
  o.Folder = (Dir / "does-not-exist").string();
  Editor.ShowFileChooser(o, {});
  ASSERT_NE(Chooser(), nullptr);
  EXPECT_FALSE(Chooser()->Folder().empty());
  Chooser()->Navigate(Dir.string());
  // 60 new files, Bright.spi, calm.SPI, Sub and the parent entry make 64, so the last index is 63.
  EXPECT_EQ(Chooser()->Entries().size(), 64u);
  EXPECT_TRUE(Chooser()->EntryRect(63).IsEmpty()) << "beyond the visible rows";
  // More Downs than entries: the selection has to stop at the last one rather than wrap round to
  // the top.
  for (int i = 0; i < 70; ++i) Editor.KeyDown(TSPKey::Down, 0);
  EXPECT_EQ(Chooser()->Selected(), 63);
  EXPECT_FALSE(Chooser()->EntryRect(63).IsEmpty()) << "the selection scrolled into view";
  EXPECT_EQ(Chooser()->NameField().Text(), "p159.spi");
  Editor.Picture();
}

TEST_F(Overlays, AClosedWindowCancelsTheOverlaysAndRepaintsWhereTheyWere) {
  std::vector<TSPMessageResult> answers;
  // An answer that asks again is closed too, within a few rounds.
  std::function<void(TSPMessageResult)> again = [&](TSPMessageResult r) {
    answers.push_back(r);
    // Each answer opens a new box, so closing until none is left would never end by itself; the
    // number of rounds has to be limited. again is captured by reference and must stay in scope
    // until Detach has returned.
    Editor.ShowMessage("again", TSPMessageButtons::YesNo, again);
  };
  Editor.ShowMessage("x", TSPMessageButtons::YesNo, again);
  TSPEditorRect r;
  // Takes what is pending, so that the rectangle found after the new Attach does not stem from
  // opening the box.
  Editor.TakeDirtyRect(r);
  Editor.Detach();
  EXPECT_FALSE(Editor.OverlayOpen());
  ASSERT_FALSE(answers.empty());
  EXPECT_LE(answers.size(), 8u);
  // A cancelled Yes/No box answers No, like Escape.
  EXPECT_EQ(answers[0], TSPMessageResult::No);
  Editor.Attach(&Host);
  ASSERT_TRUE(Editor.TakeDirtyRect(r));
  EXPECT_EQ(r.Right - r.Left, 500);
}

}  // namespace
