// Shapes that compare the input level with the amount or the threshold.
#include "fx/shaper/DSPShaperFamily.h"

using ShaperDetail::RoundEven;
using ShaperDetail::Sign;
using ShaperDetail::TDSPShaperKernel;

namespace {
constexpr float ThreeQuarters = 0.75f;
}  // namespace

class TDSPNullShaper final : public TDSPShaperKernel<TDSPNullShaper> {
 public:
  float Apply(float x) const { return x; }
};

class TDSPPulseWidthShaper1 final : public TDSPShaperKernel<TDSPPulseWidthShaper1> {
 public:
  void Recalculate() override {
    Upper = Amount >= 0.5f;
    Offset = ThreeQuarters * Threshold;
  }
  float Apply(float x) const {
    if (x == 0) return x;
    const float m = std::fabs(x);
    if (m >= Threshold) return x;
    if (Upper) return 0.1f * m * std::sqrt(m * InverseThreshold) * Sign(x);
    return (0.25f * m + Offset) * Sign(x);
  }

 private:
  bool Upper = false;
  float Offset = 0;
};

class TDSPEdgeCrushShaper1 final : public TDSPShaperKernel<TDSPEdgeCrushShaper1, true> {
 public:
  void Recalculate() override {
    Upper = Amount >= 0.5f;
    Offset = ThreeQuarters * Threshold;
  }
  float Apply(float x) const {
    if (x == 0) return x;
    const float m = std::fabs(x);
    if (m >= Threshold) return x;
    if (Upper) return 2.0f * m * m * InverseThreshold * Sign(x);
    return (0.5f * m + Offset) * Sign(x);
  }

 private:
  bool Upper = false;
  float Offset = 0;
};

class TDSPSquareShaper3 final : public TDSPShaperKernel<TDSPSquareShaper3> {
 public:
  void Recalculate() override { Level = ThreeQuarters * Amount; }
  float Apply(float x) const { return std::fabs(x) > Amount ? Sign(x) * Level : x; }

 private:
  float Level = 0;
};

class TDSPSquareShaper4 final : public TDSPShaperKernel<TDSPSquareShaper4> {
 public:
  void Recalculate() override { Level = ThreeQuarters * Amount; }
  float Apply(float x) const { return std::fabs(x) < Amount ? Sign(x) * Level : x; }

 private:
  float Level = 0;
};

class TDSPQuantizeShaper1 final : public TDSPShaperKernel<TDSPQuantizeShaper1> {
 public:
  void Recalculate() override { InverseAmount = Reciprocal(Amount); }
  float Apply(float x) const { return RoundEven(x * InverseAmount) * Amount; }

 private:
  float InverseAmount = 0;
};

class TDSPMinimumShaper1 final : public TDSPShaperKernel<TDSPMinimumShaper1> {
 public:
  float Apply(float x) const { return std::fabs(x) > Amount ? Sign(x) * Amount : x; }
};

class TDSPMaximumShaper1 final : public TDSPShaperKernel<TDSPMaximumShaper1> {
 public:
  float Apply(float x) const { return std::fabs(x) < Amount ? Sign(x) * Amount : x; }
};

class TDSPEdgeCrushShaper2 final : public TDSPShaperKernel<TDSPEdgeCrushShaper2> {
 public:
  void Recalculate() override {
    Upper = Amount >= 0.5f;
    UpperOffset = ThreeQuarters * Threshold;
    LowerOffset = 0.2f * 0.4f * Threshold;
  }
  float Apply(float x) const {
    if (x == 0) return x;
    const float m = std::fabs(x);
    if (m >= Threshold) return x;
    if (Upper) return (ThreeQuarters * m + UpperOffset) * Sign(x);
    return (LowerSlope * m + LowerOffset) * Sign(x);
  }

 private:
  static constexpr float LowerSlope = 0.2f * 3.394737f;
  bool Upper = false;
  float UpperOffset = 0;
  float LowerOffset = 0;
};

class TDSPPeakInvertShaper1 final : public TDSPShaperKernel<TDSPPeakInvertShaper1> {
 public:
  void Recalculate() override {
    Upper = Amount >= 0.5f;
    UpperOffset = 0.02f * Threshold;
    LowerOffset = 0.0002f * Threshold;
  }
  float Apply(float x) const {
    if (x == 0) return x;
    const float m = std::fabs(x);
    if (Upper) return m < Threshold ? -(Slope * m + UpperOffset) * Sign(x) : x;
    return m > Threshold ? -(Slope * m + LowerOffset) * Sign(x) : x;
  }

 private:
  static constexpr float Slope = 1.2f;
  bool Upper = false;
  float UpperOffset = 0;
  float LowerOffset = 0;
};

class TDSPSqrtShaper1 final : public TDSPShaperKernel<TDSPSqrtShaper1> {
 public:
  void Recalculate() override { RootAmount = std::sqrt(Amount); }
  float Apply(float x) const {
    if (x == 0 || !(std::fabs(x) > Amount)) return x;
    return 0.5f * x + Sign(x) * RootAmount;
  }

 private:
  float RootAmount = 0;
};

class TDSPPeakInvertShaper2 final : public TDSPShaperKernel<TDSPPeakInvertShaper2> {
 public:
  void Recalculate() override {
    Above = 1.0f - 2.0f * Amount;
    Below = 1.0f + 2.0f * Amount;
  }
  float Apply(float x) const { return std::fabs(x) >= Amount ? x * Above : x * Below; }

 private:
  float Above = 0;
  float Below = 0;
};

class TDSPSqrtShaper2 final : public TDSPShaperKernel<TDSPSqrtShaper2> {
 public:
  float Apply(float x) const { return Sign(x) * std::sqrt(std::fabs(x)) * Amount; }
};

namespace ShapeFactory {
Result NullShaper() { return std::make_unique<TDSPNullShaper>(); }
Result PulseWidthShaper1() { return std::make_unique<TDSPPulseWidthShaper1>(); }
Result EdgeCrushShaper1() { return std::make_unique<TDSPEdgeCrushShaper1>(); }
Result SquareShaper3() { return std::make_unique<TDSPSquareShaper3>(); }
Result SquareShaper4() { return std::make_unique<TDSPSquareShaper4>(); }
Result QuantizeShaper1() { return std::make_unique<TDSPQuantizeShaper1>(); }
Result MinimumShaper1() { return std::make_unique<TDSPMinimumShaper1>(); }
Result MaximumShaper1() { return std::make_unique<TDSPMaximumShaper1>(); }
Result EdgeCrushShaper2() { return std::make_unique<TDSPEdgeCrushShaper2>(); }
Result PeakInvertShaper1() { return std::make_unique<TDSPPeakInvertShaper1>(); }
Result SqrtShaper1() { return std::make_unique<TDSPSqrtShaper1>(); }
Result PeakInvertShaper2() { return std::make_unique<TDSPPeakInvertShaper2>(); }
Result SqrtShaper2() { return std::make_unique<TDSPSqrtShaper2>(); }
}  // namespace ShapeFactory
