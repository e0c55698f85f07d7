/*
 * Sums a band-limited pulse train in closed form and feeds it to a leaky integrator, which yields
 * the sawtooth. The output paths all go through Step, which keeps its own cycle position in
 * BlitPhase and takes a new Increment only when a cycle starts. A pitch set in mid-cycle is
 * therefore heard from the next cycle on.
 */
#include "dsp/osc/DSPBlitOscillator.h"

#include <cmath>

#include "dsp/DSPMath.h"

namespace {
constexpr double Pi = 3.14159265358979323846;
// Corner of the leaky integrator, as a fraction of the sample rate.
constexpr double LeakCorner = 0.0001;
}  // namespace

TDSPBlitOscillator::TDSPBlitOscillator() {
  const double t = Tan(Pi * LeakCorner);
  // Puts the integrator's pole just inside 1, at about 0.99937, so any constant offset decays
  // instead of accumulating.
  Blit.Integrator.Feedback = static_cast<float>(-(1.0 - t) / (1.0 + t));
  Sources[1] = ConstantBuffers::Threes;
}

float TDSPBlitOscillator::Step() {
  TBlitState& b = Blit;
  if (b.BlitPhase >= 1.0f || b.BlitIncrement == 0.0f) {
    // Pitch changes take effect here, at the start of a cycle.
    if (b.BlitPhase >= 1.0f) b.BlitPhase -= 1.0f;
    // Latching keeps Period, Harmonics and the decay consistent within a cycle; a zero increment
    // marks the first call.
    b.BlitIncrement = Increment > MinBlitIncrement ? Increment : MinBlitIncrement;
    b.Period = 1.0f / b.BlitIncrement;
    // A period of 100 samples gives 51 terms, the constant one and 50 harmonics, the highest at
    // half the sample rate.
    b.Harmonics = static_cast<float>(TruncToInt(b.Period * 0.5) + 1);
    // Scaling the decay by the period keeps RhoPowM near Leak at any pitch: for 100 samples it is
    // 0.5^1.02, about 0.493.
    b.Rho = Power(b.Leak, 2.0 / b.Period);
    b.RhoPowM = Power(b.Rho, b.Harmonics);
  }
  const double theta = 2.0 * Pi * b.BlitPhase;
  b.BlitPhase += b.BlitIncrement;
  const double rho = b.Rho;
  const double m = b.Harmonics;
  const double cosTheta = std::cos(theta);
  const double numerator =
      1.0 - b.RhoPowM * std::cos(m * theta) - rho * (cosTheta - b.RhoPowM * std::cos((m - 1.0) * theta));
  const double denominator = (rho * rho - 2.0 * rho * cosTheta + 1.0) * b.Period;
  // Subtracting 1 / Period removes the constant term of the sum, which the integrator would turn
  // into an offset.
  const float blit = static_cast<float>(numerator / denominator - b.BlitIncrement);

  TBlitIntegrator& in = b.Integrator;
  const float y = (blit + in.PreviousInput) * in.InputGain - in.Feedback * in.PreviousOutput;
  in.PreviousInput = blit;
  in.PreviousOutput = y;
  return y;
}

void TDSPBlitOscillator::Process() { Output = Step(); }

void TDSPBlitOscillator::ProcessChunk(float* values) {
  const int n = RateInfo->ChunkSize;
  for (int i = 0; i < n; ++i) {
    values[i] = Step() * Amplitude;
    AdvancePhase();
  }
}

void TDSPBlitOscillator::ProcessBlock() {
  for (int i = 0; i <= RateInfo->LastIndex; ++i) OutputBuffer[i] = Step() * AmplitudeBuffer[i];
}

void TDSPBlitOscillator::ProcessSourceBlock() {
  if (Sources[0][0] != Pitch) SetPitch(Sources[0][0]);
  for (int i = 0; i <= RateInfo->LastIndex; ++i) {
    Output = Step();
    // Sources bypass SetAmplitude, so its factor is applied here.
    OutputBuffer[i] = Output * Sources[1][i] * AmplitudeFactor;
  }
}

void TDSPBlitOscillator::ProcessSourceSample() {
  const int i = CurrentSampleIndex;
  if (Sources[0][i] != Pitch) SetPitch(Sources[0][i]);
  Output = Step();
  OutputBuffer[i] = Output * Sources[1][i] * AmplitudeFactor;
}
