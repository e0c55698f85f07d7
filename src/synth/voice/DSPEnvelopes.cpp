/*
 * Generates linear attack, decay, sustain and release values and scales them by a level taken from
 * the gate. The setters keep times in milliseconds, and Recalculate turns them into sample counts
 * and per-sample steps. Counter is the position in the attack and decay while the gate is open and
 * in the release while it is closed; Current is the unscaled value, and Held is where the release
 * starts. TDSPADSR::Step advances this state by one sample, and ProcessChunk does the same for a
 * whole chunk. The pin variants read their sources once per block before processing.
 */
#include "synth/voice/DSPEnvelopes.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>

#include "dsp/DSPMath.h"

namespace {

// Built at compile time, so envelopes constructed during static start-up
// already find their default pins filled.
constexpr std::array<float, EnvelopeDefaultLength> MakeDefaultBuffer() {
  std::array<float, EnvelopeDefaultLength> values{};
  for (float& v : values) v = EnvelopeDefaultValue;
  return values;
}
constexpr std::array<float, EnvelopeDefaultLength> DefaultValues = MakeDefaultBuffer();

// The log curve -log10((1 - x) * 0.9 + 0.1) maps 0 to 0 and 1 to 1.
constexpr float LogSpan = 0.9f;
constexpr float LogFloor = 0.1f;

float* AlignedInside(void* raw) {
  auto addr = reinterpret_cast<uintptr_t>(raw);
  // Lands 1 to 16 bytes past the raw address: 0x1008 gives 0x1010, and 0x1010 gives 0x1020. The
  // result cannot be passed to free, so the raw pointer has to be kept.
  return reinterpret_cast<float*>((addr & ~uintptr_t(15)) + 16);
}

// A stage of length 0 gets step 0, which is not used: the comparisons of Counter with the stage
// lengths skip such a stage.
float StageStep(float length) { return length > 0 ? 1.0f / length : 0.0f; }

}  // namespace

const float* const EnvelopeDefaultBuffer = DefaultValues.data();

TDSPEnvelope::TDSPEnvelope() {
  // Left at the default of 512, a time pin means 512 ms, while the sustain pin is clamped to 1 by
  // SetSustain.
  for (int pin = 1; pin <= DefaultPinCount; ++pin) Sources[pin] = EnvelopeDefaultBuffer;
}

void TDSPEnvelope::ApplyGate() {
  // A closing gate leaves Level alone, because the release is still scaled by it. Counter is not
  // reset here; TriggerGate and SetElapsed do that.
  if (Gate > 0) {
    Finished = false;
    Level = Gate;
  }
}

// Negative times have no meaning; they are held at 0 (a skipped stage).
void TDSPEnvelope::SetAttack(float ms) {
  if (ms < 0) ms = 0;
  if (ms == AttackTime) return;
  AttackTime = ms;
  Recalculate();
}

void TDSPEnvelope::SetDecay(float ms) {
  if (ms < 0) ms = 0;
  if (ms == DecayTime) return;
  DecayTime = ms;
  Recalculate();
}

void TDSPEnvelope::SetSustain(float level) {
  ClampSingle(level, 0.0f, 1.0f);
  if (level == SustainLevel) return;
  SustainLevel = level;
  Recalculate();
}

void TDSPEnvelope::SetRelease(float ms) {
  if (ms < 0) ms = 0;
  if (ms == ReleaseTime) return;
  ReleaseTime = ms;
  Recalculate();
}

void TDSPEnvelope::SetGate(float value) {
  if (value == Gate) return;
  Gate = value;
  ApplyGate();
}

void TDSPEnvelope::Recalculate() {
  const float spm = static_cast<float>(RateInfo->SamplesPerMs);
  // At 48 samples per millisecond, 10 ms becomes 480 samples and a step of 1/480. Counter keeps
  // its value, so a change during a stage applies from the present position.
  AttackLength = spm * AttackTime;
  DecayLength = spm * DecayTime;
  ReleaseLength = spm * ReleaseTime;
  AttackStep = StageStep(AttackLength);
  DecayStep = StageStep(DecayLength);
  ReleaseStep = StageStep(ReleaseLength);
}

void TDSPEnvelope::RateChanged() {
  TDSPControl::RateChanged();
  Recalculate();
}

void TDSPEnvelope::ProcessLog() {
  Process();
  const float a = (1.0f - Current) * LogSpan + LogFloor;
  // Only Output is curved; Current stays linear for later fades and the release. A Current of 0.5
  // gives a = 0.55 and about 0.26 before Level. The test keeps the logarithm away from arguments
  // of 0 or less, reached once Current exceeds about 1.11.
  Output = a > 0 ? -Log10(a) * Level : 0.0f;
}

void TDSPEnvelope::ProcessLogBlock() {
  for (int i = 0; i < RateInfo->BlockSize; ++i) {
    ProcessLog();
    OutputBuffer[i] = Output;
  }
}

