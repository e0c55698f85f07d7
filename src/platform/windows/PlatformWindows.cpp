/*
 * Asks Windows which module holds this very function, then returns that module's file path.
 */
#include <windows.h>

#include "platform/Platform.h"

namespace Platform {

std::string LibraryPath() {
  HMODULE module = nullptr;
  if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          reinterpret_cast<LPCSTR>(&LibraryPath), &module))
    return {};
  char buffer[MAX_PATH * 2] = {};
  const DWORD n = GetModuleFileNameA(module, buffer, sizeof buffer);
  // On failure n is 0, so the path comes out empty here too.
  std::string path(buffer, n);
  while (!path.empty() && path.back() == ' ') path.pop_back();
  return path;
}

}  // namespace Platform
