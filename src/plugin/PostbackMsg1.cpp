#include "plugin/PostbackMsg1.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

namespace Postbacks {
namespace {

// Every instance posts a refresh for each of its controls when its first
// block applies the program, and on Linux nothing drains the queue while no
// editor is open, so it often holds thousands of records. Posting and draining
// therefore cost the same whatever the queue holds: the records sit in a ring
// in posting order, and an open-addressed index of ring positions keyed by
// (handler, code, value) finds a pending twin without walking the queue. Both
// are sized up front, so posting from the audio thread never allocates.
constexpr size_t SlotCount = 2 * static_cast<size_t>(Capacity);  // a power of two, half full at most
constexpr size_t SlotMask = SlotCount - 1;
constexpr uint32_t EmptySlot = 0;  // slots hold a ring position plus one

size_t SlotOf(const TPostbackTarget* handler, int32_t code, int32_t value) {
  uint64_t h = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(handler));
  h ^= static_cast<uint64_t>(static_cast<uint32_t>(code)) << 32 | static_cast<uint32_t>(value);
  h *= 0x9E3779B97F4A7C15ull;
  h ^= h >> 29;
  h *= 0xBF58476D1CE4E5B9ull;
  h ^= h >> 32;
  return static_cast<size_t>(h) & SlotMask;
}

// A lock with nothing to tear down (a mutex is not trivially destructible on
// every platform). Every hold is a few operations on the arrays below, except
// CancelPostBacks, which runs when a handler is destroyed.
class TSpinLock {
 public:
  void lock() {
    while (Flag.test_and_set(std::memory_order_acquire)) std::this_thread::yield();
  }
  void unlock() { Flag.clear(std::memory_order_release); }

 private:
  std::atomic_flag Flag = ATOMIC_FLAG_INIT;
};

// Held in static storage and trivially destructible, so nothing of it is torn
// down at exit or unload: instruments in static storage cancel their records
// from destructors that may run after this file's statics would be gone.
struct Queue {
  TSpinLock Guard;
  std::array<TPostbackRecord, Capacity> Ring;
  size_t Head = 0, Count = 0;
  std::array<uint32_t, SlotCount> Slots{};
  bool Closed = false;

  size_t SlotOfRecord(size_t ringIndex) const {
    const TPostbackRecord& r = Ring[ringIndex];
    return SlotOf(r.Handler, r.Code, r.Value);
  }

  bool Pending(const TPostbackTarget* handler, int32_t code, int32_t value) const {
    for (size_t s = SlotOf(handler, code, value);; s = (s + 1) & SlotMask) {
      const uint32_t at = Slots[s];
      if (at == EmptySlot) return false;
      const TPostbackRecord& r = Ring[at - 1];
      if (r.Handler == handler && r.Code == code && r.Value == value) return true;
    }
  }

  void Index(size_t ringIndex) {
    size_t s = SlotOfRecord(ringIndex);
    while (Slots[s] != EmptySlot) s = (s + 1) & SlotMask;
    Slots[s] = static_cast<uint32_t>(ringIndex + 1);
  }

  // Linear probing's deletion by backward shift: later members of the probe
  // run move up into the hole unless their home slot lies after it.
  void Unindex(size_t ringIndex) {
    size_t hole = SlotOfRecord(ringIndex);
    while (Slots[hole] != ringIndex + 1) hole = (hole + 1) & SlotMask;
    for (size_t next = (hole + 1) & SlotMask; Slots[next] != EmptySlot; next = (next + 1) & SlotMask) {
      const size_t home = SlotOfRecord(Slots[next] - 1);
      if (((next - home) & SlotMask) >= ((next - hole) & SlotMask)) {
        Slots[hole] = Slots[next];
        hole = next;
      }
    }
    Slots[hole] = EmptySlot;
  }

  void Push(const TPostbackRecord& record) {
    const size_t at = (Head + Count) % Ring.size();
    Ring[at] = record;
    ++Count;
    Index(at);
  }

  TPostbackRecord PopFront() {
    const TPostbackRecord record = Ring[Head];
    Unindex(Head);
    Head = (Head + 1) % Ring.size();
    --Count;
    return record;
  }

  void Clear() {
    Head = Count = 0;
    Slots.fill(EmptySlot);
  }
};
static_assert(std::is_trivially_destructible_v<Queue>);

Queue& TheQueue() {
  static Queue q;
  return q;
}

}  // namespace

bool PostBack(int32_t code, int32_t value, int32_t integer, float f, TPostbackTarget* handler) {
  Queue& q = TheQueue();
  {
    std::lock_guard<TSpinLock> g(q.Guard);
    if (q.Closed || !handler) return false;
    if (q.Pending(handler, code, value)) return true;
    if (q.Count >= static_cast<size_t>(Capacity)) return false;
    q.Push({handler, code, f, integer, value});
  }
  RequestDrain();
  return true;
}

void CancelPostBacks(TPostbackTarget* handler) {
  Queue& q = TheQueue();
  std::lock_guard<TSpinLock> g(q.Guard);
  // Rare (a handler being destroyed): rebuild the ring and its index without
  // the handler's records, keeping the others' order.
  std::vector<TPostbackRecord> kept;
  kept.reserve(q.Count);
  for (size_t i = 0; i < q.Count; ++i) {
    const TPostbackRecord& r = q.Ring[(q.Head + i) % q.Ring.size()];
    if (r.Handler != handler) kept.push_back(r);
  }
  q.Clear();
  for (const TPostbackRecord& r : kept) q.Push(r);
}

int Drain() {
  Queue& q = TheQueue();
  int ran = 0;
  for (;;) {
    TPostbackRecord record;
    {
      std::lock_guard<TSpinLock> g(q.Guard);
      if (q.Count == 0) return ran;
      record = q.PopFront();
    }
    record.Handler->HandlePostback(record);
    ++ran;
  }
}

int PendingCount() {
  Queue& q = TheQueue();
  std::lock_guard<TSpinLock> g(q.Guard);
  return static_cast<int>(q.Count);
}

#ifndef _WIN32
void RequestDrain() {}
#endif

void Shutdown() {
  Queue& q = TheQueue();
  std::lock_guard<TSpinLock> g(q.Guard);
  q.Closed = true;
  q.Clear();
}

}  // namespace Postbacks
