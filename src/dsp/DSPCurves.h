// Response curves applied to envelope outputs, and the interpolation-mode list.
#pragma once

namespace Curves {

constexpr int Count = 33;        // index 0 is linear and has no table
constexpr int Resolution = 16384;
constexpr int LeadIn = 400;
constexpr int Guard = 399;
constexpr int TableLength = LeadIn + Resolution + Guard + 1;  // 17184

// Shapes a value in place: x := table[rint(x * 16384)].
using CurveProc = void (*)(float& x);

// Index 0 and anything outside 1..32 leave the value unchanged.
CurveProc CurveFunction(int index);
// Display name of a curve (kind 73); "Linear" outside the list.
const char* CurveName(int index);
// The defining function of a curve at x in [0, 1], rounded as the tables store it.
float CurveValue(int index, float x);
// Table sample i (-400 ... 16783) of a curve.
float CurveSample(int index, int i);
// Applies a curve directly, for callers that hold the index rather than a procedure.
void ApplyCurve(int index, float& x);

}  // namespace Curves

namespace Interpolation {
constexpr int Count = 5;
// Display name of an interpolation mode (kind 51); "2 Point" for any other value.
const char* ModeName(int index);
}  // namespace Interpolation
