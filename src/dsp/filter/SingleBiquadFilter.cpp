#include "dsp/filter/SingleBiquadFilter.h"

#include <typeinfo>

#include "dsp/filter/BiquadQuad.h"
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
// R registers of four lanes side by side, so their recursions overlap.
// Lanes past `count` run a copy of the first filter on its input and write
// nowhere.
template <int R>
void RunQuads(TBiquadSection* const* sections, float* const* values, int count, int n) {
  constexpr int L = 4 * R;
  TBiquadQuad q[R];
  const float* src[L];
  float* dst[L];
  for (int k = 0; k < L; ++k) {
    src[k] = values[k < count ? k : 0];
    dst[k] = k < count ? values[k] : nullptr;
  }
  for (int r = 0; r < R; ++r) q[r].Load(sections + 4 * r, count - 4 * r);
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
      for (int r = 0; r < R; ++r) rows[r][t] = q[r].Step(rows[r][t]);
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
      _mm_storeu_ps(v, q[r].Step(_mm_loadu_ps(v)));
      for (int m = 0; m < 4; ++m)
        if (dst[4 * r + m]) dst[4 * r + m][i] = v[m];
    }
  for (int r = 0; r < R; ++r) q[r].Store(sections + 4 * r, count - 4 * r);
}
#endif
}  // namespace

bool TSingleBiquadFilter::PlainSections(TDSPFilter* const* filters, int count, TBiquadSection** sections) {
  const std::type_info* accepted = nullptr;
  for (int k = 0; k < count; ++k) {
    const std::type_info* t = &typeid(*filters[k]);
    if (t != accepted) {
      if (!TakesPlainChunks(*filters[k])) return false;
      accepted = t;
    }
    sections[k] = &static_cast<TSingleBiquadFilter*>(filters[k])->Biquad;
  }
  return true;
}

bool TSingleBiquadFilter::ProcessChunkGroup(TDSPFilter* const* filters, float* const* values, int count) {
#ifdef TALVARA_SSE2_ROUNDING
  if (count < 1 || count > MaxChunkGroup) return false;
  TBiquadSection* sections[MaxChunkGroup];
  if (!PlainSections(filters, count, sections)) return false;
  for (int k = 0; k < count; ++k)
    if (filters[k]->RateInfo->ChunkLastIndex != RateInfo->ChunkLastIndex) return false;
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
    filters[k]->Input = lastInput[k];
    filters[k]->Output = values[k][n - 1];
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
