// Step sequencer of a voice: up to 32 steps in time with the host tempo that
// gate and scale the voice's gain, with octave patterns, swing, ties, glide
// between steps and a repeating envelope of its own.
#pragma once

#include <cstdint>
#include <vector>

#include "dsp/DSPControl.h"
#include "dsp/DSPCurves.h"

struct SeqStep {
  int32_t StepValue = 0;
  bool StepOff = false;
  bool GateOpen = false;
  double OnLevel = 1.0;
  double OffLevel = 0.0;
  double GateLength = 30.0;
  double StepLength = 30.0;
  double GlideTime = 0.0;
};

// Octave pattern modes, in list order (stored in programs by index).
namespace SequencerModes {
constexpr int Count = 11;
constexpr int Random = 10;
// Display name of a mode; "" beyond the list.
const char* ModeName(int mode);
// Modes past the list keep the octave fixed; named so for display.
const char* PlayedModeName(int mode);
}  // namespace SequencerModes

// How the step values and octave offsets feed pitch and level.
enum class TSeqValueUse : uint8_t { Level = 0, Octave = 1, LevelAndOctave = 2, None = 3 };
const char* SeqValueUseName(int use);

enum class TSeqLengthUnit : uint8_t { Milliseconds = 0, Ticks = 1 };

class TDSPSequencer final : public TDSPControl {
 public:
  static constexpr int MaxSteps = 32;
  static constexpr int OffValue = -64;
  static constexpr int TieValue = 64;
  static constexpr int MaxOctaveRange = 6;
  // Longest pattern a mode builds (four runs of at most MaxOctaveRange + 1).
  static constexpr int MaxPatternLength = 4 * (MaxOctaveRange + 1);
  static constexpr int TicksPerBeat = 120;

  TDSPSequencer();

  // One control tick: advances steps and envelope and writes ChunkSize gain values
  // into the output buffer. A tick that can only repeat the last one (a
  // quiet tick) writes the kept chunk and advances the clocks; the outputs
  // to the matrix then keep the values the last full tick left.
  void Process() override;
  void Recalculate() override;
  // Also sizes the chunk-position table to the rate's chunk.
  void AllocateBuffers() override;
  void Restart();
  // An off sequencer whose last tick left it at rest: a further tick would
  // change no output and no state and only rewrite the gain chunk, which no
  // one reads while the sequencer is off; the voice skips its ticks. The
  // gate level must still be the on level, which a host may change at any
  // time.
  bool AtRest() const { return !Power && Resting && GateLevel == OnLevel; }

  void SetTempo(double bpm);
  void SetPower(bool on);
  void SetStepCount(int count);
  void SetBaseLength(double length);
  void SetGateFraction(double fraction);
  void SetSwing(double swing);
  void SetOnLevel(double level);
  void SetOffLevel(double level);
  void SetMode(int mode);
  void SetOctaveRange(int range);
  void SetGlideFactor(double factor);
  void SetResetOnNewNote(bool on) { ResetOnNewNote = on; }
  void SetRetrigger(bool on) { Retrigger = on; }
  void SetPitchUse(int use);
  void SetLevelUse(int use);
  void SetGateAmount(double amount);
  void SetLevelAmount(double amount);
  void SetStepOffGate(double level);
  void SetStartDelay(double length);
  void SetAttack(double length);
  void SetPeak(double length);
  void SetRelease(double length);
  void SetSpace(double length);
  void SetRandomSpacing(bool on);
  void SetCycleLimit(int cycles);
  void SetLengthUnit(TSeqLengthUnit unit);
  void SetEnvelopeCurve(int index);
  void SetGateEnvAmount(double amount);
  void SetGateEnvBase(double base);
  void SetLevelEnvAmount(double amount);
  void SetLevelEnvBase(double base);
  void SetPitchEnvAmount(double amount);
  void SetPitchEnvBase(double base);
  // step is 0-based; values outside -64 ... 64 are clamped.
  void SetStepValue(int step, int value);

  bool GetPower() const { return Power; }
  int GetStepCount() const { return StepCount; }
  bool GetResetOnNewNote() const { return ResetOnNewNote; }
  bool GetRetrigger() const { return Retrigger; }
  double GetTempo() const { return Tempo; }
  double GetMsPerTick() const { return MsPerTick; }
  double GetTickRate() const { return TickRate; }
  double GetClock() const { return Clock; }
  int GetCurrentStep() const { return CurrentStep; }
  int GetCycles() const { return Cycles; }
  double GetGateLevel() const { return GateLevel; }
  double GetSpaceActual() const { return SpaceActual; }
  float GetOctaveOffset() const { return OctaveOffset; }
  const SeqStep& GetStep(int step) const { return Steps[step]; }
  int GetPatternLength() const { return PatternLength; }
  int GetPatternPos() const { return PatternPos; }
  int GetPatternEntry(int pos) const { return OctavePattern[pos]; }

  // Outputs to the modulation matrix, from the last tick.
  float LevelOut = 0;
  float GateOut = 0;
  float PitchOut = 0;
  float EnvOut = 0;
  // Modulation of the outputs, set by the voice architecture.
  float LevelMult = 1;
  float GateMult = 1;
  float PitchMult = 1;
  // Set by Process when every sample of the gain chunk it wrote holds
  // ChunkValue, bit for bit; false when it cannot tell. The reader of the
  // chunk clears it, so a tick that skips Process leaves no stale claim.
  bool ChunkIsOneValue = false;
  float ChunkValue = 0;

  // Quiet ticks (see Process) on or off; off, every tick takes the full
  // computation, which the quiet ones are held to.
  void SetQuietTicks(bool on) { Change(QuietTicks, on); }
  // Whether the next tick is a quiet one.
  bool IsQuiet() const { return Quiet; }

