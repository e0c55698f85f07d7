// The host tool against an instrument that no one here wrote.
#include <gtest/gtest.h>

#include <filesystem>

#include "VstHost.h"
#include "support/Peers.h"

using TestSupport::FindAmsynth;

// Renders a two-note chord for one second through an installed amsynth library and requires a
// parameter list, an effect name and audible peak and RMS levels; without the library the test
// skips.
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
