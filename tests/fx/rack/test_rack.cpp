// The effects rack driven through host parameters: pass-through, order,
// shifts, the silent-block skip, the modulation matrix and channel linking.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "RackFixture.h"
#include "dsp/DSPMath.h"
#include "dsp/osc/DSPWaveforms.h"
#include "fx/rack/RivuvIdarGFXSynthParams.h"

using namespace FxRack;

namespace Fx {
// These are indices within the FX block, not host indices: SetFx and FxValue add FirstFx, so
// DistIdx, 4, reaches host parameter 342. Handing one straight to Effect.setParameter would
// address a parameter below the FX block.
constexpr int On = 0, PreShift = 1, PostShift = 2;
// The seven positions have to stay consecutive, since MovingAnEffectSwapsItWithTheOccupant walks
// them as RvbIdx + e.
constexpr int RvbIdx = 3, DistIdx = 4, PhsIdx = 5, DlyIdx = 6, CrsIdx = 7, XfltIdx = 8, EqIdx = 9;
constexpr int RvbOn = 12, RvbMode = 17, RvbGain = 19, RvbDry = 34;
constexpr int DistOn = 35, DistDrvL = 41, DistDrvR = 42, DistChnMode = 72;
constexpr int PhsStrL = 94, PhsStrR = 95, PhsChnMode = 97;
constexpr int EqLow = 211, EqRLow = 216, EqChnMode = 221;
constexpr int ModOn = 223, Lfo1Amp = 230;
constexpr int MSrc1 = 242, MDst1 = 243, MAmt1 = 244, MSrc2 = 245, MDst2 = 246;
}  // namespace Fx

namespace {

// Frames count from 0, so the result matches only the first Run of a fresh plug-in, whose own
// Frame starts at 0 too. The tests compare it bit for bit: one sample of latency or a gain that
// rounds differently would already break the match.
std::vector<float> Expected(int frames, int channel) {
  std::vector<float> v(static_cast<size_t>(frames));
  for (int i = 0; i < frames; ++i) v[i] = RackSignals::Sine(i, channel);
  return v;
}

std::vector<TEffectKind> Order(const TRackPlugin& p) {
  std::vector<TEffectKind> order;
  for (int i = 0; i < EffectCount; ++i) order.push_back(p.SlotKind(i));
  return order;
}

// Slot 0 comes first. The list mirrors the registered position defaults: RvbIdx defaults to 5, and
// Reverb stands at index 5 here.
const std::vector<TEffectKind> kDefaultOrder = {Distortion, XFilter, Phaser, Chorus, Delay, Reverb, Eq};

}  // namespace

TEST(RackPassThrough, MixReachesTheOutputUnchangedWhileNoEffectIsOn) {
  // Registry defaults, then the rack switched on with every effect still off.
  for (float rackOn : {0.0f, 1.0f}) {
    TRackPlugin p;
    p.Signal = RackSignals::Sine;
    p.SetFx(Fx::On, rackOn);
    p.Run(2048);
    EXPECT_EQ(p.FxEnabled, rackOn == 1.0f);
    EXPECT_EQ(p.Left, Expected(2048, 0)) << rackOn;
    EXPECT_EQ(p.Right, Expected(2048, 1)) << rackOn;
  }
}

TEST(RackPassThrough, AnEffectThatIsOnChangesTheSound) {
  TRackPlugin p;
  p.Signal = RackSignals::Sine;
  p.SetFx(Fx::On, 1);
  p.SetFx(Fx::DistOn, 1);
  p.Run(2048);
  EXPECT_NE(p.Left, Expected(2048, 0));
}

TEST(RackOrder, DefaultProgramOrdersTheEffects) {
  TRackPlugin p;
  p.Run(64);
  EXPECT_EQ(Order(p), kDefaultOrder);
}

