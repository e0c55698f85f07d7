#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "dsp/filter/BiquadFilters.h"
#include "dsp/filter/ButterworthFilters.h"
#include "dsp/filter/FilterTypes.h"
#include "dsp/filter/RBJFilters.h"
#include "dsp/filter/ResonantFilters.h"

namespace {

using namespace FilterTypes;

TSampleRateInfo& Rate(int sr) {
  static TSampleRateInfo r44(44100, 44), r48(48000, 48), r96(96000, 96);
  return sr == 48000 ? r48 : sr == 96000 ? r96 : r44;
}

std::unique_ptr<TDSPFilter> Make(int type, int sr, float cutoff, float res = 0.5f, float bw = 0.5f) {
  auto f = CreateFilter(type);
  f->SetRateInfo(Rate(sr));
  f->SetCutoff(cutoff);
  f->SetResonance(res);
  f->SetBandwidth(bw);
  f->Reset();
  return f;
}

std::complex<double> Analytic(const TBiquadSection& s, double hz, int sr) {
  const std::complex<double> z1 = std::polar(1.0, -2 * M_PI * hz / sr);
  const std::complex<double> z2 = z1 * z1;
  return (double(s.b0) + double(s.b1) * z1 + double(s.b2) * z2) / (1.0 + double(s.a1) * z1 + double(s.a2) * z2);
}

// Impulse response through ProcessChunk. The impulse is large so the biquad
// family's snapping of tiny outputs does not cut the tail short.
std::vector<double> ImpulseResponse(TDSPFilter& f, int length, float height = 100.0f) {
  const int n = f.RateInfo->ChunkSize;
  std::vector<double> h;
  std::vector<float> chunk(n);
  for (int k = 0; static_cast<int>(h.size()) < length; ++k) {
    for (int i = 0; i < n; ++i) chunk[i] = (k == 0 && i == 0) ? height : 0.0f;
    f.ProcessChunk(chunk.data());
    for (float y : chunk) h.push_back(y / height);
  }
  h.resize(length);
  return h;
}

std::complex<double> Dft(const std::vector<double>& h, double hz, int sr) {
  std::complex<double> sum = 0;
  const double w = 2 * M_PI * hz / sr;
  for (size_t n = 0; n < h.size(); ++n) sum += h[n] * std::polar(1.0, -w * double(n));
  return sum;
}

// Steady-state gain of a sine through the filter (after settling).
double SineGain(TDSPFilter& f, double hz, int settle = 8000, int measure = 8000) {
  const int sr = f.RateInfo->SampleRate;
  const int n = f.RateInfo->ChunkSize;
  std::vector<float> chunk(n);
  double in2 = 0, out2 = 0;
  for (int k = 0; k * n < settle + measure; ++k) {
    for (int i = 0; i < n; ++i) chunk[i] = static_cast<float>(std::sin(2 * M_PI * hz * (k * n + i) / sr));
    const std::vector<float> x = chunk;
    f.ProcessChunk(chunk.data());
    if (k * n < settle) continue;
    for (int i = 0; i < n; ++i) {
      in2 += double(x[i]) * x[i];
      out2 += double(chunk[i]) * chunk[i];
    }
  }
  return std::sqrt(out2 / in2);
}

}  // namespace

// ---- catalogue ----

TEST(FilterTypeList, NamesInListOrder) {
  EXPECT_EQ(FilterTypes::Count, 38);
  EXPECT_EQ(FilterTypes::DisplayKind, 39);
  struct Anchor {
    int index;
    const char* name;
  };
  // The names of the code's list indices are the names of the list.
  // clang-format off
  const Anchor anchors[] = {{BwLp, "BW LP"},     {BwBr2, "BW BR2"},   {Lp24b, "24DB LP2"}, {Lp1, "LP1"},
                            {Peaking, "PEAKING"}, {Res, "RES"},        {PeakEq, "PEAK-EQ"}, {CBandpass, "Bandpass"},
                            {Eq1, "4PoleEQ1"},    {Vocal2, "Vocal2"},  {Rnd2, "RND2"},      {OnePole, "12DB LP"},
                            // clang-format on
                            {Lp24, "24DB LP"},
                            {Lp24c, "24DB LP3"},
                            {SvfNotch, "SVF NOTCH"},
                            {RbjApf, "RBJ APF"}};
  for (const Anchor& a : anchors) EXPECT_STREQ(FilterTypeName(a.index), a.name) << a.index;
  std::set<std::string> names;
  for (int i = 0; i < FilterTypes::Count; ++i) {
    ASSERT_NE(FilterTypes::List()[i].Create, nullptr) << i;
    EXPECT_STRNE(FilterTypeName(i), "") << i;
    names.insert(FilterTypeName(i));
  }
  EXPECT_EQ(names.size(), 38u);
}

TEST(FilterTypeList, IndexesPastTheListCreateFirstTypeAndShowNoName) {
  for (int index = 38; index <= 50; ++index) {
    EXPECT_STREQ(FilterTypeName(index), "") << index;
    auto f = CreateFilter(index);
    EXPECT_NE(dynamic_cast<TButterworthFilter1LP*>(f.get()), nullptr) << index;
  }
  EXPECT_STREQ(FilterTypeName(-1), "");
}

TEST(FilterTypeList, RndTypesBehaveIdentically) {
  auto a = Make(Rnd1, 44100, 5000);
  auto b = Make(Rnd2, 44100, 5000);
  std::vector<float> x(44), y(44);
  for (int k = 0; k < 50; ++k) {
    for (int i = 0; i < 44; ++i) x[i] = y[i] = ConstantBuffers::Noise[k * 44 + i];
    a->ProcessChunk(x.data());
    b->ProcessChunk(y.data());
    ASSERT_EQ(x, y) << k;
  }
}

// ---- base parameters ----

namespace {
struct CountingRBJ : TRBJFilterLP {
  int Recalcs = 0;
  void Recalculate() override {
    ++Recalcs;
    TRBJFilterLP::Recalculate();
  }
};
}  // namespace

TEST(FilterParameters, SettersCompareClampAndRecompute) {
  CountingRBJ f;
  const float b0 = f.Section()->b0;
  f.SetCutoff(8000);  // the value at creation
  EXPECT_EQ(f.Recalcs, 0);
  f.SetCutoff(30000);
  EXPECT_EQ(f.Cutoff, 22050.0f);
  EXPECT_EQ(f.Recalcs, 1);
  EXPECT_NE(f.Section()->b0, b0);
  f.SetCutoff(22050);
  EXPECT_EQ(f.Recalcs, 1);

  struct Case {
    void (TDSPFilter::*set)(float);
    float TDSPFilter::*field;
    float in, stored;
  };
  const Case cases[] = {
      {&TDSPFilter::SetCutoff, &TDSPFilter::Cutoff, -5, 0.001f},
      {&TDSPFilter::SetCutoff, &TDSPFilter::Cutoff, 1234.5f, 1234.5f},
      {&TDSPFilter::SetResonance, &TDSPFilter::Resonance, 2, 0.999f},
      {&TDSPFilter::SetResonance, &TDSPFilter::Resonance, 0, 0.001f},
      {&TDSPFilter::SetBandwidth, &TDSPFilter::Bandwidth, -1, 0.001f},
      {&TDSPFilter::SetBandwidth, &TDSPFilter::Bandwidth, 1.5f, 0.999f},
  };
  for (const Case& c : cases) {
    CountingRBJ g;
    (g.*c.set)(c.in);
    EXPECT_EQ(g.*c.field, c.stored) << c.in;
    EXPECT_EQ(g.Recalcs, 1) << c.in;
  }
}

