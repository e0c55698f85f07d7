// The FX modulation: six LFOs, sixteen slots of (source, destination, amount),
// the destination list, and putting targets back to their unmodulated values.
#include <algorithm>

#include "dsp/DSPMath.h"
#include "fx/rack/RivuvIdarGFXSynth.h"
#include "fx/rack/RivuvIdarGFXSynthParams.h"

using namespace FxRack;

void TRivuvidarGFXSynth::AddModDestination(int fx, const std::string& name, TModSetter setter) {
  ModDestinations.push_back({name, static_cast<int16_t>(fx), setter});
}

void TRivuvidarGFXSynth::BuildModDestinations() {
  FxIndexOfParam.assign(static_cast<size_t>(std::max(0, NumParams)), -1);
  for (int k = 0; k < ParamCount; ++k) {
    const int host = FxParamIndex[k];
    if (host >= 0 && host < static_cast<int>(FxIndexOfParam.size())) FxIndexOfParam[host] = static_cast<int16_t>(k);
  }
  ModDestinations.clear();
  ModDestinations.reserve(DestinationCount);
  const TDestinationRow* list = Destinations();
  for (int d = 0; d < DestinationCount; ++d)
    AddModDestination(list[d].Fx, list[d].Name, d == 0 ? nullptr : &TRivuvidarGFXSynth::SetModulated);
  ModTouched.assign(ModDestinations.size(), 0);
}

void TRivuvidarGFXSynth::SetModulated(int fx, float modulation) {
  if (fx < 0 || fx >= ParamCount) return;
  const TParamRow& row = Param(fx);
  if (!row.Set) return;
  const bool linked = LinkedChannels(row.Effect);
  const int baseFx = linked && row.Left >= 0 ? row.Left : fx;
  const float factor = 1.0f + modulation;
  row.Set(*this, ModBase[baseFx] * factor);
  // A modulated left channel moves a linked right one with it.
  if (linked && row.Partner >= 0) Param(row.Partner).Set(*this, ModBase[fx] * factor);
}

void TRivuvidarGFXSynth::RestoreDestination(int fx) {
  if (fx > 0) ApplyFxParameter(fx);
}

void TRivuvidarGFXSynth::ReapplyFxRange(int first, int last) {
  if (first < 0) return;
  for (size_t d = 1; d < ModDestinations.size(); ++d) {
    const int fx = ModDestinations[d].FxIndex;
    if (fx >= first && fx <= last) ApplyFxParameter(fx);
  }
}

void TRivuvidarGFXSynth::ApplyModSlot(int fx) {
  const int rel = fx - FirstSlotParam;
  if (rel < 0 || rel % 3 == 2) return;
  const int slot = rel / 3;
  const int d = RoundToInt(RawValue(FirstSlotParam + 3 * slot + 1));
  // A number past the list routes nothing, like "---".
  const int target = d > 0 && d < static_cast<int>(ModDestinations.size()) ? ModDestinations[d].FxIndex : 0;
  // A slot whose source is switched off no longer modulates its target, so the
  // target goes back to its unmodulated value at once.
  if (rel % 3 == 0 && RoundToInt(RawValue(fx)) <= 0) RestoreDestination(target);
  const int previous = PrevModDest[fx];
  if (target == previous) return;
  if (previous != -1 && previous != 0) RestoreDestination(previous);
  PrevModDest[fx] = static_cast<int16_t>(target);
}

void TRivuvidarGFXSynth::TickFxModulation() {
  const int count = static_cast<int>(ModDestinations.size());
  if (RoundToInt(RawValue(ModOnParam)) != 0) {
    ModWasOn = true;
    float lfo[LfoCount];
    for (int n = 0; n < LfoCount; ++n) {
      FxLfo[n]->Process();
      lfo[n] = FxLfo[n]->Output;
    }
    ModSum.fill(0.0f);
    std::fill(ModTouched.begin(), ModTouched.end(), 0);
    for (int s = 0; s < SlotCount; ++s) {
      const int k = FirstSlotParam + 3 * s;
      const int src = RoundToInt(RawValue(k));
      if (src <= 0) continue;
      const int dst = RoundToInt(RawValue(k + 1));
      if (dst <= 0 || dst >= count) continue;
      // A source past the LFOs adds nothing but still has its target set.
      ModTouched[dst] = 1;
      const float v = src <= LfoCount ? lfo[src - 1] : 0.0f;
      ModSum[ModDestinations[dst].FxIndex] += GainTaper(RawValue(k + 2) * 0.001f) * v;
    }
    for (int d = 1; d < count; ++d) {
      if (!ModTouched[d]) continue;
      const TModDestination& dest = ModDestinations[d];
      if (dest.Setter) (this->*dest.Setter)(dest.FxIndex, ModSum[dest.FxIndex]);
    }
    return;
  }
  if (!ModWasOn) return;
  for (int s = 0; s < SlotCount; ++s) {
    const int dst = RoundToInt(RawValue(FirstSlotParam + 3 * s + 1));
    if (dst > 0 && dst < count) RestoreDestination(ModDestinations[dst].FxIndex);
  }
  ModWasOn = false;
}