TEST(RackOrder, MovingAnEffectSwapsItWithTheOccupant) {
  TRackPlugin p;
  // The first Run applies the program and with it the default positions, so the swap below starts
  // from a known order.
  p.Run(64);
  // Distortion leaves slot 0 for slot 6, which Eq holds. Eq drops into the vacated slot 0 and its
  // own position parameter is rewritten from 6 to 0, although the host only touched DistIdx.
  p.SetFx(Fx::DistIdx, 6);
  EXPECT_EQ(p.SlotKind(6), Distortion);
  EXPECT_EQ(p.SlotKind(0), Eq);
  EXPECT_EQ(p.FxValue(Fx::EqIdx), 0.0f);
  EXPECT_EQ(p.FxValue(Fx::DistIdx), 6.0f);
  // The position parameters keep describing the order.
  for (int e = 0; e < EffectCount; ++e) {
    const int fx = Fx::RvbIdx + e;
    EXPECT_EQ(p.SlotKind(static_cast<int>(p.FxValue(fx))), Param(fx).Effect) << fx;
  }
}

TEST(RackOrder, PositionsPastTheRackChangeNothingAndShowNoText) {
  TRackPlugin p;
  p.Run(64);
  // The parameter accepts 0 to 12 but the rack has slots 0 to 6, so 7 is the first position
  // without a slot and 12 the last value a host can send.
  for (float pos : {7.0f, 9.0f, 12.0f}) {
    p.SetFx(Fx::RvbIdx, pos);
    EXPECT_EQ(Order(p), kDefaultOrder) << pos;
    EXPECT_EQ(p.FxDisplay(Fx::RvbIdx), "") << pos;
  }
  p.SetFx(Fx::RvbIdx, 6);
  EXPECT_EQ(p.FxDisplay(Fx::RvbIdx), "6");
}

TEST(RackOrder, ProgramChangeReappliesEveryFxParameterInAscendingOrder) {
  TRackPlugin p;
  p.Run(64);
  // Program 1 gets its own settings, program 0 is then scrambled.
  p.Effect.dispatcher(&p.Effect, effSetProgram, 0, 1, nullptr, 0);
  p.SetFx(Fx::RvbMode, 3);
  p.SetFx(Fx::DistDrvL, 700);
  // Chorus moves from slot 3 to slot 0 and Distortion takes slot 3, which gives program 1 the
  // order Chorus, XFilter, Phaser, Distortion, Delay, Reverb, Eq.
  p.SetFx(Fx::CrsIdx, 0);
  const std::vector<TEffectKind> programOne = Order(p);
  p.Effect.dispatcher(&p.Effect, effSetProgram, 0, 0, nullptr, 0);
  EXPECT_EQ(Order(p), kDefaultOrder);
  EXPECT_EQ(p.ReverbFx().GetMode(), 0);
  // These two swaps leave Reverb, XFilter, Eq, Chorus, Delay, Distortion, Phaser in the rack.
  // Loading program 1 over that shows whether its positions win against a starting order that
  // differs from the one they were stored under.
  p.SetFx(Fx::EqIdx, 2);
  p.SetFx(Fx::RvbIdx, 0);

  // Cleared right before the switch, so that Changed holds nothing but the calls this program load
  // makes.
  p.Changed.clear();
  p.Effect.dispatcher(&p.Effect, effSetProgram, 0, 1, nullptr, 0);
  std::vector<int> fx;
  // The load also reports parameters of the other layers, which sit below FirstFx. They are
  // dropped and the rest is rebased, so host 338 becomes 0 and host 627 becomes 289.
  for (int host : p.Changed)
    if (host >= TRackPlugin::FirstFx) fx.push_back(host - TRackPlugin::FirstFx);
  // A fatal check, because the loop below indexes fx up to ParamCount - 1. Together they demand
  // each index exactly once and in ascending order.
  ASSERT_EQ(fx.size(), static_cast<size_t>(ParamCount));
  for (int k = 0; k < ParamCount; ++k) ASSERT_EQ(fx[k], k);
  EXPECT_EQ(p.ReverbFx().GetMode(), 3);
  EXPECT_NEAR(p.DistortionFx().GetDriveLeft(), 0.7f, 1e-6f);
  // The order follows the program's positions, not the order it was loaded over.
  EXPECT_EQ(Order(p), programOne);
  EXPECT_EQ(p.SlotKind(0), Chorus);
}