TEST(FilterParameters, BaseMappingsAndUpdateBracket) {
  TDSPFilter f;  // base mappings, 44100 Hz
  f.SetResonance(0.5f);
  EXPECT_NEAR(f.ScaledResonance, 0.001 + 0.998 * 0.5, 1e-6);
  EXPECT_NEAR(f.ScaledBandwidth, 0.001 + (22050 - 0.001) * 0.5, 0.01);

  f.BeginUpdate();
  f.BeginUpdate();
  f.SetCutoff(11025);
  const float before = f.ScaledCutoff;
  f.EndUpdate();
  EXPECT_EQ(f.ScaledCutoff, before) << "inner bracket closed: nothing recomputed yet";
  f.EndUpdate();
  EXPECT_NEAR(f.ScaledCutoff, 10.001 + (16384 - 10.001) * 0.5, 0.01);
  f.EndUpdate();  // unbalanced close stays harmless
  EXPECT_EQ(f.UpdateLock, 0);
}

namespace {
// One chunk of noise through a filter, as bits, so two filters compare
// exactly (a NaN output compares equal to itself).
std::vector<uint32_t> NoiseBits(TDSPFilter& f, int offset) {
  const int n = f.RateInfo->ChunkSize;
  std::vector<float> chunk(n);
  for (int i = 0; i < n; ++i) chunk[i] = ConstantBuffers::Noise[(offset + i) % ConstantBuffers::Length];
  f.ProcessChunk(chunk.data());
  std::vector<uint32_t> bits(n);
  std::memcpy(bits.data(), chunk.data(), n * sizeof(float));
  return bits;
}
}  // namespace

// The one-step update leaves a filter as the setter bracket does, whether it
// computes its coefficients or takes them from a twin of any type.
TEST(FilterParameters, UpdateSettingsEqualsTheSetterBracket) {
  struct Step {
    float cutoff, resonance, bandwidth;
  };
  const Step steps[] = {
      {1200, 0.3f, 0.4f},   {1200, 0.3f, 0.4f},   // unchanged
      {30000, 0.3f, 0.4f},  {22050, 0.3f, 0.4f},  // clamps onto the stored value
      {500, 2.0f, -1.0f},   {500, 0.9f, 0.2f},    // resonance and bandwidth alone
      {-7, 0.001f, 0.999f}, {9000, 0.6f, 0.6f},  {9000.5f, 0.6f, 0.6f}, {std::nanf(""), 0.5f, 0.5f}, {3000, 0.5f, 0.5f},
  };
  for (int type = 0; type < Count; ++type) {
    auto bracket = Make(type, 48000, 8000);
    auto update = Make(type, 48000, 8000);
    auto twinned = Make(type, 48000, 8000);
    // Twins of every design hold the step's settings, so wrong coefficients
    // taken from any of them show.
    std::vector<std::unique_ptr<TDSPFilter>> twins;
    for (int rate : {48000, 44100})
      for (int other = 0; other < Count; ++other) twins.push_back(Make(other, rate, 8000));
    int offset = 0;
    for (const Step& s : steps) {
      bracket->BeginUpdate();
      bracket->SetCutoff(s.cutoff);
      bracket->SetResonance(s.resonance);
      bracket->SetBandwidth(s.bandwidth);
      bracket->EndUpdate();
      update->UpdateSettings(s.cutoff, s.resonance, s.bandwidth);
      bracket->Reset();
      update->Reset();
      const auto want = NoiseBits(*bracket, offset);
      ASSERT_EQ(NoiseBits(*update, offset), want) << type << " at cutoff " << s.cutoff;
      for (size_t other = 0; other < twins.size(); ++other) {
        twins[other]->UpdateSettings(s.cutoff, s.resonance, s.bandwidth);
        twinned->UpdateSettings(s.cutoff, s.resonance, s.bandwidth, twins[other].get());
        twinned->Reset();
        ASSERT_EQ(NoiseBits(*twinned, offset), want) << type << " twinned with " << other << " at cutoff " << s.cutoff;
        // Give the next twin something to change.
        twinned->UpdateSettings(777, 0.25f, 0.75f);
      }
      offset += 48;
    }
  }
}

namespace {
template <typename Design>
struct Counting : Design {
  int Recalcs = 0;
  void Recalculate() override {
    ++Recalcs;
    Design::Recalculate();
  }
};
}  // namespace

// Which twins hand over their coefficients: the four-stage 24 dB design
// across its three taps, a one-biquad design to its own class at the same
// rate, and nothing across designs or rates.
TEST(FilterParameters, TwinsHandOverCoefficientsOnlyWithinTheirDesign) {
  struct Case {
    int receiver, receiverRate, twin, twinRate;
    bool copies;
  };
  const Case cases[] = {
      {Hp24, 44100, Lp24c, 44100, true},   {Bp24, 96000, Lp24c, 44100, true},  // no rate in the design
      {Lp24, 44100, Lp24c, 44100, false},  {RbjLp, 44100, RbjLp, 44100, true},   {RbjLp, 44100, RbjHp, 44100, false},
      {RbjLp, 48000, RbjLp, 44100, false}, {Vocal1, 44100, Vocal1, 44100, true}, {Vocal1, 44100, Vocal2, 44100, false},
      {BwLp, 44100, BwHp, 44100, false},   {Eq1, 48000, Eq1, 96000, false},      {SvfLp, 44100, SvfLp, 44100, false},
  };
  for (const Case& c : cases) {
    auto twin = Make(c.twin, c.twinRate, 2500, 0.7f, 0.3f);
    auto receiver = Make(c.receiver, c.receiverRate, 2500, 0.7f, 0.3f);
    EXPECT_EQ(receiver->CopyCoefficients(*twin), c.copies) << c.receiver << " from " << c.twin;
  }
  // A class derived from a design may compute otherwise, so it computes.
  Counting<T24DBResonantFilter2HP> high;
  Counting<TRBJFilterLP> derived;
  auto left = Make(Lp24c, 44100, 2500, 0.7f);
  auto rbj = Make(RbjLp, 44100, 2500, 0.7f);
  high.SetRateInfo(Rate(44100));
  derived.SetRateInfo(Rate(44100));
  high.Recalcs = derived.Recalcs = 0;
  high.UpdateSettings(2500, 0.7f, 0.5f, left.get());
  derived.UpdateSettings(2500, 0.7f, 0.5f, rbj.get());
  EXPECT_EQ(high.Recalcs, 0) << "the four-stage taps differ only in their output";
  EXPECT_EQ(derived.Recalcs, 1);
  high.Reset();
  auto fresh = Make(Hp24, 44100, 2500, 0.7f);
  EXPECT_EQ(NoiseBits(high, 0), NoiseBits(*fresh, 0));
}

