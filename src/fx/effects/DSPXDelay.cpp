#include "fx/effects/DSPXDelay.h"

#include <algorithm>
#include <cmath>

#include "dsp/DSPMath.h"
#include "fx/effects/FeedbackLoop.h"

TDSPXDelay::TDSPXDelay() {
  for (auto& f : Filters) f = std::make_unique<TDSPMultiFilter>();
  // Ticks of the host tempo are the delay's default unit.
  LengthInTicks = true;
  RecalcTickLength();
}

TDSPXDelay::~TDSPXDelay() = default;

void TDSPXDelay::SetRateInfo(TSampleRateInfo& info) {
  TDSPStereoEffect::SetRateInfo(info);
  for (auto& f : Filters) f->SetRateInfo(info);
  Recalculate();
}

void TDSPXDelay::RateChanged() {
  TDSPStereoEffect::RateChanged();
  Capacity = RateInfo->SamplesPerMs * CapacityMs;
  if (!Lines.Allocate(2 * static_cast<size_t>(std::max(Capacity, 1)))) Capacity = 0;
  AttachLines();
  if (PositionLeft >= Capacity) PositionLeft = 0;
  if (PositionRight >= Capacity) PositionRight = 0;
  Recalculate();
  ClearState();
}

void TDSPXDelay::AttachLines() {
  float* p = Lines.Data();
  const int each = p ? std::max(Capacity, 1) : 0;
  LineLeft.Attach(p, each);
  LineRight.Attach(p ? p + each : nullptr, each);
}

void TDSPXDelay::ReturnLinePages() {
  if (LineLeft.Dirty == 0 && LineRight.Dirty == 0) return;
  if (!Lines.Allocate(Lines.Size())) Capacity = 0;
  AttachLines();
  Recalculate();
  ClearState();
}

void TDSPXDelay::ReleaseResources() {
  Lines.Free();
  AttachLines();
  TDSPStereoEffect::ReleaseResources();
}

void TDSPXDelay::ClearResources() {
  LineLeft.Attach(nullptr, 0);
  LineRight.Attach(nullptr, 0);
  TDSPStereoEffect::ClearResources();
}

// All sound off reaches here on the audio thread: the lines forget lazily,
// at most a chunk or two per line and chunk, however long they were.
void TDSPXDelay::ClearState() {
  TDSPStereoEffect::ClearState();
  LineLeft.ClearLazily();
  LineRight.ClearLazily();
}

void TDSPXDelay::RecalcTickLength() {
  TDSPStereoEffect::RecalcTickLength();
  Recalculate();
}

int TDSPXDelay::LineLength(int length) const {
  const int spm = RateInfo->SamplesPerMs;
  int n = LengthInTicks ? RoundToInt(static_cast<double>(length) * MsPerTick * spm)
                        : RoundToInt(static_cast<double>(spm) * length);
  if (n <= 0) n = 1;
  if (n >= Capacity) n = Capacity - 1;
  // Before the first rate change there is no line to bound the length.
  return std::max(n, 1);
}

void TDSPXDelay::Recalculate() {
  TDSPStereoEffect::Recalculate();
  LineLengthLeft = LineLength(LengthLeft);
  LineLengthRight = LineLength(LengthRight);
  if (PositionLeft >= LineLengthLeft) PositionLeft = 0;
  if (PositionRight >= LineLengthRight) PositionRight = 0;
}

void TDSPXDelay::SetLengthLeft(int n) {
  if (n == LengthLeft) return;
  LengthLeft = n;
  Recalculate();
}

void TDSPXDelay::SetLengthRight(int n) {
  if (n == LengthRight) return;
  LengthRight = n;
  Recalculate();
}

void TDSPXDelay::SetLeftToRight(float x) {
  if (x == LeftToRight) return;
  LeftToRight = x;
  Recalculate();
}

void TDSPXDelay::SetRightToLeft(float x) {
  if (x == RightToLeft) return;
  RightToLeft = x;
  Recalculate();
}

