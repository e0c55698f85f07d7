// The instrument's editor tree against its placement tables: every control of
// the effects pages, the synth panels and the oscillator section as the
// layout lists it (kind, style, caption, caption placement, position), the
// panels, the row of page tabs, the "Preset" buttons, and the sequencer
// pages' controls inside their page. The tables are written out here as the
// layout describes them, independently of the tables in the sources.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "gui/SPEditor.h"
#include "gui/SPThemeGUI.h"
#include "synth/Talvara1.h"

namespace {

struct TWindow : TSPWindowHost {
  void RequestPaint() override {}
  void SetCursorHidden(bool) override {}
  void SetCursorPos(int32_t, int32_t) override {}
};

intptr_t QuietHost(AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
  return opcode == audioMasterVersion ? 2400 : 0;
}

// Control kinds of the placement records.
constexpr int Knob = 1, Switch = 22, Field = 23, SwitchField = 24, Selector = 25, SwitchList = 26;

// A panel as the final arrangement gives it. Parent null: the body.
struct TPanelSpec {
  const char* Caption;
  const char* Parent;
  int Left, Top, Width, Height, Style, Group, Page;
};
// In creation order, after the body (entry 0) and the title panel (entry 1).
const TPanelSpec kPanels[] = {
    {"Reverb", nullptr, 1, 261, 770, 150, 5, 10, 4},
    {"Chorus", nullptr, 1, 261, 770, 150, 5, 10, 5},
    {"Distortion", nullptr, 1, 261, 770, 150, 5, 10, 6},
    {"XFilter", nullptr, 1, 261, 770, 150, 5, 10, 7},
    {"Delay", nullptr, 1, 261, 770, 150, 5, 10, 8},
    {"Phaser", nullptr, 1, 261, 770, 150, 5, 10, 9},
    {"FX Out", nullptr, 1, 261, 770, 150, 5, 10, 11},
    {"EQ", nullptr, 1, 261, 770, 150, 5, 10, 10},
    {"Sequencer1", nullptr, 1, 261, 770, 150, 4, 10, 1},
    {"Sequencer2", nullptr, 1, 261, 770, 150, 4, 10, 2},
    {"Master", nullptr, 1, 34, 310, 62, 1, 0, 0},
    {"Env1", nullptr, 312, 34, 202, 62, 1, 0, 0},
    {"Env2", nullptr, 515, 34, 255, 62, 1, 0, 0},
    {"LFO1", nullptr, 1, 97, 256, 62, 1, 0, 0},
    {"LFO2", nullptr, 258, 97, 256, 62, 1, 0, 0},
    {"LFO3", nullptr, 515, 97, 256, 62, 1, 0, 0},
    {"Osc1", nullptr, 1, 160, 770, 80, 1, 0, 0},
    {"PMod", "Osc1", 340, 161, 154, 76, 1, 0, 0},
    {"AMod", "Osc1", 185, 161, 154, 76, 1, 0, 0},
    {"Pitch Attack", "Osc1", 495, 161, 90, 76, 1, 0, 0},
    {"Pitch Release", "Osc1", 586, 161, 90, 76, 1, 0, 0},
    {"", nullptr, 1, 261, 770, 150, 4, 10, 0},  // filters and shaping
    {"VMod", nullptr, 1, 261, 770, 150, 4, 10, 3},
};
constexpr const char* kTitle = "title";  // the framework's title panel (1, 1)

const TPanelSpec* PanelSpec(const std::string& caption) {
  for (const TPanelSpec& p : kPanels)
    if (caption == p.Caption) return &p;
  return nullptr;
}

// One placed control: its parameter (an FX index, a synth role or a host
// parameter index, by family), the panel caption and the record's fields.
struct TSpot {
  const char* Panel;
  int Param;
  int Kind;
  std::string Caption;
  int Style, Options, Top, Left;
};

// ---- The effects pages ----

struct THeaderField {
  const char* Caption;
  int Fx;
};
struct TEffectHeader {
  const char* Panel;
  int Power, Order;
  THeaderField Fields[7];
};
// "Mix", "Wet", "Dry" and "Pan" are value fields; the others pop-up selectors.
const TEffectHeader kHeaders[] = {
    // clang-format off
    {"Reverb", 12, 3,
     {{"Type", 17}, {"Mix", 21}, {"Wet", 19}, {"Dry", 34}, {"Pan", 20}, {"InvR", 23}, {"InvL", 22}}},
    {"Chorus", 124, 7,
     {{"Mix", 127}, {"Wet", 125}, {"Dry", 152}, {"Pan", 126}, {"InvL", 128}, {"InvR", 129}, {"Chn", 151}}},
    {"Distortion", 35, 4,
     {{"Mix", 38}, {"Wet", 36}, {"Dry", 73}, {"Pan", 37}, {"InvL", 39}, {"InvR", 40}, {"Chn", 72}}},
    {"XFilter", 153, 8,
     {{"Count", 154}, {"Unit", 155}, {"Mix", 196}, {"Wet", 200}, {"Dry", 204}, {"Pan", 201}, {"Chn", 203}}},
    {"Delay", 99, 6,
     {{"Unit", 100}, {"Mix", 101}, {"Wet", 102}, {"Dry", 123}, {"InvL", 106}, {"InvR", 105}, {"Chn", 122}}},
    {"Phaser", 74, 5,
     {{"Mix", 77}, {"Wet", 75}, {"Dry", 98}, {"Pan", 76}, {"InvL", 78}, {"InvR", 79}, {"Chn", 97}}},
    {"EQ", 205, 9,
     // clang-format on
     {{"Mix", 208}, {"Wet", 206}, {"Dry", 222}, {"Pan", 207}, {"InvR", 210}, {"InvL", 209}, {"Chn", 221}}},
};
const int kHeaderLefts[7] = {132, 222, 312, 402, 492, 582, 672};

// Filter and stage columns: header selector at 36, then the second control
// (type selector, or the X-filter's length field "L") at 54, "C", "Q", "B".
struct TColumn {
  const char* Panel;
  const char* Caption;
  int Header, Second, Cutoff, Q, Band, Left;
};
const TColumn kColumns[] = {
    // clang-format off
    {"Reverb", "FLT1", 24, 25, 26, 27, 28, 396},
    {"Reverb", "FLT2", 29, 30, 31, 32, 33, 476},
    {"Distortion", "Flt1-L", 43, 44, 45, 46, 47, 414},
    {"Distortion", "Flt2-L", 48, 49, 50, 51, 52, 494},
    {"Distortion", "Flt1-R", 53, 54, 55, 56, 57, 574},
    {"Distortion", "Flt2-R", 58, 59, 60, 61, 62, 654},
    // The left channel's stages 4 pixels right of 94, 172, 250, 328: clear of "Interp".
    {"XFilter", "Flt1L", 157, 156, 158, 159, 160, 98},
    {"XFilter", "Flt2L", 162, 161, 163, 164, 165, 176},
    {"XFilter", "Flt3L", 167, 166, 168, 169, 170, 254},
    {"XFilter", "Flt4L", 172, 171, 173, 174, 175, 332},
    {"XFilter", "Flt1R", 177, 176, 178, 179, 180, 434},
    {"XFilter", "Flt2R", 182, 181, 183, 184, 185, 512},
    {"XFilter", "Flt3R", 187, 186, 188, 189, 190, 590},
    {"XFilter", "Flt4R", 192, 191, 193, 194, 195, 668},
    // clang-format on
};

// Everything else on the effects pages, one line per control.
const TSpot kFxSingles[] = {
    // Reverb: large knobs.
    {"Reverb", 13, Knob, "Time", 2, 0, 48, 90},
    {"Reverb", 15, Knob, "Dly", 2, 0, 48, 146},
    {"Reverb", 18, Knob, "Size", 2, 0, 48, 202},
    {"Reverb", 14, Knob, "Damp", 2, 0, 48, 258},
    {"Reverb", 16, Knob, "FBK", 2, 0, 48, 314},
    // Distortion: the stack at the left edge, the clip selectors, large knobs.
    {"Distortion", 65, Selector, "TypeL", 1, 36, 22, 2},
    {"Distortion", 66, Selector, "TypeR", 1, 36, 40, 2},
    {"Distortion", 64, Selector, "Flip", 1, 36, 58, 2},
    {"Distortion", 67, Selector, "Pre-Flt", 1, 36, 76, 2},
    {"Distortion", 68, Selector, "Clip Mode", 1, 36, 24, 160},
    {"Distortion", 71, Selector, "Clip Type", 1, 36, 24, 280},
    {"Distortion", 41, Knob, "PreAmpL", 2, 0, 59, 122},
    {"Distortion", 42, Knob, "PreAmpR", 2, 0, 59, 178},
    {"Distortion", 69, Knob, "Clip", 2, 0, 59, 234},
    {"Distortion", 70, Knob, "ClipTo", 2, 0, 59, 290},
    {"Distortion", 63, Knob, "Srnd", 2, 0, 59, 346},
    // X-filter: the stack at the left edge and the shift field.
    {"XFilter", 202, Selector, "Interp", 1, 36, 36, 2},
    {"XFilter", 198, Selector, "InvL", 1, 36, 54, 2},
    {"XFilter", 197, Selector, "InvR", 1, 36, 72, 2},
    {"XFilter", 199, Field, "Shift", 1, 34, 126, 124},
    // Chorus: two knob rows (pitch 39), large knobs (pitch 56), wave selectors, unit.
    {"Chorus", 131, Knob, "LenL", 1, 0, 34, 122},
    {"Chorus", 133, Knob, "FBL", 1, 0, 34, 161},
    {"Chorus", 135, Knob, "LR", 1, 0, 34, 200},
    {"Chorus", 149, Knob, "SizeL", 1, 0, 34, 239},
    {"Chorus", 132, Knob, "LenR", 1, 0, 96, 122},
    {"Chorus", 134, Knob, "FBR", 1, 0, 96, 161},
    {"Chorus", 136, Knob, "RL", 1, 0, 96, 200},
    {"Chorus", 150, Knob, "SizeR", 1, 0, 96, 239},
    {"Chorus", 145, Knob, "M1LFrq", 2, 0, 49, 290},
    {"Chorus", 141, Knob, "M1LAmp", 2, 0, 49, 346},
    {"Chorus", 146, Knob, "M2LFrq", 2, 0, 49, 402},
    {"Chorus", 142, Knob, "M2LAmp", 2, 0, 49, 458},
    {"Chorus", 147, Knob, "M1RFrq", 2, 0, 49, 514},
    {"Chorus", 143, Knob, "M1RAmp", 2, 0, 49, 570},
    {"Chorus", 148, Knob, "M2RFrq", 2, 0, 49, 626},
    {"Chorus", 144, Knob, "M2RAmp", 2, 0, 49, 682},
    {"Chorus", 137, Selector, "M1LWave", 1, 34, 25, 56},
    {"Chorus", 138, Selector, "M2LWave", 1, 34, 43, 56},
    {"Chorus", 139, Selector, "M1RWave", 1, 34, 61, 56},
    {"Chorus", 140, Selector, "M2RWave", 1, 34, 79, 56},
    {"Chorus", 130, Selector, "Unit", 1, 34, 119, 320},
    // Delay: the knob row (pitch 39), the second field row, the stack.
    {"Delay", 112, Knob, "Frq-L", 1, 0, 66, 120},
    {"Delay", 113, Knob, "Q-L", 1, 0, 66, 159},
    {"Delay", 114, Knob, "B-L", 1, 0, 66, 198},
    {"Delay", 109, Knob, "Fbk-L", 1, 0, 66, 237},
    {"Delay", 107, Knob, "LR", 1, 0, 66, 276},
    {"Delay", 116, Knob, "Frq-R", 1, 0, 66, 355},
    {"Delay", 117, Knob, "Q-R", 1, 0, 66, 394},
    {"Delay", 118, Knob, "B-R", 1, 0, 66, 433},
    {"Delay", 110, Knob, "Fbk-R", 1, 0, 66, 472},
    {"Delay", 108, Knob, "RL", 1, 0, 66, 511},
    {"Delay", 103, Field, "LenL", 1, 34, 25, 132},
    {"Delay", 104, Field, "LenR", 1, 34, 25, 222},
    {"Delay", 121, Field, "Pan", 1, 34, 25, 312},
    {"Delay", 111, Selector, "Flt L", 1, 36, 26, 2},
    {"Delay", 119, Selector, "Type", 1, 36, 44, 2},
    {"Delay", 115, Selector, "Flt R", 1, 36, 62, 2},
    {"Delay", 120, Selector, "Type", 1, 36, 80, 2},
    // Phaser: two knob rows (pitch 39), wave selectors, shift.
    {"Phaser", 92, Knob, "FrqL", 1, 0, 54, 120},
    {"Phaser", 90, Knob, "AmpL", 1, 0, 54, 159},
    {"Phaser", 80, Knob, "PhsL", 1, 0, 54, 198},
    {"Phaser", 82, Knob, "DpthL", 1, 0, 54, 237},
    {"Phaser", 84, Knob, "FBL", 1, 0, 54, 276},
    {"Phaser", 86, Knob, "LR", 1, 0, 54, 315},
    {"Phaser", 94, Knob, "StrL", 1, 0, 54, 354},
    {"Phaser", 93, Knob, "FrqR", 1, 0, 54, 432},
    {"Phaser", 91, Knob, "AmpR", 1, 0, 54, 471},
    {"Phaser", 81, Knob, "PhsR", 1, 0, 54, 510},
    {"Phaser", 83, Knob, "DpthR", 1, 0, 54, 549},
    {"Phaser", 85, Knob, "FBR", 1, 0, 54, 588},
    {"Phaser", 87, Knob, "RL", 1, 0, 54, 627},
    {"Phaser", 95, Knob, "StrR", 1, 0, 54, 666},
    {"Phaser", 88, Selector, "WaveL", 1, 36, 34, 4},
    {"Phaser", 89, Selector, "WaveR", 1, 36, 52, 4},
    {"Phaser", 96, Field, "Shift", 1, 34, 110, 120},
    // EQ: large knobs, pitch 56.
    {"EQ", 214, Knob, "Frq-L", 2, 0, 46, 118},
    {"EQ", 215, Knob, "Q-L", 2, 0, 46, 174},
    {"EQ", 211, Knob, "Low-L", 2, 0, 46, 230},
    {"EQ", 212, Knob, "Mid-L", 2, 0, 46, 286},
    {"EQ", 213, Knob, "Hi-L", 2, 0, 46, 342},
    {"EQ", 219, Knob, "Frq-R", 2, 0, 46, 430},
    {"EQ", 220, Knob, "Q-R", 2, 0, 46, 486},
    {"EQ", 216, Knob, "Low-R", 2, 0, 46, 542},
    {"EQ", 217, Knob, "Mid-R", 2, 0, 46, 598},
    {"EQ", 218, Knob, "Hi-R", 2, 0, 46, 654},
    // FX Out: the switches and the shift fields.
    {"FX Out", 223, Switch, "FX Mod On", 0, 36, 2, 76},
    {"FX Out", 0, Switch, "FX Out Enabled", 0, 36, 2, 156},  // 148 sits under "FX Mod On"
    {"FX Out", 1, Field, "PreShift", 1, 36, 84, 2},
    {"FX Out", 2, Field, "PostShift", 1, 36, 105, 2},
};

std::vector<TSpot> FxSpots() {
  std::vector<TSpot> v(std::begin(kFxSingles), std::end(kFxSingles));
  for (const TEffectHeader& h : kHeaders) {
    v.push_back({h.Panel, h.Power, Switch, "", 0, 0, 2, 76});
    v.push_back({h.Panel, h.Order, Selector, "Order", 1, 0, 110, 2});
    for (int i = 0; i < 7; ++i) {
      const std::string c = h.Fields[i].Caption;
      const bool field = c == "Mix" || c == "Wet" || c == "Dry" || c == "Pan";
      v.push_back({h.Panel, h.Fields[i].Fx, field ? Field : Selector, c, 1, 34, 2, kHeaderLefts[i]});
    }
  }
  for (const TColumn& c : kColumns) {
    const bool stage = std::string(c.Panel) == "XFilter";
    v.push_back({c.Panel, c.Header, Selector, c.Caption, 1, 0, 36, c.Left});
    v.push_back({c.Panel, c.Second, stage ? Field : Selector, stage ? "L" : "", 1, 36, 54, c.Left});
    v.push_back({c.Panel, c.Cutoff, Field, "C", 1, 36, 72, c.Left});
    v.push_back({c.Panel, c.Q, Field, "Q", 1, 36, 90, c.Left});
    v.push_back({c.Panel, c.Band, Field, "B", 1, 36, 108, c.Left});
  }
  // FX LFO columns: waveform selector, frequency and amplitude fields below.
  const int lfoLefts[6] = {2, 65, 128, 193, 128, 193};
  for (int n = 0; n < 6; ++n) {
    const int top = n < 4 ? 36 : 98;
    v.push_back({"FX Out", 236 + n, Selector, "FXLFO" + std::to_string(n + 1), 1, 0, top, lfoLefts[n]});
    v.push_back({"FX Out", 224 + n, Field, "", 1, 36, top + 16, lfoLefts[n]});
    v.push_back({"FX Out", 230 + n, Field, "", 1, 36, top + 32, lfoLefts[n]});
  }
  // Modulation slots: two rows of eight columns.
  for (int s = 1; s <= 16; ++s) {
    const int r = s <= 8 ? 6 : 68, left = 260 + 61 * ((s - 1) % 8), fx = 242 + 3 * (s - 1);
    v.push_back({"FX Out", fx, Selector, "M" + std::to_string(s), 1, 0, r + 10, left});
    v.push_back({"FX Out", fx + 1, Selector, "", 1, 0, r + 25, left});
    v.push_back({"FX Out", fx + 2, Field, "", 1, 0, r + 40, left});
  }
  return v;
}

// ---- The synth roles ----

const TSpot kRoleSingles[] = {
    {"Master", 0, Knob, "Gain", 1, 128, 32, 8},
    {"Master", 1, Field, "Tune", 0, 34, 6, 76},
    {"Master", 2, Field, "Fine", 0, 34, 24, 76},
    {"Master", 5, Field, "Glide", 0, 34, 42, 76},
    {"Master", 4, Selector, "Voices", 0, 34, 6, 162},
    {"Master", 3, SwitchList, "1stEnv", 0, 34, 24, 162},
    {"Master", 84, Selector, "PitchM", 0, 34, 42, 162},
    {"Master", 6, Selector, "BendBy", 0, 34, 6, 258},
    {"Master", 11, Field, "Env1Amt", 0, 34, 24, 258},
    {"Master", 19, Field, "Env2Amt", 0, 34, 42, 258},
    {"Env1", 7, Knob, "A", 1, 0, 18, 51},
    {"Env1", 8, Knob, "D", 1, 0, 18, 90},
    {"Env1", 9, Knob, "S", 1, 0, 18, 129},
    {"Env1", 10, Knob, "R", 1, 0, 18, 168},
    // The curve fields 2 pixels below 19, 33, 47: under the caption box.
    {"Env1", 12, Selector, "", 0, 0, 21, 2},
    {"Env1", 13, Selector, "", 0, 0, 35, 2},
    {"Env1", 14, Field, "", 0, 0, 49, 2},
    {"Env2", 23, Knob, "Dly", 1, 0, 18, 51},
    {"Env2", 15, Knob, "A", 1, 0, 18, 90},
    {"Env2", 16, Knob, "D", 1, 0, 18, 129},
    {"Env2", 17, Knob, "S", 1, 0, 18, 168},
    {"Env2", 18, Knob, "R", 1, 0, 18, 207},
    {"Env2", 20, Selector, "", 0, 0, 21, 2},
    {"Env2", 21, Selector, "", 0, 0, 35, 2},
    {"Env2", 22, Field, "", 0, 0, 49, 2},
    // The shaping column of the filters page.
    {"", 76, Switch, "Shape", 0, 36, 2, 682},
    {"", 83, Selector, "", 1, 36, 22, 682},
    {"", 78, Selector, "L", 1, 36, 39, 682},
    {"", 79, Selector, "", 1, 36, 56, 682},
    {"", 77, Field, "", 1, 36, 73, 682},
    {"", 81, Selector, "R", 1, 36, 90, 682},
    {"", 82, Selector, "", 1, 36, 107, 682},
    {"", 80, Field, "", 1, 36, 124, 682},
    {"VMod", 100, Switch, "", 0, 36, 2, 76},
};

// One LFO panel, by the roles of LFO 1, 2 and 3.
struct TLfoRow {
  int Roles[3];
  int Kind;
  const char* Caption;
  int Style, Options, Top, Left;
};
const TLfoRow kLfoRows[] = {
    // clang-format off
    {{65, 69, 73}, Selector, "", 1, 0, 22, 4},  {{67, 71, 75}, Switch, "RST", 0, 36, 38, 4},
    // "AMP" and "Dly" 4 pixels right of 104 and 138: the frequency's value needs the room.
    {{64, 68, 72}, Knob, "FRQ", 1, 0, 18, 70},  {{66, 70, 74}, Knob, "AMP", 1, 0, 18, 108},
    {{85, 90, 95}, Knob, "Dly", 1, 0, 18, 142}, {{86, 91, 96}, Field, "Atck", 0, 34, 4, 202},
    // clang-format on
    {{87, 92, 97}, Field, "Time", 0, 34, 18, 202},
    {{88, 93, 98}, Field, "Rels", 0, 34, 32, 202},
    {{89, 94, 99}, Field, "X", 0, 34, 46, 202},
};

std::vector<TSpot> RoleSpots() {
  std::vector<TSpot> v(std::begin(kRoleSingles), std::end(kRoleSingles));
  const char* lfoPanels[3] = {"LFO1", "LFO2", "LFO3"};
  for (const TLfoRow& row : kLfoRows)
    for (int l = 0; l < 3; ++l)
      v.push_back({lfoPanels[l], row.Roles[l], row.Kind, row.Caption, row.Style, row.Options, row.Top, row.Left});
  // Filters: header row at top 2, the knob rows at 36 and 98 (pitch 39, but
  // 42 before each LFO amount, whose captions would run together; filter 1
  // from 11 so that a long cutoff stays on the page, filter 2 from 344).
  // "FLT1" at 30, so its caption starts on the page.
  const int knobColumns[8] = {0, 39, 78, 117, 156, 198, 240, 282}, knobLefts[2] = {11, 344};
  const char* knobs[8] = {"Cutoff", "Q", "BW", "Env1", "Env2", "LFO1", "LFO2", "LFO3"};
  const char* knobsR[8] = {"C-R", "Q-R", "B-R", "Env1-R", "Env2-R", "LFO1-R", "LFO2-R", "LFO3-R"};
  for (int f = 0; f < 2; ++f) {
    const int role = 24 + 20 * f, dx = 340 * f;
    v.push_back({"", role, Switch, f == 0 ? "FLT1" : "FLT2", 0, 34, 2, f == 0 ? 30 : 24 + dx});
    v.push_back({"", role + 1, Selector, "L", 1, 34, 2, 60 + dx});
    v.push_back({"", role + 10, Selector, "R", 1, 34, 2, 140 + dx});
    v.push_back({"", role + 19, Selector, "Chn", 1, 34, 2, 226 + dx});
    for (int k = 0; k < 8; ++k) {
      v.push_back({"", role + 2 + k, Knob, knobs[k], 1, 0, 36, knobLefts[f] + knobColumns[k]});
      v.push_back({"", role + 11 + k, Knob, knobsR[k], 1, 0, 98, knobLefts[f] + knobColumns[k]});
    }
  }
  // The voice modulation matrix: two rows of eleven slots.
  for (int n = 1; n <= 22; ++n) {
    const int c = (n - 1) % 11, r = (n - 1) / 11, role = 101 + 3 * (n - 1), left = 16 + 66 * c;
    v.push_back({"VMod", role, Selector, "M" + std::to_string(n), 1, 0, 34 + 64 * r, left});
    v.push_back({"VMod", role + 1, Selector, "", 1, 0, 50 + 64 * r, left});
    v.push_back({"VMod", role + 2, Field, "", 1, 0, 66 + 64 * r, left});
  }
  return v;
}

// ---- The oscillator section and the framework's own controls (host indices) ----

const TSpot kOscSpots[] = {
    {"Osc1", 25, Knob, "AMT", 1, 0, 36, 8},
    {"Osc1", 26, Knob, "PAN", 1, 0, 36, 47},
    {"Osc1", 27, Selector, "", 1, 0, 4, 36},
    {"Osc1", 28, Field, "Tune", 0, 34, 4, 130},
    {"Osc1", 29, Field, "Fine", 0, 34, 19, 130},
    {"PMod", 71, Field, "Env1", 0, 34, 22, 30},
    {"PMod", 72, Field, "Env2", 0, 34, 40, 30},
    {"PMod", 68, Field, "Lfo1", 0, 34, 4, 104},
    {"PMod", 69, Field, "Lfo2", 0, 34, 22, 104},
    {"PMod", 70, Field, "Lfo3", 0, 34, 40, 104},
    {"AMod", 81, Field, "Env1", 0, 34, 22, 30},
    {"AMod", 82, Field, "Env2", 0, 34, 40, 30},
    {"AMod", 78, Field, "Lfo1", 0, 34, 4, 104},
    {"AMod", 79, Field, "Lfo2", 0, 34, 22, 104},
    {"AMod", 80, Field, "Lfo3", 0, 34, 40, 104},
    {"Pitch Attack", 73, Field, "From", 0, 34, 22, 30},
    {"Pitch Attack", 74, Field, "To", 0, 34, 40, 30},
    {"Pitch Attack", 75, Field, "Time", 0, 34, 58, 30},
    {"Pitch Release", 77, Field, "Time", 0, 34, 22, 30},
    {"Pitch Release", 76, Field, "To", 0, 34, 40, 30},
    {kTitle, 0, Field, "VOL", 0, 0, 16, 8},
    {kTitle, 1, Field, "PAN", 0, 0, 16, 58},
    {kTitle, 2, SwitchField, "MUTE", 0, 0, 16, 108},
};
// Oscillator and tuning parameters without a control.
const int kOscUnplaced[] = {30, 92, 93};

constexpr int kFirstFx = 338, kFirstSeq = 200, kSeqRoles = 69;
const char* const kTabs[] = {"VFX",        "Seq1",    "Seq2",  "VMod",   "Reverb", "Chorus",
                             "Distortion", "XFilter", "Delay", "Phaser", "EQ",     "FX Out"};

class EditorPlacements : public ::testing::Test {
 protected:
  void SetUp() override {
    synth.Initialize(&QuietHost);
    editor = synth.EditorModel();
    ASSERT_NE(editor, nullptr);
    editor->Attach(&window);
    editor->Picture();
    Walk(&editor->Body());
  }