// Raw shifts count tenths of a millisecond: 100 is 10 ms, which at 44 whole samples per
// millisecond makes 440 samples. Positive values delay the right channel, negative ones the left.
// The other channel still passes a line of one sample, hence 1 and not 0 whenever the pass runs.
struct ShiftCase {
  int Param;
  float Raw;
  int LeftDelay, RightDelay;  // samples; 0 means the shift pass does not run
};

TEST(RackShift, ShiftsDelayOneChannelAgainstTheOther) {
  const ShiftCase cases[] = {
      // clang-format off
      {Fx::PreShift, 100, 1, 440},  {Fx::PreShift, -100, 440, 1}, {Fx::PreShift, 0.4f, 0, 0},
      // clang-format on
      {Fx::PreShift, -0.4f, 0, 0},
      {Fx::PostShift, 100, 1, 440},
      {Fx::PostShift, -25, 110, 1},
  };
  for (const ShiftCase& c : cases) {
    TRackPlugin p;
    p.Signal = RackSignals::Impulse;
    p.SetFx(Fx::On, 1);
    p.SetFx(c.Param, c.Raw);
    p.Run(1024);
    // The impulse leaves at frame 0, so the index of the first exact 1.0 is the delay itself. If
    // it got lost, find would return the end and the delay would read 1024.
    const auto at = [](const std::vector<float>& v) {
      return static_cast<int>(std::find(v.begin(), v.end(), 1.0f) - v.begin());
    };
    EXPECT_EQ(at(p.Left), c.LeftDelay) << c.Param << " " << c.Raw;
    EXPECT_EQ(at(p.Right), c.RightDelay) << c.Param << " " << c.Raw;
  }
}

TEST(RackShift, LengthsStayInsideTheLinesAtEveryRate) {
  TRackPlugin p;
  p.Run(64);
  // 255 ms times 44 samples is 11220, so the expected length is the clamped 11219. A positive
  // shift lengthens the right line.
  p.SetFx(Fx::PreShift, 2550);  // 255 ms, one sample more than the line holds
  EXPECT_EQ(p.PreRight.Length, 44 * ShiftCapacityMs - 1);
  p.SetFx(Fx::PostShift, -100);
  // Lengths are kept in samples, so a rate change has to recompute them: at 22 samples per
  // millisecond the 10 ms post shift becomes 220, and the clamped pre shift becomes 22 * 255 - 1 =
  // 5609.
  p.setSampleRate(22050);
  EXPECT_EQ(p.PreRight.Length, 22 * ShiftCapacityMs - 1);
  EXPECT_EQ(p.PostLeft.Length, 220);
  EXPECT_LE(p.PostLeft.Length, p.PostLeft.Samples.Capacity);
  p.Signal = RackSignals::Sine;
  p.Run(4096);  // runs over the resized lines
  EXPECT_TRUE(std::all_of(p.Left.begin(), p.Left.end(), [](float x) { return std::isfinite(x); }));
}

