// Pole-radius designs: notch, resonator, band-pass and second-order all-pass.
#pragma once

#include "dsp/filter/SingleBiquadFilter.h"

// Notch with pole radius ScaledResonance; the output is held to the 16-bit range.
class TIIRNotchFilter1 : public TSingleBiquadFilter {
 public:
  static constexpr float OutputLimit = 32767.0f;
  static constexpr float OutputFloor = -32768.0f;

  TIIRNotchFilter1();
  void Process() override;
  void ProcessChunk(float* values) override;
  void Recalculate() override;

 private:
  float Step(float x) {
    float y = HoldValue()(Biquad.Peek(x));
    Biquad.Push(x, y);
    ClampSingle(y, OutputFloor, OutputLimit);
    return y;
  }
};

// Two-pole resonator; the width in Hz comes from Bandwidth.
class TResonatorFilter2 : public TSingleBiquadFilter {
 public:
  TResonatorFilter2();
  void Recalculate() override;
};

class TCFilterXBP : public TSingleBiquadFilter {
 public:
  TCFilterXBP();
  void Recalculate() override;
};

class TCFilterXPhaser : public TSingleBiquadFilter {
 public:
  TCFilterXPhaser();
  void Recalculate() override;
};
