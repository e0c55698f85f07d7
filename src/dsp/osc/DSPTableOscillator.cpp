#include "dsp/osc/DSPTableOscillator.h"

#include <cmath>

#include "dsp/DSPMath.h"

// No pitch offset: the phase runs through the table once per cycle, so a
// note's frequency is the table's. A small offset here would only detune
// every table waveform against the formula ones it is layered with.
TDSPTableOscillator::TDSPTableOscillator() = default;

void TDSPTableOscillator::AfterConstruction() { SetTableSize(OwnTableSize); }

void TDSPTableOscillator::SetTableSize(int16_t) {
  TableSize = OwnTableSize;
  WrapAt = WrapBy = TableSize;
  TableScale = TableSize * RateInfo->InvSampleRate;
  const size_t length = static_cast<size_t>(TableSize) + TableGuard;
  if (SharedTable && SharedLength == length) {
    Reading = SharedTable;
    return;
  }
  Table.assign(length, 0.0f);
  GenerateTable();
  Reading = Table.data();
}

void TDSPTableOscillator::SetRateInfo(TSampleRateInfo& info) {
  TDSPBaseOscillator::SetRateInfo(info);
  TableScale = TableSize * RateInfo->InvSampleRate;
}

void TDSPTableOscillator::SetFrequency(float f) {
  if (f == Frequency) return;
  Frequency = f;
  ClampSingle(Frequency, MinTableFrequency, MaxFrequency);
  Increment = Frequency * TableScale;
  CurrentNote = FrequencyToNote(Frequency);
  HandedNote = CurrentNote;
}

void TDSPTableOscillator::SetPitch(float p) {
  Pitch = p;
  CurrentNote = p;
  HandedNote = p;
  float n = p + PitchOffset;
  ClampSingle(n, MinNote, MaxNote);
  Frequency = NoteToFrequency(n);
  ClampSingle(Frequency, MinTableFrequency, MaxFrequency);
  Increment = Frequency * TableScale;
}

void TDSPTableOscillator::ShiftPhase(float fraction) {
  Phase += TableSize * fraction;
  BringIntoTable(Phase);
}

void TDSPTableOscillator::BringIntoTable(double& phase) const {
  const double size = TableSize;
  if (phase >= 0 && phase < size) return;
  if (std::fabs(phase) < 4 * size) {
    while (phase >= size) phase -= size;
    while (phase < 0) phase += size;
  } else if (std::isfinite(phase)) {
    // A phase many tables away (a huge extra increment or shift) would cost
    // a long loop; whole table lengths are removed in one step instead.
    phase = std::fmod(phase, size);
    if (phase < 0) phase += size;
  }
  // Rounding can land exactly on the table end, and a non-finite phase has
  // no position at all: both restart at the table start.
  if (!(phase >= 0 && phase < size)) phase = 0;
}

float TDSPTableOscillator::ValueAt(double phase) const {
  // Truncation instead of FloorToInt: at an exact integer FloorToInt gives
  // k - 1 with frac = 1, which reads the very same entry.
  const int k = static_cast<int>(phase);
  const float frac = static_cast<float>(phase - k);
  const int next = k + 1 < TableSize ? k + 1 : 0;
  const float* t = Reading;
  return (1.0f - frac) * t[k] + frac * t[next];
}

float TDSPTableOscillator::ReadAndAdvance(double& phase) const {
  BringIntoTable(phase);
  const float v = ValueAt(phase);
  phase = phase + Increment + ExtraIncrement;
  return v;
}

void TDSPTableOscillator::Process() { Output = ReadAndAdvance(Phase); }

// Phase and increment on a grid of 2^-42 and below 2^9, a chunk within
// one table length: every phase of the chunk, a sum below 2^10 less at most
// one table length, needs at most 52 bits, so no step rounds and the phase
// of sample i is Phase + i * Increment, less TableSize once it reaches it.
bool TDSPTableOscillator::ChunkStepsAreExact(int count) const {
  constexpr double Grid = 4398046511104.0;            // 2^42
  constexpr double RoundDouble = 6755399441055744.0;  // 1.5 * 2^52: adding it rounds to an integer below 2^51
  const double size = TableSize, increment = Increment;
  if (ExtraIncrement != 0 || !(size <= 512 && Phase >= 0 && Phase < size)) return false;
  if (!(increment >= 0 && count * increment < size)) return false;
  auto onGrid = [](double v) {
    const double scaled = v * Grid;
    return (scaled + RoundDouble) - RoundDouble == scaled;
  };
  return onGrid(Phase) && onGrid(increment);
}

