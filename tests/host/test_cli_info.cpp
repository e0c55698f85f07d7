// "talvara info" on the built instrument: the identity a host sees.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

std::string RunInfo() {
  const std::filesystem::path tool = std::filesystem::path(TALVARA_TOOL_PATH);
  const std::string command = "\"" + tool.string() + "\" info \"" TALVARA_PLUGIN_PATH "\" --editor";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return {};
  std::string out;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  EXPECT_EQ(pclose(pipe), 0);
  return out;
}

}  // namespace

TEST(CliInfo, PrintsTheInstrumentsIdentity) {
  const std::string out = RunInfo();
  for (const char* line : {"effect name: Talvara1\n", "product: Talvara1\n", "unique id: TaL1 (0x54614C31)\n",
                           "programs: 128\n", "parameters: 628\n", "inputs: 0\n", "outputs: 2\n",
                           "flags: 0x131 HasEditor CanReplacing ProgramChunks IsSynth\n", "editor: 774 x 414\n",
                           "canDo \"receiveVstEvents\": 1\n", "canDo \"receiveVstMidiEvent\": 1\n",
                           "canDo \"offline\": -1\n", "output 1: \"IO 2\" flags 0x3\n",
                           "param 0: name \"Volume\"", "program 127: "})
    EXPECT_NE(out.find(line), std::string::npos) << line;
}
