/*
 * Keeps the clamped cutoff, resonance and bandwidth of a filter, maps them onto scaled values and
 * drives the derived design's Process over blocks, chunks or single samples. A setter that sees a
 * new value stores it and calls Recalculate, which the base version skips while an update bracket
 * is open. A new sample rate refreshes the rate constants first, because a design's Recalculate
 * may read them. The modulated variants set parameters from sources 1 and 2, then filter source 0
 * into OutputBuffer.
 */
#include "dsp/filter/DSPFilter.h"

#include <bit>
#include <cstdlib>
#include <iterator>

namespace {

// Rounds down to a multiple of 16 and then adds 16, so the result lies 1 to 16 bytes past the raw
// address: one ending in 0x8 moves up 8 bytes, one already aligned moves 16.
float* AlignedWork(void* raw) {
  auto addr = reinterpret_cast<uintptr_t>(raw);
  return reinterpret_cast<float*>((addr & ~uintptr_t(15)) + 16);
}

}  // namespace

TDSPFilter::TDSPFilter() {
  Sources[1] = ConstantBuffers::Ones;
  Sources[2] = ConstantBuffers::Zeros;
  ComputeRateConstants();
}

// Frees the addresses calloc returned; the aligned pointers in WorkBuffers point inside those
// blocks and must not go to free.
TDSPFilter::~TDSPFilter() {
  for (auto& raw : RawWork) {
    std::free(raw);
    raw = nullptr;
  }
}

void TDSPFilter::ComputeRateConstants() {
  const float sr = static_cast<float>(RateInfo->SampleRate);
  QuarterRate = sr * 0.24f;
  HundredthRate = sr * 0.01f;
  PiRate = sr * Pi;
  TwoPiRate = sr * 2.0f * Pi;
  PiOverRate = sr > 0 ? Pi / sr : 0.0f;
  TwoPiOverRate = sr > 0 ? 2.0f * Pi / sr : 0.0f;
  TwoOverRate = sr > 0 ? 2.0f / sr : 0.0f;
}

void TDSPFilter::SetRateInfo(TSampleRateInfo& info) {
  TDSPControl::SetRateInfo(info);
  ComputeRateConstants();
  // The coefficients depend on the rate through clamps and formant tables;
  // leaving them for the next parameter change would play the old rate's response.
  Recalculate();
}

void TDSPFilter::AllocateBuffers() {
  TDSPControl::AllocateBuffers();
  if (!UseBuffers) return;
  // Alignment uses up to 16 of the extra 32 bytes, so at least 16 remain past the padded block.
  const size_t bytes = static_cast<size_t>(RateInfo->PaddedBlockBytes) + 32;
  for (int k = 0; k < WorkBufferCount; ++k) {
    std::free(RawWork[k]);
    RawWork[k] = std::calloc(bytes, 1);
    WorkBuffers[k] = RawWork[k] ? AlignedWork(RawWork[k]) : nullptr;
  }
}

void TDSPFilter::FreeBuffers() {
  TDSPControl::FreeBuffers();
  for (int k = 0; k < WorkBufferCount; ++k) {
    std::free(RawWork[k]);
    RawWork[k] = nullptr;
    WorkBuffers[k] = nullptr;
  }
}

// Drops only the aligned pointers; RawWork still owns the memory until FreeBuffers, a new
// allocation or the destructor frees it.
void TDSPFilter::ClearResources() {
  TDSPControl::ClearResources();
  for (auto& w : WorkBuffers) w = nullptr;
}

void TDSPFilter::ScaleResonance() {
  const double lo = ResonanceMin;
  const double hi = ResonanceMax;
  double v = lo + (hi - lo) * Resonance;
  ClampValue(v, lo, hi);
  ScaledResonance = static_cast<float>(v);
}

void TDSPFilter::ScaleBandwidth() {
  const double lo = BandwidthMin;
  const double hi = BandwidthMax;
  double v = lo + (hi - lo) * Bandwidth;
  ClampValue(v, lo, hi);
  ScaledBandwidth = static_cast<float>(v);
}

float TDSPFilter::RateScaledCutoff() const { return static_cast<float>(RateInfo->Nyquist) * (Cutoff * InvCutoffLimit); }

double TDSPFilter::TopDesignFrequency() const { return RateInfo->Nyquist - 5.0 * RateInfo->SamplesPerMs; }

void TDSPFilter::Recalculate() {
  if (UpdateLock != 0) return;
  const double nyquist = RateInfo->Nyquist;
  // Cutoff is taken as a fraction of Nyquist: 8000 at a Nyquist of 24000 is a third of the default
  // range, about 5468. Without a rate it falls back to CutoffMin, and a cutoff above Nyquist is
  // held at CutoffMax.
  double c = nyquist > 0 ? CutoffMin + (CutoffMax - CutoffMin) * Cutoff / nyquist : CutoffMin;
  ClampValue(c, static_cast<double>(CutoffMin), static_cast<double>(CutoffMax));
  ScaledCutoff = static_cast<float>(c);
  ScaleResonance();
  ScaleBandwidth();
}

void TDSPFilter::EndUpdate() {
  // An unmatched EndUpdate is ignored; a count below zero would keep Recalculate from running.
  if (UpdateLock <= 0) return;
  if (--UpdateLock == 0) Recalculate();
}

namespace {
// Unlike ==, tells 0 from -0 and matches a NaN with the same bits.
bool SameBits(float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); }
}  // namespace

