// The group pass with eight chains per register. Built with AVX2 (and
// without fused multiply-adds, which would change the sums) and run only
// where the processor has it: everything compiled here for the wider
// instructions is this file's own (the lane type and every instantiation
// over it), so no shared inline function gets an AVX2 body.
#include "dsp/filter/FilterLaneKernel.h"
#include "dsp/filter/ResonantFilters.h"

#if defined(TALVARA_WIDE_LANES) && defined(__AVX2__)

#include <immintrin.h>

namespace FilterLanes {
namespace {

struct Lane8 {
  static constexpr int Width = 8;
  static constexpr int Align = 32;
  __m256 V;
  Lane8() = default;
  TALVARA_ALWAYS_INLINE Lane8(float x) : V(_mm256_set1_ps(x)) {}
  TALVARA_ALWAYS_INLINE explicit Lane8(__m256 v) : V(v) {}
  static TALVARA_ALWAYS_INLINE Lane8 Load(const float* p) { return Lane8(_mm256_load_ps(p)); }
  static TALVARA_ALWAYS_INLINE void Store(float* p, Lane8 l) { _mm256_store_ps(p, l.V); }
};

TALVARA_ALWAYS_INLINE Lane8 operator+(Lane8 a, Lane8 b) { return Lane8(_mm256_add_ps(a.V, b.V)); }
TALVARA_ALWAYS_INLINE Lane8 operator-(Lane8 a, Lane8 b) { return Lane8(_mm256_sub_ps(a.V, b.V)); }
TALVARA_ALWAYS_INLINE Lane8 operator*(Lane8 a, Lane8 b) { return Lane8(_mm256_mul_ps(a.V, b.V)); }

TALVARA_ALWAYS_INLINE Lane8 Flushed(Lane8 y) {
  const __m256i exponent = _mm256_and_si256(_mm256_castps_si256(y.V), _mm256_set1_epi32(0x7F800000));
  const __m256i zero = _mm256_cmpeq_epi32(exponent, _mm256_setzero_si256());
  return Lane8(_mm256_andnot_ps(_mm256_castsi256_ps(zero), y.V));
}

// As the SSE maximum and minimum: the second operand where either is NaN.
TALVARA_ALWAYS_INLINE Lane8 Above(Lane8 a, Lane8 b) { return Lane8(_mm256_max_ps(a.V, b.V)); }
TALVARA_ALWAYS_INLINE Lane8 Below(Lane8 a, Lane8 b) { return Lane8(_mm256_min_ps(a.V, b.V)); }
TALVARA_ALWAYS_INLINE Lane8 ZeroUnlessNumber(Lane8 t, Lane8 x) {
  return Lane8(_mm256_and_ps(_mm256_cmp_ps(t.V, t.V, _CMP_EQ_OQ), x.V));
}
TALVARA_ALWAYS_INLINE Lane8 Select(Lane8 mask, Lane8 a, Lane8 b) { return Lane8(_mm256_blendv_ps(b.V, a.V, mask.V)); }

template <typename... F>
TALVARA_ALWAYS_INLINE void Gather(Lane8& l, F... v) {
  l = Lane8(_mm256_setr_ps(v...));
}
template <typename... F>
TALVARA_ALWAYS_INLINE void Scatter(const Lane8& l, F&... v) {
  alignas(32) float t[8];
  _mm256_store_ps(t, l.V);
  int k = 0;
  ((v = t[k++]), ...);
}

}  // namespace

template <typename Core>
void RunWide(Core* const* first, Core* const* second, const GroupIo& io, int vectors) {
  if (second) {
    if (vectors == 1)
      RunLaneKernel<Lane8, 1, true>(first, second, io);
    else
      RunLaneKernel<Lane8, 2, true>(first, second, io);
  } else {
    if (vectors == 1)
      RunLaneKernel<Lane8, 1, false>(first, second, io);
    else
      RunLaneKernel<Lane8, 2, false>(first, second, io);
  }
}

template void RunWide<FilterCores::FourPoleFeedback>(FilterCores::FourPoleFeedback* const*,
                                                     FilterCores::FourPoleFeedback* const*, const GroupIo&, int);
template void RunWide<FilterCores::FourPoleClipped>(FilterCores::FourPoleClipped* const*,
                                                    FilterCores::FourPoleClipped* const*, const GroupIo&, int);
template void RunWide<FilterCores::FourPoleBilinear>(FilterCores::FourPoleBilinear* const*,
                                                     FilterCores::FourPoleBilinear* const*, const GroupIo&, int);

}  // namespace FilterLanes

#endif
