// The whole waveform list, rendered: finite output and the right fundamental
// at the ends of the keyboard and at three rates, and pinned statistics.
//
// waveform_stats.txt (next to this file) holds index, name, peak, RMS and DC
// offset of every waveform rendered for one second at note 60, 44100 Hz,
// generator seed 12345. The test regenerates the figures and compares them.
// After a deliberate change of a waveform, rewrite the file with
//   TALVARA_REFRESH_STATS=1 build-<name>/tests/test_osc_catalogue
// and review the difference before committing it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <memory>
#include <numeric>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "dsp/DSPMath.h"
#include "dsp/osc/DSPOscillator.h"
#include "dsp/osc/DSPTableOscillator.h"
#include "dsp/osc/DSPWaveforms.h"

namespace {

constexpr double TwoPi = 6.2831855;  // the range the 2π waveforms wrap at

// What the list promises about a waveform's pitch: the cycle frequency is
// NoteToFrequency(note + Offset) divided by the phase units one cycle spans.
struct Expectation {
  float Offset = 0;
  double UnitsPerCycle = 1;
  bool Periodic = true;
  bool FoldOnly = false;  // nearly repeats at a shorter time: only the fold check applies
};

Expectation Expected(int index) {
  const bool table = (index >= 33 && index <= 42 && index != 38) || index >= 49;
  // "Mix" carries its second harmonic at several times its fundamental, and
  // "PNoise2" is a noise table read several points a sample: an estimator
  // without a hint finds the octave of the one and nothing in the other.
  if (index == 39 || index == 42) return {0, 1, true, true};
  if (table) return {0, 1, true};
  switch (index) {
    // Random draws: no period to measure.
    case 28:
    case 29:
    case 31:
    case 43:
    case 44:
      return {0, 1, false};
    case 15:
    case 20:
    case 22:
    case 23:
      return {24, 4};
    case 16:
      return {7.01955f, 1.5};
    case 17:
      return {12, 2};  // range 4, but sin(πφ) repeats twice in it
    case 18:
      return {31, 4};  // a fifth above the note
    case 19:
      return {31.817954f, TwoPi};
    case 21:
    case 25:
      return {31.817954f, TwoPi};
    // "SawSin" repeats every 2π but wraps by 48 like the default range, which
    // breaks that cycle at each wrap: the signal as a whole repeats every 48,
    // and nearly every 2π, which is what an estimator without a hint finds.
    case 32:
      return {0, 48, true, true};
    case 45:
      return {24, 4};
    case 48:
      return {0, TwoPi / 10};  // sin(5φ) and an even function of it: ten repeats per range
    default:
      return {};
  }
}

std::vector<float> Render(int index, int rate, float note, int samples) {
  TSampleRateInfo info(rate, rate / 1000);
  TDSPOscillator osc;
  osc.SetRateInfo(info);
  osc.SetWaveform(static_cast<float>(index));
  osc.SetPitch(note);
  osc.ResetPhase();  // the rotation waveforms stay silent without it
  const int chunk = info.ChunkSize;
  std::vector<float> out(static_cast<size_t>((samples + chunk - 1) / chunk) * chunk);
  for (size_t c = 0; c < out.size(); c += chunk) osc.ProcessChunk(out.data() + c);
  out.resize(samples);
  return out;
}

// Phase dispersion: the samples sorted by their position within a trial
// period, and the squared steps between neighbours relative to the signal's
// variance. Near 0 when the trial period is a true period (the folded samples
// trace one curve), near 1 when it is not. Needs no whole-sample lag, so it
// also sees through waveforms that alias into noise-like sample sequences.
double PhaseDispersion(const std::vector<float>& x, int start, int length, double period) {
  std::vector<std::pair<double, float>> folded(length);
  double mean = 0;
  for (int i = 0; i < length; ++i) {
    const double n = start + i;
    const float v = 4.0f * std::tanh(0.25f * x[start + i]);  // tames the tangent spikes, keeps the period
    folded[i] = {n / period - std::floor(n / period), v};
    mean += v;
  }
  mean /= length;
  double variance = 0;
  for (const auto& f : folded) variance += (f.second - mean) * (f.second - mean);
  std::sort(folded.begin(), folded.end());
  double steps = 0;
  for (int i = 1; i < length; ++i) {
    const double d = double(folded[i].second) - folded[i - 1].second;
    steps += d * d;
  }
  return variance > 0 ? steps / (2 * variance) : 0.0;
}

double SquaredDifference(const std::vector<float>& x, int start, int lag, int window, int stride) {
  double d = 0;
  for (int i = start; i < start + window; i += stride) {
    const double e = double(x[i]) - x[i + lag];
    d += e * e;
  }
  return d;
}

// 0 when the stretch repeats exactly after `lag`, about 1 when unrelated.
double NormalisedDifference(const std::vector<float>& x, int start, int lag, int window) {
  double energy = 0;
  for (int i = start; i < start + window; ++i) energy += double(x[i]) * x[i] + double(x[i + lag]) * x[i + lag];
  return energy > 0 ? SquaredDifference(x, start, lag, window, 1) / energy : 0.0;
}

// Vertex of the parabola through (-1, a), (0, b), (1, c), kept within half
// a sample: on a nearly flat minimum the vertex is noise.
double ParabolicOffset(double a, double b, double c) {
  const double den = a - 2 * b + c;
  if (!(den > 0)) return 0.0;
  return std::clamp(0.5 * (a - c) / den, -0.5, 0.5);
}

// The lag m·period closest to a whole number of samples, for m in [lo, hi]
// either a multiple of k or prime to k (so the lag is no multiple of any
// longer fraction of the period either).
int CleanestLag(double period, int lo, int hi, int k, bool multipleOfK) {
  int best = -1;
  double bestError = 1;
  for (int m = lo; m <= hi; ++m) {
    if (multipleOfK ? m % k != 0 : std::gcd(m, k) != 1) continue;
    const double lag = m * period;
    const double error = std::fabs(lag - std::round(lag));
    if (error < bestError) bestError = error, best = static_cast<int>(std::lround(lag));
  }
  return best;
}

// Period in samples, measured without knowing the answer beyond its order of
// magnitude: the first dip of the cumulative-mean-normalised difference gives
// a coarse period; lags of m periods then refine it to about 0.5 / m samples;
// finally a half, third or quarter of it is taken when the signal repeats
// after that shorter time too (a non-integer period can make the first clear
// dip fall at two periods).
double MeasurePeriod(std::vector<float> x, double expectedPeriod) {
  // An invertible squashing keeps the period but tames the tangent spikes of
  // "SqrtTan", whose heights change from cycle to cycle.
  double mean = 0;
  for (float& v : x) {
    v = 4.0f * std::tanh(0.25f * v);
    mean += v;
  }
  mean /= x.size();
  for (float& v : x) v = static_cast<float>(v - mean);

  const int start = static_cast<int>(x.size() / 10);  // past the BLIT integrator's settling
  const int size = static_cast<int>(x.size());
  const int maxLag = static_cast<int>(std::ceil(2.5 * expectedPeriod)) + 2;
  const int window = static_cast<int>(4 * expectedPeriod) + 64;
  const int stride = std::max(1, static_cast<int>(expectedPeriod / 100));
  std::vector<double> d(maxLag + 2, 0.0), norm(maxLag + 2, 1.0);
  double running = 0;
  for (int lag = 1; lag <= maxLag + 1; ++lag) {
    d[lag] = SquaredDifference(x, start, lag, window, stride);
    running += d[lag];
    norm[lag] = running > 0 ? d[lag] * lag / running : 1.0;
  }
  constexpr double Dip = 0.2;
  int best = -1;
  for (int lag = 2; lag <= maxLag; ++lag) {
    if (norm[lag] >= Dip) {
      if (best > 0) break;  // end of the first dip
      continue;
    }
    if (best < 0 || norm[lag] < norm[best]) best = lag;
  }
  if (best < 0) {
    best = 2;
    for (int lag = 2; lag <= maxLag; ++lag)
      if (norm[lag] < norm[best]) best = lag;
  }
  double period = best + ParabolicOffset(d[best - 1], d[best], d[best + 1]);

  const int fine = 8192;
  const int w = std::max(fine, static_cast<int>(2 * period));
  for (int m = 2; m < (1 << 24); m *= 2) {
    int center = static_cast<int>(std::lround(m * period));
    if (start + center + 16 + w >= size) break;
    int bestLag = center;
    double bestD = 0;
    for (int attempt = 0; attempt < 8; ++attempt) {
      bestD = std::numeric_limits<double>::max();
      for (int lag = center - 3; lag <= center + 3; ++lag) {
        const double v = SquaredDifference(x, start, lag, w, 1);
        if (v < bestD) bestD = v, bestLag = lag;
      }
      if (std::abs(bestLag - center) < 3 || start + bestLag + 16 + w >= size) break;
      center = bestLag;  // the minimum lies further out: follow it
    }
    const double a = SquaredDifference(x, start, bestLag - 1, w, 1);
    const double c = SquaredDifference(x, start, bestLag + 1, w, 1);
    period = (bestLag + ParabolicOffset(a, bestD, c)) / m;
  }

  // The first dip can also fall at a half or a third of the period when the
  // waveform's fundamental is weak next to its second or third harmonic:
  // folding at the longer period then fits far better.
  const int foldLength = std::min(size - start, 40000);
  const double foldHere = PhaseDispersion(x, start, foldLength, period);
  for (int j = 2; j <= 3; ++j) {
    if (foldHere > 5e-3 && PhaseDispersion(x, start, foldLength, j * period) < 0.2 * foldHere) return j * period;
  }

  // Among many candidate lags one lands within a small fraction of a sample
  // of a whole number of shorter periods; the heavily aliased waveforms at
  // the top of the keyboard only repeat at such lags.
  for (int k = 4; k >= 2; --k) {
    const double shorter = period / k;
    const int hi = std::min(4000 * k, static_cast<int>((size - start - w - 8) / shorter));
    const int lo = std::max(8 * k, hi / 2);
    if (shorter < 2 || hi <= lo) continue;
    const int off = CleanestLag(shorter, lo, hi, k, false);
    const int on = CleanestLag(shorter, lo, hi, k, true);
    const double dOff = NormalisedDifference(x, start, off, w);
    const double dOn = NormalisedDifference(x, start, on, w);
    if (dOn < 0.1 && dOff < std::max(2 * dOn, 1e-3)) return shorter;
  }
  return period;
}

// Relative pitch error the phase itself may cause: each step rounds the
// phase to a multiple of its spacing near the top of its range.
double PhaseQuantisation(int index, int rate, float note) {
  TSampleRateInfo info(rate, rate / 1000);
  TDSPOscillator osc;
  osc.SetRateInfo(info);
  osc.SetWaveform(static_cast<float>(index));
  osc.SetPitch(note);
  const TDSPBaseOscillator& o = osc.Current();
  const double top = index == 38 ? 1.0 : std::fabs(double(o.WrapAt));  // the BLIT counts cycles in [0, 1)
  const double spacing = std::nextafter(top, 2 * top) - top;
  return 0.5 * spacing / o.Increment;
}

struct Stats {
  double Peak = 0, Rms = 0, Dc = 0;
};

Stats Measure(const std::vector<float>& x) {
  Stats s;
  for (float v : x) {
    s.Peak = std::max(s.Peak, std::fabs(double(v)));
    s.Rms += double(v) * v;
    s.Dc += v;
  }
  s.Rms = std::sqrt(s.Rms / x.size());
  s.Dc /= x.size();
  return s;
}

std::string StatsPath() {
  const std::string self = __FILE__;
  return self.substr(0, self.find_last_of('/') + 1) + "waveform_stats.txt";
}

constexpr float StatsNote = 60;
constexpr int StatsRate = 44100;
constexpr uint32_t StatsSeed = 12345;

}  // namespace

