// Base of the wave-shaper family: one amount control, derived threshold constants.
#pragma once

#include <cstdint>

#include "dsp/DSPControl.h"

class TDSPShaper : public TDSPControl {
 public:
  static constexpr int MaxShapeIndex = 50;
  static constexpr float MinAmount = 0.001f;
  static constexpr float MaxAmount = 0.999f;

  // Stores the setting, rounds it to a shape index within 0...50 and recomputes.
  virtual void SetShapeType(float x);
  virtual void SetShapeTypeRef(float& x) { SetShapeType(x); }

  // Clamps the amount to 0.001...0.999 and derives the threshold: near 0.001 in
  // the middle of the range and near 0.999 at both ends.
  void SetShapeAmount(float x);

  // Some shapes derive constants from the chunk length.
  void RateChanged() override;

  float GetShapeSetting() const { return ShapeSetting; }
  int GetShapeIndex() const { return ShapeIndex; }
  float GetAmount() const { return Amount; }
  float GetThreshold() const { return Threshold; }
  float GetInverseThreshold() const { return InverseThreshold; }
  float GetScale() const { return Scale; }
  float GetFine() const { return Fine; }
  int GetLastSign() const { return LastSign; }
  float GetLastMagnitude() const { return LastMagnitude; }

 protected:
  void RecordLast(float x);

  float ShapeSetting = 0;
  int32_t ShapeIndex = 0;
  float Amount = 0;
  float Scale = 0;
  float Threshold = 0;
  float InverseThreshold = 0;
  float Fine = 0;
  int8_t LastSign = 0;
  float LastMagnitude = 0;
};
