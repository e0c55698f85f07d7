#include "WavePicture.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace WavePicture {

namespace {

constexpr double Pi = 3.14159265358979323846;
constexpr double LowestHz = 20;
constexpr double GridDb = 20;

struct TColour {
  uint8_t R, G, B;
};
constexpr TColour Background{18, 20, 26};
constexpr TColour Grid{52, 56, 68};
constexpr TColour LeftWave{96, 200, 255};
constexpr TColour RightWave{255, 170, 90};
constexpr TColour SpectrumFill{70, 150, 110};
constexpr TColour SpectrumLine{150, 240, 180};

class TCanvas {
 public:
  TCanvas(int w, int h) : W(w), H(h), Rgb(size_t(w) * size_t(h) * 3) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) Put(x, y, Background);
  }
  void Put(int x, int y, TColour c) {
    if (x < 0 || y < 0 || x >= W || y >= H) return;
    uint8_t* p = &Rgb[(size_t(y) * size_t(W) + size_t(x)) * 3];
    p[0] = c.R;
    p[1] = c.G;
    p[2] = c.B;
  }
  void VLine(int x, int y0, int y1, TColour c) {
    if (y0 > y1) std::swap(y0, y1);
    for (int y = y0; y <= y1; ++y) Put(x, y, c);
  }
  void HLine(int y, int x0, int x1, TColour c) {
    for (int x = x0; x <= x1; ++x) Put(x, y, c);
  }
  int W, H;
  std::vector<uint8_t> Rgb;
};

void Fft(std::vector<std::complex<double>>& a) {
  const size_t n = a.size();
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (size_t len = 2; len <= n; len <<= 1) {
    const std::complex<double> w = std::polar(1.0, -2 * Pi / double(len));
    for (size_t i = 0; i < n; i += len) {
      std::complex<double> wk = 1;
      for (size_t k = 0; k < len / 2; ++k) {
        const std::complex<double> u = a[i + k], v = a[i + k + len / 2] * wk;
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
        wk *= w;
      }
    }
  }
}

void DrawLane(TCanvas& c, const std::vector<float>& s, int top, TColour colour) {
  const int mid = top + WaveLaneHeight / 2;
  const double half = WaveLaneHeight / 2 - 2;
  c.HLine(mid, 0, c.W - 1, Grid);
  c.HLine(top + WaveLaneHeight - 1, 0, c.W - 1, Grid);
  if (s.empty()) return;
  for (int x = 0; x < c.W; ++x) {
    const size_t a = s.size() * size_t(x) / size_t(c.W);
    const size_t b = std::max(a + 1, s.size() * size_t(x + 1) / size_t(c.W));
    float lo = 0, hi = 0;
    for (size_t i = a; i < b && i < s.size(); ++i) {
      const float v = std::isfinite(s[i]) ? std::clamp(s[i], -1.0f, 1.0f) : 0.0f;
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
    c.VLine(x, mid - int(std::lround(hi * half)), mid - int(std::lround(lo * half)), colour);
  }
}

}  // namespace

std::vector<double> MeanSpectrumDb(const std::vector<float>& left, const std::vector<float>& right) {
  const size_t n = std::min(left.size(), right.size());
  const size_t bins = FftSize / 2 + 1;
  std::vector<double> power(bins, 0.0), window(FftSize);
  double windowSum = 0;
  for (int i = 0; i < FftSize; ++i) {
    window[size_t(i)] = 0.5 - 0.5 * std::cos(2 * Pi * i / FftSize);
    windowSum += window[size_t(i)];
  }
  std::vector<std::complex<double>> buf(FftSize);
  int frames = 0;
  for (size_t start = 0; start + FftSize <= n; start += FftSize / 2, ++frames) {
    for (int i = 0; i < FftSize; ++i) {
      const double v = 0.5 * (double(left[start + size_t(i)]) + right[start + size_t(i)]);
      buf[size_t(i)] = std::isfinite(v) ? v * window[size_t(i)] : 0.0;
    }
    Fft(buf);
    for (size_t k = 0; k < bins; ++k) power[k] += std::norm(buf[k]);
  }
  std::vector<double> db(bins, FloorDb);
  if (frames == 0) return db;
  // A full-scale sine gives a peak of windowSum / 2 in its bin: that is 0 dB.
  const double ref = windowSum / 2;
  for (size_t k = 0; k < bins; ++k) {
    const double amp = std::sqrt(power[k] / frames) / ref;
    db[k] = amp > 0 ? std::max(FloorDb, 20 * std::log10(amp)) : FloorDb;
  }
  return db;
}

TPicture Draw(const std::vector<float>& left, const std::vector<float>& right, double sampleRate) {
  TCanvas c(Width, Height);
  DrawLane(c, left, 0, LeftWave);
  DrawLane(c, right, WaveLaneHeight, RightWave);

  const int top = 2 * WaveLaneHeight;
  const double nyquist = sampleRate / 2;
  const double span = std::log(nyquist / LowestHz);
  auto xOf = [&](double hz) { return int(std::lround(std::log(hz / LowestHz) / span * (Width - 1))); };
  auto yOf = [&](double dB) {
    return top + int(std::lround(-dB / -FloorDb * (SpectrumHeight - 1)));
  };
  for (double dB = 0; dB >= FloorDb; dB -= GridDb) c.HLine(yOf(dB), 0, Width - 1, Grid);
  for (double decade = 100; decade < nyquist; decade *= 10) c.VLine(xOf(decade), top, Height - 1, Grid);

  const std::vector<double> db = MeanSpectrumDb(left, right);
  const double binHz = sampleRate / FftSize;
  int prevY = -1;
  for (int x = 0; x < Width; ++x) {
    // The loudest bin under each column, so narrow partials stay visible.
    const double f0 = LowestHz * std::exp(span * x / Width), f1 = LowestHz * std::exp(span * (x + 1) / Width);
    size_t k0 = size_t(std::floor(f0 / binHz)), k1 = std::max(k0 + 1, size_t(std::ceil(f1 / binHz)));
    double best = FloorDb;
    for (size_t k = k0; k < k1 && k < db.size(); ++k) best = std::max(best, db[k]);
    const int y = yOf(std::min(0.0, best));
    c.VLine(x, y, Height - 1, SpectrumFill);
    c.VLine(x, prevY < 0 ? y : prevY, y, SpectrumLine);
    prevY = y;
  }
  return {Width, Height, std::move(c.Rgb)};
}

}  // namespace WavePicture
