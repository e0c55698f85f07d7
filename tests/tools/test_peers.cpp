// The host tool against an instrument that no one here wrote.
#include <gtest/gtest.h>

#include <filesystem>

#include "VstHost.h"

// Peer instruments keep some allocations until the process ends; their leaks
// are not ours to find, so this executable runs without leak detection.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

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
  TVstHost host(lib);
  host.Start(44100, 512);
  EXPECT_GT(host.Effect()->numParams, 0);
  EXPECT_FALSE(host.DispatchString(effGetEffectName).empty());
  const TRenderResult r = host.Render({{60, 0.0, 0.5, 100}, {64, 0.0, 0.5, 100}}, 1.0);
  EXPECT_GT(r.Peak(), 0.01);
  EXPECT_GT(r.Rms(), 0.001);
}
