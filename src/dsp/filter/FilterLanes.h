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
  __m128 V;
  Lane4() = default;
  // Implicit, so the cores' float constants read the same in both versions.
  TALVARA_ALWAYS_INLINE Lane4(float x) : V(_mm_set1_ps(x)) {}
  TALVARA_ALWAYS_INLINE explicit Lane4(__m128 v) : V(v) {}
  // From and to registers of four chains each, lowest chains first.
  static TALVARA_ALWAYS_INLINE Lane4 FromQuads(const __m128* q) { return Lane4(q[0]); }
  static TALVARA_ALWAYS_INLINE void ToQuads(Lane4 l, __m128* q) { q[0] = l.V; }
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
// b itself, or 0 where b is not a number.
TALVARA_ALWAYS_INLINE float Numeric(float b) { return b == b ? b : 0.0f; }

#ifdef TALVARA_FILTER_LANES
TALVARA_ALWAYS_INLINE Lane4 Above(Lane4 a, Lane4 b) { return Lane4(_mm_max_ps(a.V, b.V)); }
TALVARA_ALWAYS_INLINE Lane4 Below(Lane4 a, Lane4 b) { return Lane4(_mm_min_ps(a.V, b.V)); }
TALVARA_ALWAYS_INLINE Lane4 Numeric(Lane4 b) { return Lane4(_mm_and_ps(_mm_cmpeq_ps(b.V, b.V), b.V)); }
#endif

}  // namespace FilterLanes