  void Walk(TSPThemeGUIControl* c) {
    all.push_back(c);
    if (c->ParamIndex >= 0) byParam[c->ParamIndex].push_back(c);
    if (c->IsPanel())
      for (TSPThemeGUIControl* child : static_cast<TSPThemeGUIPanel*>(c)->Children) Walk(child);
  }

  // The built panel of a caption of the arrangement (the title panel for kTitle).
  const TSPThemeGUIPanel* Panel(const std::string& caption) {
    if (caption == kTitle) return synth.PanelAt(1);
    const TSPThemeGUIPanel* found = nullptr;
    for (int p = 2; p < synth.PanelCount(); ++p)
      if (synth.PanelAt(p)->Caption == caption) {
        EXPECT_EQ(found, nullptr) << "two panels captioned \"" << caption << "\"";
        found = synth.PanelAt(p);
      }
    return found;
  }

  // Shows a page and paints it, so its controls take their drawn sizes.
  void ShowPage(int page) {
    for (TSPThemeGUINoteBookButton* t : synth.PageTabs)
      if (t->Page == page) editor->Body().SelectPage(t->PageGroup, page);
    TSPCanvas canvas;
    editor->PaintTo(canvas);
  }

  // Checks one spot against the tree; hostIndex is the parameter it binds.
  void Check(const char* family, const TSpot& s, int hostIndex) {
    const std::string what = std::string(family) + " " + std::to_string(s.Param) + " \"" + s.Caption + "\" in \"" +
                             s.Panel + "\" (parameter " + std::to_string(hostIndex) + ")";
    SCOPED_TRACE(what);
    ASSERT_GE(hostIndex, 0);
    const auto it = byParam.find(hostIndex);
    ASSERT_TRUE(it != byParam.end()) << "no control";
    ASSERT_EQ(it->second.size(), 1u) << "more than one control";
    const TSPThemeGUIControl* c = it->second.front();
    EXPECT_EQ(synth.ParamsInfo[static_cast<size_t>(hostIndex)].BoundControl, c);

    const bool fader = dynamic_cast<const TSPThemeGUIFader*>(c) != nullptr;
    const bool isSwitch = dynamic_cast<const TSPThemeGUISwitch*>(c) != nullptr;
    const bool wantSwitch = s.Kind == Switch || s.Kind == SwitchField || s.Kind == SwitchList;
    EXPECT_EQ(isSwitch, wantSwitch) << "class";
    EXPECT_EQ(fader, !wantSwitch) << "class";
    EXPECT_EQ(c->ValueBox != 0, s.Kind != Knob && s.Kind != Switch) << "ValueBox";
    EXPECT_EQ(c->PopupList != 0, s.Kind == Selector || s.Kind == SwitchList) << "PopupList";
    if (fader) {
      EXPECT_EQ(c->Slider, 0) << "Slider";
    }
    EXPECT_EQ(c->StyleIndex, s.Style) << "style";
    EXPECT_EQ(c->Caption, s.Caption) << "caption";

    // Caption placement: left (2) wins over right (4); 0x20 centres vertically.
    const int wantH = (s.Options & 2) ? 0 : (s.Options & 4) ? 2 : 3;
    EXPECT_EQ(c->CaptionHAlign, wantH) << "caption alignment, options " << s.Options;
    EXPECT_EQ(c->CaptionVAlign, (s.Options & 0x20) ? 1 : 3) << "vertical caption alignment, options " << s.Options;
    // 0x80 hides a fader's value; a value-field switch always shows its value.
    const bool wantValue = wantSwitch ? s.Kind != Switch : (s.Options & 0x80) == 0;
    EXPECT_EQ(c->ShowValue != 0, wantValue) << "value shown, options " << s.Options;

    const TSPPanelLookup p = Lookup(s.Panel);
    ASSERT_TRUE(p.Built != nullptr) << "panel";
    EXPECT_EQ(c->Parent, p.Built) << "parent panel";
    EXPECT_EQ(c->RelTop, s.Top) << "relative top";
    EXPECT_EQ(c->RelLeft, s.Left) << "relative left";
    EXPECT_EQ(c->Top, p.Top + s.Top) << "top";
    EXPECT_EQ(c->Left, p.Left + s.Left) << "left";
  }

