// The level shapes' curves on eight lanes. Built with AVX2 (and without fused
// multiply-adds, which would change the products and sums) and run only
// where the processor has it. The lane set is this file's own, so every
// curve body compiled here for it stays here.
#include "fx/shaper/ShaperLanes.h"

#if defined(TALVARA_WIDE_SHAPES) && defined(__AVX2__)

#include <immintrin.h>

namespace ShaperLanes {

namespace {

struct Lane8 {
  using V = __m256;
  using M = __m256;
  static TALVARA_ALWAYS_INLINE V Load(const float* p) { return _mm256_loadu_ps(p); }
  static TALVARA_ALWAYS_INLINE void Store(float* p, V v) { _mm256_storeu_ps(p, v); }
  static TALVARA_ALWAYS_INLINE V Set(float v) { return _mm256_set1_ps(v); }
  static TALVARA_ALWAYS_INLINE V Add(V a, V b) { return _mm256_add_ps(a, b); }
  static TALVARA_ALWAYS_INLINE V Mul(V a, V b) { return _mm256_mul_ps(a, b); }
  static TALVARA_ALWAYS_INLINE V Sqrt(V a) { return _mm256_sqrt_ps(a); }
  static TALVARA_ALWAYS_INLINE V Abs(V x) { return _mm256_andnot_ps(_mm256_set1_ps(-0.0f), x); }
  static TALVARA_ALWAYS_INLINE V Negate(V x) { return _mm256_xor_ps(x, _mm256_set1_ps(-0.0f)); }
  static TALVARA_ALWAYS_INLINE V SignOf(V x) {
    return Select(Gt(x, _mm256_setzero_ps()), _mm256_set1_ps(1.0f), _mm256_set1_ps(-1.0f));
  }
  // Every mask lane is all ones or all zeros, so the sign bit selects as the
  // and/or of the four-lane set does.
  static TALVARA_ALWAYS_INLINE V Select(M mask, V a, V b) { return _mm256_blendv_ps(b, a, mask); }
  static TALVARA_ALWAYS_INLINE M IsZero(V x) { return _mm256_cmp_ps(x, _mm256_setzero_ps(), _CMP_EQ_OQ); }
  static TALVARA_ALWAYS_INLINE M Gt(V a, V b) { return _mm256_cmp_ps(a, b, _CMP_GT_OQ); }
  static TALVARA_ALWAYS_INLINE M Ge(V a, V b) { return _mm256_cmp_ps(a, b, _CMP_GE_OQ); }
  static TALVARA_ALWAYS_INLINE M Lt(V a, V b) { return _mm256_cmp_ps(a, b, _CMP_LT_OQ); }
  static TALVARA_ALWAYS_INLINE M Or(M a, M b) { return _mm256_or_ps(a, b); }
  static TALVARA_ALWAYS_INLINE M AndNot(M a, M b) { return _mm256_andnot_ps(a, b); }
};

}  // namespace

template <class Curve>
int RunWide(const Curve& settings, float* values, int count) {
  // A copy of its own, so the stores to the chunk cannot be taken to change
  // the settings and the loop keeps them in registers.
  const Curve curve = settings;
  int i = 0;
  for (; i + 8 <= count; i += 8) Lane8::Store(values + i, curve.template At<Lane8>(Lane8::Load(values + i)));
  return i;
}

#define TALVARA_INSTANTIATE(Curve) template int RunWide<Curve>(const Curve&, float*, int);
TALVARA_SHAPER_CURVES(TALVARA_INSTANTIATE)
#undef TALVARA_INSTANTIATE

}  // namespace ShaperLanes

#endif
