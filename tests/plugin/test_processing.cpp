// The audio path: engine blocks, rings, events at their offsets, idle cut-off.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "plugin/PluginFixture.h"
#include "support/MidiEvents.h"

namespace {

struct Host {
  TTestPlugin plugin;
  std::vector<float> left, right;

  explicit Host(int rate = 44100) { plugin.setSampleRate(static_cast<float>(rate)); }
  void Run(int frames, bool replacing = true) {
    left.assign(static_cast<size_t>(frames), 7.0f);
    right.assign(static_cast<size_t>(frames), 7.0f);
    float* outs[2] = {left.data(), right.data()};
    if (replacing)
      plugin.processReplacing(nullptr, outs, frames);
    else
      plugin.process(nullptr, outs, frames);
  }
  void Event(int offset, uint8_t status, uint8_t d1, uint8_t d2) {
    TestSupport::SendMidi(plugin, {{offset, {status, d1, d2}}});
  }
};

}  // namespace

TEST(Processing, EngineBlockFollowsTheSampleRate) {
  for (int rate : {44100, 48000, 96000}) {
    Host h(rate);
    EXPECT_EQ(h.plugin.RateInfo->SamplesPerMs, rate / 1000);
    EXPECT_EQ(h.plugin.OutputSum.Buffer.size(), static_cast<size_t>(2 * (rate / 1000)));
  }
}

TEST(Processing, RendersOneToTwoBlocksAhead) {
  Host h;
  h.Run(100);
  EXPECT_EQ(h.plugin.Blocks, 4);
  EXPECT_EQ(h.plugin.Available, 76);
  h.Run(100);
  EXPECT_EQ(h.plugin.Blocks, 6);
  EXPECT_EQ(h.plugin.Available, 64);
}

TEST(Processing, AnyHostBlockSizeIsServedWithoutOverrun) {
  for (int frames : {1, 43, 44, 45, 512, 8000, 8096, 8097, 20000, 65536}) {
    Host h(48000);
    h.plugin.Level = 0.5f;
    h.Run(frames);
    h.Run(frames);
    EXPECT_LT(h.plugin.Available, TDSPVSTBase::RingSize) << frames;
    EXPECT_GE(h.plugin.Available, 0) << frames;
    // Every sample of the second call comes from a rendered block.
    EXPECT_EQ(h.left.front(), 0.5f) << frames;
    EXPECT_EQ(h.right.back(), 0.5f) << frames;
  }
}

// Each engine block numbers its frames on from the last: a sample out of place
// at a ring's wrap, a lost or doubled one, or the two channels swapped show up
// as a break in the count.
TEST(Processing, SamplesLeaveTheRingsInOrderAcrossItsWrap) {
  struct TCounting : TTestPlugin {
    float Next = 1;
    void RenderBlock() override {
      TDSPPluginX::RenderBlock();
      for (size_t i = 0; i + 1 < OutputSum.Buffer.size(); i += 2) {
        OutputSum.Buffer[i] = Next;
        OutputSum.Buffer[i + 1] = -Next;
        ++Next;
      }
    }
  };
  for (int frames : {1000, 777, 8097}) {
    for (bool replacing : {true, false}) {
      TCounting p;
      p.setSampleRate(48000);
      std::vector<float> left(static_cast<size_t>(frames)), right(static_cast<size_t>(frames));
      float expected = 1;
      // Enough calls to pass the rings' end several times.
      for (int call = 0; call < 4 * TDSPVSTBase::RingSize / frames + 3; ++call) {
        std::fill(left.begin(), left.end(), replacing ? 7.0f : 0.0f);
        std::fill(right.begin(), right.end(), replacing ? 7.0f : 0.0f);
        float* outs[2] = {left.data(), right.data()};
        if (replacing)
          p.processReplacing(nullptr, outs, frames);
        else
          p.process(nullptr, outs, frames);
        for (int i = 0; i < frames; ++i, ++expected) {
          ASSERT_EQ(left[static_cast<size_t>(i)], expected) << frames << " call " << call << " frame " << i;
          ASSERT_EQ(right[static_cast<size_t>(i)], -expected) << frames << " call " << call << " frame " << i;
        }
      }
    }
  }
}