  struct TSPPanelLookup {
    const TSPThemeGUIPanel* Built;
    int Left, Top;  // as the arrangement gives them
  };
  TSPPanelLookup Lookup(const std::string& caption) {
    if (caption == kTitle) return {synth.PanelAt(1), 1, 1};
    const TPanelSpec* spec = PanelSpec(caption);
    if (!spec) return {nullptr, 0, 0};
    return {Panel(caption), spec->Left, spec->Top};
  }

  TTalvara1 synth;
  TWindow window;
  TSPEditor* editor = nullptr;
  std::vector<TSPThemeGUIControl*> all;
  std::map<int, std::vector<TSPThemeGUIControl*>> byParam;
};

TEST_F(EditorPlacements, PanelsStandInTheirCreationOrderWithTheirPlaceStyleAndPage) {
  const TSPThemeGUIBody& body = editor->Body();
  EXPECT_EQ(synth.PanelAt(0), &body);
  EXPECT_EQ(body.Width, 774);
  EXPECT_EQ(body.Height, 414);
  EXPECT_EQ(body.StyleIndex, 5);
  EXPECT_EQ(body.ShowCaption, 0);
  const TSPThemeGUIPanel* title = synth.PanelAt(1);
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->Parent, &body);
  EXPECT_EQ(title->Left, 1);
  EXPECT_EQ(title->Top, 1);
  EXPECT_EQ(title->Width, 770);
  EXPECT_EQ(title->Height, 32);
  EXPECT_EQ(title->StyleIndex, 0);
  EXPECT_EQ(title->ShowCaption, 0);
  const TSPThemeGUILabel* label = nullptr;
  for (const TSPThemeGUIControl* c : title->Children)
    if (auto* l = dynamic_cast<const TSPThemeGUILabel*>(c)) label = l;
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->Left, 551);
  EXPECT_EQ(label->Top, 3);
  EXPECT_FALSE(label->Caption.empty());

  ASSERT_EQ(synth.PanelCount(), 2 + static_cast<int>(std::size(kPanels)));
  for (size_t i = 0; i < std::size(kPanels); ++i) {
    const TPanelSpec& w = kPanels[i];
    SCOPED_TRACE(std::string("panel \"") + w.Caption + "\"");
    const TSPThemeGUIPanel* p = synth.PanelAt(2 + static_cast<int>(i));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->Caption, w.Caption);
    EXPECT_EQ(p->Left, w.Left);
    EXPECT_EQ(p->Top, w.Top);
    EXPECT_EQ(p->Width, w.Width);
    EXPECT_EQ(p->Height, w.Height);
    EXPECT_EQ(p->StyleIndex, w.Style);
    EXPECT_EQ(p->PageGroup, w.Group);
    if (w.Group != 0) {
      EXPECT_EQ(p->Page, w.Page);
      EXPECT_EQ(p->SelectedPage, 0);
    }
    const TSPThemeGUIPanel* parent = w.Parent ? Panel(w.Parent) : &body;
    EXPECT_EQ(p->Parent, parent);
    ASSERT_NE(p->Parent, nullptr);
    EXPECT_EQ(p->RelLeft, w.Left - p->Parent->Left);
    EXPECT_EQ(p->RelTop, w.Top - p->Parent->Top);
  }
}

