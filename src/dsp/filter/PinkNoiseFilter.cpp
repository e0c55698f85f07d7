/*
 * Turns Cutoff into K, the one coefficient the core reads.
 */
#include "dsp/filter/PinkNoiseFilter.h"

TPinkNoiseFilter::TPinkNoiseFilter() { Recalculate(); }

// Cutoff 11025 gives K near 2, and 22050 near 4.
void TPinkNoiseFilter::Recalculate() { C.K = Cutoff * InvCutoffLimit * 4.0f; }
