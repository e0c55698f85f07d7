// Phase accumulator shared by every tone and modulation source.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "dsp/DSPControl.h"

class TDSPBaseOscillator : public TDSPControl {
 public:
  // Buffer-allocation bits: which optional work buffers RateChanged provides.
  static constexpr int32_t SyncTriggerBit = 0x40000;
  static constexpr int32_t PhaseModBits = 0x30000;
  static constexpr int32_t SyncPhaseBits = 0x50000;
  static constexpr int32_t ShapeBits = 0x60000;
  static constexpr int32_t DefaultBufferMode = 0x20000;

  static constexpr float InitialPhase = 0.001f;
  static constexpr float MinFrequency = 1e-9f;
  static constexpr float MaxFrequency = 600000.0f;
  static constexpr float MinNote = -128.0f;
  static constexpr float MaxNote = 256.0f;

  TDSPBaseOscillator();

  // Second construction step: runs once the most derived class exists, so
  // table builders may call their own GenerateTable.
  virtual void AfterConstruction() {}

  virtual void SetTableSize(int16_t n) { TableSize = n; }
  virtual void SetFrequency(float f);
  virtual void SetPitch(float p);
  virtual void SetAmplitude(float a) { Amplitude = a; }
  virtual void ResetPhase() { Phase = InitialPhase; }
  virtual void ShiftPhase(float /*fraction*/) {}
  virtual void SetExtraIncrement(float x) { ExtraIncrement = TableSize * x; }

  virtual void ProcessBlockSync();
  virtual void ProcessBlockSyncShape();
  virtual void ProcessBlockShape();
  virtual void ProcessBlockIncrement();
  virtual void ProcessSourceBlockShape();
  virtual void ProcessSourceSampleShape();

  void RateChanged() override;
  void ReleaseResources() override;
  void ClearResources() override;
  void ProcessChunk(float* values) override;
  void ProcessBlock() override;
  void ProcessSourceBlock() override;
  void ProcessSourceSample() override;

  // The note a replacement oscillator must be given to sound at the same
  // pitch: the note handed in, before this class's own pitch offset.
  float CarriedNote() const { return HandedNote; }

  // Takes over the buffer storage of the oscillator this one replaces, so
  // its RateChanged refills that storage instead of allocating; the other
  // is left without buffers and must not process again.
  void AdoptStorage(TDSPBaseOscillator& from);

  // Whether `count` advances from the current phase all stay at or below
  // WrapAt with every partial sum exact in double. Then the phase after k
  // steps is Phase + k * Increment bit for bit, and a chunk may compute its
  // phases side by side instead of one after the other.
  bool StepsAreExact(int count) const;

  // Per-sample and chunk paths wrap once the phase passes WrapAt.
  void AdvancePhase() {
    Phase += Increment;
    if (Phase > WrapAt) WrapPhase();
  }

  int32_t BufferMode = DefaultBufferMode;
  int16_t TableSize = 0;
  float ExtraIncrement = 0;
  bool SyncArmed = true;
  float* PhaseModBuffer = nullptr;
  float* SyncTriggerBuffer = nullptr;
  float* SyncPhaseBuffer = nullptr;
  float* ShapeBuffer = nullptr;
  float WrapAt = 96.0f;
  float WrapBy = 48.0f;
  // Double, though the formulas read it as a float: a float phase near the
  // top of its range rounds every step by up to half its spacing, and at low
  // notes that rounding changes the pitch by cents. The formulas see the same
  // value they always saw; only the sum no longer drifts.
  double Phase = InitialPhase;
  float Frequency = 1.0f;
  float Increment = 0.02f;
  float* IncrementBuffer = nullptr;
  float PitchOffset = 0;
  float CurrentNote = 0.05f;
  float Pitch = 1.0f;
  float* AmplitudeBuffer = nullptr;
  float* WorkBuffer = nullptr;
  float Amplitude = 1.0f;
  float Shape = 0.5f;

 protected:
  // Sets WrapAt = WrapBy = range and the pitch offset that compensates it.
  void SetPhaseRange(float range, float offset);
  void WrapPhase() {
    Phase -= WrapBy;
    if (Phase > WrapAt) ReducePhase();
  }
  // Block paths wrap at WrapAt itself.
  void AdvanceBlockPhase(float by) {
    Phase += by;
    if (Phase >= WrapAt) {
      Phase -= WrapBy;
      if (Phase >= WrapAt) ReducePhase();
    }
  }
  void ApplySyncTrigger(int i);
  // Only reached when one step covers more than a whole wrap: brings the
  // phase back below WrapAt so no formula sees an unbounded phase.
  double ReducedPhase(double phase) const;
  void ReducePhase() { Phase = ReducedPhase(Phase); }
  float HandedNote = 0.05f;

 private:
  void ProcessBlockSyncImpl(bool withShape);
  std::vector<float> Store;
};

// Phase and increment on a grid of 2^-44 with magnitudes below 2^7: every
// sum of them below 2^8 needs at most 52 bits, so no addition rounds. A
// float increment is on the grid from 2^-21 (0.02 Hz at 44.1 kHz) up; the
// phase, a sum of such increments, a reset value and whole wraps, stays on it.
// Inline: the chunk paths ask once per chunk, ahead of the lanes.
inline bool TDSPBaseOscillator::StepsAreExact(int count) const {
  constexpr double Limit = 128.0;
  constexpr double Grid = 17592186044416.0;           // 2^44
  constexpr double RoundDouble = 6755399441055744.0;  // 1.5 * 2^52: adding it rounds to an integer below 2^51
  const double increment = Increment;
  if (!(std::fabs(Phase) < Limit && increment >= 0 && increment < Limit)) return false;
  auto onGrid = [](double v) {
    const double scaled = v * Grid;
    return (scaled + RoundDouble) - RoundDouble == scaled;
  };
  if (!onGrid(Phase) || !onGrid(increment)) return false;
  // -0 + 0 * Increment is +0: the first phase would lose the sign the walk keeps.
  if (Phase == 0 && std::signbit(Phase)) return false;
  const double end = Phase + count * increment;
  return end <= WrapAt && end < Limit;
}
