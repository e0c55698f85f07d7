// The voice classes: everything one sounding note owns, and the note events
// (start, release, legato continuation, take-over, reset) the allocator calls.
// A voice does no signal processing of its own: the synth drives its
// components once per millisecond and per chunk.
#pragma once

#include <cstdint>

#include "dsp/DSPControl.h"
#include "dsp/filter/DSPMultiFilter.h"
#include "dsp/osc/DSPOscillator.h"
#include "fx/shaper/DSPShaperMulti.h"
#include "synth/voice/DSPDiatonicTune1.h"
#include "synth/voice/DSPEnvelopes.h"
#include "synth/voice/DSPSequencer.h"

class TRivuvIdarSynthBase;

enum class VoiceState : uint8_t { Playing = 0, Releasing = 1, Free = 2 };

class TDSPXVoice : public TDSPControl {
 public:
  static constexpr float VelocityScale = 0.007874016f;  // 1/127
  // TargetNote of the last-started voice when there is no note to glide from.
  static constexpr float NoPreviousNote = -1000.0f;
  static constexpr int RestNote = 48;

  TDSPXVoice();

  virtual void ResetVoice();
  virtual void ReleaseNote();
  // Continues the envelope phase of `other`, a voice that is already sounding;
  // `fresh` is clear when this voice was taken from a releasing note.
  virtual void TakeOver(TDSPXVoice& /*other*/, bool /*fresh*/) {}
  virtual void ContinueNote() {}
  virtual void StartNote() {}
  virtual void NoteStarted() {}
  virtual void SetTempo(double /*bpm*/) {}
  // Nothing left to hear: the render pass frees the voice. A voice without
  // envelopes has nothing that could sound.
  virtual bool SoundFinished() const { return true; }

  TRivuvIdarSynthBase* Owner = nullptr;
  int32_t ControlCounter = 0;
  int32_t VoiceCount = 0;
  VoiceState State = VoiceState::Playing;
  int32_t Age = 0;
  float Velocity = 0;
  int32_t Note = 0;
  float GlideFrom = 0;
  float TargetNote = 0;
  int16_t VoiceIndex = 0;
  int32_t ReleaseAge = 0;
};

class TDSPEnvVoice : public TDSPXVoice {
 public:
  static constexpr int TakeOverRampMs = 12;
  static constexpr int TakeOverFadeMs = 24;

  TDSPEnvVoice();

  void ResetVoice() override;
  void ReleaseNote() override;
  void TakeOver(TDSPXVoice& other, bool fresh) override;
  void StartNote() override;
  void SetRateInfo(TSampleRateInfo& info) override;

  bool SoundFinished() const override { return Envelope1.Finished && Envelope2.Finished; }

  TDSPADSR Envelope1;
  TDSPADSR Envelope2;

 private:
  void TakeOverEnvelope(TDSPADSR& mine, const TDSPADSR& theirs, float rampTarget, bool fresh);
};

class TDSPSynthVoice : public TDSPEnvVoice {
 public:
  static constexpr int LfoCount = 3;

  TDSPSynthVoice();

  void TakeOver(TDSPXVoice& other, bool fresh) override;
  void ContinueNote() override;
  void StartNote() override;
  void SetTempo(double bpm) override;
  void SetRateInfo(TSampleRateInfo& info) override;

  // Restarts the phase and the delay-attack-hold-release envelope of every LFO
  // whose reset flag is set; the others run on.
  void ResetLfos();

  TDSPMultiFilter Filter1L;
  TDSPMultiFilter Filter1R;
  TDSPMultiFilter Filter2L;
  TDSPMultiFilter Filter2R;
  TDSPMultiShaper1 ShaperL;
  TDSPMultiShaper1 ShaperR;
  TDSPSequencer Sequencer1;
  TDSPSequencer Sequencer2;
  TDSPOscillator Lfo[LfoCount];
  bool LfoReset[LfoCount] = {false, false, false};
  int32_t LfoCycles[LfoCount] = {0, 0, 0};
  int32_t LfoAge[LfoCount] = {0, 0, 0};

 private:
  // Restarts the sequencers with reset-on-new-note, or only those that also retrigger.
  void RestartSequencers(bool retriggerOnly);
};

class TDSPSynthVoice1 : public TDSPSynthVoice {
 public:
  // A stolen voice's old sound fades out over StealFadePeriods of its pitch,
  // at least MinStealFadeMs; then StealQuietMs of silence, in which the
  // oscillator fades out of the filters; MaxStealFadeMs in all at most.
  static constexpr double StealFadePeriods = 0.3;
  static constexpr int MinStealFadeMs = 1;
  static constexpr int StealQuietMs = 2;
  static constexpr int MaxStealFadeMs = 12;

  TDSPSynthVoice1();

  void StartNote() override;
  void ReleaseNote() override;
  void TakeOver(TDSPXVoice& other, bool fresh) override;
  void ResetVoice() override;
  void SetRateInfo(TSampleRateInfo& info) override;
  bool SoundFinished() const override { return !Fading && !ReleasePending && TDSPSynthVoice::SoundFinished(); }
  // Called before each chunk of the voice is rendered, with its length.
  void BeginChunk(int samples);
  // Called once the envelopes, the oscillator and the gain have filled their
  // buffers for the chunk, before anything reads them.
  void FinishSources(int samples);

  // SetPitch on the oscillator. The pitch costs an exponential, and a held
  // note hands the same one at every tick: SetPitch gives the same result
  // however often it is repeated, so a repeat is skipped while the
  // oscillator still holds exactly what the last call left.
  void SetOscillatorPitch(float note);

  TDSPOscillator Oscillator;
  TDSPDiatonicTune1 Tuning;

  // The chunks in the envelope buffers and the gain buffer (the first
  // sequencer's) that hold one value in every sample, as their writers
  // know; false where that is not known. The fade of a stolen voice, which
  // rewrites them, clears all three.
  bool Env1IsOneValue = false, Env2IsOneValue = false, GainIsOneValue = false;

 private:
  // The oscillator's pitch state right after the last SetOscillatorPitch;
  // Owner null when there is none to compare with.
  struct TPitchMark {
    const TDSPBaseOscillator* Owner = nullptr;
    float Note = 0, Pitch = 0, Handed = 0, Current = 0, Frequency = 0, Increment = 0, Offset = 0, InvRate = 0;
    bool operator==(const TPitchMark&) const = default;
  };
  TPitchMark PitchMarkOf(float note) const;
  TPitchMark PitchMark;

  // What the last chunk of the old sound used, for the fade of a stolen voice.
  float HeldEnv1 = 0, HeldEnv2 = 0, HeldGain = 0;
  float HeldPitch = 0, HeldFrequency = 0, HeldAmplitude = 0;
  // The last chunk could be heard; cleared when the voice is reset.
  bool Audible = false;
  bool Fading = false;
  int32_t FadeAt = 0, FadeOutLength = 0, FadeLength = 0;
  // The current note waited ReleaseDelay samples for a fade, and its
  // release waits as long: ReleaseIn more samples while ReleasePending.
  int32_t ReleaseDelay = 0;
  bool ReleasePending = false;
  int32_t ReleaseIn = 0;
};
