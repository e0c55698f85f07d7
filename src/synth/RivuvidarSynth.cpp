/*
 * Defines the synth layer's constructor, which adds no setup of its own.
 */
#include "synth/RivuvidarSynth.h"

TRivuvidarSynth::TRivuvidarSynth() = default;