TEST(RackSilence, ChainStopsAfterFiveHundredSilentBlocksAndResumesWithAVoice) {
  TRackPlugin p;
  p.SetFx(Fx::On, 1);
  p.SetFx(Fx::PostShift, -100);  // the running chain delays the left channel by 440 samples
  p.Run(1);                      // applies the program
  const int first = p.Blocks;
  // Blocks rendered by Run count as silent too, so they are subtracted. The total ends one block
  // short of the limit, the last point at which the chain must still be running.
  p.RenderBlocks(static_cast<int>(SilentBlockLimit) - 1 - first);
  EXPECT_EQ(p.SilentBlocks, SilentBlockLimit - 1);

  // Still running: an impulse that is no voice's comes out delayed.
  long start = p.Frame;
  // The lambda holds start by reference, so giving start a new value later moves the impulse. The
  // value must be in place before the next block is rendered.
  p.Signal = [&start](long frame, int) { return frame == start ? 1.0f : 0.0f; };
  std::vector<float> out = p.RenderBlocks(1);
  // Samples are interleaved: out[0] and out[1] are left and right of the first frame, out[3] is
  // right of the second. The left impulse is still inside its 440-sample line when this block
  // ends.
  EXPECT_EQ(out[0], 0.0f);
  EXPECT_EQ(out[3], 1.0f) << "right channel one sample late";
  EXPECT_EQ(p.SilentBlocks, 1u) << "the sound restarted the count";

  // Five hundred silent blocks later the mix passes unchanged.
  p.Signal = nullptr;
  // The 20 blocks beyond the limit show that the count stops there: the check below asks for
  // exactly SilentBlockLimit, where a free-running counter would have gone past it.
  p.RenderBlocks(static_cast<int>(SilentBlockLimit) + 20);
  EXPECT_EQ(p.SilentBlocks, SilentBlockLimit);
  p.Signal = [&start](long frame, int) { return frame == start ? 1.0f : 0.0f; };
  // The next block begins at this frame, so the impulse falls on its first sample. VoiceSounding
  // is still false, so sound in the mix alone does not bring the stopped chain back for this
  // block.
  start = p.Frame;
  out = p.RenderBlocks(1);
  EXPECT_EQ(out[0], 1.0f) << "a skipped chain must not delay";
  EXPECT_EQ(out[1], 1.0f);

  // A sounding voice is processed in its first block, whatever the count says.
  p.Signal = nullptr;
  p.RenderBlocks(static_cast<int>(SilentBlockLimit) + 20);
  ASSERT_EQ(p.SilentBlocks, SilentBlockLimit);
  p.Signal = [&start](long frame, int) { return frame == start ? 1.0f : 0.0f; };
  start = p.Frame;
  // RenderBlock copies this into BlockHasSound before ProcessEffects runs, which is how the chain
  // resumes within the same block.
  p.VoiceSounding = true;
  out = p.RenderBlocks(1);
  EXPECT_EQ(out[0], 0.0f) << "left goes through the 440-sample line";
  EXPECT_EQ(out[1], 0.0f) << "right goes through the one-sample line";
  EXPECT_EQ(out[3], 1.0f);
}

TEST(RackInvert, InvertSwitchesReachTheWiredChannel) {
  struct Case {
    int Fx;
    TEffectKind Kind;
    bool Left, Right;
  };
  // The rows pin the actual wiring, which does not follow the switch names throughout: 39 is
  // registered as DistInvL, yet it sets InvertRight. Both flags are compared in each case, so a
  // switch that reached both channels would fail as well.
  const Case cases[] = {
      // clang-format off
      {22, Reverb, true, false},      {23, Reverb, false, true},     {39, Distortion, false, true},
      {40, Distortion, true, false},  {78, Phaser, true, false},     {79, Phaser, false, true},
      {106, Delay, true, false},      {105, Delay, false, true},     {128, Chorus, false, true},
      {129, Chorus, true, false},     {198, XFilter, true, false},   {197, XFilter, false, true},
      {209, Eq, false, true},         {210, Eq, true, false},
      // clang-format on
  };
  for (const Case& c : cases) {
    TRackPlugin p;
    p.Run(64);
    p.SetFx(c.Fx, 1);
    EXPECT_EQ(p.EffectOf(c.Kind).InvertLeft, c.Left) << c.Fx;
    EXPECT_EQ(p.EffectOf(c.Kind).InvertRight, c.Right) << c.Fx;
  }
}

