// Shapes with internal state or noise: the square generators, the random
// shapes and the test shape.
#include "fx/shaper/DSPShaperFamily.h"

using ShaperDetail::Pi;
using ShaperDetail::Sign;
using ShaperDetail::TDSPShaperKernel;

namespace {

constexpr float RippleDepth = 0.3f;

// |sin| repeats every pi, so the ripple phase is kept within [0, pi). An
// unbounded float phase would lose its fraction bits within minutes and the
// ripple would freeze.
inline void WrapRipplePhase(float& phase) {
  if (phase < Pi) return;
  phase -= Pi;
  if (phase >= Pi) phase = std::fmod(phase, Pi);
}

inline float Ripple(float phase) { return std::fabs(RippleDepth * std::sin(phase)); }

// (2r - 1) from the process-wide generator, r in [0, 1).
inline float Bipolar() { return static_cast<float>(2.0 * Random::UniformDouble() - 1.0); }

}  // namespace

// The input level decides high or low; the ripple speeds up during each half
// because the phase step grows with the samples since the last change of side.
class TDSPSquareShaper1 final : public TDSPShaperKernel<TDSPSquareShaper1> {
 public:
  void Reset() override {
    TDSPShaper::Reset();
    Phase = 0;
    Count = 0;
    Below = false;
  }
  float Apply(float x) {
    Phase += static_cast<float>(Count) * Step;
    WrapRipplePhase(Phase);
    const float ripple = Ripple(Phase);
    float y;
    if (std::fabs(x) >= Amount) {
      y = 1.0f - ripple;
      if (Below) Count = 0;
      Below = false;
    } else {
      y = ripple - 1.0f;
      if (!Below) Count = 0;
      Below = true;
    }
    ++Count;
    return y;
  }

 private:
  static constexpr float Step = 0.01f;
  float Phase = 0;
  int64_t Count = 0;  // 64 bits: one side may be held for hours
  bool Below = false;
};

class TDSPSquareShaper2 final : public TDSPShaperKernel<TDSPSquareShaper2> {
 public:
  void Reset() override {
    TDSPShaper::Reset();
    Phase = 0;
    Increment = 0;
  }
  float Apply(float x) {
    Phase += Increment;
    WrapRipplePhase(Phase);
    // The very first sample does not advance the phase.
    Increment = Step;
    const float ripple = Ripple(Phase);
    return std::fabs(x) > Amount ? 1.0f - ripple : ripple - 1.0f;
  }

 private:
  static constexpr float Step = 0.03f;
  float Phase = 0;
  float Increment = 0;
};

// A smoothed square of height about 0.1 L, inverted against the input's sign.
class TDSPSquareShaper5 final : public TDSPShaperKernel<TDSPSquareShaper5> {
 public:
  void Reset() override {
    TDSPShaper::Reset();
    Previous = 0;
  }
  void Recalculate() override {
    const float samples = static_cast<float>(RateInfo->SamplesPerMs);
    const float scaled = samples * Amount;
    // Without samples per millisecond (or before an amount is set) the
    // logarithm and pi / samples would be infinite; the shape then fades to 0.
    if (scaled > 0) {
      Length = 2.0f * std::log2(scaled);
      Slope = 0.25f * (Pi / samples + 0.01f);
    } else {
      Length = 0;
      Slope = 0;
    }
    InverseLength = Reciprocal(Length);
    Height = 0.1f * Length;
  }
  float Apply(float x) {
    if (x == 0) return x;
    const float y = ((x * Slope) * InverseLength - Sign(x) * Height + Previous) * 0.5f;
    Previous = y;
    return y;
  }

 private:
  float Length = 0;
  float Slope = 0;
  float InverseLength = 0;
  float Height = 0;
  float Previous = 0;
};

class TDSPRandomShaper1 final : public TDSPShaperKernel<TDSPRandomShaper1> {
 public:
  float Apply(float x) const { return x + Bipolar() * Amount; }
};

class TDSPRandomShaper2 final : public TDSPShaperKernel<TDSPRandomShaper2> {
 public:
  float Apply(float x) const {
    if (!(std::fabs(x) > Amount)) return x;
    return Sign(x) * Amount + Bipolar() * Spread;
  }

 private:
  static constexpr float Spread = 0.1f;
};

// Silences the chunk and only remembers the last non-zero input; the
// one-sample path leaves Output alone.
class TDSPTestShaper1 final : public TDSPShaper {
 public:
  void Process() override { RecordLast(Input); }
  void ProcessChunk(float* values) override {
    const int count = RateInfo->ChunkSize;
    for (int i = 0; i < count; ++i) {
      RecordLast(values[i]);
      values[i] = 0;
    }
  }
};

namespace ShapeFactory {
TDSPShaper* SquareShaper1(void* storage) { return ShaperDetail::BuildShape<TDSPSquareShaper1>(storage); }
TDSPShaper* SquareShaper2(void* storage) { return ShaperDetail::BuildShape<TDSPSquareShaper2>(storage); }
TDSPShaper* SquareShaper5(void* storage) { return ShaperDetail::BuildShape<TDSPSquareShaper5>(storage); }
TDSPShaper* RandomShaper1(void* storage) { return ShaperDetail::BuildShape<TDSPRandomShaper1>(storage); }
TDSPShaper* RandomShaper2(void* storage) { return ShaperDetail::BuildShape<TDSPRandomShaper2>(storage); }
TDSPShaper* TestShaper1(void* storage) { return ShaperDetail::BuildShape<TDSPTestShaper1>(storage); }
}  // namespace ShapeFactory
