// The state-variable types follow the cutoff they display: the band-pass
// peak sits at Cutoff across the range and at the rates hosts run, and the
// coefficient stays inside its stability limit at the top of the range.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <string>
#include <vector>

#include "dsp/filter/FilterTypes.h"

namespace {

constexpr int SvfLp = 13, SvfHp = 14, SvfBp = 15, SvfNotch = 16, Peaking = 17;

TSampleRateInfo& Rate(int sr) {
  static TSampleRateInfo r44(44100, 44), r48(48000, 48), r96(96000, 96);
  return sr == 48000 ? r48 : sr == 96000 ? r96 : r44;
}

std::unique_ptr<TDSPFilter> Make(int type, int sr, float cutoff, float res) {
  auto f = CreateFilter(type);
  f->SetRateInfo(Rate(sr));
  f->SetCutoff(cutoff);
  f->SetResonance(res);
  f->Reset();
  return f;
}

// Impulse response, small enough that the band path's gentle saturation
// (b - 0.001 b^3) stays far below its knee.
std::vector<double> ImpulseResponse(TDSPFilter& f, int length) {
  constexpr float Height = 0.01f;
  const int n = f.RateInfo->ChunkSize;
  std::vector<double> h;
  std::vector<float> chunk(n);
  for (int k = 0; static_cast<int>(h.size()) < length; ++k) {
    for (int i = 0; i < n; ++i) chunk[i] = (k == 0 && i == 0) ? Height : 0.0f;
    f.ProcessChunk(chunk.data());
    for (float y : chunk) h.push_back(y / Height);
  }
  h.resize(length);
  return h;
}

double Gain(const std::vector<double>& h, double hz, int sr) {
  std::complex<double> sum = 0;
  const std::complex<double> step = std::polar(1.0, -2 * M_PI * hz / sr);
  std::complex<double> z = 1;
  for (double v : h) {
    sum += v * z;
    z *= step;
  }
  return std::abs(sum);
}

// Frequency of the largest gain between lo and hi: a log grid, then a golden
// section search around the best grid point.
double PeakFrequency(const std::vector<double>& h, int sr, double lo, double hi) {
  const int points = 120;
  double best = lo, bestGain = -1;
  for (int i = 0; i <= points; ++i) {
    const double f = lo * std::pow(hi / lo, double(i) / points);
    const double g = Gain(h, f, sr);
    if (g > bestGain) bestGain = g, best = f;
  }
  const double ratio = std::pow(hi / lo, 1.0 / points);
  double a = best / ratio, b = best * ratio;
  const double phi = 0.5 * (std::sqrt(5.0) - 1);
  for (int i = 0; i < 40; ++i) {
    const double c = b - phi * (b - a), d = a + phi * (b - a);
    if (Gain(h, c, sr) > Gain(h, d, sr))
      b = d;
    else
      a = c;
  }
  return 0.5 * (a + b);
}

}  // namespace

TEST(StateVariableTuning, BandPassPeakSitsAtTheCutoff) {
  // Near the top the two updates per sample warp the peak a little sharp.
  struct Case {
    float Cutoff;
    double Tolerance;
  };
  const Case cases[] = {{50, 0.03}, {100, 0.03}, {300, 0.03}, {1000, 0.03}, {3000, 0.03}, {8000, 0.05}, {10000, 0.06}};
  for (int sr : {44100, 48000, 96000}) {
    for (float res : {0.0f, 0.5f, 1.0f}) {
      for (const auto& [cutoff, tolerance] : cases) {
        auto f = Make(SvfBp, sr, cutoff, res);
        const std::vector<double> h = ImpulseResponse(*f, sr);  // a second rings out even at 50 Hz
        const double peak = PeakFrequency(h, sr, cutoff / 4, std::min(4.0 * cutoff, 0.49 * sr));
        EXPECT_NEAR(peak / cutoff, 1.0, tolerance)
            << "cutoff " << cutoff << " resonance " << res << " @ " << sr << ": peak " << peak << " Hz";
      }
    }
  }
}

// The top of the Cutoff range at the lowest rates, at both ends of each
// type's damping, driven by full-scale noise: the cutoff is held where the
// band path's saturation can still hold the ring, so the output stays
// finite and bounded, and with the most damping it dies away once the input
// stops (the peaking tap rings on by design).
TEST(StateVariableTuning, TopCutoffStaysBounded) {
  for (int type : {SvfLp, SvfHp, SvfBp, SvfNotch, Peaking}) {
    for (int sr : {22050, 44100}) {
      TSampleRateInfo info(sr, sr / 1000);
      for (float cutoff : {8000.0f, 16384.0f, 22050.0f}) {
        for (float res : {0.0f, 1.0f}) {
          auto f = CreateFilter(type);
          f->SetRateInfo(info);
          f->SetCutoff(cutoff);
          f->SetResonance(res);
          f->Reset();
          const int n = info.ChunkSize;
          std::vector<float> chunk(n);
          double peak = 0, tail = 0;
          for (int k = 0; k < 2000; ++k) {
            for (int i = 0; i < n; ++i)
              chunk[i] = k < 1000 ? ConstantBuffers::Noise[(k * n + i) % ConstantBuffers::Length] : 0.0f;
            f->ProcessChunk(chunk.data());
            for (float y : chunk) {
              peak = std::max(peak, double(std::fabs(y)));
              if (k >= 1900) tail = std::max(tail, double(std::fabs(y)));
            }
          }
          const std::string where = std::to_string(type) + " cutoff " + std::to_string(int(cutoff)) + " res " +
                                    std::to_string(res) + " @ " + std::to_string(sr);
          EXPECT_TRUE(std::isfinite(peak)) << where;
          EXPECT_LT(peak, 100.0) << where;
          if (res == 0.0f && type != Peaking) {
            EXPECT_LT(tail, 1e-3) << where;
          }
        }
      }
    }
  }
}
