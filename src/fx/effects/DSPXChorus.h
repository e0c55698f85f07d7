// The rack's chorus: one line per channel read at two LFO-modulated taps,
// feedback inside each channel and cross-feed between them.
#pragma once

#include <memory>
#include <vector>

#include "dsp/osc/DSPOscillator.h"
#include "fx/effects/DSPStereoEffect.h"
#include "fx/effects/DelayLines.h"

class TDSPXChorus : public TDSPStereoEffect {
 public:
  static constexpr int CapacityMs = 1050;
  enum LfoSlot { Left1 = 0, Left2 = 1, Right1 = 2, Right2 = 3, LfoCount = 4 };

  TDSPXChorus();
  ~TDSPXChorus() override;

  void SetLengthLeft(float x);
  void SetLengthRight(float x);
  void SetSizeLeft(float x);
  void SetSizeRight(float x);
  void SetFeedbackLeft(float x);
  void SetFeedbackRight(float x);
  void SetLeftToRight(float x);
  void SetRightToLeft(float x);

  void ProcessStereoChunk(float* left, float* right) override;
  void Recalculate() override;
  void RecalcTickLength() override;
  void RateChanged() override;
  void ReleaseResources() override;
  void ClearResources() override;
  void ClearState() override;
  void ReturnLinePages() override;
  void SetRateInfo(TSampleRateInfo& info) override;

  TDSPOscillator& Lfo(LfoSlot slot) { return *Lfos[slot]; }

  int GetCapacity() const { return Capacity; }
  int GetLineLengthLeft() const { return LineLengthLeft; }
  int GetLineLengthRight() const { return LineLengthRight; }
  float GetSizeOffsetLeft() const { return SizeOffsetLeft; }
  float GetSizeOffsetRight() const { return SizeOffsetRight; }
  // Current modulation value (tap offset in milliseconds) of one LFO.
  float GetModulation(LfoSlot slot) const { return Current[slot]; }

 private:
  // What one chunk's pass works with.
  struct TChunkSetup {
    int Count;
    float Spm, InvN;
    float* LineL;
    float* LineR;
    int LengthL, LengthR, PositionL, PositionR;
    float SizeL, SizeR;
    float Delta[LfoCount];
    float FeedbackL, FeedbackR, LeftToRight, RightToLeft;
    float WetL, WetR, DryL, DryR;
  };
  // The chunk four samples at a time; false, having done nothing, where a
  // tap may read what the chunk writes.
  bool RunAhead(float* left, float* right, const float* noise, const TChunkSetup& c);
  void UpdateLengths();
  void TickLfos();
  void FitSide(float length, float size, int& lineLength, float& sizeOffset, int& position) const;

  bool FirstChunk = true;
  float Current[LfoCount] = {0, 0, 0, 0};
  float Previous[LfoCount] = {0, 0, 0, 0};
  float RawOutput[LfoCount] = {0, 0, 0, 0};
  float LeftToRight = 0.1f;
  float RightToLeft = 0.1f;
  float FeedbackLeft = 0.1f;
  float FeedbackRight = 0.1f;
  float LengthLeft = 5.0f;
  float LengthRight = 5.0f;
  int LineLengthLeft = 1;
  int LineLengthRight = 1;
  int PositionLeft = 0;
  int PositionRight = 0;
  int Capacity = 0;
  TLineBlock Lines;
  TDelayLine LineLeft;
  TDelayLine LineRight;
  void AttachLines();
  float SizeOffsetLeft = 0;
  float SizeOffsetRight = 0;
  float SizeLeft = 0;
  float SizeRight = 0;
  std::unique_ptr<TDSPOscillator> Lfos[LfoCount];
  // Four taps' and the two lines' chunk.
  static constexpr int ScratchRows = LfoCount + 2;
  std::vector<float> Scratch;
};
