// Real VST 2 instruments of other authors that the host tool is tested
// against; the tests skip when none is installed.
#pragma once

#include <filesystem>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
// Peer instruments keep some allocations until the process ends; their leaks
// are not ours to find.
#define IGNORE_PEER_LEAKS() __lsan_disable()
#else
#define IGNORE_PEER_LEAKS() (void)0
#endif

namespace TestSupport {

// The path of amsynth's VST 2 library, or "" when it is not installed.
inline std::string FindAmsynth() {
  for (const char* p : {"/usr/lib/vst/amsynth_vst.so", "/usr/lib/x86_64-linux-gnu/vst/amsynth_vst.so"})
    if (std::filesystem::exists(p)) return p;
  return {};
}

}  // namespace TestSupport
