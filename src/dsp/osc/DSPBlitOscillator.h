// Band-limited sawtooth: a leaky band-limited impulse train, integrated.
#pragma once

#include "dsp/osc/DSPBaseOscillator.h"

struct TBlitIntegrator {
  float PreviousInput = 0;
  float PreviousOutput = 0;
  float Feedback = 0;
  float InputGain = 0.5f;
};

struct TBlitState {
  double BlitPhase = 0;  // cycles, in [0, 1); double so the pitch does not drift
  float Leak = 0.5f;
  float BlitIncrement = 0;  // latched at the start of each cycle
  float Period = 0;         // samples per cycle
  TBlitIntegrator Integrator;
  float Harmonics = 0;
  float Rho = 0;
  float RhoPowM = 0;
};

class TDSPBlitOscillator : public TDSPBaseOscillator {
 public:
  // The output is stored three times louder than the amplitude handed in.
  static constexpr float AmplitudeFactor = 3.0f;
  // Below this increment (a period of a million samples) the pulse formula
  // would divide zero by zero; slower cycles are latched at this rate.
  static constexpr float MinBlitIncrement = 1e-6f;

  TDSPBlitOscillator();

  void SetAmplitude(float a) override { Amplitude = AmplitudeFactor * a; }
  void Process() override;
  void ProcessChunk(float* values) override;
  void ProcessBlock() override;
  void ProcessSourceBlock() override;
  void ProcessSourceSample() override;

  const TBlitState& State() const { return Blit; }

 protected:
  float Step();
  TBlitState Blit;
};

// "Saw AA".
class TBlitSawOsc1 final : public TDSPBlitOscillator {};
