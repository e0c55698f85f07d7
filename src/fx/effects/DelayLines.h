// Storage of the effects' delay lines. Each effect takes one block of zeroed
// pages from the operating system, sized for its longest settings at the
// current rate, when the rate is set: automation then only moves the lengths
// inside it, and never allocates, frees or waits on the audio thread. Pages
// no sample was written to stay unbacked, so an effect that is off costs no
// resident memory and an instance starts without filling its lines.
#pragma once

#include <algorithm>
#include <cstddef>

// One block of zeroed pages. Allocate and Free map and unmap, so they belong
// off the audio thread (rate changes, resume).
class TLineBlock {
 public:
  TLineBlock() = default;
  ~TLineBlock() { Free(); }
  TLineBlock(const TLineBlock&) = delete;
  TLineBlock& operator=(const TLineBlock&) = delete;

  // Fresh zeros for `floats` samples, the pages held before given back; false
  // (and nothing held) when the system has no room.
  bool Allocate(size_t floats);
  void Free();
  float* Data() const { return Floats; }
  size_t Size() const { return Count; }

 private:
  float* Floats = nullptr;
  size_t Count = 0;
};

// One line inside a block. It knows how far it may hold written samples, so a
// clear touches only that part, and a line never written is never touched.
struct TDelayLine {
  float* Data = nullptr;
  int Capacity = 0;
  // Samples at this index and above are zero.
  int Dirty = 0;
  // After ClearLazily: samples below CleanBelow are zeroed or written since,
  // those in [CleanBelow, StaleEnd) still hold old content.
  int CleanBelow = 0;
  int StaleEnd = 0;

  void Attach(float* data, int capacity) {
    Data = data;
    Capacity = data ? capacity : 0;
    Dirty = CleanBelow = StaleEnd = 0;
  }
  bool Empty() const { return Capacity <= 0; }
  // Records that the samples below length may be written from now on.
  void Uses(int length) { Dirty = std::max(Dirty, std::min(length, Capacity)); }
  // Zeroes at once what was written since the last clear.
  void Clear() {
    if (Dirty > 0) std::fill(Data, Data + Dirty, 0.0f);
    Dirty = CleanBelow = StaleEnd = 0;
  }
  // Forgets the content of a line whose position restarts at 0 and that is
  // read, then written, one position after the other: each chunk zeroes the
  // old samples just ahead of where it reads (Prepare), so forgetting costs
  // nothing at once and at most a chunk per line per chunk afterwards.
  void ClearLazily() {
    CleanBelow = 0;
    StaleEnd = Dirty;
  }
  // Before a chunk that reads and writes positions pos ... pos + n - 1,
  // wrapping at length.
  void Prepare(int pos, int n, int length) {
    if (StaleEnd > CleanBelow) {
      const int reach = std::min(pos + n, length);
      if (reach > CleanBelow) {
        const int end = std::min(reach, StaleEnd);
        if (end > CleanBelow) std::fill(Data + CleanBelow, Data + end, 0.0f);
        CleanBelow = reach;
      }
    }
    Uses(length);
  }
};
