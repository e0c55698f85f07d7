/*
 * Runs a list of bound steps once per sample and delays a signal by one sample, either as a step
 * of that list, over a whole block or one call at a time. The sample steps carry the delay in the
 * pointer Next, the block form in Output, and Process in Pending.
 */
#include "dsp/filter/DSPOneSampleDelay.h"

TDSPOneSampleDelay::TDSPOneSampleDelay() : Next(&Output) { SetProcedures(0); }

// A multiple of 4 wins over 3, and 3 over 2: 12 entries run by fours, 6 by threes, 5 one by one.
void TDSPOneSampleDelay::SetProcedures(int count) {
  if (count < 0) count = 0;
  if (count > static_cast<int>(Procedures.size())) count = static_cast<int>(Procedures.size());
  Count = count;
  for (int k = 0; k < CachedCount; ++k) Cached[k] = k < count ? Procedures[k] : TRTProcsList{};
  // Unrolling only saves loop overhead; the call order stays the list order.
  if (count > 0 && count % 4 == 0) {
    Width = 4;
    SourceBlockProc.Code = &Dispatch<4>;
  } else if (count > 0 && count % 3 == 0) {
    Width = 3;
    SourceBlockProc.Code = &Dispatch<3>;
  } else if (count > 0 && count % 2 == 0) {
    Width = 2;
    SourceBlockProc.Code = &Dispatch<2>;
  } else {
    Width = 1;
    SourceBlockProc.Code = &Dispatch<1>;
  }
  SourceBlockProc.Object = this;
}

template <int N>
void TDSPOneSampleDelay::Dispatch(TDSPControl* self) {
  auto* d = static_cast<TDSPOneSampleDelay*>(self);
  // Count is not checked against the list again here, so call SetProcedures after shrinking
  // Procedures.
  const TRTProcsList* list = d->Procedures.data();
  const int count = d->Count;
  const int block = d->RateInfo->BlockSize;
  for (int i = 0; i < block; ++i) {
    // Set before the list runs, because the sample steps take their buffer position from it.
    CurrentSampleIndex = static_cast<int16_t>(i);
    for (int k = 0; k < count; k += N) {
      list[k]();
      if constexpr (N > 1) list[k + 1]();
      if constexpr (N > 2) list[k + 2]();
      if constexpr (N > 3) list[k + 3]();
    }
  }
  d->LastLength = block;
}

void TDSPOneSampleDelay::ProcessSourceBlock() { SourceBlockProc(); }

// Next outlives the block: sample 0 reads the source's last sample of the block before, so this
// step must run before that element is rewritten.
void TDSPOneSampleDelay::ProcessSourceSample() {
  const int i = CurrentSampleIndex;
  OutputBuffer[i] = *Next;
  // Read only at the next sample, so a later step of this pass may still write it.
  Next = &Sources[0][i];
}

void TDSPOneSampleDelay::ProcessSourceSampleTinyNoise() {
  const int i = CurrentSampleIndex;
  OutputBuffer[i] = *Next + ConstantBuffers::TinyNoise[i];
  Next = &Sources[0][i];
}

// With Output 0, a source of 1, 2, 3 gives 0, 1, 2 and leaves 3 for the next block.
void TDSPOneSampleDelay::ProcessPlainBlock() {
  const float* src = Sources[0];
  for (int i = 0; i <= RateInfo->LastIndex; ++i) {
    OutputBuffer[i] = Output;
    Output = src[i];
  }
}

void TDSPOneSampleDelay::Process() {
  const float emit = HasPending ? Pending : Output;
  Pending = Input;
  HasPending = true;
  Output = emit;
}

void TDSPOneSampleDelay::Reset() {
  TDSPControl::Reset();
  Pending = 0;
  HasPending = false;
  Next = &Output;
}

void TDSPOneSampleDelay::SetRateInfo(TSampleRateInfo& info) {
  TDSPControl::SetRateInfo(info);
  LastLength = -1;
  // Drops the pointer into a source buffer, so the next sample step reads Output instead.
  Next = &Output;
}