float TDSPTableOscillator::ValueAtStep(double start, int i) const {
  double phase = start + i * double(Increment);
  if (phase >= TableSize) phase -= TableSize;
  return ValueAt(phase);
}

// The phase stays in a register across the chunk; the output never overlaps the oscillator.
void TDSPTableOscillator::ProcessChunk(float* values) {
  float* __restrict out = values;
  const int n = RateInfo->ChunkSize;
  double phase = Phase;
  if (ChunkStepsAreExact(n)) {
    // Phases side by side, four at a time: indices, fractions and the
    // interpolation in lanes, only the table reads one by one.
    const float amplitude = Amplitude;
    int i = 0;
#ifdef TALVARA_SSE2_ROUNDING
    const __m128d start = _mm_set1_pd(phase), step = _mm_set1_pd(Increment), four = _mm_set1_pd(4.0);
    const __m128d size = _mm_set1_pd(TableSize);
    const __m128i sizeIndex = _mm_set1_epi32(TableSize), one = _mm_set1_epi32(1);
    const __m128 gain = _mm_set1_ps(amplitude), ones = _mm_set1_ps(1.0f);
    const float* t = Reading;
    __m128d k01 = _mm_set_pd(1.0, 0.0), k23 = _mm_set_pd(3.0, 2.0);
    alignas(16) int32_t index[4], next[4];
    auto into = [&](__m128d p) { return _mm_sub_pd(p, _mm_and_pd(_mm_cmpge_pd(p, size), size)); };
    for (; i + 4 <= n; i += 4) {
      const __m128d p01 = into(_mm_add_pd(start, _mm_mul_pd(k01, step)));
      const __m128d p23 = into(_mm_add_pd(start, _mm_mul_pd(k23, step)));
      const __m128i i01 = _mm_cvttpd_epi32(p01), i23 = _mm_cvttpd_epi32(p23);
      const __m128 f01 = _mm_cvtpd_ps(_mm_sub_pd(p01, _mm_cvtepi32_pd(i01)));
      const __m128 f23 = _mm_cvtpd_ps(_mm_sub_pd(p23, _mm_cvtepi32_pd(i23)));
      const __m128 frac = _mm_movelh_ps(f01, f23);
      const __m128i k = _mm_unpacklo_epi64(i01, i23);
      const __m128i k1 = _mm_add_epi32(k, one);
      _mm_store_si128(reinterpret_cast<__m128i*>(index), k);
      _mm_store_si128(reinterpret_cast<__m128i*>(next), _mm_andnot_si128(_mm_cmpeq_epi32(k1, sizeIndex), k1));
      const __m128 a = _mm_setr_ps(t[index[0]], t[index[1]], t[index[2]], t[index[3]]);
      const __m128 b = _mm_setr_ps(t[next[0]], t[next[1]], t[next[2]], t[next[3]]);
      const __m128 v = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(ones, frac), a), _mm_mul_ps(frac, b));
      _mm_storeu_ps(out + i, _mm_mul_ps(gain, v));
      k01 = _mm_add_pd(k01, four);
      k23 = _mm_add_pd(k23, four);
    }
#endif
    for (; i < n; ++i) out[i] = amplitude * ValueAtStep(phase, i);
    const double last = phase + (n - 1) * double(Increment);
    Phase = phase + n * double(Increment) - (last >= TableSize ? double(TableSize) : 0.0);
    return;
  }
  if (ExtraIncrement == 0) {
    // (phase + Increment) + 0 is phase + Increment (the phase is never -0):
    // one addition on the phase's serial path per sample instead of two,
    // and the same phases.
    const double increment = Increment;
    for (int i = 0; i < n; ++i) {
      BringIntoTable(phase);
      out[i] = Amplitude * ValueAt(phase);
      phase = phase + increment;
    }
  } else {
    for (int i = 0; i < n; ++i) out[i] = Amplitude * ReadAndAdvance(phase);
  }
  Phase = phase;
}

void SmoothTable(float* t, int n, int passes) {
  for (int p = 0; p < passes; ++p) {
    for (int j = 0; j < n; ++j) {
      const int k = j + 1 < n ? j + 1 : 0;
      const double a = t[j];
      const double b = t[k];
      t[j] = static_cast<float>(0.9 * a + 0.1 * b);
      t[k] = static_cast<float>(0.1 * a + 0.9 * b);
    }
  }
}
