// Numeric helpers shared by every component: rounding with ties to even,
// elementary functions, pitch and level conversions, the process-wide random generator.
#pragma once

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define TALVARA_SSE2_ROUNDING 1
#endif

// For the small per-sample steps that chunk loops must not call out to.
#if defined(__GNUC__)
#define TALVARA_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define TALVARA_ALWAYS_INLINE inline
#endif

namespace dspmath_detail {
// Round to nearest, ties to even, in the current (default) rounding mode.
// With SSE2 one conversion instruction does it (nearbyint is a library call
// on the baseline instruction set); both give the same integer in range.
inline int32_t Rint(double x) {
#ifdef TALVARA_SSE2_ROUNDING
  return _mm_cvtsd_si32(_mm_set_sd(x));
#else
  return static_cast<int32_t>(std::nearbyint(x));
#endif
}
}  // namespace dspmath_detail

inline int32_t RoundToInt(double x) { return dspmath_detail::Rint(x); }
inline int32_t RoundAway(double x) { return x >= 0 ? dspmath_detail::Rint(x + 0.5) : dspmath_detail::Rint(x - 0.5); }
// Not true truncation: ties to even make TruncToInt(3.0) = 2. Phase arithmetic
// relies on index and fraction moving together at exact integers.
inline int32_t TruncToInt(double x) { return x >= 0 ? dspmath_detail::Rint(x - 0.5) : dspmath_detail::Rint(x + 0.5); }
inline int64_t TruncDouble(double x) {
  return x >= 0 ? static_cast<int64_t>(std::nearbyint(x - 0.5)) : static_cast<int64_t>(std::nearbyint(x + 0.5));
}
inline int32_t FloorToInt(double x) { return dspmath_detail::Rint(x - 0.5); }
inline float FracPart(double x) {
  return static_cast<float>(x >= 0 ? x - std::nearbyint(x - 0.5) : x - std::nearbyint(x + 0.5));
}
inline float FracFloor(double x) { return static_cast<float>(x - std::nearbyint(x - 0.5)); }
inline float SplitFrac(double x, int32_t& intPart) {
  if (x == 0) {
    intPart = 0;
    return 0;
  }
  intPart = TruncToInt(x);
  return FracPart(x);
}

inline float LnXP1(double x) { return static_cast<float>(std::log1p(x)); }
inline float Log2(double x) { return static_cast<float>(std::log2(x)); }
inline float LogN(double base, double x) { return static_cast<float>(std::log2(x) / std::log2(base)); }
inline float Log10(double x) { return static_cast<float>(std::log2(x) * 0.30102999566398119523); }
inline float Tan(double x) { return static_cast<float>(std::tan(x)); }
inline float Cot(double x) { return static_cast<float>(1.0 / std::tan(x)); }
inline float Hypot(double a, double b) {
  a = std::fabs(a);
  b = std::fabs(b);
  const double p = a > b ? a : b;
  const double q = a > b ? b : a;
  if (q == 0) return static_cast<float>(p);
  const double r = q / p;
  return static_cast<float>(p * std::sqrt(1 + r * r));
}
inline float ArcTan2(double y, double x) { return static_cast<float>(std::atan2(y, x)); }
inline float ArcSin(double x) { return static_cast<float>(std::atan2(x, std::sqrt(1 - x * x))); }
inline float ArcCos(double x) { return static_cast<float>(std::atan2(std::sqrt(1 - x * x), x)); }
inline float Sinh(double x) {
  const double h = 0.5 * std::exp(x);
  return static_cast<float>(h - 0.25 / h);
}
inline float Power(double base, double exponent) {
  if (exponent == 0) return 1;
  if (base == 0 && exponent > 0) return 0;
  return static_cast<float>(std::exp(exponent * std::log(base)));
}
inline float SignOf(double x) { return x > 0 ? 1.0f : -1.0f; }
inline float Reciprocal(double x) { return x == 0 ? 0.0f : static_cast<float>(1.0 / x); }
inline float MapRange(double outHi, double outLo, double inHi, double inLo, double v) {
  const double frac = inHi == inLo ? 0.0 : (v - inLo) / (inHi - inLo);
  return static_cast<float>(outLo + (outHi - outLo) * frac);
}
template <typename T>
inline void ClampValue(T& v, T lo, T hi) {
  if (v < lo)
    v = lo;
  else if (v > hi)
    v = hi;
}
inline void ClampSmallInt(int16_t& v, int16_t lo, int16_t hi) { ClampValue(v, lo, hi); }
inline void ClampInt(int32_t& v, int32_t lo, int32_t hi) { ClampValue(v, lo, hi); }
inline void ClampSingle(float& v, float lo, float hi) { ClampValue(v, lo, hi); }

