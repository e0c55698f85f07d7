// The waveform list. Its order is stored in presets and never changes.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "dsp/osc/DSPBaseOscillator.h"

namespace Waveforms {

// List indices that the code and the tests name.
enum TIndex : int {
  Saw = 0,
  XSaw = 2,
  Triangle = 3,
  Square = 5,
  Sine = 6,
  XMix = 15,
  Cosine = 30,
  Sine2 = 36,
  SawAA = 38
};

constexpr int Count = 93;
constexpr int MaxIndex = 127;  // the parameter's range; 93 ... 127 play the sine
constexpr int FallbackIndex = Sine;

// Display name of a list index (display kind 12); "" outside 0 ... 92.
const char* Name(int index);
// The name of the waveform an oscillator given this index plays: indices past
// the list play the fallback, negative ones the first.
const char* PlayedName(int index);
// A new, fully constructed oscillator of a list index.
std::unique_ptr<TDSPBaseOscillator> Create(int index);

// Storage that holds an oscillator of any list index: the largest class on a
// 64-bit build. The factory refuses to compile a class that does not fit.
constexpr std::size_t SlotSize = 448;
// Eight: no class needs more, and an owner then needs no over-aligned allocation.
constexpr std::size_t SlotAlign = 8;
// The same oscillator as Create, constructed in place in a slot of SlotSize
// bytes aligned to SlotAlign; the caller runs its destructor. Allocates
// nothing, so it may run on the audio thread.
TDSPBaseOscillator* CreateAt(int index, void* slot);
// The table of a table waveform computed from its rule, ignoring the tables
// built into the library; empty for the waveforms without a table. The build
// writes these into the library (tools/tablegen), since smoothing them all
// takes some 30 ms; tests compare the two.
std::vector<float> GenerateTable(int index);

}  // namespace Waveforms
