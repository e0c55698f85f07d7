// The list of wave shapes: display names and builders by shape index.
#pragma once

#include <cstddef>
#include <memory>

#include "fx/shaper/DSPShaper.h"

namespace Shapes {

// List entries 0...34; 13 and 29 have no class, 29 has no name.
constexpr int Count = 35;
// A hidden shape outside the list that silences its input.
constexpr int TestShapeIndex = 50;

// Room for a shape of any class, so a holder can build the next one in storage
// of its own: hosts change the shape on the audio thread, where nothing may be
// allocated or freed. Every shape is checked against it where it is compiled.
constexpr std::size_t StorageBytes = 320;
constexpr std::size_t StorageAlign = alignof(std::max_align_t);

// Builds the shape in `storage` (StorageBytes, aligned to StorageAlign); the
// caller ends it with its destructor.
using Builder = TDSPShaper* (*)(void* storage);

struct Entry {
  const char* Name;
  Builder Build;  // null: selecting this index keeps the current shape
};

// Display name of a shape index (kind 38); empty for 29 and outside 0...34.
const char* ShapeName(int index);
// What a shaper set to this index does, for display: the shape's name, or for
// the indices without a shape what they do (keep the running shape, or silence).
const char* PlayedShapeName(int index);
// Whether selecting the index builds a shape (false: the current one stays).
bool HasShape(int index);
// A fresh shape for the index built in `storage` (StorageBytes, aligned to
// StorageAlign), or null where the index has no class; storage is then left
// alone. Touches no heap, so it may run on the audio thread.
TDSPShaper* BuildShape(int index, void* storage);

// Heap storage holding one built shape; ends the shape, then frees the storage.
struct TShapeDeleter {
  struct alignas(StorageAlign) TBox {
    std::byte Bytes[StorageBytes];
  };
  TBox* Box = nullptr;
  void operator()(TDSPShaper* shape) const;
};
using TOwnedShape = std::unique_ptr<TDSPShaper, TShapeDeleter>;

// A fresh shape for the index on the heap, or null where the index has no
// class; for owners outside the audio thread.
TOwnedShape CreateShape(int index);

}  // namespace Shapes
