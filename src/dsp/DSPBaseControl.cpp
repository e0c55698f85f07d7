/*
 * Derives constants from a sample rate, makes the constant and noise tables, and gives a component
 * its rate record and optional buffers. SetSampleRate refills the current record and hands it to
 * SetRateInfo, which ends in the virtual RateChanged, where derived classes can rebuild what
 * depends on the rate. The raw pointers own the memory, while InputBuffer and OutputBuffer are
 * aligned views into it, so FreeBuffers has to run before ClearResources forgets the pointers.
 */
#include "dsp/DSPBaseControl.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

void TSampleRateInfo::Fill(int sr, int bs) {
  if (bs < 1) bs = 1;
  // Whole samples per millisecond with the fraction dropped: 44100 gives 44. A rate below 1000
  // gives 0 and a last chunk index of -1, so a loop up to that index does nothing.
  const int spm = sr / 1000;
  LastIndex = bs - 1;
  ChunkLastIndex = static_cast<int16_t>(spm - 1);
  ChunkSize = static_cast<int16_t>(spm);
  BlockSize = bs;
  // Stored as a last index: 44 samples hold five groups of eight, kept as 4, with 4 samples left
  // over.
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

// The tables are made by the compiler into the library's read-only data:
// loading the library computes nothing and touches none of their 800 KB, and
// each page is mapped only when a component first reads it.
struct alignas(64) TConstantTable {
  float Values[ConstantBuffers::Length];
};

constexpr TConstantTable Filled(float value) {
  TConstantTable t{};
  for (float& v : t.Values) v = value;
  return t;
}

struct TNoiseTables {
  TConstantTable Noise, Tiny;
};

// Same step as the process-wide generator, but with a private fixed seed.
constexpr TNoiseTables MakeNoise() {
  TNoiseTables t{};
  uint32_t state = ConstantBuffers::NoiseSeed;
  for (int i = 0; i < ConstantBuffers::Length; ++i) {
    state = state * 134775813u + 1u;
    const double u = state * (1.0 / 4294967296.0);
    t.Noise.Values[i] = static_cast<float>(u * 2.0 - 1.0);
    // Works from the rounded float in the table, so the signs agree: -0.5 gives -0.75e-20, far
    // above the smallest normal float of about 1.2e-38.
    const double n = t.Noise.Values[i];
    const double mag = ((n < 0 ? -n : n) * 0.5 + 0.5) * 1e-20;
    t.Tiny.Values[i] = static_cast<float>(n < 0 ? -mag : mag);
  }
  return t;
}

constexpr TConstantTable kOnes = Filled(1.0f), kHalves = Filled(0.5f), kTwos = Filled(2.0f), kThrees = Filled(3.0f),
                         kSixtyFours = Filled(64.0f), kHundreds = Filled(100.0f), kFortyEights = Filled(48.0f);
constexpr TNoiseTables kNoise = MakeNoise();

}  // namespace

// Zeros live in static storage so components built during static start-up
// already see a valid default source.
float gZeros[ConstantBuffers::Length];

namespace ConstantBuffers {
const float* Zeros = gZeros;
const float* Ones = kOnes.Values;
const float* Halves = kHalves.Values;
const float* Twos = kTwos.Values;
const float* Threes = kThrees.Values;
const float* SixtyFours = kSixtyFours.Values;
const float* Hundreds = kHundreds.Values;
const float* FortyEights = kFortyEights.Values;
const float* Noise = kNoise.Noise.Values;
const float* TinyNoise = kNoise.Tiny.Values;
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

// Rounds down to a multiple of 16, then adds 16, so the result lies 1 to 16 bytes past raw: 0x1000
// and 0x1008 both give 0x1010.
static float* AlignedInside(void* raw) {
  auto addr = reinterpret_cast<uintptr_t>(raw);
  return reinterpret_cast<float*>((addr & ~uintptr_t(15)) + 16);
}

void TDSPBaseControl::AllocateBuffers() {
  if (!UseBuffers) return;
  // The 32 extra bytes cover that shift and leave at least 16 bytes behind the padded block.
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
    // An own record takes a copy; the check skips copying it onto itself when SetSampleRate passes
    // it in.
    if (&info != OwnRateInfo) *OwnRateInfo = info;
  } else if (SharesRateInfo) {
    // Only the address is kept, so info has to outlive its use here.
    RateInfo = &info;
  } else {
    RateInfo->SampleRate = info.SampleRate;
  }
  RateChanged();
}

// Other components on the same record see the new values too, but RateChanged runs for this one
// alone.
void TDSPBaseControl::SetSampleRate(int sampleRate, int blockSize) {
  if (blockSize == -1) blockSize = sampleRate / 1000;
  RateInfo->Fill(sampleRate, blockSize);
  SetRateInfo(*RateInfo);
}

// The new record starts at 44100 Hz whatever the old one held, and RateChanged is not called.
void TDSPBaseControl::CreateOwnRateInfo() {
  delete OwnRateInfo;
  OwnRateInfo = new TSampleRateInfo(44100, 44);
  RateInfo = OwnRateInfo;
}
