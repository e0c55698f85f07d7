// talvara presets through the built tool and library, and its page opened in a
// real headless browser (Debian's chromium): every program has its row, a
// picture the browser decoded and a player for its WAV; a screenshot of the
// page is kept in the build folder. Skips when chromium is not installed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>

#include "VstHost.h"
#include "support/ToolRunner.h"

namespace {

namespace fs = std::filesystem;

std::string Chromium() {
  for (const char* p : {"/usr/bin/chromium", "/usr/bin/chromium-browser"})
    if (fs::exists(p)) return p;
  return {};
}

std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::set<std::string> NamedPrograms() {
  TVstHost host(TALVARA_PLUGIN_PATH);
  host.Start(44100, 512);
  std::set<std::string> names;
  for (int k = 0; k < host.Effect()->numPrograms; ++k) {
    char name[256] = {};
    host.Dispatch(effGetProgramNameIndexed, k, -1, name);
    if (std::string(name).find_first_not_of(' ') != std::string::npos) names.insert(name);
  }
  return names;
}

// A browser that touches nothing outside its own fresh profile and the page.
std::string Browser(const std::string& chromium, const fs::path& profile) {
  std::string command = chromium +
                        " --headless --disable-gpu --disable-quic --no-first-run --disable-background-networking"
                        " --disable-component-update --disable-sync --user-data-dir=" +
                        profile.string();
  // Chromium refuses to run as root inside its sandbox.
  if (geteuid() == 0) command += " --no-sandbox";
  return command;
}

}  // namespace

TEST(PresetsPage, EveryProgramHasItsRowPictureAndPlayerInABrowser) {
  const fs::path out = fs::path(TALVARA_BUILD_DIR) / "presets";
  fs::remove_all(out);
  int code = -1;
  const std::string printed =
      TestSupport::RunToolOutput("presets \"" TALVARA_PLUGIN_PATH "\" \"" + out.string() + "\" --seed 1", code);
  ASSERT_EQ(code, 0) << printed;
  const std::set<std::string> names = NamedPrograms();
  ASSERT_FALSE(names.empty());

  // The page as written: one row per program, whose picture and sound exist.
  const std::string page = ReadText(out / "index.html");
  const std::regex row(R"re(<tr class="program" data-program="(\d+)" data-name="([^"]*)">.*?<img src="([^"]+)".*?<audio controls[^>]* src="([^"]+)")re");
  std::set<std::string> rows;
  for (auto it = std::sregex_iterator(page.begin(), page.end(), row); it != std::sregex_iterator(); ++it) {
    rows.insert((*it)[2]);
    EXPECT_TRUE(fs::exists(out / std::string((*it)[3]))) << (*it)[3];
    EXPECT_GT(fs::file_size(out / std::string((*it)[4])), 44u) << (*it)[4];
  }
  EXPECT_EQ(rows, names);

  const std::string chromium = Chromium();
  if (chromium.empty()) GTEST_SKIP() << "chromium is not installed; the page was checked without a browser";
  const fs::path profile = out / "browser-profile";
  const std::string url = "file://" + fs::absolute(out / "index.html").string();
  // The DOM after the page's load handler: it counts the pictures the browser
  // decoded and the players that can play WAV.
  const fs::path dom = out / "dom.html";
  const std::string dump = Browser(chromium, profile) + " --virtual-time-budget=10000 --dump-dom \"" + url + "\" > \"" +
                           dom.string() + "\" 2>/dev/null";
  ASSERT_EQ(std::system(dump.c_str()), 0) << dump;
  const std::string after = ReadText(dom);
  std::smatch m;
  ASSERT_TRUE(std::regex_search(after, m, std::regex(R"re(<body data-pictures="(\d+)" data-players="(\d+)")re")))
      << "the page's load handler did not run";
  EXPECT_EQ(std::stoul(m[1]), names.size()) << "pictures the browser decoded";
  EXPECT_EQ(std::stoul(m[2]), names.size()) << "players that play WAV";
  size_t rendered = 0;
  for (const std::string& n : names) rendered += after.find("data-name=\"" + n + "\"") != std::string::npos;
  EXPECT_EQ(rendered, names.size()) << "rows in the browser's document";

  const fs::path shot = out / "page.png";
  const std::string screenshot = Browser(chromium, profile) + " --hide-scrollbars --window-size=1400,2400 --screenshot=\"" +
                                 shot.string() + "\" \"" + url + "\" >/dev/null 2>&1";
  ASSERT_EQ(std::system(screenshot.c_str()), 0) << screenshot;
  const std::string png = ReadText(shot);
  ASSERT_GT(png.size(), 8u);
  EXPECT_EQ(png.substr(1, 3), "PNG");
}