TEST_F(EditorPlacements, TwelveTabsInOneRowOpenTheirPages) {
  int tabs = 0;
  for (const TSPThemeGUIControl* c : all) tabs += dynamic_cast<const TSPThemeGUINoteBookButton*>(c) != nullptr;
  EXPECT_EQ(tabs, 12);
  ASSERT_EQ(synth.PageTabs.size(), std::size(kTabs));
  for (int page = 0; page < 12; ++page) {
    SCOPED_TRACE(std::string("tab \"") + kTabs[page] + "\"");
    const TSPThemeGUINoteBookButton* tab = nullptr;
    for (const TSPThemeGUINoteBookButton* t : synth.PageTabs)
      if (t->Caption == kTabs[page]) {
        EXPECT_EQ(tab, nullptr) << "two tabs";
        tab = t;
      }
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(tab->Parent, &editor->Body());
    EXPECT_EQ(tab->PageGroup, 10);
    EXPECT_EQ(tab->Page, page);
    EXPECT_EQ(tab->SelectedPage, 0);
    EXPECT_EQ(tab->StyleIndex, 1);
    EXPECT_EQ(tab->Left, 1 + 64 * page);
    EXPECT_EQ(tab->Top, 242);
    EXPECT_EQ(tab->Width, 56);
    EXPECT_EQ(tab->Height, 16);
    // Each tab shows the one panel of the area with its page.
    int panels = 0;
    for (int p = 2; p < synth.PanelCount(); ++p)
      panels += synth.PanelAt(p)->PageGroup == 10 && synth.PanelAt(p)->Page == page;
    EXPECT_EQ(panels, 1);
  }
}

