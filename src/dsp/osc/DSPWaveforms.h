// The waveform list. Its order is stored in presets and never changes.
#pragma once

#include <memory>

#include "dsp/osc/DSPBaseOscillator.h"

namespace Waveforms {

constexpr int Count = 93;
constexpr int MaxIndex = 127;  // the parameter's range; 93 ... 127 play the sine
constexpr int FallbackIndex = 6;  // "Sine"

// Display name of a list index (display kind 12); "" outside 0 ... 92.
const char* Name(int index);
// A new, fully constructed oscillator of a list index.
std::unique_ptr<TDSPBaseOscillator> Create(int index);
// Builds the shared tables of all table waveforms (some 35 ms of smoothing),
// so that no later waveform switch pays for it. Meant for library start-up;
// without it each table class builds its table on its first use.
void PrepareTables();

}  // namespace Waveforms
