/*
 * Turns a phase into sample values through sines, tangents, roots and exponentials, often
 * switching between them inside a cycle. Constructors that call SetPhaseRange stretch the phase to
 * a range such as 4 or 2π and pair it with a pitch offset in semitones, so the two must change
 * together. The formulas read φ itself, while a fraction derived from it often picks the branch,
 * so one branch pattern meets different stretches of the same curve. No Value here writes φ or
 * keeps state between calls.
 */
#include "dsp/osc/WaveFormulaRange.h"

#include <cmath>

#include "dsp/DSPMath.h"
#include "dsp/osc/DSPFormulaOscillatorImpl.h"

namespace {
constexpr float TwoPi = 6.2831855f;
constexpr float Pi = 3.1415927f;
constexpr float InvTwoPi = 0.15915494f;

// Pitch offsets that bring a longer phase range back to the played note:
// 12·log2(range) semitones, computed for the float range the phase wraps at.
// Rounded offsets (31.82, 7) left these waveforms a fraction of a cent to two
// cents off equal temperament.
constexpr float TwoPiRangeOffset = 31.817954f;
constexpr float ThreeHalvesRangeOffset = 7.01955f;
// "SinCosTan" plays a fifth above the note: range 4 (24) plus 7 semitones.
constexpr float FifthAboveRange4Offset = 31.0f;

// Roots see a phase that only phase modulation could push below zero.
inline float SafeSqrt(float x) { return std::sqrt(std::fabs(x)); }

// g of the tangent-split waveforms: φ − a, lifted by one when φ is below a.
inline float SplitAbove(float phi, float a) { return phi >= a ? phi - a : phi - a + 1.0f; }
}  // namespace

TMultiOsc3::TMultiOsc3() { SetPhaseRange(4.0f, 24.0f); }
// The final else takes both f up to 0.1 and the gap from 0.2 to 0.3, because the sine test before
// it is bounded on both sides. The pole of tan at φ = π/2 has a fraction of about 0.57, which
// picks the sine, so moving these limits can let the pole in.
float TMultiOsc3::Value(float& phi) {
  const float f = CycleFractionInline(phi);
  float v;
  if (f > 0.9f)
    v = std::cos(phi);
  else if (f > 0.8f)
    v = std::sin(phi);
  else if (f > 0.7f)
    v = std::cos(phi);
  else if (f > 0.5f)
    v = std::sin(phi);
  else if (f > 0.4f)
    v = std::cos(phi);
  else if (f > 0.3f)
    v = std::sin(phi);
  else if (f > 0.1f && f <= 0.2f)
    v = std::sin(phi);
  else
    v = std::tan(phi);
  return v * 0.25f;
}

TSinExpOsc1::TSinExpOsc1() { SetPhaseRange(1.5f, ThreeHalvesRangeOffset); }
// The sine's argument grows exponentially, so the wave speeds up along the cycle: exp(φ) goes from
// 1 at φ = 0 to about 4.48 at φ = 1.5.
float TSinExpOsc1::Value(float& phi) { return 1.2f * std::sin(std::exp(phi) + 0.1f); }

// Both the sine and the branch pattern repeat after φ moves by 2, so a range of 4 holds two
// repeats and 12 semitones, not 24, put the wave on the played note.
TSinCosOsc1::TSinCosOsc1() { SetPhaseRange(4.0f, 12.0f); }
float TSinCosOsc1::Value(float& phi) {
  const float s = std::sin(Pi * phi);
  return CycleFractionInline(phi) > Shape ? s - std::cos(Pi * phi) : s;
}

TSinCosTanOsc1::TSinCosTanOsc1() { SetPhaseRange(4.0f, FifthAboveRange4Offset); }
float TSinCosTanOsc1::Value(float& phi) {
  // sin stays within ±1, so tan stays within about ±1.56 and a is a whole number from -2 to 2. At
  // φ = 1 the tangent is 1.12, a is 1 and SplitAbove gives 0.
  const float a = static_cast<float>(RoundToInt(std::tan(std::sin(phi))));
  if (SplitAbove(phi, a) > Shape) return 0.5f * std::sin(0.05488615f * phi);
  return 0.5f * std::cos(Pi * phi);
}

TSinCosTanOsc2::TSinCosTanOsc2() { SetPhaseRange(TwoPi, TwoPiRangeOffset); }
// Same split as TSinCosTanOsc1 at twice the level. The slow sine is nearly a straight line: at φ =
// 2π it has reached only about 0.34.
float TSinCosTanOsc2::Value(float& phi) {
  const float a = static_cast<float>(RoundToInt(std::tan(std::sin(phi))));
  if (SplitAbove(phi, a) > Shape) return std::sin(0.05488615f * phi);
  return std::cos(Pi * phi);
}

TSinCosSqrtOsc1::TSinCosSqrtOsc1() { SetPhaseRange(4.0f, 24.0f); }
float TSinCosSqrtOsc1::Value(float& phi) {
  const float f = CycleFractionInline(phi);
  float v;
  if (f > 0.75f)
    v = std::sin(phi);
  else if (f > 0.25f)
    v = std::cos(phi);
  else
    v = SafeSqrt(phi);
  return v * 0.25f;
}

