// Formula waveforms built from the cycle fraction: saws, triangles, squares,
// sines and the piecewise "Glass" and "Mixed" shapes.
#pragma once

#include <cstdint>

#include "dsp/osc/DSPFormulaOscillator.h"

TALVARA_FORMULA_WAVE(TSawOsc1);
TALVARA_FORMULA_WAVE(TSoftsawOsc1);
TALVARA_FORMULA_WAVE(TTriangleOsc1);
TALVARA_FORMULA_WAVE(TTriangleOsc2);
TALVARA_FORMULA_WAVE(TSquareOsc1);
// The sine has a chunk path of its own (two passes, the second vectorised),
// and its one-value-at-a-time path (the LFOs', once per control tick) works
// out the values of the next phases the walk reaches four at a time and
// hands them out while the phase goes where it was foreseen to go.
class TSineOsc1 final : public TFormulaOscillator<TSineOsc1> {
 public:
  float Value(float& phi);

 private:
  friend class TFormulaOscillator<TSineOsc1>;
  static constexpr int Ahead = 4;
  // Each value belongs to the exact phase (its bits, so -0 is not +0) it
  // was computed for: a phase that went elsewhere (a wrap, a reset, a new
  // increment) finds no match and starts four new ones.
  uint64_t AheadPhase[Ahead] = {};
  float AheadValue[Ahead] = {};
  int32_t AheadNext = Ahead;
};
template <>
void TFormulaOscillator<TSineOsc1>::ProcessChunk(float* values);
template <>
void TFormulaOscillator<TSineOsc1>::Process();
TALVARA_FORMULA_WAVE(THexOsc1);
TALVARA_FORMULA_WAVE(TBumpsOsc1);
TALVARA_FORMULA_WAVE(TDblBumpsOsc1);
TALVARA_FORMULA_WAVE(TAltBumpsOsc1);
TALVARA_FORMULA_WAVE(TAltBumpsOsc2);
TALVARA_FORMULA_WAVE(TSquareBumpsOsc1);
TALVARA_FORMULA_WAVE(TMultiOsc1);
TALVARA_FORMULA_WAVE(TMultiOsc2);
TALVARA_FORMULA_WAVE(TCosineOsc1);

// "XSaw": its chunk path scales only the fraction term by the amplitude.
class TAltSawOsc1 final : public TFormulaOscillator<TAltSawOsc1> {
 public:
  float Value(float& phi);
  void ProcessChunk(float* values) override;
};

// "ParaSine": a parabola pair over a phase running through [-2, 2).
TALVARA_RANGED_FORMULA_WAVE(TParabolaOsc1);
