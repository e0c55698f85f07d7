#include "dsp/filter/SingleBiquadFilter.h"

#include <typeinfo>

#include "dsp/filter/ButterworthFilters.h"
#include "dsp/filter/RBJFilters.h"
#include "dsp/filter/ResonatorFilters.h"

void TSingleBiquadFilter::Process() {
  const float y = HoldValue()(Biquad.Peek(Input));
  Biquad.Push(Input, y);
  Output = y;
}

void TSingleBiquadFilter::ProcessChunk(float* values) { BiquadChunk(*this, Biquad, values, HoldValue(), FlushValue()); }

namespace {
// The classes that take this class's ProcessChunk as it is. A class that is
// not listed (a new design, or one that overrides ProcessChunk) is never
// grouped, so a group cannot run steps its own chunk path does not; the
// group test runs every filter type both ways.
const std::type_info* const PlainChunkClasses[] = {
    &typeid(TButterworthFilter1LP), &typeid(TButterworthFilter1HP), &typeid(TButterworthFilter2LP),
    &typeid(TButterworthFilter2HP), &typeid(TButterworthFilter2BP), &typeid(TButterworthFilter2BR),
    &typeid(TRBJFilterLP),          &typeid(TRBJFilterHP),          &typeid(TRBJFilterBPFS),
    &typeid(TRBJFilterBPFP),        &typeid(TRBJFilterNotch),       &typeid(TRBJFilterAPF),
    &typeid(TRBJFilterPeakIngEQ),   &typeid(TRBJFilterLowShelf),    &typeid(TRBJFilterHighShelf),
    &typeid(TResonatorFilter2),     &typeid(TCFilterXBP),           &typeid(TCFilterXPhaser),
};

bool TakesPlainChunks(const TDSPFilter& f) {
  const std::type_info* const t = &typeid(f);
  for (const std::type_info* p : PlainChunkClasses)
    if (p == t) return true;
  return false;
}

#ifdef TALVARA_SSE2_ROUNDING
// Four biquads, one per lane: coefficients and state.
struct Quad {
  __m128 c0, c1, c2, d1, d2, x1, x2, y1, y2;
};

// One sample of each lane, as TBiquadSection::Run with HoldValue and
// FlushValue takes it: the sum in the same order, the state held to
// +-StateLimit (the bounds first, so a NaN passes as ClampSingle lets it),
// and the written value with denormals made +0.
TALVARA_ALWAYS_INLINE __m128 StepQuad(Quad& q, __m128 x) {
  const __m128 lo = _mm_set1_ps(-TDSPFilter::StateLimit), hi = _mm_set1_ps(TDSPFilter::StateLimit);
  const __m128 sum =
      _mm_sub_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(q.c0, x), _mm_mul_ps(q.c1, q.x1)), _mm_mul_ps(q.c2, q.x2)),
                 _mm_mul_ps(q.d2, q.y2));
  const __m128 y = _mm_min_ps(hi, _mm_max_ps(lo, _mm_sub_ps(sum, _mm_mul_ps(q.d1, q.y1))));
  q.x2 = q.x1;
  q.x1 = x;
  q.y2 = q.y1;
  q.y1 = y;
  const __m128i exponent = _mm_and_si128(_mm_castps_si128(y), _mm_set1_epi32(0x7F800000));
  return _mm_andnot_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(exponent, _mm_setzero_si128())), y);
}

