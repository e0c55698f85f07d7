#include "fx/effects/DSPXChorus.h"

#include <algorithm>
#include <cmath>

#include "dsp/DSPMath.h"
#include "fx/effects/FeedbackLoop.h"

namespace {
constexpr float ModulationDepth = 0.25f;

// Brings a read position into [0, length).
inline float WrapPosition(float p, int length) {
  const float len = static_cast<float>(length);
  if (p < 0) {
    p += len;
    if (p < 0) p -= len * std::floor(p / len);
  } else if (p >= len) {
    p -= len;
    if (p >= len) p -= len * std::floor(p / len);
  }
  // Rounding at the edges of a very large offset.
  return (p >= 0 && p < len) ? p : 0.0f;
}

// p is in [0, length), where truncation is the floor. (At whole numbers the
// rounding floor picks j - 1 with weight 1 on line[j], the same value.)
inline float ReadTap(const float* line, int length, float p) {
  const int j = std::min(static_cast<int>(p), length - 1);
  const float f = p - j;
  const int next = j + 1 < length ? j + 1 : 0;
  return (1 - f) * line[j] + f * line[next];
}
}  // namespace

TDSPXChorus::TDSPXChorus() {
  for (auto& lfo : Lfos) {
    lfo = std::make_unique<TDSPOscillator>();
    lfo->ShareRateInfo();
    lfo->SetRateInfo(LfoRateInfo);
  }
}

TDSPXChorus::~TDSPXChorus() = default;

void TDSPXChorus::SetRateInfo(TSampleRateInfo& info) {
  TDSPStereoEffect::SetRateInfo(info);
  for (auto& lfo : Lfos) lfo->SetRateInfo(LfoRateInfo);
  Recalculate();
}

void TDSPXChorus::RateChanged() {
  TDSPStereoEffect::RateChanged();
  Scratch.assign(static_cast<size_t>(ScratchRows) * std::max<int>(RateInfo->ChunkSize, 0), 0.0f);
  Capacity = RateInfo->SamplesPerMs * CapacityMs;
  if (!Lines.Allocate(2 * static_cast<size_t>(std::max(Capacity, 1)))) Capacity = 0;
  AttachLines();
  UpdateLengths();
  ClearState();
}

void TDSPXChorus::AttachLines() {
  float* p = Lines.Data();
  const int each = p ? std::max(Capacity, 1) : 0;
  LineLeft.Attach(p, each);
  LineRight.Attach(p ? p + each : nullptr, each);
}

void TDSPXChorus::ReturnLinePages() {
  if (LineLeft.Dirty == 0 && LineRight.Dirty == 0) return;
  if (!Lines.Allocate(Lines.Size())) Capacity = 0;
  AttachLines();
  UpdateLengths();
}

void TDSPXChorus::ReleaseResources() {
  Lines.Free();
  std::vector<float>().swap(Scratch);
  AttachLines();
  TDSPStereoEffect::ReleaseResources();
}

void TDSPXChorus::ClearResources() {
  LineLeft.Attach(nullptr, 0);
  LineRight.Attach(nullptr, 0);
  TDSPStereoEffect::ClearResources();
}

// The taps read anywhere behind the write position, so the clear is done at
// once; it zeroes only the longest stretch written since the last clear.
void TDSPXChorus::ClearState() {
  TDSPStereoEffect::ClearState();
  LineLeft.Clear();
  LineRight.Clear();
}

void TDSPXChorus::Recalculate() {
  TDSPStereoEffect::Recalculate();
  UpdateLengths();
}

void TDSPXChorus::RecalcTickLength() {
  TDSPStereoEffect::RecalcTickLength();
  Recalculate();
}

void TDSPXChorus::FitSide(float length, float size, int& lineLength, float& sizeOffset, int& position) const {
  const double unit = (LengthInTicks ? MsPerTick : 1.0) * RateInfo->SamplesPerMs;
  lineLength = RoundToInt(length * unit);
  sizeOffset = static_cast<float>(RoundToInt(size * unit));
  if (lineLength + 1 >= Capacity) lineLength = Capacity - 1;
  // A line needs at least one sample, and a tap cannot sit before the write position.
  lineLength = std::max(lineLength, 1);
  if (lineLength <= sizeOffset + 1) sizeOffset = static_cast<float>(lineLength - 1);
  sizeOffset = std::max(sizeOffset, 0.0f);
  if (position >= lineLength) position = 0;
}

