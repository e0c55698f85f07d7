// Every effect at the defaults of its rack parameters and at extreme settings:
// impulses and noise bursts stay finite, the effects with feedback decay, and
// Mix 0 passes the dry signal scaled by DryGain.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dsp/DSPMath.h"
#include "dsp/filter/FilterTypes.h"
#include "fx/effects/DSPReverbX.h"
#include "fx/effects/DSPXChorus.h"
#include "fx/effects/DSPXDelay.h"
#include "fx/effects/DSPXDistortion.h"
#include "fx/effects/DSPXEq.h"
#include "fx/effects/DSPXPhaser.h"
#include "fx/effects/DSPXXFilter.h"
#include "support/CountingAllocator.h"
#include "support/EffectSettings.h"

namespace {

using namespace TestSupport;

using Maker = std::function<std::unique_ptr<TDSPStereoEffect>(TSampleRateInfo&)>;

// One row of the table behind the four parameterised tests below. The two delays are read only by
// the Mix 0 test, Decays and Seconds only by CheckRun. Name becomes part of the test name and is
// also the key by which EffectNoise picks its rack, so renaming one of the Defaults rows breaks
// that test.
struct SignalCase {
  std::string Name;
  Maker Make;
  int DelayLeft;  // samples by which the dry path is delayed
  int DelayRight;
  // When true, the last eighth of the run must have less than half the RMS of the loudest of the
  // first four eighths. When false, only finite output and the peak limits are checked.
  bool Decays;
  // Rounded down to whole chunks: 0.5 s is 22050 samples, of which 501 chunks of 44, or 22044
  // samples, are run.
  float Seconds;  // length of each run
};

// GoogleTest prints a parameter through this operator; without it a failure would show the raw
// bytes of the struct.
std::ostream& operator<<(std::ostream& os, const SignalCase& c) { return os << c.Name; }

// An effect at its rack defaults, then changed by tweak.
template <typename T>
Maker Make(std::function<void(T&)> tweak = nullptr) {
  // The lambda keeps its own copy of tweak, so it stays valid after Make has returned and can
  // build a separate effect for each test.
  return [tweak](TSampleRateInfo& info) -> std::unique_ptr<TDSPStereoEffect> {
    auto fx = AtRackDefaults<T>(info);
    // An empty std::function tests false, which leaves the defaults alone; calling it would throw.
    if (tweak) tweak(*fx);
    return fx;
  };
}

std::vector<SignalCase> Cases() {
  return {
      {"ReverbDefaults", Make<TDSPReverbX>(), 0, 0, true, 4},
      {"ReverbLargestSlowestUndamped", Make<TDSPReverbX>([](TDSPReverbX& r) {
         r.SetMode(1);
         r.SetSize(127);
         r.SetTime(127);
         r.SetDamp(127);
         r.SetPreDelay(127);
         r.SetPreDelayFeedback(1);
         // clang-format off
       }), 0, 0, false, 3},
      // clang-format on
      {"ReverbShortestWithFilters", Make<TDSPReverbX>([](TDSPReverbX& r) {
         r.SetMode(6);
         r.SetSize(1);
         r.SetTime(0);
         r.SetPreDelay(0);
         FilterSettings(r.Filter1(), FilterTypes::Lp24, 2000, 0.9f);
         FilterSettings(r.Filter2(), FilterTypes::RbjLp, 8000, 0.7f);
         r.SetFilter1On(true);
         r.SetFilter2On(true);
         // clang-format off
       }), 0, 0, true, 1},
      // clang-format on
      {"DistortionDefaults", Make<TDSPXDistortion>(), 0, 0, false, 0.5f},
      {"DistortionLogisticClipFiltered", Make<TDSPXDistortion>([](TDSPXDistortion& d) {
         d.SetDriveLeft(1);
         d.SetDriveRight(1);
         d.SetCurveLeft(17);
         d.SetCurveRight(16);
         d.SetInputInvert(true);
         d.SetClipMode(2);
         d.SetClipThreshold(0.001f);
         d.SetClipLevel(-32);
         d.SetSurround(1);
         for (auto s :
              {TDSPXDistortion::Left1, TDSPXDistortion::Left2, TDSPXDistortion::Right1, TDSPXDistortion::Right2}) {
           // The type number is SvfLp plus the number of the slot, so slots with different numbers
           // run different filter types.
           FilterSettings(d.Filter(s), FilterTypes::SvfLp + static_cast<int>(s), 1000, 0.999f, 0.999f);
           d.SetFilterOn(s, true);
         }
         // clang-format off
       }), 0, 0, false, 0.5f},
      // clang-format on
      {"DistortionPreFilteredClipBeforeCurve", Make<TDSPXDistortion>([](TDSPXDistortion& d) {
         d.SetDriveLeft(1);
         d.SetDriveRight(0);
         d.SetCurveLeft(13);
         d.SetCurveRight(8);
         d.SetPreFilter(true);
         d.SetClipMode(1);
         // clang-format off
       }), 0, 0, false, 0.5f},
      // clang-format on
      {"ChorusDefaults", Make<TDSPXChorus>(), 0, 0, true, 1},
      {"ChorusStrongFeedback", Make<TDSPXChorus>([](TDSPXChorus& c) {
         c.SetFeedbackLeft(0.99f);
         c.SetFeedbackRight(-0.99f);
         c.SetLengthLeft(20);
         c.SetLengthRight(20);
         // clang-format off
       }), 0, 0, true, 4},
      // clang-format on
      {"ChorusWidestModulation", Make<TDSPXChorus>([](TDSPXChorus& c) {
         for (int k = 0; k < TDSPXChorus::LfoCount; ++k)
           LfoSettings(c.Lfo(static_cast<TDSPXChorus::LfoSlot>(k)), 60, 32, static_cast<float>(k * 20));
         c.SetLengthInTicks(true);
         c.SetTempo(20);
         c.SetLengthLeft(1024);
         c.SetSizeLeft(512);
         c.SetFeedbackLeft(1);
         c.SetFeedbackRight(1);
         c.SetLeftToRight(1);
         c.SetRightToLeft(-1);
         // clang-format off
       }), 0, 0, false, 2},
      // clang-format on
      {"DelayDefaults", Make<TDSPXDelay>(), 0, 0, true, 4},
      {"DelayNearUnityFeedback", Make<TDSPXDelay>([](TDSPXDelay& d) {
         d.SetLengthInTicks(false);
         d.SetLengthLeft(10);
         d.SetLengthRight(13);
         d.SetFeedbackLeft(0.995f);
         // A loop gain of 0.995 alone takes 139 passes to fall below half (0.995^139 is about
         // 0.498). Longer lines or a shorter run give fewer passes and could fail the decay check.
         d.SetFeedbackRight(-0.995f);
         // clang-format off
       }), 0, 0, true, 4},
      // clang-format on
      // The low-pass peaks slightly above 1, so the feedback stays clear of 1.
      {"DelayStrongFeedbackFiltered", Make<TDSPXDelay>([](TDSPXDelay& d) {
         d.SetLengthInTicks(false);
         d.SetLengthLeft(10);
         d.SetLengthRight(13);
         d.SetFeedbackLeft(0.95f);
         d.SetFeedbackRight(0.95f);
         FilterSettings(d.LeftFilter(), FilterTypes::OnePole, 8000);
         d.SetLeftFilterOn(true);
         d.SetRightFilterOn(true);
         // clang-format off
       }), 0, 0, true, 4},
      // clang-format on
      {"DelayLoopGainAboveOne", Make<TDSPXDelay>([](TDSPXDelay& d) {
         d.SetLengthInTicks(false);
         d.SetLengthLeft(1);
         d.SetLengthRight(1);
         d.SetFeedbackLeft(1);
         d.SetFeedbackRight(-1);
         d.SetLeftToRight(1);
         // Own feedback of 1 and -1 with both cross feeds at 1 forms a loop matrix with
         // eigenvalues of about +-1.41. The gains alone would let the signal grow, so the peak
         // limit in CheckRun is what this row is about.
         d.SetRightToLeft(1);
         // clang-format off
       }), 0, 0, false, 1},
      // clang-format on
      {"PhaserDefaults", Make<TDSPXPhaser>(), 1, 1, true, 2},
      {"PhaserDeepFeedback", Make<TDSPXPhaser>([](TDSPXPhaser& p) {
         p.SetFeedbackLeft(0.99f);
         p.SetFeedbackRight(-0.99f);
         // With both cross feeds at 0 each channel decays by its own feedback of 0.99 alone.
         p.SetLeftToRight(0);
         p.SetRightToLeft(0);
         p.SetStagesLeft(64);
         p.SetStagesRight(2);
         // A positive shift delays the right dry path: 44 * 254.5 = 11198 samples, the DelayRight
         // of this row. Change both together.
         p.SetShift(254.5f);
         // clang-format off
       }), 1, 11198, true, 3},
      // clang-format on
      {"PhaserAllAtLimits", Make<TDSPXPhaser>([](TDSPXPhaser& p) {
         p.SetPhaseLeft(0);
         p.SetDepthLeft(1);
         p.SetPhaseRight(1);
         p.SetDepthRight(0);
         p.SetFeedbackLeft(1);
         p.SetFeedbackRight(1);
         p.SetLeftToRight(1);
         p.SetRightToLeft(1);
         LfoSettings(p.LfoLeft(), 60, 32);
         LfoSettings(p.LfoRight(), -128, -32);
         p.SetStagesLeft(64);
         // clang-format off
       }), 1, 1, false, 1},
      // clang-format on
      {"XFilterDefaults", Make<TDSPXXFilter>(), 1, 1, false, 1},
      {"XFilterFourStagesMixedTypes", Make<TDSPXXFilter>([](TDSPXXFilter& x) {
         x.SetStageCount(8);
         x.SetInterpolation(2);
         // A negative shift delays the left path instead, here by 44 * 255 - 1 = 11219 samples,
         // while the right keeps its delay of 1.
         x.SetShift(-255);
         x.SetLengthInTicks(false);
         const int types[] = {FilterTypes::SvfLp, FilterTypes::RbjLp, FilterTypes::PeakEq, FilterTypes::Rnd1};
         for (int ch = 0; ch < 2; ++ch)
           for (int j = 0; j < 4; ++j) {
             x.SetStageLength(ch, j, j == 0 ? 1 : 8096);
             FilterSettings(x.StageFilter(ch, j), types[j], 16384, 0.9f, 0.5f);
           }
         // clang-format off
       }), 44 * 255 - 1, 1, false, 1},
      // clang-format on
      {"EqDefaults", Make<TDSPXEq>(), 0, 0, false, 0.5f},
      {"EqExtremeBands", Make<TDSPXEq>([](TDSPXEq& e) {
         for (TDSP3BandEQ* eq : {&e.EqLeft(), &e.EqRight()}) {
           eq->SetLowGain(15);
           eq->SetMidGain(-15);
           eq->SetHighGain(15);
           // Above half the sample rate (22050 Hz), so the row also covers a centre that the band
           // cannot reach.
           eq->SetCenter(30000);
           eq->SetQ(0.99f);
         }
         // clang-format off
       }), 0, 0, false, 0.5f},
      // clang-format on
  };
}

// Run feeds an effect chunk by chunk, Rms measures a stretch of what came out, and CheckRun joins
// the two into the stability and decay check. The Mix 0 test calls Run directly and compares
// sample by sample.
class EffectSignals : public ::testing::TestWithParam<SignalCase> {
 protected:
  TSampleRateInfo Info{44100, 44};
  static constexpr int BurstSamples = 4410;  // 100 ms

