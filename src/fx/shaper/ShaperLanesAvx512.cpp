// The level shapes' curves on sixteen lanes. Built with AVX-512 (and without
// fused multiply-adds, which would change the products and sums) and run
// only where the processor and the operating system have it. The lane set is
// this file's own, so every curve body compiled here for it stays here. The
// comparisons go to mask registers, and a mask takes the chunk's last,
// partial group, so no sample is left to the one-sample curve.
#include "fx/shaper/ShaperLanes.h"

#if defined(TALVARA_WIDE_SHAPES) && defined(__AVX512F__)

#include <immintrin.h>

namespace ShaperLanes {

namespace {

// The zero-masked forms with every lane kept where the plain ones pass the
// compiler's deliberately undefined register, which its own warning flags.
constexpr __mmask16 Every = 0xFFFF;

struct Lane16 {
  using V = __m512;
  using M = __mmask16;
  static TALVARA_ALWAYS_INLINE V Set(float v) { return _mm512_set1_ps(v); }
  static TALVARA_ALWAYS_INLINE V Add(V a, V b) { return _mm512_add_ps(a, b); }
  static TALVARA_ALWAYS_INLINE V Mul(V a, V b) { return _mm512_mul_ps(a, b); }
  static TALVARA_ALWAYS_INLINE V Sqrt(V a) { return _mm512_maskz_sqrt_ps(Every, a); }
  static TALVARA_ALWAYS_INLINE V Abs(V x) {
    return _mm512_castsi512_ps(_mm512_and_si512(_mm512_castps_si512(x), _mm512_set1_epi32(0x7FFFFFFF)));
  }
  static TALVARA_ALWAYS_INLINE V Negate(V x) {
    return _mm512_castsi512_ps(_mm512_xor_si512(_mm512_castps_si512(x), _mm512_set1_epi32(INT32_MIN)));
  }
  static TALVARA_ALWAYS_INLINE V SignOf(V x) {
    return Select(Gt(x, _mm512_setzero_ps()), _mm512_set1_ps(1.0f), _mm512_set1_ps(-1.0f));
  }
  static TALVARA_ALWAYS_INLINE V Select(M mask, V a, V b) { return _mm512_mask_blend_ps(mask, b, a); }
  static TALVARA_ALWAYS_INLINE M IsZero(V x) { return _mm512_cmp_ps_mask(x, _mm512_setzero_ps(), _CMP_EQ_OQ); }
  static TALVARA_ALWAYS_INLINE M Gt(V a, V b) { return _mm512_cmp_ps_mask(a, b, _CMP_GT_OQ); }
  static TALVARA_ALWAYS_INLINE M Ge(V a, V b) { return _mm512_cmp_ps_mask(a, b, _CMP_GE_OQ); }
  static TALVARA_ALWAYS_INLINE M Lt(V a, V b) { return _mm512_cmp_ps_mask(a, b, _CMP_LT_OQ); }
  static TALVARA_ALWAYS_INLINE M Or(M a, M b) { return static_cast<M>(a | b); }
  static TALVARA_ALWAYS_INLINE M AndNot(M a, M b) { return static_cast<M>(~a & b); }
};

}  // namespace

template <class Curve>
int RunWidest(const Curve& settings, float* values, int count) {
  // A copy of its own, so the stores to the chunk cannot be taken to change
  // the settings and the loop keeps them in registers.
  const Curve curve = settings;
  int i = 0;
  for (; i + 16 <= count; i += 16) _mm512_storeu_ps(values + i, curve.template At<Lane16>(_mm512_loadu_ps(values + i)));
  if (i < count) {
    // The lanes past the chunk shape zeros and are not written back.
    const __mmask16 rest = static_cast<__mmask16>((1u << (count - i)) - 1u);
    _mm512_mask_storeu_ps(values + i, rest, curve.template At<Lane16>(_mm512_maskz_loadu_ps(rest, values + i)));
  }
  return count > 0 ? count : 0;
}

#define TALVARA_INSTANTIATE(Curve) template int RunWidest<Curve>(const Curve&, float*, int);
TALVARA_SHAPER_CURVES(TALVARA_INSTANTIATE)
#undef TALVARA_INSTANTIATE

}  // namespace ShaperLanes

#endif
