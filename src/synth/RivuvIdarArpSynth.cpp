#include "synth/RivuvIdarArpSynth.h"

TRivuvIdarArpSynth::TRivuvIdarArpSynth() = default;
