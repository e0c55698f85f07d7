// Built with AVX-512 (and without fused multiply-adds, which would change the
// sums) and run only where the processor and the operating system have it.
// As in the AVX2 file, everything compiled here is this file's own: no
// inline function of a shared header is called, so none gets an AVX-512
// body that other files might link to. Sixteen lanes halve the instructions
// of the eight-lane pass, and the mask registers take the comparisons, the
// fold and the chunk's last, partial group.
#include "dsp/DSPMath.h"
#include "dsp/osc/SineRamp.h"

#if defined(TALVARA_WIDE_SINE) && defined(__AVX512F__)

#include <immintrin.h>

namespace SineRamp {

namespace {
// The zero-masked forms with every lane kept: the plain ones pass the
// compiler's deliberately undefined register, which its own warning flags.
constexpr __mmask8 All8 = 0xFF;
}  // namespace

// The operations of SineOf, in its order, on sixteen lanes.
int Widest(float* out, int n, double phase, double increment, float scale, float gain) {
  using namespace SineSeries;
  const __m512d start = _mm512_set1_pd(phase), step = _mm512_set1_pd(increment), sixteen = _mm512_set1_pd(16.0);
  const __m512d invTwoPi = _mm512_set1_pd(InvTwoPi), round = _mm512_set1_pd(RoundDouble);
  const __m256 s = _mm256_set1_ps(scale);
  const __m512 zero = _mm512_setzero_ps(), quarter = _mm512_set1_ps(0.25f);
  const __m512 half = _mm512_set1_ps(0.5f), minusHalf = _mm512_set1_ps(-0.5f);
  const __m512 g = _mm512_set1_ps(gain);
  auto turns = [&](__m256 x) {
    const __m512d d = _mm512_mul_pd(_mm512_maskz_cvtps_pd(All8, x), invTwoPi);
    return _mm512_maskz_cvtpd_ps(All8, _mm512_sub_pd(d, _mm512_sub_pd(_mm512_add_pd(d, round), round)));
  };
  __m512d k0 = _mm512_setr_pd(0, 1, 2, 3, 4, 5, 6, 7), k1 = _mm512_setr_pd(8, 9, 10, 11, 12, 13, 14, 15);
  for (int i = 0; i < n; i += 16) {
    const __m256 lo = _mm256_mul_ps(_mm512_maskz_cvtpd_ps(All8, _mm512_add_pd(start, _mm512_mul_pd(k0, step))), s);
    const __m256 hi = _mm256_mul_ps(_mm512_maskz_cvtpd_ps(All8, _mm512_add_pd(start, _mm512_mul_pd(k1, step))), s);
    const __m512d low = _mm512_maskz_insertf64x4(All8, _mm512_setzero_pd(), _mm256_castps_pd(turns(lo)), 0);
    __m512 t = _mm512_castpd_ps(_mm512_maskz_insertf64x4(All8, low, _mm256_castps_pd(turns(hi)), 1));
    // t < 0 ? -0.5 : 0.5 (the sign of -0 gives 0.5, as the comparison does)
    const __m512 h = _mm512_mask_blend_ps(_mm512_cmp_ps_mask(t, zero, _CMP_LT_OQ), half, minusHalf);
    const __mmask16 fold = _mm512_cmp_ps_mask(_mm512_abs_ps(t), quarter, _CMP_GT_OQ);
    t = _mm512_mask_sub_ps(t, fold, h, t);
    const __m512 t2 = _mm512_mul_ps(t, t);
    __m512 p = _mm512_set1_ps(C11);
    p = _mm512_add_ps(_mm512_mul_ps(p, t2), _mm512_set1_ps(C9));
    p = _mm512_add_ps(_mm512_mul_ps(p, t2), _mm512_set1_ps(C7));
    p = _mm512_add_ps(_mm512_mul_ps(p, t2), _mm512_set1_ps(C5));
    p = _mm512_add_ps(_mm512_mul_ps(p, t2), _mm512_set1_ps(C3));
    p = _mm512_add_ps(_mm512_mul_ps(p, t2), _mm512_set1_ps(C1));
    const __m512 v = _mm512_mul_ps(_mm512_mul_ps(p, t), g);
    const int left = n - i;
    if (left >= 16)
      _mm512_storeu_ps(out + i, v);
    else
      _mm512_mask_storeu_ps(out + i, static_cast<__mmask16>((1u << left) - 1u), v);
    k0 = _mm512_add_pd(k0, sixteen);
    k1 = _mm512_add_pd(k1, sixteen);
  }
  return n > 0 ? n : 0;
}

}  // namespace SineRamp

#endif
