// Noise waveforms: formula noise drawn from the process-wide generator, and
// tables cut from the shared noise table (so presets sound alike every run).
#pragma once

#include "dsp/osc/DSPFormulaOscillator.h"
#include "dsp/osc/DSPTableOscillator.h"

// "Noise": its block path scales by Amplitude, its source paths by nothing.
class TNoiseOsc1 final : public TFormulaOscillator<TNoiseOsc1> {
 public:
  float Value(float& phi);
  void ProcessBlock() override;
  void ProcessSourceBlock() override;
  void ProcessSourceSample() override;
};

TALVARA_FORMULA_WAVE(TGaussianNoiseOsc1);
// "Noise4": its random step stays in the phase, so the pitch wanders.
class TNoiseOsc4 final : public TFormulaOscillator<TNoiseOsc4> {
 public:
  static constexpr bool MovesPhase = true;
  float Value(float& phi);
};
TALVARA_FORMULA_WAVE(TNoiseOsc5);

// "PNoise1": a new random level each time the phase crosses Shape or the
// cycle start, so twice per cycle.
class TNoiseOsc2 final : public TFormulaOscillator<TNoiseOsc2> {
 public:
  float Value(float& phi);

 private:
  int Side = 0;
  float Hold = 0;
};

// A noise-table excerpt: entry i is noise[Start + i], smoothed Passes times.
template <int Start, int Passes, int16_t Size = TDSPTableOscillator::DefaultTableSize>
class TNoiseTableOsc final : public TDSPTableOscillator {
 public:
  TNoiseTableOsc() { OwnTableSize = Size; }
  void GenerateTable() override;
};

void FillFromNoise(float* table, int size, int start, int passes);

template <int Start, int Passes, int16_t Size>
void TNoiseTableOsc<Start, Passes, Size>::GenerateTable() {
  FillFromNoise(Table.data(), TableSize, Start, Passes);
}

using TNoiseOsc3 = TNoiseTableOsc<52, 0, 512>;  // "PNoise2"
using TSmoothNoise1Osc = TNoiseTableOsc<0, 2>;
using TSmoothNoise2Osc = TNoiseTableOsc<2048, 6>;
using TSmoothNoise3Osc = TNoiseTableOsc<1024, 12>;
using TSmoothNoise4Osc = TNoiseTableOsc<512, 32>;
using TSmoothNoise5Osc = TNoiseTableOsc<4096, 64>;
using TSmoothNoise6Osc = TNoiseTableOsc<3098, 128>;
using TSmoothNoise7Osc = TNoiseTableOsc<1600, 256>;
using TSmoothNoise8Osc = TNoiseTableOsc<5012, 512>;
