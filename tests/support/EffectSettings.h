// The seven rack effects at the engineering values of their rack parameters'
// defaults, shared by the effect tests and the effect benchmark so both run
// the effects as the rack first sets them up.
#pragma once

#include <memory>
#include <type_traits>

#include "dsp/DSPMath.h"
#include "dsp/osc/DSPWaveforms.h"
#include "fx/effects/DSPReverbX.h"
#include "fx/effects/DSPXChorus.h"
#include "fx/effects/DSPXDelay.h"
#include "fx/effects/DSPXDistortion.h"
#include "fx/effects/DSPXEq.h"
#include "fx/effects/DSPXPhaser.h"
#include "fx/effects/DSPXXFilter.h"

namespace TestSupport {

// Settings shared by all seven effects. Each RackDefaults overload calls this first and then adds
// its own values; mix is a parameter because one effect departs from the half-and-half default.
inline void CommonDefaults(TDSPStereoEffect& fx, float mix = 0.5f) {
  fx.SetGain(1);
  fx.SetDryGain(1);
  fx.SetPan(0.5f);
  fx.SetMix(mix);
  fx.SetInvertLeft(false);
  fx.SetInvertRight(false);
  fx.SetTempo(120);
}

inline void FilterSettings(TDSPMultiFilter& f, int type = 0, float cutoff = 4096, float q = 0.001f,
                           float bandwidth = 0.001f) {
  f.SetFilterType(type);
  // Filter is followed through the pointer again for each call after the type is set, so the
  // values reach whichever object it points to by then.
  f.Filter->SetCutoff(cutoff);
  f.Filter->SetResonance(q);
  f.Filter->SetBandwidth(bandwidth);
}

inline void LfoSettings(TDSPOscillator& lfo, float rawFrequency, float amplitude = 1, float wave = Waveforms::Cosine) {
  lfo.SetWaveform(wave);
  lfo.SetAmplitude(amplitude);
  // rawFrequency is a position on the note scale, not hertz, which is why callers can pass
  // negative values such as -36 or -90. The factor of ten applies after the conversion.
  lfo.SetFrequency(NoteToFrequency(rawFrequency) * 10);
}

inline void RackDefaults(TDSPReverbX& fx) {
  CommonDefaults(fx);
  fx.SetTime(100);
  fx.SetDamp(80);
  fx.SetPreDelay(5);
  fx.SetPreDelayFeedback(0.5f);
  fx.SetMode(0);
  fx.SetSize(100);
  FilterSettings(fx.Filter1());
  FilterSettings(fx.Filter2());
}

inline void RackDefaults(TDSPXDistortion& fx) {
  CommonDefaults(fx);
  fx.SetDriveLeft(0.2f);
  fx.SetDriveRight(0.2f);
  fx.SetSurround(0.1f);
  fx.SetCurveLeft(1);
  fx.SetCurveRight(1);
  fx.SetClipThreshold(1);
  fx.SetClipLevel(1);
  // Each side has two filters, the first of type 0 and the second of type 1; cutoff, resonance and
  // bandwidth stay at the helper's defaults.
  FilterSettings(fx.Filter(TDSPXDistortion::Left1), 0);
  FilterSettings(fx.Filter(TDSPXDistortion::Left2), 1);
  FilterSettings(fx.Filter(TDSPXDistortion::Right1), 0);
  FilterSettings(fx.Filter(TDSPXDistortion::Right2), 1);
}

inline void RackDefaults(TDSPXChorus& fx) {
  CommonDefaults(fx);
  // The unit flag goes before the lengths, so it is already in force when they arrive. It is false
  // here, but true for the delay and the staged filter.
  fx.SetLengthInTicks(false);
  fx.SetLengthLeft(100);
  fx.SetLengthRight(100);
  fx.SetFeedbackLeft(0);
  fx.SetFeedbackRight(0);
  fx.SetLeftToRight(0);
  fx.SetRightToLeft(0);
  // The cast relies on the slot values running from 0 to LfoCount - 1 without gaps.
  for (int k = 0; k < TDSPXChorus::LfoCount; ++k) LfoSettings(fx.Lfo(static_cast<TDSPXChorus::LfoSlot>(k)), -36);
  fx.SetSizeLeft(6);
  fx.SetSizeRight(6);
}

inline void RackDefaults(TDSPXDelay& fx) {
  CommonDefaults(fx);
  fx.SetLengthInTicks(true);
  fx.SetLengthLeft(90);
  fx.SetLengthRight(90);
  fx.SetLeftToRight(0);
  fx.SetRightToLeft(0);
  fx.SetFeedbackLeft(0.45f);
  fx.SetFeedbackRight(0.45f);
  FilterSettings(fx.LeftFilter());
  FilterSettings(fx.RightFilter());
}

inline void RackDefaults(TDSPXPhaser& fx) {
  CommonDefaults(fx);
  // Unlike in the other effects, the two sides are not set alike: phase, depth and LFO rate differ
  // slightly, so a test must not expect matching channels.
  fx.SetPhaseLeft(0.9f);
  fx.SetPhaseRight(0.91f);
  fx.SetDepthLeft(0.9f);
  fx.SetDepthRight(0.904f);
  fx.SetFeedbackLeft(0.475f);
  fx.SetFeedbackRight(0.475f);
  fx.SetLeftToRight(0.225f);
  fx.SetRightToLeft(0.225f);
  LfoSettings(fx.LfoLeft(), -90);
  LfoSettings(fx.LfoRight(), -87);
  fx.SetStagesLeft(6);
  fx.SetStagesRight(6);
  fx.SetShift(0);
}

inline void RackDefaults(TDSPXXFilter& fx) {
  // Mix is 1 here instead of the usual 0.5.
  CommonDefaults(fx, 1);
  fx.SetStageCount(2);
  fx.SetLengthInTicks(true);
  fx.SetShift(0);
  fx.SetInterpolation(1);
  for (int ch = 0; ch < 2; ++ch)
    for (int j = 0; j < TDSPXXFilter::MaxStages; ++j) {
      // Covers every stage up to MaxStages, not just the two in use, so a test that raises the
      // stage count later finds the added stages set up too.
      fx.SetStageLength(ch, j, 90);
      FilterSettings(fx.StageFilter(ch, j));
    }
}

inline void RackDefaults(TDSPXEq& fx) {
  CommonDefaults(fx);
  // The list holds addresses, so the settings land in the effect's own two equalizers and not in
  // copies.
  for (TDSP3BandEQ* eq : {&fx.EqLeft(), &fx.EqRight()}) {
    eq->SetLowGain(0);
    eq->SetMidGain(0);
    eq->SetHighGain(0);
    eq->SetCenter(1000);
    eq->SetQ(0.1f);
  }
}

// An effect on the given rate at its rack defaults. The reverb's mode 0 draws
// its line lengths from the random generator, so it is seeded first.
template <class T>
std::unique_ptr<T> AtRackDefaults(TSampleRateInfo& info) {
  auto fx = std::make_unique<T>();
  // The seed precedes both calls below, so a draw in either is repeatable from one reverb to the
  // next. For other effects the generator is left untouched.
  if constexpr (std::is_same_v<T, TDSPReverbX>) Random::Seed(2024);
  fx->SetRateInfo(info);
  // The overload is picked by T; an effect type without one fails to compile.
  RackDefaults(*fx);
  return fx;
}

}  // namespace TestSupport
