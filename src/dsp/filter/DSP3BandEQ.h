// One biquad with independent gains below, around and above a centre frequency.
#pragma once

#include "dsp/DSPControl.h"

class TDSP3BandEQ : public TDSPControl {
 public:
  static constexpr float CenterMin = 1.0f;
  static constexpr float CenterMax = 32767.0f;
  // Gains are in units where 6 doubles the amplitude.
  static constexpr float GainLimit = 15.0f;
  static constexpr float QMin = 0.01f;
  static constexpr float QMax = 0.99f;

  TDSP3BandEQ();

  // Each setter clamps, stores and recomputes, even for an unchanged value.
  void SetCenter(float f);
  void SetHighGain(float g);
  void SetLowGain(float g);
  void SetMidGain(float g);
  void SetQ(float q);

  void Process() override;
  void ProcessChunk(float* values) override;
  // The chunks of two equalisers (a stereo pair) in one pass; each ends as
  // its own ProcessChunk leaves it.
  static void ProcessChunkPair(TDSP3BandEQ& a, TDSP3BandEQ& b, float* x, float* y);
  void Reset() override;
  void Recalculate() override;
  void SetRateInfo(TSampleRateInfo& info) override;

  float a1 = 0, a2 = 0, b0 = 1, b1 = 0, b2 = 0;
  float x0 = 0, x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  float HighGain = 1.0f;
  float LowGain = 3.0f;
  float MidGain = 2.0f;
  float Center = 1000.0f;
  float Q = 0.01f;

 private:
  static void RunPairSideBySide(TDSP3BandEQ& a, TDSP3BandEQ& b, float* x, float* y, int count);
  static void RunPairInLanes(TDSP3BandEQ& a, TDSP3BandEQ& b, float* x, float* y, int count);
  float Step(float x);
  // Stores the state a chunk ends with, as the per-sample path leaves it.
  void Finish(float sx1, float sx2, float sy1, float sy2);
};
