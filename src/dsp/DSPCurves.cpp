/*
 * Shapes a value, normally 0 to 1, by one of a set of numbered curves. Evaluate holds the
 * formulas; Build samples one into a table on first use, and CurveFunction publishes that table
 * before returning the procedure that reads it. CurveValue bypasses the tables and computes the
 * formula directly. Index 0 and unknown indices leave the value unchanged.
 */
#include "dsp/DSPCurves.h"

#include <array>
#include <atomic>
#include <cmath>
#include <mutex>
#include <utility>
#include <vector>

#include "dsp/DSPMath.h"

namespace Curves {
namespace {

constexpr double Pi = 3.14159265358979323846;
constexpr double TwoPi = 2 * Pi;

// clang-format off
const char* const Names[Count] = {
    "Linear", "DB Log",   "+Curve2", "+Curve3", "+Curve4", "+Curve5", "+Curve6",  "-Curve2", "-Curve3",
    "-Curve4", "-Curve5", "-Curve6", "+CurveX", "+Grad",   "-Grad",   "LoHi1",    "LoHi2",   "LoHi3",
    "HiLo1",  "HiLo2",    "HiLo3",   "LoHiFine", "3Phase1", "3Phase2", "3Phase3", "Ripple1", "Ripple2",
    "Ripple3", "Ripple4", "Ripple5", "Ripple6", "-Ripple", "+Ripple"};
// clang-format on

inline float F(double v) { return static_cast<float>(v); }
// Triangle weight that rises to 1 at the middle and falls back to 0.
inline float Tri(float x) { return x < 0.5f ? F(2.0 * x) : F(2.0 * (1.0 - x)); }
inline float Pow(float x, int n) {
  double r = 1;
  for (int i = 0; i < n; ++i) r *= x;
  return F(r);
}

// Adds about three sine waves to a slightly bent line. The 0.955 scale leaves headroom: at x = 1
// the result is about 0.983 with third at 0.045 and 0.997 at 0.102.
float ThreePhase(float x, double third) {
  const float a = F(0.955 * x);
  const float base = F(a + 0.06 * std::sin(TwoPi * (1.0 - a)));
  return F(base + third * std::sin(20.0 * a));
}

float RippleMinus(float x) {
  const float t = Tri(x);
  const float inner = F(x + 0.2 * t * (std::sin(40.0 * x) - 0.25 * std::cos(10.0 * x) + 0.9 * t * t * std::exp(x)));
  return F(double(x) * x * inner);
}

float Evaluate(int index, float x) {
  switch (index) {
    // Runs linearly in decibels, from -60 at x = 0 through -30 at 0.5 to 0 at x = 1.
    case 1: {
      float v = DecibelToGain(-60.0 * (1.0 - x));
      if (v > 1.2f) v = 0.9f;
      return v;
    }
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
      // Steep at first, then flattening: x = 0.5 gives 0.75 for index 2 and about 0.98 for index
      // 6.
      return F(1.0 - Pow(F(1.0 - x), index));
    case 7:
    case 8:
    case 9:
    case 10:
    case 11:
      // Powers 2 to 6, the slow-starting counterparts of the cases above: index 7 turns 0.5 into
      // 0.25.
      return Pow(x, index - 5);
    case 12:
      return F(2.0 * std::sin(x) * std::cos(x));
    case 13:
      return F(1.0 - (1.0 - std::sin(TwoPi * 0.25 * x)));
    case 14: {
      const float a = F(0.25 * x);
      return F(a * std::exp(TwoPi * a) * 0.83);
    }
    case 15:
      // Dips below the straight line in the first half and rises above it in the second: 0.25
      // gives 0.175 here.
      return F(x + 0.075 * std::sin(TwoPi * (1.0 - x)));
    case 16:
      return F(x + 0.1 * std::sin(TwoPi * (1.0 - x)));
    case 17:
      return F(x + 0.15 * std::sin(TwoPi * (1.0 - x)));
    case 18:
      return F(x + 0.2 * std::sin(TwoPi * x));
    case 19:
      return F(x + 0.4 * std::sin(TwoPi * x));
    case 20:
      // The bend is strong enough to make the curve fall in the middle: 0.25 gives 0.85, but 0.75
      // gives 0.15.
      return F(x + 0.6 * std::sin(TwoPi * x));
    case 21:
      return F(2.0 * std::cos(x) * std::sin(x) * x * x * 1.0995);
    case 22:
      return ThreePhase(x, 0.045);
    case 23:
      return ThreePhase(x, 0.075);
    case 24:
      return ThreePhase(x, 0.102);
    case 25:
      return F(x + 0.05 * std::sin(50.0 * x));
    case 26:
      return F(x + 0.07 * std::sin(50.0 * x));
    case 27:
      // Unlike the two ripples above, Tri fades this one out at both ends, so 0 and 1 map to
      // themselves.
      return F(x + 0.17 * std::sin(50.0 * x) * Tri(x));
    case 28:
      return F(x + 0.4 * std::sin(50.0 * x) * Tri(x));
    case 29:
      return F(x + 0.2 * Tri(x) * (std::sin(30.0 * x) + 0.35 * std::cos(60.0 * x)));
    case 30: {
      const float t = Tri(x);
      return F(x + 0.2 * t * (std::sin(70.0 * x) + 0.25 * std::cos(50.0 * x) - std::exp(double(x) * x) * t));
    }
    case 31:
      return RippleMinus(x);
    case 32: {
      // Mirror image of "-Ripple" about the centre.
      const float y = F(1.0 - x);
      // This is Tri(y), with 2 * (1 - y) written as 2 * x.
      const float t = y >= 0.5f ? F(2.0 * x) : F(2.0 * y);
      const float inner = F(y + 0.2 * t * (std::sin(40.0 * y) - 0.25 * std::cos(10.0 * y) + 0.9 * t * t * std::exp(y)));
      return F(1.0 - double(y) * y * inner);
    }
    default:
      return x;
  }
}

// One table per curve, built on first use: loading the library evaluates
// no curve, and an instance pays only for the curves its settings select.
struct TLazyTable {
  std::once_flag Built;
  std::vector<float> Data;
};

TLazyTable gTables[Count];  // [0] unused

const float* Build(int c) {
  TLazyTable& lazy = gTables[c];
  // Concurrent first callers wait here until the table is complete. It is not resized afterwards,
  // so the returned pointer stays valid.
  std::call_once(lazy.Built, [c, &lazy] {
    std::vector<float>& t = lazy.Data;
    t.assign(TableLength, 0.0f);
    for (int i = 0; i < Resolution; ++i) t[LeadIn + i] = Evaluate(c, F(double(i) / Resolution));
    // Repeats the last sample, so a read just past the end stays level instead of dropping to 0.
    for (int g = 0; g < Guard; ++g) t[LeadIn + Resolution + g] = t[LeadIn + Resolution - 1];
  });
  return lazy.Data.data();
}

// Published by CurveFunction before it hands out a procedure, so the
// procedures read their table without the once-flag's check.
std::atomic<const float*> gReady[Count] = {};

template <int C>
void Lookup(float& x) {
  ApplyTable(gReady[C].load(std::memory_order_acquire), &x, 1);
}

void Identity(float&) {}

template <int... I>
constexpr auto MakeProcs(std::integer_sequence<int, I...>) {
  // Both arms of the conditional are compiled for each I, so the inner test substitutes 1 to avoid
  // instantiating Lookup for 0.
  return std::array<CurveProc, sizeof...(I)>{{(I == 0 ? &Identity : &Lookup<(I == 0 ? 1 : I)>)...}};
}

constexpr auto Procs = MakeProcs(std::make_integer_sequence<int, Count>{});

}  // namespace

const float* CurveTable(int index) {
  if (index < 1 || index >= Count) return nullptr;
  return Build(index);
}

// The first request for a curve allocates and computes its whole table, so fetch the procedure
// ahead of time-critical work and keep it. The release store pairs with the acquire load in
// Lookup.
CurveProc CurveFunction(int index) {
  if (index < 1 || index >= Count) return &Identity;
  gReady[index].store(Build(index), std::memory_order_release);
  return Procs[index];
}

const char* CurveName(int index) { return index >= 0 && index < Count ? Names[index] : Names[0]; }

float CurveValue(int index, float x) { return Evaluate(index, x); }

float CurveSample(int index, int i) {
  // The straight line has no table, so i is not clamped here.
  if (index < 1 || index >= Count) return F(double(i) / Resolution);
  if (i < -LeadIn) i = -LeadIn;
  if (i > Resolution + Guard) i = Resolution + Guard;
  return CurveTable(index)[LeadIn + i];
}

void ApplyCurve(int index, float& x) { CurveFunction(index)(x); }

}  // namespace Curves

namespace Interpolation {
const char* ModeName(int index) {
  static const char* const names[Count] = {"None", "2 Point", "4 Point", "Linear", "Cubic"};
  // An unknown index is named "2 Point", not "None".
  return index >= 0 && index < Count ? names[index] : names[1];
}
}  // namespace Interpolation
