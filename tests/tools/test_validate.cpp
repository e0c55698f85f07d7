// talvara validate on the instrument, which must pass it strictly, and on a
// peer instrument as a control: the checks run there too and say what they find.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "support/Peers.h"
#include "support/ToolRunner.h"
#include "support/Xvfb.h"

namespace {

// clang-format off
const std::vector<std::string> kChecks = {"instances",     "rates-and-blocks", "parameter-fuzz",
                                          "automation",    "state-round-trip", "damaged-chunks",
                                          "threads",       "midi-fuzz",        "display-texts"};
// clang-format on

// The verdict line of each check: "PASS name: ...", "FAIL name: ...", or "" when none came.
std::string Verdict(const std::string& output, const std::string& check) {
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);)
    for (const char* v : {"PASS ", "FAIL "})
      if (line.rfind(v + check + ":", 0) == 0) return line;
  return {};
}

TEST(Validate, TheInstrumentPassesEveryCheckStrictly) {
  int exit = -1;
  // The rack positions show an empty text on purpose for their unused values 7...12.
  const std::string out = TestSupport::RunToolOutput(
      "validate \"" TALVARA_PLUGIN_PATH "\" --strict --seconds 0.25 --allow-empty 341-347 --editor", exit);
  std::printf("%s", out.c_str());
  EXPECT_EQ(exit, 0);
  for (const std::string& c : kChecks) EXPECT_EQ(Verdict(out, c).rfind("PASS ", 0), 0u) << c << "\n" << out;
}

// Without a display there is no window to open the editor in: the check says
// so and counts as neither a pass nor a failure.
TEST(Validate, WithoutADisplayTheEditorCheckIsSkippedWithItsReason) {
  const char* display = std::getenv("DISPLAY");
  const std::string saved = display ? display : "";
  unsetenv("DISPLAY");
  int exit = -1;
  const std::string out =
      TestSupport::RunToolOutput("validate \"" TALVARA_PLUGIN_PATH "\" --only editor --strict", exit);
  if (!saved.empty()) setenv("DISPLAY", saved.c_str(), 1);
  EXPECT_EQ(exit, 0) << out;
  EXPECT_NE(out.find("SKIP editor: no display (DISPLAY is not set)"), std::string::npos) << out;
  EXPECT_NE(out.find("0 passed, 0 failed"), std::string::npos) << out;
}

// In a display of the test's own: the editor opened in the validator's
// window, driven by the mouse while notes play, and closed, several times.
TEST(Validate, TheEditorIsOpenedDrivenAndClosedWhileAudioRuns) {
  REQUIRE_XVFB();
  int exit = -1;
  const std::string out =
      TestSupport::RunToolOutput("validate \"" TALVARA_PLUGIN_PATH "\" --only editor --strict --seconds 0.25", exit);
  std::printf("%s", out.c_str());
  EXPECT_EQ(exit, 0) << out;
  const std::string line = Verdict(out, "editor");
  ASSERT_EQ(line.rfind("PASS ", 0), 0u) << out;
  // The figures say what was done: a drag was held over the last close.
  EXPECT_NE(line.find("(1 held at the last close"), std::string::npos) << line;
}

TEST(Validate, AnEmptyDisplayTextFailsAndSetsTheExitCode) {
  int exit = -1;
  // Without the allowance the rack positions' empty texts are faults.
  const std::string out = TestSupport::RunToolOutput("validate \"" TALVARA_PLUGIN_PATH "\" --only display-texts", exit);
  EXPECT_EQ(exit, 1) << out;
  EXPECT_EQ(Verdict(out, "display-texts").rfind("FAIL ", 0), 0u) << out;
}

TEST(Validate, RefusesBadArguments) {
  for (const char* args :
       {"validate", "validate lib --seconds nan", "validate lib --seconds 0", "validate lib --bogus", "validate a b"}) {
    int exit = -1;
    TestSupport::RunTool(args, exit);
    EXPECT_EQ(exit, 2) << args;
  }
}

// A control: every check runs to a verdict on an instrument of another
// author, each in a process of its own (a check may end that process). What
// fails there is printed for the record, not judged.
TEST(Validate, RunsEveryCheckOnAPeerInstrument) {
  const std::string lib = TestSupport::FindAmsynth();
  if (lib.empty()) GTEST_SKIP() << "amsynth's VST 2 library is not installed";
  std::string summary;
  int verdicts = 0;
  for (const std::string& c : kChecks) {
    int exit = -1;
    const std::string out = TestSupport::RunToolOutput("validate \"" + lib + "\" --seconds 0.25 --only " + c, exit);
    const std::string line = Verdict(out, c);
    if (!line.empty()) ++verdicts;
    EXPECT_TRUE(exit == 0 || exit == 1 || line.empty()) << c << " gave a verdict, then exit " << exit;
    summary += "  " + (line.empty() ? c + ": ended the process (exit " + std::to_string(exit) + ")" : line) + "\n";
  }
  std::printf("amsynth under talvara validate:\n%s", summary.c_str());
  EXPECT_GE(verdicts, 5) << summary;
}

// The editor check on the peer, in a display of the test's own: a verdict
// (or the end of the process) for the record, not judged.
TEST(Validate, RunsTheEditorCheckOnAPeerInstrument) {
  const std::string lib = TestSupport::FindAmsynth();
  if (lib.empty()) GTEST_SKIP() << "amsynth's VST 2 library is not installed";
  REQUIRE_XVFB();
  int exit = -1;
  const std::string out = TestSupport::RunToolOutput("validate \"" + lib + "\" --seconds 0.25 --only editor", exit);
  const std::string line = Verdict(out, "editor");
  EXPECT_TRUE(exit == 0 || exit == 1 || line.empty()) << "a verdict, then exit " << exit;
  std::printf("amsynth's editor under talvara validate:\n  %s\n",
              line.empty() ? ("ended the process (exit " + std::to_string(exit) + ")").c_str() : line.c_str());
}

}  // namespace
