// The filter-type list. Presets store the index, so the order never changes.
#pragma once

#include <memory>

#include "dsp/filter/DSPFilter.h"

namespace FilterTypes {

constexpr int Count = 38;
// Stored values run to 50; the indexes past the list play "BW LP" and show no name.
constexpr int MaxIndex = 50;
constexpr int DisplayKind = 39;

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
// A new filter of the type; every index outside the list gives "BW LP".
std::unique_ptr<TDSPFilter> CreateFilter(int index);
