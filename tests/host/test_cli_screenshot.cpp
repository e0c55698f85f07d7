// "talvara screenshot": the editor's pictures as PNG files, without a display.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Png.h"
#include "VstHost.h"
#include "support/ToolRunner.h"

namespace {

namespace fs = std::filesystem;
using TestSupport::RunTool;

// Compares the PNG files written by the screenshot command with pictures fetched straight from the
// library. ExpectedPng loads the plugin in a TVstHost, gets a page through the vendor call and
// encodes it, while ReadFile returns the tool's file for a byte-for-byte comparison. The
// Screenshot fixture supplies a temporary folder that is removed after each test. The last test
// makes the vendor call itself, with records that must be answered with 0.
std::vector<uint8_t> ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The PNG the tool should write for a page: the picture the library hands out, as RGB.
std::vector<uint8_t> ExpectedPng(int page, int& pageCount) {
  TVstHost host(TALVARA_PLUGIN_PATH);
  TalvaraEditorPicture r{};
  r.Magic = kTalvaraPictureMagic;
  // The first call passes no buffer and only learns the size and page count; the buffer for the
  // second call is sized from its answer.
  EXPECT_EQ(host.Dispatch(effVendorSpecific, kTalvaraPictureIndex, page, &r), 1);
  pageCount = r.PageCount;
  std::vector<uint8_t> rgba(static_cast<size_t>(r.Width) * r.Height * 4);
  r.Pixels = rgba.data();
  r.Capacity = static_cast<int32_t>(rgba.size());
  EXPECT_EQ(host.Dispatch(effVendorSpecific, kTalvaraPictureIndex, page, &r), 1);
  std::vector<uint8_t> rgb;
  // Drops every fourth byte, the alpha: a 774 x 414 page shrinks from 1281744 bytes to 961308.
  for (size_t i = 0; i < rgba.size(); i += 4) rgb.insert(rgb.end(), {rgba[i], rgba[i + 1], rgba[i + 2]});
  return Png::Encode(r.Width, r.Height, rgb);
}

class Screenshot : public ::testing::Test {
 protected:
  void SetUp() override {
    // The picture must not need a display.
    unsetenv("DISPLAY");
    // The process id keeps test runs going on at the same time out of each other's folders.
    Dir = fs::temp_directory_path() / ("talvara-screenshot-" + std::to_string(::getpid()));
    fs::create_directories(Dir);
  }
  // GoogleTest calls this after a failed assertion too, so the folder does not stay behind.
  void TearDown() override { fs::remove_all(Dir); }
  fs::path Dir;
};

TEST_F(Screenshot, WritesTheLibrarysPictureOfAPage) {
  int pages = 0;
  const std::vector<uint8_t> expected = ExpectedPng(0, pages);
  ASSERT_GE(pages, 1);
  int code = -1;
  // Both commands must give the same file, which pins page 0 as the default.
  for (const std::string& option : {std::string(), std::string(" --page 0")}) {
    const fs::path out = Dir / "editor.png";
    const std::string text = RunTool("screenshot \"" TALVARA_PLUGIN_PATH "\" \"" + out.string() + "\"" + option, code);
    EXPECT_EQ(code, 0) << text;
    EXPECT_NE(text.find("page 0: 774 x 414"), std::string::npos) << text;
    EXPECT_EQ(ReadFile(out), expected) << option;
  }
}

TEST_F(Screenshot, AllPagesWritesOneFilePerPage) {
  int pages = 0;
  // Called only for the page count; the PNG it returns is dropped.
  ExpectedPng(0, pages);
  int code = -1;
  const std::string text =
      RunTool("screenshot \"" TALVARA_PLUGIN_PATH "\" \"" + (Dir / "ed.png").string() + "\" --all-pages", code);
  EXPECT_EQ(code, 0) << text;
  for (int p = 0; p < pages; ++p) {
    int unused = 0;
    // The page number goes before the extension: ed.png becomes ed-page0.png, ed-page1.png and so
    // on.
    EXPECT_EQ(ReadFile(Dir / ("ed-page" + std::to_string(p) + ".png")), ExpectedPng(p, unused)) << p;
  }
  // The first number past the end must not have a file, so the tool stops at the library's own
  // count.
  EXPECT_FALSE(fs::exists(Dir / ("ed-page" + std::to_string(pages) + ".png")));
}

TEST_F(Screenshot, RefusesWhatItCannotDo) {
  const fs::path out = Dir / "x.png";
  const std::string lib = "\"" TALVARA_PLUGIN_PATH "\"";
  struct TCase {
    std::string Args;
    int Code;
    std::string Says;
  };
  // Code 2 marks a command line that is malformed, code 1 a well-formed one that fails when
  // carried out, such as page 9999 or a library that cannot be loaded.
  const TCase cases[] = {
      {"screenshot " + lib + " \"" + out.string() + "\" --page 9999", 1, "no page 9999"},
      {"screenshot " + lib + " \"" + out.string() + "\" --page -1", 2, "not a page number"},
      {"screenshot " + lib + " \"" + out.string() + "\" --page x", 2, "not a page number"},
      {"screenshot " + lib + " \"" + out.string() + "\" --page 0 --all-pages", 2, "usage"},
      {"screenshot " + lib, 2, "usage"},
      {"screenshot /nonexistent/lib.so \"" + out.string() + "\"", 1, "talvara screenshot:"},
      {"screenshot " + lib + " /nonexistent/dir/x.png", 1, "talvara screenshot:"},
  };
  for (const TCase& c : cases) {
    int code = -1;
    const std::string text = RunTool(c.Args, code);
    EXPECT_EQ(code, c.Code) << c.Args << "\n" << text;
    EXPECT_NE(text.find(c.Says), std::string::npos) << c.Args << "\n" << text;
  }
  // Checked after all cases, so no refused command may leave a file at the path it was given.
  EXPECT_FALSE(fs::exists(out));
}

TEST(EditorPictureCall, RefusesBadRecords) {
  TVstHost host(TALVARA_PLUGIN_PATH);
  // The braces zero the record, so its Magic is wrong until it is set below.
  TalvaraEditorPicture r{};
  // Wrong magic, then a buffer too small for the picture.
  EXPECT_EQ(host.Dispatch(effVendorSpecific, kTalvaraPictureIndex, 0, &r), 0);
  EXPECT_EQ(host.Dispatch(effVendorSpecific, kTalvaraPictureIndex, 0, nullptr), 0);
  r.Magic = kTalvaraPictureMagic;
  // The 0xAB filling makes any write visible: the call must refuse 100 bytes without storing part
  // of the picture.
  std::vector<uint8_t> small(100, 0xAB);
  r.Pixels = small.data();
  r.Capacity = static_cast<int32_t>(small.size());
  EXPECT_EQ(host.Dispatch(effVendorSpecific, kTalvaraPictureIndex, 0, &r), 0);
  EXPECT_EQ(small, std::vector<uint8_t>(100, 0xAB));
  // Another vendor's call with our record answers nothing.
  EXPECT_EQ(host.Dispatch(effVendorSpecific, kTalvaraPictureIndex + 1, 0, &r), 0);
}

}  // namespace
