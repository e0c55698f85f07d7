// Shapes that compare the input level with the amount or the threshold.
#include "fx/shaper/DSPShaperFamily.h"

using ShaperDetail::RoundEven;
using ShaperDetail::Sign;
using ShaperDetail::TDSPShaperKernel;
#ifdef TALVARA_SSE2_ROUNDING
namespace L = ShaperDetail::Lanes;
#endif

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
#ifdef TALVARA_SSE2_ROUNDING
  template <class Run>
  void WithLanes(Run&& run) const {
    const L::V t = L::Set(Threshold), inverse = L::Set(InverseThreshold), offset = L::Set(Offset);
    auto kept = [t](L::V x, L::V m) { return _mm_or_ps(L::IsZero(x), _mm_cmpge_ps(m, t)); };
    if (Upper) {
      run([=](L::V x) {
        const L::V m = L::Abs(x);
        const L::V root = _mm_sqrt_ps(_mm_mul_ps(m, inverse));
        const L::V y = _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(L::Set(0.1f), m), root), L::SignOf(x));
        return L::Select(kept(x, m), x, y);
      });
    } else {
      run([=](L::V x) {
        const L::V m = L::Abs(x);
        const L::V y = _mm_mul_ps(_mm_add_ps(_mm_mul_ps(L::Set(0.25f), m), offset), L::SignOf(x));
        return L::Select(kept(x, m), x, y);
      });
    }
  }
#endif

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
#ifdef TALVARA_SSE2_ROUNDING
  template <class Run>
  void WithLanes(Run&& run) const {
    const L::V t = L::Set(Threshold), inverse = L::Set(InverseThreshold), offset = L::Set(Offset);
    auto kept = [t](L::V x, L::V m) { return _mm_or_ps(L::IsZero(x), _mm_cmpge_ps(m, t)); };
    if (Upper) {
      run([=](L::V x) {
        const L::V m = L::Abs(x);
        const L::V y = _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(_mm_mul_ps(L::Set(2.0f), m), m), inverse), L::SignOf(x));
        return L::Select(kept(x, m), x, y);
      });
    } else {
      run([=](L::V x) {
        const L::V m = L::Abs(x);
        const L::V y = _mm_mul_ps(_mm_add_ps(_mm_mul_ps(L::Set(0.5f), m), offset), L::SignOf(x));
        return L::Select(kept(x, m), x, y);
      });
    }
  }
#endif

 private:
  bool Upper = false;
  float Offset = 0;
};

class TDSPSquareShaper3 final : public TDSPShaperKernel<TDSPSquareShaper3> {
 public:
  void Recalculate() override { Level = ThreeQuarters * Amount; }
  float Apply(float x) const { return std::fabs(x) > Amount ? Sign(x) * Level : x; }
#ifdef TALVARA_SSE2_ROUNDING
  template <class Run>
  void WithLanes(Run&& run) const {
    const L::V a = L::Set(Amount), level = L::Set(Level);
    run([=](L::V x) { return L::Select(_mm_cmpgt_ps(L::Abs(x), a), _mm_mul_ps(L::SignOf(x), level), x); });
  }
#endif

 private:
  float Level = 0;
};

class TDSPSquareShaper4 final : public TDSPShaperKernel<TDSPSquareShaper4> {
 public:
  void Recalculate() override { Level = ThreeQuarters * Amount; }
  float Apply(float x) const { return std::fabs(x) < Amount ? Sign(x) * Level : x; }
#ifdef TALVARA_SSE2_ROUNDING
  template <class Run>
  void WithLanes(Run&& run) const {
    const L::V a = L::Set(Amount), level = L::Set(Level);
    run([=](L::V x) { return L::Select(_mm_cmplt_ps(L::Abs(x), a), _mm_mul_ps(L::SignOf(x), level), x); });
  }
#endif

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
#ifdef TALVARA_SSE2_ROUNDING
  template <class Run>
  void WithLanes(Run&& run) const {
    const L::V a = L::Set(Amount);
    run([=](L::V x) { return L::Select(_mm_cmpgt_ps(L::Abs(x), a), _mm_mul_ps(L::SignOf(x), a), x); });
  }
#endif
};