TEST(FilterParameters, RateConstants) {
  TDSPFilter f;
  f.SetRateInfo(Rate(48000));
  EXPECT_FLOAT_EQ(f.QuarterRate, 11520);
  EXPECT_FLOAT_EQ(f.HundredthRate, 480);
  EXPECT_FLOAT_EQ(f.PiOverRate, 3.1415927f / 48000);
  EXPECT_FLOAT_EQ(f.TwoPiRate, 48000 * 2 * 3.1415927f);
  EXPECT_FLOAT_EQ(f.TwoOverRate, 2.0f / 48000);
}

TEST(FilterParameters, WorkBuffersFollowUseBuffers) {
  TSampleRateInfo rate(44100, 44);
  TDSPFilter with, without;
  with.SetUseBuffers(true);
  with.SetRateInfo(rate);
  without.SetRateInfo(rate);
  for (int k = 0; k < TDSPFilter::WorkBufferCount; ++k) {
    ASSERT_NE(with.WorkBuffers[k], nullptr);
    with.WorkBuffers[k][rate.PaddedBlock - 1] = 1.0f;  // the whole padded block is writable
    EXPECT_EQ(without.WorkBuffers[k], nullptr);
  }
}

TEST(FilterParameters, RateChangeRecomputesCoefficients) {
  // The formant is an absolute frequency, so the same Cutoff designs differently per rate.
  auto f = Make(Vocal2, 44100, 300);
  const float b1 = f->Section()->b1;
  f->SetRateInfo(Rate(96000));
  auto fresh = Make(Vocal2, 96000, 300);
  EXPECT_NE(f->Section()->b1, b1);
  EXPECT_EQ(f->Section()->b1, fresh->Section()->b1);
}

// ---- mappings of particular types ----

TEST(FilterMapping, ResonantButterworthFrequencyClamps) {
  // At 44100 Hz the design frequency is held to [40, 21830] Hz; for the low-pass it is mirrored.
  struct Case {
    int type;
    float a, b;  // cutoffs that must design the same filter
  };
  const Case same[] = {{BwLp, 100, 220}, {BwLp, 22040, 22010}, {BwHp, 10, 40}, {BwHp, 21900, 21830}};
  for (const Case& c : same) {
    auto fa = Make(c.type, 44100, c.a, 0.3f);
    auto fb = Make(c.type, 44100, c.b, 0.3f);
    EXPECT_FLOAT_EQ(fa->Section()->b0, fb->Section()->b0) << c.type << " " << c.a;
    EXPECT_FLOAT_EQ(fa->Section()->a1, fb->Section()->a1) << c.type << " " << c.a;
  }
  auto inside = Make(BwLp, 44100, 230, 0.3f);
  EXPECT_NE(inside->Section()->a1, Make(BwLp, 44100, 220, 0.3f)->Section()->a1);
}

TEST(FilterMapping, KnownGains) {
  // Gains the designs promise at a characteristic frequency, checked on the
  // coefficients' own response and, where cheap, with a sine.
  struct Case {
    const char* what;
    int type, sr;
    float cutoff, res, bw;
    double hz, gain, tol;
  };
  const double q = 0.001 + 0.998 * 0.5;  // ScaledResonance at Resonance 0.5
  const Case cases[] = {
      {"Butterworth -3 dB point", BwLp2, 44100, 1000, 0.5f, 0.5f, 1000, M_SQRT1_2, 1e-3},
      {"rate-scaled cutoff at 48k", BwLp2, 48000, 1000, 0.5f, 0.5f, 1000 * 24000.0 / 22050, M_SQRT1_2, 1e-3},
      {"high-pass -3 dB point", BwHp2, 44100, 2000, 0.5f, 0.5f, 2000, M_SQRT1_2, 1e-3},
      {"band-pass unity at centre", BwBp2, 44100, 3000, 0.5f, 0.05f, 3000, 1.0, 1e-3},
      {"band-reject zero at centre", BwBr2, 44100, 3000, 0.5f, 0.05f, 3000, 0.0, 1e-3},
      {"RBJ LP gain Q at f0 = 0.49 x Cutoff", RbjLp, 44100, 8000, 0.5f, 0.5f, 3920, q, 1e-3},
      {"RBJ HP gain Q at f0", RbjHp, 44100, 8000, 0.5f, 0.5f, 3920, q, 1e-3},
      {"RBJ BPFS peak gain Q", RbjBpfs, 44100, 8000, 0.5f, 0.3f, 3920, q, 1e-3},
      {"RBJ BPFP 0 dB peak", RbjBpfp, 44100, 8000, 0.5f, 0.3f, 3920, 1.0, 1e-3},
      {"RBJ notch zero at f0", RbjNotch, 44100, 8000, 0.5f, 0.1f, 3920, 0.0, 1e-3},
      {"RBJ all-pass below f0", RbjApf, 44100, 8000, 0.5f, 0.1f, 500, 1.0, 1e-3},
      {"RBJ all-pass above f0", RbjApf, 44100, 8000, 0.5f, 0.1f, 9000, 1.0, 1e-3},
      {"PEAK-EQ gain A^2 at f0", PeakEq, 44100, 8000, 0.5f, 0.3f, 3920, std::pow(10.0, 2 * 1.9675 * q), 1e-2},
      {"low shelf gain A^2 at DC", LowShelf, 44100, 4000, 0.25f, 0.7f, 0,
       std::exp(2 * 78.7 * (0.001 + 0.998 * 0.25) * 0.057564627), 1e-2},
      {"high shelf gain A^2 at Nyquist", HighShelf, 44100, 4000, 0.25f, 0.7f, 22050,
       std::exp(2 * 78.7 * (0.001 + 0.998 * 0.25) * 0.057564627), 1e-2},
      {"IIR notch zero at cutoff", IirNotch, 44100, 2500, 0.9f, 0.5f, 2500, 0.0, 1e-3},
      {"second-order all-pass", Phaser, 44100, 2500, 0.9f, 0.5f, 700, 1.0, 1e-3},
      {"4PoleEQ2 peak 0.5 x 9", Eq2, 44100, 2500, 0.5f, 0.5f, 2500, 4.5, 1e-3},
      {"4PoleEQ2 DC gain", Eq2, 44100, 2500, 0.5f, 0.5f, 0, 0.5, 1e-3},
      {"4PoleLP DC gain", Pole4Lp, 44100, 2500, 0.5f, 0.5f, 0, 1.0, 1e-3},
  };
  for (const Case& c : cases) {
    auto f = Make(c.type, c.sr, c.cutoff, c.res, c.bw);
    ASSERT_NE(f->Section(), nullptr) << c.what;
    EXPECT_NEAR(std::abs(Analytic(*f->Section(), c.hz, c.sr)), c.gain, c.tol * std::max(1.0, c.gain)) << c.what;
  }
}

