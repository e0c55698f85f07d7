// What the feedback effects (phaser, chorus, delay) share to keep their
// loops tame: a soft clip in the loop, and a bound on the loop's gain.
#pragma once

#include <algorithm>
#include <cmath>

namespace FeedbackLoop {

// Loop signals at ordinary settings stay well below the knee, where the clip
// is the identity; above it the level bends smoothly (slope 1 at the knee)
// towards the ceiling, as the saturating loop of an analogue delay or phaser
// does. A loop held at the ceiling plus a full-scale dry signal stays within
// four times full scale.
constexpr float Knee = 2.0f;
constexpr float Ceiling = 3.0f;

inline float SoftClip(float x) {
  const float a = std::fabs(x);
  if (a <= Knee) return x;
  if (!(a == a)) return 0.0f;  // NaN: nothing sensible to keep
  constexpr float room = Ceiling - Knee;
  return std::copysign(Knee + room * std::tanh((a - Knee) / room), x);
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
