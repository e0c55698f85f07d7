// The instrument's sound as a musician checks it, through the built library
// and the project's host: tuning over long notes, the state-variable filter's
// tuning.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "VstHost.h"

namespace {

const char* kLibrary = TALVARA_PLUGIN_PATH;
constexpr double Lead = 0.02;  // notes start after the first processing call, which builds the voices

constexpr int OscTuneParam = 28;      // -36 ... 36 semitones
constexpr int Filter1Param = 31;      // on/off
constexpr int Filter1TypeParam = 32;  // 0 ... 50
constexpr int Filter1CutoffParam = 33;  // 10 ... 16384 Hz
constexpr int Filter1QParam = 34;     // 1 ... 1000
constexpr int SvfBandPass = 15;

double NoteHz(int note) { return 440.0 * std::exp2((note - 69) / 12.0); }

double Normalised(double value, double min, double max) { return (value - min) / (max - min); }

double Rms(const std::vector<float>& x, size_t from, size_t to) {
  double sum = 0;
  for (size_t i = from; i < to && i < x.size(); ++i) sum += double(x[i]) * x[i];
  return std::sqrt(sum / double(to - from));
}

// Frequency from the rising zero crossings, interpolated between samples.
double MeasureFrequency(const std::vector<float>& x, size_t from, size_t to, double rate) {
  double first = -1, last = -1;
  long crossings = 0;
  for (size_t i = from + 1; i < to && i < x.size(); ++i) {
    if (x[i - 1] < 0 && x[i] >= 0) {
      const double t = double(i - 1) + x[i - 1] / (x[i - 1] - x[i]);
      if (first < 0) first = t;
      last = t;
      ++crossings;
    }
  }
  return crossings < 2 ? 0 : double(crossings - 1) * rate / (last - first);
}

}  // namespace

// The default sound (a sine) held for ten seconds: the mean pitch over the
// held part, at the three rates hosts most often run.
TEST(Sound, NotesHoldEqualTemperamentOverTenSeconds) {
  const double rates[] = {44100, 48000, 96000};
  const int notes[] = {24, 36, 48, 69, 100};
  const double tenthCent = std::exp2(0.1 / 1200) - 1;
  for (double rate : rates) {
    for (int note : notes) {
      TVstHost host(kLibrary);
      host.Start(rate, 512);
      const TRenderResult r = host.Render({{note, Lead, 10.5, 100, 0}}, 10.5);
      const double hz = MeasureFrequency(r.Left, static_cast<size_t>(0.5 * rate), r.Left.size(), rate);
      EXPECT_NEAR(hz / NoteHz(note), 1.0, tenthCent)
          << "note " << note << " @ " << rate << ": " << hz << " Hz, " << 1200 * std::log2(hz / NoteHz(note))
          << " cent";
    }
  }
}

// The default sine swept in semitone steps through "SVF BP" (the oscillator
// transposed by its Tune): the loudest step and its neighbours, fitted with a
// parabola in decibels over semitones, give the peak.
TEST(Sound, StateVariableBandPassPeaksAtTheDisplayedCutoff) {
  constexpr double Rate = 44100;
  const double cutoffs[] = {100, 1000, 8000};
  for (double cutoff : cutoffs) {
    const int centre = static_cast<int>(std::lround(69 + 12 * std::log2(cutoff / 440)));
    std::vector<double> level;
    const int from = -12, to = 12;
    for (int step = from; step <= to; ++step) {
      TVstHost host(kLibrary);
      host.Start(Rate, 512);
      host.SetParameter(Filter1Param, 1.0f);
      host.SetParameter(Filter1TypeParam, static_cast<float>(SvfBandPass / 50.0));
      host.SetParameter(Filter1CutoffParam, static_cast<float>(Normalised(cutoff, 10, 16384)));
      host.SetParameter(Filter1QParam, static_cast<float>(Normalised(500, 1, 1000)));
      // The note stays at the centre; Tune moves the sine (a note beyond the
      // keyboard's top would not play).
      host.SetParameter(OscTuneParam, static_cast<float>(Normalised(step, -36, 36)));
      const TRenderResult r = host.Render({{centre, Lead, 0.5, 100, 0}}, 0.4);
      level.push_back(20 * std::log10(Rms(r.Left, static_cast<size_t>(0.2 * Rate), static_cast<size_t>(0.4 * Rate)) + 1e-12));
    }
    size_t best = 1;
    for (size_t i = 1; i + 1 < level.size(); ++i)
      if (level[i] > level[best]) best = i;
    const double l = level[best - 1], c = level[best], r = level[best + 1];
    const double curve = l - 2 * c + r;
    const double shift = curve < 0 ? 0.5 * (l - r) / curve : 0;
    const double peak = NoteHz(centre + from + static_cast<int>(best)) * std::exp2(shift / 12);
    EXPECT_NEAR(peak / cutoff, 1.0, 0.05) << "cutoff " << cutoff << " Hz: peak " << peak << " Hz";
  }
}