 private:
  // Setters store only a changed value and report whether it changed; a
  // change ends a quiet run, whose ticks assume every setting holds.
  template <typename T>
  bool Change(T& field, T value) {
    if (field == value) return false;
    field = value;
    Quiet = false;
    return true;
  }
  bool FindTieAhead(int step) const;
  void BuildOctavePattern();
  void NextOctave();
  void SelectTargets();
  double TargetOf(TSeqValueUse use) const;
  void RollSpace();
  void ClearRunningState();
  void ProcessIdle(float* out, int n);
  // A tick of a sequencer that is on, computed in full.
  void FullTick(int n, float* out);
  // The step clock's checks at the end of a tick, for `s`, the step the tick
  // played; answers whether they closed an open gate or ended the step.
  bool AdvanceStep(SeqStep& s);
  // i / n for the chunk positions, so the chunk loops divide nothing; null
  // when the table does not fit n (then they divide).
  const double* ChunkFractions(int n) const {
    return Fractions.size() == static_cast<size_t>(n) ? Fractions.data() : nullptr;
  }
  // Stage ends of the envelope in samples from the end of the start delay.
  struct Stages {
    double AttackEnd, PeakEnd, ReleaseEnd, InvAttack, InvRelease;
  };
  // Envelope value at sample position p of the cycle (0 = end of the start delay).
  float EnvelopeAt(double p, int n, const Stages& st);
  // EnvelopeAt for the n positions from p into w, with the same values and
  // state; a chunk inside one stage that starts nothing (no fade, no release
  // start) takes the stage's formula over the chunk. Answers true when every
  // value is the same, and then writes only w[0].
  bool EnvelopeChunk(double p, int n, const Stages& st, float* w);
  double EnvelopeSamplesPerUnit() const;
  // The stage ends for k samples per clock unit.
  const Stages& StagesFor(double k);
  void StartFade();
  float FadeValue(int n);

  // What a quiet tick reads comes first, next to the outputs, so that such
  // a tick touches few cache lines: with 32 voices the 64 sequencers' state
  // does not stay in the first-level cache from one tick to the next.
  bool Quiet = false;
  bool QuietTicks = true;
  bool Power = false;
  bool Resting = false;
  float QuietGain = 0;     // the gain every sample of a quiet chunk holds
  int32_t QuietSpm = 0;    // the samples per millisecond and chunk length
  int32_t QuietChunk = 0;  // the quiet run was computed for
  int CurrentStep = 0;
  double Clock = 0;
  double StepStart = 0;
  double EnvClock = 0;
  double TickRate = 0;
  // Quiet ticks last while the step clock stays below this: the earlier of
  // the open gate's end and the step's end, each less ClockEpsilon.
  double QuietUntil = 0;
  // AtRest, asked every tick, reads these two with Power and Resting.
  double GateLevel = 0;
  double OnLevel = 1;

  // Running state of a full tick
  bool FadeActive = false;
  bool DelayRamped = false;
  int CycleLimit = 0;
  int Cycles = 0;
  TSeqValueUse PitchUse = TSeqValueUse::Level;
  TSeqValueUse LevelUse = TSeqValueUse::Level;
  TSeqLengthUnit LengthUnit = TSeqLengthUnit::Ticks;
  float OctaveOffset = 0;
  float CurveAtOne = 1;  // the curve's value at 1, where a held envelope sits
  float LastEnv = 1;
  double LevelFactor = 0;
  double PrevGateLevel = 0;
  double PrevLevelFactor = 0;
  double PitchTarget = 0;
  double LevelTarget = 0;
  double PitchValue = 0;
  double LevelValue = 0;
  double PrevPitch = 0;
  double PrevLevel = 0;
  double GlideFactor = 0;
  double MsPerTick = 0;
  double StartDelay = 0;
  double Attack = 0;
  double Peak = 0;
  double Release = 0;
  double SpaceActual = 0;
  double LevelEnvAmount = 0;
  double LevelEnvBase = 1;
  double LevelAmount = 1;
  double GateEnvAmount = 0;
  double GateEnvBase = 1;
  double GateAmount = 1;
  double PitchEnvAmount = 0;
  double PitchEnvBase = 1;
  double StepOffGate = 0;
  // What StageEnds was computed from: samples per unit, attack, peak, release.
  double StagesKey[4] = {-1, -1, -1, -1};
  Stages StageEnds = {};
  const float* Curve = nullptr;  // the envelope's response-curve table; null: linear
  std::vector<double> Fractions;
  // Envelope: the release and space markers are sample positions within the
  // cycle, negative while unset.
  double ReleaseStart = -1;
  double SpaceStart = -1;
  int FadePos = 0;
  float FadeFrom = 0;
  int PatternLength = 1;
  int PatternPos = 0;
  int StepCount = 8;
  int Mode = 0;

  SeqStep Steps[MaxSteps];
  int OctavePattern[MaxPatternLength] = {};

  // Settings read only when the steps or the cycle are laid out
  double BaseLength = 30;
  double GateFraction = 0.75;
  double Swing = 0.5;
  double OffLevel = 0;
  int OctaveRange = 0;
  bool ResetOnNewNote = true;
  bool Retrigger = false;
  bool RandomSpacing = false;
  double Space = 0;
  int CurveIndex = 0;
  double Tempo = 120;

  // The last chunk an idle sequencer wrote and what it was computed from: a
  // sequencer that stays off writes the same chunk every tick.
  std::vector<float> IdleChunk;
  double IdleKey[5] = {-1, -1, -1, -1, -1};
  bool IdleValid = false;
  bool IdleOneValue = false;  // every value of IdleChunk has the same bits
};
