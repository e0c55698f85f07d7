// The render pass allocates nothing once the voices are built: every
// allocation of this program is counted while a flag is up.
#include <gtest/gtest.h>

#include "SynthFixture.h"
#include "support/CountingAllocator.h"

namespace {

int AllocationsDuring(TTestSynth& s, int blocks) {
  return TestSupport::AllocationsDuring([&] {
    s.Render(0);
    for (int b = 0; b < blocks; ++b) s.RenderBlock();
  });
}

TEST(RenderAllocation, SoundingVoicesRenderWithoutAllocating) {
  TTestSynth s(44100, 8);
  s.FilterOn[0] = s.FilterOn[1] = true;
  s.FilterChannelMode[0] = 0;
  s.ShapeOn = true;
  s.PitchLfo[0] = 0.5f;
  s.FilterSettings[0][0].LfoAmount[1] = 1000;
  s.AddVoiceModDestination(33, "Flt1-C");
  s.SetModSlot(0, {VoiceModulation::Lfo1, 1, 0.5f});
  s.SetModSlot(1, {VoiceModulation::Rnd, 1, 0.1f});
  for (int i = 0; i < 8; ++i) {
    s.V(i).Sequencer1.SetPower(true);
    s.V(i).LfoReset[0] = true;
  }
  for (int n = 0; n < 10; ++n) s.On(40 + 3 * n);  // two of them steal
  EXPECT_EQ(AllocationsDuring(s, 200), 0);
  for (int n = 0; n < 10; ++n) s.Off(40 + 3 * n);
  EXPECT_EQ(AllocationsDuring(s, 50), 0);
}

TEST(RenderAllocation, APolyphonyChangeRebuildsAtTheNextBlock) {
  TTestSynth s(44100, 4);
  s.RequestVoiceCount(6);
  EXPECT_GT(AllocationsDuring(s, 1), 0);
  EXPECT_EQ(AllocationsDuring(s, 10), 0);
}

}  // namespace
