// One-pole and cascaded-pole low-pass designs with feedback resonance.
#pragma once

#include "dsp/filter/DSPFilter.h"

// The signal paths of the designs below: coefficients, state and one step.
namespace FilterCores {

struct OnePoleLP {
  float K = 0;
  float Y = 0;
  float Step(float x) {
    Y = (1.0f - K) * x + K * Y;
    return Y;
  }
  void ClearState() { Y = 0; }
};

struct FourPoleFeedback {
  float F = 0, Feedback = 0, Gain = 0;
  float In1 = 0, In2 = 0, In3 = 0, In4 = 0;
  float Y1 = 0, Y2 = 0, Y3 = 0, Y4 = 0;
  float Step(float x);
  void ClearState() {
    In1 = In2 = In3 = In4 = 0;
    Y1 = Y2 = Y3 = Y4 = 0;
  }
};

struct FourPoleClipped {
  int16_t Mode = 0;
  float P = 0, K = 0, R = 0;
  float B0 = 0, B1 = 0, B2 = 0, B3 = 0, B4 = 0;
  float T1 = 0, T2 = 0;
  float Step(float x);
  void ClearState() {
    B0 = B1 = B2 = B3 = B4 = 0;
    T1 = T2 = 0;
  }
};

struct FourPoleBilinear {
  float P = 0, K = 0, R = 0;
  float X0 = 0, Y1 = 0, Y2 = 0, Y3 = 0, Y4 = 0, Z1 = 0, Z2 = 0, Z3 = 0;
  float Step(float x);
  void ClearState() { X0 = Y1 = Y2 = Y3 = Y4 = Z1 = Z2 = Z3 = 0; }
};

struct TwoPoleFeedback {
  float F = 0, Feedback = 0;
  float B0 = 0, B1 = 0;
  float Step(float x) {
    B0 = HoldValue()(B0 + F * (x - B0 + Feedback * (B0 - B1)));
    B1 = HoldValue()(B1 + F * (B0 - B1));
    return B1;
  }
  void ClearState() { B0 = B1 = 0; }
};

}  // namespace FilterCores

// Smoother: a higher Cutoff smooths more; Cutoff near 0 passes the input.
class TDSPOnePoleFilterLP : public TCoreFilter<FilterCores::OnePoleLP> {
 public:
  TDSPOnePoleFilterLP();
  void Recalculate() override;
};

// Four one-pole stages with global feedback.
class T24DBResonantLPFilter1 : public TCoreFilter<FilterCores::FourPoleFeedback> {
 public:
  T24DBResonantLPFilter1();
  void Recalculate() override;
};

// Four stages with a cubic clipper on the last one; low-, high- or band-pass tap.
class T24DBResonantFilter2 : public TCoreFilter<FilterCores::FourPoleClipped> {
 public:
  enum : int16_t { LP = 0, HP = 1, BP = 2 };
  explicit T24DBResonantFilter2(int mode);
  void Recalculate() override;
};

class T24DBResonantFilter2LP : public T24DBResonantFilter2 {
 public:
  T24DBResonantFilter2LP() : T24DBResonantFilter2(LP) {}
};

class T24DBResonantFilter2HP : public T24DBResonantFilter2 {
 public:
  T24DBResonantFilter2HP() : T24DBResonantFilter2(HP) {}
};

class T24DBResonantFilter2BP : public T24DBResonantFilter2 {
 public:
  T24DBResonantFilter2BP() : T24DBResonantFilter2(BP) {}
};

// Four bilinear one-pole stages with feedback, cutoff mapped onto 0.12 x rate.
class T24DBResonantFilter3 : public TCoreFilter<FilterCores::FourPoleBilinear> {
 public:
  T24DBResonantFilter3();
  void Recalculate() override;
};

// Two one-pole stages with resonance feedback.
class TXResonantFilter1 : public TCoreFilter<FilterCores::TwoPoleFeedback> {
 public:
  // The coefficient reaches 1 where Cutoff reaches a quarter of the rate; past that
  // the feedback term divides by zero and, near the top of the range, the first
  // stage's pole leaves the unit circle.
  static constexpr float CoefficientMax = 0.999f;

  TXResonantFilter1();
  void Recalculate() override;
};
