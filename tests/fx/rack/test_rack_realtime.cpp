// Hosts send automation on the audio thread, between or inside processing
// calls. Every FX parameter, moved over its whole range while all seven
// effects run, must leave the heap alone: no line may be allocated or freed
// because a size, mode, pre-delay, length or stage count moved.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "RackFixture.h"
#include "dsp/osc/DSPOscillator.h"
#include "dsp/osc/DSPWaveforms.h"
#include "fx/rack/RivuvIdarGFXSynthParams.h"
#include "fx/shaper/DSPShaperMulti.h"
#include "support/CountingAllocator.h"

using namespace FxRack;

namespace {

constexpr int RackOn = 0;
constexpr int EffectOn[] = {12, 35, 74, 99, 124, 153, 205};

// Evenly spaced raw values from min to max, both ends included.
std::vector<float> Sweep(const TParamRow& row, int steps) {
  std::vector<float> v;
  for (int s = 0; s <= steps; ++s) v.push_back(row.Min + (row.Max - row.Min) * static_cast<float>(s) / steps);
  return v;
}

struct TAllocationFinding {
  int Fx;
  float Value;
  int Count;
};

class RackRealTime : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    p = std::make_unique<TRackPlugin>(GetParam());
    p->Signal = RackSignals::Sine;
    p->VoiceSounding = true;
    p->Changed.reserve(1 << 20);
    p->SetFx(RackOn, 1);
    for (int fx : EffectOn) p->SetFx(fx, 1);
    p->Run(4096);  // the first processing call applies the program
  }

  // Sets fx to value as a host does and renders an engine block; answers the
  // allocations made by both.
  int SetAndRender(int fx, float value) {
    return TestSupport::AllocationsDuring([&] {
      p->SetFx(fx, value);
      p->RenderBlock();
    });
  }

  std::unique_ptr<TRackPlugin> p;
};

std::string Describe(const std::vector<TAllocationFinding>& found) {
  std::string s;
  for (const auto& f : found)
    s += "fx " + std::to_string(f.Fx) + " (" + Param(f.Fx).Name + ") = " + std::to_string(f.Value) + ": " +
         std::to_string(f.Count) + " allocations\n";
  return s;
}

}  // namespace

TEST_P(RackRealTime, EveryParameterSweptOverItsRangeAllocatesNothing) {
  std::vector<TAllocationFinding> found;
  for (int fx = 0; fx < ParamCount; ++fx) {
    const TParamRow& row = Param(fx);
    if (fx == RackOn) continue;  // the sweep runs with the rack on; it is swept at the end
    bool isOnSwitch = false;
    for (int on : EffectOn) isOnSwitch = isOnSwitch || fx == on;
    std::vector<float> values = Sweep(row, 16);
    // Back down, so lengths shrink and grow again, then home to the default.
    for (int s = 15; s >= 0; s -= 3) values.push_back(values[s]);
    values.push_back(static_cast<float>(row.Default));
    if (isOnSwitch) values.push_back(1);
    for (float v : values)
      if (const int n = SetAndRender(fx, v)) found.push_back({fx, v, n});
  }
  for (float v : {0.0f, 1.0f})
    if (const int n = SetAndRender(RackOn, v)) found.push_back({RackOn, v, n});
  EXPECT_TRUE(found.empty()) << Describe(found);
}

