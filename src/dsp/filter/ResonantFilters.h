// One-pole and cascaded-pole low-pass designs with feedback resonance.
#pragma once

#include "dsp/filter/DSPFilter.h"
#include "dsp/filter/FilterLanes.h"

// The signal paths of the designs below: coefficients, state and one step.
namespace FilterCores {

// Unqualified in the cores, so a lane type's own versions are found beside these.
using FilterLanes::Above;
using FilterLanes::Below;
using FilterLanes::ZeroUnlessNumber;

struct OnePoleLP {
  float K = 0;
  float Y = 0;
  float Step(float x) {
    Y = (1.0f - K) * x + K * Y;
    return Y;
  }
  void ClearState() { Y = 0; }
};

// The four-pole cores are written over their number type: float for one
// chain, FilterLanes::Lane4 for four chains in one register (the same
// operations in the same order, so every lane equals the float core). Zip
// hands fn the same member of each core given, member by member, so chains
// can move into lanes and back.
template <typename T>
struct FourPoleFeedbackT {
  template <typename U>
  using Rebind = FourPoleFeedbackT<U>;
  T F = 0, Feedback = 0, Gain = 0;
  T In1 = 0, In2 = 0, In3 = 0, In4 = 0;
  T Y1 = 0, Y2 = 0, Y3 = 0, Y4 = 0;
  TALVARA_ALWAYS_INLINE T Step(T x) {
    const T damp = 1.0f - F;
    const T in = (x - Y4 * Feedback) * Gain;
    Y1 = in + 0.3f * In1 + damp * Y1;
    In1 = in;
    Y2 = Y1 + 0.3f * In2 + damp * Y2;
    In2 = Y1;
    Y3 = Y2 + 0.3f * In3 + damp * Y3;
    In3 = Y2;
    Y4 = Y3 + 0.3f * In4 + damp * Y4;
    In4 = Y3;
    return Y4;
  }
  void ClearState() {
    In1 = In2 = In3 = In4 = 0;
    Y1 = Y2 = Y3 = Y4 = 0;
  }
  template <typename Fn, typename... C>
  static void Zip(Fn&& fn, C&... c) {
    fn(c.F...), fn(c.Feedback...), fn(c.Gain...);
    fn(c.In1...), fn(c.In2...), fn(c.In3...), fn(c.In4...);
    fn(c.Y1...), fn(c.Y2...), fn(c.Y3...), fn(c.Y4...);
  }
};
using FourPoleFeedback = FourPoleFeedbackT<float>;

// The output tap of FourPoleClipped: one mode per float core, a mask pair per
// lane core, and whether every lane takes the low-pass tap (the usual case,
// which then skips the selection).
template <typename Lane>
struct ClippedTaps {
  Lane High, Band;
  bool LowOnly;
};
template <typename T>
struct ClippedTapOf {
  using Type = ClippedTaps<T>;
};
template <>
struct ClippedTapOf<float> {
  using Type = int16_t;
};

template <typename T>
struct FourPoleClippedT {
  template <typename U>
  using Rebind = FourPoleClippedT<U>;
  static constexpr int16_t HighPass = 1, BandPass = 2;
  // b - b^3/6 saturates up to b = sqrt(2) and past sqrt(6) grows with
  // alternating sign: held at the top of the curve, loud input clips instead
  // of running away.
  static constexpr float ClipTop = 1.4142135f;
  static constexpr float ClipTopSquared = ClipTop * ClipTop;
  typename ClippedTapOf<T>::Type Mode = {};
  T P = 0, K = 0, R = 0;
  T B0 = 0, B1 = 0, B2 = 0, B3 = 0, B4 = 0;
  TALVARA_ALWAYS_INLINE T Step(T x) {
    // The stages run at a thousandth of the signal level, where the clipper is gentle.
    const T in = x * 0.001f - R * B4;
    const T t1 = B1;
    B1 = (in + B0) * P - B1 * K;
    const T t2 = B2;
    B2 = (B1 + t1) * P - B2 * K;
    const T t3 = B3;
    B3 = (B2 + t2) * P - B3 * K;
    const T b = (B3 + t3) * P - B4 * K;
    // c = b held to the clip range without branches (b < -top ? -top : b,
    // then c > top ? top : c), and c - c^3/6 with c^2 taken as the smaller
    // of b^2 and top^2, which is the same number: rounding keeps the order
    // of squares. The square thus starts from b, beside the clamp, and the
    // recursion waits one multiply less. A NaN b leaves 0, as a NaN c would
    // have been taken for 0.
    const T c = Below(ClipTop, Above(-ClipTop, b));
    const T square = Below(ClipTopSquared, b * b);
    B4 = ZeroUnlessNumber(b, c - square * c * 0.166667f);
    B0 = in;
    return Tap(Mode, in, B3, B4) * 1000.0f;
  }
  void ClearState() { B0 = B1 = B2 = B3 = B4 = 0; }
  template <typename Fn, typename... C>
  static void Zip(Fn&& fn, C&... c) {
    fn(c.Mode...), fn(c.P...), fn(c.K...), fn(c.R...);
    fn(c.B0...), fn(c.B1...), fn(c.B2...), fn(c.B3...), fn(c.B4...);
  }

