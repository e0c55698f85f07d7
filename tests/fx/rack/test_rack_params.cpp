// The FX parameters as the registry holds them: declarations, destinations,
// editor placements, and a plug-in that has not laid them out.
#include <gtest/gtest.h>

#include <map>

#include "RackFixture.h"
#include "fx/rack/RivuvIdarGFXSynthParams.h"

using namespace FxRack;

TEST(RackParams, DeclarationsInTheRegistry) {
  // One expected registry record. Min, Max and Default are raw here, although the record keeps its
  // default normalised, so the test converts before comparing.
  struct Row {
    int Fx;
    const char* Name;
    const char* Hint;
    int Kind;
    float Min, Max, Default;  // raw
    int UserFlag;
    float Step;
  };
  // A selection across all effects, not the full table. Texts are compared character by character,
  // so the odd spacing in the hints and the hint "DlyFB" on RvbFb have to stay as they are.
  const Row rows[] = {
      {0, "FxOn", "On/Off for all effects", 11, 0, 1, 0, 0, 1},
      {1, "FXPreShft", "", 60, -2550, 2550, 0, 0, 1},
      {3, "RvbIdx", "", 8, 0, 12, 5, 0, 1},
      {10, "FXPreAmp", "", 75, -1502, 1502, 1000, 0, 1},
      {16, "RvbFb", "DlyFB", 60, -1000, 1000, 500, 0, 1},
      {25, "RvbLF1Typ", "Filter function to use .", 39, 0, 50, 0, 1, 1},
      // clang-format off
      {26, "Cutoff",
       "Filter cutoff frequency in hertz , or scaled to 1/4 samplerate , depending on filter type .", 49, 10, 16384,
       4096, 1, 1},
      // clang-format on
      {30, "RvbLF1Typ", "Filter function to use .", 39, 0, 50, 0, 1, 1},
      {39, "DistInvL", "Invert left channel", 11, 0, 1, 0, 0, 1},
      {49, "DstLF2Typ", "Filter function to use .", 39, 0, 50, 1, 1, 1},
      {53, "DstRF1On", "", 11, 0, 1, 0, 0, 1},
      {65, "DistTypeL", "Type of distortion", 67, 1, 64, 1, 0, 1},
      {69, "DistClpT", "", 75, 0, 1502, 1000, 0, 1},
      {73, "DistDry", "Distortion gain amount", 75, -1502, 1502, 1000, 0, 1},
      {83, "PpthR", "Right Depth", 59, 0, 1000, 904, 0, 1},
      {92, "ModLFrq", "Frequency of the LFO", 28, -128, 60, -90, 0, 0.1f},
      {100, "Length Unit",
       // clang-format off
       "Determines the length unit to use . Either length in milliseconds or Length * milliseconds per tick", 16, 0,
       1, 1, 0, 1},
      {120, "DlyFltLTyp", "Filter function to use .", 39, 0, 50, 0, 1, 1},
      {130, "Length Unit",
       "Determines the length unit to use . Either length in milliseconds or Length * milliseconds per tick", 16, 0,
       1, 0, 0, 1},
      // clang-format on
      {146, "Mod2LFrq", "Frequency of the LFO", 28, -128, 60, -36, 0, 0.1f},
      {149, "ChrsSizeL", "Left size", 8, 0, 512, 6, 0, 0.1f},
      {154, "On", "", 8, 1, 8, 2, 0, 1},
      {156, "Len", "", 8, 1, 8096, 90, 0, 1},
      {159, "Q", "Filter resonance", 34, 1, 1000, 1, 1, 1},
      {182, "Flt2L", "Filter function to use .", 39, 0, 50, 0, 1, 1},
      {196, "XFltMix", "", 59, 0, 200, 200, 0, 1},
      {197, "InvertR", "Invert", 11, 0, 1, 0, 0, 1},
      {199, "RShift", "", 8, -2550, 2550, 0, 0, 1},
      {202, "Interp", "Interpolation", 66, 0, 16, 1, 0, 1},
      {211, "EQL-Low", "Level for low frequencies", 27, -1024, 1024, 0, 1, 1},
      {215, "EQL-Q", "Filter resonance", 34, 1, 1000, 100, 0, 1},
      {219, "EQR-Frequency", "Center Frequency of the equalizer", 49, 1, 32767, 1000, 0, 1},
      {221, "EQChnMode", "", 8, 0, 7, 0, 0, 1},
      {229, "fxLFO6Frq", "Frequency of the LFO", 28, -128, 60, -36, 0, 0.1f},
      {241, "fxLFO6Wave", "Selects which waveform to generate.", 12, 0, 127, 30, 0, 1},
      {242, "MSrc1", "", 70, 0, 12, 0, 0, 1},
      {288, "MDst16", "", 71, 0, 256, 0, 0, 1},
      {289, "MAmt16", "", 75, -1502, 1502, 1000, 0, 1},
  };
  TRackPlugin p;
  for (const Row& r : rows) {
    const TDSPPluginParamInfo& rec = p.ParamsInfo[TRackPlugin::FirstFx + r.Fx];
    EXPECT_EQ(rec.ShortName, r.Name) << r.Fx;
    EXPECT_EQ(rec.Hint, r.Hint) << r.Fx;
    EXPECT_EQ(rec.DisplayKind, r.Kind) << r.Fx;
    EXPECT_EQ(rec.MinValue, r.Min) << r.Fx;
    EXPECT_EQ(rec.MaxValue, r.Max) << r.Fx;
    // The stored default is the position within the range: RvbFb with 500 in -1000 to 1000 gives
    // 1500 / 2000 = 0.75, and RvbIdx gives 5 / 12. The division rounds, hence the tolerant
    // comparison, while the limits must match exactly.
    EXPECT_FLOAT_EQ(rec.DefaultValue, (r.Default - r.Min) / (r.Max - r.Min)) << r.Fx;
    EXPECT_EQ(rec.UserFlag, r.UserFlag) << r.Fx;
    EXPECT_FLOAT_EQ(rec.StepSize, r.Step) << r.Fx;
  }
  // Parameters the rack does not own are left to the other layers.
  EXPECT_TRUE(p.ParamsInfo[TRackPlugin::FirstFx - 1].ShortName.empty());
}

