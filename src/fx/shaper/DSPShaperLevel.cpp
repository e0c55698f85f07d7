// Shapes that compare the input level with the amount or the threshold.
#include "fx/shaper/DSPShaperFamily.h"

using ShaperDetail::RoundEven;
using ShaperDetail::Sign;
using ShaperDetail::TDSPShaperKernel;
namespace C = ShaperLanes;

namespace {
constexpr float ThreeQuarters = 0.75f;
}  // namespace

class TDSPNullShaper final : public TDSPShaperKernel<TDSPNullShaper> {
 public:
  float Apply(float x) const { return x; }
};

// Samples at or above the threshold pass unchanged; those below it are reshaped. The lower half of
// the amount range lifts them and the upper half shrinks them.
class TDSPPulseWidthShaper1 final : public TDSPShaperKernel<TDSPPulseWidthShaper1> {
 public:
  void Recalculate() override {
    // The threshold is the same at equal distances either side of the middle, so this flag has to
    // tell the two halves apart.
    Upper = Amount >= 0.5f;
    Offset = ThreeQuarters * Threshold;
  }
  float Apply(float x) const {
    // Sign gives -1 for 0, so without this exit silence would become -Offset in the lower half.
    if (x == 0) return x;
    const float m = std::fabs(x);
    if (m >= Threshold) return x;
    // With Amount 0.75 the threshold is 0.5, and x = 0.125 gives 0.1 * 0.125 * 0.5 = 0.00625.
    if (Upper) return 0.1f * m * std::sqrt(m * InverseThreshold) * Sign(x);
    // With Amount 0.25 the threshold is 0.5 and Offset 0.375, so x = 0.2 becomes 0.425. At the
    // threshold the line reaches 0.5, so it joins the unchanged part without a step.
    return (0.25f * m + Offset) * Sign(x);
  }
  // The branch is taken once per chunk instead of once per sample. The kernel finishes the chunk
  // with Apply from the index the lanes return, so a change to either curve has to be made in
  // both.
  template <class Use>
  void WithCurve(Use&& use) const {
    if (Upper)
      use(C::PulseWidthUpper{Threshold, InverseThreshold});
    else
      use(C::LinearBelow{Threshold, 0.25f, Offset});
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
    // The parabola crosses the input at half the threshold: with threshold 0.5, x = 0.25 stays
    // 0.25, smaller samples shrink and larger ones grow, so 0.4 becomes 0.64.
    if (Upper) return 2.0f * m * m * InverseThreshold * Sign(x);
    // The steeper slope overshoots the threshold: with Amount 0.25, x = 0.4 becomes 0.2 + 0.375 =
    // 0.575, louder than an unchanged sample at 0.5.
    return (0.5f * m + Offset) * Sign(x);
  }
  template <class Use>
  void WithCurve(Use&& use) const {
    if (Upper)
      use(C::EdgeCrushUpper{Threshold, InverseThreshold});
    else
      use(C::LinearBelow{Threshold, 0.5f, Offset});
  }

 private:
  bool Upper = false;
  float Offset = 0;
};

class TDSPSquareShaper3 final : public TDSPShaperKernel<TDSPSquareShaper3> {
 public:
  void Recalculate() override { Level = ThreeQuarters * Amount; }
  // Loud samples drop to a level below the amount they exceeded: with Amount 0.4, 0.5 becomes 0.3
  // while 0.35 passes.
  float Apply(float x) const { return std::fabs(x) > Amount ? Sign(x) * Level : x; }
  template <class Use>
  void WithCurve(Use&& use) const {
    use(C::LevelAbove{Amount, Level});
  }

 private:
  float Level = 0;
};

class TDSPSquareShaper4 final : public TDSPShaperKernel<TDSPSquareShaper4> {
 public:
  void Recalculate() override { Level = ThreeQuarters * Amount; }
  // The counterpart for quiet samples: with Amount 0.4, 0.1 becomes 0.3. An input of 0 takes the
  // negative sign and gives -Level.
  float Apply(float x) const { return std::fabs(x) < Amount ? Sign(x) * Level : x; }
  template <class Use>
  void WithCurve(Use&& use) const {
    use(C::LevelBelow{Amount, Level});
  }

 private:
  float Level = 0;
};

class TDSPQuantizeShaper1 final : public TDSPShaperKernel<TDSPQuantizeShaper1> {
 public:
  void Recalculate() override { InverseAmount = Reciprocal(Amount); }
  // Snaps to the nearest multiple of Amount: with Amount 0.3, x = 0.5 is 1.67 steps, rounds to 2
  // and gives 0.6, while x = 0.1 gives 0.
  float Apply(float x) const { return RoundEven(x * InverseAmount) * Amount; }

 private:
  float InverseAmount = 0;
};

class TDSPMinimumShaper1 final : public TDSPShaperKernel<TDSPMinimumShaper1> {
 public:
  // A hard clip at Amount. The lanes reuse the level curve with the limit and the level set to the
  // same value.
  float Apply(float x) const { return std::fabs(x) > Amount ? Sign(x) * Amount : x; }
  template <class Use>
  void WithCurve(Use&& use) const {
    use(C::LevelAbove{Amount, Amount});
  }
};

