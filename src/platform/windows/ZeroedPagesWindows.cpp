#include <windows.h>

#include "platform/ZeroedPages.h"

namespace Platform {

void* AllocateZeroedPages(size_t bytes) {
  if (bytes == 0) return nullptr;
  // Committed pages join the working set only when first touched, as zeros.
  return VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void FreeZeroedPages(void* pages, size_t /*bytes*/) {
  if (pages) VirtualFree(pages, 0, MEM_RELEASE);
}

}  // namespace Platform
