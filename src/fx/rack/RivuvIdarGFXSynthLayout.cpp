// Where each FX parameter's control sits on the FX pages. Tops and lefts are
// relative to the panel; the framework creates the controls from these fields.
#include <initializer_list>
#include <tuple>
#include <utility>

#include "fx/rack/RivuvIdarGFXSynthParams.h"

namespace FxRack {

namespace {

// Control kinds and option sets of the FX pages.
constexpr int8_t Knob = 1, Switch = 22, Field = 23, Selector = 25;
constexpr int8_t HeaderOptions = 34, StackOptions = 36;
// One left edge for each of the seven header positions, 90 pixels apart. EffectHeader walks this
// table by field order, so a field's place in its list decides where it stands.
constexpr int16_t HeaderLefts[7] = {132, 222, 312, 402, 492, 582, 672};
constexpr int KnobPitch = 39, LargeKnobPitch = 56;

// One header field as a page lists it: caption, FX parameter index and control kind. The pages
// fill it by position, so the member order must match their braces.
struct THeader {
  const char* Caption;
  int16_t Fx;
  int8_t Kind;
};

// Collects placement rows for the pages. The helpers end in Add, which appends, so Rows keeps the
// order in which the pages make their calls.
class TLayout {
 public:
  std::vector<TPlacement> Rows;

  void Add(int fx, int8_t kind, int8_t panel, int8_t options, const char* caption, int top, int left,
           int8_t style = -1) {
    // A negative style asks for the default: 0 for a switch, 1 for other kinds. The large knobs
    // pass 2 and keep it.
    if (style < 0) style = kind == Switch ? 0 : 1;
    Rows.push_back({static_cast<int16_t>(fx), kind, panel, options, caption, style, static_cast<int16_t>(top),
                    static_cast<int16_t>(left)});
  }

  // Power switch, the seven header fields and the "Order" selector of an effect panel.
  void EffectHeader(int8_t panel, int power, int order, std::initializer_list<THeader> fields) {
    Add(power, Switch, panel, 0, "", 2, 76);
    int i = 0;
    // The index into HeaderLefts is not checked, so a list may hold at most seven fields; an
    // eighth would read past the table. The third field, for example, lands at left 312.
    for (const THeader& f : fields) Add(f.Fx, f.Kind, panel, HeaderOptions, f.Caption, 2, HeaderLefts[i++]);
    Add(order, Selector, panel, 0, "Order", 110, 2);
  }

  // Header selector at top 36, then the type (or length) at 54 and cutoff, Q, bandwidth below.
  void FilterColumn(int8_t panel, int left, const char* caption, int header, int second, const char* secondCaption,
                    int8_t secondKind, int cutoff) {
    Add(header, Selector, panel, 0, caption, 36, left);
    Add(second, secondKind, panel, StackOptions, secondCaption, 54, left);
    // Only the cutoff index is passed in. Q and bandwidth are taken as the next two parameters, so
    // the three must stay consecutive: cutoff 26 on the reverb page gives Q 27 and bandwidth 28.
    Add(cutoff, Field, panel, StackOptions, "C", 72, left);
    Add(cutoff + 1, Field, panel, StackOptions, "Q", 90, left);
    Add(cutoff + 2, Field, panel, StackOptions, "B", 108, left);
  }

  // Lays knobs left to right at one top. The left argument is a local copy that grows by the pitch
  // after each knob, so 122 with a pitch of 39 gives 122, 161, 200 and 239.
  void KnobRow(int8_t panel, int top, int left, int pitch, int8_t style,
               std::initializer_list<std::pair<const char*, int>> knobs) {
    for (const auto& [caption, fx] : knobs) {
      Add(fx, Knob, panel, 0, caption, top, left, style);
      left += pitch;
    }
  }

