#include "fx/effects/DSPXXFilter.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "dsp/DSPMath.h"
#include "dsp/filter/BiquadQuad.h"
#include "dsp/filter/SingleBiquadFilter.h"

namespace {
constexpr int FadeSteps = 4000;

// Only the rising part of the fade is ever read, so the table holds just that.
const std::array<float, FadeSteps + 1>& FadeTable() {
  static const std::array<float, FadeSteps + 1> table = [] {
    std::array<float, FadeSteps + 1> t{};
    for (int j = 0; j <= FadeSteps; ++j) {
      const double g = 1.0 - static_cast<double>(j) / FadeSteps;
      t[j] = static_cast<float>(1.0 - g * g * g * g * g);
    }
    return t;
  }();
  return table;
}

const char* const InterpolationNames[] = {"None", "Default", "Linear"};
}  // namespace

const char* TDSPXXFilter::InterpolationName(int mode) { return mode >= 0 && mode < 3 ? InterpolationNames[mode] : ""; }

const char* TDSPXXFilter::PlayedInterpolationName(int mode) {
  return InterpolationName(mode >= 0 && mode < 2 ? mode : 2);
}

namespace {
// The nearest of the table's steps; RoundToInt takes ties to even without a
// library call.
inline float FadeFrom(const float* table, float u) {
  if (!(u > 0)) return 0;
  if (u >= 1) return 1;
  return table[RoundToInt(static_cast<double>(FadeSteps) * u)];
}
}  // namespace

float TDSPXXFilter::Fade(float u) { return FadeFrom(FadeTable().data(), u); }

TDSPXXFilter::TDSPXXFilter() {
  for (auto& c : Channels)
    for (auto& s : c.Stages) {
      s.Filter = std::make_unique<TDSPMultiFilter>();
      s.Filter->ShareRateInfo();
    }
  FadeTable();
  UpdateCycle();
}

TDSPXXFilter::~TDSPXXFilter() = default;

void TDSPXXFilter::SetRateInfo(TSampleRateInfo& info) {
  TDSPStereoEffect::SetRateInfo(info);
  for (auto& c : Channels)
    for (auto& s : c.Stages) s.Filter->SetRateInfo(*RateInfo);
  UpdateCycle();
}

void TDSPXXFilter::RateChanged() {
  TDSPStereoEffect::RateChanged();
  // Each stage filter's chunk, the two inputs and each stage's window weights.
  StageBuffers.assign((4 * MaxStages + 2) * static_cast<size_t>(std::max<int>(RateInfo->ChunkSize, 0)), 0.0f);
  Capacity = RateInfo->SamplesPerMs * CapacityMs;
  if (!Lines.Allocate(2 * static_cast<size_t>(Capacity + LineSlack))) Capacity = 0;
  AttachLines();
}

void TDSPXXFilter::AttachLines() {
  float* p = Lines.Data();
  const int each = p ? Capacity + LineSlack : 0;
  LineLeft.Attach(p, each);
  LineRight.Attach(p ? p + each : nullptr, each);
}

void TDSPXXFilter::ReturnLinePages() {
  if (LineLeft.Dirty == 0 && LineRight.Dirty == 0) return;
  if (!Lines.Allocate(Lines.Size())) Capacity = 0;
  AttachLines();
  Recalculate();
}

void TDSPXXFilter::ReleaseResources() {
  Lines.Free();
  std::vector<float>().swap(StageBuffers);
  AttachLines();
  TDSPStereoEffect::ReleaseResources();
}

void TDSPXXFilter::ClearResources() {
  LineLeft.Attach(nullptr, 0);
  LineRight.Attach(nullptr, 0);
  TDSPStereoEffect::ClearResources();
}

void TDSPXXFilter::Recalculate() {
  TDSPStereoEffect::Recalculate();
  PlaceChannelShift(Shift, RateInfo->SamplesPerMs, Capacity,
                    {LineLengthLeft, PositionLeft, LineLengthRight, PositionRight});
}

void TDSPXXFilter::RecalcTickLength() {
  TDSPStereoEffect::RecalcTickLength();
  UpdateCycle();
}

