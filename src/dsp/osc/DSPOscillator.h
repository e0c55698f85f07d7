// The oscillator that owners hold: it creates the oscillator of the selected
// waveform, replaces it on every waveform or rate change, and forwards pitch,
// frequency, amplitude, shape and phase reset to it. Hosts automate the
// waveform on the audio thread, so a replacement is built in one of two
// inline slots while the other still holds the oscillator it replaces, and
// takes over its buffers: a switch never reaches the heap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "dsp/DSPControl.h"
#include "dsp/osc/DSPBaseOscillator.h"
#include "dsp/osc/DSPWaveforms.h"

class TDSPOscillator : public TDSPControl {
 public:
  static constexpr float InitialWaveValue = 6.0f;

  TDSPOscillator();
  ~TDSPOscillator() override;
  TDSPOscillator(TDSPOscillator&&) = delete;
  TDSPOscillator& operator=(TDSPOscillator&&) = delete;

  // Rounds to the nearest list index (ties to even), clamped to 0 ... 127.
  // Always builds a new oscillator; the phase restarts.
  void SetWaveform(float value);
  void SetPitch(float note) { Oscillator->SetPitch(note); }
  void SetFrequency(float hz) { Oscillator->SetFrequency(hz); }
  void SetAmplitude(float a) { Oscillator->SetAmplitude(a); }
  // Pulse width or threshold of the waveforms that have one; kept across switches.
  void SetShape(float shape);
  void ResetPhase() { Oscillator->ResetPhase(); }
  float GetAmplitude() const { return Oscillator->Amplitude; }
  float GetFrequency() const { return Oscillator->Frequency; }

  void Process() override;
  void ProcessChunk(float* values) override { Oscillator->ProcessChunk(values); }
  void ProcessBlock() override;
  void Reset() override;
  void SetRateInfo(TSampleRateInfo& info) override;
  void SetUseBuffers(bool enabled) override;
  void RateChanged() override;
  void ReleaseResources() override;

  TDSPBaseOscillator& Current() { return *Oscillator; }
  const TDSPBaseOscillator& Current() const { return *Oscillator; }

  TDSPBaseOscillator* Spare = nullptr;
  int16_t WaveIndex = 0;
  float WaveValue = InitialWaveValue;
  bool Ready = false;

 private:
  void Select();
  void* FreeSlot();
  struct alignas(Waveforms::SlotAlign) TSlot {
    unsigned char Bytes[Waveforms::SlotSize];
  };
  TSlot Slots[2];
  TDSPBaseOscillator* Oscillator = nullptr;
  float ShapeValue = 0.5f;
  std::vector<float> OwnOutput;
};
