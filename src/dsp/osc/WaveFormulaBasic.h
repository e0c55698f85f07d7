// Formula waveforms built from the cycle fraction: saws, triangles, squares,
// sines and the piecewise "Glass" and "Mixed" shapes.
#pragma once

#include "dsp/osc/DSPFormulaOscillator.h"

TALVARA_FORMULA_WAVE(TSawOsc1);
TALVARA_FORMULA_WAVE(TSoftsawOsc1);
TALVARA_FORMULA_WAVE(TTriangleOsc1);
TALVARA_FORMULA_WAVE(TTriangleOsc2);
TALVARA_FORMULA_WAVE(TSquareOsc1);
TALVARA_FORMULA_WAVE(TSineOsc1);
// The sine has a chunk path of its own (two passes, the second vectorised).
template <>
void TFormulaOscillator<TSineOsc1>::ProcessChunk(float* values);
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