TEST(RackParams, EveryValueRowHasATarget) {
  for (int k = 0; k < ParamCount; ++k) {
    // Rows with another role are not required to have a setter, so only Value rows are held to it.
    if (Param(k).Role != TRole::Value) continue;
    EXPECT_NE(Param(k).Set, nullptr) << k;
  }
}

TEST(RackParams, DestinationList) {
  TRackPlugin p;
  // Fatal on a mismatch, because the loop below indexes the list up to entry 133.
  ASSERT_EQ(p.ModDestinations.size(), static_cast<size_t>(DestinationCount));
  // Each row pairs a list position with its name and FX index. Names alone do not identify a
  // target: 16 and 17 are both "DstPre", for the left and right drive, and only the index, 41 or
  // 42, separates them. They also differ from registry names, as "RvbFbk" here is "RvbFb" there.
  const std::pair<int, std::pair<const char*, int>> spots[] = {
      // clang-format off
      {0, {"---", 0}},        {11, {"RvbFbk", 16}},    {17, {"DstPre", 42}},   {45, {"PhsShft", 96}},
      {58, {"DlyLFB", 114}},  {72, {"CrsLM1Frq", 145}}, {84, {"XFltL1B", 160}}, {107, {"XFltR4C", 193}},
      {115, {"EQL-Frq", 214}}, {122, {"LFO1Frq", 224}}, {133, {"LFO6Amp", 235}},
      // clang-format on
  };
  for (const auto& [d, expect] : spots) {
    EXPECT_EQ(p.ModDestinations[d].Name, expect.first) << d;
    EXPECT_EQ(p.ModDestinations[d].FxIndex, expect.second) << d;
  }
  // The three calls probe the edges of the FX block: host 627 is its last parameter, 337 lies just
  // below it, and 628 just past the end. Both outside indices answer -1.
  EXPECT_EQ(p.FxIndexOf(TRackPlugin::FirstFx + 289), 289);
  EXPECT_EQ(p.FxIndexOf(TRackPlugin::FirstFx - 1), -1);
  EXPECT_EQ(p.FxIndexOf(TRackPlugin::Params), -1);
}

