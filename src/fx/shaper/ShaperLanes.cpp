#include "fx/shaper/ShaperLanes.h"

#ifdef TALVARA_WIDE_SHAPES

#include <atomic>

#include "dsp/SimdLanes.h"

namespace ShaperLanes {

// Chosen when the library loads; read by every chunk without a call.
std::atomic<int> ChosenWidth{AvailableFloatLanes()};

void LimitWidth(int lanes) {
  const int available = AvailableFloatLanes();
  ChosenWidth.store(available < lanes ? available : lanes, std::memory_order_relaxed);
}

}  // namespace ShaperLanes

#endif
