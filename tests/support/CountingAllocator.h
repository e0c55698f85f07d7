// Counts the allocations of the whole program while a test has counting on,
// so a test can show that a processing path allocates nothing. Link the
// talvara_counting_allocator object library: it replaces operator new.
#pragma once

namespace TestSupport {

// Allocations counted since the last StartCounting.
void StartCounting();
int StopCounting();
// Frees (operator delete of a non-null pointer) in the last counting span.
int CountedFrees();

// The allocations made while f runs.
template <class F>
int AllocationsDuring(F&& f) {
  StartCounting();
  f();
  return StopCounting();
}

struct THeapTraffic {
  int Allocations = 0;
  int Frees = 0;
};

// The allocations and frees made while f runs.
template <class F>
THeapTraffic HeapTrafficDuring(F&& f) {
  StartCounting();
  f();
  const int allocations = StopCounting();
  return {allocations, CountedFrees()};
}

}  // namespace TestSupport
