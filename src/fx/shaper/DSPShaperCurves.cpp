// Shapes built on exponentials, logarithms and trigonometric functions.
#include "fx/shaper/DSPShaperFamily.h"

using ShaperDetail::BoundedExp;
using ShaperDetail::Sign;
using ShaperDetail::TDSPShaperKernel;

// The exponential is 1 at x = 0, so the output there is Amount, not 0. The bound on the exponent
// keeps large positive inputs finite.
class TDSPExpShaper1 final : public TDSPShaperKernel<TDSPExpShaper1> {
 public:
  float Apply(float x) const { return BoundedExp(x) * Amount + 0.4f * x; }
};

class TDSPLnShaper1 final : public TDSPShaperKernel<TDSPLnShaper1, true> {
 public:
  float Apply(float x) const {
    // The one-sample path never arrives here with 0, but the chunk path does, and log(0) is minus
    // infinity.
    if (x == 0) return x;
    // The logarithm is negative below 1, so quiet samples change sign: x = 0.5 with Amount 0.5
    // gives about -0.35.
    return std::log(std::fabs(x)) * Amount * Sign(x);
  }
};

class TDSPLnShaper2 final : public TDSPShaperKernel<TDSPLnShaper2, true> {
 public:
  void Recalculate() override { Depth = 0.3f * Amount; }
  float Apply(float x) const {
    if (x == 0) return x;
    // Below magnitude 1 the logarithm pulls the sample towards 0 and may carry it past: with
    // Amount 0.5, Depth is 0.15 and x = 0.5 becomes about 0.40.
    return Depth * Sign(x) * std::log(std::fabs(x)) + x;
  }

 private:
  float Depth = 0;
};

class TDSPLnShaper3 final : public TDSPShaperKernel<TDSPLnShaper3, true> {
 public:
  void Recalculate() override { Depth = 0.5f * Amount; }
  float Apply(float x) const {
    if (x == 0) return x;
    // The subtraction pushes the other way: with Amount 0.5, Depth is 0.25 and x = 0.5 rises to
    // about 0.67.
    return x - Depth * Sign(x) * std::log(std::fabs(x));
  }

 private:
  float Depth = 0;
};

class TDSPLnShaper4 final : public TDSPShaperKernel<TDSPLnShaper4, true> {
 public:
  void Recalculate() override { Depth = 0.5f * Amount; }
  float Apply(float x) const {
    if (x == 0) return x;
    const float m = std::fabs(x);
    // The last term has no sign, so the two halves differ: the logarithm is 0 at magnitude 1, and
    // inputs 1 and -1 give about 1.023 and -0.977.
    return Depth * Sign(x) * std::log(m) + x + m / 44.0f;
  }

 private:
  float Depth = 0;
};

class TDSPTanShaper1 final : public TDSPShaperKernel<TDSPTanShaper1, true> {
 public:
  float Apply(float x) const {
    if (x == 0) return x;
    // For small x the tangent is close to x, so the gain there is about 1 - Amount.
    return x - std::tan(x) * Amount;
  }
};

class TDSPCoTanShaper1 final : public TDSPShaperKernel<TDSPCoTanShaper1, true> {
 public:
  void Recalculate() override { Depth = 0.1f * Amount; }
  float Apply(float x) const {
    if (x == 0) return x;
    // Near 0 the cotangent overflows (or tan flushes to 0); hold it at the
    // largest float so the product stays finite and the clamp decides.
    const float t = std::tan(x);
    float cot = t != 0 ? 1.0f / t : Sign(x) * FLT_MAX;
    ClampSingle(cot, -FLT_MAX, FLT_MAX);
    float y = x - Depth * cot;
    // The cotangent grows without limit towards 0, so small samples end at the limit: with Amount
    // 0.5, x = 0.01 gives about -4.99 and leaves as -3.
    ClampSingle(y, -Limit, Limit);
    return y;
  }

 private:
  static constexpr float Limit = 3.0f;
  float Depth = 0;
};

class TDSPPowerShaper1 final : public TDSPShaperKernel<TDSPPowerShaper1, true> {
 public:
  void Recalculate() override {
    // Apply raises Amount to the power x as exp(x * log(Amount)). Amount is 0 until it is first
    // set, and its logarithm would be minus infinity.
    LogAmount = Amount > 0 ? std::log(Amount) : 0.0f;
    Gain = 3.0f * Amount;
  }
  float Apply(float x) const {
    if (x == 0) return x;
    // With Amount 0.5, x = 1 gives (0.5 - 1.05) * 1.5 = -0.825. Amount is below 1, so negative x
    // makes the power grow, up to the exponent bound.
    return (BoundedExp(x * LogAmount) - 1.05f) * Gain;
  }

 private:
  float LogAmount = 0;
  float Gain = 0;
};

class TDSPSinShaper1 final : public TDSPShaperKernel<TDSPSinShaper1, true> {
 public:
  float Apply(float x) const {
    if (x == 0) return x;
    // Around 0 the two factors combine to a gain of about 1 - Amount squared, for example 0.75 at
    // Amount 0.5.
    return (x - std::sin(x) * Amount) * (Amount + 1.0f);
  }
};

// Positive input gives negative output.
class TDSPExpShaper2 final : public TDSPShaperKernel<TDSPExpShaper2> {
 public:
  void Recalculate() override { Rate = 0.2f + Amount; }
  float Apply(float x) const {
    if (x == 0) return 0.0f;
    // The magnitude rises from 0 towards 1: with Amount 0.8 the rate is 1, and x = 1 gives about
    // -0.63.
    return -Sign(x) * (1.0f - std::exp(-Rate * std::fabs(x)));
  }

 private:
  float Rate = 0.2f;
};

namespace ShapeFactory {
TDSPShaper* ExpShaper1(void* storage) { return ShaperDetail::BuildShape<TDSPExpShaper1>(storage); }
TDSPShaper* LnShaper1(void* storage) { return ShaperDetail::BuildShape<TDSPLnShaper1>(storage); }
TDSPShaper* LnShaper2(void* storage) { return ShaperDetail::BuildShape<TDSPLnShaper2>(storage); }
TDSPShaper* LnShaper3(void* storage) { return ShaperDetail::BuildShape<TDSPLnShaper3>(storage); }
TDSPShaper* LnShaper4(void* storage) { return ShaperDetail::BuildShape<TDSPLnShaper4>(storage); }
TDSPShaper* TanShaper1(void* storage) { return ShaperDetail::BuildShape<TDSPTanShaper1>(storage); }
TDSPShaper* CoTanShaper1(void* storage) { return ShaperDetail::BuildShape<TDSPCoTanShaper1>(storage); }
TDSPShaper* PowerShaper1(void* storage) { return ShaperDetail::BuildShape<TDSPPowerShaper1>(storage); }
TDSPShaper* SinShaper1(void* storage) { return ShaperDetail::BuildShape<TDSPSinShaper1>(storage); }
TDSPShaper* ExpShaper2(void* storage) { return ShaperDetail::BuildShape<TDSPExpShaper2>(storage); }
}  // namespace ShapeFactory
