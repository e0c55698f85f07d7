// One second-order section in direct form I, shared by every filter whose
// algorithm is a single biquad.
#pragma once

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
  }
};