void TDSPXDelay::ProcessStereoChunk(float* left, float* right) {
  const int n = ChunkLength();
  if (n == 0 || LineLeft.Empty()) return;
  const float* noise = TakeNoise();
  LineLeft.Prepare(PositionLeft, n, LineLengthLeft);
  LineRight.Prepare(PositionRight, n, LineLengthRight);
  float* lineL = LineLeft.Data;
  float* lineR = LineRight.Data;
  // The loop's gain is the feedback and cross-feed matrix times what each
  // filter passes; a filter's gain is the one it showed lately, so a
  // resonance the loop has narrowed onto counts in full. It is held just
  // below 1, and without a boosting filter exactly as the settings give it.
  const float gl = LeftFilterOn ? FilterGain[0] : 1.0f;
  const float gr = RightFilterOn ? FilterGain[1] : 1.0f;
  const float limit = FeedbackLoop::LoopGainFactor(FeedbackLeft * gl, FeedbackRight * gr * RightToLeft,
                                                   FeedbackLeft * gl * LeftToRight, FeedbackRight * gr);
  const float fbL = FeedbackLeft * limit, fbR = FeedbackRight * limit;
  double filterIn[2] = {0, 0}, filterOut[2] = {0, 0};
  int pl = PositionLeft;
  int pr = PositionRight;
  if (!LeftFilterOn && !RightFilterOn && RunUnfiltered(left, right, noise, fbL, fbR)) {
    for (int k = 0; k < 2; ++k) TrackFilterGain(k, 0, 0, n);
    return;
  }
  for (int i = 0; i < n; ++i) {
    const float g = left[i] + noise[i];
    const float yl = lineL[pl];
    left[i] = g * DryLeft + yl * WetLeft;
    const float h = right[i] + noise[i];
    const float yr = lineR[pr];
    right[i] = h * DryRight + yr * WetRight;
    // The feedback scales the new input together with the returning echo.
    float ml = (g + yl) * fbL;
    float mr = (h + yr) * fbR;
    if (LeftFilterOn) {
      filterIn[0] += double(ml) * ml;
      Filters[0]->Input = ml;
      Filters[0]->Process();
      ml = Filters[0]->Output;
      filterOut[0] += double(ml) * ml;
    }
    if (RightFilterOn) {
      filterIn[1] += double(mr) * mr;
      Filters[1]->Input = mr;
      Filters[1]->Process();
      mr = Filters[1]->Output;
      filterOut[1] += double(mr) * mr;
    }
    lineL[pl] = FeedbackLoop::SoftClip(mr * RightToLeft + ml);
    lineR[pr] = FeedbackLoop::SoftClip(mr + ml * LeftToRight);
    if (++pl >= LineLengthLeft) pl = 0;
    if (++pr >= LineLengthRight) pr = 0;
  }
  PositionLeft = pl;
  PositionRight = pr;
  for (int k = 0; k < 2; ++k) TrackFilterGain(k, filterIn[k], filterOut[k], n);
}