// The settings that size lines, combined: every reverb mode at the extremes
// of size and pre-delay, the phaser's stage counts against its shift, the
// delay and chorus lengths in both units at every tempo the host may send.
TEST_P(RackRealTime, LineSizingCombinationsAllocateNothing) {
  constexpr int RvbDly = 15, RvbMode = 17, RvbSize = 18;
  constexpr int PhsStgL = 94, PhsStgR = 95, PhsShift = 96;
  constexpr int DlyUnit = 100, DlyL = 103, DlyR = 104, ChrsUnit = 130, ChrsLenL = 131, ChrsLenR = 132;
  std::vector<TAllocationFinding> found;
  auto check = [&](int fx, float v) {
    if (const int n = SetAndRender(fx, v)) found.push_back({fx, v, n});
  };
  for (float size : {0.0f, 1270.0f, 10.0f, 1270.0f})
    for (int mode = 0; mode <= 7; ++mode)
      for (float dly : {0.0f, 1270.0f}) {
        check(RvbSize, size);
        check(RvbMode, static_cast<float>(mode));
        check(RvbDly, dly);
      }
  for (float shift : {-2550.0f, 0.0f, 2550.0f})
    for (float stages : {0.0f, 64.0f, 1.0f, 33.0f}) {
      check(PhsShift, shift);
      check(PhsStgL, stages);
      check(PhsStgR, 64 - stages);
    }
  for (float unit : {0.0f, 1.0f})
    for (float len : {1.0f, 2048.0f, 1024.0f}) {
      check(DlyUnit, unit);
      check(ChrsUnit, unit);
      check(DlyL, len);
      check(DlyR, 2049 - len);
      check(ChrsLenL, std::min(len, 1024.0f));
      check(ChrsLenR, std::min(2049 - len, 1024.0f));
    }
  EXPECT_TRUE(found.empty()) << Describe(found);
}

// Every filter of the effects and of the filter effect's stages stepped
// through each stored type, those past the list included, and back; a free
// counts as an allocation here.
TEST_P(RackRealTime, EveryFilterTypeAllocatesNothing) {
  std::vector<TAllocationFinding> found;
  int typeParams = 0;
  for (int fx = 0; fx < ParamCount; ++fx) {
    const TParamRow& row = Param(fx);
    if (row.Kind != DisplayKinds::FilterType) continue;
    ++typeParams;
    std::vector<float> values;
    for (int t = static_cast<int>(row.Min); t <= static_cast<int>(row.Max); ++t)
      values.push_back(static_cast<float>(t));
    for (int t = static_cast<int>(row.Max) - 1; t >= static_cast<int>(row.Min); --t)
      values.push_back(static_cast<float>(t));
    values.push_back(static_cast<float>(row.Default));
    for (float v : values)
      if (const int n = SetAndRender(fx, v) + TestSupport::CountedFrees()) found.push_back({fx, v, n});
  }
  EXPECT_GT(typeParams, 0);
  EXPECT_TRUE(found.empty()) << Describe(found);
}

namespace {

// A waveform change builds a new oscillator of another class; it must come
// out of the oscillator's own storage and keep the buffers it had.
struct TWaveformSwitchFinding {
  std::string Unit;
  int Index;
  TestSupport::THeapTraffic Traffic;
};

std::string Describe(const std::vector<TWaveformSwitchFinding>& found) {
  std::string s;
  for (const auto& f : found)
    s += f.Unit + " to waveform " + std::to_string(f.Index) + ": " + std::to_string(f.Traffic.Allocations) +
         " allocations, " + std::to_string(f.Traffic.Frees) + " frees\n";
  return s;
}

// Every index up the list and back down, so each class replaces and is
// replaced by its neighbours on both sides and the fallback range is crossed.
std::vector<int> WaveformWalk() {
  std::vector<int> walk;
  for (int i = 0; i <= Waveforms::MaxIndex; ++i) walk.push_back(i);
  for (int i = Waveforms::MaxIndex; i >= 0; i -= 3) walk.push_back(i);
  return walk;
}

}  // namespace

TEST_P(RackRealTime, LfoWaveformSwitchesWhileRenderingTouchNoHeap) {
  std::vector<TWaveformSwitchFinding> found;
  int swept = 0;
  for (int fx = 0; fx < ParamCount; ++fx) {
    if (Param(fx).Kind != DisplayKinds::Waveform) continue;
    ++swept;
    for (int index : WaveformWalk()) {
      const auto traffic = TestSupport::HeapTrafficDuring([&] {
        p->SetFx(fx, static_cast<float>(index));
        p->RenderBlock();
      });
      if (traffic.Allocations || traffic.Frees) found.push_back({"fx " + std::to_string(fx), index, traffic});
    }
  }
  EXPECT_GT(swept, 0);
  EXPECT_TRUE(found.empty()) << Describe(found);
}

