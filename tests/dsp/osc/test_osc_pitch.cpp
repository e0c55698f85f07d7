// Long-run pitch accuracy: every oscillator kind, across the keyboard and at
// three rates, keeps equal temperament within 0.1 cent over 10 s.
//
// The pitch is measured from the signal against itself: a short stretch near
// the start is found again at checkpoints up to 10 s later, each search
// centred on where the previous checkpoints predict it. A pitch error e moves
// the stretch by e × (elapsed samples), which over 10 s is 25 samples at
// 0.1 cent and 44100 Hz, far above what a sub-sample fit resolves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "dsp/DSPMath.h"
#include "dsp/osc/DSPOscillator.h"
#include "dsp/osc/DSPWaveforms.h"

namespace {

constexpr double Seconds = 10;
const double TenthCent = std::exp2(0.1 / 1200) - 1;

int IndexOf(const std::string& name) {
  for (int i = 0; i < Waveforms::Count; ++i)
    if (name == Waveforms::Name(i)) return i;
  return -1;
}

double EqualTemperament(double note) { return 440.0 * std::exp2((note - 69) / 12); }

// Sum of squared differences between x[a, a + length) and the stretch `lag`
// later, each without its mean: on a sawtooth a slowly settling offset (the
// band-limited saw's leaky integrator) would otherwise read as a time shift.
// The stretch spans at least a period, so the mean is the offset alone.
double Mismatch(const std::vector<float>& x, size_t a, size_t length, long lag) {
  const size_t b = a + static_cast<size_t>(lag);
  double meanA = 0, meanB = 0;
  for (size_t i = 0; i < length; ++i) meanA += x[a + i], meanB += x[b + i];
  meanA /= double(length);
  meanB /= double(length);
  double sum = 0;
  for (size_t i = 0; i < length; ++i) {
    const double d = (double(x[a + i]) - meanA) - (double(x[b + i]) - meanB);
    sum += d * d;
  }
  return sum;
}

// Measured over expected frequency, from a signal expected to repeat every
// `period` samples.
double MeasuredRatio(const std::vector<float>& x, double period) {
  const size_t length = std::max<size_t>(512, static_cast<size_t>(std::ceil(period)));
  const size_t a = x.size() / 100;  // past any start transient
  const double span = double(x.size() - a - length) - period - 8;
  // The first checkpoint, one or a few cycles on, searches half a period
  // either way (coarse, then fine), so even a pitch a quarter-tone off is
  // found. Later checkpoints are 1.5 times apart: a whole-sample slip at one
  // moves the next prediction by 1.5 samples, well inside their search.
  const long halfPeriod = std::max(1L, static_cast<long>(std::floor(period / 2 - 0.5)));
  auto search = [&](long centre, long reach, long step) {
    long best = 0;
    double bestMismatch = INFINITY;
    for (long lag = centre - reach; lag <= centre + reach; lag += step) {
      if (lag < 1 || a + length + static_cast<size_t>(lag) + 1 >= x.size()) continue;
      const double m = Mismatch(x, a, length, lag);
      if (m < bestMismatch) bestMismatch = m, best = lag;
    }
    return best;
  };
  double estimate = period;
  bool first = true;
  for (double fraction = 0.002;; fraction = std::min(1.0, fraction * 1.5)) {
    const double cycles = std::floor(span * fraction / estimate);
    if (cycles < 1) continue;
    const long centre = std::lround(cycles * estimate);
    long best;
    if (first) {
      const long step = std::max(1L, halfPeriod / 32);
      best = search(search(centre, halfPeriod, step), step, 1);
      first = false;
    } else {
      best = search(centre, std::min(halfPeriod, 32L), 1);
    }
    // Parabola through the best lag and its neighbours.
    const double l = Mismatch(x, a, length, best - 1), c = Mismatch(x, a, length, best),
                 r = Mismatch(x, a, length, best + 1);
    const double curve = l - 2 * c + r;
    const double shift = curve > 0 ? std::clamp(0.5 * (l - r) / curve, -0.5, 0.5) : 0;
    estimate = (double(best) + shift) / cycles;
    if (fraction == 1.0) break;
  }
  return period / estimate;
}

struct Wave {
  const char* Name;
  double Interval;  // semitones above the note the waveform sounds at, by design of the list
};

// One waveform of each phase range and oscillator kind.
const Wave Waves[] = {
    // clang-format off
    {"Sine", 0},        // formula, the default range 96/48
    {"Saw", 0},         // formula through the odd/even fractional part
    {"SinCos", 0},      // range 4
    {"SinExp", 0},      // range 1.5
    {"Exp", 0},         // range 2π
    {"SinCosTan", 7},   // range 4, a fifth above the note
    {"ParaSine", 0},    // the phase over [-2, 2)
    {"Sine2", 0},       // table, 256 points
    {"Bass3", 0},       // table smoothed 1024 times, as the factory basses play it
    {"Saw AA", 0},      // band-limited impulse train
    {"Sine3", 0},       // rotation
    // clang-format on
};

}  // namespace

