#include "dsp/filter/SingleBiquadFilter.h"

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