TEST(Processing, ProcessAddsAndReplacingOverwrites) {
  Host h;
  h.plugin.Level = 0.25f;
  h.Run(64, false);
  h.Run(64, false);
  EXPECT_EQ(h.left[10], 7.25f);
  h.Run(64, true);
  EXPECT_EQ(h.left[10], 0.25f);
}

TEST(Processing, EventsAreAppliedAtTheBlockOfTheirOffset) {
  // 44 frames per engine block at 44100 Hz: offsets on and around the block
  // edges each play exactly once, in the block that holds them.
  constexpr int kBlock = 44;
  const int offsets[] = {
      0,           1,  kBlock - 1, kBlock, kBlock + 1, 2 * kBlock - 1, 2 * kBlock, 2 * kBlock + 1, 300, 11 * kBlock - 1,
      11 * kBlock, 511};
  for (int offset : offsets) {
    Host h;
    h.Event(offset, 0x90, 60, 100);
    h.Run(512);
    ASSERT_EQ(h.plugin.Notes.size(), 1u) << "offset " << offset;
    EXPECT_EQ(h.plugin.Notes[0].Block, offset / kBlock) << "offset " << offset;
    EXPECT_TRUE(h.plugin.EventList.empty());
  }
  // Several events of one call, two of them on one edge, keep their blocks and order.
  Host h;
  h.Event(0, 0x90, 60, 100);
  h.Event(kBlock, 0x90, 64, 90);
  h.Event(kBlock, 0x80, 60, 0);
  h.Event(511, 0x80, 64, 0);
  h.Run(512);
  ASSERT_EQ(h.plugin.Notes.size(), 4u);
  const int blocks[] = {0, 1, 1, 511 / kBlock};
  const int numbers[] = {60, 64, 60, 64};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(h.plugin.Notes[i].Block, blocks[i]) << i;
    EXPECT_EQ(h.plugin.Notes[i].Number, numbers[i]) << i;
  }
}

TEST(Processing, LateEventsRunAfterTheLoop) {
  Host h;
  h.Event(5000, 0x90, 60, 100);  // far beyond the 64 frames of this call
  h.Run(64);
  ASSERT_EQ(h.plugin.Notes.size(), 1u);
  EXPECT_EQ(h.plugin.Notes[0].Block, h.plugin.Blocks);
}

TEST(Processing, EventsReachTheEngineInACallOfZeroFrames) {
  // Some hosts deliver events with an empty processing call; a dropped
  // note-off would leave its note sounding.
  Host h;
  h.Event(0, 0x90, 60, 100);
  h.Run(64);
  h.Event(0, 0x80, 60, 0);
  h.Run(0);
  ASSERT_EQ(h.plugin.Notes.size(), 2u);
  EXPECT_FALSE(h.plugin.Notes[1].On);
  EXPECT_TRUE(h.plugin.EventList.empty());
  h.Run(64);
  EXPECT_EQ(h.plugin.Notes.size(), 2u) << "the event ran once";
}

TEST(Processing, NoteOnWithZeroVelocityIsANoteOff) {
  Host h;
  h.Event(0, 0x99, 60, 0);  // channel 10
  h.Run(64);
  ASSERT_EQ(h.plugin.Notes.size(), 1u);
  EXPECT_FALSE(h.plugin.Notes[0].On);
}

TEST(Processing, FirstCallAppliesTheCurrentProgram) {
  Host h;
  EXPECT_EQ(h.plugin.Changes, 0);
  h.Run(64);
  EXPECT_EQ(h.plugin.Changes, TTestPlugin::Count);
  EXPECT_FALSE(h.plugin.ProgramsPending);
}

TEST(Processing, IdleCutOffAndResumeOnNote) {
  Host h;
  h.plugin.Level = 0.0f;
  for (int i = 0; i < 200; ++i) h.Run(512);  // about 2.3 s of silence
  const int before = h.plugin.Blocks;
  h.Run(512);
  EXPECT_EQ(h.plugin.Blocks, before) << "rendering should have stopped";
  h.Event(0, 0x90, 60, 100);
  h.Run(512);
  EXPECT_GT(h.plugin.Blocks, before);
}

