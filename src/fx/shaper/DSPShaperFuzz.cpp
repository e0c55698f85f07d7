// Fuzz curves: bends that push the signal towards a ceiling.
#include "fx/shaper/DSPShaperFamily.h"

using ShaperDetail::Pi;
using ShaperDetail::TDSPShaperKernel;

// 2x - x^2 on the positive side, mirrored to the negative side so the curve
// stays odd (only odd harmonics) and keeps the slope 1 + a through 0.
class TDSPFuzzShaper1 final : public TDSPShaperKernel<TDSPFuzzShaper1> {
 public:
  void Recalculate() override { Dry = 1.0f - Amount; }
  float Apply(float x) const { return (2.0f * x - x * std::fabs(x)) * Amount + Dry * x; }

 private:
  float Dry = 1.0f;
};

class TDSPFuzzShaper2 final : public TDSPShaperKernel<TDSPFuzzShaper2> {
 public:
  void Recalculate() override {
    const float b0 = 0.064f - 0.125f * Amount;
    K = 2.0f * b0 / (1.0f - b0);
    Gain = (K + 1.0f) * 32.0f * Amount;
    Dry = 1.0f - Amount;
  }
  float Apply(float x) const {
    // For amounts above about 0.51 k is negative and the denominator reaches
    // zero at |x| = -1/k (8.7 and beyond); holding it at a floor keeps those
    // rare large inputs finite without touching the curve below the pole.
    float denominator = K * std::fabs(x) + 1.0f;
    if (denominator < MinDenominator) denominator = MinDenominator;
    return Gain * x / denominator + Dry * x;
  }

 private:
  static constexpr float MinDenominator = 0.01f;
  float K = 0;
  float Gain = 0;
  float Dry = 1.0f;
};

class TDSPFuzzShaper3 final : public TDSPShaperKernel<TDSPFuzzShaper3> {
 public:
  void Recalculate() override {
    const float p = 100.0f * Amount;
    K = 2.0f * p * Reciprocal(100.0f - p);
    Gain = 1.0f + K;
  }
  float Apply(float x) const { return Gain * x / (K * std::fabs(x) + 1.0f); }

 private:
  float K = 0;
  float Gain = 1.0f;
};

// Only the positive side is limited.
class TDSPFuzzShaper4 final : public TDSPShaperKernel<TDSPFuzzShaper4> {
 public:
  void Recalculate() override {
    Omega = Pi * Amount;
    InverseSine = Reciprocal(std::sin(Omega));
    Knee = Reciprocal(Amount);
  }
  float Apply(float x) const { return x > Knee ? 1.0f : std::sin(Omega * x) * InverseSine; }

 private:
  float Omega = 0;
  float InverseSine = 0;
  float Knee = 0;
};

// x (|x| + k) / (x^2 + (k - 1) |x| + 1): gain k around 0, exactly +-1 at +-1,
// and towards +-1 for large inputs. The denominator is at least 0.75 for every
// k >= 0, so the curve is finite everywhere; double precision keeps x^2 from
// overflowing for any float input.
class TDSPFuzzShaper5 final : public TDSPShaperKernel<TDSPFuzzShaper5> {
 public:
  void Recalculate() override {
    K = 10.0f * Amount;
    KMinusOne = K - 1.0f;
  }
  float Apply(float x) const {
    if (x == 0) return x;
    const double v = x;
    const double m = std::fabs(v);
    return static_cast<float>(v * (m + K) / (v * v + KMinusOne * m + 1.0));
  }

 private:
  float K = 0;
  float KMinusOne = -1.0f;
};

namespace ShapeFactory {
TDSPShaper* FuzzShaper1(void* storage) { return ShaperDetail::BuildShape<TDSPFuzzShaper1>(storage); }
TDSPShaper* FuzzShaper2(void* storage) { return ShaperDetail::BuildShape<TDSPFuzzShaper2>(storage); }
TDSPShaper* FuzzShaper3(void* storage) { return ShaperDetail::BuildShape<TDSPFuzzShaper3>(storage); }
TDSPShaper* FuzzShaper4(void* storage) { return ShaperDetail::BuildShape<TDSPFuzzShaper4>(storage); }
TDSPShaper* FuzzShaper5(void* storage) { return ShaperDetail::BuildShape<TDSPFuzzShaper5>(storage); }
}  // namespace ShapeFactory
