// Four filter chains in the four lanes of one SSE register. A core written
// once over its number type (float, or Lane4 here) runs the same operations
// in the same order in every lane as the float version does, so each lane's
// result equals the float core's bit for bit. Chains whose recursions are
// serial cost little more in four lanes than one.
#pragma once

#include <bit>
#include <cstdint>

#include "dsp/DSPMath.h"

#ifdef TALVARA_SSE2_ROUNDING
#define TALVARA_FILTER_LANES 1

namespace FilterLanes {

struct Lane4 {
  static constexpr int Width = 4;
  static constexpr int Align = 16;
  __m128 V;
  Lane4() = default;
  // Implicit, so the cores' float constants read the same in both versions.
  TALVARA_ALWAYS_INLINE Lane4(float x) : V(_mm_set1_ps(x)) {}
  TALVARA_ALWAYS_INLINE explicit Lane4(__m128 v) : V(v) {}
  // From and to four floats at a 16-byte boundary, lowest chain first.
  static TALVARA_ALWAYS_INLINE Lane4 Load(const float* p) { return Lane4(_mm_load_ps(p)); }
  static TALVARA_ALWAYS_INLINE void Store(float* p, Lane4 l) { _mm_store_ps(p, l.V); }
};

TALVARA_ALWAYS_INLINE Lane4 operator+(Lane4 a, Lane4 b) { return Lane4(_mm_add_ps(a.V, b.V)); }
TALVARA_ALWAYS_INLINE Lane4 operator-(Lane4 a, Lane4 b) { return Lane4(_mm_sub_ps(a.V, b.V)); }
TALVARA_ALWAYS_INLINE Lane4 operator*(Lane4 a, Lane4 b) { return Lane4(_mm_mul_ps(a.V, b.V)); }

// Zero and denormal lanes (all eight exponent bits clear) become +0, as FlushDenormal does.
TALVARA_ALWAYS_INLINE Lane4 Flushed(Lane4 y) {
  const __m128i bits = _mm_castps_si128(y.V);
  const __m128i exponent = _mm_and_si128(bits, _mm_set1_epi32(0x7F800000));
  const __m128i zero = _mm_cmpeq_epi32(exponent, _mm_setzero_si128());
  return Lane4(_mm_andnot_ps(_mm_castsi128_ps(zero), y.V));
}

// mask ? a : b, lane by lane, for a mask of all-ones or all-zero lanes.
TALVARA_ALWAYS_INLINE Lane4 Select(Lane4 mask, Lane4 a, Lane4 b) {
  return Lane4(_mm_or_ps(_mm_and_ps(mask.V, a.V), _mm_andnot_ps(mask.V, b.V)));
}

// One value of each of four chains into the lanes, and back.
TALVARA_ALWAYS_INLINE void Gather(Lane4& l, float a, float b, float c, float d) { l = Lane4(_mm_setr_ps(a, b, c, d)); }
TALVARA_ALWAYS_INLINE void Scatter(const Lane4& l, float& a, float& b, float& c, float& d) {
  alignas(16) float t[4];
  _mm_store_ps(t, l.V);
  a = t[0];
  b = t[1];
  c = t[2];
  d = t[3];
}

}  // namespace FilterLanes

#endif

namespace FilterLanes {

// A lane mask's true, as a float.
inline constexpr float AllOnes = std::bit_cast<float>(0xFFFFFFFFu);

// a > b ? a : b and a < b ? a : b, for floats and lanes alike: with a NaN
// both give b, as the maximum and minimum instructions do.
TALVARA_ALWAYS_INLINE float Above(float a, float b) { return a > b ? a : b; }
TALVARA_ALWAYS_INLINE float Below(float a, float b) { return a < b ? a : b; }
// x, or 0 where the test value t is not a number.
TALVARA_ALWAYS_INLINE float ZeroUnlessNumber(float t, float x) { return t == t ? x : 0.0f; }

#ifdef TALVARA_FILTER_LANES
TALVARA_ALWAYS_INLINE Lane4 Above(Lane4 a, Lane4 b) { return Lane4(_mm_max_ps(a.V, b.V)); }
TALVARA_ALWAYS_INLINE Lane4 Below(Lane4 a, Lane4 b) { return Lane4(_mm_min_ps(a.V, b.V)); }
TALVARA_ALWAYS_INLINE Lane4 ZeroUnlessNumber(Lane4 t, Lane4 x) {
  return Lane4(_mm_and_ps(_mm_cmpeq_ps(t.V, t.V), x.V));
}
#endif

}  // namespace FilterLanes