  // Places controls of one kind at a shared left edge. The tops come from the caller, so the
  // spacing may differ between pages and nothing here prevents an overlap.
  void Stack(int8_t panel, int8_t kind, int8_t options, int left,
             std::initializer_list<std::tuple<const char*, int, int>> items) {
    for (const auto& [caption, fx, top] : items) Add(fx, kind, panel, options, caption, top, left);
  }
};

void ReverbPage(TLayout& l) {
  const int8_t p = ReverbPanel;
  // clang-format off
  l.EffectHeader(p, 12, 3, {{"Type", 17, Selector}, {"Mix", 21, Field}, {"Wet", 19, Field}, {"Dry", 34, Field},
                            {"Pan", 20, Field}, {"InvR", 23, Selector}, {"InvL", 22, Selector}});
  // clang-format on
  l.FilterColumn(p, 396, "FLT1", 24, 25, "", Selector, 26);
  // Five parameters further on than FLT1 and 80 pixels to the right: header 29, type 30, then 31
  // to 33 for cutoff, Q and bandwidth.
  l.FilterColumn(p, 476, "FLT2", 29, 30, "", Selector, 31);
  // These five knobs are added singly, yet their lefts run from 90 to 314 in steps of 56, the same
  // as LargeKnobPitch.
  l.Add(13, Knob, p, 0, "Time", 48, 90, 2);
  l.Add(15, Knob, p, 0, "Dly", 48, 146, 2);
  l.Add(18, Knob, p, 0, "Size", 48, 202, 2);
  l.Add(14, Knob, p, 0, "Damp", 48, 258, 2);
  l.Add(16, Knob, p, 0, "FBK", 48, 314, 2);
}

void ChorusPage(TLayout& l) {
  const int8_t p = ChorusPanel;
  // clang-format off
  l.EffectHeader(p, 124, 7, {{"Mix", 127, Field}, {"Wet", 125, Field}, {"Dry", 152, Field}, {"Pan", 126, Field},
                             {"InvL", 128, Selector}, {"InvR", 129, Selector}, {"Chn", 151, Selector}});
  // clang-format on
  l.KnobRow(p, 34, 122, KnobPitch, 1, {{"LenL", 131}, {"FBL", 133}, {"LR", 135}, {"SizeL", 149}});
  // Same start and pitch as the row above, so a right-channel knob stands directly below its
  // left-channel partner.
  l.KnobRow(p, 96, 122, KnobPitch, 1, {{"LenR", 132}, {"FBR", 134}, {"RL", 136}, {"SizeR", 150}});
  // Frequency and amplitude alternate on screen although their parameters form two separate runs,
  // 145 to 148 and 141 to 144. The eighth knob lands at 290 + 7 * 56 = 682.
  l.KnobRow(p, 49, 290, LargeKnobPitch, 2,
            // clang-format off
            {{"M1LFrq", 145}, {"M1LAmp", 141}, {"M2LFrq", 146}, {"M2LAmp", 142}, {"M1RFrq", 147}, {"M1RAmp", 143},
             {"M2RFrq", 148}, {"M2RAmp", 144}});
  // clang-format on
  l.Stack(p, Selector, HeaderOptions, 56,
          {{"M1LWave", 137, 25}, {"M2LWave", 138, 43}, {"M1RWave", 139, 61}, {"M2RWave", 140, 79}});
  l.Add(130, Selector, p, HeaderOptions, "Unit", 119, 320);
}

void DistortionPage(TLayout& l) {
  const int8_t p = DistortionPanel;
  // clang-format off
  l.EffectHeader(p, 35, 4, {{"Mix", 38, Field}, {"Wet", 36, Field}, {"Dry", 73, Field}, {"Pan", 37, Field},
                            {"InvL", 39, Selector}, {"InvR", 40, Selector}, {"Chn", 72, Selector}});
  // clang-format on
  l.FilterColumn(p, 414, "Flt1-L", 43, 44, "", Selector, 45);
  // From here the header index rises by 5 and the left edge by 80 per filter, ending with header
  // 58 at left 654.
  l.FilterColumn(p, 494, "Flt2-L", 48, 49, "", Selector, 50);
  l.FilterColumn(p, 574, "Flt1-R", 53, 54, "", Selector, 55);
  l.FilterColumn(p, 654, "Flt2-R", 58, 59, "", Selector, 60);
  l.Stack(p, Selector, StackOptions, 2, {{"TypeL", 65, 22}, {"TypeR", 66, 40}, {"Flip", 64, 58}, {"Pre-Flt", 67, 76}});
  l.Add(68, Selector, p, StackOptions, "Clip Mode", 24, 160);
  l.Add(71, Selector, p, StackOptions, "Clip Type", 24, 280);
  // The fifth knob stands at 122 + 4 * 56 = 346, which leaves room before the first filter column
  // at 414.
  l.KnobRow(p, 59, 122, LargeKnobPitch, 2,
            {{"PreAmpL", 41}, {"PreAmpR", 42}, {"Clip", 69}, {"ClipTo", 70}, {"Srnd", 63}});
}

void XFilterPage(TLayout& l) {
  const int8_t p = XFilterPanel;
  // clang-format off
  l.EffectHeader(p, 153, 8, {{"Count", 154, Selector}, {"Unit", 155, Selector}, {"Mix", 196, Field},
                             {"Wet", 200, Field}, {"Dry", 204, Field}, {"Pan", 201, Field}, {"Chn", 203, Selector}});
  // clang-format on
  static constexpr const char* captions[8] = {"Flt1L", "Flt2L", "Flt3L", "Flt4L", "Flt1R", "Flt2R", "Flt3R", "Flt4R"};
  // The left channel's columns stand 4 pixels right of 94, 172, 250 and 328,
  // so the caption "Interp" of the stack at the left edge stays clear of them.
  static constexpr int lefts[8] = {98, 176, 254, 332, 434, 512, 590, 668};
  for (int n = 0; n < 8; ++n) {
    // Eight filters of five parameters fill 156 to 195 without a gap; the last one starts at 191
    // and the Mix parameter follows at 196.
    const int first = 156 + 5 * n;  // length, type, cutoff, Q, bandwidth
    // Here the length is stored before the type, so the type goes in as the header and the length
    // as the second row. For n = 4 that is type 177, length 176 and cutoff 178, at left 434.
    l.FilterColumn(p, lefts[n], captions[n], first + 1, first, "L", Field, first + 2);
  }
  l.Stack(p, Selector, StackOptions, 2, {{"Interp", 202, 36}, {"InvL", 198, 54}, {"InvR", 197, 72}});
  // Top 126 lies below the columns, whose lowest row is at 108.
  l.Add(199, Field, p, HeaderOptions, "Shift", 126, 124);
}

void DelayPage(TLayout& l) {
  const int8_t p = DelayPanel;
  // clang-format off
  l.EffectHeader(p, 99, 6, {{"Unit", 100, Selector}, {"Mix", 101, Field}, {"Wet", 102, Field}, {"Dry", 123, Field},
                            {"InvL", 106, Selector}, {"InvR", 105, Selector}, {"Chn", 122, Selector}});
  // clang-format on
  l.KnobRow(p, 66, 120, KnobPitch, 1, {{"Frq-L", 112}, {"Q-L", 113}, {"B-L", 114}, {"Fbk-L", 109}, {"LR", 107}});
  l.KnobRow(p, 66, 355, KnobPitch, 1, {{"Frq-R", 116}, {"Q-R", 117}, {"B-R", 118}, {"Fbk-R", 110}, {"RL", 108}});
  // The three fields of this second row reuse the first three header lefts, so they line up under
  // Unit, Mix and Wet.
  l.Add(103, Field, p, HeaderOptions, "LenL", 25, 132);
  l.Add(104, Field, p, HeaderOptions, "LenR", 25, 222);
  l.Add(121, Field, p, HeaderOptions, "Pan", 25, 312);
  // The two "Type" captions are told apart only by position: 119 sits under "Flt L" and 120 under
  // "Flt R".
  l.Stack(p, Selector, StackOptions, 2, {{"Flt L", 111, 26}, {"Type", 119, 44}, {"Flt R", 115, 62}, {"Type", 120, 80}});
}

void PhaserPage(TLayout& l) {
  const int8_t p = PhaserPanel;
  // clang-format off
  l.EffectHeader(p, 74, 5, {{"Mix", 77, Field}, {"Wet", 75, Field}, {"Dry", 98, Field}, {"Pan", 76, Field},
                            {"InvL", 78, Selector}, {"InvR", 79, Selector}, {"Chn", 97, Selector}});
  // clang-format on
  l.KnobRow(p, 54, 120, KnobPitch, 1,
            {{"FrqL", 92}, {"AmpL", 90}, {"PhsL", 80}, {"DpthL", 82}, {"FBL", 84}, {"LR", 86}, {"StrL", 94}});
  // Mirrors the left row knob for knob, with parameter indices one higher. The left row ends at
  // 120 + 6 * 39 = 354, clear of this start at 432.
  l.KnobRow(p, 54, 432, KnobPitch, 1,
            {{"FrqR", 93}, {"AmpR", 91}, {"PhsR", 81}, {"DpthR", 83}, {"FBR", 85}, {"RL", 87}, {"StrR", 95}});
  l.Stack(p, Selector, StackOptions, 4, {{"WaveL", 88, 34}, {"WaveR", 89, 52}});
  l.Add(96, Field, p, HeaderOptions, "Shift", 110, 120);
}

void EqPage(TLayout& l) {
  const int8_t p = EqPanel;
  // clang-format off
  l.EffectHeader(p, 205, 9, {{"Mix", 208, Field}, {"Wet", 206, Field}, {"Dry", 222, Field}, {"Pan", 207, Field},
                             {"InvR", 210, Selector}, {"InvL", 209, Selector}, {"Chn", 221, Selector}});
  // clang-format on
  l.KnobRow(p, 46, 118, LargeKnobPitch, 2,
            {{"Frq-L", 214}, {"Q-L", 215}, {"Low-L", 211}, {"Mid-L", 212}, {"Hi-L", 213}});
  // Right-channel indices are the left ones plus 5, so Frq-L 214 pairs with Frq-R 219.
  l.KnobRow(p, 46, 430, LargeKnobPitch, 2,
            {{"Frq-R", 219}, {"Q-R", 220}, {"Low-R", 216}, {"Mid-R", 217}, {"Hi-R", 218}});
}

void FxOutPage(TLayout& l) {
  const int8_t p = FxOutPanel;
  l.Add(ModOnParam, Switch, p, StackOptions, "FX Mod On", 2, 76);
  // At 156 rather than 148: the caption "FX Mod On" ends under 148.
  l.Add(0, Switch, p, StackOptions, "FX Out Enabled", 2, 156);
  static constexpr const char* names[LfoCount] = {"FXLFO1", "FXLFO2", "FXLFO3", "FXLFO4", "FXLFO5", "FXLFO6"};
  // The fifth and sixth LFOs stand under the third and fourth. This keeps the lower left corner
  // free for the two shift fields.
  static constexpr int lefts[LfoCount] = {2, 65, 128, 193, 128, 193};
  for (int n = 0; n < LfoCount; ++n) {
    const int top = n < 4 ? 36 : 98;
    // An LFO's three controls come from three separate runs of six parameters, starting at 236,
    // 224 and 230. For n = 4 they are 240, 228 and 234, at left 128 and tops 98, 114 and 130.
    l.Add(236 + n, Selector, p, 0, names[n], top, lefts[n]);
    l.Add(224 + n, Field, p, StackOptions, "", top + 16, lefts[n]);
    l.Add(230 + n, Field, p, StackOptions, "", top + 32, lefts[n]);
  }
  l.Add(PreShiftParam, Field, p, StackOptions, "PreShift", 84, 2);
  l.Add(PostShiftParam, Field, p, StackOptions, "PostShift", 105, 2);
  static constexpr const char* slots[SlotCount] = {"M1", "M2",  "M3",  "M4",  "M5",  "M6",  "M7",  "M8",
                                                   "M9", "M10", "M11", "M12", "M13", "M14", "M15", "M16"};
  // Two rows of eight slots, each a column of source, destination and amount, in the parameter
  // order the modulation code reads. Slot s = 9 gets parameters 269 to 271 at left 321 and tops
  // 78, 93 and 108. The last slot ends at 289, the highest FX parameter index.
  for (int s = 0; s < SlotCount; ++s) {
    const int r = s < 8 ? 6 : 68;
    const int left = 260 + 61 * (s % 8);
    const int k = FirstSlotParam + 3 * s;
    l.Add(k, Selector, p, 0, slots[s], r + 10, left);
    l.Add(k + 1, Selector, p, 0, "", r + 25, left);
    l.Add(k + 2, Field, p, 0, "", r + 40, left);
  }
}

}  // namespace

// The table is built on the first call and kept until the program ends, so callers can hold the
// reference. Initialisation of a function-local static runs once even if several threads arrive
// together.
const std::vector<TPlacement>& Placements() {
  static const std::vector<TPlacement> rows = [] {
    TLayout l;
    ReverbPage(l);
    ChorusPage(l);
    DistortionPage(l);
    XFilterPage(l);
    DelayPage(l);
    PhaserPage(l);
    // Rows follow the order of these calls, which puts the output page ahead of the EQ page.
    FxOutPage(l);
    EqPage(l);
    return l.Rows;
  }();
  return rows;
}

}  // namespace FxRack
