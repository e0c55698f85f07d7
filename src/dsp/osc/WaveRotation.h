// Rotation oscillators: a two-state recursion whose step follows the last
// SetPitch. They stay silent until ResetPhase seeds the state.
#pragma once

#include "dsp/osc/DSPBaseOscillator.h"

class TSineCososc1 : public TDSPBaseOscillator {
 public:
  static constexpr float SeedLevel = 0.5f;
  // Largest step: 2·sin(0.49π), a pitch 1 % of the sample rate below half of it.
  static constexpr float MaxStep = 1.99901312f;

  void SetPitch(float p) override;
  void ResetPhase() override;
  void Process() override;
  void ProcessChunk(float* values) override;

  float SineState() const { return S; }
  float CosineState() const { return C; }

 protected:
  explicit TSineCososc1(bool cosineOut) : CosineOut(cosineOut) {}

 private:
  float Rotate() {
    S -= K * C;
    C += K * S;
    return CosineOut ? C : S;
  }
  const bool CosineOut;
  float K = 0;
  float S = 0;
  float C = 0;
};

// "Sine3".
class TSineOsc3 final : public TSineCososc1 {
 public:
  TSineOsc3() : TSineCososc1(false) {}
};

// "Cosine2".
class TCosineOsc2 final : public TSineCososc1 {
 public:
  TCosineOsc2() : TSineCososc1(true) {}
};