TEST(RackInvert, DistortionLeftSwitchInvertsTheRightWetOutput) {
  auto run = [](bool invert) {
    TRackPlugin p;
    p.Signal = RackSignals::Sine;
    p.SetFx(Fx::On, 1);
    p.SetFx(Fx::DistOn, 1);
    // Any dry signal left in the mix would keep its sign, and the right output would no longer be
    // the exact negative of the plain run.
    p.SetFx(38, 200);  // all wet
    p.SetFx(39, invert ? 1.0f : 0.0f);
    p.Run(1024);
    return std::make_pair(p.Left, p.Right);
  };
  const auto [plainL, plainR] = run(false);
  const auto [invL, invR] = run(true);
  EXPECT_EQ(invL, plainL);
  // Guards the loop below, which silence would pass, since zero equals its own negative.
  ASSERT_GT(*std::max_element(plainR.begin(), plainR.end()), 0.01f);
  for (size_t i = 100; i < 1024; i += 97) EXPECT_FLOAT_EQ(invR[i], -plainR[i]) << i;
}

namespace {

// The FX LFO of a slot as the rack steps it: once per engine block.
struct ReferenceLfo {
  TDSPOscillator Lfo;
  ReferenceLfo() {
    Lfo.SetRateInfo(LfoRateInfo);
    Lfo.SetWaveform(Waveforms::Cosine);
    Lfo.SetFrequency(NoteToFrequency(-36) * 10.0f);
    Lfo.SetAmplitude(1.0f);
  }
  // Advances first and reads afterwards, so the first call yields the value for the first rendered
  // block. One call too many or too few would put every later comparison out of step.
  float Step() {
    Lfo.Process();
    return Lfo.Output;
  }
};

// The unmodulated value of an amplitude parameter.
float Base(TRackPlugin& p, int fx) { return GainTaper(p.FxValue(fx) * 0.001f); }

// Source 1 is the first FX LFO. The destination counts in the plug-in's ModDestinations list, not
// in FX indices. Amount 1000 is full depth, giving base * (1 + LFO); a test that wants another
// amount has to set it after this call.
void RouteSlotOne(TRackPlugin& p, int destination) {
  p.SetFx(Fx::On, 1);
  p.SetFx(Fx::ModOn, 1);
  p.SetFx(Fx::MSrc1, 1);
  p.SetFx(Fx::MDst1, static_cast<float>(destination));
  p.SetFx(Fx::MAmt1, 1000);
}

}  // namespace

TEST(RackModulation, RoutedTargetFollowsBaseTimesOnePlusTheLfo) {
  TRackPlugin p;
  p.Signal = RackSignals::Sine;
  RouteSlotOne(p, 1);  // "RvbGain"
  std::vector<float> gains;
  // AfterBlock fires once ProcessEffects is done, so each entry is the gain that block was left
  // with.
  p.AfterBlock = [&gains](TRackPlugin& r) { gains.push_back(r.ReverbFx().Gain); };
  p.Run(44 * 300);
  ReferenceLfo ref;
  ASSERT_GE(gains.size(), 300u);
  float lo = 2, hi = 0;
  for (float g : gains) {
    // The macro evaluates its arguments once, so each recorded gain advances the reference by
    // exactly one step.
    EXPECT_NEAR(g, Base(p, Fx::RvbGain) * (1.0f + ref.Step()), 1e-5f);
    lo = std::min(lo, g);
    hi = std::max(hi, g);
  }
  EXPECT_GT(hi - lo, 0.5f) << "300 ms of a 1 Hz LFO must move the gain";
}

TEST(RackModulation, SwitchingModulationOffRestoresEveryRoutedTarget) {
  TRackPlugin p;
  p.Signal = RackSignals::Sine;
  RouteSlotOne(p, 1);
  p.SetFx(Fx::MSrc2, 1);
  p.SetFx(Fx::MDst2, 2);  // "RvbDry"
  p.Run(44 * 100);
  // Without a gain that has visibly moved, the restore checks below would hold trivially.
  ASSERT_GT(std::fabs(p.ReverbFx().Gain - Base(p, Fx::RvbGain)), 1e-3f);
  p.SetFx(Fx::ModOn, 0);
  p.Run(44);
  // Exact equality is intended: the unmodulated value is written again, not approached by undoing
  // the last modulation.
  EXPECT_EQ(p.ReverbFx().Gain, Base(p, Fx::RvbGain));
  EXPECT_EQ(p.ReverbFx().DryGain, Base(p, Fx::RvbDry));
}

