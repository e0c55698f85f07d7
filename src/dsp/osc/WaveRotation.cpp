#include "dsp/osc/WaveRotation.h"

#include <cmath>

#include "dsp/DSPMath.h"

namespace {
constexpr double Pi = 3.14159265358979323846;
}

// SetFrequency keeps the old step: only a pitch retunes the rotation.
//
// The recursion keeps s² + c² − k·s·c constant, an ellipse that grows ever
// longer as |k| nears 2 (a pitch near half the sample rate). A new step
// alone would move the state onto a different ellipse: a pitch swept around
// that region pumps the level up by several times per sweep until it
// overflows, and |k| = 2 itself grows without bound. So the step stops just
// short of 2, and the state is rescaled to keep the value it had.
void TSineCososc1::SetPitch(float p) {
  TDSPBaseOscillator::SetPitch(p);
  float k = static_cast<float>(2.0 * std::sin(Pi * Increment));
  ClampSingle(k, -MaxStep, MaxStep);
  if (k != K) {
    const double s = S, c = C;
    const double before = s * s + c * c - K * s * c;
    const double after = s * s + c * c - k * s * c;
    if (before > 0 && after > 0) {
      const double scale = std::sqrt(before / after);
      S = static_cast<float>(s * scale);
      C = static_cast<float>(c * scale);
    }
  }
  K = k;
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