TEST_F(EditorPlacements, EveryPagePanelWithASubPresetGroupHasOnePresetButtonInItsCorner) {
  const char* owners[] = {"Reverb", "Chorus", "Distortion", "XFilter",    "Delay",
                          "Phaser", "FX Out", "EQ",         "Sequencer1", "Sequencer2"};
  std::map<const TSPThemeGUIControl*, int> perPanel;
  int buttons = 0;
  for (const TSPThemeGUIControl* c : all)
    if (dynamic_cast<const TSPThemeGUISubPresetsButton*>(c)) {
      ++buttons;
      ++perPanel[c->Parent];
    }
  EXPECT_EQ(buttons, 10);
  for (const char* owner : owners) {
    SCOPED_TRACE(owner);
    const TSPThemeGUIPanel* panel = Panel(owner);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(perPanel[panel], 1);
    for (const TSPThemeGUIControl* c : panel->Children)
      if (dynamic_cast<const TSPThemeGUISubPresetsButton*>(c)) {
        EXPECT_EQ(c->Caption, "Preset");
        EXPECT_EQ(c->RelTop, 128);
        EXPECT_EQ(c->RelLeft, 2);
        EXPECT_EQ(c->Top, PanelSpec(owner)->Top + 128);
        EXPECT_EQ(c->Left, PanelSpec(owner)->Left + 2);
      }
  }
}

