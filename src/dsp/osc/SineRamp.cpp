#include "dsp/osc/SineRamp.h"

#ifdef TALVARA_WIDE_SINE

#include <atomic>

namespace SineRamp {

namespace {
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

// Chosen when the library loads; read by every chunk without a call.
std::atomic<int> ChosenWidth{Available()};

void LimitWidth(int lanes) {
  const int available = Available();
  ChosenWidth.store(available < lanes ? available : lanes, std::memory_order_relaxed);
}

}  // namespace SineRamp

#endif
