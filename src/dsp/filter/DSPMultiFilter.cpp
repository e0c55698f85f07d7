/*
 * Hosts one filter of a selectable type and forwards samples, rate and buffer mode to it.
 * SetFilterType builds the new filter in the slot the old one does not hold, attaches it, copies
 * over the settings and only then destroys the old one. The constructor selects type 0 itself,
 * ahead of any forwarded call.
 */
#include "dsp/filter/DSPMultiFilter.h"

#include <cmath>

#include "dsp/DSPMath.h"
#include "dsp/filter/FilterTypes.h"

namespace {
std::atomic<std::recursive_mutex*> gDefaultTypeLock{nullptr};

class OptionalLock {
 public:
  // A null mutex makes the guard do nothing.
  explicit OptionalLock(std::recursive_mutex* m) : M(m) {
    if (M) M->lock();
  }
  ~OptionalLock() {
    if (M) M->unlock();
  }
  OptionalLock(const OptionalLock&) = delete;
  OptionalLock& operator=(const OptionalLock&) = delete;

 private:
  std::recursive_mutex* M;
};
}  // namespace

void TDSPMultiFilter::SetDefaultTypeLock(std::recursive_mutex* lock) { gDefaultTypeLock.store(lock); }

std::recursive_mutex* TDSPMultiFilter::DefaultTypeLock() { return gDefaultTypeLock.load(); }

TDSPMultiFilter::TDSPMultiFilter() : TypeLock(DefaultTypeLock()) {
  Active = false;
  SetUseBuffers(false);
  // Must differ from 0, or SetFilterType(0) would return early and build no filter.
  FilterValue = InitialFilterValue;
  SetFilterType(0);
}

TDSPMultiFilter::~TDSPMultiFilter() {
  // The filter lives in Slots, so its destructor is called directly and nothing is deleted.
  if (Filter) Filter.P->~TDSPFilter();
}

void TDSPMultiFilter::SetFilterType(float value) {
  // Compared after clamping, so a value beyond the list does not rebuild on
  // every call.
  if (std::isnan(value)) value = 0;
  ClampSingle(value, 0.0f, static_cast<float>(FilterTypes::MaxIndex));
  if (value == FilterValue) return;
  OptionalLock guard(TypeLock);
  Active = false;
  FilterValue = value;
  // Distinct values can share an index: 2.4 after 2 rebuilds type 2.
  FilterIndex = static_cast<int16_t>(RoundToInt(FilterValue));
  Rebuild();
  Active = true;
}

void TDSPMultiFilter::Rebuild() {
  TDSPFilter* const old = Filter.P;
  // The slot the old filter does not occupy; the first filter takes slot 0.
  const int slot = old ? 1 - HeldSlot : 0;
  Filter.P = BuildFilter(FilterIndex, Slots[slot]);
  HeldSlot = slot;
  Attach();
  if (old) {
    Filter->SetUseBuffers(UseBuffers);
    Filter->SetCutoff(old->Cutoff);
    Filter->SetResonance(old->Resonance);
    Filter->SetBandwidth(old->Bandwidth);
    // Destroyed last, since the copies above read it; its slot is then free for the next change.
    old->~TDSPFilter();
  }
}

void TDSPMultiFilter::Attach() {
  if (!Filter) return;
  if (SharesRateInfo) Filter->ShareRateInfo();
  Filter->SetUseBuffers(UseBuffers);
  Filter->SetRateInfo(*RateInfo);
  Filter->Reset();
  Filter->Recalculate();
}

void TDSPMultiFilter::Process() {
  Filter->Input = Input;
  Filter->Process();
  Output = Filter->Output;
}

void TDSPMultiFilter::ProcessChunk(float* values) { Filter->ProcessChunk(values); }

void TDSPMultiFilter::ProcessChunkPair(TDSPMultiFilter& left, TDSPMultiFilter& right, float* l, float* r) {
  TDSPFilter* filters[2] = {left.Filter.get(), right.Filter.get()};
  float* values[2] = {l, r};
  if (filters[0]->ProcessChunkGroup(filters, values, 2)) return;
  // A refused group call has done nothing, so both chunks are still unfiltered here.
  filters[0]->ProcessChunk(l);
  filters[1]->ProcessChunk(r);
}

void TDSPMultiFilter::ProcessBlock() {
  if (!Active.load(std::memory_order_relaxed) || !InputBuffer || !OutputBuffer) return;
  TDSPFilter& f = *Filter;
  for (int i = 0; i <= RateInfo->LastIndex; ++i) {
    f.Input = InputBuffer[i];
    f.Process();
    OutputBuffer[i] = f.Output;
  }
  Input = f.Input;
  Output = f.Output;
}

void TDSPMultiFilter::SetRateInfo(TSampleRateInfo& info) {
  TDSPControl::SetRateInfo(info);
  if (!Filter) return;
  Filter->SetUseBuffers(UseBuffers);
  // Unlike Attach, this does not call Reset on the held filter.
  Filter->SetRateInfo(*RateInfo);
}

void TDSPMultiFilter::SetUseBuffers(bool enabled) {
  TDSPControl::SetUseBuffers(enabled);
  if (Filter) Filter->SetUseBuffers(enabled);
}

// Goes through Attach, so it also resets the held filter.
void TDSPMultiFilter::Recalculate() { Attach(); }