TEST(FilterMapping, OnePoleNearZeroCutoffPassesInput) {
  auto f = Make(OnePole, 44100, 0.001f);
  std::vector<float> x(44);
  double worst = 0;
  for (int k = 0; k < 20; ++k) {
    for (int i = 0; i < 44; ++i) x[i] = ConstantBuffers::Noise[k * 44 + i];
    const std::vector<float> in = x;
    f->ProcessChunk(x.data());
    for (int i = 0; i < 44; ++i) worst = std::max(worst, std::fabs(double(x[i]) - in[i]));
  }
  EXPECT_LT(worst, 1e-4);
}

TEST(FilterMapping, NonBiquadTypesFilterTheRightBand) {
  // Gain of a low and a high sine; the type decides which must be louder, and by how much.
  struct Case {
    int type;
    float cutoff, res;
    double low, high;
    bool lowWins;
    double margin = 3;
  };
  const Case cases[] = {
      {OnePole, 20000, 0.5f, 100, 15000, true},  {Lp24, 2000, 0.3f, 200, 12000, true},
      {Lp24b, 4000, 0.3f, 200, 12000, true},     {Lp24c, 2000, 0.3f, 200, 12000, true},
      {Hp24, 2000, 0.3f, 100, 12000, false},     {Lp1, 2000, 0.3f, 200, 12000, true},
      {SvfLp, 500, 0.5f, 200, 20000, true, 1.5}, {SvfHp, 500, 0.5f, 200, 20000, false, 1.5},
  };
  for (const Case& c : cases) {
    auto lo = Make(c.type, 44100, c.cutoff, c.res);
    auto hi = Make(c.type, 44100, c.cutoff, c.res);
    const double gl = SineGain(*lo, c.low), gh = SineGain(*hi, c.high);
    if (c.lowWins)
      EXPECT_GT(gl, c.margin * gh) << FilterTypeName(c.type) << " low " << gl << " high " << gh;
    else
      EXPECT_GT(gh, c.margin * gl) << FilterTypeName(c.type) << " low " << gl << " high " << gh;
  }
}

// ---- measured against analytic response ----

TEST(FilterResponse, BiquadTypesMeasureTheirOwnCoefficients) {
  const float cutoffs[] = {300, 2500, 9000};
  const double probes[] = {60, 440, 1000, 2500, 5000, 11000, 18000};
  int checked = 0;
  for (int sr : {44100, 96000}) {
    for (int t = 0; t < FilterTypes::Count; ++t) {
      for (float c : cutoffs) {
        auto f = Make(t, sr, c, 0.4f, 0.4f);
        if (!f->Section()) continue;
        const TBiquadSection coeff = *f->Section();
        const std::vector<double> h = ImpulseResponse(*f, 32768);
        for (double hz : probes) {
          const double want = std::abs(Analytic(coeff, hz, sr));
          const double got = std::abs(Dft(h, hz, sr));
          EXPECT_NEAR(got, want, 2e-3 * std::max(1.0, want))
              << FilterTypeName(t) << " sr " << sr << " cutoff " << c << " at " << hz << " Hz";
          ++checked;
        }
      }
    }
  }
  // 24 single-biquad types.
  EXPECT_EQ(checked, 2 * 24 * 3 * 7);
}

TEST(FilterResponse, SineAgreesWithImpulseResponse) {
  // The steady-state gain of a sine is the same response measured the other way.
  struct Case {
    int type;
    float cutoff, res, bw;
    double hz;
  };
  // clang-format off
  const Case cases[] = {{BwLp, 2000, 0.8f, 0.5f, 2000}, {RbjBpfs, 6000, 0.7f, 0.3f, 2940},
                        {Vocal1, 1000, 0.3f, 0.5f, 500}, {Res, 4000, 0.5f, 0.01f, 4000}};
  // clang-format on
  for (const Case& c : cases) {
    auto f = Make(c.type, 44100, c.cutoff, c.res, c.bw);
    const double want = std::abs(Analytic(*f->Section(), c.hz, 44100));
    EXPECT_NEAR(SineGain(*f, c.hz, 20000, 44100), want, 5e-3 * std::max(1.0, want)) << FilterTypeName(c.type);
  }
}

TEST(FilterResponse, ChunkAndSamplePathsAgree) {
  // Every type has an unrolled chunk loop besides Process; both must give the same samples
  // and leave the same state behind.
  for (int t = 0; t < FilterTypes::Count; ++t) {
    auto chunked = Make(t, 48000, 1800, 0.7f, 0.3f);
    auto single = Make(t, 48000, 1800, 0.7f, 0.3f);
    std::vector<float> chunk(48);
    for (int k = 0; k < 30; ++k) {
      for (int i = 0; i < 48; ++i) chunk[i] = ConstantBuffers::Noise[(k * 48 + i) % ConstantBuffers::Length];
      const std::vector<float> in = chunk;
      chunked->ProcessChunk(chunk.data());
      for (int i = 0; i < 48; ++i) {
        single->Input = in[i];
        single->Process();
        float y = single->Output;
        FlushDenormal(y);
        ASSERT_EQ(chunk[i], y) << FilterTypeName(t) << " chunk " << k << " sample " << i;
      }
      ASSERT_EQ(chunked->Input, single->Input) << FilterTypeName(t);
      ASSERT_EQ(chunked->Output, single->Output) << FilterTypeName(t);
    }
  }
}

namespace {

// Filter types that share one signal path and differ in their tap or settings.
int SiblingType(int type, int k) {
  const std::vector<std::vector<int>> families = {{9, 10, 11}, {13, 14, 15, 16, 17}, {36, 37}};
  for (const auto& f : families)
    for (size_t m = 0; m < f.size(); ++m)
      if (f[m] == type) return f[(m + static_cast<size_t>(k)) % f.size()];
  return type;
}

std::vector<std::unique_ptr<TDSPFilter>> ChainFilters(int type, int count, TSampleRateInfo& rate, float shift) {
  std::vector<std::unique_ptr<TDSPFilter>> out;
  for (int k = 0; k < count; ++k) {
    auto f = CreateFilter(SiblingType(type, k));
    f->SetRateInfo(rate);
    f->SetCutoff(150.0f + 1300.0f * static_cast<float>(k) + shift);
    f->SetResonance(0.05f + 0.06f * static_cast<float>(k));
    f->SetBandwidth(0.3f);
    f->Reset();
    out.push_back(std::move(f));
  }
  return out;
}

// The widest lanes the group passes may use; past what the processor has, its widest.
void LimitLanes(int width) {
#ifdef TALVARA_WIDE_LANES
  FilterLanes::LimitLaneWidth(width);
#else
  (void)width;
#endif
}

std::vector<uint32_t> Bits(const std::vector<std::vector<float>>& chunks) {
  std::vector<uint32_t> bits;
  for (const auto& c : chunks)
    for (float v : c) {
      uint32_t b;
      std::memcpy(&b, &v, 4);
      bits.push_back(b);
    }
  return bits;
}

}  // namespace

