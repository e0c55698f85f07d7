// Bodies of the formula-oscillator paths. Included only by the source files
// that define waveform classes and instantiate the template for them, so the
// waveform's Value() is inlined into the chunk loop.
#pragma once

#include <cmath>

#include "dsp/osc/DSPFormulaOscillator.h"

inline float CycleFractionInline(float phi) {
  constexpr float Exact = 8388608.0f;  // 2^23: beyond this every float is an integer
  if (!(std::fabs(phi) < Exact)) return phi - std::floor(phi);
  float whole = static_cast<float>(static_cast<int32_t>(phi));
  if (whole > phi) whole -= 1.0f;
  return phi - whole;
}

inline float PhaseFracPartInline(float phi) {
  constexpr float Exact = 8388608.0f;
  if (!(std::fabs(phi) < Exact)) return phi - std::nearbyint(phi >= 0 ? phi - 0.5 : phi + 0.5);
  const int32_t whole = static_cast<int32_t>(phi);  // truncates towards zero
  if (static_cast<float>(whole) == phi) return (whole & 1) ? (phi >= 0 ? 1.0f : -1.0f) : 0.0f;
  return phi - static_cast<float>(whole);
}

// Value() takes the phase by reference (only the jittered noise moves it, and
// says so with MovesPhase) so the chunk loop can keep it in a register rather
// than in the object. The formula reads the phase as a float, as it always
// did; the sum itself stays double so the pitch does not drift.
template <class Wave>
constexpr bool WaveMovesPhase() {
  if constexpr (requires { Wave::MovesPhase; }) return Wave::MovesPhase;
  return false;
}

template <class Wave>
void TFormulaOscillator<Wave>::Process() {
  float phi = static_cast<float>(Phase);
  if constexpr (WaveMovesPhase<Wave>()) {
    const float before = phi;
    Output = static_cast<Wave*>(this)->Value(phi);
    Phase += double(phi) - double(before);
  } else {
    Output = static_cast<Wave*>(this)->Value(phi);
  }
}

template <class Wave>
void TFormulaOscillator<Wave>::ProcessChunk(float* values) {
  Wave& wave = *static_cast<Wave*>(this);
  float* __restrict out = values;
  const int n = RateInfo->ChunkSize;
  const float amplitude = Amplitude;
  const double increment = Increment, wrapAt = WrapAt, wrapBy = WrapBy;
  double phase = Phase;
  for (int i = 0; i < n; ++i) {
    float phi = static_cast<float>(phase);
    if constexpr (WaveMovesPhase<Wave>()) {
      const float before = phi;
      out[i] = wave.Value(phi) * amplitude;
      phase += double(phi) - double(before);
    } else {
      out[i] = wave.Value(phi) * amplitude;
    }
    phase += increment;
    if (phase > wrapAt) {
      phase -= wrapBy;
      if (phase > wrapAt) phase = ReducedPhase(phase);
    }
  }
  Phase = phase;
}