TEST_F(EditorPlacements, EveryFxControlStandsAsTheEffectsPagesList) {
  const std::vector<TSpot> spots = FxSpots();
  std::set<int> listed;
  for (const TSpot& s : spots) {
    EXPECT_TRUE(listed.insert(s.Param).second) << "FX " << s.Param << " listed twice";
    Check("FX", s, kFirstFx + s.Param);
  }
  // Nothing else of the rack has a control: only the pre and post amplitudes
  // (FX 10 and 11) are left without one.
  EXPECT_EQ(listed.size(), 288u);
  for (int k = 0; k < 290; ++k)
    if (!listed.count(k)) {
      EXPECT_EQ(byParam.count(kFirstFx + k), 0u) << "FX " << k << " has a control";
    }
}

TEST_F(EditorPlacements, EverySynthRoleControlStandsAsTheSynthPanelsList) {
  const std::vector<TSpot> spots = RoleSpots();
  std::set<int> listed;
  for (const TSpot& s : spots) {
    EXPECT_TRUE(listed.insert(s.Param).second) << "role " << s.Param << " listed twice";
    Check("role", s, synth.RoleParamIndex[static_cast<size_t>(s.Param)]);
  }
  // Every role of the instrument has its control.
  EXPECT_EQ(listed.size(), static_cast<size_t>(SynthParams::RoleCount));
}

TEST_F(EditorPlacements, TheOscillatorAndFrameworkControlsStandAsListed) {
  for (const TSpot& s : kOscSpots) Check("parameter", s, s.Param);
  for (int p : kOscUnplaced) EXPECT_EQ(byParam.count(p), 0u) << p;
}

TEST_F(EditorPlacements, EveryBoundControlBelongsToAListedPlacement) {
  std::set<int> listed;
  for (const TSpot& s : FxSpots()) listed.insert(kFirstFx + s.Param);
  for (const TSpot& s : RoleSpots()) listed.insert(synth.RoleParamIndex[static_cast<size_t>(s.Param)]);
  for (const TSpot& s : kOscSpots) listed.insert(s.Param);
  for (int p = kFirstSeq; p < kFirstSeq + 2 * kSeqRoles; ++p) listed.insert(p);
  for (const auto& [param, controls] : byParam) EXPECT_TRUE(listed.count(param)) << "unlisted control of " << param;
  EXPECT_EQ(listed.size(), byParam.size());
}