TEST(FilterGroups, GroupPassesEqualEachFiltersOwnChunks) {
  // The group passes (interleaved, or four chains per register) must leave
  // every chunk and filter exactly as its own ProcessChunk does: for any
  // number of chains up to the maximum, chunks whose length is no multiple
  // of the lane width, taps of one design mixed in a group, and input loud
  // enough to clip. A pass that declines must leave the chunks untouched.
  // Where the processor has wider lanes, the narrower passes are checked too.
  // 101 samples take the lane passes through runs of rows and a short last one.
  static TSampleRateInfo r43(43000, 43), r44(44100, 44), r101(101000, 101);
  for (int width : {4, 8, 16})
    for (TSampleRateInfo* rate : {&r43, &r44, &r101})
      for (int t = 0; t < FilterTypes::Count; ++t)
        for (int count : {1, 2, 3, 5, 8, 11, 16, 20, TDSPFilter::MaxChunkGroup})
          for (bool pair : {false, true}) {
            SCOPED_TRACE(std::string(FilterTypeName(t)) + " chains " + std::to_string(count) + (pair ? " pair" : "") +
                         " chunk " + std::to_string(rate->ChunkSize) + " lanes " + std::to_string(width));
            LimitLanes(width);
            auto first = ChainFilters(t, count, *rate, 0), second = ChainFilters(t, count, *rate, 700);
            auto ownFirst = ChainFilters(t, count, *rate, 0), ownSecond = ChainFilters(t, count, *rate, 700);
            std::vector<TDSPFilter*> a, b;
            for (int k = 0; k < count; ++k) {
              a.push_back(first[k].get());
              b.push_back(second[k].get());
            }
            const int n = rate->ChunkSize;
            std::vector<std::vector<float>> chunks(count, std::vector<float>(n)), own = chunks;
            for (int c = 0; c < 6; ++c) {
              for (int k = 0; k < count; ++k)
                for (int i = 0; i < n; ++i) {
                  const float gain = k % 5 == 0 ? 4000.0f : 1.0f + static_cast<float>(k);
                  chunks[k][i] = own[k][i] =
                      gain * ConstantBuffers::Noise[(c * n + i + 97 * k) % ConstantBuffers::Length];
                }
              std::vector<float*> values;
              for (auto& chunk : chunks) values.push_back(chunk.data());
              const std::vector<uint32_t> before = Bits(chunks);
              bool done = pair ? a[0]->ProcessChunkGroupPair(a.data(), b.data(), values.data(), count)
                               : a[0]->ProcessChunkGroup(a.data(), values.data(), count);
              if (!done) {
                ASSERT_EQ(Bits(chunks), before);
                for (int k = 0; k < count; ++k) a[k]->ProcessChunk(values[k]);
                done = !pair;
              }
              if (!done)
                if (!b[0]->ProcessChunkGroup(b.data(), values.data(), count))
                  for (int k = 0; k < count; ++k) b[k]->ProcessChunk(values[k]);
              for (int k = 0; k < count; ++k) {
                ownFirst[k]->ProcessChunk(own[k].data());
                if (pair) ownSecond[k]->ProcessChunk(own[k].data());
              }
              ASSERT_EQ(Bits(chunks), Bits(own)) << "chunk " << c;
              for (int k = 0; k < count; ++k) {
                const float got[4] = {a[k]->Input, a[k]->Output, b[k]->Input, b[k]->Output};
                const float want[4] = {ownFirst[k]->Input, ownFirst[k]->Output, ownSecond[k]->Input,
                                       ownSecond[k]->Output};
                ASSERT_EQ(std::memcmp(got, want, sizeof got), 0) << "chain " << k;
              }
            }
          }
  LimitLanes(16);
}

#ifdef TALVARA_WIDE_LANES
namespace {

// Sixteen cores, each followed by guard words, set to coefficients and
// state of each design (the clipped design with all three taps).
template <typename Core>
struct Guarded {
  Core C;
  uint32_t Guard[3];
};
constexpr uint32_t GuardBits = 0x7FC0BEEF;

template <typename Core>
void SetCore(Core& c, int k, int s) {
  const float f = 0.05f + 0.055f * static_cast<float>(k % 16) + 0.02f * static_cast<float>(s + k / 16);
  if constexpr (std::is_same_v<Core, FilterCores::FourPoleFeedback>) {
    c.F = f;
    c.Feedback = 0.2f * static_cast<float>(k % 5);
    c.Gain = 0.35f * f * f;
    c.In2 = c.Y3 = 0.01f * static_cast<float>(k);
  } else {
    c.P = f;
    c.K = 2.0f * f - 1.0f;
    c.R = 0.1f * static_cast<float>(k % 9);
    if constexpr (std::is_same_v<Core, FilterCores::FourPoleClipped>) {
      c.Mode = static_cast<int16_t>(k % 3);
      c.B2 = 0.001f * static_cast<float>(k);
    } else {
      c.Y2 = c.Z1 = 0.01f * static_cast<float>(k);
    }
  }
}

template <typename Core>
void CheckWidestPass(bool pair, int vectors) {
  const int W = FilterLanes::WidestWidth * vectors;
  const int n = 37;
  constexpr int Most = 2 * FilterLanes::WidestWidth;
  Guarded<Core> slot[2][Most], plain[2][Most];
  for (int s = 0; s < 2; ++s)
    for (int k = 0; k < W; ++k) {
      SetCore(slot[s][k].C, k, s);
      for (uint32_t& g : slot[s][k].Guard) g = GuardBits;
    }
  std::memcpy(plain, slot, sizeof slot);
  std::vector<std::vector<float>> chunks(W, std::vector<float>(n)), own;
  for (int k = 0; k < W; ++k)
    for (int i = 0; i < n; ++i)
      chunks[k][i] = (k % 4 == 0 ? 3000.0f : 1.0f) * ConstantBuffers::Noise[(i + 131 * k) % ConstantBuffers::Length];
  chunks[3][5] = std::numeric_limits<float>::infinity();
  chunks[6][9] = std::numeric_limits<float>::quiet_NaN();
  chunks[7][2] = 1e-40f;
  chunks[8][0] = -0.0f;
  own = chunks;
  const float* src[Most];
  float* dst[Most];
  int advance[Most];
  float lastMiddle[Most];
  Core* cores[2][Most];
  for (int k = 0; k < W; ++k) {
    src[k] = dst[k] = chunks[k].data();
    advance[k] = 1;
    cores[0][k] = &slot[0][k].C;
    cores[1][k] = &slot[1][k].C;
  }
  FilterLanes::RunWidest<Core>(cores[0], pair ? cores[1] : nullptr, {src, dst, advance, n, lastMiddle}, vectors);
  for (int k = 0; k < W; ++k) {
    SCOPED_TRACE("chain " + std::to_string(k) + " of " + std::to_string(W) + (pair ? " pair" : ""));
    float middle = 0;
    for (int i = 0; i < n; ++i) {
      float y = plain[0][k].C.Step(own[k][i]);
      FlushDenormal(y);
      middle = y;
      if (pair) {
        y = plain[1][k].C.Step(y);
        FlushDenormal(y);
      }
      own[k][i] = y;
    }
    EXPECT_EQ(Bits({chunks[k]}), Bits({own[k]}));
    if (pair) {
      EXPECT_EQ(std::bit_cast<uint32_t>(lastMiddle[k]), std::bit_cast<uint32_t>(middle));
    }
    // Every byte of each core as its own steps leave it, and nothing past it written.
    for (int s = 0; s < (pair ? 2 : 1); ++s) EXPECT_EQ(std::memcmp(&slot[s][k], &plain[s][k], sizeof slot[s][k]), 0);
    if (!pair) {
      EXPECT_EQ(std::memcmp(&slot[1][k], &plain[1][k], sizeof slot[1][k]), 0);
    }
  }
}

}  // namespace

