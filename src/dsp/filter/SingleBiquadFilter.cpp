#include "dsp/filter/SingleBiquadFilter.h"

void TSingleBiquadFilter::Process() { Output = Biquad.Step(Input); }

void TSingleBiquadFilter::ProcessChunk(float* values) {
  FilterChunk(*this, values, [this](float x) { return Biquad.Step(x); });
}

void TSingleBiquadFilter::Reset() {
  TDSPFilter::Reset();
  Biquad.Clear();
}