TEST(RackModulation, ChangingTheDestinationRestoresTheOldOneAtOnce) {
  TRackPlugin p;
  p.Signal = RackSignals::Sine;
  RouteSlotOne(p, 1);
  p.Run(44 * 100);
  ASSERT_GT(std::fabs(p.ReverbFx().Gain - Base(p, Fx::RvbGain)), 1e-3f);
  p.SetFx(Fx::MDst1, 2);
  // Checked before another block runs, so the release has to happen while the parameter change is
  // handled. The check after the next Run then shows that the old target is no longer written.
  EXPECT_EQ(p.ReverbFx().Gain, Base(p, Fx::RvbGain));
  p.Run(44 * 10);
  EXPECT_GT(std::fabs(p.ReverbFx().DryGain - Base(p, Fx::RvbDry)), 1e-3f);
  EXPECT_EQ(p.ReverbFx().Gain, Base(p, Fx::RvbGain));
}

TEST(RackModulation, SlotsWithoutAUsableSourceOrDestination) {
  TRackPlugin p;
  p.Signal = RackSignals::Sine;
  RouteSlotOne(p, 1);
  p.Run(44 * 100);
  // A source past the LFOs adds nothing but still sets its target: back to base.
  p.SetFx(Fx::MSrc1, 9);
  p.Run(44);
  EXPECT_EQ(p.ReverbFx().Gain, Base(p, Fx::RvbGain));
  // A destination past the list routes nothing and lets the old target go.
  p.SetFx(Fx::MSrc1, 1);
  p.Run(44 * 50);
  ASSERT_NE(p.ReverbFx().Gain, Base(p, Fx::RvbGain));
  // The range goes up to 256, while the destination list ends at 133.
  p.SetFx(Fx::MDst1, 200);
  EXPECT_EQ(p.ReverbFx().Gain, Base(p, Fx::RvbGain));
  p.Run(44 * 50);
  EXPECT_EQ(p.ReverbFx().Gain, Base(p, Fx::RvbGain));
  // Switching the source off releases the target too.
  p.SetFx(Fx::MDst1, 1);
  p.Run(44 * 50);
  ASSERT_NE(p.ReverbFx().Gain, Base(p, Fx::RvbGain));
  p.SetFx(Fx::MSrc1, 0);
  EXPECT_EQ(p.ReverbFx().Gain, Base(p, Fx::RvbGain));
}

TEST(RackModulation, LfosModulateEachOther) {
  TRackPlugin p;
  p.Signal = RackSignals::Sine;
  RouteSlotOne(p, 131);  // "LFO5Amp"
  p.Run(44 * 200);
  // FxLfoAt counts from 0, so LFO 5 is index 4 and its amplitude parameter is Lfo1Amp + 4 = 234.
  // LFO 1, the source, has to keep its own amplitude exactly.
  EXPECT_GT(std::fabs(p.FxLfoAt(4).GetAmplitude() - Base(p, Fx::Lfo1Amp + 4)), 1e-3f);
  EXPECT_EQ(p.FxLfoAt(0).GetAmplitude(), Base(p, Fx::Lfo1Amp));
}

TEST(RackModulation, AnLfoModulatingItsOwnAmplitudeStaysFinite) {
  // Loop gains above 1, the LFO's amplitude fed back through its own output.
  for (float amount : {1502.0f, -1502.0f, 1100.0f}) {
    TRackPlugin p;
    p.Signal = RackSignals::Sine;
    RouteSlotOne(p, 123);  // "LFO1Amp"
    p.SetFx(Fx::MAmt1, amount);
    p.SetFx(Fx::MSrc2, 1);
    // The second slot sends the same LFO to the reverb's pan, and the reverb is switched on, so a
    // runaway amplitude would also show up in the rendered output.
    p.SetFx(Fx::MDst2, 4);  // "RvbPan"
    p.SetFx(Fx::RvbOn, 1);
    p.Run(44 * 500);
    const float amp = p.FxLfoAt(0).GetAmplitude();
    EXPECT_TRUE(std::isfinite(amp)) << amount;
    // (The oscillator hands its amplitude back within a few parts per million.)
    EXPECT_LE(std::fabs(amp), GainTaper(1.502f) * 1.00001f) << amount << ": no further than the parameter reaches";
    EXPECT_TRUE(std::isfinite(p.ReverbFx().Pan)) << amount;
    EXPECT_TRUE(std::all_of(p.Left.begin(), p.Left.end(), [](float x) { return std::isfinite(x); })) << amount;
    EXPECT_TRUE(std::all_of(p.Right.begin(), p.Right.end(), [](float x) { return std::isfinite(x); })) << amount;
  }
}

