// Oscillators that play a single-cycle table, built once at creation and
// read with linear interpolation.
#pragma once

#include <cstddef>
#include <vector>

#include "dsp/osc/DSPBaseOscillator.h"

class TDSPTableOscillator : public TDSPBaseOscillator {
 public:
  static constexpr int16_t DefaultTableSize = 256;
  static constexpr int TableGuard = 10;  // entries past the cycle, never read
  static constexpr float MinTableFrequency = 1e-7f;

  TDSPTableOscillator();

  void AfterConstruction() override;
  void SetTableSize(int16_t n) override;
  void SetFrequency(float f) override;
  void SetPitch(float p) override;
  void ShiftPhase(float fraction) override;
  void SetRateInfo(TSampleRateInfo& info) override;
  void Process() override;
  void ProcessChunk(float* values) override;

  // Fills Table[0 ... TableSize - 1].
  virtual void GenerateTable() = 0;

  const float* TableData() const { return Reading; }
  // Every instance of a class builds the same table, and the smoothing of
  // some takes milliseconds: a class may hand its instances a table computed
  // once (TableSize + TableGuard values), which SetTableSize then copies
  // instead of generating.
  void UseSharedTable(const float* shared, std::size_t length) {
    SharedTable = shared;
    SharedLength = length;
  }

  float TableScale = 0;

 protected:
  // Table size this class asks for (the argument of SetTableSize is ignored).
  int16_t OwnTableSize = DefaultTableSize;
  std::vector<float> Table;

 private:
  // The table played: the shared one where it fits, read in place so that
  // a new instance allocates nothing; otherwise Table.
  const float* Reading = nullptr;
  const float* SharedTable = nullptr;
  std::size_t SharedLength = 0;
  // Interpolated value at a phase, which is first brought into
  // [0, TableSize); advances the phase afterwards.
  float ReadAndAdvance(double& phase) const;
  // The table read between two entries at a phase inside the table.
  float ValueAt(double phase) const;
  // Whether the chunk's phases may be computed side by side with the values
  // of the walk one step at a time, and the value at step i of such a chunk.
  bool ChunkStepsAreExact(int count) const;
  float ValueAtStep(double start, int i) const;
  void BringIntoTable(double& phase) const;
};

// A table waveform class that needs nothing but its table rule.
#define TALVARA_TABLE_WAVE(Name)                  \
  class Name final : public TDSPTableOscillator { \
   public:                                        \
    void GenerateTable() override;                \
  }

// Circular smoothing: each pass mixes every entry with its successor 0.9/0.1,
// in place and in order, so every step sees the previous step's result.
void SmoothTable(float* t, int n, int passes);
