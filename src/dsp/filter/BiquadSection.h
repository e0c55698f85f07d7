// One second-order section in direct form I, shared by every filter whose
// algorithm is a single biquad.
#pragma once

#include <cmath>

struct TBiquadSection {
  float b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
  float x1 = 0, x2 = 0, y1 = 0, y2 = 0;

  // Output of the difference equation for x, without touching the state.
  // The y1 term comes last: it is the only one waiting on the previous sample.
  float Peek(float x) const { return (b0 * x + b1 * x1 + b2 * x2 - a2 * y2) - a1 * y1; }
  // Shifts x in and y (the value the state is to remember) out.
  void Push(float x, float y) {
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
  }
  float Step(float x) {
    const float y = Peek(x);
    Push(x, y);
    return y;
  }
  void Clear() { x1 = x2 = y1 = y2 = 0; }

  // A run of samples in place with the state held in locals: stores to the
  // buffer could alias the members and would force a reload every sample.
  // `remember` turns the raw output into the value the state keeps, `emit` that
  // into the value written out.
  template <typename Remember, typename Emit>
  void Run(float* values, int count, Remember&& remember, Emit&& emit) {
    const float c0 = b0, c1 = b1, c2 = b2, d1 = a1, d2 = a2;
    float sx1 = x1, sx2 = x2, sy1 = y1, sy2 = y2;
    for (int i = 0; i < count; ++i) {
      const float x = values[i];
      const float y = remember((c0 * x + c1 * sx1 + c2 * sx2 - d2 * sy2) - d1 * sy1);
      sx2 = sx1;
      sx1 = x;
      sy2 = sy1;
      sy1 = y;
      values[i] = emit(y);
    }
    x1 = sx1;
    x2 = sx2;
    y1 = sy1;
    y2 = sy2;
  }
  void SetCoefficients(double nb0, double nb1, double nb2, double na1, double na2) {
    b0 = static_cast<float>(nb0);
    b1 = static_cast<float>(nb1);
    b2 = static_cast<float>(nb2);
    a1 = static_cast<float>(na1);
    a2 = static_cast<float>(na2);
    KeepPolesInside();
  }

  // Stable in the stored floats: |a2| < 1 and |a1| < 1 + a2.
  bool PolesInside() const {
    const double d1 = a1, d2 = a2;
    return d2 < 1.0 && d2 > -1.0 && 1.0 + d1 + d2 > 0.0 && 1.0 - d1 + d2 > 0.0;
  }

 private:
  // Designs with poles close to z = 1 (a cutoff of a few Hz) have a1 near -2 and
  // a2 near 1; rounding them to float independently can put a pole on or just
  // outside the unit circle, and the filter then grows until it overflows. Moving
  // the rounded values towards the stable side by a few units in the last place
  // is far below any audible change.
  void KeepPolesInside() {
    for (int k = 0; k < 64 && !(a2 < 1.0f); ++k) a2 = std::nextafter(a2, 0.0f);
    for (int k = 0; k < 64 && !(a2 > -1.0f); ++k) a2 = std::nextafter(a2, 0.0f);
    for (int k = 0; k < 64 && !PolesInside(); ++k) a1 = std::nextafter(a1, 0.0f);
  }
};