TEST(FilterGroups, WidestPassMovesCoresAsTheirOwnStepsLeaveThem) {
  // The sixteen-chain pass (one register or two) moves whole cores in and
  // out as columns of words: each chain must end as its plain steps leave it, to the byte,
  // with the words after each core untouched, on loud, infinite, NaN,
  // denormal and signed-zero input.
  if (FilterLanes::AvailableWidth() < FilterLanes::WidestWidth) GTEST_SKIP() << "no sixteen-chain lanes here";
  for (int vectors : {1, 2})
    for (bool pair : {false, true}) {
      CheckWidestPass<FilterCores::FourPoleFeedback>(pair, vectors);
      CheckWidestPass<FilterCores::FourPoleClipped>(pair, vectors);
      CheckWidestPass<FilterCores::FourPoleBilinear>(pair, vectors);
    }
}
#endif

TEST(FilterGroups, PairOfTwoDesignsIsDeclined) {
  static TSampleRateInfo rate(44100, 44);
  auto first = ChainFilters(9, 4, rate, 0), second = ChainFilters(13, 4, rate, 0);
  std::vector<TDSPFilter*> a, b;
  std::vector<std::vector<float>> chunks(4, std::vector<float>(44, 0.25f));
  std::vector<float*> values;
  for (int k = 0; k < 4; ++k) {
    a.push_back(first[k].get());
    b.push_back(second[k].get());
    values.push_back(chunks[k].data());
  }
  EXPECT_FALSE(a[0]->ProcessChunkGroupPair(a.data(), b.data(), values.data(), 4));
  EXPECT_FALSE(b[0]->ProcessChunkGroupPair(b.data(), a.data(), values.data(), 4));
  EXPECT_FALSE(a[0]->ProcessChunkGroupPair(a.data(), a.data(), values.data(), TDSPFilter::MaxChunkGroup + 1));
  for (const auto& c : chunks) EXPECT_EQ(c, std::vector<float>(44, 0.25f));
}

// ---- stability ----

namespace {
struct SweepResult {
  int nonFinite = 0;
  double peak = 0;
};

SweepResult Sweep(int type, int sr) {
  const float cutoffs[] = {0.001f, 40, 220, 1000, 5000, 10583, 10600, 15000, 20000, 21500, 22050};
  const float resonances[] = {0.001f, 0.5f, 0.9f, 0.999f};
  const float widths[] = {0.001f, 0.5f, 0.999f};
  SweepResult r;
  const int n = Rate(sr).ChunkSize;
  std::vector<float> chunk(n);
  for (float c : cutoffs)
    for (float q : resonances)
      for (float b : widths)
        for (int impulses = 0; impulses < 2; ++impulses) {
          auto f = Make(type, sr, c, q, b);
          bool bad = false;
          for (int k = 0; k < 100; ++k) {
            for (int i = 0; i < n; ++i) {
              const int s = k * n + i;
              chunk[i] = impulses ? (s % 2000 == 0 ? 1.0f : 0.0f) : ConstantBuffers::Noise[s % ConstantBuffers::Length];
            }
            f->ProcessChunk(chunk.data());
            for (float y : chunk) {
              if (!std::isfinite(y))
                bad = true;
              else
                r.peak = std::max(r.peak, double(std::fabs(y)));
            }
          }
          r.nonFinite += bad;
        }
  return r;
}
}  // namespace

TEST(FilterStability, EveryTypeStaysFiniteOverItsRanges) {
  for (int sr : {44100, 48000, 96000})
    for (int t = 0; t < FilterTypes::Count; ++t) {
      const SweepResult r = Sweep(t, sr);
      EXPECT_EQ(r.nonFinite, 0) << FilterTypeName(t) << " at " << sr;
      // The biquad family's clamp would hide a runaway design; none may reach it.
      EXPECT_LT(r.peak, TBiquadFilter1Base::OutputLimit) << FilterTypeName(t) << " at " << sr;
    }
}

TEST(FilterStability, BiquadPolesInsideUnitCircle) {
  // From 220 up: below that the shelves' poles sit within float rounding of z = 1
  // (checked for boundedness below).
  const float cutoffs[] = {220, 1000, 5000, 10600, 15000, 18000, 20000, 22010, 22050};
  const float resonances[] = {0.001f, 0.5f, 0.999f};
  for (int sr : {44100, 48000, 96000})
    for (int t = 0; t < FilterTypes::Count; ++t)
      for (float c : cutoffs)
        for (float q : resonances) {
          auto f = Make(t, sr, c, q, 0.5f);
          const TBiquadSection* s = f->Section();
          if (!s) continue;
          // Jury conditions for 1 + a1 z^-1 + a2 z^-2.
          EXPECT_LT(std::fabs(s->a2), 1.0f) << FilterTypeName(t) << " sr " << sr << " cutoff " << c << " res " << q;
          EXPECT_LT(std::fabs(s->a1), 1.0f + s->a2)
              << FilterTypeName(t) << " sr " << sr << " cutoff " << c << " res " << q;
        }
}

TEST(FilterStability, ShelvesNearDCStayBounded) {
  // With 78 dB of shelf gain at 5 Hz the pole lands on z = 1 in float; DC must not integrate.
  for (int type : {LowShelf, HighShelf}) {
    auto f = Make(type, 44100, 10, 0.999f, 0.5f);
    const double dcGain = std::abs(Analytic(*f->Section(), 0, 44100));
    std::vector<float> chunk(44);
    double peak = 0;
    for (int k = 0; k < 5000; ++k) {
      std::fill(chunk.begin(), chunk.end(), 1.0f);
      f->ProcessChunk(chunk.data());
      for (float y : chunk) peak = std::max(peak, double(std::fabs(y)));
    }
    EXPECT_LT(peak, 1.5 * std::max(dcGain, std::exp(2 * 78.7 * 0.999 * 0.057564627))) << FilterTypeName(type);
  }
}