void TDSPEnvelope::ProcessLogSample() {
  ProcessLog();
  OutputBuffer[CurrentSampleIndex] = Output;
}

void TDSPEnvelope::ProcessBlock() {
  for (int i = 0; i < RateInfo->BlockSize; ++i) {
    Process();
    OutputBuffer[i] = Output;
  }
}

void TDSPEnvelope::ProcessSourceBlock() { ProcessBlock(); }

void TDSPEnvelope::ProcessSourceSample() {
  Process();
  OutputBuffer[CurrentSampleIndex] = Output;
}

void TDSPEnvelope::AllocateBuffers() {
  if (!UseBuffers) return;
  std::free(RawOutput);
  // The 32 extra bytes cover the shift of up to 16 made by AlignedInside. The memory starts
  // zeroed, so the buffer is silent until it is first written.
  RawOutput = std::calloc(static_cast<size_t>(RateInfo->PaddedBlockBytes) + 32, 1);
  OutputBuffer = RawOutput ? AlignedInside(RawOutput) : nullptr;
}

void TDSPEnvelope::FreeBuffers() {
  if (!UseBuffers) return;
  std::free(RawOutput);
  RawOutput = nullptr;
  OutputBuffer = nullptr;
}

void TDSPEnvelope::StartDeclick() {
  Declicking = true;
  DeclickCount = 0;
  DeclickLength = DeclickMs * RateInfo->SamplesPerMs;
}

void TDSPEnvelope::TriggerGate(float value) {
  // Only opening or closing counts: going from 0.5 to 0.8 changes neither Gate nor Level.
  if ((value > 0) == (Gate > 0)) return;
  Gate = value;
  if (value > 0) {
    Finished = false;
    Level = value;
  }
  Counter = 0;
  if (value <= 0) return;
  if (NoDeclick) {
    Declicking = false;
    DeclickCount = 0;
    DeclickLength = 0;
    DeclickStart = 0;
  } else {
    StartDeclick();
  }
  // Step tests Held to see whether there is anything to fade from. A closing gate returns earlier
  // and keeps Held as the start of its release.
  Held = Current;
}

void TDSPEnvelope::SetElapsed(int32_t samples) {
  // Only a change to 0 restarts the envelope, so repeated zeros do nothing. Elapsed begins at 0,
  // so a first report of 0 has no effect either.
  if (samples == Elapsed) return;
  Elapsed = samples;
  if (samples != 0) return;
  Counter = 0;
  if (Gate > 0) {
    StartDeclick();
    Held = Current;
  }
}

void TDSPEnvelope::ForceGate(float value) {
  if (UseFixedLevel) value = FixedLevel;
  Level = value;
  Gate = value;
}

void TDSPEnvelope::StartGate(float value) {
  if (UseFixedLevel) value = FixedLevel;
  // Set here as well, because SetGate returns early when the gate already has this value.
  Level = value;
  SetGate(value);
}

inline float TDSPADSR::Step() {
  if (Gate <= 0) {
    if (static_cast<float>(Counter) >= ReleaseLength) {
      Current = 0;
      Held = 0;
      Finished = true;
    } else {
      // Computed from the fixed Held instead of the previous sample: with a release of 480 samples
      // and Held at 0.8, Counter 120 gives 0.6.
      Current = (1.0f - static_cast<float>(Counter) * ReleaseStep) * Held;
    }
    // An idle envelope keeps counting; it must not wrap around into the release again.
    if (Counter < std::numeric_limits<int32_t>::max()) ++Counter;
    return Current;
  }
  if (Declicking) {
    if (DeclickCount == 0) DeclickStart = Current;
    if (Held != 0 && DeclickLength > 0) {
      // Counter stands still during the fade, so the attack begins at its first sample afterwards.
      // With a length of 96 the last faded sample is 1/96 of DeclickStart.
      Current = (1.0f - static_cast<float>(DeclickCount) / static_cast<float>(DeclickLength)) * DeclickStart;
      if (++DeclickCount >= DeclickLength) {
        Declicking = false;
        DeclickCount = 0;
      }
      return Current;
    }
    // Nothing to fade from: the envelope starts on this very sample.
    Current = 0;
    Declicking = false;
    DeclickCount = 0;
  }
  if (Ramping) {
    if (RampLength > 0) {
      // The ramp rises from 0 to RampTarget and leaves Counter and Held alone, so the stages go on
      // from wherever Counter stands.
      Current = static_cast<float>(RampCount) / static_cast<float>(RampLength) * RampTarget;
      if (++RampCount >= RampLength) {
        Ramping = false;
        RampCount = 0;
      }
    } else {
      // A ramp without length has already arrived.
      Current = RampTarget;
      Ramping = false;
      RampCount = 0;
    }
    return Current;
  }
  const float c = static_cast<float>(Counter);
  if (c < AttackLength) {
    Current = c * AttackStep;
    ++Counter;
  } else if (c >= AttackLength + DecayLength) {
    // Counter is not advanced in the sustain, so a longer decay set meanwhile can bring the
    // envelope back into the decay stage.
    Current = SustainLevel;
  } else {
    // With an attack of 480, a decay of 960 and a sustain of 0.5, Counter 960 is halfway down and
    // gives 0.75.
    Current = 1.0f - (c - AttackLength) * DecayStep * (1.0f - SustainLevel);
    ++Counter;
  }
  Held = Current;
  return Current;
}