void TDSPXXFilter::SetStageCount(int n) {
  if (n == StageCount) return;
  StageCount = std::clamp(n, 1, MaxStages);
  UpdateCycle();
}

void TDSPXXFilter::SetStageLength(int channel, int stage, int n) {
  if (channel < 0 || channel >= ChannelCount || stage < 0 || stage >= MaxStages) return;
  Stage& s = Channels[channel].Stages[stage];
  if (n == s.Len) return;
  s.Len = n;
  UpdateCycle();
}

void TDSPXXFilter::SetShift(float ms) {
  if (ms == Shift) return;
  Shift = ms;
  Recalculate();
}

void TDSPXXFilter::UpdateChannel(Channel& c) {
  const double spm = RateInfo->SamplesPerMs;
  c.TotalMs = 0;
  for (int j = 0; j < StageCount; ++j) {
    Stage& s = c.Stages[j];
    s.StageMs = LengthInTicks ? s.Len * MsPerTick : static_cast<float>(s.Len);
    s.StageSamples = RoundToInt(s.StageMs * spm);
    c.TotalMs += s.StageMs;
  }
  c.TotalSamples = std::max(RoundToInt(c.TotalMs * spm), 1);
  c.Step = 1.0f / c.TotalSamples;
  // Each window peaks (phase 0.5) in the middle of its own slot of the cycle.
  float sum = 0;
  for (int j = 0; j < StageCount; ++j) {
    Stage& s = c.Stages[j];
    s.Share = static_cast<float>(s.StageSamples) / c.TotalSamples;
    s.Start = sum;
    s.Centre = s.Start + s.Share * 0.5f;
    s.Phase = 0.5f - s.Centre;
    if (s.Phase < 0) s.Phase += 1;
    sum += s.Share;
  }
}

void TDSPXXFilter::UpdateCycle() {
  Recalculate();
  for (auto& c : Channels) UpdateChannel(c);
}

float TDSPXXFilter::RunChannel(Channel& c, float x) {
  float sum = 0;
  if (Interpolation == SumWithoutWindows) {
    for (int j = 0; j < StageCount; ++j) {
      TDSPMultiFilter& f = *c.Stages[j].Filter;
      f.Input = x;
      f.Process();
      sum += f.Output;
    }
    return sum;
  }
  for (int j = 0; j < StageCount; ++j) {
    Stage& s = c.Stages[j];
    const float weight = NextWeight(c, s);
    s.Filter->Input = x;
    s.Filter->Process();
    sum += s.Filter->Output * weight;
  }
  return sum;
}

float TDSPXXFilter::NextWeight(const Channel& c, Stage& s) const {
  const float g = s.Phase;
  float w = g >= 0.5f ? 2 * (1 - g) : 2 * g;
  if (Interpolation == FadeWindows) w = Fade(w);
  // A stage that takes half the cycle or more keeps its plain window;
  // shorter stages get a narrower, squarer one.
  const float q = std::min(2 * s.Share, 1.0f);
  const float weight = w * (1 - (1 - w) * q);
  s.Phase += c.Step;
  if (s.Phase > 1) s.Phase -= 1;
  return weight;
}

namespace {
// The phases of N stages over n samples, each the previous one plus its
// step: N chains side by side, so each waits only on its own add.
template <int N>
void RunPhases(float* phases, const float* steps, float* const* out, int n) {
  float p[N], st[N];
  for (int k = 0; k < N; ++k) {
    p[k] = phases[k];
    st[k] = steps[k];
  }
  for (int i = 0; i < n; ++i)
    for (int k = 0; k < N; ++k) {
      out[k][i] = p[k];
      p[k] += st[k];
      if (p[k] > 1) p[k] -= 1;
    }
  for (int k = 0; k < N; ++k) phases[k] = p[k];
}
}  // namespace

