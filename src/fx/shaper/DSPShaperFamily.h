// Shared machinery of the concrete shapes. Each shape supplies Apply(x), the
// curve for one sample; the kernel turns it into the one-sample and the chunk
// path, so both paths always use the same curve and the chunk loop inlines it.
#pragma once

#include <cfloat>
#include <cmath>
#include <memory>

#include "dsp/DSPMath.h"
#include "fx/shaper/DSPShaper.h"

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
    for (int i = 0; i < count; ++i) values[i] = shape.Apply(values[i]);
  }
};

}  // namespace ShaperDetail

// Factories of the concrete shapes, one per class, collected in list order by
// the catalogue.
namespace ShapeFactory {
using Result = std::unique_ptr<TDSPShaper>;
// Level and threshold shapes.
Result NullShaper();
Result PulseWidthShaper1();
Result EdgeCrushShaper1();
Result SquareShaper3();
Result SquareShaper4();
Result QuantizeShaper1();
Result MinimumShaper1();
Result MaximumShaper1();
Result EdgeCrushShaper2();
Result PeakInvertShaper1();
Result SqrtShaper1();
Result PeakInvertShaper2();
Result SqrtShaper2();
// Shapes with state or noise.
Result SquareShaper1();
Result SquareShaper2();
Result SquareShaper5();
Result RandomShaper1();
Result RandomShaper2();
Result TestShaper1();
// Transcendental curves.
Result ExpShaper1();
Result LnShaper1();
Result LnShaper2();
Result LnShaper3();
Result LnShaper4();
Result TanShaper1();
Result CoTanShaper1();
Result PowerShaper1();
Result SinShaper1();
Result ExpShaper2();
// Fuzz curves.
Result FuzzShaper1();
Result FuzzShaper2();
Result FuzzShaper3();
Result FuzzShaper4();
Result FuzzShaper5();
}  // namespace ShapeFactory
