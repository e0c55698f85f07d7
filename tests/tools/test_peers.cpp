// The host tool against an instrument that no one here wrote.
#include <gtest/gtest.h>

#include <filesystem>

#include "VstHost.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
// Peer instruments keep some allocations until the process ends; their leaks
// are not ours to find.
#define IGNORE_PEER_LEAKS() __lsan_disable()
#else
#define IGNORE_PEER_LEAKS() (void)0
#endif

namespace {
const char* const kPeers[] = {"/usr/lib/vst/amsynth_vst.so", "/usr/lib/x86_64-linux-gnu/vst/amsynth_vst.so"};

std::string FindAmsynth() {
  for (const char* p : kPeers)
    if (std::filesystem::exists(p)) return p;
  return {};
}
}  // namespace

TEST(PeerInstrument, AmsynthLoadsAndSounds) {
  const std::string lib = FindAmsynth();
  if (lib.empty()) GTEST_SKIP() << "amsynth's VST 2 library is not installed";
  IGNORE_PEER_LEAKS();
  TVstHost host(lib);
  host.Start(44100, 512);
  EXPECT_GT(host.Effect()->numParams, 0);
  EXPECT_FALSE(host.DispatchString(effGetEffectName).empty());
  const TRenderResult r = host.Render({{60, 0.0, 0.5, 100}, {64, 0.0, 0.5, 100}}, 1.0);
  EXPECT_GT(r.Peak(), 0.01);
  EXPECT_GT(r.Rms(), 0.001);
}