namespace {
// The closing steps of NextWeight for one window value.
inline float PlainWeight(const float* table, bool fade, float q, float g) {
  float w = g >= 0.5f ? 2 * (1 - g) : 2 * g;
  if (fade) w = FadeFrom(table, w);
  return w * (1 - (1 - w) * q);
}

#ifdef TALVARA_SSE2_ROUNDING
// The fade of four window values, read from the table at RoundToInt's
// index (4000 u is exact in double, and the conversion rounds ties to even
// as RoundToInt does); four loads cost less than the table's fifth power in
// double on the arithmetic pipes. The values are first held to 0...1 (NaN
// to 0), so every index is inside the table; the caller replaces what lies
// outside the fade's inside.
TALVARA_ALWAYS_INLINE __m128 FadeLanes(const float* table, __m128 w) {
  const __m128 held = _mm_min_ps(_mm_max_ps(w, _mm_setzero_ps()), _mm_set1_ps(1.0f));
  const __m128d steps = _mm_set1_pd(FadeSteps);
  const __m128i lo = _mm_cvtpd_epi32(_mm_mul_pd(steps, _mm_cvtps_pd(held)));
  const __m128i hi = _mm_cvtpd_epi32(_mm_mul_pd(steps, _mm_cvtps_pd(_mm_movehl_ps(held, held))));
  const int j0 = _mm_cvtsi128_si32(lo), j1 = _mm_cvtsi128_si32(_mm_shuffle_epi32(lo, 1));
  const int j2 = _mm_cvtsi128_si32(hi), j3 = _mm_cvtsi128_si32(_mm_shuffle_epi32(hi, 1));
  return _mm_setr_ps(table[j0], table[j1], table[j2], table[j3]);
}

// The weights of four phases, each lane exactly the steps of NextWeight,
// and 0 and 1 outside the fade's inside (a NaN window is not inside and not
// at the top, so it gives 0 as the table lookup does). q holds each lane's
// min(2 Share, 1). The window side is the smaller of g and 1 - g: below 0.5
// 1 - g rounds to no less than 0.5, from 0.5 up it is no more than 0.5, and
// the minimum takes g only when g is the smaller (NaN gives 1 - g, a NaN
// too), so doubling it gives 2 g or 2 (1 - g) as the branch does,
// infinities and signed zeros alike.
TALVARA_ALWAYS_INLINE __m128 WeightLanes(const float* table, __m128 g, __m128 q, bool fade) {
  const __m128 one = _mm_set1_ps(1.0f), zero = _mm_setzero_ps();
  const __m128 side = _mm_min_ps(g, _mm_sub_ps(one, g));
  __m128 w = _mm_add_ps(side, side);
  if (fade) {
    const __m128 inside = _mm_and_ps(_mm_cmpgt_ps(w, zero), _mm_cmplt_ps(w, one));
    const __m128 atTop = _mm_and_ps(_mm_cmpge_ps(w, one), one);
    w = _mm_or_ps(_mm_and_ps(inside, FadeLanes(table, w)), atTop);
  }
  return _mm_mul_ps(w, _mm_sub_ps(one, _mm_mul_ps(_mm_sub_ps(one, w), q)));
}
#endif
}  // namespace

void TDSPXXFilter::WindowWeightsPlain(int interpolation, float share, float* phases, int n) {
  const float q = std::min(2 * share, 1.0f);
  const float* table = FadeTable().data();
  for (int i = 0; i < n; ++i) phases[i] = PlainWeight(table, interpolation == FadeWindows, q, phases[i]);
}

void TDSPXXFilter::WindowWeights(int interpolation, float share, float* phases, int n) {
  const float q = std::min(2 * share, 1.0f);
  const bool fade = interpolation == FadeWindows;
  const float* table = FadeTable().data();
  int i = 0;
#ifdef TALVARA_SSE2_ROUNDING
  // Four samples at a time.
  const __m128 vq = _mm_set1_ps(q);
  for (; i + 4 <= n; i += 4) _mm_storeu_ps(phases + i, WeightLanes(table, _mm_loadu_ps(phases + i), vq, fade));
#endif
  for (; i < n; ++i) phases[i] = PlainWeight(table, fade, q, phases[i]);
}