TEST(FilterStability, TopOfCutoffRangeDoesNotRing) {
  // Designs that take the rate-scaled cutoff reach Nyquist at Cutoff 22050; there the
  // peak types rang at hundreds of times their nominal gain.
  for (int type : {BwLp2, BwHp2, BwBp2, BwBr2, Eq1, Eq2, Pole4Lp}) {
    auto f = Make(type, 44100, 22050, 0.5f, 0.5f);
    std::vector<float> chunk(44);
    double peak = 0;
    for (int k = 0; k < 5000; ++k) {
      for (int i = 0; i < 44; ++i) chunk[i] = ConstantBuffers::Noise[(k * 44 + i) % ConstantBuffers::Length];
      f->ProcessChunk(chunk.data());
      for (float y : chunk) peak = std::max(peak, double(std::fabs(y)));
    }
    EXPECT_LT(peak, 40.0) << FilterTypeName(type);
  }
}

TEST(FilterStability, LP1HoldsItsCoefficientBelowOne) {
  // Past a quarter of the rate the literal coefficient passes 1 (the feedback term
  // divides by zero there) and passes 2 near the top of the range, where the first
  // stage runs away to infinity within a few hundred samples.
  for (float c : {10594.6f, 15000.0f, 21300.0f, 22050.0f}) {
    auto f = Make(Lp1, 44100, c, 0.5f);
    std::vector<float> chunk(44);
    double peak = 0;
    for (int k = 0; k < 1000; ++k) {
      for (int i = 0; i < 44; ++i) chunk[i] = ConstantBuffers::Noise[(k * 44 + i) % ConstantBuffers::Length];
      f->ProcessChunk(chunk.data());
      for (float y : chunk) peak = std::max(peak, double(std::fabs(y)));
    }
    EXPECT_TRUE(std::isfinite(peak)) << c;
    EXPECT_LT(peak, 10.0) << c;
  }
}

TEST(FilterStability, VocalFormantHeldBelowNyquist) {
  // "Vocal1"'s upper ramp reaches 29400 Hz at 44100 Hz; the peak design is held at 0.4 x rate.
  auto f = Make(Vocal1, 44100, 22050, 0.001f);
  auto* v = dynamic_cast<TBiquadFilter1Vocal*>(f.get());
  ASSERT_NE(v, nullptr);
  EXPECT_NEAR(v->FormantFrequency(), 400 + 400 * (8820 - 120) / 120.0, 1.0);
  auto held = std::make_unique<TBiquadFilter14PoleEQ2>();  // any family member for DesignPeak
  held->SetRateInfo(Rate(44100));
  const double c = 0.01 + (6000 - 0.01) * 0.001;  // ScaledResonance at Resonance 0.001
  held->DesignPeak(44100 * 0.4, c * 0.020833334 + 2, c * 0.041666668 + 6, 44100, 0.3);
  EXPECT_NEAR(f->Section()->a1, held->Section()->a1, 1e-5);
  EXPECT_NEAR(f->Section()->a2, held->Section()->a2, 1e-5);
}

// ---- graph variants ----

TEST(FilterGraphVariants, ParametersFromSourcesThenFilterSourceZero) {
  TSampleRateInfo rate(44100, 8);
  const float audio[8] = {1, -0.5f, 0.25f, 0, 0.75f, -1, 0.5f, 0.1f};
  const float cutoff[8] = {3000, 3000, 5000, 5000, 5000, 5000, 5000, 5000};
  const float width[8] = {0.2f, 0.2f, 0.2f, 0.6f, 0.6f, 0.6f, 0.6f, 0.6f};

  // Block form: the parameters come from the first entry of each source.
  auto graph = Make(RbjBpfs, 44100, 8000, 0.5f, 0.5f);
  graph->SetUseBuffers(true);
  graph->SetRateInfo(rate);
  graph->Sources[0] = audio;
  graph->Sources[1] = cutoff;
  graph->Sources[2] = width;
  graph->ProcessBlockCutoffBandwidth();
  EXPECT_EQ(graph->Cutoff, 3000.0f);
  EXPECT_EQ(graph->Bandwidth, 0.2f);
  auto ref = Make(RbjBpfs, 44100, 3000, 0.5f, 0.2f);
  ref->SetRateInfo(rate);
  for (int i = 0; i < 8; ++i) {
    ref->Input = audio[i];
    ref->Process();
    ASSERT_EQ(graph->OutputBuffer[i], ref->Output) << i;
  }

  // Sample form: the parameters follow the sources at the scheduler's index.
  graph->Reset();
  ref->Reset();
  for (int i = 0; i < 8; ++i) {
    CurrentSampleIndex = static_cast<int16_t>(i);
    graph->ProcessSampleCutoffBandwidth();
    ref->SetCutoff(cutoff[i]);
    ref->SetBandwidth(width[i]);
    ref->Input = audio[i];
    ref->Process();
    ASSERT_EQ(graph->OutputBuffer[i], ref->Output) << i;
  }
  CurrentSampleIndex = 0;
  EXPECT_EQ(graph->Cutoff, 5000.0f);
  EXPECT_EQ(graph->Bandwidth, 0.6f);
}

TEST(FilterGraphVariants, ResonantButterworthTakesBothParametersFromSources) {
  TSampleRateInfo rate(44100, 4);
  const float audio[4] = {1, 0, 0, 0};
  const float cutoff[4] = {1500, 0, 0, 0};
  const float res[4] = {0.7f, 0, 0, 0};
  TButterworthFilter1LP f;
  f.SetUseBuffers(true);
  f.SetRateInfo(rate);
  f.Sources[0] = audio;
  f.Sources[1] = cutoff;
  f.Sources[2] = res;
  f.ProcessSourceBlock();
  EXPECT_EQ(f.Cutoff, 1500.0f);
  EXPECT_EQ(f.Resonance, 0.7f);
  EXPECT_EQ(f.OutputBuffer[0], f.Section()->b0);
}

TEST(FilterStability, StateVariableTypesSurviveLoudInput) {
  // A resonant state-variable peak driven hard, and two of them in series as a
  // voice runs them, used to leave the band path's saturation and run to infinity.
  for (int type = 13; type <= 17; ++type)
    for (float amplitude : {1.0f, 8.0f, 100.0f}) {
      auto first = Make(type, 44100, 800, 0.95f);
      auto second = Make(type, 44100, 800, 0.95f);
      std::vector<float> chunk(44);
      double peak = 0;
      for (int k = 0; k < 200; ++k) {
        for (int i = 0; i < 44; ++i)
          chunk[i] = amplitude * ConstantBuffers::Noise[(k * 44 + i) % ConstantBuffers::Length];
        first->ProcessChunk(chunk.data());
        second->ProcessChunk(chunk.data());
        for (float y : chunk) peak = std::max(peak, double(std::fabs(y)));
      }
      EXPECT_TRUE(std::isfinite(peak)) << type << " at " << amplitude;
    }
}

