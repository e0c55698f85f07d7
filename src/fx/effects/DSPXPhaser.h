// The rack's phaser: per channel a chain of first-order all-pass stages whose
// common coefficient follows an LFO, with feedback, cross-feed and a final
// delay of one channel against the other.
#pragma once

#include <memory>
#include <vector>

#include "dsp/osc/DSPOscillator.h"
#include "fx/effects/DSPStereoEffect.h"
#include "fx/effects/DelayLines.h"

// The LFOs advance per chunk, not per sample, and the coefficient glides between chunks. Dry and
// wet are mixed before the delay lines, so Shift moves both together. Until RateChanged has
// allocated the lines, processing returns with the buffers untouched.
class TDSPXPhaser : public TDSPStereoEffect {
 public:
  static constexpr int MaxStages = 64;
  static constexpr int StageStateSize = 101;
  static constexpr float MaxShiftMs = 254.5f;
  // Kept above MaxShiftMs: at 48 samples per ms this is 12240 samples, against 12216 for the
  // largest shift.
  static constexpr int CapacityMs = 255;
  static constexpr int LineSlack = 20;

  TDSPXPhaser();
  ~TDSPXPhaser() override;

  void SetPhaseLeft(float x);
  void SetPhaseRight(float x);
  void SetDepthLeft(float x);
  void SetDepthRight(float x);
  void SetFeedbackLeft(float x);
  void SetFeedbackRight(float x);
  void SetLeftToRight(float x);
  void SetRightToLeft(float x);
  void SetShift(float ms);
  // FitStages makes the count even and within 2 to MaxStages, so 7 becomes 6; a new count clears
  // the state of both channels.
  void SetStagesLeft(int n);
  void SetStagesRight(int n);

  void ProcessStereoChunk(float* left, float* right) override;
  void Recalculate() override;
  void RateChanged() override;
  void ReleaseResources() override;
  void ClearResources() override;
  void ClearState() override;
  void SetRateInfo(TSampleRateInfo& info) override;
  void ReturnLinePages() override;

  TDSPOscillator& LfoLeft() { return *Lfos[0]; }
  TDSPOscillator& LfoRight() { return *Lfos[1]; }

  int GetStagesLeft() const { return StagesLeft; }
  int GetStagesRight() const { return StagesRight; }
  int GetCapacity() const { return Capacity; }
  int GetLineLengthLeft() const { return LineLengthLeft; }
  int GetLineLengthRight() const { return LineLengthRight; }
  // The all-pass coefficients reached at the end of the last chunk.
  float GetCoefficientLeft() const { return PreviousLeft; }
  float GetCoefficientRight() const { return PreviousRight; }

 private:
  void TickLfos();
  // With phase and depth 0.5, modulation 0 gives 0.75 and modulation 1 gives 0.5; the result is
  // held to 0...1.
  float Coefficient(float phase, float depth, float modulation) const;
  int FitStages(int n) const;

  bool FirstChunk = true;
  float PhaseLeft = 0;
  float PhaseRight = 0;
  float DepthLeft = 0;
  float DepthRight = 0;
  // Start of the next chunk's glide; ClearState sets it to 0.
  float PreviousLeft = 0;
  float PreviousRight = 0;
  // The soft-clipped output times the feedback, added to the next sample's input.
  float FeedbackStateLeft = 0;
  float FeedbackStateRight = 0;
  float LeftToRight = 0.1f;
  float RightToLeft = 0.1f;
  float FeedbackLeft = 0.1f;
  float FeedbackRight = 0.1f;
  int StagesLeft = 4;
  int StagesRight = 4;
  float StageStateLeft[StageStateSize] = {};
  float StageStateRight[StageStateSize] = {};
  float Shift = 0;
  // One block for both lines: left first, right Capacity + LineSlack samples later.
  TLineBlock Lines;
  TDelayLine LineRight;
  TDelayLine LineLeft;
  void AttachLines();
  int PositionRight = 0;
  int LineLengthRight = 100;
  int PositionLeft = 0;
  int LineLengthLeft = 1;
  int Capacity = 1000;
  float Modulation[2] = {0, 0};
  std::unique_ptr<TDSPOscillator> Lfos[2];
};
