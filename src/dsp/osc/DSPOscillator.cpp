/*
 * Keeps one live oscillator and rebuilds it in the other slot when the waveform or the rate
 * changes. Select does the handover: it makes the successor, carries settings across while both
 * objects exist, then destroys the predecessor and moves the pointer. Processing calls run
 * whichever oscillator that pointer names and bring its result into this object's own output.
 */
#include "dsp/osc/DSPOscillator.h"

#include <cstring>
#include <new>

#include "dsp/DSPMath.h"
#include "dsp/osc/DSPBlitOscillator.h"
#include "dsp/osc/DSPWaveforms.h"

TDSPOscillator::TDSPOscillator() {
  SharesRateInfo = true;
  static_assert(sizeof(TDSPBaseOscillator) <= Waveforms::SlotSize);
  // Select takes its settings from an existing oscillator, so a plain base object has to occupy
  // slot 0 before the first call, which then builds into slot 1 and destroys it.
  Oscillator = ::new (Slots[0].Bytes) TDSPBaseOscillator();
  WaveValue = InitialWaveValue;
  Select();
}

TDSPOscillator::~TDSPOscillator() { Oscillator->~TDSPBaseOscillator(); }

void* TDSPOscillator::FreeSlot() {
  return static_cast<void*>(Oscillator) == Slots[0].Bytes ? Slots[1].Bytes : Slots[0].Bytes;
}

void TDSPOscillator::SetWaveform(float value) {
  WaveValue = value;
  int32_t index = RoundToInt(value);
  ClampInt(index, 0, Waveforms::MaxIndex);
  WaveIndex = static_cast<int16_t>(index);
  Select();
}

void TDSPOscillator::SetShape(float shape) {
  ShapeValue = shape;
  Oscillator->Shape = shape;
}

void TDSPOscillator::Select() {
  Ready = false;
  TDSPBaseOscillator* next = Waveforms::CreateAt(WaveIndex, FreeSlot());
  TDSPBaseOscillator& old = *Oscillator;
  Spare = next;
  next->AdoptStorage(old);
  if (SharesRateInfo) next->ShareRateInfo();
  next->Mode = Mode;
  next->SetUseBuffers(UseBuffers);
  next->SetRateInfo(*RateInfo);
  // The BLIT stores three times the amplitude it was given.
  const bool oldIsBlit = dynamic_cast<TDSPBlitOscillator*>(&old) != nullptr;
  next->SetAmplitude(oldIsBlit ? old.Amplitude / TDSPBlitOscillator::AmplitudeFactor : old.Amplitude);
  // The note as the owner gave it, so a waveform's own pitch offset is not
  // handed on and added a second time.
  next->SetPitch(old.CarriedNote());
  next->Shape = ShapeValue;
  // Runs after SetAmplitude and SetPitch because it copies the values they leave behind. A padded
  // block of 256 bytes gives n = 64 floats.
  if (UseBuffers && next->AmplitudeBuffer && next->IncrementBuffer) {
    const int n = RateInfo->PaddedBlockBytes / static_cast<int>(sizeof(float));
    for (int i = 0; i < n; ++i) {
      next->AmplitudeBuffer[i] = next->Amplitude;
      next->IncrementBuffer[i] = next->Increment;
    }
  }
  // Destroyed last, since the steps above still read from it; its slot is then the one FreeSlot
  // returns next.
  old.~TDSPBaseOscillator();
  Oscillator = next;
  Spare = nullptr;
  Ready = true;
}

void TDSPOscillator::Process() {
  TDSPBaseOscillator& o = *Oscillator;
  o.Process();
  o.Output *= o.Amplitude;
  o.AdvancePhase();
  Output = o.Output;
}

void TDSPOscillator::ProcessBlock() {
  if (!OutputBuffer || !Oscillator->OutputBuffer) return;
  Oscillator->ProcessBlock();
  std::memcpy(OutputBuffer, Oscillator->OutputBuffer, static_cast<size_t>(RateInfo->PaddedBlockBytes));
}

void TDSPOscillator::Reset() {
  TDSPControl::Reset();
  Oscillator->Reset();
}

void TDSPOscillator::SetRateInfo(TSampleRateInfo& info) {
  TDSPControl::SetRateInfo(info);
  Oscillator->SetRateInfo(info);
  Select();
}

void TDSPOscillator::SetUseBuffers(bool enabled) {
  TDSPControl::SetUseBuffers(enabled);
  Oscillator->SetUseBuffers(enabled);
}

void TDSPOscillator::RateChanged() {
  ReleaseResources();
  if (!UseBuffers) return;
  OwnOutput.assign(static_cast<size_t>(RateInfo->PaddedBlockBytes) / sizeof(float), 0.0f);
  OutputBuffer = OwnOutput.data();
}

void TDSPOscillator::ReleaseResources() {
  TDSPControl::ReleaseResources();
  // clear() would keep the capacity; swapping with an empty temporary gives the memory back.
  std::vector<float>().swap(OwnOutput);
}