TEST(RackParams, EditorPlacements) {
  // Expected editor data for one parameter, found by its FX index. Sums such as 432 + 6 * 39 spell
  // out a column, here the seventh of a row that starts at 432 with a pitch of 39, which makes
  // 666.
  struct Spot {
    int Fx, Kind, Panel, Options;
    const char* Caption;
    int Style, Top, Left;
  };
  const Spot spots[] = {
      {0, 22, FxOutPanel, 36, "FX Out Enabled", 0, 2, 156},  // clear of the caption "FX Mod On"
      {3, 25, ReverbPanel, 0, "Order", 1, 110, 2},
      {12, 22, ReverbPanel, 0, "", 0, 2, 76},
      {17, 25, ReverbPanel, 34, "Type", 1, 2, 132},
      {22, 25, ReverbPanel, 34, "InvL", 1, 2, 672},
      {14, 1, ReverbPanel, 0, "Damp", 2, 48, 258},
      {31, 23, ReverbPanel, 36, "C", 1, 72, 476},
      {54, 25, DistortionPanel, 36, "", 1, 54, 574},
      {71, 25, DistortionPanel, 36, "Clip Type", 1, 24, 280},
      {95, 1, PhaserPanel, 0, "StrR", 1, 54, 432 + 6 * 39},
      {104, 23, DelayPanel, 34, "LenR", 1, 25, 222},
      {144, 1, ChorusPanel, 0, "M2RAmp", 2, 49, 290 + 7 * 56},
      {187, 25, XFilterPanel, 0, "Flt3R", 1, 36, 590},
      {186, 23, XFilterPanel, 36, "L", 1, 54, 590},
      {218, 1, EqPanel, 0, "Hi-R", 2, 46, 654},
      {229, 23, FxOutPanel, 36, "", 1, 114, 193},
      {275, 25, FxOutPanel, 0, "M12", 1, 78, 260 + 61 * 3},
      {289, 23, FxOutPanel, 0, "", 1, 108, 260 + 61 * 7},
  };
  TRackPlugin p;
  for (const Spot& s : spots) {
    const TDSPPluginParamInfo& rec = p.ParamsInfo[TRackPlugin::FirstFx + s.Fx];
    EXPECT_EQ(rec.ControlKind, s.Kind) << s.Fx;
    EXPECT_EQ(rec.PanelIndex, s.Panel) << s.Fx;
    EXPECT_EQ(rec.ControlOptions, s.Options) << s.Fx;
    EXPECT_EQ(rec.ControlCaption, s.Caption) << s.Fx;
    EXPECT_EQ(rec.ControlStyle, s.Style) << s.Fx;
    EXPECT_EQ(rec.ControlTop, s.Top) << s.Fx;
    EXPECT_EQ(rec.ControlLeft, s.Left) << s.Fx;
  }
  // Every FX parameter has one control, but the two amplitudes the rack only stores.
  std::map<int, int> placed;
  // Counting, rather than marking, lets a parameter that was placed twice show up as 2 and fail
  // the check below.
  for (const TPlacement& pl : Placements()) ++placed[pl.Fx];
  // Reading a missing key through the map's index operator inserts 0, so parameters without any
  // placement are covered as well. Only 10 and 11 may have none.
  for (int k = 0; k < ParamCount; ++k) EXPECT_EQ(placed[k], k == 10 || k == 11 ? 0 : 1) << k;
}

namespace {
// Has the same 628 parameters as TRackPlugin but skips PlaceFxParameters. The host indices used
// below are therefore valid, yet none of them belongs to the rack.
class TUnplacedRack : public TRivuvidarGFXSynth {
 public:
  TUnplacedRack() {
    SetParamCount(628);
    Initialize(nullptr);
    setSampleRate(44100);
  }
};
}  // namespace

TEST(RackParams, NothingHappensBeforeTheParametersAreLaidOut) {
  TUnplacedRack p;
  EXPECT_TRUE(p.ParamsInfo[338].ShortName.empty());
  float* outs[2] = {nullptr, nullptr};
  // Null channel pointers are acceptable only because zero frames are requested, which leaves
  // nothing to write through them.
  p.processReplacing(nullptr, outs, 0);
  p.SetParamNormalized(338 + 12, 1.0f);  // where "RvbOn" would be
  p.SetParamNormalized(338 + 4, 0.5f);   // where "DistIdx" would be
  // This is the rack's state without a layout: the reverb is enabled and stands in slot 0, whereas
  // the laid-out default order begins with Distortion. The two writes above must leave it that
  // way.
  EXPECT_TRUE(p.ReverbFx().Enabled);
  EXPECT_EQ(p.SlotKind(0), Reverb);
  std::string text, inherited;
  p.GetParamDisplay(2, 338 + 242, text, 3);
  // The qualified name bypasses virtual dispatch and asks the base class directly. On a laid-out
  // plug-in index 338 + 242 is MSrc1 and a value of 3 would read "FXLFO3"; here the override has
  // to hand the request on and return the base class's text.
  p.TDSPPluginX::GetParamDisplay(2, 338 + 242, inherited, 3);
  EXPECT_EQ(text, inherited);
}
