// The rack's stereo delay: one line per channel, lengths in milliseconds or
// in ticks of the host tempo, feedback, cross-feed and an optional filter in
// each feedback path.
#pragma once

#include <memory>
#include <vector>

#include "dsp/filter/DSPMultiFilter.h"
#include "fx/effects/DSPStereoEffect.h"
#include "fx/effects/DelayLines.h"

class TDSPXDelay : public TDSPStereoEffect {
 public:
  static constexpr int CapacityMs = 4100;
  static constexpr int DefaultLength = 100;

  TDSPXDelay();
  ~TDSPXDelay() override;

  void SetLengthLeft(int n);
  void SetLengthRight(int n);
  void SetFeedbackLeft(float x) { FeedbackLeft = x; }
  void SetFeedbackRight(float x) { FeedbackRight = x; }
  void SetLeftToRight(float x);
  void SetRightToLeft(float x);
  void SetLeftFilterOn(bool b) { LeftFilterOn = b; }
  void SetRightFilterOn(bool b) { RightFilterOn = b; }

  void ProcessStereoChunk(float* left, float* right) override;
  void Recalculate() override;
  void RecalcTickLength() override;
  void RateChanged() override;
  void ReleaseResources() override;
  void ClearResources() override;
  void ClearState() override;
  void ReturnLinePages() override;
  void SetRateInfo(TSampleRateInfo& info) override;

  TDSPMultiFilter& LeftFilter() { return *Filters[0]; }
  TDSPMultiFilter& RightFilter() { return *Filters[1]; }

  int GetCapacity() const { return Capacity; }
  int GetLineLengthLeft() const { return LineLengthLeft; }
  int GetLineLengthRight() const { return LineLengthRight; }

 private:
  int LineLength(int length) const;

  float LeftToRight = 0;
  float RightToLeft = 0;
  bool RightFilterOn = false;
  bool LeftFilterOn = false;
  int Capacity = 0;
  int LineLengthLeft = 1;
  int LineLengthRight = 1;
  int LengthLeft = DefaultLength;
  int LengthRight = DefaultLength;
  TLineBlock Lines;
  TDelayLine LineLeft;
  TDelayLine LineRight;
  void AttachLines();
  int PositionLeft = 0;
  int PositionRight = 0;
  float FeedbackLeft = 0.1f;
  float FeedbackRight = 0.1f;
  std::unique_ptr<TDSPMultiFilter> Filters[2];
  // Recent gain of each filter in the feedback path (see TrackFilterGain).
  float FilterGain[2] = {0, 0};
  void TrackFilterGain(int k, double in, double out, int n);
  // The chunk four samples at a time; false, having done nothing, where a
  // line is shorter than the chunk.
  bool RunUnfiltered(float* left, float* right, const float* noise, float fbL, float fbR);
};
