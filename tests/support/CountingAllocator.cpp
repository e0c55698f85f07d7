#include "support/CountingAllocator.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<bool> Counting{false};
std::atomic<int> Allocations{0};
std::atomic<int> Frees{0};

void Release(void* p) noexcept {
  if (p && Counting.load(std::memory_order_relaxed)) Frees.fetch_add(1, std::memory_order_relaxed);
  std::free(p);
}
}  // namespace

namespace TestSupport {
void StartCounting() {
  Allocations = 0;
  Frees = 0;
  Counting = true;
}
int StopCounting() {
  Counting = false;
  return Allocations.load();
}
int CountedFrees() { return Frees.load(); }
}  // namespace TestSupport

// The replacements pair malloc with free; the compiler, seeing the replaced
// new and delete of one file, cannot tell that they belong together.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  if (Counting.load(std::memory_order_relaxed)) Allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { Release(p); }
void operator delete(void* p, std::size_t) noexcept { Release(p); }
