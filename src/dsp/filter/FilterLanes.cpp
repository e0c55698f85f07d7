#include "dsp/filter/FilterLaneKernel.h"

#ifdef TALVARA_WIDE_LANES

#include <atomic>

namespace FilterLanes {

namespace {
std::atomic<bool> Allowed{true};
}  // namespace

bool WideAvailable() {
  static const bool available = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return available;
}

bool WideAllowed() { return Allowed.load(std::memory_order_relaxed) && WideAvailable(); }

void AllowWide(bool allowed) { Allowed.store(allowed, std::memory_order_relaxed); }

}  // namespace FilterLanes

#endif
