#include "dsp/DSPMath.h"

#include <chrono>
#include <cstdlib>

namespace Random {

uint32_t& State() {
  static uint32_t state = 0;
  return state;
}

// Tests and the command-line host pin renders with TALVARA_SEED; then the
// clock never reseeds the generator.
void SeedFromClock() {
  if (const char* fixed = std::getenv("TALVARA_SEED")) {
    State() = static_cast<uint32_t>(std::strtoul(fixed, nullptr, 0));
    return;
  }
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
  State() = static_cast<uint32_t>(ms % 86400000);
}

}  // namespace Random
