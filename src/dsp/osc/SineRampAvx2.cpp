// Built with AVX2 (and without fused multiply-adds, which would change the
// sums) and run only where the processor has it. Everything compiled here
// is this file's own: no inline function of a shared header is called, so
// none gets an AVX2 body that other files might link to.
#include "dsp/DSPMath.h"
#include "dsp/osc/SineRamp.h"

#if defined(TALVARA_WIDE_SINE) && defined(__AVX2__)

#include <immintrin.h>

namespace SineRamp {

// The operations of SineOf, in its order, on eight lanes.
int Wide(float* out, int n, double phase, double increment, float scale, float gain) {
  using namespace SineSeries;
  const __m256d start = _mm256_set1_pd(phase), step = _mm256_set1_pd(increment), eight = _mm256_set1_pd(8.0);
  const __m256d invTwoPi = _mm256_set1_pd(InvTwoPi), round = _mm256_set1_pd(RoundDouble);
  const __m128 s = _mm_set1_ps(scale);
  const __m256 sign = _mm256_set1_ps(-0.0f), quarter = _mm256_set1_ps(0.25f), half = _mm256_set1_ps(0.5f);
  const __m256 g = _mm256_set1_ps(gain);
  auto turns = [&](__m128 x) {
    const __m256d d = _mm256_mul_pd(_mm256_cvtps_pd(x), invTwoPi);
    return _mm256_cvtpd_ps(_mm256_sub_pd(d, _mm256_sub_pd(_mm256_add_pd(d, round), round)));
  };
  __m256d k0 = _mm256_setr_pd(0, 1, 2, 3), k1 = _mm256_setr_pd(4, 5, 6, 7);
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m128 lo = _mm_mul_ps(_mm256_cvtpd_ps(_mm256_add_pd(start, _mm256_mul_pd(k0, step))), s);
    const __m128 hi = _mm_mul_ps(_mm256_cvtpd_ps(_mm256_add_pd(start, _mm256_mul_pd(k1, step))), s);
    __m256 t = _mm256_set_m128(turns(hi), turns(lo));
    // t < 0 ? -0.5 : 0.5 (the sign of -0 gives 0.5, as the comparison does)
    const __m256 negative = _mm256_cmp_ps(t, _mm256_setzero_ps(), _CMP_LT_OQ);
    const __m256 h = _mm256_or_ps(half, _mm256_and_ps(negative, sign));
    const __m256 fold = _mm256_cmp_ps(_mm256_andnot_ps(sign, t), quarter, _CMP_GT_OQ);
    t = _mm256_blendv_ps(t, _mm256_sub_ps(h, t), fold);
    const __m256 t2 = _mm256_mul_ps(t, t);
    __m256 p = _mm256_set1_ps(C11);
    p = _mm256_add_ps(_mm256_mul_ps(p, t2), _mm256_set1_ps(C9));
    p = _mm256_add_ps(_mm256_mul_ps(p, t2), _mm256_set1_ps(C7));
    p = _mm256_add_ps(_mm256_mul_ps(p, t2), _mm256_set1_ps(C5));
    p = _mm256_add_ps(_mm256_mul_ps(p, t2), _mm256_set1_ps(C3));
    p = _mm256_add_ps(_mm256_mul_ps(p, t2), _mm256_set1_ps(C1));
    _mm256_storeu_ps(out + i, _mm256_mul_ps(_mm256_mul_ps(p, t), g));
    k0 = _mm256_add_pd(k0, eight);
    k1 = _mm256_add_pd(k1, eight);
  }
  return i;
}

}  // namespace SineRamp

#endif
