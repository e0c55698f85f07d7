#include "dsp/filter/FilterLaneKernel.h"

#ifdef TALVARA_WIDE_LANES

#include <atomic>

namespace FilterLanes {

namespace {
std::atomic<int> Limit{WidestWidth};
}  // namespace

int AvailableWidth() {
  // The compiler's processor check also asks the operating system whether
  // it saves the wider registers.
  static const int width = [] {
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f")) return WidestWidth;
    if (__builtin_cpu_supports("avx2")) return WideWidth;
    return 4;
  }();
  return width;
}

int LaneWidth() {
  const int available = AvailableWidth(), limit = Limit.load(std::memory_order_relaxed);
  return available < limit ? available : limit;
}

void LimitLaneWidth(int width) { Limit.store(width, std::memory_order_relaxed); }

}  // namespace FilterLanes

#endif
