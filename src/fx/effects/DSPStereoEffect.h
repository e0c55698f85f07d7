// Common ground of the rack effects: the wet/dry/pan/invert mixing law, the
// tempo and tick length of the time-based effects, the wet scratch buffers and
// the shared read position in the tiny-noise table.
#pragma once

#include <vector>

#include "dsp/DSPControl.h"

// Read position in ConstantBuffers::TinyNoise shared by every stereo effect of
// the process, so consecutive effects of one rack pass read consecutive stretches.
// Relaxed atomic: instances on different host threads only need some valid
// position, never a particular one.
int NoiseCursorValue();
void SetNoiseCursor(int value);

// The two lines of a channel shift, as the phaser and the X-filter keep them.
struct TChannelShift {
  int& LengthLeft;
  int& PositionLeft;
  int& LengthRight;
  int& PositionRight;
};
// Places a shift of `shiftMs` milliseconds (positive delays the right channel,
// negative the left): the delayed channel's line gets the shift's length, at
// most capacity - 1 samples, the other line a single sample; below 0.05 ms
// neither channel is delayed.
void PlaceChannelShift(float shiftMs, int samplesPerMs, int capacity, const TChannelShift& lines);

class TDSPStereoEffect : public TDSPControl {
 public:
  static constexpr float GainLimit = 32.0f;
  // The cursor wraps once it has passed this many entries.
  static constexpr int NoiseWrap = 4096;

  TDSPStereoEffect();

  virtual void RecalcTickLength();
  // Empties delay lines and filter states.
  virtual void ClearState() {}
  // Gives the pages of lines that were written back to the system, leaving
  // the lines silent; for an effect that is off, off the audio thread.
  virtual void ReturnLinePages() {}
  // No stereo effect answers this query.
  virtual float Query(float) { return 0; }
  virtual void SetTempo(float bpm);

  void ProcessStereoChunk(float* /*left*/, float* /*right*/) override {}
  // Stereo effects have no single-sample path.
  void Process() override {}
  void Recalculate() override;
  void RateChanged() override;
  void ReleaseResources() override;
  void ClearResources() override;

  void SetGain(float x);
  void SetDryGain(float x);
  void SetPan(float x);
  void SetMix(float x);
  void SetInvertLeft(bool b);
  void SetInvertRight(bool b);
  void SetLengthInTicks(bool b);

  float Tempo = 120.0f;
  float MsPerTick = 5.0f;
  bool LengthInTicks = false;
  float Mix = 0.4f;
  float PanWeightLeft = 0;
  float PanWeightRight = 0;
  float Pan = 0.4f;
  float WetLeft = 0;
  float DryLeft = 0;
  float WetRight = 0;
  float DryRight = 0;
  bool InvertLeft = false;
  bool InvertRight = false;
  float Gain = 0.6f;
  float DryGain = 1.0f;
  std::vector<float> WetBufferLeft;
  std::vector<float> WetBufferRight;
  // The rack runs the effect only while this is set.
  bool Enabled = true;

 protected:
  // Start of this chunk's stretch of tiny noise; advances the shared cursor.
  const float* TakeNoise() const;
  // Samples per chunk; 0 until the wet buffers exist, so an effect that has
  // not yet been given a rate leaves its input alone.
  int ChunkLength() const;
};
