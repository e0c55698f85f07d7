#include "dsp/filter/SingleBiquadFilter.h"

#include <typeinfo>

void TSingleBiquadFilter::Process() {
  const float y = HoldValue()(Biquad.Peek(Input));
  Biquad.Push(Input, y);
  Output = y;
}

void TSingleBiquadFilter::ProcessChunk(float* values) { BiquadChunk(*this, Biquad, values, HoldValue(), FlushValue()); }

void TSingleBiquadFilter::Reset() {
  TDSPFilter::Reset();
  Biquad.Clear();
}

bool TSingleBiquadFilter::CopyCoefficients(const TDSPFilter& from) {
  if (typeid(from) != typeid(*this) || !SameDesignInputs(from)) return false;
  const TBiquadSection& o = static_cast<const TSingleBiquadFilter&>(from).Biquad;
  Biquad.b0 = o.b0;
  Biquad.b1 = o.b1;
  Biquad.b2 = o.b2;
  Biquad.a1 = o.a1;
  Biquad.a2 = o.a2;
  TakeScaledSettings(from);
  return true;
}
