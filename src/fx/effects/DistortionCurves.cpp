/*
 * Bends samples in place through a transfer curve picked by number from a table. Apply and
 * CurveName both go through Entry, which holds the number inside that table. A curve derives its
 * constants from d before its loop, then maps each sample independently, so nothing carries over
 * between calls and chunks may be split anywhere.
 */
#include "fx/effects/DistortionCurves.h"

#include <cmath>

#include "dsp/DSPMath.h"

namespace DistortionCurves {
namespace {

using CurveProc = void (*)(float d, float* x, int n);

inline float Sign(float x) { return x >= 0 ? 1.0f : -1.0f; }

void OldValves(float d, float* x, int n) {
  // At d 0.5 t is 0.25 and g is 4: 0.1 becomes 0.4, and anything beyond 0.25 becomes full scale.
  const float t = Power(2, -8 * d * d);
  const float g = t != 0 ? 1 / t : 0;
  for (int i = 0; i < n; ++i) x[i] = std::fabs(x[i]) > t ? Sign(x[i]) : x[i] * g;
}

void TubeScream1(float d, float* x, int n) {
  const float G = 32 * d * d * d + 0.0001f;
  // Below a quarter turn the sine peaks at x = 1, so dividing by sin(G) brings full scale back to
  // 1. The small term in G keeps this divisor off zero at d 0.
  const float norm = G < 1.57f ? std::sin(G) : 1.0f;
  for (int i = 0; i < n; ++i) x[i] = std::sin(G * x[i]) / norm;
}

void SynthValve(float d, float* x, int n) {
  const float D = 32 * d * d + 0.0001f;
  const float norm = D < 1 ? std::sin(D) + 0.1f : 1.1f;
  for (int i = 0; i < n; ++i) x[i] = std::sin(x[i] * ((0.1f + D) - D * x[i])) / norm;
}

void Grunge(float d, float* x, int n) {
  // L is the quantising step: at d 0.5 it is about 0.25, and 0.3 rounds to 0.25.
  const float L = d * d + 0.000001f;
  for (int i = 0; i < n; ++i) x[i] = L * std::floor(x[i] / L + 0.5f);
}

void FbkValve(float d, float* x, int n) {
  const float t = Power(10, 3 * d * d) - 1 + 0.001f;
  const float alpha = std::atan(t);
  // Multiplied by the angle, not divided: part of this curve's character.
  for (int i = 0; i < n; ++i) x[i] = alpha == 0 ? 0.0f : std::atan(t * x[i]) * alpha;
}

void TubeScream2(float d, float* x, int n) {
  const float G = 32 * d * d * d + 0.0001f;
  const float norm = G < 1 ? std::sin(G) : 1.0f;
  // The arcsine unfolds the sine into a triangle, so a large G folds the signal between plus and
  // minus 1.57.
  for (int i = 0; i < n; ++i) x[i] = std::asin(std::sin(G * x[i])) / norm;
}

void FbkScream(float d, float* x, int n) {
  const float u = Power(5, d * d) - 1;
  for (int i = 0; i < n; ++i) {
    // The 0.9999 keeps full scale just short of the wrap at d 0, where v reaches only 0.49995.
    const float v = (u + 0.5f) * x[i] * 0.9999f;
    x[i] = (v - std::floor(v + 0.5f)) * 1.6f;
  }
}

void Bass1(float d, float* x, int n) {
  const float t = Power(2, -8 * d * d);
  for (int i = 0; i < n; ++i) x[i] = x[i] < -t ? -t : 2 * x[i];
}

void Rain(float d, float* x, int n) {
  const float w = Power(2, -8 * d * d);
  for (int i = 0; i < n; ++i) x[i] = x[i] > w ? w : 2 * x[i];
}

void Bass2(float d, float* x, int n) {
  const float I = 30 * d * d * d + 0.001f;
  const float J = I < 0.3f ? I : 1.0f;
  for (int i = 0; i < n; ++i) {
    const float v = I * x[i];
    // The cubic is zero at -2 and 1, so silencing everything outside leaves no jump.
    x[i] = (v > -2 && v < 1) ? v * (1 - v) * (v + 2) / J : 0.0f;
  }
}

void Bass3(float d, float* x, int n) {
  const float G = 32 * d * d * d + 0.0001f;
  const float H = G < 1 ? (1 + G) * G / 2 : 1.0f;
  for (int i = 0; i < n; ++i) {
    const float v = G * x[i];
    // The held values -2 and -1 are what the parabola reaches at v = -1 and 1.618034, so with H at
    // 1 the ends join.
    x[i] = (v > -1 && v < 1.618034f) ? (1 - v) * v / H : (v > 0 ? -1.0f : -2.0f);
  }
}

void Rock(float d, float* x, int n) {
  // Half-width of the dead zone, 0 at d 0 and 63/64 at d 1. Subtracting it from louder samples
  // avoids a step at its edge.
  const float t = (Power(2, 6 * d) - 1) / 64;
  for (int i = 0; i < n; ++i) {
    const float v = x[i];
    x[i] = std::fabs(v) > t ? (v >= 0 ? v - t : v + t) : 0.0f;
  }
}

void SynDist(float d, float* x, int n) {
  for (int i = 0; i < n; ++i) {
    const float v = x[i];
    x[i] = std::fabs(v) <= 1 - d ? d * d * v : 4 * d * v * v;
  }
}

void SynDist2(float d, float* x, int n) {
  for (int i = 0; i < n; ++i) {
    const float v = 1.2f * x[i];
    const float y = v >= d ? 2 * d * v : -d * v;
    x[i] = y < -1.5f ? -2.0f : y;
  }
}

void SynDist3(float d, float* x, int n) {
  for (int i = 0; i < n; ++i) {
    const float v = x[i];
    const float y = std::fabs(v) <= 1 - d ? v * v * v : std::fabs(v) * d * v;
    x[i] = std::fabs(y) > 3 * d ? 0.1f * y : y;
  }
}

void Fold16(float d, float* x, int n) {
  constexpr float Limit = 10.0f;
  const float E = 20 * d * d * d + 0.0001f;
  const float F = E != 0 ? 1 / E : 0.0f;
  for (int i = 0; i < n; ++i) {
    const float v = E * x[i];
    if (std::fabs(v) >= 1) {
      x[i] = 0;
      continue;
    }
    float y = 3 * (v - v * v * v);
    if (E < 1) y *= F;
    x[i] = y > Limit ? Limit : y;
  }
}

// tanh(k x / 2) / tanh(k / 2) through the logistic function.
void Logistic(float d, float* x, int n) {
  constexpr float Limit = 10.0f;
  const float d2 = d * d;
  const float k = 80 * d2 * d2 * d + 0.0001f;
  // This is the curve's value at x = 1 before scaling; past k = 10 it is within 0.00005 of 0.5.
  const float norm = k > Limit ? 0.5f : 0.5f - 1 / (std::exp(k) + 1);
  for (int i = 0; i < n; ++i) {
    float v = k * x[i];
    ClampSingle(v, -Limit, Limit);
    x[i] = (0.5f - 1 / (std::exp(v) + 1)) / norm;
  }
}

struct CurveEntry {
  const char* Name;
  CurveProc Proc;
};

// In curve-number order, starting at curve 1.
constexpr CurveEntry Catalogue[] = {
    // clang-format off
    {"OldValves", OldValves}, {"TubeScream1", TubeScream1}, {"SynthValve", SynthValve},
    {"Grunge", Grunge},       {"FbkValve", FbkValve},       {"TubeScream2", TubeScream2},
    {"FbkScream", FbkScream}, {"Bass1", Bass1},             {"Rain", Rain},
    {"Bass2", Bass2},         {"Bass3", Bass3},             {"Rock", Rock},
    {"SynDist", SynDist},     {"SynDist2", SynDist2},       {"SynDist3", SynDist3},
    {"", Fold16},             {"", Logistic},
    // clang-format on
};
constexpr int CatalogueSize = static_cast<int>(sizeof(Catalogue) / sizeof(Catalogue[0]));
// A new curve needs LogisticCurve moved along with the table, or this stops the build.
static_assert(CatalogueSize == LogisticCurve);

const CurveEntry& Entry(int curve) {
  if (curve < 1) curve = 1;
  if (curve > CatalogueSize) curve = CatalogueSize;
  return Catalogue[curve - 1];
}

}  // namespace

const char* CurveName(int curve) { return curve < 1 ? "" : Entry(curve).Name; }

void Apply(int curve, float d, float* x, int count) { Entry(curve).Proc(d, x, count); }

}  // namespace DistortionCurves
