// The rack's distortion: per-channel drive and curve, optional clipping before
// or after the curve, two filters per channel before or after it, and a
// surround cross-mix of the two distorted channels.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>

#include "dsp/filter/DSPMultiFilter.h"
#include "fx/effects/DSPStereoEffect.h"

class TDSPXDistortion : public TDSPStereoEffect {
 public:
  enum ClipModes : uint8_t { NoClip = 0, ClipBeforeCurve = 1, ClipAfterCurve = 2 };
  // Filter slots, in the order the rack addresses them.
  enum FilterSlot { Left1 = 0, Left2 = 1, Right1 = 2, Right2 = 3, FilterCount = 4 };

  // Display text of a curve number (display kind 67).
  static const char* CurveName(int curve);
  // For display: the list's name, and for the two unnamed curves (16, and 17
  // and above, which all run the last) what they are.
  static const char* PlayedCurveName(int curve);

  TDSPXDistortion();
  ~TDSPXDistortion() override;

  void SetSurround(float x);
  void SetDriveLeft(float x);
  void SetDriveRight(float x);
  void SetCurveLeft(int n);
  void SetCurveRight(int n);
  void SetInputInvert(bool b) { InputInvert = b; }
  void SetPreFilter(bool b) { PreFilter = b; }
  void SetClipThreshold(float x) { ClipThreshold = x; }
  void SetClipLevel(float x) { ClipLevel = x; }
  // Modes other than 1 and 2 do not clip.
  void SetClipMode(int n) { ClipMode = static_cast<uint8_t>(n == ClipBeforeCurve || n == ClipAfterCurve ? n : NoClip); }
  // Kept for the program; processing does not read it.
  void SetClipType(int n) { ClipType = static_cast<uint8_t>(std::clamp(n, 0, 255)); }
  void SetFilterOn(FilterSlot slot, bool b) { FilterOn[slot] = b; }

  void ProcessStereoChunk(float* left, float* right) override;
  void SetRateInfo(TSampleRateInfo& info) override;

  TDSPMultiFilter& Filter(FilterSlot slot) { return *Filters[slot]; }

  float GetSurround() const { return Surround; }
  float GetDriveLeft() const { return DriveLeft; }
  float GetDriveRight() const { return DriveRight; }
  int GetCurveLeft() const { return CurveLeft; }
  int GetCurveRight() const { return CurveRight; }
  int GetClipType() const { return ClipType; }

 private:
  void ApplyClip(float* a, float* b, int n) const;
  void RunFilters(float* a, float* b);

  float Surround = 0.4f;
  float DriveLeft = 0.000122f;
  float DriveRight = 0.06f;
  uint8_t CurveLeft = 1;
  uint8_t CurveRight = 1;
  bool InputInvert = false;
  bool PreFilter = false;
  float ClipLevel = 0.5f;
  float ClipThreshold = 10.0f;
  uint8_t ClipMode = NoClip;
  uint8_t ClipType = 0;
  bool FilterOn[FilterCount] = {false, false, false, false};
  std::unique_ptr<TDSPMultiFilter> Filters[FilterCount];
};