#ifdef TALVARA_SSE2_ROUNDING
namespace {
// Stages whose filters are all plain biquads, sample by sample with each
// stage and channel in a lane of its own (stage j, channel ch in lane
// 2 j + ch of Q registers): the filter step, the window weight and the
// phase step of each lane are those of the chunk path, and the channel sums
// add the stages in the same order, starting from +0, so the result is the
// same to the bit without the stage buffers. Spare lanes run copies of the
// first filter with a phase and step of 0; nothing reads them.
template <int Q, bool Windows, bool Fade>
void RunStageLanes(TBiquadSection* const* sections, int lanes, const float* e, const float* f, float* sumL, float* sumR,
                   int n, float* phases, const float* steps, const float* q, float* lastOutput) {
  TBiquadQuad b[Q];
  __m128 p[Q], st[Q], vq[Q], last[Q];
  for (int r = 0; r < Q; ++r) {
    b[r].Load(sections + 4 * r, lanes - 4 * r);
    p[r] = _mm_loadu_ps(phases + 4 * r);
    st[r] = _mm_loadu_ps(steps + 4 * r);
    vq[r] = _mm_loadu_ps(q + 4 * r);
    last[r] = _mm_setzero_ps();
  }
  const __m128 one = _mm_set1_ps(1.0f);
  const float* table = FadeTable().data();
  for (int i = 0; i < n; ++i) {
    const __m128 pair = _mm_unpacklo_ps(_mm_load_ss(e + i), _mm_load_ss(f + i));
    const __m128 x = _mm_movelh_ps(pair, pair);
    __m128 terms[Q];
    for (int r = 0; r < Q; ++r) {
      const __m128 y = b[r].Step(x);
      last[r] = y;
      if constexpr (Windows) {
        terms[r] = _mm_mul_ps(y, WeightLanes(table, p[r], vq[r], Fade));
        p[r] = _mm_add_ps(p[r], st[r]);
        p[r] = _mm_sub_ps(p[r], _mm_and_ps(_mm_cmpgt_ps(p[r], one), one));
      } else {
        terms[r] = y;
      }
    }
    __m128 sum = _mm_add_ps(_mm_setzero_ps(), terms[0]);
    if (lanes > 2) sum = _mm_add_ps(sum, _mm_movehl_ps(terms[0], terms[0]));
    if constexpr (Q == 2) {
      sum = _mm_add_ps(sum, terms[1]);
      if (lanes > 6) sum = _mm_add_ps(sum, _mm_movehl_ps(terms[1], terms[1]));
    }
    _mm_store_ss(sumL + i, sum);
    _mm_store_ss(sumR + i, _mm_shuffle_ps(sum, sum, 1));
  }
  for (int r = 0; r < Q; ++r) {
    b[r].Store(sections + 4 * r, lanes - 4 * r);
    _mm_storeu_ps(phases + 4 * r, p[r]);
    _mm_storeu_ps(lastOutput + 4 * r, last[r]);
  }
}

template <int Q>
void RunStageLanes(int interpolation, TBiquadSection* const* sections, int lanes, const float* e, const float* f,
                   float* sumL, float* sumR, int n, float* phases, const float* steps, const float* q,
                   float* lastOutput) {
  if (interpolation == TDSPXXFilter::SumWithoutWindows)
    RunStageLanes<Q, false, false>(sections, lanes, e, f, sumL, sumR, n, phases, steps, q, lastOutput);
  else if (interpolation == TDSPXXFilter::FadeWindows)
    RunStageLanes<Q, true, true>(sections, lanes, e, f, sumL, sumR, n, phases, steps, q, lastOutput);
  else
    RunStageLanes<Q, true, false>(sections, lanes, e, f, sumL, sumR, n, phases, steps, q, lastOutput);
}
}  // namespace
#endif

