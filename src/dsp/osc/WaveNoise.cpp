/*
 * Draws noise samples from the random generator and cuts noise tables out of a shared constant
 * buffer. Some waveforms ignore the phase, one uses it to time new levels, and one pushes it about
 * at random. The table filler copies and smooths without drawing, so its result is repeatable.
 */
#include "dsp/osc/WaveNoise.h"

#include <cmath>

#include "dsp/DSPMath.h"
#include "dsp/osc/DSPFormulaOscillatorImpl.h"

namespace {
constexpr float TwoPi = 6.2831855f;
constexpr int GaussianDraws = 8;
constexpr float JitterDepth = 0.2f;
}  // namespace

float TNoiseOsc1::Value(float& /*phi*/) { return 2.0f * Random::Uniform() - 1.0f; }

// The phase plays no part in these draws.
void TNoiseOsc1::ProcessBlock() {
  float phi = static_cast<float>(Phase);
  for (int i = 0; i <= RateInfo->LastIndex; ++i) OutputBuffer[i] = Value(phi) * Amplitude;
}

void TNoiseOsc1::ProcessSourceBlock() {
  float phi = static_cast<float>(Phase);
  for (int i = 0; i <= RateInfo->LastIndex; ++i) OutputBuffer[i] = Value(phi);
}

void TNoiseOsc1::ProcessSourceSample() {
  float phi = static_cast<float>(Phase);
  OutputBuffer[CurrentSampleIndex] = Value(phi);
}

// Averaging eight draws gathers values around zero while keeping the full span of -1 to 1.
float TGaussianNoiseOsc1::Value(float& /*phi*/) {
  float sum = 0;
  for (int i = 0; i < GaussianDraws; ++i) sum += Random::Uniform();
  return sum / GaussianDraws * 2.0f - 1.0f;
}

float TNoiseOsc2::Value(float& phi) {
  const int side = PhaseFracPartInline(phi) > Shape ? 1 : -1;
  // Side starts at 0, which matches neither 1 nor -1, so the first call always draws a level.
  if (side != Side) {
    Hold = 2.0f * Random::Uniform() - 1.0f;
    Side = side;
  }
  return Hold;
}

// The jitter stays in the phase: the pitch wanders rather than the sample.
float TNoiseOsc4::Value(float& phi) {
  const float r1 = Random::Uniform();
  const float r2 = Random::Uniform();
  // With draws between 0 and 1 the step is at most 0.1 of a cycle either way.
  phi += (2.0f * r1 - 1.0f) * (r2 - 0.5f) * JitterDepth;
  return std::sin(TwoPi * phi);
}

float TNoiseOsc5::Value(float& /*phi*/) {
  const float r = Random::Uniform();
  // Bends draws upward without leaving 0 to 1: 0.5 becomes 0.75.
  return r * (2.0f - std::fabs(r));
}

// The caller must keep start + size within the noise buffer; nothing is checked here.
void FillFromNoise(float* table, int size, int start, int passes) {
  for (int i = 0; i < size; ++i) table[i] = ConstantBuffers::Noise[start + i];
  SmoothTable(table, size, passes);
}

template class TFormulaOscillator<TNoiseOsc1>;
template class TFormulaOscillator<TGaussianNoiseOsc1>;
template class TFormulaOscillator<TNoiseOsc2>;
template class TFormulaOscillator<TNoiseOsc4>;
template class TFormulaOscillator<TNoiseOsc5>;
