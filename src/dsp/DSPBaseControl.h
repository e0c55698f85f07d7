// Root of every signal-processing component and of the plug-in object itself.
#pragma once

#include <cstdint>

// Constants derived from a sample rate and a block size. Shared by reference:
// many components point at one record, so rebuilding it retunes them all.
struct TSampleRateInfo {
  int32_t LastIndex = 0;
  int16_t ChunkLastIndex = 0;
  int16_t ChunkSize = 0;
  int32_t BlockSize = 0;
  int8_t ChunkOctets = 0;
  int8_t ChunkRemainder = 0;
  float RateRatio = 0;
  int32_t SampleRate = 0;
  int32_t PaddedBlock = 0;
  int32_t PaddedBlockBytes = 0;
  int32_t PaddedBlockBytes2 = 0;
  int32_t DoubleBlock = 0;
  int32_t DoublePaddedBlock = 0;
  int32_t DoubleBlockLast = 0;
  int32_t PaddedBlockBytes64 = 0;
  int32_t PaddedBlockBytes64b = 0;
  int32_t DoubleChunk = 0;
  int32_t QuadChunk = 0;
  int32_t QuadChunkLast = 0;
  int32_t DoubleChunkLast = 0;
  int32_t SamplesPerMs = 0;
  int32_t SamplesPerMsLast = 0;
  float InvSampleRate = 0;
  int32_t TenThousand = 10000;
  float TenThousandth = 0.0001f;
  int32_t Nyquist = 0;
  int32_t SamplesPerMs2 = 0;
  int32_t ChunksPerBlock = 0;
  float ChunksPerBlockF = 0;

  TSampleRateInfo() = default;
  TSampleRateInfo(int sampleRate, int blockSize) { Fill(sampleRate, blockSize); }
  // Recomputes every field; a block size below 1 is stored as 1.
  void Fill(int sampleRate, int blockSize);
};

// Process-wide records that exist from load time. LfoRateInfo is never changed:
// every LFO computes its increment against 10000 Hz.
extern TSampleRateInfo DefaultRateInfo;
extern TSampleRateInfo LfoRateInfo;
extern TSampleRateInfo AuxRateInfo;

// Read-only signal buffers used as default inputs, so an unconnected source
// reads a sensible constant instead of garbage.
namespace ConstantBuffers {
constexpr int Length = 20000;
extern const float* Zeros;
extern const float* Ones;
extern const float* Halves;
extern const float* Twos;
extern const float* Threes;
extern const float* SixtyFours;
extern const float* Hundreds;
extern const float* FortyEights;
// Uniform values in [-1, 1), generated from a fixed seed so every run sounds the same.
extern const float* Noise;
// Same signs as Noise, magnitudes in [0.5e-20, 1e-20): added to recursive paths
// to keep them out of denormal numbers.
extern const float* TinyNoise;
// The seed of the noise table; exposed so tests can regenerate it.
constexpr uint32_t NoiseSeed = 0x7A1F0A11u;
}  // namespace ConstantBuffers

// Global sample index of the sample-interleaved scheduler.
extern int16_t CurrentSampleIndex;

class TDSPBaseControl {
 public:
  TDSPBaseControl();
  virtual ~TDSPBaseControl();
  TDSPBaseControl(const TDSPBaseControl&) = delete;
  TDSPBaseControl& operator=(const TDSPBaseControl&) = delete;

  virtual void SetUseBuffers(bool enabled) { UseBuffers = enabled; }
  virtual void AllocateBuffers();
  virtual void FreeBuffers();
  virtual void SetRateInfo(TSampleRateInfo& info);
  virtual void RateChanged() {}
  virtual void ReleaseResources() {}
  virtual void ClearResources();
  // blockSize -1 means sampleRate div 1000.
  virtual void SetSampleRate(int sampleRate, int blockSize);

  // Cycles per sample of a frequency at the current rate.
  float FrequencyToIncrement(float f) const { return f * RateInfo->InvSampleRate; }
  void CreateOwnRateInfo();
  void ShareRateInfo() { SharesRateInfo = true; }

  TSampleRateInfo* OwnRateInfo = nullptr;
  void* RawInput = nullptr;
  void* RawOutput = nullptr;
  bool UseBuffers = false;
  bool SharesRateInfo = false;
  int32_t Reserved = -1;
  float* InputBuffer = nullptr;
  float* OutputBuffer = nullptr;
  TSampleRateInfo* RateInfo = nullptr;
};
