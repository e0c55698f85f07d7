// The group pass with sixteen chains per register. Built with AVX-512 (and
// without fused multiply-adds, which would change the sums) and run only
// where the processor and the operating system have it: as in the AVX2
// file, everything compiled here for the wider instructions is this file's
// own. Sixteen chains fill one register, so a voice group's sixteen chains
// take half the instructions of two eight-chain registers, and the state of
// both filters stays in registers. A step's recursion is a chain of about
// 46 cycles of dependent operations that fills little of the processor, so
// a group of thirty-two chains runs two registers side by side.
#include "dsp/filter/FilterLaneKernel.h"
#include "dsp/filter/ResonantFilters.h"

#if defined(TALVARA_WIDE_LANES) && defined(__AVX512F__)

#include <immintrin.h>

namespace FilterLanes {
namespace {

// A 16 x 16 matrix of words, one row per register, transposed in place
// (zero-masked forms with every lane kept, as below for the maximum).
TALVARA_ALWAYS_INLINE void Transpose16(__m512 (&r)[16]) {
  constexpr __mmask16 all = 0xFFFF;
  constexpr __mmask8 pairs = 0xFF;
  __m512 t[16];
  for (int i = 0; i < 16; i += 2) {
    t[i] = _mm512_maskz_unpacklo_ps(all, r[i], r[i + 1]);
    t[i + 1] = _mm512_maskz_unpackhi_ps(all, r[i], r[i + 1]);
  }
  for (int i = 0; i < 16; i += 4) {
    const __m512d a = _mm512_castps_pd(t[i]), b = _mm512_castps_pd(t[i + 1]);
    const __m512d c = _mm512_castps_pd(t[i + 2]), d = _mm512_castps_pd(t[i + 3]);
    r[i] = _mm512_castpd_ps(_mm512_maskz_unpacklo_pd(pairs, a, c));
    r[i + 1] = _mm512_castpd_ps(_mm512_maskz_unpackhi_pd(pairs, a, c));
    r[i + 2] = _mm512_castpd_ps(_mm512_maskz_unpacklo_pd(pairs, b, d));
    r[i + 3] = _mm512_castpd_ps(_mm512_maskz_unpackhi_pd(pairs, b, d));
  }
  // Now 128-bit part L of r[4i + q] holds column 4L + q of rows 4i to 4i + 3.
  for (int q = 0; q < 4; ++q) {
    const __m512 ab02 = _mm512_maskz_shuffle_f32x4(all, r[q], r[4 + q], _MM_SHUFFLE(2, 0, 2, 0));
    const __m512 ab13 = _mm512_maskz_shuffle_f32x4(all, r[q], r[4 + q], _MM_SHUFFLE(3, 1, 3, 1));
    const __m512 cd02 = _mm512_maskz_shuffle_f32x4(all, r[8 + q], r[12 + q], _MM_SHUFFLE(2, 0, 2, 0));
    const __m512 cd13 = _mm512_maskz_shuffle_f32x4(all, r[8 + q], r[12 + q], _MM_SHUFFLE(3, 1, 3, 1));
    t[q] = _mm512_maskz_shuffle_f32x4(all, ab02, cd02, _MM_SHUFFLE(2, 0, 2, 0));
    t[4 + q] = _mm512_maskz_shuffle_f32x4(all, ab13, cd13, _MM_SHUFFLE(2, 0, 2, 0));
    t[8 + q] = _mm512_maskz_shuffle_f32x4(all, ab02, cd02, _MM_SHUFFLE(3, 1, 3, 1));
    t[12 + q] = _mm512_maskz_shuffle_f32x4(all, ab13, cd13, _MM_SHUFFLE(3, 1, 3, 1));
  }
  for (int i = 0; i < 16; ++i) r[i] = t[i];
}

struct Lane16 {
  static constexpr int Width = 16;
  static constexpr int Align = 64;
  __m512 V;
  Lane16() = default;
  TALVARA_ALWAYS_INLINE Lane16(float x) : V(_mm512_set1_ps(x)) {}
  TALVARA_ALWAYS_INLINE explicit Lane16(__m512 v) : V(v) {}
  static TALVARA_ALWAYS_INLINE Lane16 Load(const float* p) { return Lane16(_mm512_load_ps(p)); }
  static TALVARA_ALWAYS_INLINE void Store(float* p, Lane16 l) { _mm512_store_ps(p, l.V); }
  // The first Words words at each of sixteen places, as columns: lane k of
  // out[w] is word w at place k. Masked, so no byte past them is read.
  template <int Words>
  static TALVARA_ALWAYS_INLINE void LoadColumns(const void* const* at, Lane16 (&out)[Words]) {
    static_assert(Words >= 1 && Words <= Width);
    constexpr auto mask = static_cast<__mmask16>((1u << Words) - 1);
    __m512 r[16];
    for (int k = 0; k < 16; ++k) r[k] = _mm512_maskz_loadu_ps(mask, at[k]);
    Transpose16(r);
    for (int w = 0; w < Words; ++w) out[w] = Lane16(r[w]);
  }
  // The reverse: word w at place k becomes lane k of in[w]; nothing else is
  // written. Places named twice take the later lane.
  template <int Words>
  static TALVARA_ALWAYS_INLINE void StoreColumns(void* const* at, const Lane16 (&in)[Words]) {
    static_assert(Words >= 1 && Words <= Width);
    constexpr auto mask = static_cast<__mmask16>((1u << Words) - 1);
    __m512 r[16];
    for (int w = 0; w < 16; ++w) r[w] = w < Words ? in[w].V : _mm512_setzero_ps();
    Transpose16(r);
    for (int k = 0; k < 16; ++k) _mm512_mask_storeu_ps(at[k], mask, r[k]);
  }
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
void RunWidest(Core* const* first, Core* const* second, const GroupIo& io, int vectors) {
  if (second) {
    if (vectors == 1)
      RunLaneKernel<Lane16, 1, true>(first, second, io);
    else
      RunLaneKernel<Lane16, 2, true>(first, second, io);
  } else {
    if (vectors == 1)
      RunLaneKernel<Lane16, 1, false>(first, second, io);
    else
      RunLaneKernel<Lane16, 2, false>(first, second, io);
  }
}

template void RunWidest<FilterCores::FourPoleFeedback>(FilterCores::FourPoleFeedback* const*,
                                                       FilterCores::FourPoleFeedback* const*, const GroupIo&, int);
template void RunWidest<FilterCores::FourPoleClipped>(FilterCores::FourPoleClipped* const*,
                                                      FilterCores::FourPoleClipped* const*, const GroupIo&, int);
template void RunWidest<FilterCores::FourPoleBilinear>(FilterCores::FourPoleBilinear* const*,
                                                       FilterCores::FourPoleBilinear* const*, const GroupIo&, int);

}  // namespace FilterLanes

#endif