void TDSPADSR::Process() { Output = Step() * Level; }

// Most chunks lie inside one stage: there the chunk is written in one
// branch-free pass with the very products Step forms, so the result is the
// same as stepping sample by sample. Anything else (a stage boundary inside
// the chunk, a fade or ramp) steps.
void TDSPADSR::ProcessChunk(float* values) {
  const int n = RateInfo->ChunkSize;
  ChunkIsOneValue = false;
  if (n <= 0) return;
  // Fields read into locals: the stores into `values` could otherwise alias
  // them, and every loop would be guarded or reload them.
  const float level = Level;
  const int32_t counter = Counter;
  const int32_t last = counter + (n - 1);
  const bool countable = counter >= 0 && counter <= (1 << 24) - n;  // exact as floats
  if (Gate > 0 && !Declicking && !Ramping && countable) {
    const float c0 = static_cast<float>(counter);
    const float cl = static_cast<float>(last);
    const float attack = AttackLength, decayEnd = AttackLength + DecayLength;
    if (c0 >= decayEnd) {
      // Sustain: Counter stands still.
      const float sustain = SustainLevel, out = sustain * level;
      Current = sustain;
      Held = sustain;
      Output = out;
      std::fill(values, values + n, out);
      ChunkIsOneValue = true;
      return;
    }
    // The last sample must lie in the attack too. With an attack of 480 and chunks of 48, a chunk
    // starting at 432 ends at 479 and qualifies; one starting at 440 is stepped.
    if (cl < attack) {
      const float step = AttackStep;
      for (int i = 0; i < n; ++i) values[i] = static_cast<float>(counter + i) * step * level;
      Current = cl * step;
      Held = Current;
      Counter = counter + n;
      Output = values[n - 1];
      return;
    }
    if (c0 >= attack && cl < decayEnd) {
      const float step = DecayStep, depth = 1.0f - SustainLevel;
      for (int i = 0; i < n; ++i)
        values[i] = (1.0f - (static_cast<float>(counter + i) - attack) * step * depth) * level;
      // Current is formed again without Level, since the release and the restart fade start from
      // the unscaled value.
      Current = 1.0f - (cl - attack) * step * depth;
      Held = Current;
      Counter = counter + n;
      Output = values[n - 1];
      return;
    }
  } else if (Gate <= 0 && countable) {
    const float c0 = static_cast<float>(counter);
    const float cl = static_cast<float>(last);
    const float release = ReleaseLength;
    if (c0 >= release) {
      // Kept as a product so the bits match those of stepping: a negative Level gives -0.
      const float out = 0.0f * level;
      Current = 0;
      Held = 0;
      Finished = true;
      Output = out;
      std::fill(values, values + n, out);
      ChunkIsOneValue = true;
      Counter = counter + n;
      return;
    }
    if (cl < release) {
      // Held is read but not changed here, because later chunks of the same release still scale
      // from it.
      const float step = ReleaseStep, held = Held;
      for (int i = 0; i < n; ++i) values[i] = (1.0f - static_cast<float>(counter + i) * step) * held * level;
      Current = (1.0f - cl * step) * held;
      Counter = counter + n;
      Output = values[n - 1];
      return;
    }
  }
  for (int i = 0; i < n; ++i) {
    Output = Step() * Level;
    values[i] = Output;
  }
}

void TDSPADSR::ReadPins() {
  // Uses TriggerGate, not SetGate, so a pin that opens or closes also resets the stage counter.
  // Only the first value of each source is read, and it holds for the whole block.
  TriggerGate(Sources[GatePin][0]);
  SetAttack(Sources[AttackPin][0]);
  SetDecay(Sources[DecayPin][0]);
  SetSustain(Sources[SustainPin][0]);
  SetRelease(Sources[ReleasePin][0]);
}

void TDSPADSR::ProcessPinsBlock() {
  ReadPins();
  ProcessBlock();
}

void TDSPADSR::ProcessPinsLogBlock() {
  ReadPins();
  ProcessLogBlock();
}

void TDSPADSR::ProcessPinsSample() {
  // Reading at index 0 alone matches the block form; pin changes later in the block wait for the
  // next one.
  if (CurrentSampleIndex == 0) ReadPins();
  Process();
  OutputBuffer[CurrentSampleIndex] = Output;
}

void TDSPADSR::ProcessPinsLogSample() {
  if (CurrentSampleIndex == 0) ReadPins();
  ProcessLog();
  OutputBuffer[CurrentSampleIndex] = Output;
}
