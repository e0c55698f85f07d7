// The tables of the table waveforms, computed by the build (tools/tablegen)
// and compiled into the library, so that no instance smooths them at start-up.
#pragma once

#include <cstddef>

namespace WaveTableData {

// The table of waveform list index `index` and its length (TableSize plus
// the guard entries), or null when the build holds none for it.
const float* Find(int index, size_t& length);

}  // namespace WaveTableData