void TDSPXChorus::UpdateLengths() {
  FitSide(LengthLeft, SizeLeft, LineLengthLeft, SizeOffsetLeft, PositionLeft);
  FitSide(LengthRight, SizeRight, LineLengthRight, SizeOffsetRight, PositionRight);
}

void TDSPXChorus::SetLengthLeft(float x) {
  LengthLeft = x;
  UpdateLengths();
}
void TDSPXChorus::SetLengthRight(float x) {
  LengthRight = x;
  UpdateLengths();
}
void TDSPXChorus::SetSizeLeft(float x) {
  SizeLeft = x;
  UpdateLengths();
}
void TDSPXChorus::SetSizeRight(float x) {
  SizeRight = x;
  UpdateLengths();
}

namespace {
void SetAmount(float& field, float x) {
  if (x == field) return;
  ClampSingle(x, -1.0f, 1.0f);
  field = x;
}
}  // namespace

void TDSPXChorus::SetFeedbackLeft(float x) { SetAmount(FeedbackLeft, x); }
void TDSPXChorus::SetFeedbackRight(float x) { SetAmount(FeedbackRight, x); }
void TDSPXChorus::SetLeftToRight(float x) { SetAmount(LeftToRight, x); }
void TDSPXChorus::SetRightToLeft(float x) { SetAmount(RightToLeft, x); }

void TDSPXChorus::TickLfos() {
  for (int k = 0; k < LfoCount; ++k) {
    TDSPOscillator& lfo = *Lfos[k];
    lfo.Process();
    RawOutput[k] = lfo.Output;
    Current[k] = lfo.GetAmplitude() + ModulationDepth * lfo.Output;
  }
}

