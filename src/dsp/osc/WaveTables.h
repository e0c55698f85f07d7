// Table waveforms built from sines, impulse sums, squares and stacked saws.
#pragma once

#include "dsp/osc/DSPTableOscillator.h"

TALVARA_TABLE_WAVE(TImpulse20Osc1);
TALVARA_TABLE_WAVE(TImpulse10Osc1);
TALVARA_TABLE_WAVE(THalfSinOsc1);
TALVARA_TABLE_WAVE(TSineOsc2);
TALVARA_TABLE_WAVE(TWavBlnkOsc1);
TALVARA_TABLE_WAVE(TMixOsc1);
TALVARA_TABLE_WAVE(TSin3Oct1);

void FillSmoothSquare(float* table, int size, int passes);
void FillOrganSaw(float* table, int size, int passes);

// A square (+1 over the first half) smoothed Passes times.
template <int Passes>
class TSmoothSquareOsc final : public TDSPTableOscillator {
 public:
  void GenerateTable() override { FillSmoothSquare(Table.data(), TableSize, Passes); }
};

// Four octave-spaced saws, smoothed Passes times.
template <int Passes>
class TSawOrganOsc final : public TDSPTableOscillator {
 public:
  void GenerateTable() override { FillOrganSaw(Table.data(), TableSize, Passes); }
};

using TMixOsc2 = TSawOrganOsc<4>;  // "Mix2"
using TSmoothSquare1Osc = TSmoothSquareOsc<16>;
using TSmoothSquare2Osc = TSmoothSquareOsc<32>;
using TSmoothSquare3Osc = TSmoothSquareOsc<64>;
using TSmoothSquare4Osc = TSmoothSquareOsc<64>;  // the same table as "SmoothSqr3"
using TSmoothSquare5Osc = TSmoothSquareOsc<128>;
using TSmoothSquare6Osc = TSmoothSquareOsc<256>;
using TSmoothSquare7Osc = TSmoothSquareOsc<512>;
using TSmoothSquare8Osc = TSmoothSquareOsc<1024>;
using TSawOrgan1Osc = TSawOrganOsc<32>;
using TSawOrgan2Osc = TSawOrganOsc<64>;
using TSawOrgan3Osc = TSawOrganOsc<128>;
using TSawOrgan4Osc = TSawOrganOsc<256>;
