#include "dsp/osc/WaveFormulaBasic.h"

#include <bit>
#include <cmath>

#include "dsp/DSPMath.h"
#include "dsp/osc/DSPFormulaOscillatorImpl.h"
#include "dsp/osc/SineRamp.h"

namespace {
constexpr float TwoPi = 6.2831855f;
constexpr float FourPi = 12.566371f;
constexpr float EightPi = 25.132742f;
constexpr float Pi = 3.1415927f;
}  // namespace

float TSawOsc1::Value(float& phi) { return 2.0f * PhaseFracPartInline(phi) - 1.0f; }

float TSoftsawOsc1::Value(float& phi) {
  const float f = CycleFractionInline(phi);
  if (f < 0.1f || f > 0.9f) return 1.0f - 2.0f * f;
  return std::cos(TwoPi * f);
}

float TAltSawOsc1::Value(float& phi) {
  const float f = CycleFractionInline(phi);
  return f >= Shape ? 1.0f - 2.0f * f : 2.0f * f;
}

void TAltSawOsc1::ProcessChunk(float* values) {
  const int n = RateInfo->ChunkSize;
  for (int i = 0; i < n; ++i) {
    const float f = CycleFractionInline(static_cast<float>(Phase));
    const float scaled = 2.0f * Amplitude * f;
    values[i] = f >= Shape ? 1.0f - scaled : scaled;
    AdvancePhase();
  }
}

float TTriangleOsc1::Value(float& phi) {
  const float f = PhaseFracPartInline(phi);
  return f >= Shape ? 3.0f - 4.0f * f : 4.0f * f - 1.0f;
}

float TTriangleOsc2::Value(float& phi) {
  const float f = PhaseFracPartInline(phi);
  return 2.5f * (std::fabs(f - 0.5f) - 0.25f);
}

float TSquareOsc1::Value(float& phi) { return CycleFractionInline(phi) >= Shape ? -1.0f : 1.0f; }

// The argument is the float product the library sine was given, so the
// polynomial follows its phase rounding.
float TSineOsc1::Value(float& phi) { return SineOf(TwoPi * phi); }

// The value is a function of the phase alone (the wrapper applies the
// amplitude), so a value found under the phase's exact bits is the one the
// sine would give. The three phases after this one are the sums the walk
// makes, Phase += Increment, one after the other.
template <>
void TFormulaOscillator<TSineOsc1>::Process() {
  TSineOsc1& sine = *static_cast<TSineOsc1*>(this);
  const uint64_t key = std::bit_cast<uint64_t>(Phase);
  const int next = sine.AheadNext;
  if (next < TSineOsc1::Ahead && sine.AheadPhase[next] == key) {
    Output = sine.AheadValue[next];
    sine.AheadNext = next + 1;
    return;
  }
  const double step = Increment;
  double phases[TSineOsc1::Ahead];
  phases[0] = Phase;
  for (int k = 1; k < TSineOsc1::Ahead; ++k) phases[k] = phases[k - 1] + step;
#ifdef TALVARA_SSE2_ROUNDING
  const __m128 lo = _mm_cvtpd_ps(_mm_loadu_pd(phases)), hi = _mm_cvtpd_ps(_mm_loadu_pd(phases + 2));
  _mm_storeu_ps(sine.AheadValue, SineLanes(_mm_mul_ps(_mm_movelh_ps(lo, hi), _mm_set1_ps(TwoPi))));
#else
  for (int k = 0; k < TSineOsc1::Ahead; ++k) sine.AheadValue[k] = SineOf(TwoPi * static_cast<float>(phases[k]));
#endif
  for (int k = 0; k < TSineOsc1::Ahead; ++k) sine.AheadPhase[k] = std::bit_cast<uint64_t>(phases[k]);
  Output = sine.AheadValue[0];
  sine.AheadNext = 1;
}

// Most chunks neither wrap nor round: their phases are then Phase + i *
// Increment exactly, computed side by side and fed straight into the sine,
// sixteen lanes at a time where AVX-512 is there (the last group masked),
// else eight where AVX2 is, then four. Other chunks walk the
// phase as the common chunk path
// does and take the sine over the chunk in a second pass.
template <>
void TFormulaOscillator<TSineOsc1>::ProcessChunk(float* values) {
  float* __restrict out = values;
  const int n = RateInfo->ChunkSize;
  const float amplitude = Amplitude;
  const double increment = Increment;
  double phase = Phase;
  if (StepsAreExact(n)) {
    int i = 0;
#ifdef TALVARA_WIDE_SINE
    const int lanes = SineRamp::Width();
    if (lanes >= 16) {
      SineRamp::Widest(out, n, phase, increment, TwoPi, amplitude);
      Phase = phase + n * increment;
      return;
    }
    if (lanes >= 8) i = SineRamp::Wide(out, n, phase, increment, TwoPi, amplitude);
#endif
#ifdef TALVARA_SSE2_ROUNDING
    const __m128d start = _mm_set1_pd(phase), step = _mm_set1_pd(increment), four = _mm_set1_pd(4.0);
    const __m128 twoPi = _mm_set1_ps(TwoPi), gain = _mm_set1_ps(amplitude);
    __m128d k01 = _mm_set_pd(i + 1.0, i), k23 = _mm_set_pd(i + 3.0, i + 2.0);
    for (; i + 4 <= n; i += 4) {
      const __m128 lo = _mm_cvtpd_ps(_mm_add_pd(start, _mm_mul_pd(k01, step)));
      const __m128 hi = _mm_cvtpd_ps(_mm_add_pd(start, _mm_mul_pd(k23, step)));
      const __m128 x = _mm_mul_ps(_mm_movelh_ps(lo, hi), twoPi);
      _mm_storeu_ps(out + i, _mm_mul_ps(SineLanes(x), gain));
      k01 = _mm_add_pd(k01, four);
      k23 = _mm_add_pd(k23, four);
    }
#endif
    for (; i < n; ++i) out[i] = SineOf(TwoPi * static_cast<float>(phase + i * increment)) * amplitude;
    Phase = phase + n * increment;
    return;
  }
  const double wrapAt = WrapAt, wrapBy = WrapBy;
  for (int i = 0; i < n; ++i) {
    out[i] = TwoPi * static_cast<float>(phase);
    phase += increment;
    if (phase > wrapAt) {
      phase -= wrapBy;
      if (phase > wrapAt) phase = ReducedPhase(phase);
    }
  }
  Phase = phase;
  SineChunk(out, n, amplitude);
}