// Zero and denormal values (all eight exponent bits clear) become +0.
// sin(x) of a float argument, within about 1e-7 of the library's sinf for
// |x| below 2^20 (and for larger x as close as a float's reduction allows),
// but inline and branch-free, so chunk loops vectorise it. The argument is
// reduced in double to a signed fraction of a turn, folded onto the quarter
// wave around 0, and the odd Taylor series of sin(2 pi t) to t^11 (its error
// below 6e-8 on the quarter wave) is summed in float.
namespace SineSeries {
// The odd series of sin(2 pi t) from t^11 down to t, and the reduction's constants.
constexpr float C11 = -15.094642576822984f, C9 = 42.058693944897634f, C7 = -76.70585975306136f;
constexpr float C5 = 81.60524927607504f, C3 = -41.341702240399755f, C1 = 6.283185307179586f;
constexpr double InvTwoPi = 0.15915494309189533577;
constexpr double RoundDouble = 6755399441055744.0;  // 1.5 * 2^52: adding it rounds to an integer
}  // namespace SineSeries

TALVARA_ALWAYS_INLINE float SineOf(float x) {
  using namespace SineSeries;
  double turns = double(x) * InvTwoPi;
  turns -= (turns + RoundDouble) - RoundDouble;  // now in [-0.5, 0.5]
  float t = static_cast<float>(turns);
  const float half = t < 0 ? -0.5f : 0.5f;
  t = std::fabs(t) > 0.25f ? half - t : t;  // sin(pi - a) = sin(a)
  const float t2 = t * t;
  float p = C11;
  p = p * t2 + C9;
  p = p * t2 + C7;
  p = p * t2 + C5;
  p = p * t2 + C3;
  p = p * t2 + C1;
  return p * t;
}

#ifdef TALVARA_SSE2_ROUNDING
// SineOf on four lanes: the same operations in the same order, so each lane
// equals SineOf of its argument bit for bit.
TALVARA_ALWAYS_INLINE __m128 SineLanes(__m128 v) {
  using namespace SineSeries;
  const __m128d invTwoPi = _mm_set1_pd(InvTwoPi);
  const __m128d round = _mm_set1_pd(RoundDouble);
  const __m128 sign = _mm_set1_ps(-0.0f);
  auto reduce = [&](__m128d d) {
    d = _mm_mul_pd(d, invTwoPi);
    return _mm_sub_pd(d, _mm_sub_pd(_mm_add_pd(d, round), round));
  };
  const __m128d lo = reduce(_mm_cvtps_pd(v));
  const __m128d hi = reduce(_mm_cvtps_pd(_mm_movehl_ps(v, v)));
  __m128 t = _mm_movelh_ps(_mm_cvtpd_ps(lo), _mm_cvtpd_ps(hi));
  // t < 0 ? -0.5 : 0.5 (the sign of -0 gives 0.5, as the comparison does)
  const __m128 negative = _mm_cmplt_ps(t, _mm_setzero_ps());
  const __m128 h = _mm_or_ps(_mm_set1_ps(0.5f), _mm_and_ps(negative, sign));
  const __m128 fold = _mm_cmpgt_ps(_mm_andnot_ps(sign, t), _mm_set1_ps(0.25f));
  t = _mm_or_ps(_mm_and_ps(fold, _mm_sub_ps(h, t)), _mm_andnot_ps(fold, t));
  const __m128 t2 = _mm_mul_ps(t, t);
  __m128 p = _mm_set1_ps(C11);
  p = _mm_add_ps(_mm_mul_ps(p, t2), _mm_set1_ps(C9));
  p = _mm_add_ps(_mm_mul_ps(p, t2), _mm_set1_ps(C7));
  p = _mm_add_ps(_mm_mul_ps(p, t2), _mm_set1_ps(C5));
  p = _mm_add_ps(_mm_mul_ps(p, t2), _mm_set1_ps(C3));
  p = _mm_add_ps(_mm_mul_ps(p, t2), _mm_set1_ps(C1));
  return _mm_mul_ps(p, t);
}
#endif

