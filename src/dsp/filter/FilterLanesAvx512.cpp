// The group pass with sixteen chains per register. Built with AVX-512 (and
// without fused multiply-adds, which would change the sums) and run only
// where the processor and the operating system have it: as in the AVX2
// file, everything compiled here for the wider instructions is this file's
// own. Sixteen chains fill one register, so a voice group's sixteen chains
// take half the instructions of two eight-chain registers, and the state of
// both filters stays in registers.
#include "dsp/filter/FilterLaneKernel.h"
#include "dsp/filter/ResonantFilters.h"

#if defined(TALVARA_WIDE_LANES) && defined(__AVX512F__)

#include <immintrin.h>

namespace FilterLanes {
namespace {

struct Lane16 {
  static constexpr int Width = 16;
  static constexpr int Align = 64;
  __m512 V;
  Lane16() = default;
  TALVARA_ALWAYS_INLINE Lane16(float x) : V(_mm512_set1_ps(x)) {}
  TALVARA_ALWAYS_INLINE explicit Lane16(__m512 v) : V(v) {}
  static TALVARA_ALWAYS_INLINE Lane16 Load(const float* p) { return Lane16(_mm512_load_ps(p)); }
  static TALVARA_ALWAYS_INLINE void Store(float* p, Lane16 l) { _mm512_store_ps(p, l.V); }
};

TALVARA_ALWAYS_INLINE Lane16 operator+(Lane16 a, Lane16 b) { return Lane16(_mm512_add_ps(a.V, b.V)); }
TALVARA_ALWAYS_INLINE Lane16 operator-(Lane16 a, Lane16 b) { return Lane16(_mm512_sub_ps(a.V, b.V)); }
TALVARA_ALWAYS_INLINE Lane16 operator*(Lane16 a, Lane16 b) { return Lane16(_mm512_mul_ps(a.V, b.V)); }

// Lanes whose eight exponent bits are all clear become +0.
TALVARA_ALWAYS_INLINE Lane16 Flushed(Lane16 y) {
  const __mmask16 normal = _mm512_test_epi32_mask(_mm512_castps_si512(y.V), _mm512_set1_epi32(0x7F800000));
  return Lane16(_mm512_maskz_mov_ps(normal, y.V));
}

// As the SSE maximum and minimum: the second operand where either is NaN.
// (The zero-masked forms with every lane kept: the plain ones pass the
// compiler's deliberately undefined register, which its own warning flags.)
constexpr __mmask16 Every = 0xFFFF;
TALVARA_ALWAYS_INLINE Lane16 Above(Lane16 a, Lane16 b) { return Lane16(_mm512_maskz_max_ps(Every, a.V, b.V)); }
TALVARA_ALWAYS_INLINE Lane16 Below(Lane16 a, Lane16 b) { return Lane16(_mm512_maskz_min_ps(Every, a.V, b.V)); }
TALVARA_ALWAYS_INLINE Lane16 ZeroUnlessNumber(Lane16 t, Lane16 x) {
  return Lane16(_mm512_maskz_mov_ps(_mm512_cmp_ps_mask(t.V, t.V, _CMP_EQ_OQ), x.V));
}
TALVARA_ALWAYS_INLINE Lane16 Select(Lane16 mask, Lane16 a, Lane16 b) {
  const __m512i bits = _mm512_castps_si512(mask.V);
  return Lane16(_mm512_mask_blend_ps(_mm512_test_epi32_mask(bits, bits), b.V, a.V));
}

template <typename... F>
TALVARA_ALWAYS_INLINE void Gather(Lane16& l, F... v) {
  alignas(64) const float t[16] = {v...};
  l = Lane16(_mm512_load_ps(t));
}
template <typename... F>
TALVARA_ALWAYS_INLINE void Scatter(const Lane16& l, F&... v) {
  alignas(64) float t[16];
  _mm512_store_ps(t, l.V);
  int k = 0;
  ((v = t[k++]), ...);
}

}  // namespace

template <typename Core>
void RunWidest(Core* const* first, Core* const* second, const GroupIo& io) {
  if (second)
    RunLaneKernel<Lane16, 1, true>(first, second, io);
  else
    RunLaneKernel<Lane16, 1, false>(first, second, io);
}

template void RunWidest<FilterCores::FourPoleFeedback>(FilterCores::FourPoleFeedback* const*,
                                                       FilterCores::FourPoleFeedback* const*, const GroupIo&);
template void RunWidest<FilterCores::FourPoleClipped>(FilterCores::FourPoleClipped* const*,
                                                      FilterCores::FourPoleClipped* const*, const GroupIo&);
template void RunWidest<FilterCores::FourPoleBilinear>(FilterCores::FourPoleBilinear* const*,
                                                       FilterCores::FourPoleBilinear* const*, const GroupIo&);

}  // namespace FilterLanes

#endif