class TDSPMaximumShaper1 final : public TDSPShaperKernel<TDSPMaximumShaper1> {
 public:
  float Apply(float x) const { return std::fabs(x) < Amount ? Sign(x) * Amount : x; }
#ifdef TALVARA_SSE2_ROUNDING
  template <class Run>
  void WithLanes(Run&& run) const {
    const L::V a = L::Set(Amount);
    run([=](L::V x) { return L::Select(_mm_cmplt_ps(L::Abs(x), a), _mm_mul_ps(L::SignOf(x), a), x); });
  }
#endif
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
#ifdef TALVARA_SSE2_ROUNDING
  template <class Run>
  void WithLanes(Run&& run) const {
    const L::V t = L::Set(Threshold);
    const L::V slope = L::Set(Upper ? ThreeQuarters : LowerSlope);
    const L::V offset = L::Set(Upper ? UpperOffset : LowerOffset);
    run([=](L::V x) {
      const L::V m = L::Abs(x);
      const L::V y = _mm_mul_ps(_mm_add_ps(_mm_mul_ps(slope, m), offset), L::SignOf(x));
      return L::Select(_mm_or_ps(L::IsZero(x), _mm_cmpge_ps(m, t)), x, y);
    });
  }
#endif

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
#ifdef TALVARA_SSE2_ROUNDING
  template <class Run>
  void WithLanes(Run&& run) const {
    const L::V t = L::Set(Threshold), offset = L::Set(Upper ? UpperOffset : LowerOffset);
    auto inverted = [offset](L::V x, L::V m) {
      const L::V a = _mm_add_ps(_mm_mul_ps(L::Set(Slope), m), offset);
      return _mm_mul_ps(_mm_xor_ps(a, L::Set(-0.0f)), L::SignOf(x));
    };
    if (Upper) {
      run([=](L::V x) {
        const L::V m = L::Abs(x);
        const L::V shaped = _mm_andnot_ps(L::IsZero(x), _mm_cmplt_ps(m, t));
        return L::Select(shaped, inverted(x, m), x);
      });
    } else {
      run([=](L::V x) {
        const L::V m = L::Abs(x);
        const L::V shaped = _mm_andnot_ps(L::IsZero(x), _mm_cmpgt_ps(m, t));
        return L::Select(shaped, inverted(x, m), x);
      });
    }
  }
#endif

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
#ifdef TALVARA_SSE2_ROUNDING
  template <class Run>
  void WithLanes(Run&& run) const {
    const L::V a = L::Set(Amount), root = L::Set(RootAmount);
    run([=](L::V x) {
      const L::V shaped = _mm_andnot_ps(L::IsZero(x), _mm_cmpgt_ps(L::Abs(x), a));
      const L::V y = _mm_add_ps(_mm_mul_ps(L::Set(0.5f), x), _mm_mul_ps(L::SignOf(x), root));
      return L::Select(shaped, y, x);
    });
  }
#endif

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
#ifdef TALVARA_SSE2_ROUNDING
  template <class Run>
  void WithLanes(Run&& run) const {
    const L::V a = L::Set(Amount), above = L::Set(Above), below = L::Set(Below);
    run([=](L::V x) { return _mm_mul_ps(x, L::Select(_mm_cmpge_ps(L::Abs(x), a), above, below)); });
  }
#endif

 private:
  float Above = 0;
  float Below = 0;
};

class TDSPSqrtShaper2 final : public TDSPShaperKernel<TDSPSqrtShaper2> {
 public:
  float Apply(float x) const { return Sign(x) * std::sqrt(std::fabs(x)) * Amount; }
#ifdef TALVARA_SSE2_ROUNDING
  template <class Run>
  void WithLanes(Run&& run) const {
    const L::V a = L::Set(Amount);
    run([=](L::V x) { return _mm_mul_ps(_mm_mul_ps(L::SignOf(x), _mm_sqrt_ps(L::Abs(x))), a); });
  }
#endif
};

namespace ShapeFactory {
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
