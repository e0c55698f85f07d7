// Four single biquads of the plain chunk path side by side in one SSE
// register, for passes that run several of them sample by sample.
#pragma once

#include "dsp/filter/DSPFilter.h"

#ifdef TALVARA_SSE2_ROUNDING
struct TBiquadQuad {
  __m128 c0, c1, c2, d1, d2, x1, x2, y1, y2;

  // Lanes past `count` take a copy of the first section; Store leaves its
  // state alone.
  void Load(TBiquadSection* const* sections, int count) {
    alignas(16) float v[9][4];
    for (int m = 0; m < 4; ++m) {
      const TBiquadSection& s = *sections[m < count ? m : 0];
      const float parts[9] = {s.b0, s.b1, s.b2, s.a1, s.a2, s.x1, s.x2, s.y1, s.y2};
      for (int p = 0; p < 9; ++p) v[p][m] = parts[p];
    }
    c0 = _mm_loadu_ps(v[0]);
    c1 = _mm_loadu_ps(v[1]);
    c2 = _mm_loadu_ps(v[2]);
    d1 = _mm_loadu_ps(v[3]);
    d2 = _mm_loadu_ps(v[4]);
    x1 = _mm_loadu_ps(v[5]);
    x2 = _mm_loadu_ps(v[6]);
    y1 = _mm_loadu_ps(v[7]);
    y2 = _mm_loadu_ps(v[8]);
  }
  // The state of the first `count` lanes back into their sections.
  void Store(TBiquadSection* const* sections, int count) const {
    alignas(16) float v[4][4];
    _mm_storeu_ps(v[0], x1);
    _mm_storeu_ps(v[1], x2);
    _mm_storeu_ps(v[2], y1);
    _mm_storeu_ps(v[3], y2);
    for (int m = 0; m < 4 && m < count; ++m) {
      TBiquadSection& s = *sections[m];
      s.x1 = v[0][m];
      s.x2 = v[1][m];
      s.y1 = v[2][m];
      s.y2 = v[3][m];
    }
  }
  // One sample of each lane, as TBiquadSection::Run with HoldValue and
  // FlushValue takes it: the sum in the same order, the state held to
  // +-StateLimit (the bounds first, so a NaN passes as ClampSingle lets it),
  // and the written value with denormals made +0.
  TALVARA_ALWAYS_INLINE __m128 Step(__m128 x) {
    const __m128 lo = _mm_set1_ps(-TDSPFilter::StateLimit), hi = _mm_set1_ps(TDSPFilter::StateLimit);
    const __m128 sum = _mm_sub_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(c0, x), _mm_mul_ps(c1, x1)), _mm_mul_ps(c2, x2)),
                                  _mm_mul_ps(d2, y2));
    const __m128 y = _mm_min_ps(hi, _mm_max_ps(lo, _mm_sub_ps(sum, _mm_mul_ps(d1, y1))));
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    const __m128i exponent = _mm_and_si128(_mm_castps_si128(y), _mm_set1_epi32(0x7F800000));
    return _mm_andnot_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(exponent, _mm_setzero_si128())), y);
  }
};
#endif
