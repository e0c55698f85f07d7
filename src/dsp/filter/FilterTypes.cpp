#include "dsp/filter/FilterTypes.h"

#include "dsp/filter/BiquadFilters.h"
#include "dsp/filter/ButterworthFilters.h"
#include "dsp/filter/PinkNoiseFilter.h"
#include "dsp/filter/RBJFilters.h"
#include "dsp/filter/ResonantFilters.h"
#include "dsp/filter/ResonatorFilters.h"
#include "dsp/filter/StateVariableFilter.h"

namespace {

template <typename T>
std::unique_ptr<TDSPFilter> Make() {
  return std::make_unique<T>();
}

const FilterTypes::Entry Entries[FilterTypes::Count] = {
    {"BW LP", Make<TButterworthFilter1LP>},
    {"BW HP", Make<TButterworthFilter1HP>},
    {"BW LP2", Make<TButterworthFilter2LP>},
    {"BW HP2", Make<TButterworthFilter2HP>},
    {"BW BP2", Make<TButterworthFilter2BP>},
    {"BW BR2", Make<TButterworthFilter2BR>},
    {"12DB LP", Make<TDSPOnePoleFilterLP>},
    {"24DB LP", Make<T24DBResonantLPFilter1>},
    {"24DB LP2", Make<T24DBResonantFilter3>},
    {"24DB LP3", Make<T24DBResonantFilter2LP>},
    {"24DB HP", Make<T24DBResonantFilter2HP>},
    {"24DB BP", Make<T24DBResonantFilter2BP>},
    {"LP1", Make<TXResonantFilter1>},
    {"SVF LP", Make<TStateVariableFilter1LP>},
    {"SVF HP", Make<TStateVariableFilter1HP>},
    {"SVF BP", Make<TStateVariableFilter1BP>},
    {"SVF NOTCH", Make<TStateVariableFilter1NOTCH>},
    {"PEAKING", Make<TStateVariableFilter1PEAKING>},
    {"IIR NOTCH", Make<TIIRNotchFilter1>},
    {"RES", Make<TResonatorFilter2>},
    {"RBJ LP", Make<TRBJFilterLP>},
    {"RBJ HP", Make<TRBJFilterHP>},
    {"RBJ BPFS", Make<TRBJFilterBPFS>},
    {"RBJ BPFP", Make<TRBJFilterBPFP>},
    {"RBJ NOTCH", Make<TRBJFilterNotch>},
    {"RBJ APF", Make<TRBJFilterAPF>},
    {"PEAK-EQ", Make<TRBJFilterPeakIngEQ>},
    {"LOWSHELF", Make<TRBJFilterLowShelf>},
    {"HIGHSHELF", Make<TRBJFilterHighShelf>},
    {"Bandpass", Make<TCFilterXBP>},
    {"Phaser", Make<TCFilterXPhaser>},
    {"4PoleEQ1", Make<TBiquadFilter14PoleEQ1>},
    {"4PoleEQ2", Make<TBiquadFilter14PoleEQ2>},
    {"4PoleLP", Make<TBiquadFilter14PoleLP>},
    {"Vocal1", Make<TBiquadFilter1Vocal1>},
    {"Vocal2", Make<TBiquadFilter1Vocal2>},
    {"RND1", Make<TPinkNoiseFilter>},
    {"RND2", Make<TPinkNoiseFilter>},
};

}  // namespace

const FilterTypes::Entry* FilterTypes::List() { return Entries; }

const char* FilterTypeName(int index) {
  if (index < 0 || index >= FilterTypes::Count) return "";
  return Entries[index].Name;
}

const char* PlayedFilterTypeName(int index) {
  return FilterTypeName(index < 0 || index >= FilterTypes::Count ? 0 : index);
}

std::unique_ptr<TDSPFilter> CreateFilter(int index) {
  if (index < 0 || index >= FilterTypes::Count) index = 0;
  return Entries[index].Create();
}
