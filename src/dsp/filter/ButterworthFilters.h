// Second-order Butterworth designs: a resonant pair and the plain four.
#pragma once

#include "dsp/filter/SingleBiquadFilter.h"

// Resonant low- or high-pass; the low-pass designs the mirrored frequency.
class TButterworthFilter1 : public TSingleBiquadFilter {
 public:
  static constexpr float MinFrequency = 40.0f;
  static constexpr float ResonanceTop = 1.3f;

  explicit TButterworthFilter1(int mode);
  void Recalculate() override;
  void ProcessSourceBlock() override;
};

class TButterworthFilter1LP : public TButterworthFilter1 {
 public:
  TButterworthFilter1LP() : TButterworthFilter1(0) {}
};

class TButterworthFilter1HP : public TButterworthFilter1 {
 public:
  TButterworthFilter1HP() : TButterworthFilter1(1) {}
};

// Plain Butterworth; Resonance has no effect. Band types take their width from Bandwidth.
class TButterworthFilter2 : public TSingleBiquadFilter {
 public:
  enum : int16_t { LP = 0, HP = 1, BP = 2, BR = 3 };
  static constexpr double Sqrt2 = 1.4142135;

  explicit TButterworthFilter2(int mode);
  void Recalculate() override;
};

class TButterworthFilter2LP : public TButterworthFilter2 {
 public:
  TButterworthFilter2LP() : TButterworthFilter2(LP) {}
};

class TButterworthFilter2HP : public TButterworthFilter2 {
 public:
  TButterworthFilter2HP() : TButterworthFilter2(HP) {}
};

class TButterworthFilter2BP : public TButterworthFilter2 {
 public:
  TButterworthFilter2BP() : TButterworthFilter2(BP) {}
};

class TButterworthFilter2BR : public TButterworthFilter2 {
 public:
  TButterworthFilter2BR() : TButterworthFilter2(BR) {}
};
