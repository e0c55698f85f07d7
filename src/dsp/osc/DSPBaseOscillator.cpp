/*
 * Turns a note or frequency into a phase increment and runs the loops that call Process for a
 * sample, scale its Output and step the phase. Block paths take amplitude and increment from
 * buffers that RateChanged carves out of Store, while source paths read note, amplitude and shape
 * from Sources. RateChanged must therefore have run with UseBuffers set before a block path is
 * used. The loops share Phase, so each continues where the last one stopped.
 */
#include "dsp/osc/DSPBaseOscillator.h"

#include <cmath>

#include "dsp/DSPMath.h"

TDSPBaseOscillator::TDSPBaseOscillator() {
  Sources[0] = ConstantBuffers::FortyEights;
  Sources[1] = ConstantBuffers::Ones;
  Sources[2] = ConstantBuffers::Halves;
}

void TDSPBaseOscillator::SetPhaseRange(float range, float offset) {
  WrapAt = range;
  WrapBy = range;
  PitchOffset = offset;
}

// Folds the phase into the WrapBy-wide span that ends at WrapAt. With 96 and 48, low is 48 and a
// phase of 200 gives 48 + fmod(152, 48) = 56. A WrapBy of zero would make fmod return NaN, hence
// the early return.
double TDSPBaseOscillator::ReducedPhase(double phase) const {
  if (!(WrapBy > 0)) return phase;
  const double low = double(WrapAt) - WrapBy;
  return low + std::fmod(phase - low, double(WrapBy));
}

void TDSPBaseOscillator::SetFrequency(float f) {
  if (f == Frequency) return;
  Frequency = f;
  ClampSingle(Frequency, MinFrequency, MaxFrequency);
  Increment = Frequency * RateInfo->InvSampleRate;
  CurrentNote = FrequencyToNote(Frequency);
  HandedNote = CurrentNote;
}

// Pitch keeps the note as handed in, because the source paths compare it with their input to
// detect a change. Only the frequency uses the clamped note: with an offset of 12, note 250 leaves
// CurrentNote at 262 but sounds as 256.
void TDSPBaseOscillator::SetPitch(float p) {
  Pitch = p;
  HandedNote = p;
  float n = p + PitchOffset;
  CurrentNote = n;
  ClampSingle(n, MinNote, MaxNote);
  Frequency = NoteToFrequency(n);
  Increment = Frequency * RateInfo->InvSampleRate;
}

void TDSPBaseOscillator::ClearResources() {
  TDSPControl::ClearResources();
  PhaseModBuffer = SyncTriggerBuffer = SyncPhaseBuffer = ShapeBuffer = nullptr;
  AmplitudeBuffer = WorkBuffer = IncrementBuffer = nullptr;
}

void TDSPBaseOscillator::ReleaseResources() {
  TDSPControl::ReleaseResources();
  ClearResources();
  // Swapping with an empty vector frees the memory, which clear() would keep as capacity.
  std::vector<float>().swap(Store);
}

// Only the storage moves; this object's buffer pointers stay unset until its RateChanged hands out
// the blocks.
void TDSPBaseOscillator::AdoptStorage(TDSPBaseOscillator& from) {
  from.ClearResources();
  Store.swap(from.Store);
}

void TDSPBaseOscillator::RateChanged() {
  // The storage is kept: a waveform switch hands it on and refills it here,
  // which must not reach the heap while the audio runs.
  TDSPControl::ReleaseResources();
  ClearResources();
  if (!UseBuffers) {
    std::vector<float>().swap(Store);
    return;
  }
  const size_t block = static_cast<size_t>(RateInfo->PaddedBlockBytes) / sizeof(float);
  // The masks overlap and one common bit is enough: the default 0x20000 meets PhaseModBits and
  // ShapeBits, so count is 6.
  const bool syncTrigger = BufferMode & SyncTriggerBit;
  const bool phaseMod = BufferMode & PhaseModBits;
  const bool syncPhase = BufferMode & SyncPhaseBits;
  const bool shape = BufferMode & ShapeBits;
  const size_t count = 4 + syncTrigger + phaseMod + syncPhase + shape;
  // Stays off the heap only while the capacity already held is large enough.
  Store.assign(count * block, 0.0f);
  float* next = Store.data();
  auto take = [&]() {
    float* p = next;
    next += block;
    return p;
  };
  AmplitudeBuffer = take();
  WorkBuffer = take();
  IncrementBuffer = take();
  OutputBuffer = take();
  if (syncTrigger) SyncTriggerBuffer = take();
  if (phaseMod) PhaseModBuffer = take();
  if (syncPhase) SyncPhaseBuffer = take();
  if (shape) ShapeBuffer = take();
}

