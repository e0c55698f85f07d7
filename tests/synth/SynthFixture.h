// A synth on the voice-architecture layer with voices that sound without the
// instrument's parameters: sine oscillator, an envelope that opens at once and
// holds full level, a 10 ms release, linear response curves, effects off.
#pragma once

#include <cmath>
#include <vector>

#include "synth/InstrRivuvIdarXSPSynth.h"

class TTestSynth : public TRivuvIdarXSPSynth {
 public:
  static constexpr int SineWave = 6;
  static constexpr float ReleaseMs = 10;

  explicit TTestSynth(int sampleRate = 44100, int voices = 8) {
    FxEnabled = false;
    Curve1 = Curves::CurveTable(0);
    Curve2 = Curves::CurveTable(0);
    setSampleRate(static_cast<float>(sampleRate));
    RequestVoiceCount(voices);
    ApplyVoiceCount();
  }

  std::unique_ptr<TDSPXVoice> CreateVoice(int index) override {
    std::unique_ptr<TDSPXVoice> made = TRivuvIdarXSPSynth::CreateVoice(index);
    auto& v = static_cast<TDSPSynthVoice1&>(*made);
    v.Oscillator.SetWaveform(SineWave);
    for (TDSPADSR* e : {&v.Envelope1, &v.Envelope2}) {
      e->SetAttack(0);
      e->SetDecay(0);
      e->SetSustain(1);
      e->SetRelease(ReleaseMs);
    }
    return made;
  }

  TDSPSynthVoice1& V(int index) { return *SynthVoice(index); }

  void On(int note, int velocity = 127) {
    TMidiMessage m;
    m.Type = MidiTypes::NoteOn;
    m.Number = static_cast<uint16_t>(note);
    m.Value = static_cast<uint16_t>(velocity);
    NoteOn(m);
  }
  void Off(int note) {
    TMidiMessage m;
    m.Type = MidiTypes::NoteOff;
    m.Number = static_cast<uint16_t>(note);
    NoteOff(m);
  }

  // Renders engine blocks and returns the left (side 0) or right output.
  std::vector<float> Render(int blocks, int side = 0) {
    std::vector<float> out;
    for (int b = 0; b < blocks; ++b) {
      RenderBlock();
      const int frames = static_cast<int>(OutputSum.Buffer.size() / 2);
      for (int i = 0; i < frames; ++i) out.push_back(OutputSum.Buffer[2 * i + side]);
    }
    return out;
  }
};

// Frequency from the rising zero crossings, interpolated between samples.
inline double MeasureFrequency(const std::vector<float>& x, int sampleRate) {
  double first = -1, last = -1;
  int crossings = 0;
  for (size_t i = 1; i < x.size(); ++i) {
    if (x[i - 1] < 0 && x[i] >= 0) {
      const double t = static_cast<double>(i - 1) + x[i - 1] / (x[i - 1] - x[i]);
      if (first < 0) first = t;
      last = t;
      ++crossings;
    }
  }
  if (crossings < 2) return 0;
  return (crossings - 1) * static_cast<double>(sampleRate) / (last - first);
}

inline float Peak(const std::vector<float>& x, size_t from = 0) {
  float p = 0;
  for (size_t i = from; i < x.size(); ++i) p = std::fmax(p, std::fabs(x[i]));
  return p;
}

inline bool AllFinite(const std::vector<float>& x) {
  for (float v : x)
    if (!std::isfinite(v)) return false;
  return true;
}
