// Single-signal processing unit: one input, one output, sixteen input sources.
#pragma once

#include "dsp/DSPBaseControl.h"

class TDSPControl : public TDSPBaseControl {
 public:
  static constexpr int SourceCount = 16;

  TDSPControl();

  void RateChanged() override;
  void ReleaseResources() override;

  virtual void Idle() {}
  virtual void SetOutput(float& value) { Output = value; }
  virtual void ProcessBlock();
  virtual void ProcessInputSlot(int& index);
  // Computes Output from Input for one sample and advances the state by one sample.
  virtual void Process() { Output = 0; }
  virtual void ProcessValue(float& x);
  virtual void Reset();
  virtual void Recalculate() {}
  virtual void SetInput(float value) { Input = value; }
  virtual void LoadInputBlock(const float* source);
  virtual void SetInputConstant(float value);
  virtual void WriteInput(float& value, int& index);
  virtual void FillBlock(float* dest, float value);
  virtual void ProcessSourceBlock();
  virtual void ProcessSourceSample();
  // One engine chunk (1 ms, ChunkSize samples) processed in place.
  virtual void ProcessChunk(float* values);
  virtual void ProcessStereoChunk(float* /*left*/, float* /*right*/) {}

  // Bound per-sample and per-block steps for schedulers that bypass virtual dispatch.
  using BoundProc = void (*)(TDSPControl*);
  struct Bound {
    BoundProc Code;
    TDSPControl* Object;
    void operator()() const { Code(Object); }
  };
  Bound SourceBlockProc;
  Bound SourceSampleProc;

  uint8_t Mode = 0;
  float Input = 0;
  float Output = 0;
  const float* Sources[SourceCount];
};
