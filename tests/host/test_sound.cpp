// The instrument's sound as a musician checks it, through the built library
// and the project's host: tuning over long notes, the state-variable filter's
// tuning, the feedback effects at their worst settings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "VstHost.h"

namespace {

const char* kLibrary = TALVARA_PLUGIN_PATH;
constexpr double Lead = 0.02;  // notes start after the first processing call, which builds the voices

constexpr int OscTuneParam = 28;        // -36 ... 36 semitones
constexpr int Filter1Param = 31;        // on/off
constexpr int Filter1TypeParam = 32;    // 0 ... 50
constexpr int Filter1CutoffParam = 33;  // 10 ... 16384 Hz
constexpr int Filter1QParam = 34;       // 1 ... 1000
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

// The default sound (the formula sine) and the table sine, each held for
// ten seconds: the mean pitch over the held part, at the three rates hosts
// most often run. The table waveforms used to sound 3 cents sharp.
TEST(Sound, NotesHoldEqualTemperamentOverTenSeconds) {
  constexpr int WaveformParam = 27;  // 0 ... 127
  struct Wave {
    const char* Name;
    int Index;
  };
  const Wave waves[] = {{"Sine", 6}, {"Sine2", 36}};
  const double rates[] = {44100, 48000, 96000};
  const int notes[] = {24, 36, 48, 69, 100};
  const double tenthCent = std::exp2(0.1 / 1200) - 1;
  for (const Wave& w : waves) {
    for (double rate : rates) {
      for (int note : notes) {
        TVstHost host(kLibrary);
        host.Start(rate, 512);
        // The factory bank's last program is blank: the registry defaults.
        host.Dispatch(effSetProgram, 0, host.Effect()->numPrograms - 1);
        host.SetParameter(WaveformParam, static_cast<float>(w.Index / 127.0));
        const TRenderResult r = host.Render({{note, Lead, 10.5, 100, 0}}, 10.5);
        const double hz = MeasureFrequency(r.Left, static_cast<size_t>(0.5 * rate), r.Left.size(), rate);
        EXPECT_NEAR(hz / NoteHz(note), 1.0, tenthCent) << w.Name << " note " << note << " @ " << rate << ": " << hz
                                                       << " Hz, " << 1200 * std::log2(hz / NoteHz(note)) << " cent";
      }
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
      level.push_back(
          20 * std::log10(Rms(r.Left, static_cast<size_t>(0.2 * Rate), static_cast<size_t>(0.4 * Rate)) + 1e-12));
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

// The rack's feedback effects at their worst settings (feedback and both
// cross-feeds at their ends, the delay with a resonant filter in its loop):
// a held chord, then silence. The output stays within four times full scale
// and the tail dies away after the notes end.
TEST(Sound, FeedbackEffectsAtTheirWorstStayBoundedAndDecay) {
  constexpr double Rate = 44100;
  constexpr int RackOn = 338;
  struct Setting {
    int Index;
    float Value;
  };
  struct Case {
    const char* Name;
    std::vector<Setting> Settings;
  };
  const Case cases[] = {
      {"phaser feedback +1", {{412, 1}, {422, 1}, {423, 1}, {424, 1}, {425, 1}}},
      {"phaser feedback -1", {{412, 1}, {422, 0}, {423, 0}, {424, 0}, {425, 0}}},
      {"delay feedback +1", {{437, 1}, {447, 1}, {448, 1}, {445, 1}, {446, 1}}},
      {"delay resonant filter", {{437, 1}, {447, 1}, {448, 1}, {449, 1}, {451, 1}, {453, 1}, {455, 1}}},
      {"chorus feedback +1", {{462, 1}, {471, 1}, {472, 1}, {473, 1}, {474, 1}}},
  };
  for (const Case& c : cases) {
    TVstHost host(kLibrary);
    host.Start(Rate, 512);
    host.SetParameter(RackOn, 1.0f);
    for (const Setting& s : c.Settings) host.SetParameter(s.Index, s.Value);
    const TRenderResult r =
        host.Render({{48, Lead, 1.0, 127, 0}, {55, Lead, 1.0, 127, 0}, {60, Lead, 1.0, 127, 0}}, 11.0);
    double peak = 0;
    bool finite = true;
    for (size_t i = 0; i < r.Left.size(); ++i) {
      finite = finite && std::isfinite(r.Left[i]) && std::isfinite(r.Right[i]);
      peak = std::max({peak, double(std::fabs(r.Left[i])), double(std::fabs(r.Right[i]))});
    }
    auto level = [&](double from, double to) {
      return Rms(r.Left, static_cast<size_t>(from * Rate), static_cast<size_t>(to * Rate)) +
             Rms(r.Right, static_cast<size_t>(from * Rate), static_cast<size_t>(to * Rate));
    };
    const double early = level(1.5, 2.0), late = level(10.5, 11.0);
    EXPECT_TRUE(finite) << c.Name;
    EXPECT_LE(peak, 4.0) << c.Name;
    EXPECT_LT(late, 0.5 * early + 1e-6) << c.Name << ": level " << early << " after the notes, " << late
                                        << " at the end";
  }
}

// One voice, a sounding note, and a second note that must steal it: the
// largest sample step from 10 ms before the steal to 30 ms after, against
// the same notes as ordinary note-ons: the two on two voices, and each note
// alone (on one pitch two voices can cancel). The first note is
// held, or released at the very moment of the second, as a sequenced line
// plays. A steal used to restart the oscillator's phase and the envelope
// while the old note was loud, and its declick fell along the envelope
// curve at the new note's velocity: steps of up to some hundred times the
// reference, thousands when a quiet note was stolen by a loud one.
// Glide is off: a glide makes each note's largest step depend on where its
// cycle happens to stand when the window ends.
TEST(Sound, AStolenVoiceDoesNotClick) {
  constexpr int VoicesParam = 14;     // 1 ... 32
  constexpr int GlideTimeParam = 15;  // timecents; 0 is the shortest glide
  constexpr double StealAt = 0.25;
  // The filters still hold a trace of the old note (about 60 dB below it)
  // when the new one starts, which moves its steps by about 0.01 %.
  constexpr double Trace = 1.001;
  auto largestStep = [](const std::vector<float>& x, size_t from, size_t to) {
    double step = 0;
    for (size_t i = from + 1; i < to && i < x.size(); ++i) step = std::max(step, double(std::fabs(x[i] - x[i - 1])));
    return step;
  };
  struct Sound {
    const char* Name;
    bool Blank;  // the factory bank's last program (the defaults), else its first ("BS Round Sub")
    bool Filter;
  };
  const Sound sounds[] = {
      {"defaults (sine, \"DB Log\" curve)", true, false},
      {"defaults through a resonant 24 dB low-pass at 2 kHz", true, true},
      {"\"BS Round Sub\" (table bass, resonant low-pass, fixed level)", false, false},
  };
  struct Velocities {
    int Old, New;
  };
  const Velocities velocities[] = {{100, 100}, {127, 30}, {30, 127}};
  const int oldNotes[] = {24, 36, 48, 60, 72, 84, 96};
  const int newNotes[] = {24, 60, 96};
  auto render = [&](const Sound& sound, double rate, int voices, const std::vector<THostNote>& notes) {
    TVstHost host(kLibrary);
    host.Start(rate, 512);
    if (sound.Blank) host.Dispatch(effSetProgram, 0, host.Effect()->numPrograms - 1);
    host.SetParameter(VoicesParam, static_cast<float>((voices - 1) / 31.0));
    host.SetParameter(GlideTimeParam, 0.0f);
    if (sound.Filter) {
      host.SetParameter(Filter1Param, 1.0f);
      host.SetParameter(Filter1TypeParam, 7 / 50.0f);  // "24DB LP"
      host.SetParameter(Filter1CutoffParam, static_cast<float>(Normalised(2000, 10, 16384)));
      host.SetParameter(Filter1QParam, static_cast<float>(Normalised(300, 1, 1000)));
    }
    return host.Render(notes, Lead + StealAt + 0.04).Left;
  };
  int cases = 0;
  for (const Sound& sound : sounds) {
    for (double rate : {44100.0, 48000.0, 96000.0}) {
      const size_t from = static_cast<size_t>((Lead + StealAt - 0.01) * rate);
      const size_t to = static_cast<size_t>((Lead + StealAt + 0.03) * rate);
      for (const Velocities& v : velocities) {
        // The other rates on the first sound's equal velocities.
        if (rate != 44100 && (&sound != sounds || &v != velocities)) continue;
        std::map<std::pair<int, bool>, double> firstAlone;
        for (int second : newNotes) {
          const THostNote next = {second, Lead + StealAt, 0.5, v.New, 0};
          const double secondAlone = largestStep(render(sound, rate, 2, {next}), from, to);
          for (int first : oldNotes) {
            for (bool released : {false, true}) {
              if (released && (&v != velocities || rate != 44100)) continue;
              const THostNote before = {first, Lead, released ? StealAt : 1.0, v.Old, 0};
              const std::vector<THostNote> notes = {before, next};
              const std::vector<float> stolen = render(sound, rate, 1, notes);
              const double steal = largestStep(stolen, from, to);
              auto known = firstAlone.find({first, released});
              if (known == firstAlone.end())
                known =
                    firstAlone
                        .emplace(std::pair(first, released), largestStep(render(sound, rate, 2, {before}), from, to))
                        .first;
              const double plain =
                  std::max({largestStep(render(sound, rate, 2, notes), from, to), known->second, secondAlone});
              double oldLevel = 0;
              for (size_t i = from - static_cast<size_t>(0.1 * rate); i < from; ++i)
                oldLevel = std::max(oldLevel, double(std::fabs(stolen[i])));
              const std::string where = std::string(sound.Name) + ", " + std::to_string(first) + " (velocity " +
                                        std::to_string(v.Old) + (released ? ", released" : "") + ") stolen by " +
                                        std::to_string(second) + " (velocity " + std::to_string(v.New) + ") @ " +
                                        std::to_string(int(rate)) + ": step " + std::to_string(steal) + ", ordinary " +
                                        std::to_string(plain);
              ASSERT_GT(oldLevel, 1e-5) << where;
              ASSERT_GT(plain, 0) << where;
              EXPECT_LE(steal, Trace * plain) << where;
              ++cases;
            }
          }
        }
      }
    }
  }
  EXPECT_EQ(cases, 3 * (3 * 3 * 7 + 3 * 7) + 2 * 3 * 7);
}

// A note shorter than a stolen voice's fade (a drum machine's trigger of a
// few milliseconds, stealing a low note whose fade takes 12 ms) still sounds
// as it does on a free voice: its release waits until it has been heard for
// as long as it was held.
TEST(Sound, AShortNoteOnAStolenVoiceSoundsInFull) {
  constexpr int VoicesParam = 14;
  constexpr int GlideTimeParam = 15;
  constexpr double Rate = 44100, StealAt = 0.25;
  auto energy = [](const std::vector<float>& x, size_t from) {
    double sum = 0;
    for (size_t i = from; i < x.size(); ++i) sum += double(x[i]) * x[i];
    return sum;
  };
  for (double length : {0.003, 0.02}) {
    const THostNote trigger = {60, Lead + StealAt, length, 127, 0};
    auto render = [&](int voices, const std::vector<THostNote>& notes) {
      TVstHost host(kLibrary);
      host.Start(Rate, 512);
      host.Dispatch(effSetProgram, 0, 0);  // "BS Round Sub": a 2 ms attack
      host.SetParameter(VoicesParam, static_cast<float>((voices - 1) / 31.0));
      host.SetParameter(GlideTimeParam, 0.0f);
      return host.Render(notes, 0.7).Left;
    };
    const std::vector<float> s = render(1, {{24, Lead, 1.0, 20, 0}, trigger});
    const std::vector<float> p = render(2, {trigger});
    // The quiet old note's fade adds a few parts in ten thousand.
    const size_t from = static_cast<size_t>((Lead + StealAt) * Rate);
    EXPECT_NEAR(energy(s, from) / energy(p, from), 1.0, 0.05) << length * 1000 << " ms";
  }
}

// The rack with the reverb turned up about 28 dB into a big room and the
// distortion driven on one side, the settings under which the output was
// seen climbing: after the notes end the output stays finite and its tail
// dies away.
TEST(Sound, LoudReverbIntoDistortionDecaysAfterTheNotes) {
  constexpr double Rate = 44100;
  struct Setting {
    int Index;
    float Value;
  };
  const Setting base[] = {{338, 1}, {350, 1}, {357, 1}, {373, 1}, {374, 0.89f}, {380, 0.7f}};
  struct Case {
    float Mode, Size;
  };
  const Case cases[] = {{0.5f, 0.9f}, {0.05f, 0.9f}, {0.5f, 0.2f}, {0.0f, 0.5f}};
  for (const Case& c : cases) {
    TVstHost host(kLibrary);
    host.Start(Rate, 512);
    for (const Setting& s : base) host.SetParameter(s.Index, s.Value);
    host.SetParameter(355, c.Mode);
    host.SetParameter(356, c.Size);
    const TRenderResult r = host.Render({{60, Lead, 2.0, 100, 0}, {64, Lead, 2.0, 100, 0}}, 16.0);
    auto peak = [&](double from, double to) {
      double p = 0;
      for (size_t i = static_cast<size_t>(from * Rate); i < static_cast<size_t>(to * Rate) && i < r.Left.size(); ++i)
        p = std::max({p, double(std::fabs(r.Left[i])), double(std::fabs(r.Right[i]))});
      return p;
    };
    const double during = peak(0, 6), tail = peak(12, 16);
    EXPECT_TRUE(std::isfinite(during) && std::isfinite(tail)) << c.Mode << " " << c.Size;
    EXPECT_LT(tail, 0.5 * during) << "mode " << c.Mode << " size " << c.Size << ": " << during << " then " << tail;
  }
}