TEST(OscillatorPitch, EveryKindHoldsEqualTemperamentOverTenSeconds) {
  const int rates[] = {44100, 48000, 96000};
  const int notes[] = {0, 12, 24, 36, 44, 48, 60, 69, 84, 100, 108, 120, 127};
  for (const Wave& w : Waves) {
    const int index = IndexOf(w.Name);
    ASSERT_GE(index, 0) << w.Name;
    for (int rate : rates) {
      TSampleRateInfo info(rate, rate / 1000);
      for (int note : notes) {
        const double expected = EqualTemperament(note + w.Interval);
        // Below three samples per period a lag search cannot tell one cycle
        // from the next.
        if (rate / expected < 3) continue;
        TDSPOscillator osc;
        osc.SetRateInfo(info);
        osc.SetWaveform(static_cast<float>(index));
        osc.SetPitch(static_cast<float>(note));
        osc.ResetPhase();
        const int chunk = info.ChunkSize;
        std::vector<float> x(static_cast<size_t>(Seconds * rate) / chunk * chunk);
        for (size_t c = 0; c < x.size(); c += chunk) osc.ProcessChunk(x.data() + c);
        const double ratio = MeasuredRatio(x, rate / expected);
        EXPECT_NEAR(ratio, 1.0, TenthCent)
            << w.Name << " note " << note << " @ " << rate << ": " << 1200 * std::log2(ratio) << " cent";
      }
    }
  }
}

// The LFOs step once per tick through the wrapper's per-sample path at
// their own fixed rate, with the frequency set directly: slow rates have the
// smallest steps and drifted most.
TEST(OscillatorPitch, LfoRatesHoldOverTenSecondsOfTheirRate) {
  const double rates[] = {0.5, 1, 5, 20, 100, 500};
  for (const char* name : {"Sine", "Triangle", "Saw"}) {
    const int index = IndexOf(name);
    ASSERT_GE(index, 0) << name;
    for (double hz : rates) {
      TDSPOscillator lfo;
      lfo.SetRateInfo(LfoRateInfo);
      lfo.SetWaveform(static_cast<float>(index));
      lfo.SetFrequency(static_cast<float>(hz));
      lfo.ResetPhase();
      const int rate = LfoRateInfo.SampleRate;
      std::vector<float> x(static_cast<size_t>(Seconds * rate));
      for (float& v : x) {
        lfo.Process();
        v = lfo.Output;
      }
      // The frequency a float can hold is the one asked for.
      const double ratio = MeasuredRatio(x, rate / double(static_cast<float>(hz)));
      EXPECT_NEAR(ratio, 1.0, TenthCent) << name << " " << hz << " Hz: " << 1200 * std::log2(ratio) << " cent";
    }
  }
}
