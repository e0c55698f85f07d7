// Holder of one filter of the filter-type list; a type change swaps the filter
// and carries Cutoff, Resonance and Bandwidth over.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

#include "dsp/DSPControl.h"
#include "dsp/filter/DSPFilter.h"
#include "dsp/filter/FilterTypes.h"

class TDSPMultiFilter : public TDSPControl {
 public:
  // 123 is no valid type, so the first SetFilterType always builds.
  static constexpr float InitialFilterValue = 123.0f;

  TDSPMultiFilter();
  ~TDSPMultiFilter() override;

  // Swaps the held filter; runs under the type lock, so another thread may call it
  // while the audio thread processes through ProcessBlock.
  void SetFilterType(float value);

  void Process() override;
  void ProcessChunk(float* values) override;
  // The chunks of a left and a right filter: held filters of one class run
  // side by side in one pass, so their recursions overlap in the processor;
  // otherwise one after the other. Either way each sees only its own signal.
  static void ProcessChunkPair(TDSPMultiFilter& left, TDSPMultiFilter& right, float* l, float* r);
  void ProcessBlock() override;
  void SetRateInfo(TSampleRateInfo& info) override;
  void SetUseBuffers(bool enabled) override;
  // Attaches the held filter again, which clears its signal state.
  void Recalculate() override;
  // The held filter keeps its state; Recalculate clears it.
  void Reset() override {}

  // The lock taken around a type change: the plug-in's process-wide lock.
  // Null means no locking (single-threaded owners, tests).
  void SetTypeLock(std::recursive_mutex* lock) { TypeLock = lock; }
  std::recursive_mutex* GetTypeLock() const { return TypeLock; }
  // Lock given to every multi-filter created afterwards.
  static void SetDefaultTypeLock(std::recursive_mutex* lock);
  static std::recursive_mutex* DefaultTypeLock();

  // Polled by ProcessBlock; written under the type lock.
  std::atomic<bool> Active{false};
  int16_t FilterIndex = 0;
  float FilterValue = InitialFilterValue;

  // The held filter. It lives in one of this holder's two slots, not on the
  // heap: hosts change a type on the audio thread, where nothing may be
  // allocated or freed. The next filter is built in the other slot while the
  // old one still gives its parameters.
  class THeldFilter {
   public:
    TDSPFilter* get() const { return P; }
    TDSPFilter* operator->() const { return P; }
    TDSPFilter& operator*() const { return *P; }
    explicit operator bool() const { return P != nullptr; }
    friend bool operator==(const THeldFilter& h, std::nullptr_t) { return h.P == nullptr; }

   private:
    friend class TDSPMultiFilter;
    TDSPFilter* P = nullptr;
  };
  THeldFilter Filter;

 private:
  void Rebuild();
  void Attach();
  std::recursive_mutex* TypeLock = nullptr;
  int HeldSlot = 0;
  alignas(FilterTypes::StorageAlign) std::byte Slots[2][FilterTypes::StorageBytes];
};