 private:
  static TALVARA_ALWAYS_INLINE float Tap(int16_t mode, float in, float b3, float b4) {
    switch (mode) {
      case HighPass:
        return in - b4;
      case BandPass:
        return 3.0f * (b3 - b4);
      default:
        return b4;
    }
  }
  template <typename Lane>
  static TALVARA_ALWAYS_INLINE Lane Tap(const ClippedTaps<Lane>& m, Lane in, Lane b3, Lane b4) {
    if (m.LowOnly) return b4;
    const Lane band = 3.0f * (b3 - b4);
    return Select(m.High, in - b4, Select(m.Band, band, b4));
  }
};
using FourPoleClipped = FourPoleClippedT<float>;

// The tap masks from one mode per lane; a lane core's masks never go back.
template <typename Lane, typename... Mode>
TALVARA_ALWAYS_INLINE void Gather(ClippedTaps<Lane>& m, Mode... mode) {
  const float ones = FilterLanes::AllOnes;
  Gather(m.High, (mode == FourPoleClipped::HighPass ? ones : 0.0f)...);
  Gather(m.Band, (mode == FourPoleClipped::BandPass ? ones : 0.0f)...);
  m.LowOnly = ((mode != FourPoleClipped::HighPass && mode != FourPoleClipped::BandPass) && ...);
}
template <typename Lane, typename... Mode>
TALVARA_ALWAYS_INLINE void Scatter(const ClippedTaps<Lane>&, Mode&...) {}

template <typename T>
struct FourPoleBilinearT {
  template <typename U>
  using Rebind = FourPoleBilinearT<U>;
  T P = 0, K = 0, R = 0;
  T X0 = 0, Y1 = 0, Y2 = 0, Y3 = 0, Y4 = 0, Z1 = 0, Z2 = 0, Z3 = 0;
  TALVARA_ALWAYS_INLINE T Step(T x) {
    const T in = x - R * Y4;
    Y1 = P * (in + X0) - K * Y1;
    Y2 = P * (Y1 + Z1) - K * Y2;
    Y3 = P * (Y2 + Z2) - K * Y3;
    Y4 = P * (Y3 + Z3) - K * Y4;
    X0 = in;
    Z1 = Y1;
    Z2 = Y2;
    Z3 = Y3;
    return Y4;
  }
  void ClearState() { X0 = Y1 = Y2 = Y3 = Y4 = Z1 = Z2 = Z3 = 0; }
  template <typename Fn, typename... C>
  static void Zip(Fn&& fn, C&... c) {
    fn(c.P...), fn(c.K...), fn(c.R...);
    fn(c.X0...), fn(c.Y1...), fn(c.Y2...), fn(c.Y3...), fn(c.Y4...);
    fn(c.Z1...), fn(c.Z2...), fn(c.Z3...);
  }
};
using FourPoleBilinear = FourPoleBilinearT<float>;

struct TwoPoleFeedback {
  float F = 0, Feedback = 0;
  float B0 = 0, B1 = 0;
  float Step(float x) {
    B0 = HoldValue()(B0 + F * (x - B0 + Feedback * (B0 - B1)));
    B1 = HoldValue()(B1 + F * (B0 - B1));
    return B1;
  }
  void ClearState() { B0 = B1 = 0; }
};

}  // namespace FilterCores

// Smoother: a higher Cutoff smooths more; Cutoff near 0 passes the input.
class TDSPOnePoleFilterLP : public TCoreFilter<FilterCores::OnePoleLP> {
 public:
  TDSPOnePoleFilterLP();
  void Recalculate() override;
};

// Four one-pole stages with global feedback.
class T24DBResonantLPFilter1 : public TCoreFilter<FilterCores::FourPoleFeedback> {
 public:
  T24DBResonantLPFilter1();
  void Recalculate() override;
};

// Four stages with a cubic clipper on the last one; low-, high- or band-pass tap.
class T24DBResonantFilter2 : public TCoreFilter<FilterCores::FourPoleClipped> {
 public:
  enum : int16_t { LP = 0, HP = 1, BP = 2 };
  explicit T24DBResonantFilter2(int mode);
  void Recalculate() override;
  bool CopyCoefficients(const TDSPFilter& from) override;
};

class T24DBResonantFilter2LP : public T24DBResonantFilter2 {
 public:
  T24DBResonantFilter2LP() : T24DBResonantFilter2(LP) {}
};

class T24DBResonantFilter2HP : public T24DBResonantFilter2 {
 public:
  T24DBResonantFilter2HP() : T24DBResonantFilter2(HP) {}
};

class T24DBResonantFilter2BP : public T24DBResonantFilter2 {
 public:
  T24DBResonantFilter2BP() : T24DBResonantFilter2(BP) {}
};

// Four bilinear one-pole stages with feedback, cutoff mapped onto 0.12 x rate.
class T24DBResonantFilter3 : public TCoreFilter<FilterCores::FourPoleBilinear> {
 public:
  T24DBResonantFilter3();
  void Recalculate() override;
};

// Two one-pole stages with resonance feedback.
class TXResonantFilter1 : public TCoreFilter<FilterCores::TwoPoleFeedback> {
 public:
  // The coefficient reaches 1 where Cutoff reaches a quarter of the rate; past that
  // the feedback term divides by zero and, near the top of the range, the first
  // stage's pole leaves the unit circle.
  static constexpr float CoefficientMax = 0.999f;

  TXResonantFilter1();
  void Recalculate() override;
};
