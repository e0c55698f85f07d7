// The filter-type list. Presets store the index, so the order never changes.
#pragma once

#include <cstddef>
#include <memory>

#include "dsp/filter/DSPFilter.h"

namespace FilterTypes {

constexpr int Count = 38;
// Stored values run to 50; the indexes past the list play "BW LP" and show no name.
constexpr int MaxIndex = 50;
constexpr int DisplayKind = 39;

// The list indices by name, in list order ("BW LP", "BW HP", ... "RND2").
enum TType : int {
  BwLp = 0,
  BwHp,
  BwLp2,
  BwHp2,
  BwBp2,
  BwBr2,
  OnePole,
  Lp24,
  Lp24b,
  Lp24c,
  Hp24,
  Bp24,
  Lp1,
  SvfLp,
  SvfHp,
  SvfBp,
  SvfNotch,
  Peaking,
  IirNotch,
  Res,
  RbjLp,
  RbjHp,
  RbjBpfs,
  RbjBpfp,
  RbjNotch,
  RbjApf,
  PeakEq,
  LowShelf,
  HighShelf,
  CBandpass,
  Phaser,
  Eq1,
  Eq2,
  Pole4Lp,
  Vocal1,
  Vocal2,
  Rnd1,
  Rnd2
};
static_assert(Rnd2 + 1 == Count, "one name per list entry");

// Room for a filter of any type, so a holder can build the next one in storage
// of its own: a type change, sent on the audio thread, then leaves the heap alone.
// The factory checks every type against it when it is compiled.
constexpr std::size_t StorageBytes = 512;
constexpr std::size_t StorageAlign = alignof(std::max_align_t);

using Factory = std::unique_ptr<TDSPFilter> (*)();
// Builds the filter in `storage` (StorageBytes, aligned to StorageAlign).
using Builder = TDSPFilter* (*)(void* storage);

struct Entry {
  const char* Name;
  Factory Create;
  Builder Build;
};

// Count entries in list order.
const Entry* List();

}  // namespace FilterTypes

// Display name of a filter-type index (kind 39); "" past the list.
const char* FilterTypeName(int index);
// The name of the type a filter given this index runs (indices past the list run type 0).
const char* PlayedFilterTypeName(int index);
// A new filter of the type; every index outside the list gives "BW LP".
std::unique_ptr<TDSPFilter> CreateFilter(int index);
// The same filter built in `storage` (FilterTypes::StorageBytes, aligned to
// FilterTypes::StorageAlign) instead of on the heap, so it can be done on the
// audio thread; the caller ends it with its destructor.
TDSPFilter* BuildFilter(int index, void* storage);
