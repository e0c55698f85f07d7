// "talvara info" on the built instrument lists every FX parameter with the
// name and display text the rack declares for it.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "support/ToolRunner.h"

namespace {

// Reads back the parameter list printed by the info command and checks its FX part, host indexes
// 338 to 627. ListParameters runs the tool, matches each output line against a pattern and files
// the name and display under the index. The test requires 628 entries, compares chosen rows
// exactly and then looks for empty texts in the whole FX range. A non-zero exit code comes back
// through the failure string, which has to be checked before the map, since lines are parsed even
// then.
struct TListedParam {
  std::string Name, Display;
};

// Runs the tool and answers the listed parameters by index.
std::map<int, TListedParam> ListParameters(std::string& failure) {
  int code = 0;
  const std::string out = TestSupport::RunToolOutput("info \"" TALVARA_PLUGIN_PATH "\"", code);
  if (code != 0) failure = "talvara info exited with " + std::to_string(code);
  std::map<int, TListedParam> params;
  // The re delimiter is needed because the pattern itself contains )" and would end a plain raw
  // string. Both quoted parts may be empty, so a parameter without a name still reaches the map
  // and is caught by the test.
  const std::regex line(R"re(^param (\d+): name "([^"]*)" display "([^"]*)")re");
  std::istringstream lines(out);
  std::smatch m;
  // m refers into text, so its groups are copied into the map before the next line is read.
  for (std::string text; std::getline(lines, text);)
    if (std::regex_search(text, m, line)) params[std::stoi(m[1])] = {m[2], m[3]};
  return params;
}

}  // namespace

TEST(FxParameterListing, EveryFxParameterWithNameAndDisplay) {
  std::string failure;
  const std::map<int, TListedParam> params = ListParameters(failure);
  ASSERT_TRUE(failure.empty()) << failure;
  // The map holds one entry per index, so a repeated index would not add to this count.
  ASSERT_EQ(params.size(), 628u);

  // Rows are found by index because names repeat: "Length Unit" is at both 438 and 468, "Q" at 365
  // and 497.
  struct Row {
    int Index;
    const char* Name;
    const char* Display;
  };
  // Host index = 338 + FX index; displays at the registry defaults.
  const Row rows[] = {
      // clang-format off
      {338, "FxOn", "Off"},           {339, "FXPreShft", "0.00"},       {341, "RvbIdx", "5"},
      {342, "DistIdx", "0"},          {347, "EqIdx", "6"},              {348, "FXPreAmp", "1.000"},
      {350, "RvbOn", "Off"},          {351, "RvbTime", "0.787"},        {354, "RvbFb", "0.50"},
      {355, "RvbMode", "Big1"},       {358, "RvbPan", "0.500"},         {363, "RvbLF1Typ", "BW LP"},
      {364, "Cutoff", "4.10 khz"},    {365, "Q", "0.000"},              {367, "RvbLF1On", "Off"},
      {387, "DstLF2Typ", "BW HP"},    {403, "DistTypeL", "OldValves"},  {406, "DistClpMode", "No Clip"},
      {407, "DistClpT", "1.000"},     {409, "DistClpType", "Linear"},   {410, "DistChnMode", "LeftRight"},
      {422, "PhsFBL", "0.48"},        {426, "PhsLWave", "Cosine"},      {430, "ModLFrq", "0.05 Hz"},
      {432, "PhsStrL", "6"},          {434, "PhsRShft", "0.00"},        {438, "Length Unit", "Tick"},
      {441, "DlyL", "90"},            {458, "DlyFltLTyp", "BW LP"},     {468, "Length Unit", "ms"},
      {483, "Mod2LFrq", "1.02 Hz"},   {484, "Mod2LFrq", "1.02 Hz"},     {487, "ChrsSizeL", "6"},
      {492, "On", "2"},               {494, "Len", "90"},               {497, "Q", "0.00%"},
      {520, "Flt2L", "BW LP"},        {534, "XFltMix", "1.000"},        {540, "Interp", "Default"},
      {541, "XFltChnMode", "LeftRight"}, {549, "EQL-Low", "100.00%"},   {552, "EQL-Frequency", "1.00 khz"},
      {553, "EQL-Q", "9.91%"},        {561, "fxModOn", "Off"},          {562, "fxLFO1Frq", "1.02 Hz"},
      {574, "fxLFO1Wave", "Cosine"},  {580, "MSrc1", "---"},            {581, "MDst1", "---"},
      {582, "MAmt1", "1.000"},        {625, "MSrc16", "---"},           {627, "MAmt16", "1.000"},
      // clang-format on
  };
  for (const Row& r : rows) {
    auto it = params.find(r.Index);
    // Stops the test before a missing entry is dereferenced.
    ASSERT_NE(it, params.end()) << r.Index;
    EXPECT_EQ(it->second.Name, r.Name) << r.Index;
    EXPECT_EQ(it->second.Display, r.Display) << r.Index;
  }
  // No FX parameter is left without a name or a text.
  for (int i = 338; i < 628; ++i) {
    // at() throws for an absent index, so a gap in the range fails the test and does not add an
    // empty entry.
    EXPECT_FALSE(params.at(i).Name.empty()) << i;
    EXPECT_FALSE(params.at(i).Display.empty()) << i;
  }
}