TEST(FilterStability, PolesStayInsideInFloatAtTheBottomOfTheCutoffRange) {
  // A cutoff of a few Hz puts the poles within rounding of z = 1; rounded to float
  // they sat on or outside the circle and the output grew until it overflowed.
  const float cutoffs[] = {0.001f, 0.5f, 1, 2, 4, 8, 16, 27, 38};
  for (int t = 0; t < FilterTypes::Count; ++t)
    for (float c : cutoffs)
      for (float q = 0.001f; q < 1.0f; q += 0.0415f)
        for (float b = 0.001f; b < 1.0f; b += 0.083f) {
          auto f = Make(t, 44100, c, q, b);
          const TBiquadSection* s = f->Section();
          if (!s) break;
          const double a1 = s->a1, a2 = s->a2;
          ASSERT_TRUE(std::fabs(a2) < 1 && 1 + a1 + a2 > 0 && 1 - a1 + a2 > 0)
              << FilterTypeName(t) << " cutoff " << c << " res " << q << " bw " << b << " a1 " << a1 << " a2 " << a2;
        }
}

TEST(FilterStability, LongRunsAtTheBottomOfTheCutoffRangeStayFinite) {
  struct Case {
    int type;
    int sr;
    float res, bw;
  };
  // clang-format off
  const Case cases[] = {{RbjLp, 44100, 0.5f, 0.5f},     {RbjHp, 44100, 0.5f, 0.5f},
                        {RbjBpfp, 96000, 0.5f, 0.999f}, {PeakEq, 96000, 0.001f, 0.999f},
                        // clang-format on
                        {LowShelf, 96000, 0.5f, 0.999f},
                        {HighShelf, 96000, 0.999f, 0.5f},
                        {BwLp2, 44100, 0.5f, 0.001f}};
  for (const Case& c : cases) {
    auto f = Make(c.type, c.sr, 0.001f, c.res, c.bw);
    const int n = Rate(c.sr).ChunkSize;
    std::vector<float> chunk(n);
    double peak = 0;
    bool finite = true;
    for (int k = 0; k < 6000 && finite; ++k) {
      for (int i = 0; i < n; ++i) chunk[i] = ConstantBuffers::Noise[(k * n + i) % ConstantBuffers::Length];
      f->ProcessChunk(chunk.data());
      for (float y : chunk) {
        finite = finite && std::isfinite(y);
        peak = std::max(peak, double(std::fabs(y)));
      }
    }
    EXPECT_TRUE(finite) << FilterTypeName(c.type);
    // The largest design gain is the shelves' 78 dB.
    EXPECT_LT(peak, 1e5) << FilterTypeName(c.type);
  }
}

TEST(FilterStability, CutoffSweptEveryMillisecondStaysFinite) {
  // A voice sets the cutoff once per millisecond; a fast full-range sweep at high
  // resonance pumps energy into the feedback designs faster than it decays.
  for (int t = 0; t < FilterTypes::Count; ++t)
    for (float q : {0.99f, 0.999f}) {
      auto f = Make(t, 44100, 11025, q, 0.5f);
      std::vector<float> chunk(44);
      bool finite = true;
      for (int k = 0; k < 3000 && finite; ++k) {
        f->SetCutoff(static_cast<float>(11025 + 11000 * std::sin(2 * M_PI * 50 * k / 1000.0)));
        for (int i = 0; i < 44; ++i) chunk[i] = ConstantBuffers::Noise[(k * 44 + i) % ConstantBuffers::Length];
        f->ProcessChunk(chunk.data());
        for (float y : chunk) finite = finite && std::isfinite(y);
      }
      EXPECT_TRUE(finite) << FilterTypeName(t) << " res " << q;
    }
}

TEST(FilterStability, ClippedCoreFollowsItsRecursion) {
  // The clipping core is written for a short path through its recursion; it
  // must give, bit for bit, what the recursion written out plainly gives:
  // the last stage held to [-1.4142135, 1.4142135] (a NaN taken as 0), then
  // b - b^3 x 0.166667. Quiet, clipping and non-finite input, every tap.
  struct Plain {
    int16_t Mode;
    float P, K, R, B0 = 0, B1 = 0, B2 = 0, B3 = 0, B4 = 0;
    float Step(float x) {
      const float in = x * 0.001f - R * B4;
      float t1 = B1;
      B1 = (in + B0) * P - B1 * K;
      const float t2 = B2;
      B2 = (B1 + t1) * P - B2 * K;
      t1 = B3;
      B3 = (B2 + t2) * P - B3 * K;
      float b = (B3 + t1) * P - B4 * K;
      b = std::isnan(b) ? 0.0f : std::clamp(b, -1.4142135f, 1.4142135f);
      B4 = b - b * b * b * 0.166667f;
      B0 = in;
      const float tap = Mode == 1 ? in - B4 : Mode == 2 ? 3.0f * (B3 - B4) : B4;
      return tap * 1000.0f;
    }
  };
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  for (int16_t mode : {0, 1, 2})
    for (double f : {0.004, 0.2, 0.7, 0.999})
      for (double res : {0.001, 0.5, 0.88})
        for (float gain : {1.0f, 4000.0f, 1e6f})
          for (float odd : {0.0f, inf, -inf, nan}) {
            const double q = 1.0 - f, p = f + 0.8 * f * q;
            FilterCores::FourPoleClipped core;
            core.Mode = mode;
            core.P = static_cast<float>(p);
            core.K = static_cast<float>(2.0 * p - 1.0);
            core.R = static_cast<float>(res * (1.0 + 0.5 * q * (1.0 - q + 5.6 * q * q)));
            Plain plain{mode, core.P, core.K, core.R};
            for (int i = 0; i < 3000; ++i) {
              const float x = i == 2000 && odd != 0 ? odd : gain * ConstantBuffers::Noise[i % ConstantBuffers::Length];
              const float got = core.Step(x), want = plain.Step(x);
              ASSERT_TRUE(std::memcmp(&got, &want, 4) == 0 || (std::isnan(got) && std::isnan(want)))
                  << "mode " << mode << " f " << f << " res " << res << " gain " << gain << " odd " << odd << " sample "
                  << i << ": " << got << " against " << want;
            }
          }
}

TEST(FilterStability, ClippingFourStageTypesSurviveLoudInput) {
  // "24DB LP3", "24DB HP" and "24DB BP" clip their last stage with b - b^3/6;
  // input loud enough to carry that stage past the top of the curve (an effect's
  // gain reaches 32, the distortion filters before its curve) used to run away.
  for (int type : {9, 10, 11})
    for (float amplitude : {1.0f, 1e4f, 3e4f}) {
      auto f = Make(type, 48000, 5681, 0.204f, 0.859f);
      std::vector<float> chunk(48);
      for (int k = 0; k < 200; ++k) {
        for (int i = 0; i < 48; ++i) chunk[i] = amplitude * std::sin(0.05f * float(k * 48 + i));
        f->ProcessChunk(chunk.data());
        for (float y : chunk) ASSERT_TRUE(std::isfinite(y)) << type << " at " << amplitude << " block " << k;
      }
    }
}
