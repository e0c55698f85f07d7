#include <dlfcn.h>

#include "platform/Platform.h"

namespace Platform {

std::string LibraryPath() {
  Dl_info info{};
  // Any address inside this binary names the file it was loaded from.
  if (dladdr(reinterpret_cast<void*>(&LibraryPath), &info) == 0 || !info.dli_fname) return {};
  std::string path = info.dli_fname;
  while (!path.empty() && (path.back() == ' ' || path.back() == '\n')) path.pop_back();
  return path;
}

}  // namespace Platform
