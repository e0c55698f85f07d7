/*
 * Maps and returns a block's zeroed pages; Count is set only after the mapping succeeds, so a
 * failure leaves size 0.
 */
#include "fx/effects/DelayLines.h"

#include "platform/ZeroedPages.h"

bool TLineBlock::Allocate(size_t floats) {
  Free();
  if (floats == 0) return true;
  Floats = static_cast<float*>(Platform::AllocateZeroedPages(floats * sizeof(float)));
  if (!Floats) return false;
  Count = floats;
  return true;
}

void TLineBlock::Free() {
  Platform::FreeZeroedPages(Floats, Count * sizeof(float));
  Floats = nullptr;
  Count = 0;
}
