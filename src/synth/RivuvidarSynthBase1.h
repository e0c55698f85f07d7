// The voice owner of the synth chain: note events into voice starts and
// releases, voice picking and stealing, polyphony rebuilds, and the render
// pass that sums every sounding voice into the effects rack's mix buffers.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "fx/rack/RivuvIdarGFXSynth.h"
#include "synth/voice/DSPSynthVoice1.h"

class TRivuvIdarSynthBase : public TRivuvidarGFXSynth {
 public:
  static constexpr int MaxVoices = 32;
  // Polyphony until the "Voices" parameter says otherwise.
  static constexpr int InitialVoiceCount = 3;

  TRivuvIdarSynthBase();
  ~TRivuvIdarSynthBase() override;

  virtual void AllNotesOff();
  // Rebuilds the voices when a new polyphony waits; runs at the start of every pass.
  virtual void ApplyVoiceCount();
  virtual void CreateVoices();
  virtual void FreeVoices();
  virtual void SetVoicesRateInfo();
  // A new voice for slot `index`; none at this level.
  virtual std::unique_ptr<TDSPXVoice> CreateVoice(int /*index*/) { return nullptr; }
  virtual void VoiceStarted(int index);
  virtual void StartVoice(int index);
  virtual void SetVoicesTempo();

  // The per-millisecond update of one voice; leaves ControlCounter at 0.
  virtual void ControlTick(TDSPXVoice& voice) { voice.ControlCounter = 0; }
  // Renders ChunkSize samples of one voice and adds them into MixL/MixR at `position`.
  virtual void RenderVoiceChunk(TDSPXVoice& /*voice*/, int /*position*/) {}
  // The voices' part of RenderBlock: every sounding voice gets its control
  // ticks and chunks in voice order, and a voice with nothing left to hear
  // is freed. A layer may render several voices side by side instead, as
  // long as each voice's result stays the same.
  virtual void RenderVoices();

  void NoteOn(const TMidiMessage& message) override;
  void NoteOff(const TMidiMessage& message) override;
  // Sustain pedal: a note released while it is down keeps sounding until it comes up.
  void SustainPedal(bool down) override;
  // Every voice and every effect tail silenced at once.
  void AllSoundOff() override;
  // Every held note released, the pedal's too.
  void ReleaseAllNotes() override;
  void RateChanged() override;
  void TempoChanged() override;
  void RenderBlock() override;

  // What the "Voices" parameter does: the rebuild happens at the next pass.
  void RequestVoiceCount(int count);

  TDSPXVoice* Voice(int index) const { return Voices[static_cast<size_t>(index)].get(); }

  std::vector<std::unique_ptr<TDSPXVoice>> Voices;
  int32_t VoiceTotal = 0;
  TDSPXVoice* LastVoice = nullptr;
  bool LegatoMode = false;
  int32_t ActiveNotes = 0;
  int32_t PendingVoiceCount = InitialVoiceCount;
  bool VoiceCountPending = true;
  int32_t DesignVoiceLimit = -1;
  bool SustainDown = false;
  // Voices, by index, whose note-off came while the pedal was down.
  std::array<bool, MaxVoices> Sustained{};
};
