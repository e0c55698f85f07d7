// The rack's reverb: mono sum, pre-delay with feedback, two optional filters,
// then per output channel eight parallel damped combs and four series all-passes.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "dsp/filter/DSPMultiFilter.h"
#include "fx/effects/DSPStereoEffect.h"
#include "fx/effects/DelayLines.h"

class TDSPReverbX : public TDSPStereoEffect {
 public:
  static constexpr int CombCount = 16;    // 0...7 left bank, 8...15 right bank
  static constexpr int AllPassCount = 8;  // 0...3 left, 4...7 right
  static constexpr int CombsPerBank = CombCount / 2;
  static constexpr int AllPassesPerBank = AllPassCount / 2;
  static constexpr int ModeCount = 7;
  static constexpr int MinLineLength = 10;

  // Display texts of the mode parameter (display kind 65); empty beyond the list.
  static const char* ModeName(int mode);
  // The name of the mode SetMode plays for this number (it clamps to the list).
  static const char* PlayedModeName(int mode);

  TDSPReverbX();
  ~TDSPReverbX() override;

  void SetTime(float t);
  void SetDamp(float d);
  void SetPreDelay(float p);
  void SetPreDelayFeedback(float x);
  void SetMode(int m);
  void SetSize(float s);
  void SetFilter1On(bool b) { Filter1On = b; }
  void SetFilter2On(bool b) { Filter2On = b; }

  void ProcessStereoChunk(float* left, float* right) override;
  void ClearState() override;
  void RateChanged() override;
  void ReleaseResources() override;
  void ClearResources() override;
  void SetRateInfo(TSampleRateInfo& info) override;
  void ReturnLinePages() override;

  TDSPMultiFilter& Filter1() { return *Filters[0]; }
  TDSPMultiFilter& Filter2() { return *Filters[1]; }

  int CombLength(int i) const { return Combs[i].Length; }
  float CombGain(int i) const { return Combs[i].Gain; }
  int AllPassLength(int j) const { return AllPasses[j].Length; }
  int GetPreDelayLength() const { return PreDelayLength; }
  float GetSizeFactor() const { return SizeFactor; }
  float GetDampCoefficient() const { return DampCoefficient; }
  float GetPreDelayFeedback() const { return PreDelayFeedback; }
  int GetMode() const { return Mode; }
  float GetSize() const { return Size; }

  struct Comb {
    int Length = 0;
    TDelayLine Line;
    int Position = 0;
    float Gain = 0;
    float State = 0;
  };

 private:
  struct AllPass {
    int Length = 0;
    TDelayLine Line;
    int Position = 0;
  };

  void RebuildLines();
  int ScaledLength(double base, bool spread) const;
  // Lines for every mode up to the size factor given, at the current rate.
  bool ReserveLines(float sizeFactor);
  static float MaxSizeFactor();
  bool PreDelayOn() const;
  void AttachLines();
  void RunCombBank(int bank, float* out, int n);
  void RunAllPasses(int bank, float* out, int n);
  // Both banks' combs in one pass; false, having done nothing, where a comb
  // is shorter than the chunk or there is no room.
  bool RunCombsSideBySide(float* outL, float* outR, int n);

  bool Filter1On = false;
  bool Filter2On = false;
  float Time = 0;
  float PreDelaySetting = 0;
  float PreDelayFeedback = 0;
  float Damp = 0;
  uint8_t Mode = 0;
  float Size = 0;
  int PreDelayLength = 0;
  int PreDelayPosition = 0;
  float DampCoefficient = 0;
  float SizeFactor = 0;
  Comb Combs[CombCount];
  AllPass AllPasses[AllPassCount];
  TDelayLine PreDelayLine;
  TLineBlock Lines;
  // Capacity of each comb, each all-pass and the pre-delay, in that order.
  int LineCapacity[CombCount + AllPassCount + 1] = {};
  std::vector<float> Mono;
  // The combs' input of one chunk, comb by comb.
  std::vector<float> CombScratch;
  std::unique_ptr<TDSPMultiFilter> Filters[2];
};