  // Runs the effect over `total` samples whose first `inputLength` come from
  // `input` (both channels, the right one reversed in sign), silence after.
  // Returns the left and right outputs one after the other.
  std::vector<float> Run(TDSPStereoEffect& fx, const std::vector<float>& input, int total) {
    const int n = Info.ChunkSize;
    std::vector<float> out(2 * static_cast<size_t>(total), 0.0f);
    std::vector<float> l(n), r(n);
    // Only whole chunks are processed; if total were not a multiple of the chunk size, the rest of
    // the output would stay at its initial 0.
    for (int start = 0; start + n <= total; start += n) {
      for (int i = 0; i < n; ++i) {
        const size_t k = static_cast<size_t>(start + i);
        l[i] = k < input.size() ? input[k] : 0.0f;
        r[i] = -l[i];
      }
      // The effect overwrites its input buffers with the output, so they are refilled for each
      // chunk.
      fx.ProcessStereoChunk(l.data(), r.data());
      std::copy(l.begin(), l.end(), out.begin() + start);
      // The right channel starts at index total, the layout that Rms and the Mix 0 test rely on.
      std::copy(r.begin(), r.end(), out.begin() + total + start);
    }
    return out;
  }

  // Root mean square over both channels for the samples from `from` up to but not including `to`;
  // an empty range would divide by zero.
  static double Rms(const std::vector<float>& v, int total, int from, int to) {
    double s = 0;
    for (int ch = 0; ch < 2; ++ch)
      for (int i = from; i < to; ++i) s += static_cast<double>(v[ch * total + i]) * v[ch * total + i];
    return std::sqrt(s / (2.0 * (to - from)));
  }