#ifdef TALVARA_SSE2_ROUNDING
// The chunk four samples at a time, when every tap of every sample reads
// behind all that this chunk writes before it: the reads need not wait on
// the writes, and the line takes the chunk's samples afterwards. Lane by
// lane the steps are those of WrapPosition, ReadTap and the sample loop.
bool TDSPXChorus::RunAhead(float* left, float* right, const float* noise, const TChunkSetup& c) {
  const int n = c.Count;
  if (n < 4 || Scratch.size() < static_cast<size_t>(ScratchRows) * n) return false;
  // The paired loads below read one sample past a line's length.
  if (c.LengthL >= LineLeft.Capacity || c.LengthR >= LineRight.Capacity) return false;
  const int lengths[LfoCount] = {c.LengthL, c.LengthL, c.LengthR, c.LengthR};
  const float sizes[LfoCount] = {c.SizeL, c.SizeL, c.SizeR, c.SizeR};
  // Offsets behind the write position at the chunk's two ends; the
  // modulation moves linearly between them. Two samples of margin on each
  // side cover the rounding of the products.
  for (int t = 0; t < LfoCount; ++t) {
    if (lengths[t] <= n + 8) return false;
    const float endK = (n - 1) * c.InvN;
    const float o0 = c.Spm * Previous[t] + sizes[t];
    const float o1 = c.Spm * (Previous[t] + endK * c.Delta[t]) + sizes[t];
    const float lo = std::min(o0, o1), hi = std::max(o0, o1);
    if (!(lo >= n + 3.0f && hi <= lengths[t] - 3.0f)) return false;
  }
  float* taps[LfoCount];
  for (int t = 0; t < LfoCount; ++t) taps[t] = Scratch.data() + static_cast<size_t>(t) * n;
  // The chunk's line samples go straight into a line that does not wrap
  // inside the chunk (the taps have all been read by then), else through
  // scratch rows.
  const bool directL = c.PositionL + n <= c.LengthL, directR = c.PositionR + n <= c.LengthR;
  float* const rowL = Scratch.data() + static_cast<size_t>(LfoCount) * n;
  float* const outL = directL ? c.LineL + c.PositionL : rowL;
  float* const outR = directR ? c.LineR + c.PositionR : rowL + n;
  const float* lines[LfoCount] = {c.LineL, c.LineL, c.LineR, c.LineR};
  const int starts[LfoCount] = {c.PositionL, c.PositionL, c.PositionR, c.PositionR};
  const __m128 one = _mm_set1_ps(1.0f), zero = _mm_setzero_ps(), invN = _mm_set1_ps(c.InvN);
  const __m128 spm = _mm_set1_ps(c.Spm);
  const __m128i step4 = _mm_set1_epi32(4);
  for (int t = 0; t < LfoCount; ++t) {
    const __m128 prev = _mm_set1_ps(Previous[t]), delta = _mm_set1_ps(c.Delta[t]), size = _mm_set1_ps(sizes[t]);
    const int length = lengths[t];
    const __m128 len = _mm_set1_ps(static_cast<float>(length));
    const __m128i lenI = _mm_set1_epi32(length), lastIndex = _mm_set1_epi32(length - 1);
    const float* line = lines[t];
    const __m128 first = _mm_set1_ps(line[0]);
    __m128i index = _mm_setr_epi32(0, 1, 2, 3);
    __m128i pos = _mm_add_epi32(_mm_set1_epi32(starts[t]), index);
    int i = 0;
    for (; i + 4 <= n; i += 4) {
      // The write position of each sample, wrapped at the line length.
      const __m128i wpos = _mm_sub_epi32(pos, _mm_andnot_si128(_mm_cmpgt_epi32(lenI, pos), lenI));
      const __m128 k = _mm_mul_ps(_mm_cvtepi32_ps(index), invN);
      const __m128 v = _mm_add_ps(prev, _mm_mul_ps(k, delta));
      __m128 p = _mm_sub_ps(_mm_cvtepi32_ps(wpos), _mm_add_ps(_mm_mul_ps(spm, v), size));
      p = _mm_add_ps(p, _mm_and_ps(_mm_cmplt_ps(p, zero), len));
      p = _mm_sub_ps(p, _mm_and_ps(_mm_cmpge_ps(p, len), len));
      // Within the offsets checked above one step brings every tap into
      // range, and one that rounds onto the length has become 0.
      __m128i j = _mm_cvttps_epi32(p);
      const __m128i over = _mm_cmpgt_epi32(j, lastIndex);
      j = _mm_or_si128(_mm_and_si128(over, lastIndex), _mm_andnot_si128(over, j));
      const __m128 f = _mm_sub_ps(p, _mm_cvtepi32_ps(j));
      // Each lane's two samples in one load: line[j] and line[j + 1]. The
      // line's storage reaches past its length, so j + 1 = length is still
      // inside it; such a lane takes line[0] instead, as ReadTap does.
      const int j0 = _mm_cvtsi128_si32(j), j1 = _mm_cvtsi128_si32(_mm_shuffle_epi32(j, _MM_SHUFFLE(1, 1, 1, 1))),
                j2 = _mm_cvtsi128_si32(_mm_shuffle_epi32(j, _MM_SHUFFLE(2, 2, 2, 2))),
                j3 = _mm_cvtsi128_si32(_mm_shuffle_epi32(j, _MM_SHUFFLE(3, 3, 3, 3)));
      const __m128 p01 = _mm_loadh_pi(_mm_loadl_pi(zero, reinterpret_cast<const __m64*>(line + j0)),
                                      reinterpret_cast<const __m64*>(line + j1));
      const __m128 p23 = _mm_loadh_pi(_mm_loadl_pi(zero, reinterpret_cast<const __m64*>(line + j2)),
                                      reinterpret_cast<const __m64*>(line + j3));
      const __m128 a = _mm_shuffle_ps(p01, p23, _MM_SHUFFLE(2, 0, 2, 0));
      const __m128 wrapped = _mm_castsi128_ps(_mm_cmpeq_epi32(j, lastIndex));
      const __m128 b = _mm_or_ps(_mm_andnot_ps(wrapped, _mm_shuffle_ps(p01, p23, _MM_SHUFFLE(3, 1, 3, 1))),
                                 _mm_and_ps(wrapped, first));
      _mm_storeu_ps(taps[t] + i, _mm_add_ps(_mm_mul_ps(_mm_sub_ps(one, f), a), _mm_mul_ps(f, b)));
      index = _mm_add_epi32(index, step4);
      pos = _mm_add_epi32(pos, step4);
    }
    for (; i < n; ++i) {
      const float k = i * c.InvN;
      int w = starts[t] + i;
      if (w >= length) w -= length;
      const float p = WrapPosition(w - (c.Spm * (Previous[t] + k * c.Delta[t]) + sizes[t]), length);
      taps[t][i] = ReadTap(line, length, p);
    }
  }
  const __m128 half = _mm_set1_ps(0.5f), knee = _mm_set1_ps(FeedbackLoop::Knee);
  const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
  const __m128 wetL = _mm_set1_ps(c.WetL), wetR = _mm_set1_ps(c.WetR), dryL = _mm_set1_ps(c.DryL),
               dryR = _mm_set1_ps(c.DryR), fbL = _mm_set1_ps(c.FeedbackL), fbR = _mm_set1_ps(c.FeedbackR),
               l2r = _mm_set1_ps(c.LeftToRight), r2l = _mm_set1_ps(c.RightToLeft);
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128 inL = _mm_loadu_ps(left + i), inR = _mm_loadu_ps(right + i), e = _mm_loadu_ps(noise + i);
    const __m128 xl = _mm_add_ps(inL, e), xr = _mm_add_ps(inR, e);
    const __m128 wl = _mm_mul_ps(half, _mm_add_ps(_mm_loadu_ps(taps[0] + i), _mm_loadu_ps(taps[1] + i)));
    const __m128 wr = _mm_mul_ps(half, _mm_add_ps(_mm_loadu_ps(taps[2] + i), _mm_loadu_ps(taps[3] + i)));
    _mm_storeu_ps(left + i, _mm_add_ps(_mm_mul_ps(wl, wetL), _mm_mul_ps(inL, dryL)));
    _mm_storeu_ps(right + i, _mm_add_ps(_mm_mul_ps(wr, wetR), _mm_mul_ps(inR, dryR)));
    // The right line gets the left sample as it was before its own cross-feed.
    const __m128 q = _mm_add_ps(_mm_mul_ps(wl, fbL), xl);
    const __m128 s = _mm_add_ps(_mm_mul_ps(wr, fbR), xr);
    const __m128 l = _mm_add_ps(q, _mm_mul_ps(s, r2l));
    const __m128 r = _mm_add_ps(s, _mm_mul_ps(q, l2r));
    _mm_storeu_ps(outL + i, l);
    _mm_storeu_ps(outR + i, r);
    // The clip is the identity up to its knee; past it (or for a value that
    // is no number) the lanes take it one by one.
    const __m128 inside =
        _mm_and_ps(_mm_cmple_ps(_mm_and_ps(l, absMask), knee), _mm_cmple_ps(_mm_and_ps(r, absMask), knee));
    if (_mm_movemask_ps(inside) != 0xF)
      for (int m = i; m < i + 4; ++m) {
        outL[m] = FeedbackLoop::SoftClip(outL[m]);
        outR[m] = FeedbackLoop::SoftClip(outR[m]);
      }
  }
  for (; i < n; ++i) {
    const float xl = left[i] + noise[i];
    const float xr = right[i] + noise[i];
    const float wl = 0.5f * (taps[0][i] + taps[1][i]);
    const float wr = 0.5f * (taps[2][i] + taps[3][i]);
    left[i] = wl * c.WetL + left[i] * c.DryL;
    right[i] = wr * c.WetR + right[i] * c.DryR;
    const float q = wl * c.FeedbackL + xl;
    const float s = wr * c.FeedbackR + xr;
    outL[i] = FeedbackLoop::SoftClip(q + s * c.RightToLeft);
    outR[i] = FeedbackLoop::SoftClip(s + q * c.LeftToRight);
  }
  // The chunk into the lines, split where each wraps.
  if (!directL) WriteStretch(c.LineL, c.LengthL, c.PositionL, n, outL);
  if (!directR) WriteStretch(c.LineR, c.LengthR, c.PositionR, n, outR);
  return true;
}
#else
bool TDSPXChorus::RunAhead(float*, float*, const float*, const TChunkSetup&) { return false; }
#endif

