// The filter-type list. Presets store the index, so the order never changes.
#pragma once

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

using Factory = std::unique_ptr<TDSPFilter> (*)();

struct Entry {
  const char* Name;
  Factory Create;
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
