// The state-variable types follow the cutoff they display: the band-pass
// peak sits at Cutoff across the range and at the rates hosts run, the
// coefficient stays inside its stability limit at the top of the range, and
// the band-pass and peaking types stay stable at every Resonance.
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
  static TSampleRateInfo r44(44100, 44), r48(48000, 48), r96(96000, 96), r192(192000, 192);
  return sr == 48000 ? r48 : sr == 96000 ? r96 : sr == 192000 ? r192 : r44;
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
// stops.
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
          if (res == 0.0f) {
            EXPECT_LT(tail, 1e-3) << where;
          }
        }
      }
    }
  }
}

// The band-pass and peaking types, which used to ring up from silence, at
// both ends of Resonance across the cutoff range and the rates: one second
// of noise at -92 dBFS or at full scale, then two seconds of silence. The
// quiet noise comes out far below full scale (a filter that rings up by
// itself reached the band path's saturation from it), loud noise stays below
// the band path's saturation (the band-pass) or near the peaking tap's
// largest gain of about 0.73, and the last 100 ms of the silence are at
// least 20 dB below its first 100 ms.
TEST(StateVariableStability, BandPassAndPeakingStayBoundedAndDecay) {
  struct Type {
    int Index;
    double LoudBound;
  };
  const Type types[] = {{SvfBp, 20.0}, {Peaking, 1.0}};
  const double quiet = std::pow(10.0, -92 / 20.0);
  constexpr double QuietBound = 1e-3;  // -60 dBFS
  for (const auto& [type, loudBound] : types)
    for (int sr : {44100, 48000, 96000, 192000})
      for (float res : {0.0f, 1.0f})
        for (float cutoff : {100.0f, 1000.0f, 1500.0f, 4000.0f, 8000.0f, 16384.0f, 22050.0f})
          for (double level : {quiet, 1.0}) {
            auto f = Make(type, sr, cutoff, res);
            const int n = f->RateInfo->ChunkSize;
            const int on = sr / n, total = 3 * sr / n, window = sr / n / 10;
            std::vector<float> chunk(n);
            double peak = 0, first = 0, last = 0;
            for (int k = 0; k < total; ++k) {
              for (int i = 0; i < n; ++i)
                chunk[i] =
                    k < on ? static_cast<float>(level * ConstantBuffers::Noise[(k * n + i) % ConstantBuffers::Length])
                           : 0.0f;
              f->ProcessChunk(chunk.data());
              for (float y : chunk) {
                const double a = std::isfinite(y) ? std::fabs(y) : HUGE_VAL;
                peak = std::max(peak, a);
                if (k >= on && k < on + window) first = std::max(first, a);
                if (k >= total - window) last = std::max(last, a);
              }
            }
            const std::string where = std::string(type == SvfBp ? "SVF BP" : "PEAKING") + " cutoff " +
                                      std::to_string(int(cutoff)) + " res " + std::to_string(res) + " @ " +
                                      std::to_string(sr) + " level " + std::to_string(level);
            EXPECT_LT(peak, level == 1.0 ? loudBound : QuietBound) << where;
            EXPECT_LE(last, 0.1 * first) << where << ": " << first << " -> " << last;
          }
}

// The peaking tap boosts around the cutoff by the 2 / q of the state-variable
// prototype (6 dB at the least Resonance, 9.1 dB at the most) and leaves the
// level a decade below and above it where the input gain puts DC.
TEST(StateVariableStability, PeakingBoostsAroundTheCutoffAndIsFlatElsewhere) {
  for (int sr : {44100, 48000, 96000})
    for (float res : {0.0f, 1.0f})
      for (float cutoff : {100.0f, 300.0f, 1000.0f, 2000.0f}) {
        auto f = Make(Peaking, sr, cutoff, res);
        const std::vector<double> h = ImpulseResponse(*f, sr / 4);
        const double flat = Gain(h, 0, sr);
        const double q = 0.999 - (0.999 - 0.7) * res;
        const std::string where =
            "cutoff " + std::to_string(int(cutoff)) + " res " + std::to_string(res) + " @ " + std::to_string(sr);
        EXPECT_NEAR(20 * std::log10(Gain(h, cutoff, sr) / flat), 20 * std::log10(2 / q), 0.5) << where;
        EXPECT_NEAR(20 * std::log10(Gain(h, cutoff / 10, sr) / flat), 0, 0.2) << where;
        EXPECT_NEAR(20 * std::log10(Gain(h, cutoff * 10, sr) / flat), 0, 0.5) << where;
        const double peak = PeakFrequency(h, sr, cutoff / 4, 4.0 * cutoff);
        EXPECT_NEAR(peak / cutoff, 1.0, 0.05) << where << ": peak " << peak << " Hz";
      }
}
