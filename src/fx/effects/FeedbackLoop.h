// What the feedback effects (phaser, chorus, delay) share to keep their
// loops tame: a soft clip in the loop, and a bound on the loop's gain.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace FeedbackLoop {

// Loop signals at ordinary settings stay well below the knee, where the clip
// is the identity; above it the level bends smoothly (slope 1 at the knee)
// towards the ceiling, as the saturating loop of an analogue delay or phaser
// does. A loop held at the ceiling plus a full-scale dry signal stays within
// four times full scale.
constexpr float Knee = 2.0f;
constexpr float Ceiling = 3.0f;

// tanh t for t >= 0 without a library call, for the bend above the knee,
// which a loud loop reaches on every sample: 1 - 2 / (e^2t + 1), with e^2t
// as 2 to the power of its integer part (exponent bits) times a polynomial
// for the fraction. Within 2e-7 of tanh for every t; from t = 10 on it is 1
// to float precision, and the argument is held there.
inline float BendTanh(float t) {
  constexpr float MaxArgument = 10.0f;
  constexpr float TwoLog2E = 2.8853900817779268f;
  if (!(t < MaxArgument)) t = MaxArgument;
  const float x = t * TwoLog2E;
  const int whole = static_cast<int>(x);  // x >= 0: truncation is the floor
  const float f = x - static_cast<float>(whole);
  // 2^f on [0, 1), relative error below 2e-7.
  float p = 1.8775767e-3f;
  p = p * f + 8.9893397e-3f;
  p = p * f + 5.5826318e-2f;
  p = p * f + 2.4015361e-1f;
  p = p * f + 6.9315308e-1f;
  p = p * f + 9.9999994e-1f;
  const uint32_t bits = static_cast<uint32_t>(whole + 127) << 23;
  float scale;
  std::memcpy(&scale, &bits, sizeof scale);
  return 1.0f - 2.0f / (p * scale + 1.0f);
}

inline float SoftClip(float x) {
  const float a = std::fabs(x);
  if (a <= Knee) return x;
  if (!(a == a)) return 0.0f;  // NaN: nothing sensible to keep
  constexpr float room = Ceiling - Knee;
  return std::copysign(Knee + room * BendTanh((a - Knee) / room), x);
}

// Largest gain the loop may have once around. At 1 a loop without input
// rings on forever (and with the cross-feeds above 1 it grows until the clip
// holds it): just below 1 every tail decays, however long it is.
constexpr float MaxLoopGain = 0.97f;

// Factor for the feedback amounts so that the loop matrix [[a, b], [c, d]]
// (what each channel's next loop input takes from each channel's loop
// output, the loop's other parts passing at most unit gain) has a largest
// singular value of at most MaxLoopGain. 1 whenever it already has: the
// ordinary settings are left exactly as they are.
inline float LoopGainFactor(float a, float b, float c, float d) {
  const double s = double(a) * a + double(b) * b + double(c) * c + double(d) * d;
  const double det = double(a) * d - double(b) * c;
  const double norm = std::sqrt(0.5 * (s + std::sqrt(std::max(0.0, s * s - 4 * det * det))));
  return norm > MaxLoopGain ? static_cast<float>(MaxLoopGain / norm) : 1.0f;
}

}  // namespace FeedbackLoop
