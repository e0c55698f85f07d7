// The distortion's transfer curves. Each curve takes the channel's drive d
// (0...1) as its parameter; its constants are worked out once per call and the
// curve is then applied over the whole chunk.
#pragma once

namespace DistortionCurves {

// Curves 1...16 have their own shape; every number from 17 up gives the
// normalised logistic curve.
constexpr int LogisticCurve = 17;

// Display text of a curve number (display kind 67); empty for 16 and above.
const char* CurveName(int curve);

// Applies curve `curve` with parameter d to count samples in place.
// Numbers below 1 are taken as curve 1.
void Apply(int curve, float d, float* x, int count);

}  // namespace DistortionCurves