  void CheckRun(const SignalCase& c, const std::vector<float>& input, const char* what) {
    auto fx = c.Make(Info);
    const int total = static_cast<int>(c.Seconds * Info.SampleRate) / Info.ChunkSize * Info.ChunkSize;
    const auto out = Run(*fx, input, total);
    float peak = 0;
    for (float v : out) {
      // Must come before the maximum: std::max(peak, NaN) returns peak, so a NaN would otherwise
      // go unnoticed.
      ASSERT_TRUE(std::isfinite(v)) << what;
      peak = std::max(peak, std::fabs(v));
    }
    EXPECT_LT(peak, 1e5f) << what;
    // A silent output would pass the checks above, so it is ruled out here.
    EXPECT_GT(peak, 0) << what;
    if (!c.Decays) return;
    // Compare the loudest of the early windows with the last one.
    const int window = total / 8;
    double loudest = 0;
    // Four windows are searched because a delayed or slowly building effect need not be loudest in
    // the first one.
    for (int w = 0; w < 4; ++w) loudest = std::max(loudest, Rms(out, total, w * window, (w + 1) * window));
    // Counted back from the end, so the samples lost in rounding total / 8 do not shorten the tail
    // that is checked.
    const double last = Rms(out, total, total - window, total);
    EXPECT_GT(loudest, 0) << what;
    EXPECT_LT(last, 0.5 * loudest) << what << ": loudest " << loudest << " last " << last;
  }
};

TEST_P(EffectSignals, ImpulseStaysFiniteAndDecays) {
  // Processing moves the shared noise cursor on, so it is set back to make the result independent
  // of the tests run before.
  SetNoiseCursor(0);
  CheckRun(GetParam(), {1.0f}, "impulse");
}

TEST_P(EffectSignals, NoiseBurstStaysFiniteAndDecays) {
  SetNoiseCursor(0);
  std::vector<float> burst(ConstantBuffers::Noise, ConstantBuffers::Noise + BurstSamples);
  CheckRun(GetParam(), burst, "noise burst");
}

TEST_P(EffectSignals, MixZeroPassesTheDrySignalScaled) {
  const SignalCase& c = GetParam();
  auto fx = c.Make(Info);
  fx->SetMix(0);
  fx->SetDryGain(-0.7f);
  // Only 1760 samples, fewer than the long delays of PhaserDeepFeedback and
  // XFilterFourStagesMixedTypes, so on those channels the test expects silence throughout.
  const int total = 40 * Info.ChunkSize;
  std::vector<float> input(ConstantBuffers::Noise + 1000, ConstantBuffers::Noise + 1000 + total);
  const auto out = Run(*fx, input, total);
  // The dry line starts empty, hence 0 until the delay has passed.
  const auto dry = [&](int i, int delay) { return i >= delay ? input[i - delay] : 0.0f; };
  for (int i = 0; i < total; ++i) {
    ASSERT_NEAR(out[i], -0.7f * dry(i, c.DelayLeft), 1e-6f) << "left " << i;
    // Run negates the right input, so a dry gain of -0.7 gives +0.7 times the original sample
    // here.
    ASSERT_NEAR(out[total + i], 0.7f * dry(i, c.DelayRight), 1e-6f) << "right " << i;
  }
}

TEST_P(EffectSignals, ProcessingAllocatesNothing) {
  // The effect and the buffers are made outside the counted callback, so only allocations made
  // while processing count.
  auto fx = GetParam().Make(Info);
  std::vector<float> l(Info.ChunkSize, 0.25f), r(Info.ChunkSize, -0.25f);
  EXPECT_EQ(AllocationsDuring([&] {
              for (int c = 0; c < 200; ++c) fx->ProcessStereoChunk(l.data(), r.data());
            }),
            0);
}

// GoogleTest needs these names to be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(AllEffects, EffectSignals, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return info.param.Name; });

}  // namespace

