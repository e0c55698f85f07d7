#include "dsp/osc/SineRamp.h"

#ifdef TALVARA_WIDE_SINE

#include <atomic>

namespace SineRamp {

namespace {
std::atomic<bool> Allowed{true};

bool WideAvailable() {
  static const bool available = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return available;
}
}  // namespace

bool WideAllowed() { return Allowed.load(std::memory_order_relaxed) && WideAvailable(); }

void AllowWide(bool allowed) { Allowed.store(allowed, std::memory_order_relaxed); }

}  // namespace SineRamp

#endif
