// "talvara info" on the built instrument: the identity a host sees.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/Peers.h"
#include "support/ToolRunner.h"

namespace {

using TestSupport::FindAmsynth;
using TestSupport::RunTool;

// Runs the talvara tool and checks its exit codes and printed text. RunInfo fetches the
// instrument's info with --editor, and the identity test searches that text for exact fragments.
// The peer test puts an outside synth through info and render, and the refusal test gives render
// values it must turn down with a message.
std::string RunInfo() {
  int code = 0;
  const std::string out = TestSupport::RunToolOutput("info \"" TALVARA_PLUGIN_PATH "\" --editor", code);
  EXPECT_EQ(code, 0);
  return out;
}

}  // namespace

TEST(CliPeer, InfoAndRenderOnAnInstrumentNoOneHereWrote) {
  const std::string lib = FindAmsynth();
  // The peer synth is optional, so its absence skips the test and does not fail it.
  if (lib.empty()) GTEST_SKIP() << "amsynth's VST 2 library is not installed";
  int code = 0;
  const std::string info = RunTool("info \"" + lib + "\"", code);
  EXPECT_EQ(code, 0) << info;
  EXPECT_NE(info.find("effect name: amsynth\n"), std::string::npos) << info;
  EXPECT_NE(info.find("param 0: name \""), std::string::npos) << info;
  EXPECT_NE(info.find("program 0: \""), std::string::npos) << info;

  const std::string wav = (std::filesystem::temp_directory_path() / "talvara_cli_peer.wav").string();
  const std::string render = RunTool("render \"" + lib + "\" \"" + wav + "\" --length 1", code);
  EXPECT_EQ(code, 0) << render;
  const size_t at = render.find("peak ");
  ASSERT_NE(at, std::string::npos) << render;
  // Adding 5 steps over "peak ", and stod stops at the first character after the number; a silent
  // render would fall below 0.01.
  EXPECT_GT(std::stod(render.substr(at + 5)), 0.01) << render;
  // 44100 frames * 2 channels * 2 bytes is 176400, and the file must be larger still because of
  // its header.
  EXPECT_GT(std::filesystem::file_size(wav), 44100u * 2 * 2) << "a second of stereo samples";
  std::filesystem::remove(wav);
}

TEST(CliRender, RefusesValuesThatAreNoNumbers) {
  const std::string wav = (std::filesystem::temp_directory_path() / "talvara_cli_refused.wav").string();
  // nan and inf parse as floating-point values, and 1e20 is a valid number too large for an int,
  // so parsing alone does not catch them.
  const struct {
    const char* args;
    const char* message;
  } cases[] = {
      {"--length nan", "not a number for length: nan"},
      {"--rate nan", "not a number for rate: nan"},
      {"--length inf", "not a number for length: inf"},
      {"--notes 60:nan:1", "not a number for start: nan"},
      {"--block 1e20", "block must lie in 1..65536"},
      {"--notes 1e20:0:1", "note out of range"},
      {"--program 1e20", "no such program"},
  };
  for (const auto& c : cases) {
    int code = 0;
    const std::string out = RunTool(std::string("render \"" TALVARA_PLUGIN_PATH "\" \"") + wav + "\" " + c.args, code);
    EXPECT_EQ(code, 1) << c.args << ": " << out;
    EXPECT_NE(out.find(c.message), std::string::npos) << c.args << ": " << out;
  }
  // Removing a file that does not exist is no error here, so this also works when each run was
  // refused before writing.
  std::filesystem::remove(wav);
}

TEST(CliInfo, PrintsTheInstrumentsIdentity) {
  const std::string out = RunInfo();
  // The flags are a sum: 0x131 = 0x100 (IsSynth) + 0x20 (ProgramChunks) + 0x10 (CanReplacing) +
  // 0x1 (HasEditor).
  for (const char* line :
       {"effect name: Talvara1\n", "product: Talvara1\n", "unique id: TaL1 (0x54614C31)\n", "programs: 128\n",
        "parameters: 628\n", "inputs: 0\n", "outputs: 2\n",
        "flags: 0x131 HasEditor CanReplacing ProgramChunks IsSynth\n", "editor: 774 x 414\n",
        "canDo \"receiveVstEvents\": 1\n", "canDo \"receiveVstMidiEvent\": 1\n", "canDo \"offline\": -1\n",
        "output 1: \"IO 2\" flags 0x3\n", "param 0: name \"Volume\"", "program 127: "})
    EXPECT_NE(out.find(line), std::string::npos) << line;
}
