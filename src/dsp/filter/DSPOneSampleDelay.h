// Delays a signal by one sample and drives a list of per-sample steps, so the
// components of a feedback loop can advance one sample at a time.
#pragma once

#include <cstdint>
#include <vector>

#include "dsp/DSPControl.h"

// A code address paired with the object it runs on.
using TRTProcsList = TDSPControl::Bound;

class TDSPOneSampleDelay : public TDSPControl {
 public:
  static constexpr int CachedCount = 5;

  TDSPOneSampleDelay();

  // The steps run for every sample, in list order. Fill it, then call SetProcedures.
  std::vector<TRTProcsList> Procedures;
  // Uses the first `count` entries (at most Procedures.size()) and picks the dispatcher.
  void SetProcedures(int count);

  // The scheduler: for every sample index of the block, runs the list.
  void ProcessSourceBlock() override;
  // Emits the value noted at the previous sample, then notes this sample's source.
  void ProcessSourceSample() override;
  // The same step with the tiny-noise table added, for nodes inside a loop.
  void ProcessSourceSampleTinyNoise();
  // Block delay without the scheduler: the block shifted by one sample.
  void ProcessPlainBlock();
  // One sample through Input and Output; the first emits the initial Output.
  void Process() override;
  void Reset() override;
  void SetRateInfo(TSampleRateInfo& info) override;

  int ProcedureCount() const { return Count; }
  int LastBlockLength() const { return LastLength; }
  // Entries run per inner step of the chosen dispatcher (4, 3, 2 or 1).
  int StepWidth() const { return Width; }

 private:
  // Runs the list for every sample, N entries per inner step.
  template <int N>
  static void Dispatch(TDSPControl* self);

  const float* Next;
  int Count = 0;
  int Width = 1;
  TRTProcsList Cached[CachedCount] = {};
  int LastLength = -1;
  float Pending = 0;
  bool HasPending = false;
};