namespace {

TEST(EffectNoise, OneRackPassReadsConsecutiveStretches) {
  TSampleRateInfo info(44100, 44);
  std::vector<std::unique_ptr<TDSPStereoEffect>> rack;
  // The order of this list sets the order of the rack, whatever the order in Cases().
  for (const char* name : {"ReverbDefaults", "DistortionDefaults", "ChorusDefaults", "XFilterDefaults", "DelayDefaults",
                           "PhaserDefaults", "EqDefaults"})
    for (const SignalCase& c : Cases())
      if (c.Name == name) rack.push_back(c.Make(info));
  // A name without a matching row is skipped silently above; the count catches it.
  ASSERT_EQ(rack.size(), 7u);
  float l[44] = {}, r[44] = {};
  SetNoiseCursor(100);
  for (auto& fx : rack) fx->ProcessStereoChunk(l, r);
  // The seven effects together move the cursor by 308, from 100 to 408.
  EXPECT_EQ(NoiseCursorValue(), 100 + 7 * 44);
  SetNoiseCursor(4000);
  for (auto& fx : rack) fx->ProcessStereoChunk(l, r);
  // From 4000 the third effect brings the cursor to 4132, past 4096, and it restarts at 0 rather
  // than at the excess of 36. The other four then move it to 176.
  EXPECT_EQ(NoiseCursorValue(), 4 * 44);  // wrapped once it passed 4096
}

}  // namespace
