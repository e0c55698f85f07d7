// The effects' lines are sized for their longest settings (about 110 MB at
// 192 kHz, most of it the reverb's), which only works because lines that are
// never written stay out of memory: an instance whose effects are off must
// not touch them, whatever is done to those effects meanwhile.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "RackFixture.h"

namespace {

// Resident memory of this process in megabytes; negative where unknown.
double ResidentMegabytes() {
#ifdef __linux__
  FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return -1;
  long pages = 0, resident = 0;
  const bool ok = std::fscanf(f, "%ld %ld", &pages, &resident) == 2;
  std::fclose(f);
  return ok ? resident * 4096.0 / (1 << 20) : -1;
#else
  return -1;
#endif
}

constexpr int RackOn = 0, RvbDly = 15, RvbMode = 17, RvbSize = 18, PhsStgL = 94, DlyL = 103, ChrsLenL = 131;

}  // namespace

TEST(RackMemory, EffectsThatAreOffKeepTheirLinesOutOfMemory) {
  if (ResidentMegabytes() < 0) GTEST_SKIP() << "no resident-memory figure on this system";
  // One instance first, so what every instance shares is in memory already.
  { TRackPlugin warm(192000); }
  const double before = ResidentMegabytes();
  auto p = std::make_unique<TRackPlugin>(192000);
  p->Signal = RackSignals::Sine;
  p->VoiceSounding = true;
  p->SetFx(RackOn, 1);
  for (int k = 0; k < 40; ++k) {
    // Longest lines of every kind, moved about, and cleared as all sound off does.
    p->SetFx(RvbSize, k % 2 ? 1270.0f : 0.0f);
    p->SetFx(RvbMode, static_cast<float>(k % 7));
    p->SetFx(RvbDly, 1270.0f);
    p->SetFx(PhsStgL, static_cast<float>(2 + k % 60));
    p->SetFx(DlyL, 2048.0f);
    p->SetFx(ChrsLenL, 1024.0f);
    for (int e = 0; e < FxRack::EffectCount; ++e) p->EffectOf(static_cast<FxRack::TEffectKind>(e)).ClearState();
    p->Run(4800);
  }
  const double grown = ResidentMegabytes() - before;
  // The instance's own tables and buffers take about 1 MB; the lines, were
  // they touched, over 18 MB at this rate.
  EXPECT_LT(grown, 6.0) << grown << " MB";
}
