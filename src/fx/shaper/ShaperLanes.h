// The level shapes' curves on several samples at a time: four with SSE2, and
// on 64-bit Linux eight with AVX2 or sixteen with AVX-512, chosen at run time
// (the build target stays SSE2). Both sides of each threshold are computed and
// a comparison selects, so the chunk loop has no branch on the signal. Each
// curve repeats the operations of its shape's Apply in the same order on every
// lane, so a lane's value is Apply's bit for bit whatever the width.
//
// A curve is a small value with the settings it needs and
// `template <class L> typename L::V At(typename L::V x) const`, written with
// the operations of a lane set L (below for SSE2; the wider sets live in the
// files built with the wider instructions, so no inline function compiled
// there is shared with other files).
#pragma once

#include <atomic>

#include "dsp/DSPMath.h"

namespace ShaperLanes {

// x where |x| reaches the threshold or x is 0, else 0.1 |x| sqrt(|x| / t) sign(x).
struct PulseWidthUpper {
  float Threshold, InverseThreshold;
  template <class L>
  TALVARA_ALWAYS_INLINE typename L::V At(typename L::V x) const {
    const typename L::V m = L::Abs(x);
    const typename L::V root = L::Sqrt(L::Mul(m, L::Set(InverseThreshold)));
    const typename L::V y = L::Mul(L::Mul(L::Mul(L::Set(0.1f), m), root), L::SignOf(x));
    return L::Select(L::Or(L::IsZero(x), L::Ge(m, L::Set(Threshold))), x, y);
  }
};

// x where |x| reaches the threshold or x is 0, else 2 |x| |x| / t sign(x).
struct EdgeCrushUpper {
  float Threshold, InverseThreshold;
  template <class L>
  TALVARA_ALWAYS_INLINE typename L::V At(typename L::V x) const {
    const typename L::V m = L::Abs(x);
    const typename L::V y = L::Mul(L::Mul(L::Mul(L::Mul(L::Set(2.0f), m), m), L::Set(InverseThreshold)), L::SignOf(x));
    return L::Select(L::Or(L::IsZero(x), L::Ge(m, L::Set(Threshold))), x, y);
  }
};

// x where |x| reaches the threshold or x is 0, else (slope |x| + offset) sign(x).
struct LinearBelow {
  float Threshold, Slope, Offset;
  template <class L>
  TALVARA_ALWAYS_INLINE typename L::V At(typename L::V x) const {
    const typename L::V m = L::Abs(x);
    const typename L::V y = L::Mul(L::Add(L::Mul(L::Set(Slope), m), L::Set(Offset)), L::SignOf(x));
    return L::Select(L::Or(L::IsZero(x), L::Ge(m, L::Set(Threshold))), x, y);
  }
};

// sign(x) level where |x| > limit, else x.
struct LevelAbove {
  float Limit, Level;
  template <class L>
  TALVARA_ALWAYS_INLINE typename L::V At(typename L::V x) const {
    return L::Select(L::Gt(L::Abs(x), L::Set(Limit)), L::Mul(L::SignOf(x), L::Set(Level)), x);
  }
};

// sign(x) level where |x| < limit, else x.
struct LevelBelow {
  float Limit, Level;
  template <class L>
  TALVARA_ALWAYS_INLINE typename L::V At(typename L::V x) const {
    return L::Select(L::Lt(L::Abs(x), L::Set(Limit)), L::Mul(L::SignOf(x), L::Set(Level)), x);
  }
};

// -(1.2 |x| + offset) sign(x) where x is not 0 and |x| is below the
// threshold (Inside) or above it (outside), else x.
template <bool Inside>
struct PeakInvert {
  float Threshold, Offset;
  template <class L>
  TALVARA_ALWAYS_INLINE typename L::V At(typename L::V x) const {
    const typename L::V m = L::Abs(x);
    const typename L::V a = L::Add(L::Mul(L::Set(1.2f), m), L::Set(Offset));
    const typename L::V inverted = L::Mul(L::Negate(a), L::SignOf(x));
    const typename L::M side = Inside ? L::Lt(m, L::Set(Threshold)) : L::Gt(m, L::Set(Threshold));
    return L::Select(L::AndNot(L::IsZero(x), side), inverted, x);
  }
};

// 0.5 x + sign(x) root where x is not 0 and |x| > limit, else x.
struct RootAbove {
  float Limit, Root;
  template <class L>
  TALVARA_ALWAYS_INLINE typename L::V At(typename L::V x) const {
    const typename L::M shaped = L::AndNot(L::IsZero(x), L::Gt(L::Abs(x), L::Set(Limit)));
    const typename L::V y = L::Add(L::Mul(L::Set(0.5f), x), L::Mul(L::SignOf(x), L::Set(Root)));
    return L::Select(shaped, y, x);
  }
};

// x above where |x| reaches the limit, else x below.
struct TwoGains {
  float Limit, Above, Below;
  template <class L>
  TALVARA_ALWAYS_INLINE typename L::V At(typename L::V x) const {
    return L::Mul(x, L::Select(L::Ge(L::Abs(x), L::Set(Limit)), L::Set(Above), L::Set(Below)));
  }
};

// sign(x) sqrt(|x|) gain.
struct SignedRoot {
  float Gain;
  template <class L>
  TALVARA_ALWAYS_INLINE typename L::V At(typename L::V x) const {
    return L::Mul(L::Mul(L::SignOf(x), L::Sqrt(L::Abs(x))), L::Set(Gain));
  }
};

// Every curve, for the wider files' explicit instantiations.
#define TALVARA_SHAPER_CURVES(X) \
  X(PulseWidthUpper)             \
  X(EdgeCrushUpper)              \
  X(LinearBelow)                 \
  X(LevelAbove)                  \
  X(LevelBelow)                  \
  X(PeakInvert<true>)            \
  X(PeakInvert<false>)           \
  X(RootAbove)                   \
  X(TwoGains)                    \
  X(SignedRoot)

#ifdef TALVARA_WIDE_SHAPES
// Lanes of the widest pass that runs: 16 (AVX-512), 8 (AVX2) or 4 (SSE2),
// never more than tests allow through LimitWidth. Zero until the library's
// static data is set up, which the shapes take as four.
extern std::atomic<int> ChosenWidth;
TALVARA_ALWAYS_INLINE int Width() { return ChosenWidth.load(std::memory_order_relaxed); }
void LimitWidth(int lanes);
// Shapes the first `count` rounded down to a multiple of eight and returns
// how many it shaped.
template <class Curve>
int RunWide(const Curve& curve, float* values, int count);
// Shapes all `count` (the last group through a mask) and returns count.
template <class Curve>
int RunWidest(const Curve& curve, float* values, int count);
#endif

#ifdef TALVARA_SSE2_ROUNDING
// The four-lane set.
struct Lane4 {
  using V = __m128;
  using M = __m128;
  static TALVARA_ALWAYS_INLINE V Load(const float* p) { return _mm_loadu_ps(p); }
  static TALVARA_ALWAYS_INLINE void Store(float* p, V v) { _mm_storeu_ps(p, v); }
  static TALVARA_ALWAYS_INLINE V Set(float v) { return _mm_set1_ps(v); }
  static TALVARA_ALWAYS_INLINE V Add(V a, V b) { return _mm_add_ps(a, b); }
  static TALVARA_ALWAYS_INLINE V Mul(V a, V b) { return _mm_mul_ps(a, b); }
  static TALVARA_ALWAYS_INLINE V Sqrt(V a) { return _mm_sqrt_ps(a); }
  static TALVARA_ALWAYS_INLINE V Abs(V x) { return _mm_andnot_ps(_mm_set1_ps(-0.0f), x); }
  static TALVARA_ALWAYS_INLINE V Negate(V x) { return _mm_xor_ps(x, _mm_set1_ps(-0.0f)); }
  // +1 where x > 0, else -1 (also for 0 and not-a-number).
  static TALVARA_ALWAYS_INLINE V SignOf(V x) {
    const M positive = _mm_cmpgt_ps(x, _mm_setzero_ps());
    return Select(positive, _mm_set1_ps(1.0f), _mm_set1_ps(-1.0f));
  }
  // mask ? a : b, lane by lane.
  static TALVARA_ALWAYS_INLINE V Select(M mask, V a, V b) {
    return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
  }
  static TALVARA_ALWAYS_INLINE M IsZero(V x) { return _mm_cmpeq_ps(x, _mm_setzero_ps()); }
  static TALVARA_ALWAYS_INLINE M Gt(V a, V b) { return _mm_cmpgt_ps(a, b); }
  static TALVARA_ALWAYS_INLINE M Ge(V a, V b) { return _mm_cmpge_ps(a, b); }
  static TALVARA_ALWAYS_INLINE M Lt(V a, V b) { return _mm_cmplt_ps(a, b); }
  static TALVARA_ALWAYS_INLINE M Or(M a, M b) { return _mm_or_ps(a, b); }
  // Lanes of b that are not in a.
  static TALVARA_ALWAYS_INLINE M AndNot(M a, M b) { return _mm_andnot_ps(a, b); }
};

// Shapes as many samples as the lanes take and returns how many; the caller
// finishes the rest with the shape's own Apply.
template <class Curve>
TALVARA_ALWAYS_INLINE int Run(const Curve& curve, float* values, int count) {
  int i = 0;
#ifdef TALVARA_WIDE_SHAPES
  const int lanes = Width();
  if (lanes >= 16) return RunWidest(curve, values, count);
  if (lanes >= 8) i = RunWide(curve, values, count);
#endif
  for (; i + 4 <= count; i += 4) Lane4::Store(values + i, curve.template At<Lane4>(Lane4::Load(values + i)));
  return i;
}
#endif

}  // namespace ShaperLanes