// Two measurements. With 32 or more samples per period the period is
// estimated from the signal alone (MeasurePeriod) and must match within
// 0.05 % (under a cent) plus the phase-rounding bound above, which reaches
// about 1 % for the default 96/48 range at note 24 and 96 kHz.
// Every periodic case, including the short periods at the top of the
// keyboard whose harmonics fold over many times, must also fold cleanly at the
// expected period over a span short enough for the phase-rounding drift to
// stay below 1 % of a cycle, and must not fold at a half, third or fifth of it
// (which would mean a higher fundamental). A period off by more than about
// (period / span) would smear the fold: that is this check's tolerance.
TEST(WaveformCatalogue, EveryWaveformIsFiniteAndOnPitch) {
  const int rates[] = {44100, 48000, 96000};
  const float notes[] = {24, 69, 108};
  constexpr double MinSamplesPerPeriod = 32;
  for (int index = 0; index < Waveforms::Count; ++index) {
    const Expectation e = Expected(index);
    for (int rate : rates) {
      for (float note : notes) {
        Random::Seed(2024);
        const double expected = NoteToFrequency(note + e.Offset) / e.UnitsPerCycle;
        const double period = rate / expected;
        // At least a second, and room for the estimator's lags of several periods.
        const int samples = std::max(rate, static_cast<int>(12 * period));
        const std::vector<float> x = Render(index, rate, note, samples);
        bool finite = true;
        for (float v : x) finite = finite && std::isfinite(v);
        ASSERT_TRUE(finite) << Waveforms::Name(index) << " note " << note << " @ " << rate;
        if (!e.Periodic) continue;
        const std::string where = std::to_string(index) + " " + Waveforms::Name(index) + " note " +
                                  std::to_string(int(note)) + " @ " + std::to_string(rate);
        const double drift = PhaseQuantisation(index, rate, note);

        if (period >= MinSamplesPerPeriod && !e.FoldOnly) {
          const double measured = rate / MeasurePeriod(x, period);
          EXPECT_NEAR(measured / expected, 1.0, 5e-4 + drift)
              << where << ": measured " << measured << " Hz, expected " << expected << " Hz";
        }

        const int start = samples / 10;
        const double span = std::min({double(samples - start), 0.01 * period / std::max(drift, 1e-9), 40000.0});
        const int length = static_cast<int>(std::max(span, 2 * period));
        const double atPeriod = PhaseDispersion(x, start, length, period);
        EXPECT_LT(atPeriod, 0.1) << where << " does not repeat at " << period << " samples";
        for (int k : {2, 3, 5}) {
          // Below four samples a fold cannot tell a period from its aliases:
          // a sequence repeating every 21/2 samples also folds at 21/10.
          if (period / k < 4) continue;
          // Ten times the period's dispersion, and clear of it: "Mix" folds at
          // half its period with 0.003 to 0.005, "PNoise2" folds at its own
          // with about 0.007, depending on where the samples fall.
          const double shorter = PhaseDispersion(x, start, length, period / k);
          EXPECT_GT(shorter, std::max(10 * atPeriod, atPeriod + 0.002))
              << where << " also repeats at 1/" << k << " of the period (dispersion " << shorter << " vs " << atPeriod
              << ")";
        }
      }
    }
  }
}