// Without filters in the loop, and with lines no shorter than the chunk,
// each line position is read once and written once in the chunk, the write
// after the read: the chunk's echoes can all be read first, the chunk
// computed four samples at a time, and the lines written afterwards. Lane by
// lane the steps are those of the sample loop.
bool TDSPXDelay::RunUnfiltered(float* left, float* right, const float* noise, float fbL, float fbR) {
#ifdef TALVARA_SSE2_ROUNDING
  const int n = ChunkLength();
  const int lenL = LineLengthLeft, lenR = LineLengthRight;
  if (n < 1 || lenL < n || lenR < n || lenL > LineLeft.Capacity || lenR > LineRight.Capacity || PositionLeft < 0 ||
      PositionLeft >= lenL || PositionRight < 0 || PositionRight >= lenR ||
      WetBufferLeft.size() < static_cast<size_t>(n) || WetBufferRight.size() < static_cast<size_t>(n))
    return false;
  // A line that does not wrap inside the chunk is worked on in place; one
  // that does, through a copy of its stretch.
  const bool directL = PositionLeft + n <= lenL, directR = PositionRight + n <= lenR;
  float* yl = directL ? LineLeft.Data + PositionLeft : WetBufferLeft.data();
  float* yr = directR ? LineRight.Data + PositionRight : WetBufferRight.data();
  if (!directL) ReadStretch(LineLeft.Data, lenL, PositionLeft, n, yl);
  if (!directR) ReadStretch(LineRight.Data, lenR, PositionRight, n, yr);
  const __m128 dryL = _mm_set1_ps(DryLeft), wetL = _mm_set1_ps(WetLeft), dryR = _mm_set1_ps(DryRight),
               wetR = _mm_set1_ps(WetRight), vfbL = _mm_set1_ps(fbL), vfbR = _mm_set1_ps(fbR),
               l2r = _mm_set1_ps(LeftToRight), r2l = _mm_set1_ps(RightToLeft);
  const __m128 knee = _mm_set1_ps(FeedbackLoop::Knee);
  const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128 e = _mm_loadu_ps(noise + i);
    const __m128 g = _mm_add_ps(_mm_loadu_ps(left + i), e);
    const __m128 h = _mm_add_ps(_mm_loadu_ps(right + i), e);
    const __m128 a = _mm_loadu_ps(yl + i), b = _mm_loadu_ps(yr + i);
    _mm_storeu_ps(left + i, _mm_add_ps(_mm_mul_ps(g, dryL), _mm_mul_ps(a, wetL)));
    _mm_storeu_ps(right + i, _mm_add_ps(_mm_mul_ps(h, dryR), _mm_mul_ps(b, wetR)));
    // The feedback scales the new input together with the returning echo.
    const __m128 ml = _mm_mul_ps(_mm_add_ps(g, a), vfbL);
    const __m128 mr = _mm_mul_ps(_mm_add_ps(h, b), vfbR);
    const __m128 toL = _mm_add_ps(_mm_mul_ps(mr, r2l), ml);
    const __m128 toR = _mm_add_ps(mr, _mm_mul_ps(ml, l2r));
    _mm_storeu_ps(yl + i, toL);
    _mm_storeu_ps(yr + i, toR);
    // The clip is the identity up to its knee; past it (or for a value that
    // is no number) the lanes take it one by one.
    const __m128 inside =
        _mm_and_ps(_mm_cmple_ps(_mm_and_ps(toL, absMask), knee), _mm_cmple_ps(_mm_and_ps(toR, absMask), knee));
    if (_mm_movemask_ps(inside) != 0xF)
      for (int m = i; m < i + 4; ++m) {
        yl[m] = FeedbackLoop::SoftClip(yl[m]);
        yr[m] = FeedbackLoop::SoftClip(yr[m]);
      }
  }
  for (; i < n; ++i) {
    const float g = left[i] + noise[i];
    const float a = yl[i];
    left[i] = g * DryLeft + a * WetLeft;
    const float h = right[i] + noise[i];
    const float b = yr[i];
    right[i] = h * DryRight + b * WetRight;
    const float ml = (g + a) * fbL;
    const float mr = (h + b) * fbR;
    yl[i] = FeedbackLoop::SoftClip(mr * RightToLeft + ml);
    yr[i] = FeedbackLoop::SoftClip(mr + ml * LeftToRight);
  }
  if (!directL) WriteStretch(LineLeft.Data, lenL, PositionLeft, n, yl);
  if (!directR) WriteStretch(LineRight.Data, lenR, PositionRight, n, yr);
  PositionLeft += n;
  if (PositionLeft >= lenL) PositionLeft -= lenL;
  PositionRight += n;
  if (PositionRight >= lenR) PositionRight -= lenR;
  return true;
#else
  (void)left, (void)right, (void)noise, (void)fbL, (void)fbR;
  return false;
#endif
}

// Gain a filter showed over the last chunk: rises at once, falls back
// slowly, so the bound stays in force while a resonance rings down. Chunks
// too quiet to measure leave it as it was.
void TDSPXDelay::TrackFilterGain(int k, double in, double out, int n) {
  constexpr double Floor = 1e-12;
  constexpr float Release = 0.99f;  // per chunk: about 100 ms to fall by 1/e
  FilterGain[k] *= Release;
  if (in > Floor * n && std::isfinite(out))
    FilterGain[k] = std::max(FilterGain[k], static_cast<float>(std::sqrt(out / in)));
}
