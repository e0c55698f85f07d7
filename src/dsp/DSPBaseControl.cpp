#include "dsp/DSPBaseControl.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

void TSampleRateInfo::Fill(int sr, int bs) {
  if (bs < 1) bs = 1;
  const int spm = sr / 1000;
  LastIndex = bs - 1;
  ChunkLastIndex = static_cast<int16_t>(spm - 1);
  ChunkSize = static_cast<int16_t>(spm);
  BlockSize = bs;
  ChunkOctets = static_cast<int8_t>(spm / 8 - 1);
  ChunkRemainder = static_cast<int8_t>(spm % 8);
  RateRatio = static_cast<float>(sr / 44100.0);
  SampleRate = sr;
  PaddedBlock = bs + 16;
  PaddedBlockBytes = (bs + 16) * 4;
  PaddedBlockBytes2 = PaddedBlockBytes;
  DoubleBlock = 2 * bs;
  DoublePaddedBlock = 2 * (bs + 16);
  DoubleBlockLast = 2 * bs - 1;
  PaddedBlockBytes64 = (bs + 16) * 8;
  PaddedBlockBytes64b = PaddedBlockBytes64;
  DoubleChunk = 2 * spm;
  QuadChunk = 4 * spm;
  QuadChunkLast = 4 * spm - 1;
  DoubleChunkLast = 2 * spm - 1;
  SamplesPerMs = spm;
  SamplesPerMsLast = spm - 1;
  InvSampleRate = sr != 0 ? static_cast<float>(1.0 / sr) : 0.0f;
  TenThousand = 10000;
  TenThousandth = 0.0001f;
  Nyquist = sr / 2;
  SamplesPerMs2 = spm;
  ChunksPerBlock = spm > 0 ? bs / spm : 0;
  ChunksPerBlockF = spm > 0 ? static_cast<float>(bs) / static_cast<float>(spm) : 0.0f;
}

TSampleRateInfo DefaultRateInfo(44100, 44);
TSampleRateInfo LfoRateInfo(10000, 44);
TSampleRateInfo AuxRateInfo(44100, 44);

int16_t CurrentSampleIndex = 0;

namespace {

struct ConstantStore {
  std::vector<float> values[10];
  ConstantStore() {
    const float fills[8] = {0.0f, 1.0f, 0.5f, 2.0f, 3.0f, 64.0f, 100.0f, 48.0f};
    for (int k = 0; k < 8; ++k) values[k].assign(ConstantBuffers::Length, fills[k]);
    // Same step as the process-wide generator, but with a private fixed seed.
    std::vector<float>& noise = values[8];
    std::vector<float>& tiny = values[9];
    noise.resize(ConstantBuffers::Length);
    tiny.resize(ConstantBuffers::Length);
    uint32_t state = ConstantBuffers::NoiseSeed;
    for (int i = 0; i < ConstantBuffers::Length; ++i) {
      state = state * 134775813u + 1u;
      const double u = state * (1.0 / 4294967296.0);
      noise[i] = static_cast<float>(u * 2.0 - 1.0);
      const double n = noise[i];
      const double mag = (std::fabs(n) * 0.5 + 0.5) * 1e-20;
      tiny[i] = static_cast<float>(n < 0 ? -mag : mag);
    }
  }
};

const ConstantStore& Store() {
  static const ConstantStore store;
  return store;
}

}  // namespace

// Zeros live in static storage so components built during static start-up
// already see a valid default source.
float gZeros[ConstantBuffers::Length];

namespace ConstantBuffers {
const float* Zeros = gZeros;
const float* Ones = Store().values[1].data();
const float* Halves = Store().values[2].data();
const float* Twos = Store().values[3].data();
const float* Threes = Store().values[4].data();
const float* SixtyFours = Store().values[5].data();
const float* Hundreds = Store().values[6].data();
const float* FortyEights = Store().values[7].data();
const float* Noise = Store().values[8].data();
const float* TinyNoise = Store().values[9].data();
}  // namespace ConstantBuffers

TDSPBaseControl::TDSPBaseControl() {
  Reserved = -1;
  OwnRateInfo = nullptr;
  SharesRateInfo = false;
  UseBuffers = false;
  RateInfo = &DefaultRateInfo;
  ClearResources();
}

TDSPBaseControl::~TDSPBaseControl() {
  // Not virtual at this point any more: release what this level owns directly.
  std::free(RawInput);
  std::free(RawOutput);
  RawInput = RawOutput = nullptr;
  delete OwnRateInfo;
}

static float* AlignedInside(void* raw) {
  auto addr = reinterpret_cast<uintptr_t>(raw);
  return reinterpret_cast<float*>((addr & ~uintptr_t(15)) + 16);
}

void TDSPBaseControl::AllocateBuffers() {
  if (!UseBuffers) return;
  const size_t bytes = static_cast<size_t>(RateInfo->PaddedBlockBytes) + 32;
  std::free(RawInput);
  std::free(RawOutput);
  RawInput = std::calloc(bytes, 1);
  RawOutput = std::calloc(bytes, 1);
  InputBuffer = RawInput ? AlignedInside(RawInput) : nullptr;
  OutputBuffer = RawOutput ? AlignedInside(RawOutput) : nullptr;
}

void TDSPBaseControl::FreeBuffers() {
  if (!UseBuffers) return;
  std::free(RawInput);
  std::free(RawOutput);
  RawInput = RawOutput = nullptr;
}

void TDSPBaseControl::ClearResources() {
  InputBuffer = OutputBuffer = nullptr;
  RawInput = RawOutput = nullptr;
}

void TDSPBaseControl::SetRateInfo(TSampleRateInfo& info) {
  Reserved = -1;
  if (OwnRateInfo) {
    if (&info != OwnRateInfo) *OwnRateInfo = info;
  } else if (SharesRateInfo) {
    RateInfo = &info;
  } else {
    RateInfo->SampleRate = info.SampleRate;
  }
  RateChanged();
}

void TDSPBaseControl::SetSampleRate(int sampleRate, int blockSize) {
  if (blockSize == -1) blockSize = sampleRate / 1000;
  RateInfo->Fill(sampleRate, blockSize);
  SetRateInfo(*RateInfo);
}

void TDSPBaseControl::CreateOwnRateInfo() {
  delete OwnRateInfo;
  OwnRateInfo = new TSampleRateInfo(44100, 44);
  RateInfo = OwnRateInfo;
}