TEST(Processing, SoundKeepsTheEngineRunning) {
  Host h;
  h.plugin.Level = 0.001f;
  for (int i = 0; i < 250; ++i) h.Run(512);
  EXPECT_EQ(h.plugin.Blocks, 250 * 512 / 44 + 2);
}

TEST(Processing, SuspendedOrUpdatingLeavesBuffersUntouched) {
  for (int which = 0; which < 2; ++which) {
    Host h;
    h.plugin.Level = 0.5f;
    h.Event(0, 0x90, 60, 100);
    if (which == 0) h.plugin.suspend();
    if (which == 1) h.plugin.BeginParamUpdate();
    h.Run(64);
    EXPECT_EQ(h.left[0], 7.0f) << which;
    EXPECT_EQ(h.plugin.Blocks, 0) << which;
    EXPECT_TRUE(h.plugin.EventList.empty()) << which;
  }
}

// The host plays its buffers whether or not the instrument wrote them: muted,
// the replacing call must leave silence there and the accumulating call add nothing.
TEST(Processing, MutedWritesSilenceAndAddsNothing) {
  for (bool replacing : {true, false}) {
    Host h;
    h.plugin.Level = 0.5f;
    h.Event(0, 0x90, 60, 100);
    h.plugin.setParameter(FrameworkParams::Mute, 1.0f);
    h.Run(64, replacing);
    for (size_t i = 0; i < h.left.size(); ++i) {
      ASSERT_EQ(h.left[i], replacing ? 0.0f : 7.0f) << replacing << " at " << i;
      ASSERT_EQ(h.right[i], replacing ? 0.0f : 7.0f) << replacing << " at " << i;
    }
    EXPECT_EQ(h.plugin.Blocks, 0) << replacing;
    EXPECT_TRUE(h.plugin.EventList.empty()) << replacing;
  }
}

TEST(Processing, MuteParameterSilencesAndBypassSilences) {
  Host h;
  h.plugin.Level = 0.5f;
  h.Run(64);
  h.plugin.setParameter(FrameworkParams::Bypass, 1.0f);
  h.Run(200);
  EXPECT_EQ(h.left[199], 0.0f);
  h.plugin.setParameter(FrameworkParams::Bypass, 0.0f);
  h.plugin.setParameter(FrameworkParams::Mute, 1.0f);
  const int blocks = h.plugin.Blocks;
  h.Run(64);
  EXPECT_EQ(h.left[0], 0.0f);
  EXPECT_EQ(h.right[63], 0.0f);
  EXPECT_EQ(h.plugin.Blocks, blocks) << "muted, nothing renders";
}

TEST(Processing, ImpossibleSampleRatesAreIgnored) {
  Host h;
  for (float rate : {0.0f, -48000.0f, 999.0f, std::numeric_limits<float>::quiet_NaN(), 1e12f})
    h.plugin.setSampleRate(rate);
  EXPECT_EQ(h.plugin.RateInfo->SampleRate, 44100);
  h.Run(64);
  EXPECT_EQ(h.plugin.Blocks, 3);
}

// Hosts may switch the plug-in off and on from their dispatcher thread while
// the audio thread processes; a thread-sanitizer build of this test sees any
// flag the two share without synchronisation.
TEST(Processing, SuspendAndResumeFromAnotherThreadWhileProcessing) {
  Host h;
  h.plugin.Level = 0.5f;
  std::atomic<bool> stop{false};
  std::thread dispatcher([&] {
    while (!stop) {
      h.plugin.dispatcher(effMainsChanged, 0, 0, nullptr, 0);
      h.plugin.dispatcher(effMainsChanged, 0, 1, nullptr, 0);
    }
  });
  std::vector<float> l(256), r(256);
  float* outs[2] = {l.data(), r.data()};
  for (int i = 0; i < 500; ++i) h.plugin.processReplacing(nullptr, outs, 256);
  stop = true;
  dispatcher.join();
  // The last switch was a resume: processing runs again.
  h.Run(256);
  EXPECT_EQ(h.left[255], 0.5f);
}
