#include "dsp/filter/PinkNoiseFilter.h"

TPinkNoiseFilter::TPinkNoiseFilter() { Recalculate(); }

void TPinkNoiseFilter::Recalculate() { K = Cutoff * InvCutoffLimit * 4.0f; }

void TPinkNoiseFilter::Process() { Output = Step(Input); }

void TPinkNoiseFilter::ProcessChunk(float* values) {
  FilterChunk(*this, values, [this](float x) { return Step(x); });
}

void TPinkNoiseFilter::Reset() {
  TDSPFilter::Reset();
  P0 = P1 = P2 = 0;
}