void TDSPFilter::UpdateSettings(float cutoff, float resonance, float bandwidth, const TDSPFilter* twin) {
  if (UpdateLock != 0) {
    SetCutoff(cutoff);
    SetResonance(resonance);
    SetBandwidth(bandwidth);
    return;
  }
  ClampSingle(cutoff, ParamMin, CutoffLimit);
  ClampSingle(resonance, ParamMin, ParamMax);
  ClampSingle(bandwidth, ParamMin, ParamMax);
  // A setter given its stored value recomputes nothing; given a value that
  // clamps onto it, it recomputes the same coefficients. A NaN never
  // compares equal and is recomputed, as the setters would.
  if (cutoff == Cutoff && resonance == Resonance && bandwidth == Bandwidth) return;
  Cutoff = cutoff;
  Resonance = resonance;
  Bandwidth = bandwidth;
  // The twin's bracket must be closed, as its settings may otherwise be newer than its
  // coefficients. CopyCoefficients comes last because it is the one test that can change this
  // filter.
  if (twin && twin != this && SameBits(twin->Cutoff, Cutoff) && SameBits(twin->Resonance, Resonance) &&
      SameBits(twin->Bandwidth, Bandwidth) && twin->UpdateLock == 0 && CopyCoefficients(*twin))
    return;
  Recalculate();
}

bool TDSPFilter::SameDesignInputs(const TDSPFilter& from) const {
  const float mine[] = {QuarterRate, HundredthRate, PiRate,       TwoPiRate,    PiOverRate, TwoPiOverRate,
                        TwoOverRate, BandwidthMin,  BandwidthMax, ResonanceMax, CutoffMin,  CutoffMax};
  const float theirs[] = {from.QuarterRate,  from.HundredthRate, from.PiRate,      from.TwoPiRate,
                          from.PiOverRate,   from.TwoPiOverRate, from.TwoOverRate, from.BandwidthMin,
                          from.BandwidthMax, from.ResonanceMax,  from.CutoffMin,   from.CutoffMax};
  for (size_t k = 0; k < std::size(mine); ++k)
    if (!SameBits(mine[k], theirs[k])) return false;
  // The rate record is compared by address, so equal values in two separate records do not match.
  // ResonanceMin is a double and stays out of the float arrays.
  return from.RateInfo == RateInfo && from.FilterMode == FilterMode &&
         std::bit_cast<uint64_t>(from.ResonanceMin) == std::bit_cast<uint64_t>(ResonanceMin);
}

void TDSPFilter::SetBandwidth(float x) {
  if (x == Bandwidth) return;
  ClampSingle(x, ParamMin, ParamMax);
  Bandwidth = x;
  Recalculate();
}

void TDSPFilter::SetResonance(float x) {
  if (x == Resonance) return;
  ClampSingle(x, ParamMin, ParamMax);
  Resonance = x;
  Recalculate();
}

void TDSPFilter::SetCutoff(float x) {
  if (x == Cutoff) return;
  ClampSingle(x, ParamMin, CutoffLimit);
  Cutoff = x;
  Recalculate();
}

void TDSPFilter::ProcessBlock() {
  for (int i = 0; i <= RateInfo->LastIndex; ++i) {
    Input = InputBuffer[i];
    Process();
    float y = Output;
    FlushDenormal(y);
    OutputBuffer[i] = y;
  }
}

void TDSPFilter::ProcessChunk(float* values) {
  for (int i = 0; i <= RateInfo->ChunkLastIndex; ++i) {
    Input = values[i];
    Process();
    float y = Output;
    FlushDenormal(y);
    values[i] = y;
  }
}

void TDSPFilter::FilterSourceBlock() {
  const float* src = Sources[0];
  for (int i = 0; i <= RateInfo->LastIndex; ++i) {
    Input = src[i];
    Process();
    float y = Output;
    FlushDenormal(y);
    OutputBuffer[i] = y;
  }
}

void TDSPFilter::FilterSourceSample() {
  const int i = CurrentSampleIndex;
  Input = Sources[0][i];
  Process();
  float y = Output;
  FlushDenormal(y);
  OutputBuffer[i] = y;
}

// Block variants read one control value, the first of the block, and hold it for all its samples.
void TDSPFilter::ProcessBlockCutoff() {
  SetCutoff(Sources[1][0]);
  FilterSourceBlock();
}

void TDSPFilter::ProcessBlockResonance() {
  SetResonance(Sources[2][0]);
  FilterSourceBlock();
}

void TDSPFilter::ProcessBlockCutoffResonance() {
  SetCutoff(Sources[1][0]);
  SetResonance(Sources[2][0]);
  FilterSourceBlock();
}

void TDSPFilter::ProcessBlockBandwidth() {
  SetBandwidth(Sources[2][0]);
  FilterSourceBlock();
}

void TDSPFilter::ProcessBlockCutoffBandwidth() {
  SetCutoff(Sources[1][0]);
  SetBandwidth(Sources[2][0]);
  FilterSourceBlock();
}

// Sample variants read the control at the sample's own index and set it before filtering, so it
// shapes that same sample.
void TDSPFilter::ProcessSampleCutoff() {
  SetCutoff(Sources[1][CurrentSampleIndex]);
  FilterSourceSample();
}

void TDSPFilter::ProcessSampleResonance() {
  SetResonance(Sources[2][CurrentSampleIndex]);
  FilterSourceSample();
}

// Each setter may recompute on its own; the sample is filtered only after both values are stored.
void TDSPFilter::ProcessSampleCutoffResonance() {
  SetCutoff(Sources[1][CurrentSampleIndex]);
  SetResonance(Sources[2][CurrentSampleIndex]);
  FilterSourceSample();
}

void TDSPFilter::ProcessSampleBandwidth() {
  SetBandwidth(Sources[2][CurrentSampleIndex]);
  FilterSourceSample();
}

void TDSPFilter::ProcessSampleCutoffBandwidth() {
  SetCutoff(Sources[1][CurrentSampleIndex]);
  SetBandwidth(Sources[2][CurrentSampleIndex]);
  FilterSourceSample();
}
