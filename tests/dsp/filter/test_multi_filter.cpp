/*
 * Tests a filter that holds one inner filter picked by a numeric type and replaces it when
 * SetFilterType gets a new value. Several tests feed the same noise to it and to a directly built
 * filter of the expected type and demand equal samples, which shows whether signal state was kept,
 * cleared or rebuilt. Such a comparison needs equal rate, settings and noise position on both
 * sides. The rest cover the mapping from value to index, block and per-sample processing, the
 * optional lock around a type change, and heap use while rendering.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "dsp/filter/ButterworthFilters.h"
#include "dsp/filter/DSPMultiFilter.h"
#include "dsp/filter/FilterTypes.h"
#include "dsp/filter/RBJFilters.h"
#include "dsp/filter/StateVariableFilter.h"
#include "support/CountingAllocator.h"

namespace {

// Positions in the filter list. The dynamic_casts below tie 0 to TButterworthFilter1LP, 13 to
// TStateVariableFilter1LP and 20 to TRBJFilterLP, so reordering the list breaks these tests.
constexpr int kLp = 0;
constexpr int kSvfLp = 13;
constexpr int kRbjLp = 20;

// Runs `chunks` chunks of the shared noise table through a filter, returns the output.
std::vector<float> RunNoise(TDSPControl& c, int chunks, int offset = 0) {
  const int n = c.RateInfo->ChunkSize;
  std::vector<float> out;
  std::vector<float> chunk(n);
  for (int k = 0; k < chunks; ++k) {
    // Wraps at the table's end. With a chunk size of 32 and offset 777, chunk 2 starts at entry
    // 841 modulo the table length.
    for (int i = 0; i < n; ++i) chunk[i] = ConstantBuffers::Noise[(offset + k * n + i) % ConstantBuffers::Length];
    // Input and output share the buffer. The control keeps its state between calls, so a second
    // RunNoise on it continues from the first.
    c.ProcessChunk(chunk.data());
    out.insert(out.end(), chunk.begin(), chunk.end());
  }
  return out;
}

}  // namespace

TEST(MultiFilter, CreatedHoldingFirstType) {
  TDSPMultiFilter m;
  ASSERT_NE(m.Filter, nullptr);
  EXPECT_NE(dynamic_cast<TButterworthFilter1LP*>(m.Filter.get()), nullptr);
  EXPECT_EQ(m.FilterIndex, kLp);
  EXPECT_EQ(m.FilterValue, 0.0f);
  EXPECT_TRUE(m.Active);
  EXPECT_FALSE(m.UseBuffers);
}

TEST(MultiFilter, TypeChangeKeepsParametersAndStartsFromZeroState) {
  TSampleRateInfo rate(48000, 48);
  TDSPMultiFilter m;
  m.SetRateInfo(rate);
  m.SetFilterType(kSvfLp);
  ASSERT_NE(dynamic_cast<TStateVariableFilter1LP*>(m.Filter.get()), nullptr);
  m.Filter->SetCutoff(3000);
  m.Filter->SetResonance(0.6f);
  m.Filter->SetBandwidth(0.3f);
  RunNoise(m, 20);  // leaves signal state in the SVF

  // The settings above were made on the inner filter, which is replaced here, so the swap has to
  // carry them across.
  m.SetFilterType(kRbjLp);
  ASSERT_NE(dynamic_cast<TRBJFilterLP*>(m.Filter.get()), nullptr);
  EXPECT_EQ(m.Filter->Cutoff, 3000.0f);
  EXPECT_EQ(m.Filter->Resonance, 0.6f);
  EXPECT_EQ(m.Filter->Bandwidth, 0.3f);
  // Compares addresses: the filter refers to the caller's rate object, which must therefore
  // outlive it.
  EXPECT_EQ(m.Filter->RateInfo, &rate);

  // A fresh RBJ low-pass with the same settings produces the same samples.
  TRBJFilterLP fresh;
  fresh.SetRateInfo(rate);
  fresh.SetCutoff(3000);
  fresh.SetResonance(0.6f);
  fresh.SetBandwidth(0.3f);
  // State left from the 20 chunks would change the first samples here, so exact equality proves a
  // zero start.
  EXPECT_EQ(RunNoise(m, 5, 777), RunNoise(fresh, 5, 777));
}

TEST(MultiFilter, ValueClampedAndRounded) {
  struct Case {
    float value;
    int index;
    float stored;
  };
  // The value is clamped to 0..50 before it is stored, but not rounded: 2.6 is kept while the
  // index becomes 3. Halves go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4.
  const Case cases[] = {{-3, 0, 0}, {77, 50, 50}, {2.6f, 3, 2.6f}, {2.5f, 2, 2.5f}, {3.5f, 4, 3.5f}, {37, 37, 37}};
  for (const Case& c : cases) {
    TDSPMultiFilter m;
    m.SetFilterType(c.value);
    EXPECT_EQ(m.FilterIndex, c.index) << c.value;
    EXPECT_EQ(m.FilterValue, c.stored) << c.value;
  }
}

TEST(MultiFilter, IndexPastTheListPlaysFirstTypeWithoutName) {
  for (int index : {38, 40, 50}) {
    TDSPMultiFilter m;
    // Leaves index 0 first, so the Butterworth low-pass found below is not merely the one from
    // construction.
    m.SetFilterType(5);
    m.SetFilterType(static_cast<float>(index));
    EXPECT_EQ(m.FilterIndex, index);
    EXPECT_NE(dynamic_cast<TButterworthFilter1LP*>(m.Filter.get()), nullptr) << index;
    EXPECT_STREQ(FilterTypeName(m.FilterIndex), "") << index;
  }
}

TEST(MultiFilter, SameValueKeepsFilterAndState) {
  TDSPMultiFilter m;
  m.SetFilterType(kRbjLp);
  TRBJFilterLP ref;
  ref.SetRateInfo(*m.RateInfo);
  RunNoise(m, 3);
  RunNoise(ref, 3);
  TDSPFilter* held = m.Filter.get();
  m.SetFilterType(kRbjLp);
  EXPECT_EQ(m.Filter.get(), held);
  // Both filters have run three chunks, so they agree only if the repeated call left the state
  // alone as well as the pointer.
  EXPECT_EQ(RunNoise(m, 2, 500), RunNoise(ref, 2, 500));
}

TEST(MultiFilter, RepeatedValueBeyondTheRangeDoesNotRebuild) {
  TDSPMultiFilter m;
  m.SetFilterType(200);
  TDSPFilter* held = m.Filter.get();
  // The stored value is 50 by now. Comparing the raw 200 with it would rebuild on every call, so
  // the comparison has to use the clamped value.
  m.SetFilterType(200);
  m.SetFilterType(50);
  EXPECT_EQ(m.Filter.get(), held);
  EXPECT_EQ(m.FilterValue, 50.0f);
}

TEST(MultiFilter, RateInfoReachesHeldAndRebuiltFilters) {
  TSampleRateInfo rate(96000, 96);
  TDSPMultiFilter m;
  m.SetRateInfo(rate);
  EXPECT_EQ(m.Filter->RateInfo->SampleRate, 96000);
  EXPECT_FLOAT_EQ(m.Filter->QuarterRate, 96000 * 0.24f);
  m.SetFilterType(kRbjLp);
  EXPECT_EQ(m.Filter->RateInfo, &rate);
  EXPECT_FLOAT_EQ(m.Filter->TwoOverRate, 2.0f / 96000);
}

TEST(MultiFilter, RecalculateClearsHeldFilterState) {
  TDSPMultiFilter m;
  m.SetFilterType(kRbjLp);
  RunNoise(m, 4);
  m.Recalculate();
  TRBJFilterLP fresh;
  fresh.SetRateInfo(*m.RateInfo);
  EXPECT_EQ(RunNoise(m, 2, 99), RunNoise(fresh, 2, 99));
}

TEST(MultiFilter, ProcessBlockOnlyWhileActive) {
  TSampleRateInfo rate(44100, 44);
  TDSPMultiFilter m;
  m.SetUseBuffers(true);
  m.SetRateInfo(rate);
  ASSERT_NE(m.InputBuffer, nullptr);
  ASSERT_TRUE(m.Filter->UseBuffers);
  m.SetFilterType(kRbjLp);
  for (int i = 0; i < rate.BlockSize; ++i) {
    m.InputBuffer[i] = ConstantBuffers::Noise[i];
    // A marker value: an inactive ProcessBlock must leave the output untouched, not even write
    // zeros.
    m.OutputBuffer[i] = 5.0f;
  }
  m.Active = false;
  m.ProcessBlock();
  for (int i = 0; i < rate.BlockSize; ++i) ASSERT_EQ(m.OutputBuffer[i], 5.0f) << i;

  m.Active = true;
  m.ProcessBlock();
  // Starts from zero state and runs sample by sample. A match also shows that the inactive call
  // did not advance the held filter.
  TRBJFilterLP ref;
  ref.SetRateInfo(rate);
  for (int i = 0; i < rate.BlockSize; ++i) {
    ref.Input = ConstantBuffers::Noise[i];
    ref.Process();
    ASSERT_EQ(m.OutputBuffer[i], ref.Output) << i;
  }
}

TEST(MultiFilter, ProcessForwardsOneSample) {
  TDSPMultiFilter m;
  m.SetFilterType(kRbjLp);
  // Neither filter is given a rate, so the comparison relies on both starting with the same
  // default.
  TRBJFilterLP ref;
  for (int i = 0; i < 50; ++i) {
    m.Input = ref.Input = ConstantBuffers::Noise[i];
    m.Process();
    ref.Process();
    ASSERT_EQ(m.Output, ref.Output) << i;
  }
}

TEST(MultiFilterLock, TypeChangeWaitsForInjectedLock) {
  std::recursive_mutex lock;
  TDSPMultiFilter m;
  m.SetTypeLock(&lock);
  EXPECT_EQ(m.GetTypeLock(), &lock);

  std::atomic<bool> done{false};
  // Taken before the thread starts, so the type change cannot get in first.
  std::unique_lock<std::recursive_mutex> held(lock);
  std::thread other([&] {
    m.SetFilterType(kRbjLp);
    done = true;
  });
  // Gives the other thread time to reach the lock. If the lock is honoured, the check below holds
  // however the threads are scheduled.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(done) << "the type changed while the lock was held elsewhere";
  // Must come before join, which would otherwise wait forever for a thread blocked on this lock.
  held.unlock();
  other.join();
  EXPECT_TRUE(done);
  EXPECT_EQ(m.FilterIndex, kRbjLp);
}

TEST(MultiFilterLock, ReentrantFromTheHoldingThread) {
  std::recursive_mutex lock;
  TDSPMultiFilter m;
  m.SetTypeLock(&lock);
  std::lock_guard<std::recursive_mutex> held(lock);
  // This thread already owns the mutex, and SetFilterType locks it again; that works only because
  // the mutex is recursive.
  m.SetFilterType(kSvfLp);
  EXPECT_EQ(m.FilterIndex, kSvfLp);
}

TEST(MultiFilterLock, DefaultLockGivenToNewFilters) {
  std::recursive_mutex lock;
  TDSPMultiFilter before;
  TDSPMultiFilter::SetDefaultTypeLock(&lock);
  TDSPMultiFilter after;
  // Cleared so that filters built later do not pick up a pointer to this local mutex. The filter
  // built above keeps its own.
  TDSPMultiFilter::SetDefaultTypeLock(nullptr);
  EXPECT_EQ(before.GetTypeLock(), nullptr);
  EXPECT_EQ(after.GetTypeLock(), &lock);
}

// Hosts send a filter type on the audio thread: a change to any stored value,
// those past the list included, made between chunks of a left and a right
// filter that keep rendering, must neither allocate nor free.
TEST(MultiFilterRealTime, EveryTypeChangeWhileRenderingLeavesTheHeapAlone) {
  // Runs up through the list and back down, so each step between neighbours is taken in both
  // directions. The leading 0 repeats the type held from construction.
  std::vector<float> order;
  for (int t = 0; t <= FilterTypes::MaxIndex; ++t) order.push_back(static_cast<float>(t));
  for (int t = FilterTypes::MaxIndex - 1; t >= 0; --t) order.push_back(static_cast<float>(t));
  // Far jumps, between designs of every size, and a value between two types.
  for (float t : {37.0f, 0.0f, 35.0f, 6.0f, 50.0f, 19.0f, 12.4f}) order.push_back(t);
  for (int rateHz : {44100, 192000}) {
    SCOPED_TRACE(rateHz);
    TSampleRateInfo rate(rateHz, rateHz / 1000);
    std::recursive_mutex lock;
    TDSPMultiFilter left, right;
    for (TDSPMultiFilter* m : {&left, &right}) {
      m->SetTypeLock(&lock);
      m->SetRateInfo(rate);
      m->Filter->SetCutoff(2500);
      m->Filter->SetResonance(0.7f);
      m->Filter->SetBandwidth(0.4f);
    }
    std::vector<float> l(rate.ChunkSize), r(rate.ChunkSize);
    int offset = 0;
    auto render = [&] {
      // The offset lives outside the lambda, so successive renders read on through the noise.
      for (int i = 0; i < rate.ChunkSize; ++i, ++offset) {
        l[i] = ConstantBuffers::Noise[offset % ConstantBuffers::Length];
        r[i] = -l[i];
      }
      // Covers three entry points: the pair call, a single chunk, which filters the left output a
      // second time, and a single sample.
      TDSPMultiFilter::ProcessChunkPair(left, right, l.data(), r.data());
      left.ProcessChunk(l.data());
      right.Process();
    };
    // One pass before counting keeps any first-use work out of the figures.
    render();
    for (float type : order) {
      const int allocations = TestSupport::AllocationsDuring([&] {
        // The sides change one after the other, so the pair call also renders with two different
        // types held.
        left.SetFilterType(type);
        render();
        right.SetFilterType(type);
        render();
      });
      const int frees = TestSupport::CountedFrees();
      EXPECT_EQ(allocations, 0) << "type " << type;
      EXPECT_EQ(frees, 0) << "type " << type;
      // Truncating after adding 0.5 turns 12.4 into 12. It disagrees with SetFilterType on a half
      // such as 2.5 (3 against 2), so keep halves out of the list.
      EXPECT_EQ(left.FilterIndex, static_cast<int>(type + 0.5f));
      EXPECT_EQ(left.Filter->RateInfo->SampleRate, rateHz);
    }
  }
}
