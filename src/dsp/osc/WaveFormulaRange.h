// Formula waveforms over a longer phase range (4, 2π, 1.5 ...) built from
// sines, tangents, roots and exponentials. Each sets its range and the pitch
// offset that brings the longer cycle back near the played note.
#pragma once

#include "dsp/osc/DSPFormulaOscillator.h"

TALVARA_RANGED_FORMULA_WAVE(TMultiOsc3);
TALVARA_RANGED_FORMULA_WAVE(TSinExpOsc1);
TALVARA_RANGED_FORMULA_WAVE(TSinCosOsc1);
TALVARA_RANGED_FORMULA_WAVE(TSinCosTanOsc1);
TALVARA_RANGED_FORMULA_WAVE(TSinCosTanOsc2);
TALVARA_RANGED_FORMULA_WAVE(TSinCosSqrtOsc1);
TALVARA_RANGED_FORMULA_WAVE(TCosExpOsc1);
TALVARA_RANGED_FORMULA_WAVE(TCosSqrtTanOsc1);
TALVARA_RANGED_FORMULA_WAVE(TSqrtExpOsc1);
TALVARA_RANGED_FORMULA_WAVE(TSqrtTanOsc1);
TALVARA_RANGED_FORMULA_WAVE(TExpOsc1);
TALVARA_RANGED_FORMULA_WAVE(TTanExpOsc1);
TALVARA_RANGED_FORMULA_WAVE(TCoTanExpOsc1);
TALVARA_RANGED_FORMULA_WAVE(TRoseCurveOsc1);
// "SawSin" keeps the default range although its formula repeats every 2π.
TALVARA_FORMULA_WAVE(TSawSinOsc1);