TEST_F(EditorPlacements, SequencerControlsLieInsideTheirPageAndClearThePresetCorner) {
  for (int s = 0; s < 2; ++s) {
    const std::string caption = s == 0 ? "Sequencer1" : "Sequencer2";
    SCOPED_TRACE(caption);
    const TSPThemeGUIPanel* panel = Panel(caption);
    ASSERT_NE(panel, nullptr);
    ShowPage(panel->Page);
    const TSPRect page{panel->Left, panel->Top, panel->Left + 770, panel->Top + 150};
    // The "Preset" button's corner: 44 x 14 at (2, 128), or the button as drawn when larger.
    TSPRect corner{panel->Left + 2, panel->Top + 128, panel->Left + 2 + 44, panel->Top + 128 + 14};
    for (const TSPThemeGUIControl* c : panel->Children)
      if (dynamic_cast<const TSPThemeGUISubPresetsButton*>(c)) {
        corner.Right = std::max(corner.Right, c->Left + c->Width);
        corner.Bottom = std::max(corner.Bottom, c->Top + c->Height);
      }
    auto inside = [&](const TSPRect& r) {
      return r.Left >= page.Left && r.Top >= page.Top && r.Right <= page.Right && r.Bottom <= page.Bottom;
    };
    auto meets = [&](const TSPRect& r) {
      return r.Left < corner.Right && corner.Left < r.Right && r.Top < corner.Bottom && corner.Top < r.Bottom;
    };
    for (int role = 0; role < kSeqRoles; ++role) {
      const int index = kFirstSeq + kSeqRoles * s + role;
      const auto it = byParam.find(index);
      ASSERT_TRUE(it != byParam.end()) << "no control for " << index;
      ASSERT_EQ(it->second.size(), 1u) << index;
      const TSPThemeGUIControl* c = it->second.front();
      EXPECT_EQ(c->Parent, panel) << index;
      EXPECT_TRUE(inside(c->BoundsRect())) << index << " \"" << c->Caption << "\"";
      EXPECT_FALSE(meets(c->BoundsRect())) << index << " \"" << c->Caption << "\"";
      // The caption and value texts too, as they were last painted.
      const TSPRect& t = c->PaintedRect;
      ASSERT_FALSE(t.Left == -1 && t.Right == -1) << index << " was not painted";
      EXPECT_TRUE(inside(t)) << index << " \"" << c->Caption << "\" texts " << t.Left << "," << t.Top << " to "
                             << t.Right << "," << t.Bottom;
      EXPECT_FALSE(meets(t)) << index << " \"" << c->Caption << "\"";
    }
    // No caption or value text runs into another control of the page.
    for (const TSPThemeGUIControl* a : panel->Children)
      for (const TSPThemeGUIControl* b : panel->Children) {
        if (a == b) continue;
        const TSPRect& t = a->PaintedRect;
        const TSPRect r = b->BoundsRect();
        EXPECT_FALSE(t.Left < r.Right && r.Left < t.Right && t.Top < r.Bottom && r.Top < t.Bottom)
            << "\"" << a->Caption << "\" (texts " << t.Left << " to " << t.Right << ") runs into \"" << b->Caption
            << "\" (" << r.Left << " to " << r.Right << ")";
      }
  }
}

// ---- Nothing on a page covers anything else ----
//
// What a musician reads on a page: each control's picture, its caption and
// its value text, each panel's caption box and the page tabs. The texts are
// found by their ink: a control is painted onto a plain canvas with and
// without its caption (and its value), and the pixels that differ visibly
// are the text. So the check sees what is drawn, in whichever font and
// placement the theme gives it.

// A pixel is ink when one of its channels moved this far from the
// unpainted picture: a quarter of full coverage, so the faint fringe of
// anti-aliased glyphs does not count.
constexpr int kInkThreshold = 64;
constexpr TSPPixel kBlank = 0xFFFF00FFu;  // magenta: no theme colour is near it
constexpr int kTextReach = 100;
// Clear pixels between two texts (a word space: closer, "1.02 Hz" and
// "1.000" read as one), and between a text and another control: more than
// the two pixels that part a caption from its own control, or the caption
// reads as the neighbour's.
constexpr int kTextGap = 4, kTextControlGap = 3;

// The box around every pixel of area where a and b differ visibly; empty if none.
TSPRect InkBetween(const TSPCanvas& a, const TSPCanvas& b, const TSPRect& area) {
  const TSPRect scan = area.Intersect(a.Bounds());
  TSPRect box{0, 0, 0, 0};
  bool any = false;
  for (int y = scan.Top; y < scan.Bottom; ++y)
    for (int x = scan.Left; x < scan.Right; ++x) {
      const TSPPixel p = a.PixelAt(x, y), q = b.PixelAt(x, y);
      if (p == q) continue;
      const int d =
          std::max({std::abs(SPRed(p) - SPRed(q)), std::abs(SPGreen(p) - SPGreen(q)), std::abs(SPBlue(p) - SPBlue(q))});
      if (d < kInkThreshold) continue;
      const TSPRect px{x, y, x + 1, y + 1};
      box = any ? box.Union(px) : px;
      any = true;
    }
  return box;
}

bool Meets(const TSPRect& a, const TSPRect& b) {
  return !a.IsEmpty() && !b.IsEmpty() && a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom;
}
bool Inside(const TSPRect& r, const TSPRect& area) {
  return r.Left >= area.Left && r.Top >= area.Top && r.Right <= area.Right && r.Bottom <= area.Bottom;
}
std::string Show(const TSPRect& r) {
  return "(" + std::to_string(r.Left) + "," + std::to_string(r.Top) + ")-(" + std::to_string(r.Right) + "," +
         std::to_string(r.Bottom) + ")";
}

struct TInk {
  const TSPThemeGUIControl* Owner;
  std::string What;
  TSPRect Box;
  bool Picture = false;  // the control itself, not one of its texts
  bool Free = false;     // a text outside its control's picture
  TSPRect Reach{};       // where the text goes over its whole range (empty: Box)
};

class EditorPagesReadable : public EditorPlacements {
 protected:
  // Knob values are drawn at this many steps over their range, ends included.
  static constexpr int kSweepSteps = 16;
  TSPCanvas blank, bare, with;

  void SetUp() override {
    EditorPlacements::SetUp();
    for (TSPCanvas* c : {&blank, &bare, &with}) c->Resize(editor->Width(), editor->Height(), kBlank);
  }

