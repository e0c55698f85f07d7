/*
 * Turns the shape setting and the amount into the constants the curves read, then calls
 * Recalculate so a shape can refresh its own derived values.
 */
#include "fx/shaper/DSPShaper.h"

#include <cmath>

#include "dsp/DSPMath.h"

namespace {
constexpr float MinThreshold = 0.001f;
constexpr float MaxThreshold = 0.999f;
constexpr float ScaleNumerator = 100.0f;
constexpr float FineFactor = 0.25f * 0.01f;
}  // namespace

void TDSPShaper::SetShapeType(float x) {
  if (x == ShapeSetting) return;
  ShapeSetting = x;
  // Clamp before rounding so that huge or not-a-number settings cannot
  // overflow the integer conversion.
  double v = x;
  if (!(v > 0)) v = 0;
  if (v > MaxShapeIndex) v = MaxShapeIndex;
  ShapeIndex = RoundToInt(v);
  Recalculate();
}

void TDSPShaper::SetShapeAmount(float x) {
  // The negated test also sends a not-a-number amount to the minimum.
  if (!(x > MinAmount)) x = MinAmount;
  if (x > MaxAmount) x = MaxAmount;
  if (x == Amount) return;
  Amount = x;
  // Distance from the middle, doubled: 0.25 and 0.75 both give 0.5. The middle gives 0, which the
  // clamp lifts to 0.001 before the reciprocal is taken.
  float t = Amount >= 0.5f ? 2.0f * (Amount - 0.5f) : 1.0f - 2.0f * Amount;
  ClampSingle(t, MinThreshold, MaxThreshold);
  Threshold = t;
  InverseThreshold = Reciprocal(t);
  Scale = ScaleNumerator * InverseThreshold;
  Fine = t * FineFactor;
  Recalculate();
}

void TDSPShaper::RateChanged() {
  TDSPControl::RateChanged();
  Recalculate();
}

void TDSPShaper::RecordLast(float x) {
  if (x == 0) return;
  LastSign = x > 0 ? 1 : -1;
  LastMagnitude = std::fabs(x);
}
