/*
 * Provides callable versions of the inline phase helpers for other sources.
 */
#include "dsp/osc/DSPFormulaOscillatorImpl.h"

float CycleFraction(float phi) { return CycleFractionInline(phi); }
float PhaseFracPart(float phi) { return PhaseFracPartInline(phi); }