// Every stage filter runs over the whole chunk at once, the filters of both
// channels in one group where their design can interleave them, instead of
// through a virtual call per filter and sample; the windowed sums then add
// the stages in the order the per-sample path adds them, so the result is
// the same to the bit. (The chunk paths flush denormal outputs to zero,
// which the tiny noise added afterwards swamps.)
bool TDSPXXFilter::RunChunk(const float* e, const float* f, float* sumL, float* sumR, int n) {
  const int count = StageCount;
  if (count < 1 || count > MaxStages) return false;
  TDSPFilter* filters[2 * MaxStages] = {};
  float* values[2 * MaxStages] = {};
  for (int j = 0; j < count; ++j)
    for (int ch = 0; ch < ChannelCount; ++ch) {
      const int k = ChannelCount * j + ch;
      filters[k] = Channels[ch].Stages[j].Filter->Filter.get();
      // A filter's chunk is the length of its own rate record.
      if (!filters[k] || filters[k]->RateInfo->ChunkLastIndex + 1 != n) return false;
      values[k] = StageBuffers.data() + static_cast<size_t>(k) * n;
    }
#ifdef TALVARA_SSE2_ROUNDING
  TBiquadSection* sections[2 * MaxStages];
  if (n > 0 && TSingleBiquadFilter::PlainSections(filters, ChannelCount * count, sections)) {
    const int lanes = ChannelCount * count;
    alignas(16) float phases[2 * MaxStages] = {}, steps[2 * MaxStages] = {}, q[2 * MaxStages] = {};
    alignas(16) float lastOutput[2 * MaxStages] = {};
    for (int k = 0; k < lanes; ++k) {
      const Stage& s = Channels[k % 2].Stages[k / 2];
      phases[k] = s.Phase;
      steps[k] = Channels[k % 2].Step;
      q[k] = std::min(2 * s.Share, 1.0f);
    }
    if (lanes > 4)
      RunStageLanes<2>(Interpolation, sections, lanes, e, f, sumL, sumR, n, phases, steps, q, lastOutput);
    else
      RunStageLanes<1>(Interpolation, sections, lanes, e, f, sumL, sumR, n, phases, steps, q, lastOutput);
    for (int k = 0; k < lanes; ++k) {
      // The holder and its filter show what the filter last took and gave.
      TDSPMultiFilter& holder = *Channels[k % 2].Stages[k / 2].Filter;
      if (Interpolation != SumWithoutWindows) Channels[k % 2].Stages[k / 2].Phase = phases[k];
      holder.Filter->Input = holder.Input = (k % 2 ? f : e)[n - 1];
      holder.Filter->Output = holder.Output = lastOutput[k];
    }
    return true;
  }
#endif
  for (int k = 0; k < ChannelCount * count; ++k) std::copy(k % 2 ? f : e, (k % 2 ? f : e) + n, values[k]);
  // Stages of different designs cannot share a group; the two channels of
  // one stage usually can.
  if (!filters[0]->ProcessChunkGroup(filters, values, ChannelCount * count))
    for (int k = 0; k < ChannelCount * count; k += ChannelCount)
      if (!filters[k]->ProcessChunkGroup(filters + k, values + k, ChannelCount))
        for (int ch = 0; ch < ChannelCount; ++ch) filters[k + ch]->ProcessChunk(values[k + ch]);
  for (int j = 0; j < count; ++j)
    for (int ch = 0; ch < ChannelCount; ++ch) {
      // The holder shows what its filter last took and gave, as after Process.
      TDSPMultiFilter& holder = *Channels[ch].Stages[j].Filter;
      holder.Input = holder.Filter->Input;
      holder.Output = holder.Filter->Output;
    }
  std::fill(sumL, sumL + n, 0.0f);
  std::fill(sumR, sumR + n, 0.0f);
  float* sums[ChannelCount] = {sumL, sumR};
  if (Interpolation == SumWithoutWindows) {
    for (int k = 0; k < ChannelCount * count; ++k)
      for (int i = 0; i < n; ++i) sums[k % 2][i] += values[k][i];
    return true;
  }
  float* weights[2 * MaxStages] = {};
  float phases[2 * MaxStages] = {}, steps[2 * MaxStages] = {};
  for (int k = 0; k < ChannelCount * count; ++k) {
    weights[k] = StageBuffers.data() + static_cast<size_t>(2 * MaxStages + 2 + k) * n;
    phases[k] = Channels[k % 2].Stages[k / 2].Phase;
    steps[k] = Channels[k % 2].Step;
  }
  switch (count) {
    case 1:
      RunPhases<2>(phases, steps, weights, n);
      break;
    case 2:
      RunPhases<4>(phases, steps, weights, n);
      break;
    case 3:
      RunPhases<6>(phases, steps, weights, n);
      break;
    default:
      RunPhases<8>(phases, steps, weights, n);
  }
  for (int k = 0; k < ChannelCount * count; ++k) {
    Stage& s = Channels[k % 2].Stages[k / 2];
    s.Phase = phases[k];
    WindowWeights(Interpolation, s.Share, weights[k], n);
    // Stage by stage in the order NextWeight's channel sum takes them.
    for (int i = 0; i < n; ++i) sums[k % 2][i] += values[k][i] * weights[k][i];
  }
  return true;
}

