#include "fx/shaper/ShaperLanes.h"

#ifdef TALVARA_WIDE_SHAPES

#include <atomic>

namespace ShaperLanes {

namespace {
std::atomic<int> Limit{16};

int Available() {
  // The compiler's processor check also asks the operating system whether
  // it saves the wider registers.
  static const int lanes = [] {
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f")) return 16;
    if (__builtin_cpu_supports("avx2")) return 8;
    return 4;
  }();
  return lanes;
}
}  // namespace

int Width() {
  const int available = Available(), limit = Limit.load(std::memory_order_relaxed);
  return available < limit ? available : limit;
}

void LimitWidth(int lanes) { Limit.store(lanes, std::memory_order_relaxed); }

}  // namespace ShaperLanes

#endif
