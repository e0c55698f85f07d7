/*
 * Checks the figures derived from a sample rate and block size, and how a control takes such a
 * record over. A control can point at a shared record, copy it into one it owns, or take only the
 * sample rate. SetRateInfo is also the step that allocates the block buffers, so buffers must be
 * switched on before it. The last tests cover the output of a fresh control, the reading of an
 * input slot and the constant tables.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "dsp/DSPControl.h"

TEST(SampleRateInfo, DerivedFieldsAt48k) {
  TDSPControl c;
  c.CreateOwnRateInfo();
  // A block size of -1 here ends up as one millisecond, 48 samples, whereas the record's
  // constructor turns negative sizes into 1.
  c.SetSampleRate(48000, -1);
  const TSampleRateInfo& r = *c.RateInfo;
  EXPECT_EQ(r.BlockSize, 48);
  EXPECT_EQ(r.SamplesPerMs, 48);
  EXPECT_EQ(r.ChunkSize, 48);
  EXPECT_EQ(r.Nyquist, 24000);
  EXPECT_FLOAT_EQ(r.InvSampleRate, 1.0f / 48000);
  EXPECT_NEAR(r.RateRatio, 1.088435f, 1e-6);
  // 48 samples are six groups of eight with none left over; the field holds one less than the
  // number of groups.
  EXPECT_EQ(r.ChunkOctets, 5);
  EXPECT_EQ(r.ChunkRemainder, 0);
  EXPECT_EQ(r.PaddedBlockBytes, (48 + 16) * 4);
  EXPECT_EQ(r.ChunksPerBlock, 1);
}

TEST(SampleRateInfo, BlockSizeBelowOneStoredAsOne) {
  for (int bs : {0, -5}) {
    TSampleRateInfo r(44100, bs);
    EXPECT_EQ(r.BlockSize, 1) << bs;
    EXPECT_EQ(r.LastIndex, 0) << bs;
  }
}

TEST(SampleRateInfo, RateBelow1000GivesEmptyChunk) {
  TSampleRateInfo r(800, 10);
  // 800 / 1000 is 0 in whole numbers, so the last index is -1 and a loop up to it never runs.
  EXPECT_EQ(r.SamplesPerMs, 0);
  EXPECT_EQ(r.ChunkLastIndex, -1);

  // A counting component shows ProcessChunk doing nothing.
  struct Counter : TDSPControl {
    int calls = 0;
    void Process() override {
      ++calls;
      Output = 7;
    }
  } c;
  c.SetRateInfo(r);
  float chunk[4] = {1, 2, 3, 4};
  c.ProcessChunk(chunk);
  EXPECT_EQ(c.calls, 0);
  EXPECT_EQ(chunk[0], 1);
}

TEST(SetRateInfo, SharedOwnedAndUnsharedRecords) {
  TSampleRateInfo shared(96000, 96);

  TDSPControl sharing;  // TDSPControl shares by default
  sharing.SetRateInfo(shared);
  EXPECT_EQ(sharing.RateInfo, &shared);

  TDSPControl owning;
  owning.CreateOwnRateInfo();
  owning.SetRateInfo(shared);
  // An owning control copies the contents and keeps its own record, so later changes to the shared
  // one do not reach it.
  EXPECT_NE(owning.RateInfo, &shared);
  EXPECT_EQ(owning.RateInfo->BlockSize, 96);

  // Neither shared nor owned: only the sample rate is taken over.
  TSampleRateInfo mine(44100, 44);
  TDSPControl plain;
  plain.SharesRateInfo = false;
  plain.RateInfo = &mine;
  plain.SetRateInfo(shared);
  EXPECT_EQ(mine.SampleRate, 96000);
  EXPECT_EQ(mine.BlockSize, 44);
  // The derived fields are not recomputed: 96000 Hz would give 96 samples per millisecond, but the
  // old 44 stays.
  EXPECT_EQ(mine.SamplesPerMs, 44);
}

TEST(SetRateInfo, ReservedResetAndBuffersReallocated) {
  TDSPControl c;
  c.SetUseBuffers(true);
  c.Reserved = 5;
  TSampleRateInfo r(48000, 48);
  c.SetRateInfo(r);
  EXPECT_EQ(c.Reserved, -1);
  ASSERT_NE(c.InputBuffer, nullptr);
  ASSERT_NE(c.OutputBuffer, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(c.InputBuffer) % 16, 0u);
  for (int i = 0; i < r.PaddedBlock; ++i) ASSERT_EQ(c.InputBuffer[i], 0.0f);
  // The ones also leave the buffer dirty, so the zeros checked after the next SetRateInfo cannot
  // be left over from the first allocation.
  c.FillBlock(c.InputBuffer, 1.0f);  // writes the whole padded block without overrun
  TSampleRateInfo bigger(96000, 96);
  c.SetRateInfo(bigger);
  for (int i = 0; i < bigger.PaddedBlock; ++i) ASSERT_EQ(c.InputBuffer[i], 0.0f);
}

TEST(Control, FreshValueAndInputSlot) {
  TDSPControl c;
  float x = 3.5f;
  c.ProcessValue(x);
  EXPECT_EQ(x, 0.0f);

  c.SetUseBuffers(true);
  TSampleRateInfo r(44100, 44);
  c.SetRateInfo(r);
  c.InputBuffer[3] = 0.25f;
  int slot = 3;
  c.ProcessInputSlot(slot);
  // Reading a slot moves its value to Input and clears the slot, so the same input is not used
  // twice.
  EXPECT_EQ(c.InputBuffer[3], 0.0f);
  EXPECT_EQ(c.Input, 0.25f);
}

TEST(ConstantBuffers, ValuesAndTinyNoise) {
  EXPECT_EQ(ConstantBuffers::Zeros[19999], 0.0f);
  EXPECT_EQ(ConstantBuffers::SixtyFours[100], 64.0f);
  EXPECT_EQ(ConstantBuffers::FortyEights[0], 48.0f);
  double sum = 0;
  for (int i = 0; i < ConstantBuffers::Length; ++i) {
    const float n = ConstantBuffers::Noise[i];
    ASSERT_GE(n, -1.0f);
    ASSERT_LT(n, 1.0f);
    const float t = ConstantBuffers::TinyNoise[i];
    // The tiny noise keeps the sign of the noise, and its magnitude stays between 0.5e-20 and
    // 1e-20, so it is never zero. The 0.1 % margins absorb float rounding.
    ASSERT_EQ(std::signbit(t), std::signbit(n)) << i;
    ASSERT_GE(std::fabs(t), 0.5e-20f * 0.999f);
    ASSERT_LE(std::fabs(t), 1e-20f * 1.001f);
    sum += n;
  }
  EXPECT_NEAR(sum / ConstantBuffers::Length, 0.0, 0.02);
}
