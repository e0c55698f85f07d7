// talvara presets through the built tool and library, and its page opened in a
// real headless browser (Debian's chromium): every program has its row, a
// picture the browser decoded and a player for its WAV; a screenshot of the
// page is kept in the build folder. Skips when chromium is not installed.
// The table written beside it names what each program uses.
#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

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

// What the table's "Uses" cell must hold for each named program: its waveform
// first and, when its first filter is on, that filter's type.
struct TExpectedUses {
  std::string Waveform, Filter;
};
std::map<std::string, TExpectedUses> ExpectedUses() {
  constexpr int Waveform = 27, Filter1 = 31, Filter1Type = 32;
  TVstHost host(TALVARA_PLUGIN_PATH);
  host.Start(44100, 512);
  std::map<std::string, TExpectedUses> uses;
  for (int k = 0; k < host.Effect()->numPrograms; ++k) {
    char name[256] = {};
    host.Dispatch(effGetProgramNameIndexed, k, -1, name);
    if (std::string(name).find_first_not_of(' ') == std::string::npos) continue;
    host.Dispatch(effSetProgram, 0, k);
    uses[name] = {host.DispatchString(effGetParamDisplay, Waveform),
                  host.GetParameter(Filter1) > 0.5f ? host.DispatchString(effGetParamDisplay, Filter1Type) : ""};
  }
  return uses;
}

// The cells of a Markdown table row, trimmed.
std::vector<std::string> Cells(const std::string& line) {
  std::vector<std::string> cells;
  std::istringstream in(line);
  std::string cell;
  std::getline(in, cell, '|');
  while (std::getline(in, cell, '|')) {
    const size_t a = cell.find_first_not_of(' '), b = cell.find_last_not_of(' ');
    cells.push_back(a == std::string::npos ? "" : cell.substr(a, b - a + 1));
  }
  return cells;
}

// The quoted value after `key="` in a piece of HTML, empty when it is not there.
std::string Attribute(const std::string& html, const std::string& key) {
  const std::string start = key + "=\"";
  const size_t at = html.find(start);
  if (at == std::string::npos) return {};
  const size_t from = at + start.size();
  return html.substr(from, html.find('"', from) - from);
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
      TestSupport::RunToolOutput("presets \"" TALVARA_PLUGIN_PATH "\" \"" + out.string() + "\" --seed 1 --table \"" +
                                     (out / "table.md").string() + "\"",
                                 code);
  ASSERT_EQ(code, 0) << printed;
  const std::set<std::string> names = NamedPrograms();
  ASSERT_FALSE(names.empty());

  // The table: a row per program, each naming that program's own sound.
  const std::map<std::string, TExpectedUses> expected = ExpectedUses();
  std::istringstream table(ReadText(out / "table.md"));
  std::string line;
  std::set<std::string> tabled;
  while (std::getline(table, line)) {
    const std::vector<std::string> cells = Cells(line);
    if (cells.size() != 7 || !expected.count(cells[1])) continue;
    SCOPED_TRACE(line);
    tabled.insert(cells[1]);
    const TExpectedUses& e = expected.at(cells[1]);
    EXPECT_EQ(cells[3].substr(0, cells[3].find(',')), e.Waveform);
    if (!e.Filter.empty()) {
      EXPECT_NE(cells[3].find(", " + e.Filter), std::string::npos);
    }
  }
  EXPECT_EQ(tabled, names);

  // The page as written: one row per program, whose picture and sound exist.
  const std::string page = ReadText(out / "index.html");
  auto count = [](const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  };
  const size_t headerAt = page.find("<tr><th>");
  ASSERT_NE(headerAt, std::string::npos);
  const size_t columns = count(page.substr(headerAt, page.find("</tr>", headerAt) - headerAt), "<th>");
  std::set<std::string> rows;
  for (size_t at = page.find("<tr class=\"program\""); at != std::string::npos;
       at = page.find("<tr class=\"program\"", at + 1)) {
    const std::string row = page.substr(at, page.find("</tr>", at) - at);
    rows.insert(Attribute(row, "data-name"));
    EXPECT_EQ(count(row, "<td"), columns) << "a cell per heading: " << row;
    const std::string picture = Attribute(row, "<img src"),
                      sound = Attribute(row, "<audio controls preload=\"metadata\" src");
    EXPECT_TRUE(fs::exists(out / picture)) << row;
    EXPECT_TRUE(fs::exists(out / sound) && fs::file_size(out / sound) > 44u) << row;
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
  const size_t body = after.find("<body ");
  ASSERT_NE(body, std::string::npos) << "the page's load handler did not run";
  const std::string bodyTag = after.substr(body, after.find('>', body) - body);
  EXPECT_EQ(Attribute(bodyTag, "data-pictures"), std::to_string(names.size())) << "pictures the browser decoded";
  EXPECT_EQ(Attribute(bodyTag, "data-players"), std::to_string(names.size())) << "players that play WAV";
  size_t rendered = 0;
  for (const std::string& n : names) rendered += after.find("data-name=\"" + n + "\"") != std::string::npos;
  EXPECT_EQ(rendered, names.size()) << "rows in the browser's document";

  const fs::path shot = out / "page.png";
  const std::string screenshot = Browser(chromium, profile) +
                                 " --hide-scrollbars --window-size=1400,2400 --screenshot=\"" + shot.string() +
                                 "\" \"" + url + "\" >/dev/null 2>&1";
  ASSERT_EQ(std::system(screenshot.c_str()), 0) << screenshot;
  const std::string png = ReadText(shot);
  ASSERT_GT(png.size(), 8u);
  EXPECT_EQ(png.substr(1, 3), "PNG");
}
