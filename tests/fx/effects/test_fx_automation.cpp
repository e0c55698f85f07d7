// Hosts send automation on the audio thread: moving the settings that size
// an effect's lines between chunks allocates and frees nothing once the
// longest lines of the sweep have been reached.
#include <gtest/gtest.h>

#include <vector>

#include "fx/effects/DSPReverbX.h"
#include "fx/effects/DSPXPhaser.h"
#include "support/CountingAllocator.h"

TEST(ReverbAutomation, SizeModeAndPreDelayMoveWithoutAllocating) {
  TSampleRateInfo info(44100, 44);
  TDSPReverbX rv;
  rv.SetRateInfo(info);
  rv.RateChanged();
  const int n = info.ChunkSize;
  std::vector<float> left(n, 0.1f), right(n, -0.1f);
  // The longest lines: largest size in every mode, the longest pre-delay.
  rv.SetSize(127);
  for (int m = 0; m <= 6; ++m) rv.SetMode(m);
  rv.SetPreDelay(127);

  const int allocations = TestSupport::AllocationsDuring([&] {
    for (int k = 0; k < 300; ++k) {
      rv.SetSize(static_cast<float>(1 + (k * 37) % 127));
      rv.SetMode(k % 7);
      rv.SetPreDelay(static_cast<float>((k * 53) % 128));
      for (int i = 0; i < n; ++i) left[i] = right[i] = (i % 7) * 0.01f;
      rv.ProcessStereoChunk(left.data(), right.data());
    }
  });
  EXPECT_EQ(allocations, 0);
}

// The phaser's stage counts, moved every chunk, keep to the stages it holds.
TEST(PhaserAutomation, StageCountsMoveWithoutAllocating) {
  TSampleRateInfo info(44100, 44);
  TDSPXPhaser ph;
  ph.SetRateInfo(info);
  ph.RateChanged();
  const int n = info.ChunkSize;
  std::vector<float> left(n, 0.1f), right(n, -0.1f);
  const int allocations = TestSupport::AllocationsDuring([&] {
    for (int k = 0; k < 300; ++k) {
      ph.SetStagesLeft(2 + (k * 6) % 64);
      ph.SetStagesRight(64 - (k * 4) % 62);
      ph.ProcessStereoChunk(left.data(), right.data());
    }
  });
  EXPECT_EQ(allocations, 0);
}