TEST(RackLinking, LinkedRightChannelFollowsTheLeft) {
  struct Case {
    int Mode, Left, Right;
    float LeftRaw, RightRaw;
    std::function<float(TRackPlugin&)> RightValue;
    float Linked, Own;  // the right channel's value when linked, and on its own
  };
  // Left and right values differ in each row, so the result tells which one the right channel
  // took. The Eq row works in 68 raw steps per unit: 340 becomes 5 and -68 becomes -1.
  const Case cases[] = {
      {Fx::DistChnMode, Fx::DistDrvL, Fx::DistDrvR, 500, 100,
       [](TRackPlugin& p) { return p.DistortionFx().GetDriveRight(); }, 0.5f, 0.1f},
      {Fx::PhsChnMode, Fx::PhsStrL, Fx::PhsStrR, 10, 4,
       [](TRackPlugin& p) { return static_cast<float>(p.PhaserFx().GetStagesRight()); }, 10, 4},
      {Fx::EqChnMode, Fx::EqLow, Fx::EqRLow, 340, -68, [](TRackPlugin& p) { return p.EqFx().EqRight().LowGain; }, 5,
       -1},
  };
  for (const Case& c : cases) {
    TRackPlugin p;
    p.Run(64);
    p.SetFx(c.Left, c.LeftRaw);
    p.SetFx(c.Right, c.RightRaw);
    EXPECT_NEAR(c.RightValue(p), c.Own, 1e-4f) << c.Left;
    p.SetFx(c.Mode, 1);
    // Modulatable targets follow at once; switches and ints when they or their partner change.
    p.SetFx(c.Left, c.LeftRaw);
    EXPECT_NEAR(c.RightValue(p), c.Linked, 1e-4f) << c.Left;
    p.SetFx(c.Right, c.RightRaw + 1);
    EXPECT_NEAR(c.RightValue(p), c.Linked, 1e-4f) << c.Left << " right change must not be heard";
    p.SetFx(c.Mode, 0);
    // Undoes the + 1 from above and lets the stage count, too, pick up its own value again now
    // that the link is gone.
    p.SetFx(c.Right, c.RightRaw);
    EXPECT_NEAR(c.RightValue(p), c.Own, 1e-4f) << c.Left;
  }
}

TEST(RackLinking, ModeChangeReappliesTheModulatableTargets) {
  TRackPlugin p;
  p.Run(64);
  p.SetFx(Fx::DistDrvL, 500);
  p.SetFx(Fx::DistDrvR, 100);
  // Nothing is sent after the switch here, unlike in the test above: drive is a modulatable
  // target, so the mode change alone must update it.
  p.SetFx(Fx::DistChnMode, 1);
  EXPECT_NEAR(p.DistortionFx().GetDriveRight(), 0.5f, 1e-6f);
  p.SetFx(Fx::DistChnMode, 0);
  EXPECT_NEAR(p.DistortionFx().GetDriveRight(), 0.1f, 1e-6f);
}

