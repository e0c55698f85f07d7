#include "dsp/filter/DSP3BandEQ.h"

#include <cmath>

#include "dsp/DSPMath.h"

namespace {
// ln 2 / 6: gain units to the exponent of e.
constexpr double GainToExponent = 0.115524530093324;
constexpr double EdgeDivisor = 2.01;
// Every single setting is stable, but a centre that moves every millisecond
// (the stereo EQ's modulation destinations) can pump the direct-form state up
// without bound; the state is held within the bound the other biquads use.
constexpr float StateLimit = 900000.0f;
inline float Bounded(float y) {
  if (y > StateLimit) return StateLimit;
  if (y < -StateLimit) return -StateLimit;
  return y == y ? y : 0.0f;
}
}  // namespace

TDSP3BandEQ::TDSP3BandEQ() { Recalculate(); }

void TDSP3BandEQ::SetCenter(float f) {
  ClampSingle(f, CenterMin, CenterMax);
  Center = f;
  Recalculate();
}

void TDSP3BandEQ::SetHighGain(float g) {
  ClampSingle(g, -GainLimit, GainLimit);
  HighGain = g;
  Recalculate();
}

void TDSP3BandEQ::SetLowGain(float g) {
  ClampSingle(g, -GainLimit, GainLimit);
  LowGain = g;
  Recalculate();
}

void TDSP3BandEQ::SetMidGain(float g) {
  ClampSingle(g, -GainLimit, GainLimit);
  MidGain = g;
  Recalculate();
}

void TDSP3BandEQ::SetQ(float q) {
  ClampSingle(q, QMin, QMax);
  Q = q;
  Recalculate();
}

void TDSP3BandEQ::SetRateInfo(TSampleRateInfo& info) {
  TDSPControl::SetRateInfo(info);
  Recalculate();
}

void TDSP3BandEQ::Recalculate() {
  const double sr = RateInfo->SampleRate;
  if (sr <= 0) return;
  double f = Center;
  // The design needs a frequency below Nyquist.
  if (f > sr / EdgeDivisor) f = sr / EdgeDivisor;
  const double t = std::exp(LowGain * GainToExponent);
  const double u = std::exp(HighGain * GainToExponent);
  const double h = std::exp(MidGain * GainToExponent);
  double m = 1.0 / std::tan(2.0 * M_PI * f * RateInfo->InvSampleRate / 2.0);
  const double o = m * m;
  m = m / Q;
  const double r = 1.0 / (o + m + 1.0);
  a1 = static_cast<float>((2.0 - 2.0 * o) * r);
  a2 = static_cast<float>((o + 1.0 - m) * r);
  b0 = static_cast<float>((m * h + t + o * u) * r);
  b1 = static_cast<float>((2.0 * t - 2.0 * o * u) * r);
  b2 = static_cast<float>((o * u + t - m * h) * r);
}

float TDSP3BandEQ::Step(float x) {
  x0 = x;
  float y = Bounded((b0 * x + b1 * x1 + b2 * x2 - a2 * y2) - a1 * y1);
  FlushDenormal(y);
  x2 = x1;
  x1 = x;
  y2 = y1;
  y1 = y;
  return y;
}

void TDSP3BandEQ::Process() { Output = Step(Input); }

void TDSP3BandEQ::ProcessChunk(float* values) {
  const int count = RateInfo->ChunkLastIndex + 1;
  if (count <= 0) return;
  // State in locals: stores to the buffer could alias the members.
  const float c0 = b0, c1 = b1, c2 = b2, d1 = a1, d2 = a2;
  float sx1 = x1, sx2 = x2, sy1 = y1, sy2 = y2;
  for (int i = 0; i < count; ++i) {
    const float x = values[i];
    float y = Bounded((c0 * x + c1 * sx1 + c2 * sx2 - d2 * sy2) - d1 * sy1);
    FlushDenormal(y);
    sx2 = sx1;
    sx1 = x;
    sy2 = sy1;
    sy1 = y;
    values[i] = y;
  }
  Finish(sx1, sx2, sy1, sy2);
}

void TDSP3BandEQ::Finish(float sx1, float sx2, float sy1, float sy2) {
  x0 = sx1;
  x1 = sx1;
  x2 = sx2;
  y1 = sy1;
  y2 = sy2;
  Input = x0;
  Output = y1;
}

void TDSP3BandEQ::ProcessChunkPair(TDSP3BandEQ& a, TDSP3BandEQ& b, float* x, float* y) {
  const int count = a.RateInfo->ChunkLastIndex + 1;
  if (count != b.RateInfo->ChunkLastIndex + 1) {
    a.ProcessChunk(x);
    b.ProcessChunk(y);
    return;
  }
  if (count <= 0) return;
#ifdef TALVARA_SSE2_ROUNDING
  RunPairInLanes(a, b, x, y, count);
#else
  RunPairSideBySide(a, b, x, y, count);
#endif
}

