#include "dsp/osc/WaveRotation.h"

#include <cmath>

namespace {
constexpr double Pi = 3.14159265358979323846;
}

// SetFrequency keeps the old step: only a pitch retunes the rotation.
void TSineCososc1::SetPitch(float p) {
  TDSPBaseOscillator::SetPitch(p);
  K = static_cast<float>(2.0 * std::sin(Pi * Increment));
}

void TSineCososc1::ResetPhase() {
  S = SeedLevel;
  C = 0;
}

void TSineCososc1::Process() { Output = Rotate() * Amplitude; }

void TSineCososc1::ProcessChunk(float* values) {
  const int n = RateInfo->ChunkSize;
  for (int i = 0; i < n; ++i) {
    values[i] = Rotate() * Amplitude;
    AdvancePhase();
  }
}
