// The list of wave shapes: display names and factories by shape index.
#pragma once

#include <memory>

#include "fx/shaper/DSPShaper.h"

namespace Shapes {

// List entries 0...34; 13 and 29 have no class, 29 has no name.
constexpr int Count = 35;
// A hidden shape outside the list that silences its input.
constexpr int TestShapeIndex = 50;

using Factory = std::unique_ptr<TDSPShaper> (*)();

struct Entry {
  const char* Name;
  Factory Create;  // null: selecting this index keeps the current shape
};

// Display name of a shape index (kind 38); empty for 29 and outside 0...34.
const char* ShapeName(int index);
// What a shaper set to this index does, for display: the shape's name, or for
// the indices without a shape what they do (keep the running shape, or silence).
const char* PlayedShapeName(int index);
// A fresh shape for the index, or null where the index has no class.
std::unique_ptr<TDSPShaper> CreateShape(int index);

}  // namespace Shapes