TEST(WaveformCatalogue, StatisticsMatchTheCommittedTable) {
  std::ostringstream fresh;
  std::vector<Stats> now;
  for (int index = 0; index < Waveforms::Count; ++index) {
    Random::Seed(StatsSeed);
    const Stats s = Measure(Render(index, StatsRate, StatsNote, StatsRate));
    now.push_back(s);
    char line[160];
    std::snprintf(line, sizeof line, "%d\t%s\t%.6g\t%.6g\t%.6g\n", index, Waveforms::Name(index), s.Peak, s.Rms, s.Dc);
    fresh << line;
  }
  const char* refresh = std::getenv("TALVARA_REFRESH_STATS");
  if (refresh && std::string(refresh) == "1") {
    std::ofstream out(StatsPath());
    out << "# index\tname\tpeak\trms\tdc  (note 60, 44100 Hz, 1 s, seed 12345)\n" << fresh.str();
    ASSERT_TRUE(out.good()) << StatsPath();
    GTEST_SKIP() << "rewrote " << StatsPath();
  }

  std::ifstream in(StatsPath());
  ASSERT_TRUE(in.good()) << "missing " << StatsPath() << "; create it with TALVARA_REFRESH_STATS=1";
  std::string line;
  int rows = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string index, name, peak, rms, dc;
    std::getline(fields, index, '\t');
    std::getline(fields, name, '\t');
    std::getline(fields, peak, '\t');
    std::getline(fields, rms, '\t');
    std::getline(fields, dc, '\t');
    const int i = std::stoi(index);
    ASSERT_EQ(i, rows) << line;
    ASSERT_LT(i, Waveforms::Count);
    EXPECT_EQ(name, Waveforms::Name(i)) << "list order changed at " << i;
    const double committed[3] = {std::stod(peak), std::stod(rms), std::stod(dc)};
    const double measured[3] = {now[i].Peak, now[i].Rms, now[i].Dc};
    const char* what[3] = {"peak", "rms", "dc"};
    for (int k = 0; k < 3; ++k)
      EXPECT_NEAR(measured[k], committed[k], 1e-4 + 1e-4 * std::fabs(committed[k])) << name << " " << what[k];
    ++rows;
  }
  EXPECT_EQ(rows, Waveforms::Count);
}

// The library carries the tables the build computed; an oscillator made from
// the list must hold exactly what the waveform's rule computes now, so a
// changed rule cannot go unnoticed behind a stale table.
TEST(WaveformCatalogue, BuiltInTablesMatchTheirRules) {
  int tables = 0;
  for (int index = 0; index < Waveforms::Count; ++index) {
    const std::vector<float> rule = Waveforms::GenerateTable(index);
    const std::unique_ptr<TDSPBaseOscillator> osc = Waveforms::Create(index);
    const auto* table = dynamic_cast<const TDSPTableOscillator*>(osc.get());
    ASSERT_EQ(table != nullptr, !rule.empty()) << Waveforms::Name(index);
    if (!table) continue;
    ++tables;
    ASSERT_EQ(rule.size(), static_cast<size_t>(table->TableSize + TDSPTableOscillator::TableGuard));
    for (size_t k = 0; k < rule.size(); ++k)
      ASSERT_EQ(table->TableData()[k], rule[k]) << Waveforms::Name(index) << " entry " << k;
  }
  EXPECT_GT(tables, 30);
}