TEST(RackLinking, ModulatedLeftChannelMovesTheLinkedRight) {
  TRackPlugin p;
  p.Signal = RackSignals::Sine;
  p.SetFx(Fx::DistChnMode, 1);
  RouteSlotOne(p, 16);  // "DstPre" of the left drive
  p.Run(44 * 200);
  EXPECT_NE(p.DistortionFx().GetDriveLeft(), 0.2f);
  // The right channel has no route of its own, so it can only match exactly if the modulated left
  // value is passed on to it.
  EXPECT_EQ(p.DistortionFx().GetDriveRight(), p.DistortionFx().GetDriveLeft());
}

TEST(RackDisplay, RackOwnTexts) {
  struct Case {
    int Fx;
    float Raw;
    const char* Text;
  };
  // Several rows sit just past a list's end: source 7 follows the sixth LFO and destination 134
  // follows LFO6Amp, and both show "---". Frequencies are entered as note numbers, 57 being the A
  // at 220 Hz.
  const Case cases[] = {
      // clang-format off
      {Fx::MSrc1, 0, "---"},   {Fx::MSrc1, 3, "FXLFO3"}, {Fx::MSrc1, 7, "---"},          {Fx::MDst1, 0, "---"},
      {Fx::MDst1, 1, "RvbGain"}, {Fx::MDst1, 17, "DstPre"}, {Fx::MDst1, 133, "LFO6Amp"}, {Fx::MDst1, 134, "---"},
      {68, 0, "No Clip"},      {68, 2, "Post"},          {68, 3, "No Clip"},                 {71, 0, "Linear"},
      {71, 1, "Linear"},             {Fx::DistChnMode, 1, "Left"}, {Fx::EqChnMode, 0, "LeftRight"},
      {Fx::PhsChnMode, 2, "LeftRight"}, {Fx::DlyIdx, 0, "0"},     {Fx::On, 1, "On"},           {Fx::PreShift, 100, "0.04"},
      {Fx::RvbMode, 1, "Big2"}, {65, 1, "OldValves"},    {202, 1, "Default"},         {25, 1, "BW HP"},
      {Fx::Lfo1Amp, 500, "0.032"}, {92, 57, "220.00 Hz"}, {236, Waveforms::Cosine, "Cosine"},
      // clang-format on
  };
  TRackPlugin p;
  for (const Case& c : cases) {
    p.SetFx(c.Fx, c.Raw);
    EXPECT_EQ(p.FxDisplay(c.Fx), c.Text) << c.Fx << " " << c.Raw;
  }
  std::string text;
  p.GetParamDisplay(0, 500, text, 0);  // no controller maps there
  EXPECT_EQ(text, "---");
}

TEST(RackRefusals, BadHostInputLosesNothing) {
  TRackPlugin p;
  p.Signal = RackSignals::Sine;
  p.SetFx(Fx::On, 1);
  p.SetFx(Fx::RvbOn, 1);
  p.Run(441);
  // One past the last parameter, then one below the first: both must be ignored.
  p.Effect.setParameter(&p.Effect, TRackPlugin::Params, 0.5f);
  p.Effect.setParameter(&p.Effect, -1, 0.5f);
  p.Effect.setParameter(&p.Effect, TRackPlugin::FirstFx + Fx::RvbGain, std::nanf(""));
  p.Effect.setParameter(&p.Effect, TRackPlugin::FirstFx + Fx::RvbIdx, std::nanf(""));
  p.Run(4410);
  // A value that is not a number is taken as the range's minimum.
  EXPECT_EQ(p.SlotKind(0), Reverb);
  std::vector<TEffectKind> kinds = Order(p);
  // Sorting removes the order and leaves the set, so the comparison proves that the bad position
  // neither lost nor doubled an effect. The expected list is therefore written in the
  // enumeration's order.
  std::sort(kinds.begin(), kinds.end());
  EXPECT_EQ(kinds, (std::vector<TEffectKind>{Reverb, Distortion, Chorus, XFilter, Delay, Phaser, Eq}));
  EXPECT_FLOAT_EQ(p.ReverbFx().Gain, -TDSPStereoEffect::GainLimit);
  EXPECT_TRUE(std::all_of(p.Left.begin(), p.Left.end(), [](float x) { return std::isfinite(x); }));
}
