/*
 * Fills single-cycle tables by adding sines, cosines, saws and squares at whole multiples of the
 * cycle. Each GenerateTable writes TableSize entries straight into Table, computing in double and
 * narrowing to float at the end. The free fill functions take the buffer, length and smoothing
 * count from their caller. Several shapes divide the length by 2, 4 or 8 in integers, so it should
 * be a multiple of 8, and below 8 some of those divisors become zero.
 */
#include "dsp/osc/WaveTables.h"

#include <cmath>

#include "dsp/DSPMath.h"

namespace {
constexpr double TwoPi = 2.0 * 3.14159265358979323846;
// Sine tables were stored as 16-bit values over a 14-bit unit: a unit sine
// peaks at about 2.00006. That scaling is part of the sound.
constexpr double SineScale = 32767.0 / 16383.0;

inline double Angle(int i, int n) { return TwoPi * i / n; }
inline double Saw(double u) { return 2.0 * FracPart(u) - 1.0; }

// All cosines equal 1 at i = 0, so the peak there is count × weight. Both callers arrive at the
// same one: 20 × 1638.35 / 16383 and 10 × 3276.7 / 16383 are each about 2.00006.
void FillCosineSum(float* t, int n, int count, double weight) {
  for (int i = 0; i < n; ++i) {
    double v = 0;
    for (int j = 1; j <= count; ++j) v += std::cos(Angle(i, n) * j);
    t[i] = static_cast<float>(v * weight);
  }
}
}  // namespace

void TImpulse20Osc1::GenerateTable() { FillCosineSum(Table.data(), TableSize, 20, 1638.35 / 16383.0); }

void TImpulse10Osc1::GenerateTable() { FillCosineSum(Table.data(), TableSize, 10, 3276.7 / 16383.0); }

void THalfSinOsc1::GenerateTable() {
  const int n = TableSize;
  for (int i = 0; i < n; ++i) Table[i] = i <= n / 2 ? static_cast<float>(std::sin(Angle(i, n)) * SineScale) : 0.0f;
}

void TSineOsc2::GenerateTable() {
  const int n = TableSize;
  for (int i = 0; i < n; ++i) Table[i] = static_cast<float>(std::sin(Angle(i, n)) * SineScale);
}

// A whole sine squeezed into the first quarter's positive half and repeated
// once, then silence for the second half of the cycle.
void TWavBlnkOsc1::GenerateTable() {
  const int n = TableSize;
  std::vector<double> t(n, 0.0);
  for (int i = 0; i < n / 2; ++i) t[i] = std::sin(Angle(2 * i, n)) * 32767.0;
  // The loop above leaves a positive hump in the first quarter and a negative one in the second.
  // Copying the first over the second gives two positive humps.
  for (int k = 0; k < n / 4; ++k) t[n / 4 + k] = t[k];
  for (int i = 0; i < n; ++i) Table[i] = static_cast<float>(t[i] / 16383.0);
}

void TMixOsc1::GenerateTable() {
  const int n = TableSize;
  for (int i = 0; i < n; ++i) {
    double v = std::sin(Angle(i, n)) * SineScale + 9.0 * std::sin(2.0 * Angle(i, n)) +
               6.0 * std::sin(4.0 * TwoPi * i / (n + 0.01));
    v += i < n / 2 ? 1.0 : -1.0;
    const int quarter = i / (n / 4);
    v += (quarter == 1 || quarter == 3) ? -1.0 : 1.0;
    // Squares at one, two and four cycles per table, the last at double weight. At i = 0 the
    // squares add 4, the saws take away 3.75 and the sines are zero, so the entry is 0.025.
    v += (i / (n / 8)) % 2 ? -2.0 : 2.0;
    v += 2.0 * Saw(i / (n - 0.5)) + Saw(double(i) / (n / 2)) + 0.75 * Saw(double(i) / (n / 4));
    Table[i] = static_cast<float>(0.1 * v);
  }
}

void TSin3Oct1::GenerateTable() {
  const int n = TableSize;
  for (int i = 0; i < n; ++i) {
    // Three sines an octave apart: one, two and four cycles per table.
    const double v = std::sin(Angle(i, n)) * SineScale + 1.35 * std::sin(2.0 * Angle(i, n)) +
                     2.0 * std::sin(4.0 * TwoPi * i / (n + 0.01));
    Table[i] = static_cast<float>(v * 0.333);
  }
}

void FillSmoothSquare(float* t, int n, int passes) {
  for (int i = 0; i < n; ++i) t[i] = double(i) / n < 0.5 ? 1.0f : -1.0f;
  SmoothTable(t, n, passes);
}

void FillOrganSaw(float* t, int n, int passes) {
  for (int i = 0; i < n; ++i) {
    // Saws at one, two, four and eight cycles all start at -1, so before smoothing the first entry
    // is -4.7 × 0.235, about -1.10.
    const double v = Saw(double(i) / n) + 1.1 * Saw(double(i) / (n / 2)) + 1.2 * Saw(double(i) / (n / 4)) +
                     1.4 * Saw(double(i) / (n / 8));
    t[i] = static_cast<float>(0.235 * v);
  }
  SmoothTable(t, n, passes);
}
