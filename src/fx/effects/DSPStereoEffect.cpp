/*
 * Keeps the state stereo effects share: output weights, wet buffers, tick length and a place in a
 * common noise table. Most setters return early on an unchanged value, otherwise clamp and call
 * Recalculate, so the processing loop only multiplies by ready weights. Wet buffers exist between
 * RateChanged and ReleaseResources, and ChunkLength reports 0 outside that span. The noise cursor
 * is shared by all instances.
 */
#include "fx/effects/DSPStereoEffect.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "dsp/DSPMath.h"

namespace {
std::atomic<int> gNoiseCursor{0};
constexpr float TicksPerBeat = 120.0f;
constexpr float MsPerMinute = 60000.0f;
constexpr float ZeroTempoTick = 0.0001f;
}  // namespace

int NoiseCursorValue() { return gNoiseCursor.load(std::memory_order_relaxed); }
void SetNoiseCursor(int value) { gNoiseCursor.store(value, std::memory_order_relaxed); }

TDSPStereoEffect::TDSPStereoEffect() { Recalculate(); }

void TDSPStereoEffect::RecalcTickLength() {
  // At 120 bpm a tick lasts 60000 / 120 / 120, about 4.17 ms; tempo 0 takes the fixed tick instead
  // of dividing by zero.
  MsPerTick = Tempo != 0 ? MsPerMinute / Tempo / TicksPerBeat : ZeroTempoTick;
}

void TDSPStereoEffect::SetTempo(float bpm) {
  Tempo = bpm;
  RecalcTickLength();
}

void TDSPStereoEffect::Recalculate() {
  float l = Pan;
  float r = 1 - Pan;
  if (InvertLeft) l = -l;
  if (InvertRight) r = -r;
  // The factor 2 makes the centre neutral: Pan 0.5 gives each side Gain, while Pan 1 gives the
  // left 2 * Gain and the right 0. Pan and inversion touch only the wet signal.
  PanWeightLeft = l * Gain * 2;
  PanWeightRight = r * Gain * 2;
  WetLeft = PanWeightLeft * Mix;
  DryLeft = (1 - Mix) * DryGain;
  WetRight = PanWeightRight * Mix;
  DryRight = (1 - Mix) * DryGain;
}

void TDSPStereoEffect::RateChanged() {
  // This call is virtual and also drops a derived effect's buffers, so an override must call this
  // base method before allocating its own.
  ReleaseResources();
  // A block shorter than a chunk would leave the chunk loop writing past the
  // padded block, so the buffers hold at least one chunk.
  const size_t n = static_cast<size_t>(std::max<int>(RateInfo->PaddedBlock, RateInfo->ChunkSize));
  WetBufferLeft.assign(n, 0.0f);
  WetBufferRight.assign(n, 0.0f);
}

void TDSPStereoEffect::ReleaseResources() {
  // Swapping with an empty vector gives the memory back, which clear() alone would not.
  std::vector<float>().swap(WetBufferLeft);
  std::vector<float>().swap(WetBufferRight);
  ClearResources();
}

void TDSPStereoEffect::ClearResources() {
  WetBufferLeft.clear();
  WetBufferRight.clear();
  TDSPControl::ClearResources();
}

void TDSPStereoEffect::SetGain(float x) {
  if (x == Gain) return;
  ClampSingle(x, -GainLimit, GainLimit);
  Gain = x;
  Recalculate();
}

void TDSPStereoEffect::SetDryGain(float x) {
  if (x == DryGain) return;
  ClampSingle(x, -GainLimit, GainLimit);
  DryGain = x;
  Recalculate();
}

void TDSPStereoEffect::SetPan(float x) {
  if (x == Pan) return;
  ClampSingle(x, 0.0f, 1.0f);
  Pan = x;
  Recalculate();
}

void TDSPStereoEffect::SetMix(float x) {
  if (x == Mix) return;
  ClampSingle(x, 0.0f, 1.0f);
  Mix = x;
  Recalculate();
}

void TDSPStereoEffect::SetInvertLeft(bool b) {
  if (b == InvertLeft) return;
  InvertLeft = b;
  Recalculate();
}

void TDSPStereoEffect::SetInvertRight(bool b) {
  if (b == InvertRight) return;
  InvertRight = b;
  Recalculate();
}

void TDSPStereoEffect::SetLengthInTicks(bool b) {
  if (b == LengthInTicks) return;
  LengthInTicks = b;
  RecalcTickLength();
}

int TDSPStereoEffect::ChunkLength() const { return WetBufferLeft.empty() ? 0 : std::max<int>(RateInfo->ChunkSize, 0); }

const float* TDSPStereoEffect::TakeNoise() const {
  const int n = RateInfo->ChunkSize;
  int s = NoiseCursorValue();
  // Another instance may have moved the cursor meanwhile; any start that keeps
  // the whole chunk inside the table will do.
  if (s < 0 || s + n > ConstantBuffers::Length) s = 0;
  // The next caller continues where this chunk ends, so successive chunks get different noise.
  int next = s + n;
  if (next > NoiseWrap) next = 0;
  SetNoiseCursor(next);
  return ConstantBuffers::TinyNoise + s;
}

void PlaceChannelShift(float shiftMs, int samplesPerMs, int capacity, const TChannelShift& lines) {
  constexpr float DeadZone = 0.05f;
  if (std::fabs(shiftMs) < DeadZone) {
    lines.LengthLeft = lines.LengthRight = 1;
    lines.PositionLeft = lines.PositionRight = 0;
    return;
  }
  int length = RoundToInt(std::fabs(shiftMs) * samplesPerMs);
  // The inner max keeps the upper bound at 1 or more, since std::clamp needs ordered bounds. A
  // shift of -2 ms at 44 samples per ms delays the left by 88 samples, or by 63 if capacity is 64.
  length = std::clamp(length, 1, std::max(capacity - 1, 1));
  const bool delayRight = shiftMs >= 0;
  int& delayedLength = delayRight ? lines.LengthRight : lines.LengthLeft;
  int& delayedPosition = delayRight ? lines.PositionRight : lines.PositionLeft;
  int& directLength = delayRight ? lines.LengthLeft : lines.LengthRight;
  int& directPosition = delayRight ? lines.PositionLeft : lines.PositionRight;
  directLength = 1;
  directPosition = 0;
  delayedLength = length;
  // The running position survives a length change unless it now lies past the end.
  if (delayedPosition >= delayedLength) delayedPosition = 0;
}
