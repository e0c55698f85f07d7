/*
 * Maps a filter-type index to a display name and to two ways of constructing the filter: on the
 * heap, or in storage the caller supplies. One constant table holds the three together, so a
 * type's name and both of its constructors come from the same row. The lookup functions
 * range-check the index before touching the table. An index outside it falls back to row 0, except
 * in FilterTypeName, which answers with an empty string.
 */
#include "dsp/filter/FilterTypes.h"

#include <new>

#include "dsp/filter/BiquadFilters.h"
#include "dsp/filter/ButterworthFilters.h"
#include "dsp/filter/PinkNoiseFilter.h"
#include "dsp/filter/RBJFilters.h"
#include "dsp/filter/ResonantFilters.h"
#include "dsp/filter/ResonatorFilters.h"
#include "dsp/filter/StateVariableFilter.h"

namespace {

// Each instantiation is a plain function whose address fits the table's Factory pointer; the
// unique_ptr<T> converts to the base type on return.
template <typename T>
std::unique_ptr<TDSPFilter> Make() {
  return std::make_unique<T>();
}

template <typename T>
TDSPFilter* Build(void* storage) {
  // Naming Build<T> in the table instantiates it, so a filter class that outgrows the storage
  // stops the build there instead of overrunning a holder's buffer.
  static_assert(sizeof(T) <= FilterTypes::StorageBytes, "filter larger than a holder's storage");
  static_assert(alignof(T) <= FilterTypes::StorageAlign, "filter aligned beyond a holder's storage");
  // Value-initialised, as a heap-built filter would be.
  return ::new (storage) T();
}

// A row's position is its type index, so rows must follow TType. The compiler rejects a row too
// many, but a missing row leaves null pointers at the end and a swapped pair goes unnoticed. The
// last two rows build the same class under different names.
const FilterTypes::Entry Entries[FilterTypes::Count] = {
    {"BW LP", Make<TButterworthFilter1LP>, Build<TButterworthFilter1LP>},
    {"BW HP", Make<TButterworthFilter1HP>, Build<TButterworthFilter1HP>},
    {"BW LP2", Make<TButterworthFilter2LP>, Build<TButterworthFilter2LP>},
    {"BW HP2", Make<TButterworthFilter2HP>, Build<TButterworthFilter2HP>},
    {"BW BP2", Make<TButterworthFilter2BP>, Build<TButterworthFilter2BP>},
    {"BW BR2", Make<TButterworthFilter2BR>, Build<TButterworthFilter2BR>},
    {"12DB LP", Make<TDSPOnePoleFilterLP>, Build<TDSPOnePoleFilterLP>},
    {"24DB LP", Make<T24DBResonantLPFilter1>, Build<T24DBResonantLPFilter1>},
    {"24DB LP2", Make<T24DBResonantFilter3>, Build<T24DBResonantFilter3>},
    {"24DB LP3", Make<T24DBResonantFilter2LP>, Build<T24DBResonantFilter2LP>},
    {"24DB HP", Make<T24DBResonantFilter2HP>, Build<T24DBResonantFilter2HP>},
    {"24DB BP", Make<T24DBResonantFilter2BP>, Build<T24DBResonantFilter2BP>},
    {"LP1", Make<TXResonantFilter1>, Build<TXResonantFilter1>},
    {"SVF LP", Make<TStateVariableFilter1LP>, Build<TStateVariableFilter1LP>},
    {"SVF HP", Make<TStateVariableFilter1HP>, Build<TStateVariableFilter1HP>},
    {"SVF BP", Make<TStateVariableFilter1BP>, Build<TStateVariableFilter1BP>},
    {"SVF NOTCH", Make<TStateVariableFilter1NOTCH>, Build<TStateVariableFilter1NOTCH>},
    {"PEAKING", Make<TStateVariableFilter1PEAKING>, Build<TStateVariableFilter1PEAKING>},
    {"IIR NOTCH", Make<TIIRNotchFilter1>, Build<TIIRNotchFilter1>},
    {"RES", Make<TResonatorFilter2>, Build<TResonatorFilter2>},
    {"RBJ LP", Make<TRBJFilterLP>, Build<TRBJFilterLP>},
    {"RBJ HP", Make<TRBJFilterHP>, Build<TRBJFilterHP>},
    {"RBJ BPFS", Make<TRBJFilterBPFS>, Build<TRBJFilterBPFS>},
    {"RBJ BPFP", Make<TRBJFilterBPFP>, Build<TRBJFilterBPFP>},
    {"RBJ NOTCH", Make<TRBJFilterNotch>, Build<TRBJFilterNotch>},
    {"RBJ APF", Make<TRBJFilterAPF>, Build<TRBJFilterAPF>},
    {"PEAK-EQ", Make<TRBJFilterPeakIngEQ>, Build<TRBJFilterPeakIngEQ>},
    {"LOWSHELF", Make<TRBJFilterLowShelf>, Build<TRBJFilterLowShelf>},
    {"HIGHSHELF", Make<TRBJFilterHighShelf>, Build<TRBJFilterHighShelf>},
    {"Bandpass", Make<TCFilterXBP>, Build<TCFilterXBP>},
    {"Phaser", Make<TCFilterXPhaser>, Build<TCFilterXPhaser>},
    {"4PoleEQ1", Make<TBiquadFilter14PoleEQ1>, Build<TBiquadFilter14PoleEQ1>},
    {"4PoleEQ2", Make<TBiquadFilter14PoleEQ2>, Build<TBiquadFilter14PoleEQ2>},
    {"4PoleLP", Make<TBiquadFilter14PoleLP>, Build<TBiquadFilter14PoleLP>},
    {"Vocal1", Make<TBiquadFilter1Vocal1>, Build<TBiquadFilter1Vocal1>},
    {"Vocal2", Make<TBiquadFilter1Vocal2>, Build<TBiquadFilter1Vocal2>},
    {"RND1", Make<TPinkNoiseFilter>, Build<TPinkNoiseFilter>},
    {"RND2", Make<TPinkNoiseFilter>, Build<TPinkNoiseFilter>},
};

}  // namespace

const FilterTypes::Entry* FilterTypes::List() { return Entries; }

const char* FilterTypeName(int index) {
  if (index < 0 || index >= FilterTypes::Count) return "";
  return Entries[index].Name;
}

// Index 45 gives "BW LP" here but "" from FilterTypeName. The substitute 0 must match the one in
// CreateFilter and BuildFilter, or the name shown would not be the filter that runs.
const char* PlayedFilterTypeName(int index) {
  return FilterTypeName(index < 0 || index >= FilterTypes::Count ? 0 : index);
}

std::unique_ptr<TDSPFilter> CreateFilter(int index) {
  if (index < 0 || index >= FilterTypes::Count) index = 0;
  return Entries[index].Create();
}

// Placement new does not destroy what the storage held, so the caller must end the previous filter
// first. Use the returned base pointer, not the storage address, to reach the filter.
TDSPFilter* BuildFilter(int index, void* storage) {
  if (index < 0 || index >= FilterTypes::Count) index = 0;
  return Entries[index].Build(storage);
}