namespace {
// n samples through a line of `length` at `position`: each output sample is
// what the line held there, which the input then replaces. Element by
// element as the per-sample loop goes, in runs up to the wrap; a line of
// one sample is a shift by one.
void ThroughLine(float* line, int length, int& position, const float* in, float* out, int n) {
  if (length == 1) {
    out[0] = line[0];
    std::copy(in, in + n - 1, out + 1);
    line[0] = in[n - 1];
    position = 0;
    return;
  }
  // The shift placement keeps the position inside the line; a run must
  // never be empty.
  if (position < 0 || position >= length) position = 0;
  for (int i = 0; i < n;) {
    const int run = std::min(n - i, length - position);
    float* at = line + position;
    for (int k = 0; k < run; ++k) {
      const float held = at[k];
      at[k] = in[i + k];
      out[i + k] = held;
    }
    i += run;
    position += run;
    if (position >= length) position = 0;
  }
}
}  // namespace

void TDSPXXFilter::ProcessStereoChunk(float* left, float* right) {
  const int n = ChunkLength();
  if (n == 0 || LineLeft.Empty()) return;
  const float* noise = TakeNoise();
  LineLeft.Uses(LineLengthLeft);
  LineRight.Uses(LineLengthRight);
  float* lineL = LineLeft.Data;
  float* lineR = LineRight.Data;
  if (StageBuffers.size() >= (4u * MaxStages + 2) * n) {
    float* in = StageBuffers.data() + 2u * MaxStages * n;
    float* e = in;
    float* f = in + n;
    for (int i = 0; i < n; ++i) {
      e[i] = left[i] + noise[i];
      f[i] = right[i] + noise[i];
    }
    float* sumL = WetBufferLeft.data();
    float* sumR = WetBufferRight.data();
    if (RunChunk(e, f, sumL, sumR, n)) {
      // The line inputs in place of the sums, then through the lines.
      const float wetL = WetLeft, dryL = DryLeft, wetR = WetRight, dryR = DryRight;
      for (int i = 0; i < n; ++i) {
        sumL[i] = sumL[i] * wetL + e[i] * dryL + noise[i];
        sumR[i] = sumR[i] * wetR + f[i] * dryR + noise[i];
      }
      ThroughLine(lineL, LineLengthLeft, PositionLeft, sumL, left, n);
      ThroughLine(lineR, LineLengthRight, PositionRight, sumR, right, n);
      return;
    }
  }
  for (int i = 0; i < n; ++i) {
    const float el = left[i] + noise[i];
    const float fr = right[i] + noise[i];
    const float wl = RunChannel(Channels[0], el);
    const float wr = RunChannel(Channels[1], fr);
    left[i] = lineL[PositionLeft];
    lineL[PositionLeft] = wl * WetLeft + el * DryLeft + noise[i];
    right[i] = lineR[PositionRight];
    lineR[PositionRight] = wr * WetRight + fr * DryRight + noise[i];
    if (++PositionLeft >= LineLengthLeft) PositionLeft = 0;
    if (++PositionRight >= LineLengthRight) PositionRight = 0;
  }
}