class TDSPMaximumShaper1 final : public TDSPShaperKernel<TDSPMaximumShaper1> {
 public:
  // Raises quiet samples to Amount and keeps their sign; 0 counts as negative and gives -Amount.
  float Apply(float x) const { return std::fabs(x) < Amount ? Sign(x) * Amount : x; }
  template <class Use>
  void WithCurve(Use&& use) const {
    use(C::LevelBelow{Amount, Amount});
  }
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
    // With threshold 0.5, x = 0.2 becomes 0.15 + 0.375 = 0.525. Just below the threshold the
    // output nears 1.5 times the threshold, then falls back to the input.
    if (Upper) return (ThreeQuarters * m + UpperOffset) * Sign(x);
    // The slope is about 0.68 and the offset 0.08 of the threshold, so with threshold 0.5, x = 0.2
    // becomes about 0.176.
    return (LowerSlope * m + LowerOffset) * Sign(x);
  }
  template <class Use>
  void WithCurve(Use&& use) const {
    if (Upper)
      use(C::LinearBelow{Threshold, ThreeQuarters, UpperOffset});
    else
      use(C::LinearBelow{Threshold, LowerSlope, LowerOffset});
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
    // The upper half inverts what lies below the threshold: with Amount 0.75, x = 0.2 becomes
    // -(0.24 + 0.01) = -0.25.
    if (Upper) return m < Threshold ? -(Slope * m + UpperOffset) * Sign(x) : x;
    // The lower half inverts the peaks instead: with Amount 0.25, x = 0.6 becomes -0.7201, and
    // samples up to 0.5 pass.
    return m > Threshold ? -(Slope * m + LowerOffset) * Sign(x) : x;
  }
  template <class Use>
  void WithCurve(Use&& use) const {
    // The lanes receive only the threshold and the offset, so a new slope has to be changed there
    // as well.
    static_assert(Slope == 1.2f, "the lanes' curve multiplies by 1.2");
    if (Upper)
      use(C::PeakInvert<true>{Threshold, UpperOffset});
    else
      use(C::PeakInvert<false>{Threshold, LowerOffset});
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
    // Written as a negated comparison so that a not-a-number sample also returns unchanged.
    if (x == 0 || !(std::fabs(x) > Amount)) return x;
    // With Amount 0.25 the root is 0.5, so x = 0.5 becomes 0.25 + 0.5 = 0.75.
    return 0.5f * x + Sign(x) * RootAmount;
  }
  template <class Use>
  void WithCurve(Use&& use) const {
    use(C::RootAbove{Amount, RootAmount});
  }

 private:
  float RootAmount = 0;
};

class TDSPPeakInvertShaper2 final : public TDSPShaperKernel<TDSPPeakInvertShaper2> {
 public:
  void Recalculate() override {
    // This gain turns negative only for amounts above 0.5. With Amount 0.75 the gains are -0.5 and
    // 2.5, so 0.8 becomes -0.4 and 0.2 becomes 0.5; at 0.5 the peaks are muted.
    Above = 1.0f - 2.0f * Amount;
    Below = 1.0f + 2.0f * Amount;
  }
  float Apply(float x) const { return std::fabs(x) >= Amount ? x * Above : x * Below; }
  template <class Use>
  void WithCurve(Use&& use) const {
    use(C::TwoGains{Amount, Above, Below});
  }

 private:
  float Above = 0;
  float Below = 0;
};

class TDSPSqrtShaper2 final : public TDSPShaperKernel<TDSPSqrtShaper2> {
 public:
  // Samples smaller than Amount squared get louder and larger ones quieter: with Amount 0.5, 0.04
  // becomes 0.1, 0.25 stays and 1 becomes 0.5.
  float Apply(float x) const { return Sign(x) * std::sqrt(std::fabs(x)) * Amount; }
  template <class Use>
  void WithCurve(Use&& use) const {
    use(C::SignedRoot{Amount});
  }
};

namespace ShapeFactory {
// A new class needs a function here, its declaration in the family header and an entry in the
// catalogue's list before an index can select it.
TDSPShaper* NullShaper(void* storage) { return ShaperDetail::BuildShape<TDSPNullShaper>(storage); }
TDSPShaper* PulseWidthShaper1(void* storage) { return ShaperDetail::BuildShape<TDSPPulseWidthShaper1>(storage); }
TDSPShaper* EdgeCrushShaper1(void* storage) { return ShaperDetail::BuildShape<TDSPEdgeCrushShaper1>(storage); }
TDSPShaper* SquareShaper3(void* storage) { return ShaperDetail::BuildShape<TDSPSquareShaper3>(storage); }
TDSPShaper* SquareShaper4(void* storage) { return ShaperDetail::BuildShape<TDSPSquareShaper4>(storage); }
TDSPShaper* QuantizeShaper1(void* storage) { return ShaperDetail::BuildShape<TDSPQuantizeShaper1>(storage); }
TDSPShaper* MinimumShaper1(void* storage) { return ShaperDetail::BuildShape<TDSPMinimumShaper1>(storage); }
TDSPShaper* MaximumShaper1(void* storage) { return ShaperDetail::BuildShape<TDSPMaximumShaper1>(storage); }
TDSPShaper* EdgeCrushShaper2(void* storage) { return ShaperDetail::BuildShape<TDSPEdgeCrushShaper2>(storage); }
TDSPShaper* PeakInvertShaper1(void* storage) { return ShaperDetail::BuildShape<TDSPPeakInvertShaper1>(storage); }
TDSPShaper* SqrtShaper1(void* storage) { return ShaperDetail::BuildShape<TDSPSqrtShaper1>(storage); }
TDSPShaper* PeakInvertShaper2(void* storage) { return ShaperDetail::BuildShape<TDSPPeakInvertShaper2>(storage); }
TDSPShaper* SqrtShaper2(void* storage) { return ShaperDetail::BuildShape<TDSPSqrtShaper2>(storage); }
}  // namespace ShapeFactory
