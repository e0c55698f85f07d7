#include <sys/mman.h>

#include "platform/ZeroedPages.h"

namespace Platform {

void* AllocateZeroedPages(size_t bytes) {
  if (bytes == 0) return nullptr;
  // No swap is reserved for the whole mapping: only written pages become real.
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  return p == MAP_FAILED ? nullptr : p;
}

void FreeZeroedPages(void* pages, size_t bytes) {
  if (pages) munmap(pages, bytes);
}

}  // namespace Platform
