// Memory taken straight from the operating system as zero-filled pages.
// Pages that are never written cost neither resident memory nor the time to
// fill them, which suits delay lines sized for their longest setting of which
// most settings use a small part.
#pragma once

#include <cstddef>

namespace Platform {

// At least `bytes` bytes of zeros, or null when the system has no room. Not for
// the audio thread: mapping takes the process's memory-map lock.
void* AllocateZeroedPages(size_t bytes);
// Returns what AllocateZeroedPages gave, with the same size; null is ignored.
void FreeZeroedPages(void* pages, size_t bytes);

}  // namespace Platform
