// The instrument's sound as a musician checks it, through the built library
// and the project's host: tuning over long notes.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "VstHost.h"

namespace {

const char* kLibrary = TALVARA_PLUGIN_PATH;
constexpr double Lead = 0.02;  // notes start after the first processing call, which builds the voices

double NoteHz(int note) { return 440.0 * std::exp2((note - 69) / 12.0); }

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