// Wraps only above WrapAt, so a phase of exactly 96 is kept here but becomes 48 in the block
// paths.
void TDSPBaseOscillator::ProcessChunk(float* values) {
  for (int i = 0; i < RateInfo->ChunkSize; ++i) {
    Process();
    values[i] = Output * Amplitude;
    AdvancePhase();
  }
}

void TDSPBaseOscillator::ProcessBlock() {
  for (int i = 0; i <= RateInfo->LastIndex; ++i) {
    Process();
    OutputBuffer[i] = Output * AmplitudeBuffer[i];
    AdvanceBlockPhase(IncrementBuffer[i]);
  }
}

void TDSPBaseOscillator::ProcessBlockShape() {
  for (int i = 0; i <= RateInfo->LastIndex; ++i) {
    Shape = ShapeBuffer[i];
    Process();
    OutputBuffer[i] = Output * AmplitudeBuffer[i];
    AdvanceBlockPhase(IncrementBuffer[i]);
  }
}

// Resets once per rising trigger: for 0, 1, 1, 0, 1 the second and fifth samples reset, since only
// a value at or below zero arms it again.
void TDSPBaseOscillator::ApplySyncTrigger(int i) {
  if (SyncTriggerBuffer[i] > 0) {
    if (SyncArmed) {
      Phase = SyncPhaseBuffer[i];
      SyncArmed = false;
    }
  } else {
    SyncArmed = true;
  }
}

void TDSPBaseOscillator::ProcessBlockSyncImpl(bool withShape) {
  // Sync paths need the optional buffers of a sync mode; without them there is nothing to follow.
  if (!PhaseModBuffer || !SyncTriggerBuffer || !SyncPhaseBuffer || (withShape && !ShapeBuffer)) return;
  for (int i = 0; i <= RateInfo->LastIndex; ++i) {
    // Phase modulation offsets this sample alone; without the restore it would build up as a
    // change of pitch.
    const double kept = Phase;
    AdvanceBlockPhase(PhaseModBuffer[i]);
    if (withShape) Shape = ShapeBuffer[i];
    Process();
    Phase = kept;
    OutputBuffer[i] = Output * AmplitudeBuffer[i];
    AdvanceBlockPhase(IncrementBuffer[i]);
    ApplySyncTrigger(i);
  }
}

void TDSPBaseOscillator::ProcessBlockSync() { ProcessBlockSyncImpl(false); }
void TDSPBaseOscillator::ProcessBlockSyncShape() { ProcessBlockSyncImpl(true); }

// The note is read once per block, from the first sample; ProcessSourceSample checks it at each
// sample.
void TDSPBaseOscillator::ProcessSourceBlock() {
  if (Sources[0][0] != Pitch) SetPitch(Sources[0][0]);
  for (int i = 0; i <= RateInfo->LastIndex; ++i) {
    Process();
    OutputBuffer[i] = Output * Sources[1][i];
    AdvanceBlockPhase(Increment);
  }
}

void TDSPBaseOscillator::ProcessSourceBlockShape() {
  if (Sources[0][0] != Pitch) SetPitch(Sources[0][0]);
  for (int i = 0; i <= RateInfo->LastIndex; ++i) {
    Shape = Sources[2][i];
    Process();
    OutputBuffer[i] = Output * Sources[1][i];
    AdvanceBlockPhase(Increment);
  }
}

void TDSPBaseOscillator::ProcessBlockIncrement() {
  if (Sources[0][0] != Pitch) SetPitch(Sources[0][0]);
  for (int i = 0; i <= RateInfo->LastIndex; ++i) {
    Process();
    OutputBuffer[i] = Output * Sources[1][i];
    AdvanceBlockPhase(IncrementBuffer[i]);
  }
}

void TDSPBaseOscillator::ProcessSourceSample() {
  const int i = CurrentSampleIndex;
  if (Sources[0][i] != Pitch) SetPitch(Sources[0][i]);
  Process();
  OutputBuffer[i] = Output * Sources[1][i];
  AdvanceBlockPhase(Increment);
}

void TDSPBaseOscillator::ProcessSourceSampleShape() {
  const int i = CurrentSampleIndex;
  if (Sources[0][i] != Pitch) SetPitch(Sources[0][i]);
  Shape = Sources[2][i];
  Process();
  OutputBuffer[i] = Output * Sources[1][i];
  AdvanceBlockPhase(Increment);
}
