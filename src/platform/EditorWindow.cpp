/*
 * Holds one lazily built lock, recursive because a failed open locks it again in Close.
 */
#include "platform/EditorWindow.h"

namespace Platform {

std::recursive_mutex& WindowThreadLock() {
  static std::recursive_mutex lock;
  return lock;
}

}  // namespace Platform