// The voice's units: the tone oscillator renders chunks into its buffers at
// the engine rate, an LFO steps sample by sample at the LFO rate without
// buffers.
TEST_P(RackRealTime, VoiceOscillatorWaveformSwitchesTouchNoHeap) {
  TSampleRateInfo rate(GetParam(), GetParam() / 1000);
  TDSPOscillator tone;
  tone.SetUseBuffers(true);
  tone.SetRateInfo(rate);
  tone.SetAmplitude(0.5f);
  tone.SetPitch(57);
  TDSPOscillator lfo;
  lfo.SetRateInfo(LfoRateInfo);
  lfo.SetPitch(-36);
  std::vector<TWaveformSwitchFinding> found;
  double heard = 0;
  for (int index : WaveformWalk()) {
    const auto traffic = TestSupport::HeapTrafficDuring([&] {
      tone.SetWaveform(static_cast<float>(index));
      tone.ProcessChunk(tone.OutputBuffer);
      tone.ProcessBlock();
    });
    if (traffic.Allocations || traffic.Frees) found.push_back({"tone", index, traffic});
    heard += std::fabs(tone.OutputBuffer[1]);
    const auto lfoTraffic = TestSupport::HeapTrafficDuring([&] {
      lfo.SetWaveform(static_cast<float>(index));
      for (int i = 0; i < LfoRateInfo.ChunkSize; ++i) lfo.Process();
    });
    if (lfoTraffic.Allocations || lfoTraffic.Frees) found.push_back({"lfo", index, lfoTraffic});
  }
  EXPECT_GT(heard, 0);
  EXPECT_TRUE(found.empty()) << Describe(found);
}

// A voice's two shapers stepped through every shape index while shaping
// chunks: each class replaces and is replaced by its neighbours, the indices
// without a class and the hidden test shape are crossed on the way up and
// down, and a fractional setting rounds onto a neighbour.
TEST_P(RackRealTime, VoiceShaperSwitchesWhileShapingTouchNoHeap) {
  TSampleRateInfo rate(GetParam(), GetParam() / 1000);
  TDSPMultiShaper1 shapers[2];
  const char* names[2] = {"left shaper", "right shaper"};
  for (TDSPMultiShaper1& s : shapers) s.SetRateInfo(rate);
  shapers[0].SetShapeAmount(0.3f);
  shapers[1].SetShapeAmount(0.8f);
  std::vector<float> settings;
  for (int i = 0; i <= TDSPShaper::MaxShapeIndex; ++i) settings.push_back(static_cast<float>(i));
  for (int i = TDSPShaper::MaxShapeIndex; i >= 0; i -= 3) settings.push_back(static_cast<float>(i) + 0.4f);
  std::vector<float> chunk(rate.ChunkSize);
  std::vector<std::string> found;
  double changed = 0;
  for (float setting : settings)
    for (int side = 0; side < 2; ++side) {
      for (int i = 0; i < rate.ChunkSize; ++i) chunk[i] = 0.9f * std::sin(0.05f * static_cast<float>(i) + setting);
      const std::vector<float> in = chunk;
      const auto traffic = TestSupport::HeapTrafficDuring([&] {
        shapers[side].SetShapeType(setting);
        shapers[side].ProcessChunk(chunk.data());
      });
      if (traffic.Allocations || traffic.Frees)
        found.push_back(std::string(names[side]) + " to shape " + std::to_string(setting) + ": " +
                        std::to_string(traffic.Allocations) + " allocations, " + std::to_string(traffic.Frees) +
                        " frees");
      for (int i = 0; i < rate.ChunkSize; ++i) changed += std::fabs(chunk[i] - in[i]);
    }
  EXPECT_GT(changed, 0);  // the shapes were applied, not bypassed
  std::string report;
  for (const std::string& f : found) report += f + "\n";
  EXPECT_TRUE(found.empty()) << report;
}

INSTANTIATE_TEST_SUITE_P(Rates, RackRealTime, ::testing::Values(44100, 192000));
