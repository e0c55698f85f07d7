/*
 * Tests a one-sample delay that also schedules other processing: ProcessSourceBlock walks the
 * block and, for each sample, runs the entries of Procedures in list order, with the position in
 * the shared CurrentSampleIndex. The delay's own step is an ordinary entry, so a later step can
 * write what the delay reads one sample on, which makes feedback possible. Procedures has to be
 * filled before SetProcedures, which limits its count to the list. Plain block and single-value
 * processing are checked without the scheduler.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dsp/filter/DSPOneSampleDelay.h"

namespace {

// A delay with output buffers at a block of `block` samples.
struct DelayAt {
  // Declared before the delay that is set up with it, so it is built first and destroyed last.
  TSampleRateInfo rate;
  TDSPOneSampleDelay delay;
  explicit DelayAt(int block) : rate(44100, block) {
    delay.SetUseBuffers(true);
    delay.SetRateInfo(rate);
  }
};

// Appends its id and the sample index to a shared log when run.
struct LoggingStep : TDSPControl {
  std::string* Log = nullptr;
  char Id = '?';
  // Writes the index as one digit, so the log stays readable only for blocks of up to ten samples.
  void ProcessSourceSample() override {
    *Log += Id;
    *Log += static_cast<char>('0' + CurrentSampleIndex);
  }
};

}  // namespace

TEST(OneSampleDelay, SchedulerEmitsThePreviousSample) {
  DelayAt d(3);
  const float source[3] = {1, 2, 3};
  d.delay.Sources[0] = source;
  d.delay.Output = 7;  // the initial value the graph node sets
  d.delay.Procedures = {d.delay.SourceSampleProc};
  d.delay.SetProcedures(1);
  // -1 marks that no block has run yet; the first sample then comes from Output, so 1, 2, 3 turns
  // into 7, 1, 2.
  EXPECT_EQ(d.delay.LastBlockLength(), -1);
  d.delay.ProcessSourceBlock();
  EXPECT_EQ(d.delay.OutputBuffer[0], 7);
  EXPECT_EQ(d.delay.OutputBuffer[1], 1);
  EXPECT_EQ(d.delay.OutputBuffer[2], 2);
  EXPECT_EQ(d.delay.LastBlockLength(), 3);

  // The next block starts with the last sample of this one.
  d.delay.ProcessSourceBlock();
  EXPECT_EQ(d.delay.OutputBuffer[0], 3);
}

TEST(OneSampleDelay, BreaksAFeedbackLoop) {
  // y[n] = x[n] + 0.5 y[n-1]: the gain step writes the buffer the delay reads next sample.
  constexpr int N = 8;
  DelayAt d(N);
  std::vector<float> loop(N, 0.0f);
  const float x[N] = {1, 0, 0, 2, 0, 0, 0, 0};
  struct Gain : TDSPControl {
    const float* In;
    const float* Delayed;
    float* Out;
    void ProcessSourceSample() override {
      const int i = CurrentSampleIndex;
      Out[i] = In[i] + 0.5f * Delayed[i];
    }
  } gain;
  gain.In = x;
  gain.Delayed = d.delay.OutputBuffer;
  gain.Out = loop.data();
  d.delay.Sources[0] = loop.data();
  // The delay must run first: at sample i it puts loop[i - 1] into the slot the gain step then
  // reads. Swapped, the gain would read that slot before it is written.
  d.delay.Procedures = {d.delay.SourceSampleProc, gain.SourceSampleProc};
  d.delay.SetProcedures(2);
  d.delay.ProcessSourceBlock();
  float y = 0;
  for (int n = 0; n < N; ++n) {
    // The same recursion in plain form gives 1, 0.5, 0.25, 2.125 and so on. Halving is exact in
    // float here, so equality can be demanded.
    y = x[n] + 0.5f * y;
    EXPECT_EQ(loop[n], y) << n;
  }
}

TEST(OneSampleDelay, DispatcherWidthAndListOrder) {
  struct Case {
    int count, width;
  };
  // The width is the largest of 4, 3 and 2 that divides the count, otherwise 1; an empty list also
  // gives 1.
  const Case cases[] = {{8, 4}, {4, 4}, {6, 3}, {9, 3}, {10, 2}, {5, 1}, {1, 1}, {0, 1}};
  for (const Case& c : cases) {
    DelayAt d(2);
    std::string log;
    // Sized once, so the steps do not move after their procedures enter the list.
    std::vector<LoggingStep> steps(c.count);
    d.delay.Procedures.clear();
    for (int k = 0; k < c.count; ++k) {
      steps[k].Log = &log;
      steps[k].Id = static_cast<char>('a' + k);
      d.delay.Procedures.push_back(steps[k].SourceSampleProc);
    }
    d.delay.SetProcedures(c.count);
    EXPECT_EQ(d.delay.StepWidth(), c.width) << c.count;
    d.delay.ProcessSourceBlock();
    // Samples form the outer loop whatever the width: four steps must log a0b0c0d0a1b1c1d1.
    std::string want;
    for (int i = 0; i < 2; ++i)
      for (int k = 0; k < c.count; ++k) {
        want += static_cast<char>('a' + k);
        want += static_cast<char>('0' + i);
      }
    EXPECT_EQ(log, want) << c.count;
  }
}

TEST(OneSampleDelay, CountLimitedToTheList) {
  DelayAt d(2);
  d.delay.Procedures = {d.delay.SourceSampleProc};
  d.delay.SetProcedures(4);
  EXPECT_EQ(d.delay.ProcedureCount(), 1);
  d.delay.SetProcedures(-2);
  EXPECT_EQ(d.delay.ProcedureCount(), 0);
}

TEST(OneSampleDelay, RateChangeRestartsFromOwnOutput) {
  DelayAt d(3);
  const float source[3] = {1, 2, 3};
  d.delay.Sources[0] = source;
  d.delay.Procedures = {d.delay.SourceSampleProc};
  d.delay.SetProcedures(1);
  d.delay.ProcessSourceBlock();
  d.delay.Output = -4;
  // Even an unchanged rate forgets the last block, so the next one starts from Output, -4, and not
  // from the 3 that ended the source.
  d.delay.SetRateInfo(d.rate);
  EXPECT_EQ(d.delay.LastBlockLength(), -1);
  d.delay.ProcessSourceBlock();
  EXPECT_EQ(d.delay.OutputBuffer[0], -4);
  EXPECT_EQ(d.delay.OutputBuffer[1], 1);
}

TEST(OneSampleDelay, TinyNoiseVariantAddsTheTable) {
  DelayAt d(3);
  const float source[3] = {1, 2, 3};
  d.delay.Sources[0] = source;
  for (int i = 0; i < 3; ++i) {
    // No scheduler runs here, so the test sets the shared index itself.
    CurrentSampleIndex = static_cast<int16_t>(i);
    d.delay.ProcessSourceSampleTinyNoise();
  }
  EXPECT_EQ(d.delay.OutputBuffer[1], 1 + ConstantBuffers::TinyNoise[1]);
  EXPECT_EQ(d.delay.OutputBuffer[2], 2 + ConstantBuffers::TinyNoise[2]);
  // With a zero entry, a variant that adds nothing would pass the checks above.
  EXPECT_NE(ConstantBuffers::TinyNoise[1], 0.0f);
}

TEST(OneSampleDelay, PlainBlockAndSampleDelay) {
  DelayAt d(3);
  const float source[3] = {1, 2, 3};
  d.delay.Sources[0] = source;
  d.delay.Output = 9;
  d.delay.ProcessPlainBlock();
  EXPECT_EQ(d.delay.OutputBuffer[0], 9);
  EXPECT_EQ(d.delay.OutputBuffer[1], 1);
  EXPECT_EQ(d.delay.OutputBuffer[2], 2);
  // The last source sample is held here for the next block.
  EXPECT_EQ(d.delay.Output, 3);

  TDSPOneSampleDelay s;
  s.Output = 5;
  std::vector<float> out;
  for (float v : {1.0f, 2.0f, 3.0f}) {
    // Swaps the argument with the held value: 1 goes in and 5 comes out, then 2 goes in and 1
    // comes out.
    s.ProcessValue(v);
    out.push_back(v);
  }
  EXPECT_EQ(out, (std::vector<float>{5, 1, 2}));
  s.Reset();
  float v = 8;
  s.ProcessValue(v);
  EXPECT_EQ(v, 0.0f) << "after Reset the delay starts from 0";
}
