// The rack's cross-fading multi-filter: up to four filter stages per channel,
// all fed with the channel's input, brought in and out in turn by windows
// moving over a cycle made of the stages' lengths.
#pragma once

#include <memory>
#include <vector>

#include "dsp/filter/DSPMultiFilter.h"
#include "fx/effects/DSPStereoEffect.h"
#include "fx/effects/DelayLines.h"

class TDSPXXFilter : public TDSPStereoEffect {
 public:
  static constexpr int MaxStages = 4;
  static constexpr int ChannelCount = 2;
  static constexpr int DefaultStageLength = 90;
  static constexpr int CapacityMs = 255;
  static constexpr int LineSlack = 20;
  enum Interpolations { SumWithoutWindows = 0, FadeWindows = 1 };

  // Display text of the interpolation parameter (display kind 66).
  static const char* InterpolationName(int mode);
  // The window shaping curve, 1 - (1 - u)^5 for u in 0...1.
  static float Fade(float u);

  TDSPXXFilter();
  ~TDSPXXFilter() override;

  void SetStageCount(int n);
  // channel 0 left, 1 right; stage 0...3.
  void SetStageLength(int channel, int stage, int n);
  void SetShift(float ms);
  void SetInterpolation(int n) { Interpolation = n; }
  // What a setting plays: 0 sums without windows, 1 fades them, any other
  // number sums plain windows, as "Linear" does.
  static const char* PlayedInterpolationName(int mode);

  // Turns n phases of a stage with this share into its window weights in
  // place, each as NextWeight computes it; the plain form goes one by one.
  static void WindowWeights(int interpolation, float share, float* phases, int n);
  static void WindowWeightsPlain(int interpolation, float share, float* phases, int n);

  void ProcessStereoChunk(float* left, float* right) override;
  void Recalculate() override;
  void RecalcTickLength() override;
  void RateChanged() override;
  void ReleaseResources() override;
  void ClearResources() override;
  void SetRateInfo(TSampleRateInfo& info) override;
  void ReturnLinePages() override;

  TDSPMultiFilter& StageFilter(int channel, int stage) { return *Channels[channel].Stages[stage].Filter; }

  int GetStageCount() const { return StageCount; }
  float GetShare(int channel, int stage) const { return Channels[channel].Stages[stage].Share; }
  float GetPhase(int channel, int stage) const { return Channels[channel].Stages[stage].Phase; }
  int GetTotalSamples(int channel) const { return Channels[channel].TotalSamples; }
  int GetLineLengthLeft() const { return LineLengthLeft; }
  int GetLineLengthRight() const { return LineLengthRight; }

 private:
  struct Stage {
    std::unique_ptr<TDSPMultiFilter> Filter;
    float Share = 0;
    int StageSamples = 0;
    float StageMs = 0;
    float Phase = 0;
    float Centre = 0;
    float Start = 0;
    int Len = DefaultStageLength;
  };
  struct Channel {
    float TotalMs = 0;
    int TotalSamples = 1;
    float Step = 1;
    Stage Stages[MaxStages];
  };

  void UpdateCycle();
  void UpdateChannel(Channel& c);
  float RunChannel(Channel& c, float x);
  // The window weight of a stage at this sample; moves its phase on.
  float NextWeight(const Channel& c, Stage& s) const;
  // False, having done nothing, when a filter's chunk is not n samples long.
  bool RunChunk(const float* e, const float* f, float* sumL, float* sumR, int n);

  int Capacity = 0;
  int Interpolation = FadeWindows;
  float Shift = 0;
  int StageCount = MaxStages;
  Channel Channels[ChannelCount];
  int PositionRight = 0;
  int LineLengthRight = 1;
  int PositionLeft = 0;
  int LineLengthLeft = 1;
  TLineBlock Lines;
  TDelayLine LineRight;
  TDelayLine LineLeft;
  void AttachLines();
  std::vector<float> StageBuffers;
};
