#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "fx/effects/DistortionCurves.h"

namespace {

float Shape(int curve, float d, float x) {
  DistortionCurves::Apply(curve, d, &x, 1);
  return x;
}

struct CurvePoint {
  int Curve;
  float Drive;
  float In;
  float Out;
};

class CurveValues : public ::testing::TestWithParam<CurvePoint> {};

TEST_P(CurveValues, MapsInputAsDefined) {
  const CurvePoint& p = GetParam();
  EXPECT_NEAR(Shape(p.Curve, p.Drive, p.In), p.Out, 1e-5f * std::max(1.0f, std::fabs(p.Out)))
      << "curve " << p.Curve << " d " << p.Drive << " x " << p.In;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Table, CurveValues,
    ::testing::Values(
        // OldValves at d 0: unity up to 1, then the sign.
        CurvePoint{1, 0, 0.7f, 0.7f}, CurvePoint{1, 0, -1.0f, -1.0f}, CurvePoint{1, 0, 1.3f, 1},
        CurvePoint{1, 0, -4, -1},
        // OldValves at d 1: gain 256 up to 1/256.
        CurvePoint{1, 1, 0.001f, 0.256f}, CurvePoint{1, 1, 0.01f, 1}, CurvePoint{1, 1, -0.01f, -1},
        // Curve number 0 is curve 1.
        CurvePoint{0, 0, 1.3f, 1},
        // TubeScream1 at d 0 is nearly linear for small inputs.
        CurvePoint{2, 0, 0.5f, 0.5f},
        // Grunge quantises to steps of d^2.
        CurvePoint{4, 0.5f, 0.3f, 0.25f}, CurvePoint{4, 0.5f, -0.3f, -0.25f},
        // Bass1 doubles without limit above -t, holds -t below.
        CurvePoint{8, 0, 3, 6}, CurvePoint{8, 0, -0.5f, -1}, CurvePoint{8, 0, -2, -1},
        // Rain at d 0 (w = 1).
        CurvePoint{9, 0, 0.3f, 0.6f}, CurvePoint{9, 0, 0.7f, 1.4f}, CurvePoint{9, 0, 1.5f, 1},
        CurvePoint{9, 0, -2, -4},
        // Bass3 outside its window.
        CurvePoint{11, 1, 1, -1}, CurvePoint{11, 1, -1, -2},
        // Rock at d 0 passes the signal; at d 1 it removes (2^6 - 1) / 64.
        CurvePoint{12, 0, 0.3f, 0.3f}, CurvePoint{12, 0, -0.3f, -0.3f}, CurvePoint{12, 0, 0, 0},
        CurvePoint{12, 1, 1, 1 - 63.0f / 64}, CurvePoint{12, 1, 0.5f, 0},
        // SynDist: d^2 x inside 1 - d, 4 d x^2 outside.
        CurvePoint{13, 0.5f, 0.4f, 0.1f}, CurvePoint{13, 0.5f, -0.8f, 4 * 0.5f * 0.64f},
        // SynDist2: 2 d v at or above d, -d v below (v = 1.2 x).
        CurvePoint{14, 0.5f, 1, 1.2f}, CurvePoint{14, 0.5f, -1, 0.6f},
        // Curve 16: zero once |E x| reaches 1, capped at 10.
        CurvePoint{16, 1, 0.06f, 0}, CurvePoint{16, 0, 0.5f, 1.5f}, CurvePoint{16, 0, 5, 10},
        // Logistic at d 1 saturates at +-1 from |x| = 0.125.
        CurvePoint{17, 1, 0.125f, 2 * (0.5f - 1 / (std::exp(10.0f) + 1))},
        CurvePoint{17, 1, -0.5f, -2 * (0.5f - 1 / (std::exp(10.0f) + 1))},
        CurvePoint{64, 1, 0.5f, 2 * (0.5f - 1 / (std::exp(10.0f) + 1))}));
// clang-format on

TEST(CurveValues, LogisticIsNormalisedTanh) {
  const float d = 0.6f;
  const float k = 80 * std::pow(d, 5.0f) + 0.0001f;
  for (float x : {-1.0f, -0.3f, 0.2f, 1.0f})
    EXPECT_NEAR(Shape(17, d, x), std::tanh(k * x / 2) / std::tanh(k / 2), 1e-5f);
}

TEST(CurveValues, EveryCurveStaysFiniteOverTheDriveRange) {
  for (int curve = 1; curve <= DistortionCurves::LogisticCurve; ++curve)
    for (float d : {0.0f, 0.000122f, 0.06f, 0.2f, 0.5f, 1.0f})
      for (float x : {-3.4f, -1.0f, -0.01f, 0.0f, 1e-20f, 0.5f, 3.4f})
        EXPECT_TRUE(std::isfinite(Shape(curve, d, x))) << curve << " " << d << " " << x;
}

TEST(CurveNames, ListTheNamedCurvesOnly) {
  EXPECT_STREQ(DistortionCurves::CurveName(1), "OldValves");
  EXPECT_STREQ(DistortionCurves::CurveName(7), "FbkScream");
  EXPECT_STREQ(DistortionCurves::CurveName(15), "SynDist3");
  for (int n : {0, 16, 17, 64, 200}) EXPECT_STREQ(DistortionCurves::CurveName(n), "") << n;
}

}  // namespace