  // The control's picture, caption and value text as separate boxes. A
  // knob's value text is not cut to any box and grows with the value: its
  // reach covers the value texts of the whole range.
  void InksOf(TSPThemeGUIControl* c, std::vector<TInk>& out) {
    const std::string name = "\"" + c->Caption + "\" (parameter " + std::to_string(c->ParamIndex) + ")";
    const bool texts = dynamic_cast<TSPThemeGUIFader*>(c) || dynamic_cast<TSPThemeGUISwitch*>(c);
    if (!texts) {
      // Buttons and labels draw their caption inside themselves.
      out.push_back({c, name, c->PaintedRect, true});
      return;
    }
    const uint8_t caption = c->ShowCaption, value = c->ShowValue;
    const float current = c->Value;
    auto paint = [&](TSPCanvas& canvas, uint8_t withCaption, uint8_t withValue) {
      c->ShowCaption = withCaption;
      c->ShowValue = withValue;
      canvas.Clear(kBlank);
      c->Paint(canvas);
    };
    // Texts stand beside their control; none reaches this far.
    const TSPRect near = c->BoundsRect().Inflated(kTextReach);
    paint(bare, 0, 0);
    const TSPRect picture = InkBetween(bare, blank, near);
    out.push_back({c, name, picture, true});
    auto text = [&](const std::string& what, const TSPRect& box) {
      out.push_back({c, name + " " + what, box, false, !Inside(box, picture)});
    };
    if (caption && !c->Caption.empty()) {
      paint(with, 1, 0);
      text("caption", InkBetween(with, bare, near));
      // A caption the check cannot see would pass it unseen.
      EXPECT_FALSE(out.back().Box.IsEmpty()) << out.back().What << " shows no ink";
    }
    if (value) {
      auto valueInk = [&](float v) {
        c->Value = v;
        paint(bare, 0, 0);
        paint(with, 0, 1);
        return InkBetween(with, bare, near);
      };
      text("value", valueInk(current));
      if (!c->ValueBox) {
        TSPRect reach = out.back().Box;
        for (int k = 0; k <= kSweepSteps; ++k)
          reach = reach.Union(valueInk(c->Minimum + (c->Maximum - c->Minimum) * static_cast<float>(k) / kSweepSteps));
        out.back().Reach = reach;
      }
    }
    c->Value = current;
    c->ShowCaption = caption;
    c->ShowValue = value;
    paint(with, caption, value);  // back to the texts it shows
  }

  // The caption box a panel draws over its surface, with its children
  // left out so that a sub-panel painted over the box does not hide it.
  TSPRect CaptionBoxOf(TSPThemeGUIPanel* p) {
    const uint8_t shown = p->ShowCaption;
    std::vector<TSPThemeGUIControl*> children;
    children.swap(p->Children);
    auto paint = [&](uint8_t withCaption) {
      p->ShowCaption = withCaption;
      TSPCanvas canvas(editor->Width(), editor->Height(), kBlank);
      p->PaintBackground(canvas);
      return canvas;
    };
    const TSPRect box = shown && !p->Caption.empty() ? InkBetween(paint(1), paint(0), p->BoundsRect()) : TSPRect{};
    p->ShowCaption = shown;
    children.swap(p->Children);
    return box;
  }

  // Every ink of a visible panel stays on the panel, off its sub-panels, and
  // clear of every other ink of the panel. Panels shown on every page are
  // checked with the first page only.
  void CheckPanel(TSPThemeGUIPanel* p, bool withFixedPanels) {
    const std::string name = p == &editor->Body() ? "the body" : "panel \"" + p->Caption + "\"";
    SCOPED_TRACE(name);
    std::vector<TInk> inks;
    std::vector<TSPThemeGUIPanel*> subPanels;
    if (const TSPRect box = CaptionBoxOf(p); !box.IsEmpty()) inks.push_back({p, "caption box", box});
    for (TSPThemeGUIControl* c : p->Children) {
      if (!c->IsVisible()) continue;
      if (c->IsPanel()) {
        if (withFixedPanels || c->PageGroup != 0) subPanels.push_back(static_cast<TSPThemeGUIPanel*>(c));
      } else {
        InksOf(c, inks);
      }
    }
    // Inside the bevel with a pixel to spare: a text that touches the
    // panel's edge reads as cut off by it.
    const TSPRect surface = p->Parent ? p->BoundsRect().Inflated(-2) : p->BoundsRect();
    std::erase_if(inks, [](const TInk& ink) { return ink.Box.IsEmpty(); });
    for (const TInk& ink : inks) {
      // The edge cuts a value at any setting; two neighbours meet only when
      // both show their widest texts, so they are compared as they stand.
      const TSPRect reach = ink.Reach.IsEmpty() ? ink.Box : ink.Reach;
      // A caption box may span its panel as a title bar; a control's
      // picture stays inside the bevel, its texts a pixel further in.
      const TSPRect area = ink.Owner == p ? p->BoundsRect() : ink.Picture ? surface.Inflated(1) : surface;
      EXPECT_TRUE(Inside(reach, area)) << ink.What << " at " << Show(reach) << " leaves " << Show(area);
      for (const TSPThemeGUIPanel* s : subPanels)
        EXPECT_FALSE(Meets(ink.Box, s->BoundsRect()))
            << ink.What << " at " << Show(ink.Box) << " lies under panel \"" << s->Caption << "\"";
    }
    for (size_t i = 0; i < inks.size(); ++i)
      for (size_t j = i + 1; j < inks.size(); ++j) {
        const TInk &a = inks[i], &b = inks[j];
        // A control's caption and value stand beside its own picture.
        const bool own = a.Owner == b.Owner && (a.Picture || b.Picture);
        if (own) continue;
        const int gap = a.Free && b.Free ? kTextGap : a.Free || b.Free ? kTextControlGap : 0;
        EXPECT_FALSE(Meets(a.Box.Inflated(gap), b.Box))
            << a.What << " at " << Show(a.Box) << " runs into " << b.What << " at " << Show(b.Box);
      }
    for (size_t i = 0; i < subPanels.size(); ++i)
      for (size_t j = i + 1; j < subPanels.size(); ++j)
        EXPECT_FALSE(Meets(subPanels[i]->BoundsRect(), subPanels[j]->BoundsRect()))
            << "panels \"" << subPanels[i]->Caption << "\" and \"" << subPanels[j]->Caption << "\" overlap";
    for (TSPThemeGUIPanel* s : subPanels) CheckPanel(s, true);
  }
};

TEST_F(EditorPagesReadable, NoTextOrControlCoversAnotherOrLeavesItsPanelOnAnyPage) {
  for (int page = 0; page < 12; ++page) {
    SCOPED_TRACE("page " + std::to_string(page) + " (" + kTabs[page] + ")");
    ShowPage(page);
    CheckPanel(&editor->Body(), page == 0);
  }
}

}  // namespace