// R registers of four lanes side by side, so their recursions overlap.
// Lanes past `count` run a copy of the first filter on its input and write
// nowhere.
template <int R>
void RunQuads(TBiquadSection* const* sections, float* const* values, int count, int n) {
  constexpr int L = 4 * R;
  Quad q[R];
  const float* src[L];
  float* dst[L];
  for (int k = 0; k < L; ++k) {
    src[k] = values[k < count ? k : 0];
    dst[k] = k < count ? values[k] : nullptr;
  }
  auto gather = [&](int r, auto member) {
    alignas(16) float v[4];
    for (int m = 0; m < 4; ++m) v[m] = sections[4 * r + m < count ? 4 * r + m : 0]->*member;
    return _mm_load_ps(v);
  };
  for (int r = 0; r < R; ++r) {
    q[r] = {gather(r, &TBiquadSection::b0), gather(r, &TBiquadSection::b1), gather(r, &TBiquadSection::b2),
            gather(r, &TBiquadSection::a1), gather(r, &TBiquadSection::a2), gather(r, &TBiquadSection::x1),
            gather(r, &TBiquadSection::x2), gather(r, &TBiquadSection::y1), gather(r, &TBiquadSection::y2)};
  }
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    // Four samples of each lane, turned so each register holds one sample of
    // four lanes, and back.
    __m128 rows[R][4];
    for (int r = 0; r < R; ++r) {
      for (int m = 0; m < 4; ++m) rows[r][m] = _mm_loadu_ps(src[4 * r + m] + i);
      _MM_TRANSPOSE4_PS(rows[r][0], rows[r][1], rows[r][2], rows[r][3]);
    }
    for (int t = 0; t < 4; ++t)
      for (int r = 0; r < R; ++r) rows[r][t] = StepQuad(q[r], rows[r][t]);
    for (int r = 0; r < R; ++r) {
      _MM_TRANSPOSE4_PS(rows[r][0], rows[r][1], rows[r][2], rows[r][3]);
      for (int m = 0; m < 4; ++m)
        if (dst[4 * r + m]) _mm_storeu_ps(dst[4 * r + m] + i, rows[r][m]);
    }
  }
  for (; i < n; ++i)
    for (int r = 0; r < R; ++r) {
      alignas(16) float v[4];
      for (int m = 0; m < 4; ++m) v[m] = src[4 * r + m][i];
      _mm_store_ps(v, StepQuad(q[r], _mm_load_ps(v)));
      for (int m = 0; m < 4; ++m)
        if (dst[4 * r + m]) dst[4 * r + m][i] = v[m];
    }
  for (int r = 0; r < R; ++r) {
    alignas(16) float v[9][4];
    const __m128 parts[9] = {q[r].c0, q[r].c1, q[r].c2, q[r].d1, q[r].d2, q[r].x1, q[r].x2, q[r].y1, q[r].y2};
    for (int p = 0; p < 9; ++p) _mm_store_ps(v[p], parts[p]);
    for (int m = 0; m < 4 && 4 * r + m < count; ++m) {
      TBiquadSection& s = *sections[4 * r + m];
      s.x1 = v[5][m];
      s.x2 = v[6][m];
      s.y1 = v[7][m];
      s.y2 = v[8][m];
    }
  }
}
#endif
}  // namespace

bool TSingleBiquadFilter::ProcessChunkGroup(TDSPFilter* const* filters, float* const* values, int count) {
#ifdef TALVARA_SSE2_ROUNDING
  if (count < 1 || count > MaxChunkGroup) return false;
  TSingleBiquadFilter* members[MaxChunkGroup];
  TBiquadSection* sections[MaxChunkGroup];
  const std::type_info* accepted = nullptr;
  for (int k = 0; k < count; ++k) {
    const std::type_info* t = &typeid(*filters[k]);
    if (t != accepted) {
      if (!TakesPlainChunks(*filters[k])) return false;
      accepted = t;
    }
    members[k] = static_cast<TSingleBiquadFilter*>(filters[k]);
    sections[k] = &members[k]->Biquad;
    if (members[k]->RateInfo->ChunkLastIndex != RateInfo->ChunkLastIndex) return false;
  }
  const int n = RateInfo->ChunkLastIndex + 1;
  if (n <= 0) return true;
  float lastInput[MaxChunkGroup];
  for (int k = 0; k < count; ++k) lastInput[k] = values[k][n - 1];
  for (int k = 0; k < count; k += 8) {
    if (count - k > 4)
      RunQuads<2>(sections + k, values + k, count - k, n);
    else
      RunQuads<1>(sections + k, values + k, count - k, n);
  }
  for (int k = 0; k < count; ++k) {
    members[k]->Input = lastInput[k];
    members[k]->Output = values[k][n - 1];
  }
  return true;
#else
  (void)filters, (void)values, (void)count;
  return false;
#endif
}

void TSingleBiquadFilter::Reset() {
  TDSPFilter::Reset();
  Biquad.Clear();
}

bool TSingleBiquadFilter::CopyCoefficients(const TDSPFilter& from) {
  if (typeid(from) != typeid(*this) || !SameDesignInputs(from)) return false;
  const TBiquadSection& o = static_cast<const TSingleBiquadFilter&>(from).Biquad;
  Biquad.b0 = o.b0;
  Biquad.b1 = o.b1;
  Biquad.b2 = o.b2;
  Biquad.a1 = o.a1;
  Biquad.a2 = o.a2;
  TakeScaledSettings(from);
  return true;
}