// Each channel takes exactly the steps of ProcessChunk; side by side in one
// loop the two recursions overlap instead of running one after the other.
void TDSP3BandEQ::RunPairSideBySide(TDSP3BandEQ& a, TDSP3BandEQ& b, float* x, float* y, int count) {
  const float a0 = a.b0, a1c = a.b1, a2c = a.b2, ad1 = a.a1, ad2 = a.a2;
  const float b0c = b.b0, b1c = b.b1, b2c = b.b2, bd1 = b.a1, bd2 = b.a2;
  float ax1 = a.x1, ax2 = a.x2, ay1 = a.y1, ay2 = a.y2;
  float bx1 = b.x1, bx2 = b.x2, by1 = b.y1, by2 = b.y2;
  for (int i = 0; i < count; ++i) {
    const float u = x[i];
    const float v = y[i];
    float p = Bounded((a0 * u + a1c * ax1 + a2c * ax2 - ad2 * ay2) - ad1 * ay1);
    float q = Bounded((b0c * v + b1c * bx1 + b2c * bx2 - bd2 * by2) - bd1 * by1);
    FlushDenormal(p);
    FlushDenormal(q);
    ax2 = ax1;
    ax1 = u;
    ay2 = ay1;
    ay1 = p;
    bx2 = bx1;
    bx1 = v;
    by2 = by1;
    by1 = q;
    x[i] = p;
    y[i] = q;
  }
  a.Finish(ax1, ax2, ay1, ay2);
  b.Finish(bx1, bx2, by1, by2);
}

#ifdef TALVARA_SSE2_ROUNDING
// The two channels as the two low lanes of one register: each lane takes the
// operations of ProcessChunk in their order, so each channel's bits are its
// own loop's. The bound and the denormal flush are the identity for a value
// within the bound whose exponent is not zero; only where a lane is not such
// a value (rare) do the lanes take the scalar steps.
void TDSP3BandEQ::RunPairInLanes(TDSP3BandEQ& a, TDSP3BandEQ& b, float* x, float* y, int count) {
  const __m128 c0 = _mm_setr_ps(a.b0, b.b0, 0, 0), c1 = _mm_setr_ps(a.b1, b.b1, 0, 0),
               c2 = _mm_setr_ps(a.b2, b.b2, 0, 0), d1 = _mm_setr_ps(a.a1, b.a1, 0, 0),
               d2 = _mm_setr_ps(a.a2, b.a2, 0, 0);
  __m128 x1 = _mm_setr_ps(a.x1, b.x1, 0, 0), x2 = _mm_setr_ps(a.x2, b.x2, 0, 0);
  __m128 y1 = _mm_setr_ps(a.y1, b.y1, 0, 0), y2 = _mm_setr_ps(a.y2, b.y2, 0, 0);
  const __m128 limit = _mm_set1_ps(StateLimit);
  const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
  const __m128i exponent = _mm_set1_epi32(0x7F800000);
  for (int i = 0; i < count; ++i) {
    const __m128 u = _mm_unpacklo_ps(_mm_load_ss(x + i), _mm_load_ss(y + i));
    __m128 p = _mm_add_ps(_mm_mul_ps(c0, u), _mm_mul_ps(c1, x1));
    p = _mm_add_ps(p, _mm_mul_ps(c2, x2));
    p = _mm_sub_ps(p, _mm_mul_ps(d2, y2));
    p = _mm_sub_ps(p, _mm_mul_ps(d1, y1));
    const __m128 inside = _mm_cmple_ps(_mm_and_ps(p, absMask), limit);
    const __m128i flat = _mm_cmpeq_epi32(_mm_and_si128(_mm_castps_si128(p), exponent), _mm_setzero_si128());
    if ((_mm_movemask_ps(_mm_andnot_ps(_mm_castsi128_ps(flat), inside)) & 3) != 3) {
      float lanes[4];
      _mm_storeu_ps(lanes, p);
      for (int k = 0; k < 2; ++k) {
        lanes[k] = Bounded(lanes[k]);
        FlushDenormal(lanes[k]);
      }
      p = _mm_setr_ps(lanes[0], lanes[1], 0, 0);
    }
    x2 = x1;
    x1 = u;
    y2 = y1;
    y1 = p;
    _mm_store_ss(x + i, p);
    _mm_store_ss(y + i, _mm_shuffle_ps(p, p, _MM_SHUFFLE(1, 1, 1, 1)));
  }
  float s[4][4];
  _mm_storeu_ps(s[0], x1);
  _mm_storeu_ps(s[1], x2);
  _mm_storeu_ps(s[2], y1);
  _mm_storeu_ps(s[3], y2);
  a.Finish(s[0][0], s[1][0], s[2][0], s[3][0]);
  b.Finish(s[0][1], s[1][1], s[2][1], s[3][1]);
}
#endif

void TDSP3BandEQ::Reset() {
  TDSPControl::Reset();
  x0 = x1 = x2 = y1 = y2 = 0;
}
