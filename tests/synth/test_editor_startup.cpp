// What an instance's start costs in editor: the control tree is built when
// something first needs it (a window opened, a screenshot, the model asked
// for), and the theme's pictures are decoded only when the editor is first
// drawn, and then once for every instance of the process. The picture test
// draws nothing before it looks, so it sees a theme nothing has drawn yet.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gui/SPThemeGUI.h"
#include "support/ThemeStyles.h"
#include "synth/Talvara1.h"

namespace {

intptr_t QuietHost(AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
  return opcode == audioMasterVersion ? 2400 : 0;
}

// The theme's pictures, and how many of them are decoded.
struct TPictureCount {
  int Pictures = 0, Made = 0;
};
TPictureCount CountPictures() {
  TPictureCount n;
  const TSPTheme* t = TSPThemes::Global()[0];
  if (!t) return n;
  auto style = [&](const TSPThemeControlStyle& s) {
    if (!s.Picture) return;
    ++n.Pictures;
    if (s.Picture->Made()) ++n.Made;
  };
  ForEachThemeStyle(*t, style);
  return n;
}

std::vector<uint8_t> Screenshot(TTalvara1& synth, int page) {
  TalvaraEditorPicture r{};
  r.Magic = kTalvaraPictureMagic;
  std::vector<uint8_t> pixels(size_t{774} * 414 * 4);
  r.Pixels = pixels.data();
  r.Capacity = static_cast<int32_t>(pixels.size());
  EXPECT_EQ(synth.dispatcher(effVendorSpecific, kTalvaraPictureIndex, page, &r, 0), 1);
  return pixels;
}

TEST(EditorStartup, PicturesAreDecodedAtTheFirstDrawAndSharedByEveryInstance) {
  auto first = std::make_unique<TTalvara1>();
  first->Initialize(&QuietHost);
  auto second = std::make_unique<TTalvara1>();
  second->Initialize(&QuietHost);
  ASSERT_NE(first->EditorModel(), nullptr) << "the instance built no editor tree";
  const TPictureCount built = CountPictures();
  EXPECT_GT(built.Pictures, 20);
  EXPECT_EQ(built.Made, 0) << "building the editor trees decoded theme pictures";
  // Processing and parameter texts do not draw either.
  first->dispatcher(effMainsChanged, 0, 1, nullptr, 0);
  char text[64];
  first->dispatcher(effGetParamDisplay, 33, 0, text, 0);
  EXPECT_EQ(CountPictures().Made, 0);

  const std::vector<uint8_t> page0 = Screenshot(*first, 0);
  const TPictureCount drawn = CountPictures();
  EXPECT_GT(drawn.Made, 0) << "a screenshot drew no theme picture";
  // The second instance draws with the same decoded pictures: nothing new is
  // decoded and its page looks the same.
  EXPECT_EQ(Screenshot(*second, 0), page0);
  EXPECT_EQ(CountPictures().Made, drawn.Made);
  // Pages that show other controls may decode pictures the first page did not need.
  for (int page = 1; page < 12; ++page) Screenshot(*first, page);
  const int allPages = CountPictures().Made;
  for (int page = 1; page < 12; ++page) Screenshot(*second, page);
  EXPECT_EQ(CountPictures().Made, allPages);
}

std::vector<uint8_t> BankChunk(TTalvara1& synth) {
  void* data = nullptr;
  const intptr_t size = synth.dispatcher(effGetChunk, 0, 0, &data, 0);
  if (size <= 0 || !data) return {};
  const auto* bytes = static_cast<const uint8_t*>(data);
  return std::vector<uint8_t>(bytes, bytes + size);
}

int BoundControls(const TTalvara1& synth) {
  int n = 0;
  for (const auto& r : synth.ParamsInfo) n += r.BoundControl != nullptr;
  return n;
}

// A host that never shows the editor pays nothing for it and loses nothing:
// the bank it saves (sub-presets included) is the one an instance with its
// tree built saves, and a tree built late shows the values of that moment.
TEST(EditorStartup, TheTreeIsBuiltWhenFirstNeededAndShowsTheValuesOfThatMoment) {
  auto shown = std::make_unique<TTalvara1>();
  shown->Initialize(&QuietHost);
  auto hidden = std::make_unique<TTalvara1>();
  hidden->Initialize(&QuietHost);
  ASSERT_NE(shown->EditorModel(), nullptr);
  constexpr int kCutoff = 33;
  for (TTalvara1* synth : {shown.get(), hidden.get()}) {
    synth->dispatcher(effMainsChanged, 0, 1, nullptr, 0);
    for (int index : {0, kCutoff, 200, 400}) synth->setParameter(index, 0.25f);
  }
  char text[64];
  hidden->dispatcher(effGetParamDisplay, kCutoff, 0, text, 0);
  EXPECT_EQ(hidden->PanelCount(), 0) << "an instance never shown built its editor tree";
  EXPECT_EQ(BoundControls(*hidden), 0);
  EXPECT_GT(hidden->SubPresetGroups.size(), 0u) << "the sub-preset groups wait for the editor";
  const std::vector<uint8_t> chunk = BankChunk(*hidden);
  EXPECT_FALSE(chunk.empty());
  EXPECT_EQ(chunk, BankChunk(*shown));

  hidden->setParameter(kCutoff, 0.75f);
  ASSERT_NE(hidden->EditorModel(), nullptr);
  EXPECT_EQ(hidden->PanelCount(), shown->PanelCount());
  EXPECT_EQ(BoundControls(*hidden), BoundControls(*shown));
  ASSERT_NE(hidden->ParamsInfo[kCutoff].BoundControl, nullptr);
  EXPECT_EQ(hidden->ParamsInfo[kCutoff].BoundControl->Value, 0.75f);
  EXPECT_EQ(hidden->EditorModel(), hidden->EditorModel()) << "the tree is built once";
}

}  // namespace