void TDSPXChorus::ProcessStereoChunk(float* left, float* right) {
  const int n = ChunkLength();
  if (n == 0 || LineLeft.Empty()) return;
  if (FirstChunk) {
    TickLfos();
    FirstChunk = false;
  }
  std::copy(Current, Current + LfoCount, Previous);
  TickLfos();
  const float* noise = TakeNoise();

  const float spm = static_cast<float>(RateInfo->SamplesPerMs);
  float* lineL = LineLeft.Data;
  float* lineR = LineRight.Data;
  const int lenL = LineLengthLeft;
  const int lenR = LineLengthRight;
  LineLeft.Uses(lenL);
  LineRight.Uses(lenR);
  float delta[LfoCount];
  for (int k = 0; k < LfoCount; ++k) delta[k] = Current[k] - Previous[k];
  const float invN = 1.0f / n;

  // Locals, so the stores into the lines cannot force the factors to be reloaded.
  const float sizeL = SizeOffsetLeft, sizeR = SizeOffsetRight;
  // The taps pass at most unit gain, so the loop's gain is that of the
  // feedback and cross-feed matrix; it is held just below 1.
  const float limit = FeedbackLoop::LoopGainFactor(FeedbackLeft, FeedbackRight * RightToLeft,
                                                   FeedbackLeft * LeftToRight, FeedbackRight);
  const float fbL = FeedbackLeft * limit, fbR = FeedbackRight * limit;
  const float l2r = LeftToRight, r2l = RightToLeft;
  const float wetL = WetLeft, wetR = WetRight, dryL = DryLeft, dryR = DryRight;
  int posL = PositionLeft, posR = PositionRight;
  const TChunkSetup setup{
      n,   spm, invN, lineL, lineR, lenL, lenR, posL, posR, sizeL, sizeR, {delta[0], delta[1], delta[2], delta[3]},
      fbL, fbR, l2r,  r2l,   wetL,  wetR, dryL, dryR};
  if (RunAhead(left, right, noise, setup)) {
    posL += n;
    if (posL >= lenL) posL -= lenL;
    posR += n;
    if (posR >= lenR) posR -= lenR;
  } else {
    for (int i = 0; i < n; ++i) {
      const float k = i * invN;
      const float xl = left[i] + noise[i];
      const float xr = right[i] + noise[i];
      const float v1l = Previous[Left1] + k * delta[Left1];
      const float v2l = Previous[Left2] + k * delta[Left2];
      const float v1r = Previous[Right1] + k * delta[Right1];
      const float v2r = Previous[Right2] + k * delta[Right2];

      const float pl1 = WrapPosition(posL - (spm * v1l + sizeL), lenL);
      const float pl2 = WrapPosition(posL - (spm * v2l + sizeL), lenL);
      const float pr1 = WrapPosition(posR - (spm * v1r + sizeR), lenR);
      const float pr2 = WrapPosition(posR - (spm * v2r + sizeR), lenR);

      const float wl = 0.5f * (ReadTap(lineL, lenL, pl1) + ReadTap(lineL, lenL, pl2));
      const float wr = 0.5f * (ReadTap(lineR, lenR, pr1) + ReadTap(lineR, lenR, pr2));
      left[i] = wl * wetL + left[i] * dryL;
      right[i] = wr * wetR + right[i] * dryR;

      // The right line gets the left sample as it was before its own cross-feed.
      const float q = wl * fbL + xl;
      const float s = wr * fbR + xr;
      const float l = FeedbackLoop::SoftClip(q + s * r2l);
      const float r = FeedbackLoop::SoftClip(s + q * l2r);
      lineL[posL] = l;
      lineR[posR] = r;

      if (++posL >= lenL) posL = 0;
      if (++posR >= lenR) posR = 0;
    }
  }
  PositionLeft = posL;
  PositionRight = posR;
}
