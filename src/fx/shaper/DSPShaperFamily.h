// Shared machinery of the concrete shapes. Each shape supplies Apply(x), the
// curve for one sample; the kernel turns it into the one-sample and the chunk
// path, so both paths always use the same curve and the chunk loop inlines it.
#pragma once

#include <cfloat>
#include <cmath>
#include <new>

#include "dsp/DSPMath.h"
#include "fx/shaper/DSPShaper.h"
#include "fx/shaper/DSPShaperCatalogue.h"
#include "fx/shaper/ShaperLanes.h"

namespace ShaperDetail {

constexpr float Pi = 3.14159265358979f;
// expf overflows just above 88; shapes with an exponential stay finite below this.
constexpr float MaxExpArgument = 80.0f;

inline float Sign(float x) { return x > 0 ? 1.0f : -1.0f; }

inline float BoundedExp(float x) { return std::exp(x < MaxExpArgument ? x : MaxExpArgument); }

// Round to nearest, ties to even, without a library call: adding 1.5 * 2^23
// leaves no fraction bits for |v| < 2^22. Larger values fall back to rint.
inline float RoundEven(float v) {
  constexpr float Magic = 12582912.0f;
  constexpr float Limit = 4194304.0f;
  if (std::fabs(v) < Limit) {
    const float shifted = v + Magic;
    return shifted - Magic;
  }
  return std::rint(v);
}

#ifdef TALVARA_SSE2_ROUNDING
// A shape offers its curve on several lanes (ShaperLanes.h) with
// `template <class Use> void WithCurve(Use&& use) const`, calling use once
// with the curve of its current setting (constants captured, one curve per
// setting, so the loop decides nothing per sample).
template <class Shape>
concept HasLanes = requires(const Shape& s) {
  s.WithCurve([](const auto&) {});
};
#endif

// KeepsOutputOnZero: the one-sample path leaves Output at its previous value
// when the input is exactly 0 (the chunk path still applies the curve).
template <class Shape, bool KeepsOutputOnZero = false>
class TDSPShaperKernel : public TDSPShaper {
 public:
  void Process() override {
    if constexpr (KeepsOutputOnZero) {
      if (Input == 0) return;
    }
    Output = static_cast<Shape*>(this)->Apply(Input);
  }
  void ProcessChunk(float* values) override {
    Shape& shape = *static_cast<Shape*>(this);
    const int count = RateInfo->ChunkSize;
    int i = 0;
#ifdef TALVARA_SSE2_ROUNDING
    if constexpr (HasLanes<Shape>) {
      shape.WithCurve([&](const auto& curve) { i = ShaperLanes::Run(curve, values, count); });
    }
#endif
    for (; i < count; ++i) values[i] = shape.Apply(values[i]);
  }
};

// Builds a shape in storage the caller owns. Every shape the catalogue lists
// is built through here, so each is checked against the room a holder keeps.
template <class Shape>
TDSPShaper* BuildShape(void* storage) {
  static_assert(sizeof(Shape) <= Shapes::StorageBytes, "a shape outgrows the holder's storage");
  static_assert(alignof(Shape) <= Shapes::StorageAlign, "a shape needs stronger alignment than the holder's storage");
  return ::new (storage) Shape();
}

}  // namespace ShaperDetail

// Factories of the concrete shapes, one per class, collected in list order by
// the catalogue. Each builds its shape in the storage given (Shapes::StorageBytes,
// aligned to Shapes::StorageAlign).
namespace ShapeFactory {
using Result = TDSPShaper*;
// Level and threshold shapes.
Result NullShaper(void* storage);
Result PulseWidthShaper1(void* storage);
Result EdgeCrushShaper1(void* storage);
Result SquareShaper3(void* storage);
Result SquareShaper4(void* storage);
Result QuantizeShaper1(void* storage);
Result MinimumShaper1(void* storage);
Result MaximumShaper1(void* storage);
Result EdgeCrushShaper2(void* storage);
Result PeakInvertShaper1(void* storage);
Result SqrtShaper1(void* storage);
Result PeakInvertShaper2(void* storage);
Result SqrtShaper2(void* storage);
// Shapes with state or noise.
Result SquareShaper1(void* storage);
Result SquareShaper2(void* storage);
Result SquareShaper5(void* storage);
Result RandomShaper1(void* storage);
Result RandomShaper2(void* storage);
Result TestShaper1(void* storage);
// Transcendental curves.
Result ExpShaper1(void* storage);
Result LnShaper1(void* storage);
Result LnShaper2(void* storage);
Result LnShaper3(void* storage);
Result LnShaper4(void* storage);
Result TanShaper1(void* storage);
Result CoTanShaper1(void* storage);
Result PowerShaper1(void* storage);
Result SinShaper1(void* storage);
Result ExpShaper2(void* storage);
// Fuzz curves.
Result FuzzShaper1(void* storage);
Result FuzzShaper2(void* storage);
Result FuzzShaper3(void* storage);
Result FuzzShaper4(void* storage);
Result FuzzShaper5(void* storage);
}  // namespace ShapeFactory
