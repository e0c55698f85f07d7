// Amplitude envelopes of the voices: a linear attack-decay-sustain-release
// generator driven by a gate value, with a short fade when a sounding envelope
// restarts, a take-over ramp for voices that inherit another voice's envelope,
// and an optional logarithmic output curve.
#pragma once

#include <cstdint>

#include "dsp/DSPControl.h"

// Stage times for unconnected pins 1 to 7 of every envelope: 30000 values of 512.
constexpr int EnvelopeDefaultLength = 30000;
constexpr float EnvelopeDefaultValue = 512.0f;
extern const float* const EnvelopeDefaultBuffer;

class TDSPEnvelope : public TDSPControl {
 public:
  // Pin 0 is the gate; pins 1 to 4 carry attack, decay, sustain and release.
  static constexpr int GatePin = 0;
  static constexpr int AttackPin = 1;
  static constexpr int DecayPin = 2;
  static constexpr int SustainPin = 3;
  static constexpr int ReleasePin = 4;
  static constexpr int DefaultPinCount = 7;
  // Length of the restart fade, in milliseconds.
  static constexpr int DeclickMs = 2;

  TDSPEnvelope();

  virtual void ApplyGate();
  virtual void SetAttack(float ms);
  virtual void SetDecay(float ms);
  virtual void SetSustain(float level);
  virtual void SetRelease(float ms);
  virtual void SetGate(float value);
  // Pointer forms, for settings that live in a shared control value.
  virtual void SetAttackFrom(const float* ms) { SetAttack(*ms); }
  virtual void SetDecayFrom(const float* ms) { SetDecay(*ms); }
  virtual void SetSustainFrom(const float* level) { SetSustain(*level); }
  virtual void SetReleaseFrom(const float* ms) { SetRelease(*ms); }
  virtual void SetGateFrom(const float* value) { SetGate(*value); }
  virtual void ProcessLogBlock();
  virtual void ProcessLogSample();
  virtual void ProcessPinsBlock() {}
  virtual void ProcessPinsSample() {}
  virtual void ProcessPinsLogBlock() {}
  virtual void ProcessPinsLogSample() {}
  virtual void ProcessLog();

  void Recalculate() override;
  // Stage lengths are counted in samples, so a new rate recomputes them.
  void RateChanged() override;
  void ProcessBlock() override;
  void ProcessSourceBlock() override;
  void ProcessSourceSample() override;
  // Envelopes read no input block: only an output buffer is kept.
  void AllocateBuffers() override;
  void FreeBuffers() override;

  // Gate change with restart: a new positive gate after a closed one (or the
  // reverse) resets the stage counter; a gate of the same sign does nothing.
  void TriggerGate(float value);
  // The voice reports the note's age here; an age of 0 means the note restarted.
  void SetElapsed(int32_t samples);
  // Sets gate and level without restarting (take-over of another voice).
  void ForceGate(float value);
  // Note start: level from the velocity (or the fixed level), then the gate.
  void StartGate(float value);

  int32_t DelayLength = 0;
  float FixedLevel = 0;
  bool UseFixedLevel = false;
  float AttackStep = 0;
  float DecayStep = 0;
  float ReleaseStep = 0;
  float AttackTime = 0;
  float DecayTime = 0;
  float ReleaseTime = 0;
  float SustainLevel = 0;
  float Gate = 0;
  bool Declicking = false;
  bool NoDeclick = false;
  int32_t DeclickCount = 0;
  int32_t DeclickLength = 0;
  float DeclickStart = 0;
  bool Ramping = false;
  int32_t RampCount = 0;
  int32_t RampLength = 0;
  float AttackLength = 0;
  float ReleaseLength = 0;
  float DecayLength = 0;
  float Current = 0;
  float Held = 0;
  int32_t Elapsed = 0;
  int32_t Counter = 0;
  bool Finished = false;
  float Level = 0;
  float RampTarget = 0;
  // Set by ProcessChunk: every value of the chunk it wrote has the same bits
  // (a sustain, or silence after the release); false when it cannot tell.
  bool ChunkIsOneValue = false;

 protected:
  void StartDeclick();
};

class TDSPADSR : public TDSPEnvelope {
 public:
  void Process() override;
  // One millisecond of envelope values into the caller's array; Output keeps the last.
  void ProcessChunk(float* values) override;
  void ProcessPinsBlock() override;
  void ProcessPinsSample() override;
  void ProcessPinsLogBlock() override;
  void ProcessPinsLogSample() override;

 private:
  // Advances the linear envelope by one sample and returns Current.
  inline float Step();
  void ReadPins();
};
