#include "dsp/filter/FilterLaneKernel.h"

#ifdef TALVARA_WIDE_LANES

#include <atomic>

#include "dsp/SimdLanes.h"

namespace FilterLanes {

namespace {
std::atomic<int> Limit{WidestWidth};
}  // namespace

// The widest pass is sixteen chains and the wide one eight: one chain a float lane.
static_assert(WidestWidth == 16 && WideWidth == 8);
int AvailableWidth() { return AvailableFloatLanes(); }

int LaneWidth() {
  const int available = AvailableWidth(), limit = Limit.load(std::memory_order_relaxed);
  return available < limit ? available : limit;
}

void LimitLaneWidth(int width) { Limit.store(width, std::memory_order_relaxed); }

}  // namespace FilterLanes

#endif
