#include "dsp/DSPMath.h"

#include <atomic>
#include <chrono>
#include <cstdlib>

namespace Random {

uint32_t& State() {
  static uint32_t state = 0;
  return state;
}

// Tests and the command-line host pin renders with TALVARA_SEED: the first
// call seeds from it and later calls (every sequencer restart) leave the
// stream running, so a render repeats bit for bit without every note
// replaying the same numbers. The variable is read once, not on the audio thread.
void SeedFromClock() {
  static const char* const fixed = std::getenv("TALVARA_SEED");
  if (fixed) {
    static std::atomic<bool> seeded{false};
    if (!seeded.exchange(true)) Seed(static_cast<uint32_t>(std::strtoul(fixed, nullptr, 0)));
    return;
  }
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
  Seed(static_cast<uint32_t>(ms % 86400000));
}

bool Pinned() {
  static const bool pinned = std::getenv("TALVARA_SEED") != nullptr;
  return pinned;
}

void SeedForNewInstance() {
  static const char* const fixed = std::getenv("TALVARA_SEED");
  if (!fixed) {
    SeedFromClock();
    return;
  }
  // Later sequencer restarts keep the stream running, as SeedFromClock says.
  SeedFromClock();
  Seed(static_cast<uint32_t>(std::strtoul(fixed, nullptr, 0)));
}

}  // namespace Random
