#include "dsp/filter/SingleBiquadFilter.h"

void TSingleBiquadFilter::Process() { Output = Biquad.Step(Input); }

void TSingleBiquadFilter::ProcessChunk(float* values) {
  BiquadChunk(*this, Biquad, values, KeepValue(), FlushValue());
}

void TSingleBiquadFilter::Reset() {
  TDSPFilter::Reset();
  Biquad.Clear();
}
