// Response curves applied to envelope outputs, and the interpolation-mode list.
#pragma once

#include "dsp/DSPMath.h"

namespace Curves {

constexpr int Count = 33;  // index 0 is linear and has no table
constexpr int Resolution = 16384;
constexpr int LeadIn = 400;
constexpr int Guard = 399;
constexpr int TableLength = LeadIn + Resolution + Guard + 1;  // 17184

// Shapes a value in place: x := table[rint(x * 16384)].
using CurveProc = void (*)(float& x);

// The table of a curve, indexed by rint(x * 16384) + LeadIn, or null for
// index 0 and anything outside 1..32. Each table is built on its first
// request (a few hundred microseconds), so loading the library builds none;
// the setters that select a curve ask for it, keeping the build away from
// the per-sample path.
const float* CurveTable(int index);

// x := table[rint(x * 16384)] for n values, with the input clamped to the
// table's reach (NaN reads the lowest entry); a null table leaves them alone.
// Inline so that the envelope chains shape their chunk without a call per sample.
inline void ApplyTable(const float* table, float* x, int n) {
  if (!table) return;
  constexpr float lo = -float(LeadIn) / Resolution;
  constexpr float hi = float(Resolution + Guard) / Resolution;
  const float* t = table + LeadIn;
  int j = 0;
#ifdef TALVARA_SSE2_ROUNDING
  // Four indices at a time: the clamped value times 16384, a power of two,
  // is exact in float as in double, and rounds (ties to even) to the index
  // the one-value form below computes. max(x, lo) answers lo for NaN, as
  // that form's clamp does.
  const __m128 low = _mm_set1_ps(lo), high = _mm_set1_ps(hi), scale = _mm_set1_ps(float(Resolution));
  for (; j + 4 <= n; j += 4) {
    const __m128 v = _mm_min_ps(_mm_max_ps(_mm_loadu_ps(x + j), low), high);
    alignas(16) int32_t index[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(index), _mm_cvtps_epi32(_mm_mul_ps(v, scale)));
    x[j] = t[index[0]];
    x[j + 1] = t[index[1]];
    x[j + 2] = t[index[2]];
    x[j + 3] = t[index[3]];
  }
#endif
  for (; j < n; ++j) {
    float v = x[j];
    if (!(v >= lo)) v = lo;
    if (v > hi) v = hi;
    x[j] = t[RoundToInt(double(v) * Resolution)];
  }
}

// Index 0 and anything outside 1..32 leave the value unchanged.
CurveProc CurveFunction(int index);
// Display name of a curve (kind 73); "Linear" outside the list.
const char* CurveName(int index);
// The defining function of a curve at x in [0, 1], rounded as the tables store it.
float CurveValue(int index, float x);
// Table sample i (-400 ... 16783) of a curve.
float CurveSample(int index, int i);
// Applies a curve directly, for callers that hold the index rather than a procedure.
void ApplyCurve(int index, float& x);

}  // namespace Curves

namespace Interpolation {
constexpr int Count = 5;
// Display name of an interpolation mode (kind 51); "2 Point" for any other value.
const char* ModeName(int index);
}  // namespace Interpolation
