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

// A chunk's stretch of a line of `length` samples: the `n` samples from
// `start` on, split where the line wraps (n is at most the length).
inline void ReadStretch(const float* line, int length, int start, int n, float* to) {
  const int first = std::min(n, length - start);
  std::copy(line + start, line + start + first, to);
  std::copy(line, line + (n - first), to + first);
}
inline void WriteStretch(float* line, int length, int start, int n, const float* from) {
  const int first = std::min(n, length - start);
  std::copy(from, from + first, line + start);
  std::copy(from + first, from + n, line);
}

// One line inside a block. It knows how far it may hold written samples, so a
// clear touches only that part, and a line never written is never touched.
struct TDelayLine {
  float* Data = nullptr;
  int Capacity = 0;
  // Samples at this index and above are zero.
  int Dirty = 0;

  void Attach(float* data, int capacity) {
    Data = data;
    Capacity = data ? capacity : 0;
    Dirty = Stale = 0;
  }
  bool Empty() const { return Capacity <= 0; }
  // Records that the samples below length may be written from now on.
  void Uses(int length) { Dirty = std::max(Dirty, std::min(length, Capacity)); }
  // Zeroes at once what was written since the last clear.
  void Clear() {
    if (Dirty > 0) std::fill(Data, Data + Dirty, 0.0f);
    Dirty = Stale = 0;
  }
  // Forgets the content of a line that is read, then written, one position
  // after the other (wrapping at its length, or restarting at 0 when the
  // length shrinks below the position): each chunk zeroes the old samples
  // just ahead of where it reads (Prepare), so forgetting costs nothing at
  // once and at most two chunks' worth per line and chunk afterwards.
  void ClearLazily() {
    Stale = Dirty;
    Started = false;
  }
  // Before a chunk that reads and writes positions pos ... pos + n - 1,
  // wrapping at length.
  void Prepare(int pos, int n, int length) {
    length = std::min(length, Capacity);
    if (Stale > 0) {
      if (pos < 0 || pos >= length) {
        Finish();  // not a sequential reader; keeps the line right all the same
      } else {
        if (!Started) {
          Started = true;
          Low = 0;
          UpFrom = UpTo = pos;
        }
        const int end = pos + n;
        Ensure(pos, std::min(end, length));
        if (end > length) Ensure(0, std::min(end - length, length));
        if (Low >= Stale) Stale = 0;
      }
    }
    Uses(length);
  }

 private:
  // While a lazy clear is under way, the samples below Stale hold old content
  // except in [0, Low) and [UpFrom, UpTo), which were zeroed or written since.
  // A reader only ever goes on at the end of one of the two, or at 0.
  int Stale = 0;
  bool Started = false;
  int Low = 0;
  int UpFrom = 0;
  int UpTo = 0;

  void Zero(int from, int to) {
    to = std::min(to, Stale);
    if (to > from) std::fill(Data + from, Data + to, 0.0f);
  }
  // Makes [lo, hi) readable, zeroing only old content.
  void Ensure(int lo, int hi) {
    if (lo <= Low) {
      if (hi <= Low) return;
      if (UpTo > UpFrom && hi > UpFrom) {
        // Runs into the upper stretch, whose samples are new: the two join.
        Zero(Low, UpFrom);
        Zero(UpTo, hi);
        Low = std::max(hi, UpTo);
      } else {
        Zero(Low, hi);
        Low = hi;
      }
      if (Low >= UpFrom) {
        Low = std::max(Low, UpTo);
        UpFrom = UpTo = Low;
      }
    } else if (lo >= UpFrom && lo <= UpTo) {
      Zero(UpTo, hi);
      UpTo = std::max(UpTo, hi);
    } else {
      Finish();
    }
  }
  // Zeroes all old content left at once.
  void Finish() {
    if (Started) {
      Zero(Low, UpFrom);
      Zero(UpTo, Stale);
    } else {
      Zero(0, Stale);
    }
    Stale = 0;
  }
};
