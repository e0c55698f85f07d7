// One second-order section in direct form I, shared by every filter whose
// algorithm is a single biquad.
#pragma once

struct TBiquadSection {
  float b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
  float x1 = 0, x2 = 0, y1 = 0, y2 = 0;

  // Output of the difference equation for x, without touching the state.
  float Peek(float x) const { return b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2; }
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
  void SetCoefficients(double nb0, double nb1, double nb2, double na1, double na2) {
    b0 = static_cast<float>(nb0);
    b1 = static_cast<float>(nb1);
    b2 = static_cast<float>(nb2);
    a1 = static_cast<float>(na1);
    a2 = static_cast<float>(na2);
  }
};