float TCosineOsc1::Value(float& phi) { return std::cos(TwoPi * phi); }

float THexOsc1::Value(float& phi) {
  const float f = CycleFractionInline(phi);
  if (f < 0.125f) return 8.0f * f;
  if (f < 0.375f) return 1.0f;
  if (f < 0.625f) return 4.0f - 8.0f * f;
  if (f < 0.875f) return -1.0f;
  return 8.0f * f - 8.0f;
}

float TBumpsOsc1::Value(float& phi) {
  const float f = CycleFractionInline(phi);
  const float c = std::cos(FourPi * f);
  return f >= Shape ? 0.5f * (c - 1.0f) : 0.5f * (1.0f - c);
}

float TDblBumpsOsc1::Value(float& phi) {
  const float f = CycleFractionInline(phi);
  const float c = std::cos(EightPi * f);
  return f >= Shape ? 0.5f * (c - 1.0f) : 0.5f * (1.0f - c);
}

float TAltBumpsOsc1::Value(float& phi) {
  const float a = 6.0f * CycleFractionInline(phi);
  const float c = std::cos(Pi * a);
  if (a < 1) return 0.25f * (1.0f - c);
  if (a < 2) return 0.25f * (c + 3.0f);
  if (a < 3) return 0.5f * (c + 1.0f);
  if (a < 4) return 0.25f * (-c - 1.0f);
  if (a < 5) return 0.25f * (c - 3.0f);
  return 0.5f * (c - 1.0f);
}

float TAltBumpsOsc2::Value(float& phi) {
  const float a = 6.0f * CycleFractionInline(phi);
  const float c = std::cos(Pi * a);
  if (a < 1) return 0.25f * (1.0f - c);
  if (a < 2) return 0.25f * (c + 3.0f);
  if (a < 3) return 0.5f * (c + 1.0f);
  if (a < 4) return 0.5f * (-c - 1.0f);
  if (a < 5) return 0.25f * (-c - 3.0f);
  return 0.25f * (c - 1.0f);
}

float TSquareBumpsOsc1::Value(float& phi) {
  const float a = 6.0f * CycleFractionInline(phi);
  const float c = std::cos(Pi * a);
  if (a < 1) return 0.5f * (1.0f - c);
  if (a < 2) return 1.0f;
  if (a < 3) return 0.5f * (c + 1.0f);
  if (a < 4) return 0.5f * (-c - 1.0f);
  if (a < 5) return -1.0f;
  return 0.5f * (c - 1.0f);
}

float TMultiOsc1::Value(float& phi) {
  const float e = 8.0f * CycleFractionInline(phi);
  float v;
  if (e < 1)
    v = e;
  else if (e < 2)
    v = 2.0f - e;
  else if (e < 3)
    v = 0.5f * (e - 2.0f);
  else if (e < 5)
    v = 0.5f * (4.0f - e);
  else if (e < 6)
    v = 3.0f * e;  // the sixth eighth jumps to 1.5 ... 1.8: part of the sound
  else if (e < 7)
    v = 6.0f - e;
  else
    v = e - 8.0f;
  return v * 0.1f;
}

float TMultiOsc2::Value(float& phi) {
  const float e = 8.0f * CycleFractionInline(phi);
  if (e < 1) return e;
  if (e < 2) return 2.0f - e;
  if (e < 3) return e - 2.0f;
  if (e < 5) return 4.0f - e;
  if (e < 6) return e - 6.0f;
  if (e < 7) return 6.0f - e;
  return e - 8.0f;
}

// The phase runs over [-2, 2): wraps once it passes 2, by a whole cycle of 4.
TParabolaOsc1::TParabolaOsc1() {
  WrapAt = 2.0f;
  WrapBy = 4.0f;
  PitchOffset = 24.0f;
}

float TParabolaOsc1::Value(float& phi) { return phi * (2.0f - std::fabs(phi)); }

template class TFormulaOscillator<TSawOsc1>;
template class TFormulaOscillator<TSoftsawOsc1>;
template class TFormulaOscillator<TAltSawOsc1>;
template class TFormulaOscillator<TTriangleOsc1>;
template class TFormulaOscillator<TTriangleOsc2>;
template class TFormulaOscillator<TSquareOsc1>;
template class TFormulaOscillator<TSineOsc1>;
template class TFormulaOscillator<TCosineOsc1>;
template class TFormulaOscillator<THexOsc1>;
template class TFormulaOscillator<TBumpsOsc1>;
template class TFormulaOscillator<TDblBumpsOsc1>;
template class TFormulaOscillator<TAltBumpsOsc1>;
template class TFormulaOscillator<TAltBumpsOsc2>;
template class TFormulaOscillator<TSquareBumpsOsc1>;
template class TFormulaOscillator<TMultiOsc1>;
template class TFormulaOscillator<TMultiOsc2>;
template class TFormulaOscillator<TParabolaOsc1>;
