/*
 * Reduces a stereo render to levels in dB and compares two sounds by the shape of their curves.
 * LoudnessDb and EnvelopeDb move RmsDb along the signal in windows, while BandsDb averages the
 * spectra of overlapping frames of the mono mix. Levels are held at FloorDb, so silence stays a
 * finite number that can be subtracted. Distance expects the results of BandsDb and EnvelopeDb for
 * both sounds, taken with the same settings.
 */
#include "SoundCheck.h"

#include "Fft.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace SoundCheck {

namespace {

constexpr double Pi = 3.14159265358979323846;
constexpr int FftSize = 8192;

// Lets the default end position, the largest size_t, mean the end of the signal.
size_t Clip(size_t to, size_t size) { return std::min(to, size); }

std::vector<double> Normalised(const std::vector<double>& v) {
  if (v.empty()) return v;
  const double top = *std::max_element(v.begin(), v.end());
  std::vector<double> out(v.size());
  // The loudest entry becomes 0 and the rest lie between FloorDb and 0: {-20, -50} turns into {0,
  // -30}.
  for (size_t i = 0; i < v.size(); ++i) out[i] = std::max(FloorDb, v[i] - top);
  return out;
}

double MeanAbsDifference(const std::vector<double>& a, const std::vector<double>& b) {
  const size_t n = std::min(a.size(), b.size());
  // Curves of different length are compared over their common part; with nothing in common the
  // difference is 0.
  if (n == 0) return 0;
  double sum = 0;
  for (size_t i = 0; i < n; ++i) sum += std::abs(a[i] - b[i]);
  return sum / double(n);
}

}  // namespace

// An amplitude of 0.5 gives about -6 dB. Zero and NaN fail the comparison and read as the floor,
// which keeps log10 away from them.
double ToDb(double amplitude) { return amplitude > 0 ? std::max(FloorDb, 20 * std::log10(amplitude)) : FloorDb; }

bool AllFinite(const std::vector<float>& left, const std::vector<float>& right) {
  for (const auto* s : {&left, &right})
    for (float v : *s)
      if (!std::isfinite(v)) return false;
  return true;
}

double PeakDb(const std::vector<float>& left, const std::vector<float>& right, size_t from, size_t to) {
  double peak = 0;
  for (const auto* s : {&left, &right})
    for (size_t i = from; i < Clip(to, s->size()); ++i) peak = std::max(peak, double(std::abs((*s)[i])));
  return ToDb(peak);
}

double RmsDb(const std::vector<float>& left, const std::vector<float>& right, size_t from, size_t to) {
  double sum = 0;
  size_t n = 0;
  // n counts the samples of both channels, so the result is the mean over the pair, not a sum of
  // two levels.
  for (const auto* s : {&left, &right})
    for (size_t i = from; i < Clip(to, s->size()); ++i, ++n) sum += double((*s)[i]) * (*s)[i];
  return n ? ToDb(std::sqrt(sum / double(n))) : FloorDb;
}

double LoudnessDb(const std::vector<float>& left, const std::vector<float>& right, double sampleRate, size_t from,
                  size_t to, double windowSeconds) {
  to = Clip(Clip(to, left.size()), right.size());
  const size_t window = std::max<size_t>(1, size_t(std::lround(sampleRate * windowSeconds)));
  // A range no longer than one window is measured whole. Testing to <= from first keeps the
  // unsigned subtraction from wrapping.
  if (to <= from || to - from <= window) return RmsDb(left, right, from, to);
  double best = FloorDb;
  // At 48000 Hz and 0.4 s the window is 19200 frames and moves by 4800.
  for (size_t start = from; start + window <= to; start += std::max<size_t>(1, window / 4))
    best = std::max(best, RmsDb(left, right, start, start + window));
  return best;
}

std::vector<double> BandsDb(const std::vector<float>& left, const std::vector<float>& right, double sampleRate,
                            size_t from, size_t to) {
  to = Clip(Clip(to, left.size()), right.size());
  // The input is real, so the upper half of the spectrum mirrors the lower and need not be summed.
  std::vector<double> power(FftSize / 2 + 1, 0.0);
  std::vector<std::complex<double>> buf(FftSize);
  double windowPower = 0;
  // The energy of the Hann window, 3/8 of FftSize or 3072, which is divided out again below.
  for (int i = 0; i < FftSize; ++i) windowPower += std::pow(0.5 - 0.5 * std::cos(2 * Pi * i / FftSize), 2);
  int frames = 0;
  // Frames overlap by half. A range shorter than FftSize yields no frame, and the bands then read
  // as the floor.
  for (size_t start = from; start + FftSize <= to; start += FftSize / 2, ++frames) {
    for (int i = 0; i < FftSize; ++i) {
      const double w = 0.5 - 0.5 * std::cos(2 * Pi * i / FftSize);
      buf[size_t(i)] = 0.5 * (double(left[start + size_t(i)]) + right[start + size_t(i)]) * w;
    }
    Fft(buf);
    for (size_t k = 0; k < power.size(); ++k) power[k] += std::norm(buf[k]);
  }
  std::vector<double> bands;
  const double binHz = sampleRate / FftSize;
  // The last centre is 25 * 2^(28/3), about 16127 Hz; the 1 % margin lets it in and makes 29
  // bands.
  for (double centre = 25; centre <= 16000 * 1.01; centre *= std::pow(2.0, 1.0 / 3)) {
    const double lo = centre / std::pow(2.0, 1.0 / 6), hi = centre * std::pow(2.0, 1.0 / 6);
    double sum = 0;
    // The lower edge is included and the upper is not, so neighbouring bands share no bin. At
    // 48000 Hz a bin is 5.86 Hz wide, and the 25 Hz band holds just bin 4.
    for (size_t k = size_t(std::ceil(lo / binHz)); k < power.size() && double(k) * binHz < hi; ++k) sum += power[k];
    // Mean square of the signal in the band: Parseval over the window's power.
    const double meanSquare = frames ? 2 * sum / (double(frames) * windowPower * FftSize) : 0;
    bands.push_back(ToDb(std::sqrt(meanSquare)));
  }
  return bands;
}

std::vector<double> EnvelopeDb(const std::vector<float>& left, const std::vector<float>& right, double sampleRate,
                               double frameSeconds) {
  const size_t frame = std::max<size_t>(1, size_t(std::lround(sampleRate * frameSeconds)));
  const size_t n = std::min(left.size(), right.size());
  std::vector<double> out;
  // A remainder shorter than a frame adds no entry.
  for (size_t start = 0; start + frame <= n; start += frame) out.push_back(RmsDb(left, right, start, start + frame));
  return out;
}

double Distance(const std::vector<double>& bandsA, const std::vector<double>& envelopeA,
                const std::vector<double>& bandsB, const std::vector<double>& envelopeB) {
  return MeanAbsDifference(Normalised(bandsA), Normalised(bandsB)) +
         MeanAbsDifference(Normalised(envelopeA), Normalised(envelopeB));
}

// Without a blank, find returns npos and the whole name comes back.
std::string Category(const std::string& programName) { return programName.substr(0, programName.find(' ')); }

}  // namespace SoundCheck
