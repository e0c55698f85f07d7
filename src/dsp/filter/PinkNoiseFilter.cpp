#include "dsp/filter/PinkNoiseFilter.h"

TPinkNoiseFilter::TPinkNoiseFilter() { Recalculate(); }

void TPinkNoiseFilter::Recalculate() { C.K = Cutoff * InvCutoffLimit * 4.0f; }

void TPinkNoiseFilter::Process() { Output = C.Step(Input); }

void TPinkNoiseFilter::ProcessChunk(float* values) {
  CoreChunk(*this, C, values);
}

void TPinkNoiseFilter::Reset() {
  TDSPFilter::Reset();
  C.P0 = C.P1 = C.P2 = 0;
}