TCosExpOsc1::TCosExpOsc1() { SetPhaseRange(TwoPi, TwoPiRangeOffset); }
// From φ = 0 to 2π the exponential climbs from 1 to about 535, some 85 turns of the cosine, most
// crowded at the end. The 9 only shifts where it starts.
float TCosExpOsc1::Value(float& phi) { return std::cos(std::exp(phi) - 9.0f); }

TCosSqrtTanOsc1::TCosSqrtTanOsc1() { SetPhaseRange(4.0f, 24.0f); }
float TCosSqrtTanOsc1::Value(float& phi) {
  const float f = CycleFractionInline(phi);
  float v;
  // Tan is kept to fractions up to 0.25, clear of its pole at φ = π/2.
  if (f > 0.75f)
    v = std::cos(phi);
  else if (f > 0.25f)
    v = SafeSqrt(phi);
  else
    v = std::tan(phi);
  return v * 0.25f;
}

TSqrtExpOsc1::TSqrtExpOsc1() { SetPhaseRange(4.0f, 24.0f); }
// The exponential is positive, so a plain root will do. φ = 0 gives -0.6 and φ = 4 gives about
// 0.68.
float TSqrtExpOsc1::Value(float& phi) { return 0.2f * (std::sqrt(std::exp(phi)) - 4.0f); }

TSqrtTanOsc1::TSqrtTanOsc1() { SetPhaseRange(1.0f, 0.0f); }
float TSqrtTanOsc1::Value(float& phi) {
  // For φ from 0 to 1, a steps from 0 to 1 near φ = 0.46, which leaves the split equal to φ, and
  // to 2 near 0.983, where the split turns negative and a Shape of zero or more selects the
  // tangent again.
  const float a = static_cast<float>(RoundToInt(std::tan(phi)));
  const float v = SplitAbove(phi, a) > Shape ? SafeSqrt(Pi * phi) : std::tan(Pi * phi);
  return v * 0.25f;
}

TExpOsc1::TExpOsc1() { SetPhaseRange(TwoPi, TwoPiRangeOffset); }
float TExpOsc1::Value(float& phi) { return (std::exp(phi) - 9.0f) * 0.2f * 0.02f; }

TTanExpOsc1::TTanExpOsc1() { SetPhaseRange(1.0f, 0.0f); }
float TTanExpOsc1::Value(float& phi) {
  float t = 0.5f * std::tan(std::exp(phi) - 0.26f);
  // The argument of tan crosses π/2 near φ = 0.605, where the tangent runs off to either side. The
  // clamp bounds it, so the output stays within ±0.5.
  ClampSingle(t, -2.0f, 2.0f);
  return 0.25f * t;
}

TCoTanExpOsc1::TCoTanExpOsc1() { SetPhaseRange(1.0f, 0.0f); }
// For φ from 0 to 1 the argument ends near 2.98, short of π where the quotient would blow up; the
// value there is about -7.3. A longer range or a larger added constant would reach that point.
float TCoTanExpOsc1::Value(float& phi) { return 1.2f / std::tan(std::exp(phi) + 0.26f); }

float TSawSinOsc1::Value(float& phi) {
  // Over a phase of 0 to 1, b climbs no further than about 0.159, so the sine is heard there only
  // with Shape below that.
  const float b = PhaseFracPartInline(InvTwoPi * phi);
  return b > Shape ? -std::sin(phi) : 2.0f * b - 1.0f;
}

TRoseCurveOsc1::TRoseCurveOsc1() { SetPhaseRange(TwoPi, 0.0f); }
float TRoseCurveOsc1::Value(float& phi) {
  // The two constants multiply to about 1, so u is close to sin(5φ). The result is even in u,
  // which makes the shape repeat ten times over 2π.
  const float u = std::sin(5.0f * phi) * 57.29578f * 0.017453292f;
  const float cu = std::cos(u);
  const float p = std::sin(u);
  const float q = cu + 2.0f;
  return (1.0f / (p * p + q * q + 1.0f) + std::cos(p * cu) - 1.03f) * 6.0f;
}

// Generates the base template's code where the Value bodies are visible; a waveform added to this
// file needs its own line.
template class TFormulaOscillator<TMultiOsc3>;
template class TFormulaOscillator<TSinExpOsc1>;
template class TFormulaOscillator<TSinCosOsc1>;
template class TFormulaOscillator<TSinCosTanOsc1>;
template class TFormulaOscillator<TSinCosTanOsc2>;
template class TFormulaOscillator<TSinCosSqrtOsc1>;
template class TFormulaOscillator<TCosExpOsc1>;
template class TFormulaOscillator<TCosSqrtTanOsc1>;
template class TFormulaOscillator<TSqrtExpOsc1>;
template class TFormulaOscillator<TSqrtTanOsc1>;
template class TFormulaOscillator<TExpOsc1>;
template class TFormulaOscillator<TTanExpOsc1>;
template class TFormulaOscillator<TCoTanExpOsc1>;
template class TFormulaOscillator<TSawSinOsc1>;
template class TFormulaOscillator<TRoseCurveOsc1>;
