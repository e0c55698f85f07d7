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

// The phase stays in a register across the chunk; the output never overlaps the oscillator.
void TDSPTableOscillator::ProcessChunk(float* values) {
  float* __restrict out = values;
  const int n = RateInfo->ChunkSize;
  double phase = Phase;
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