// x[i] := SineOf(x[i]) * gain, four at a time where SSE2 is there.
inline void SineChunk(float* x, int n, float gain) {
  int i = 0;
#ifdef TALVARA_SSE2_ROUNDING
  const __m128 g = _mm_set1_ps(gain);
  for (; i + 4 <= n; i += 4) _mm_storeu_ps(x + i, _mm_mul_ps(SineLanes(_mm_loadu_ps(x + i)), g));
#endif
  for (; i < n; ++i) x[i] = SineOf(x[i]) * gain;
}

inline void FlushDenormal(float& v) {
  uint32_t bits;
  std::memcpy(&bits, &v, 4);
  if ((bits & 0x7F800000u) == 0) v = 0.0f;
}
inline void SnapTiny(float& v) {
  if (v > -0.00001f && v < 0.00001f) v = 0;
}

// Note 69 = 440 Hz; note -3 = 6.875 Hz.
inline float NoteToFrequency(double n) { return static_cast<float>(6.875 * std::exp((n + 3.0) * 0.057762265)); }
inline float FrequencyToNote(double f) {
  return static_cast<float>(static_cast<double>(LogN(1.0594631, f * 0.14545454)) - 3.0);
}
// Playback-speed ratio that brings a cycle of `length` samples at `rate` Hz to note n.
inline float PitchRatio(double rate, double length, double n) {
  const double note = FrequencyToNote(rate / length);
  return static_cast<float>(std::exp((n - note) * (0.083333336 * 0.6931472)));
}
inline float DecibelToGain(double d) { return static_cast<float>(std::exp(d * 0.05 * 2.3025851)); }

// The process-wide random generator. One 32-bit linear congruential state;
// every noise source draws from it.
//
// Instances rendered in parallel draw from it at the same time. The state is
// read and written as one relaxed atomic word, without a lock: simultaneous
// draws may repeat a value but never race.
namespace Random {
uint32_t& State();
inline uint32_t Next() {
  std::atomic_ref<uint32_t> s(State());
  const uint32_t next = s.load(std::memory_order_relaxed) * 134775813u + 1u;
  s.store(next, std::memory_order_relaxed);
  return next;
}
// Uniform in [0, 1). States within 128 of the top would round to 1.0 as a
// float; they give the largest float below 1 instead, so the range holds.
inline float Uniform() {
  const float u = static_cast<float>(Next() * (1.0 / 4294967296.0));
  return u < 1.0f ? u : 0.99999994f;
}
// Uniform in [0, 1) as a double, before rounding to float.
inline double UniformDouble() { return Next() * (1.0 / 4294967296.0); }
inline void Seed(uint32_t seed) { std::atomic_ref<uint32_t>(State()).store(seed, std::memory_order_relaxed); }
// Seeds from the time of day (start-up of the framework, the sequencer).
void SeedFromClock();
// Seeds for a new plug-in instance: with TALVARA_SEED every instance starts
// the stream from that seed, so a host that opens several instances one after
// another (a validator comparing renders) gets the same render from each;
// without it, as SeedFromClock.
void SeedForNewInstance();
// Whether TALVARA_SEED pins the stream.
bool Pinned();
}  // namespace Random
