/*
 * Builds single-cycle waveforms out of named response curves. FillShapedTable samples ShapeValue
 * at evenly spaced points, then smooths and scales the result. ShapeValue looks a shape up in two
 * rule tables: one joins a rising and a falling curve, the other gives a start offset for a
 * formula in OneCycle. Curves are found by name at every evaluation, which suits filling a table
 * rather than running per sample.
 */
#include "dsp/osc/WaveShapedTables.h"

#include <cstring>

#include "dsp/DSPBaseControl.h"
#include "dsp/DSPCurves.h"
#include "dsp/DSPMath.h"

namespace {

// An unknown name falls back to curve 0 without any error, so a misspelt name in a rule changes
// the sound silently.
int CurveIndex(const char* name) {
  for (int i = 0; i < Curves::Count; ++i)
    if (std::strcmp(Curves::CurveName(i), name) == 0) return i;
  return 0;
}

float Curve(const char* name, float x) { return Curves::CurveValue(CurveIndex(name), x); }

// A rising curve over the first half of the cycle and a falling one over the
// second; the offset rotates where the cycle starts.
struct TTwoHalfRule {
  TableShape Shape;
  float Offset;
  const char* Rising;
  const char* Falling;
};

// Rows are matched by Shape, so their order is free. A row here takes precedence over one in
// CycleOffsets.
const TTwoHalfRule TwoHalfRules[] = {
    // clang-format off
    {TableShape::Curved1, 0.335f, "+Grad", "+Grad"},
    {TableShape::Curved2, 0.745f, "-Grad", "-Grad"},
    {TableShape::Curved3, 0.205f, "+Curve3", "+Curve3"},
    {TableShape::Curved4, 0.79305f, "-Curve3", "-Curve3"},
    {TableShape::Curved5, 0.891f, "-Curve6", "-Curve5"},
    {TableShape::GlisHarm, 0.605f, "Ripple5", "Ripple5"},
    {TableShape::HarmTri1, 0.502f, "Ripple2", "3Phase1"},
    {TableShape::HarmTri2, 0.216f, "+Ripple", "+Ripple"},
    {TableShape::HarmTri3, 0.628f, "Ripple6", "-Ripple"},
    {TableShape::HarmTri4, 0.596f, "3Phase3", "3Phase1"},
    {TableShape::HarmTri5, 0.502f, "Ripple3", "Ripple5"},
    {TableShape::HarmTri6, 0.5802f, "3Phase2", "Ripple3"},
    // clang-format on
};

// Where the one-cycle shapes start their cycle.
struct TCycleOffset {
  TableShape Shape;
  float Offset;
};

const TCycleOffset CycleOffsets[] = {
    {TableShape::HarmSaw1, 0.502f}, {TableShape::HarmSaw2, 0.64f}, {TableShape::HarmSaw3, 0.6265f},
    {TableShape::HarmSaw4, 0.803f}, {TableShape::BassA, 0.502f},   {TableShape::BassB, 0.785f},
};

float TwoHalf(const TTwoHalfRule& rule, float x) {
  float a = 2.0f * x + rule.Offset;
  // With x and the offset both below 1, a stays below 3 and one subtraction is enough. For
  // Curved1, x = 0.9 gives 2.135, which becomes 0.135 on the rising half; x = 0.5 gives 1.335,
  // which reads the falling curve at 0.335.
  if (a > 2.0f) a -= 2.0f;
  const float v = a >= 1.0f ? 1.0f - Curve(rule.Falling, a - 1.0f) : Curve(rule.Rising, a);
  return v * 2.0f - 1.0f;
}

// HarmSaw3 carries a little noise in a window between 0.2 and 0.4 of its cycle.
float NoiseBurst(float b, float x) {
  if (!(b > 0.2f && b < 0.4f)) return 0.0f;
  const float m = b - 0.2f;
  // A triangular window: zero at both edges and 0.1 at b = 0.3, so the noise is scaled by 0.05 at
  // most.
  const float w = m < 0.1f ? m : 0.2f - m;
  // The noise is indexed by the unrotated x. With HarmSaw3's offset the window covers x from about
  // 0.5735 to 0.7735, so entries near 1179 to 1590 are read.
  return 0.5f * w * ConstantBuffers::Noise[RoundToInt(x * 2056.0)];
}

float OneCycle(TableShape shape, float b, float x) {
  switch (shape) {
    case TableShape::HarmSaw1:
      return Curve("Ripple2", b) + Curve("Ripple4", b) - 1.0f;
    case TableShape::HarmSaw2:
      return Curve("Ripple2", b) + Curve("-Ripple", b) - 1.0f;
    case TableShape::HarmSaw3: {
      const float sum = Curve("-Ripple", b) + Curve("Ripple2", b) + Curve("Ripple5", b) + Curve("Ripple6", b);
      // Averages the four curves before stretching 0 to 1 onto -1 to 1.
      return sum * 0.25f * 2.0f - 1.0f + NoiseBurst(b, x);
    }
    case TableShape::HarmSaw4: {
      const float r = Curve("Ripple6", b);
      return 2.0f * r * r - 1.0f;
    }
    case TableShape::BassA: {
      // b and 1 - b cross-fade two curve pairs: the cycle opens on the falling pair and closes on
      // the rising one.
      const float rising = b * (Curve("Ripple5", b) + Curve("Ripple2", b)) * 0.5f;
      const float falling = (Curve("-Ripple", b) + Curve("Ripple3", b)) * 0.5f * (1.0f - b);
      return 2.0f * (rising + falling) - 1.0f;
    }
    case TableShape::BassB:
      return 2.0f * Curve("-Ripple", b) - 1.0f;
    default:
      return 0.0f;
  }
}

}  // namespace

float ShapeValue(TableShape shape, float x) {
  for (const TTwoHalfRule& rule : TwoHalfRules)
    if (rule.Shape == shape) return TwoHalf(rule, x);
  for (const TCycleOffset& c : CycleOffsets) {
    if (c.Shape != shape) continue;
    float b = x + c.Offset;
    if (b > 1.0f) b -= 1.0f;
    return OneCycle(shape, b, x);
  }
  // A shape with no row in either table is silent.
  return 0.0f;
}

void FillShapedTable(float* t, int n, TableShape shape, int passes, float gain) {
  for (int i = 0; i < n; ++i) t[i] = ShapeValue(shape, static_cast<float>(double(i) / n));
  SmoothTable(t, n, passes);
  // Gain comes after smoothing and is not clamped, so a table may go beyond ±1.
  if (gain != 1.0f)
    for (int i = 0; i < n; ++i) t[i] *= gain;
}
