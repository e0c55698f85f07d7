#include "synth/voice/DSPSequencer.h"

#include <cstring>

#include "dsp/DSPMath.h"

namespace {

constexpr double MinBaseLength = 0.1;
constexpr double MinSwing = 0.01;
constexpr double MaxSwing = 0.99;
// Gate fractions from here on leave the gate open for the whole step.
constexpr double FullGateFraction = 0.999;
constexpr double MinGateLength = 0.001;
// Peaks below this hold the envelope at 1 after its attack and never cycle.
constexpr double MinPeak = 0.005;
constexpr double MinSpace = 0.001;
constexpr double RandomSpaceOffset = 0.25;
constexpr double MaxEnvAmount = 4;
constexpr double MaxEnvBase = 2;
constexpr double MaxLevel = 2;
constexpr double LevelScale = 2.0 / 63.0;
constexpr double MsPerMinute = 60000;
constexpr double FallbackMsPerTick = 0.001;
constexpr int SemitonesPerOctave = 12;
// Clock sums of non-binary tick rates land a hair below exact step boundaries.
constexpr double ClockEpsilon = 1e-9;

// Collects one octave pattern; runs count inclusively in either direction.
struct PatternBuilder {
  int* Out;
  int Length = 0;
  void Run(int from, int to) {
    const int dir = to >= from ? 1 : -1;
    for (int o = from;; o += dir) {
      Out[Length++] = o;
      if (o == to) break;
    }
  }
};

using BuildProc = void (*)(PatternBuilder& p, int r);

struct ModeEntry {
  const char* Name;
  BuildProc Build;
};

const ModeEntry Modes[SequencerModes::Count] = {
    {"Up", [](PatternBuilder& p, int r) { p.Run(0, r); }},
    {"Down", [](PatternBuilder& p, int r) { p.Run(0, -r); }},
    {"UpDown",
     [](PatternBuilder& p, int r) {
       p.Run(0, r);
       if (r >= 2) p.Run(r - 1, 1);
     }},
    {"DownUp",
     [](PatternBuilder& p, int r) {
       p.Run(r, 0);
       if (r >= 2) p.Run(1, r - 1);
     }},
    {"UpDownUp",
     [](PatternBuilder& p, int r) {
       p.Run(0, r);
       if (r > 1) p.Run(r - 1, 1);
       p.Run(0, r);
     }},
    {"DwnUpDwn",
     [](PatternBuilder& p, int r) {
       p.Run(r, 0);
       if (r > 1) p.Run(1, r - 1);
       p.Run(r, 0);
     }},
    {"UpDown+",
     [](PatternBuilder& p, int r) {
       p.Run(0, r);
       if (r >= 2) {
         p.Run(r - 1, 0);
         p.Run(r, 0);
       }
     }},
    {"DownUp+",
     [](PatternBuilder& p, int r) {
       p.Run(r, 0);
       if (r > 1) p.Run(1, r);
       p.Run(0, r);
     }},
    // Mirror of "Down+Up+": twice up, then down from just below the top and
    // down from the top, so the pattern stays inside the octave range.
    {"Up+Down+",
     [](PatternBuilder& p, int r) {
       p.Run(0, r);
       p.Run(0, r);
       if (r >= 2) {
         p.Run(r - 1, 0);
         p.Run(r, 1);
       }
     }},
    {"Down+Up+",
     [](PatternBuilder& p, int r) {
       p.Run(r, 0);
       p.Run(r, 0);
       if (r > 1) p.Run(1, r);
       p.Run(0, r);
     }},
    // A single entry: NextOctave draws the octave instead of reading it.
    {"RND", [](PatternBuilder& p, int) { p.Run(0, 0); }},
};

const char* const ValueUseNames[4] = {"Lvl", "Oct", "Lvl+Oct", "None"};

double Clamped(double v, double lo, double hi) {
  ClampValue(v, lo, hi);
  return v;
}

// Off and Tie are markers, not levels: a glide never starts from them.
double PlayedValue(int stepValue) {
  return stepValue == TDSPSequencer::OffValue || stepValue == TDSPSequencer::TieValue ? 0.0 : stepValue;
}

}  // namespace

namespace SequencerModes {
const char* ModeName(int mode) { return mode >= 0 && mode < Count ? Modes[mode].Name : ""; }
const char* PlayedModeName(int mode) { return mode >= Count ? "No Octave" : ModeName(mode < 0 ? 0 : mode); }
}  // namespace SequencerModes

const char* SeqValueUseName(int use) { return use >= 0 && use < 4 ? ValueUseNames[use] : ""; }

TDSPSequencer::TDSPSequencer() {
  // The gain chunk is this component's product, so its buffer always exists.
  SetUseBuffers(true);
  AllocateBuffers();
  Recalculate();
  ClearRunningState();
}

// ---- settings -------------------------------------------------------------

void TDSPSequencer::SetTempo(double bpm) {
  if (Change(Tempo, bpm)) Recalculate();
}
void TDSPSequencer::SetPower(bool on) {
  Power = on;
  Resting = false;
  Quiet = false;
}
void TDSPSequencer::SetStepCount(int count) {
  if (Change(StepCount, count < 1 ? 1 : (count > MaxSteps ? MaxSteps : count))) Recalculate();
}
void TDSPSequencer::SetBaseLength(double length) {
  if (Change(BaseLength, length < MinBaseLength ? MinBaseLength : length)) Recalculate();
}
void TDSPSequencer::SetGateFraction(double fraction) {
  if (Change(GateFraction, Clamped(fraction, 0, 1))) Recalculate();
}
void TDSPSequencer::SetSwing(double swing) {
  if (Change(Swing, Clamped(swing, MinSwing, MaxSwing))) Recalculate();
}
void TDSPSequencer::SetOnLevel(double level) {
  if (!Change(OnLevel, Clamped(level, -MaxLevel, MaxLevel))) return;
  Resting = false;
  Recalculate();
}
void TDSPSequencer::SetOffLevel(double level) {
  if (Change(OffLevel, Clamped(level, -MaxLevel, MaxLevel))) Recalculate();
}
void TDSPSequencer::SetMode(int mode) {
  if (Change(Mode, mode < 0 ? 0 : mode)) Recalculate();
}
void TDSPSequencer::SetOctaveRange(int range) {
  if (Change(OctaveRange, range < 0 ? 0 : (range > MaxOctaveRange ? MaxOctaveRange : range))) Recalculate();
}
// Glide times are derived in Recalculate, so the factor recalculates as well.
void TDSPSequencer::SetGlideFactor(double factor) {
  if (Change(GlideFactor, Clamped(factor, 0, 1))) Recalculate();
}
void TDSPSequencer::SetPitchUse(int use) {
  Change(PitchUse, static_cast<TSeqValueUse>(use < 0 ? 0 : (use > 3 ? 3 : use)));
}
void TDSPSequencer::SetLevelUse(int use) {
  Change(LevelUse, static_cast<TSeqValueUse>(use < 0 ? 0 : (use > 3 ? 3 : use)));
}
void TDSPSequencer::SetGateAmount(double amount) { Change(GateAmount, Clamped(amount, -MaxLevel, MaxLevel)); }
void TDSPSequencer::SetLevelAmount(double amount) { Change(LevelAmount, Clamped(amount, -MaxLevel, MaxLevel)); }
void TDSPSequencer::SetStepOffGate(double level) { Change(StepOffGate, Clamped(level, -MaxLevel, MaxLevel)); }
void TDSPSequencer::SetStartDelay(double length) { Change(StartDelay, length < 0 ? 0.0 : length); }
void TDSPSequencer::SetAttack(double length) { Change(Attack, length < 0 ? 0.0 : length); }
void TDSPSequencer::SetPeak(double length) { Change(Peak, length < 0 ? 0.0 : length); }
void TDSPSequencer::SetRelease(double length) { Change(Release, length < 0 ? 0.0 : length); }
void TDSPSequencer::SetSpace(double length) { Change(Space, length < 0 ? 0.0 : length); }
void TDSPSequencer::SetRandomSpacing(bool on) { Change(RandomSpacing, on); }
void TDSPSequencer::SetCycleLimit(int cycles) { Change(CycleLimit, cycles < 0 ? 0 : cycles); }
void TDSPSequencer::SetLengthUnit(TSeqLengthUnit unit) {
  if (Change(LengthUnit, unit)) Recalculate();
}
void TDSPSequencer::SetEnvelopeCurve(int index) {
  if (!Change(CurveIndex, index)) return;
  Curve = Curves::CurveTable(index);
  float one = 1;
  Curves::ApplyTable(Curve, &one, 1);
  CurveAtOne = one;
}
void TDSPSequencer::SetGateEnvAmount(double amount) {
  Change(GateEnvAmount, Clamped(amount, -MaxEnvAmount, MaxEnvAmount));
}
void TDSPSequencer::SetGateEnvBase(double base) { Change(GateEnvBase, Clamped(base, -MaxEnvBase, MaxEnvBase)); }
void TDSPSequencer::SetLevelEnvAmount(double amount) {
  Change(LevelEnvAmount, Clamped(amount, -MaxEnvAmount, MaxEnvAmount));
}
void TDSPSequencer::SetLevelEnvBase(double base) { Change(LevelEnvBase, Clamped(base, -MaxEnvBase, MaxEnvBase)); }
void TDSPSequencer::SetPitchEnvAmount(double amount) {
  Change(PitchEnvAmount, Clamped(amount, -MaxEnvAmount, MaxEnvAmount));
}
void TDSPSequencer::SetPitchEnvBase(double base) { Change(PitchEnvBase, Clamped(base, -MaxEnvBase, MaxEnvBase)); }

void TDSPSequencer::SetStepValue(int step, int value) {
  if (step < 0 || step >= MaxSteps) return;
  if (value < OffValue) value = OffValue;
  if (value > TieValue) value = TieValue;
  if (Change(Steps[step].StepValue, value)) Recalculate();
}

// ---- derived values -------------------------------------------------------

bool TDSPSequencer::FindTieAhead(int step) const {
  // The sequence loops, so the steps after the last are those from the first.
  for (int k = 1; k <= StepCount; ++k) {
    const int value = Steps[(step + k) % StepCount].StepValue;
    if (value == OffValue) continue;
    return value == TieValue;
  }
  return false;
}

void TDSPSequencer::Recalculate() {
  Quiet = false;
  MsPerTick = Tempo > 0 ? MsPerMinute / Tempo / TicksPerBeat : FallbackMsPerTick;
  TickRate = LengthUnit == TSeqLengthUnit::Ticks ? 1.0 / MsPerTick : 1.0;
  PrevPitch = PrevLevel = PlayedValue(Steps[0].StepValue);
  for (int c = 0; c < StepCount; ++c) {
    SeqStep& s = Steps[c];
    const bool even = c % 2 == 0;
    const double swung = BaseLength * 2 * (even ? Swing : 1 - Swing);
    s.StepOff = s.StepValue == OffValue;
    s.OffLevel = OffLevel;
    s.OnLevel = OnLevel;
    s.GlideTime = GlideFactor * BaseLength;
    // Off steps and steps before a tie take the swung length too, so the
    // rhythm of the other steps stays on the grid when the base length changes.
    s.StepLength = swung;
    if (s.StepOff) {
      s.GateLength = BaseLength;
    } else if (FindTieAhead(c)) {
      s.GateLength = BaseLength;
      s.OffLevel = OnLevel;
    } else {
      s.GlideTime = GlideFactor * swung;
      double g = swung;
      if (GateFraction < FullGateFraction) g = swung * GateFraction * (even ? 1 + (Swing - 0.5) : 1 - (Swing - 0.5));
      ClampValue(g, MinGateLength, swung);
      s.GateLength = g;
    }
  }
  BuildOctavePattern();
}

void TDSPSequencer::BuildOctavePattern() {
  PatternBuilder p{OctavePattern};
  if (Mode >= 0 && Mode < SequencerModes::Count) {
    Modes[Mode].Build(p, OctaveRange);
  } else {
    for (int o = 0; o <= OctaveRange; ++o) p.Out[p.Length++] = 0;
  }
  PatternLength = p.Length;
  // A shorter pattern must not leave the read position beyond its end.
  if (PatternPos >= PatternLength) PatternPos = 0;
}

void TDSPSequencer::NextOctave() {
  int octave;
  if (Mode == SequencerModes::Random) {
    octave = OctaveRange <= 0 ? 0 : TruncToInt(Random::UniformDouble() * (OctaveRange + 1));
  } else {
    octave = OctavePattern[PatternPos];
  }
  OctaveOffset = static_cast<float>(SemitonesPerOctave * octave);
}

double TDSPSequencer::TargetOf(TSeqValueUse use) const {
  const double value = Steps[CurrentStep].StepValue;
  switch (use) {
    case TSeqValueUse::Level:
      return value;
    case TSeqValueUse::Octave:
      return static_cast<double>(OctaveOffset);
    case TSeqValueUse::LevelAndOctave:
      return value + OctaveOffset;
    case TSeqValueUse::None:
      break;
  }
  return 0.0;
}

void TDSPSequencer::SelectTargets() {
  PitchTarget = TargetOf(PitchUse);
  LevelTarget = TargetOf(LevelUse);
}

void TDSPSequencer::RollSpace() {
  if (Space <= MinSpace) {
    SpaceActual = 0;
  } else {
    SpaceActual = RandomSpacing ? Space * (Random::UniformDouble() + RandomSpaceOffset) : Space;
  }
}

void TDSPSequencer::ClearRunningState() {
  Clock = StepStart = EnvClock = 0;
  Cycles = 0;
  PatternPos = 0;
  CurrentStep = 0;
  DelayRamped = false;
  LastEnv = 1;
  ReleaseStart = SpaceStart = -1;
  FadeActive = false;
  FadePos = 0;
  NextOctave();
  PrevPitch = PrevLevel = PlayedValue(Steps[0].StepValue);
  PrevGateLevel = 0;
  PrevLevelFactor = 0;
  Steps[0].GateOpen = true;
  SelectTargets();
  LevelMult = GateMult = PitchMult = 1;
  Resting = false;
  Quiet = false;
}

void TDSPSequencer::Restart() {
  Random::SeedFromClock();
  RollSpace();
  ClearRunningState();
}

// ---- processing -----------------------------------------------------------

double TDSPSequencer::EnvelopeSamplesPerUnit() const {
  const double spm = RateInfo->SamplesPerMs;
  return LengthUnit == TSeqLengthUnit::Ticks ? spm * MsPerTick : spm;
}

const TDSPSequencer::Stages& TDSPSequencer::StagesFor(double k) {
  // The stage ends change only with the settings and the tempo; kept, they
  // spare every tick two divisions.
  if (k == StagesKey[0] && Attack == StagesKey[1] && Peak == StagesKey[2] && Release == StagesKey[3]) return StageEnds;
  Stages& st = StageEnds;
  st.AttackEnd = Attack * k;
  st.PeakEnd = st.AttackEnd + Peak * k;
  st.ReleaseEnd = st.PeakEnd + Release * k;
  st.InvAttack = st.AttackEnd > 0 ? 1.0 / st.AttackEnd : 0.0;
  st.InvRelease = Release > 0 ? 1.0 / (Release * k) : 0.0;
  StagesKey[0] = k;
  StagesKey[1] = Attack;
  StagesKey[2] = Peak;
  StagesKey[3] = Release;
  return st;
}

void TDSPSequencer::StartFade() {
  FadeActive = true;
  FadePos = 0;
  FadeFrom = LastEnv;
}

float TDSPSequencer::FadeValue(int n) {
  if (!FadeActive) return 0;
  const float e = static_cast<float>((1.0 - static_cast<double>(FadePos) / n) * FadeFrom);
  if (++FadePos >= n) FadeActive = false;
  return e;
}

// Delay and space fade from the last value to silence over one millisecond,
// so an envelope without release (or a restart) does not click.
float TDSPSequencer::EnvelopeAt(double p, int n, const Stages& st) {
  const double a = st.AttackEnd;
  const double peakEnd = st.PeakEnd;
  const double releaseEnd = st.ReleaseEnd;
  float e;
  if (p < 0) {
    if (!DelayRamped) {
      DelayRamped = true;
      StartFade();
    }
    e = FadeValue(n);
  } else if (p < a) {
    FadeActive = false;
    e = static_cast<float>(p * st.InvAttack);
  } else if (Peak < MinPeak || p < peakEnd) {
    FadeActive = false;
    e = 1;
  } else if (p < releaseEnd) {
    if (ReleaseStart < 0) ReleaseStart = p;
    e = static_cast<float>(1.0 - (p - ReleaseStart) * st.InvRelease);
  } else if (SpaceActual > 0) {
    if (SpaceStart < 0) {
      SpaceStart = p;
      StartFade();
    }
    e = FadeValue(n);
  } else {
    e = 0;
  }
  if (!FadeActive) LastEnv = e;
  return e;
}

bool TDSPSequencer::EnvelopeChunk(double p, int n, const Stages& st, float* w) {
  const double last = p + (n - 1);
  const bool peaks = Peak >= MinPeak;
  if (n > 0 && p >= 0) {
    if (last < st.AttackEnd) {
      FadeActive = false;
      for (int i = 0; i < n; ++i) w[i] = static_cast<float>((p + i) * st.InvAttack);
      LastEnv = w[n - 1];
      return false;
    }
    if (p >= st.AttackEnd && (!peaks || last < st.PeakEnd)) {
      FadeActive = false;
      w[0] = 1.0f;
      LastEnv = 1;
      return true;
    }
    if (p >= st.AttackEnd && peaks && p >= st.PeakEnd && last < st.ReleaseEnd) {
      if (ReleaseStart < 0) ReleaseStart = p;
      const double start = ReleaseStart;
      for (int i = 0; i < n; ++i) w[i] = static_cast<float>(1.0 - ((p + i) - start) * st.InvRelease);
      if (!FadeActive) LastEnv = w[n - 1];
      return false;
    }
    if (p >= st.AttackEnd && peaks && p >= st.ReleaseEnd && SpaceActual <= 0) {
      w[0] = 0.0f;
      if (!FadeActive) LastEnv = 0;
      return true;
    }
  }
  for (int i = 0; i < n; ++i) w[i] = EnvelopeAt(p + i, n, st);
  return false;
}

void TDSPSequencer::AllocateBuffers() {
  TDSPControl::AllocateBuffers();
  const int n = RateInfo ? RateInfo->ChunkSize : 0;
  Fractions.resize(n > 0 ? static_cast<size_t>(n) : 0);
  for (int i = 0; i < n; ++i) Fractions[static_cast<size_t>(i)] = static_cast<double>(i) / n;
  IdleChunk.assign(Fractions.size(), 0.0f);
  IdleValid = false;
  Quiet = false;
}

void TDSPSequencer::ProcessIdle(float* out, int n) {
  GateLevel = OnLevel;
  const double key[5] = {PrevGateLevel, GateLevel, PrevLevelFactor, LevelAmount, GateAmount};
  const double* fraction = ChunkFractions(n);
  if (out && fraction && IdleChunk.size() == static_cast<size_t>(n)) {
    bool same = IdleValid;
    for (int k = 0; k < 5 && same; ++k) same = key[k] == IdleKey[k];
    if (!same) {
      for (int i = 0; i < n; ++i) {
        const double v = fraction[i];
        const double gate = (1 - v) * PrevGateLevel + v * GateLevel;
        IdleChunk[static_cast<size_t>(i)] =
            static_cast<float>(((1 - v) * PrevLevelFactor * LevelAmount + 1) * (1 - (1 - gate) * GateAmount));
      }
      for (int k = 0; k < 5; ++k) IdleKey[k] = key[k];
      IdleValid = true;
      // Looked at once per new chunk, so that the ticks that copy it can
      // say whether it is one value without looking again.
      uint32_t first = 0, bits = 0, differ = 0;
      if (n > 0) std::memcpy(&first, IdleChunk.data(), sizeof first);
      for (const float x : IdleChunk) {
        std::memcpy(&bits, &x, sizeof bits);
        differ |= bits ^ first;
      }
      IdleOneValue = n > 0 && differ == 0;
    }
    std::copy(IdleChunk.begin(), IdleChunk.end(), out);
    ChunkIsOneValue = IdleOneValue && n > 0;
    ChunkValue = n > 0 ? IdleChunk[0] : 0.0f;
  } else {
    for (int i = 0; i < n; ++i) {
      const double v = static_cast<double>(i) / n;
      const double gate = (1 - v) * PrevGateLevel + v * GateLevel;
      if (out)
        out[i] = static_cast<float>(((1 - v) * PrevLevelFactor * LevelAmount + 1) * (1 - (1 - gate) * GateAmount));
    }
  }
  PrevGateLevel = GateLevel;
  PrevLevelFactor = 0;
  LevelFactor = 0;
  PitchValue = LevelValue = PitchTarget = LevelTarget = 0;
  LevelOut = PitchOut = EnvOut = 0;
  GateOut = static_cast<float>(GateLevel);
  // What this tick left behind is what every further idle tick leaves.
  Resting = !Power;
}

// A quiet tick: the last full tick found the envelope held at 1 for good,
// the glide done and level and gate standing as they stood the tick
// before, and nothing between here and the next gate or step change can
// alter what a full tick computes (every setting ends the run). The full
// tick would compute the same chunk and outputs again; this one writes the
// chunk it kept and advances the clocks as the full tick does.
void TDSPSequencer::Process() {
  const int n = RateInfo->ChunkSize;
  float* out = OutputBuffer;
  if (Quiet && n == QuietChunk && RateInfo->SamplesPerMs == QuietSpm) {
    const float gain = QuietGain;
    if (out) std::fill(out, out + n, gain);
    ChunkIsOneValue = out != nullptr;
    ChunkValue = gain;
    // The envelope never cycles with its peak held: no cycle end to check.
    EnvClock += TickRate;
    Clock += TickRate;
    if (Clock - StepStart < QuietUntil) return;
    Quiet = false;
    AdvanceStep(Steps[CurrentStep]);
    return;
  }
  Quiet = false;
  ChunkIsOneValue = false;
  if (!Power || (CycleLimit != 0 && CycleLimit <= Cycles)) {
    ProcessIdle(out, n);
    return;
  }
  FullTick(n, out);
}

// Apart from Process, so that a quiet tick does not set up this one's
// frame (its chunk of envelope values) and saved registers.
[[gnu::noinline]] void TDSPSequencer::FullTick(int n, float* out) {
  // Values this tick computes stay in locals: read back from the fields
  // just stored, they would wait on the stores.
  SeqStep& s = Steps[CurrentStep];
  double gateLevel = GateLevel, levelFactor = LevelFactor;
  // Off and tie steps hold their values; a played step's glide ends for good
  // within the step, as its clock only grows.
  bool glided = true;
  if (s.StepOff) {
    gateLevel = StepOffGate;
  } else if (s.StepValue != TieValue) {
    const double pitchTarget = TargetOf(PitchUse), levelTarget = TargetOf(LevelUse);
    PitchTarget = pitchTarget;
    LevelTarget = levelTarget;
    const double d = Clock - StepStart;
    if (d >= s.GlideTime || GlideFactor == 0) {
      LevelValue = levelTarget;
      PitchValue = pitchTarget;
    } else {
      glided = false;
      const double t = d / s.GlideTime;
      LevelValue = PrevLevel + (levelTarget - PrevLevel) * t;
      PitchValue = PrevPitch + (pitchTarget - PrevPitch) * t;
    }
    levelFactor = LevelScale * LevelValue;
    gateLevel = s.GateOpen ? s.OnLevel : s.OffLevel;
  }
  GateLevel = gateLevel;
  LevelFactor = levelFactor;

  const double k = EnvelopeSamplesPerUnit();
  const Stages& st = StagesFor(k);
  const double position = (EnvClock - StartDelay) * k;
  float w0 = 0;
  bool quiet = false;
  const double* fraction = ChunkFractions(n);
  constexpr int LocalChunk = 512;
  if (fraction && n > 0 && n <= LocalChunk) {
    // In passes: the envelope's state machine, the curve over the chunk, then
    // the gain arithmetic, which no longer waits on a branch or a division.
    float w[LocalChunk];
    // Most ticks sit past the attack in an endless or long peak: that chunk
    // is 1 throughout, and its curve value is kept.
    const bool held = position >= st.AttackEnd && (Peak < MinPeak || position + (n - 1) < st.PeakEnd);
    bool flat = held;
    if (flat) {
      FadeActive = false;
      LastEnv = 1;
      w0 = CurveAtOne;
    } else {
      // With both envelope amounts 0 the gain reads no envelope value (0 × w
      // + base is the base), so only the first value, for the outputs, takes
      // its curve; the state machine still runs for its fades and markers.
      flat = EnvelopeChunk(position, n, st, w) || (LevelEnvAmount == 0 && GateEnvAmount == 0);
      Curves::ApplyTable(Curve, w, flat ? 1 : n);
      w0 = w[0];
    }
    const double prevLevel = PrevLevelFactor, level1 = levelFactor, prevGate = PrevGateLevel, gate1 = gateLevel;
    const double levelEnv = LevelEnvAmount, levelBase = LevelEnvBase, levelAmount = LevelAmount;
    const double gateEnv = GateEnvAmount, gateBase = GateEnvBase, gateAmount = GateAmount;
    // Level and gate that hold through the chunk need no blend: (1 - v) × a
    // + v × a is a itself up to the last bit of the double, far below the
    // float the chunk holds.
    const bool steady = prevLevel == level1 && prevGate == gate1;
    if (out && flat) {
      const double levelTerm = levelEnv * w0 + levelBase, gateTerm = gateEnv * w0 + gateBase;
      // The chunk of a tick that holds level and gate: the first sample's
      // products, which every sample repeats.
      auto steadyGain = [&](double levelHeld, double gateHeld) {
        const double level = levelHeld * levelTerm * levelAmount + 1;
        const double gate = gateHeld * gateTerm;
        return static_cast<float>(level * (1 - (1 - gate) * gateAmount));
      };
      // A run of quiet ticks can start here: the envelope stays at 1 for
      // good. After a blend the next tick holds this one's end values (NaN
      // compares unequal, so a full tick would blend on).
      quiet = held && Peak < MinPeak && glided && QuietTicks;
      if (steady) {
        const float gain = steadyGain(prevLevel, prevGate);
        std::fill(out, out + n, gain);
        QuietGain = gain;
        ChunkIsOneValue = true;
        ChunkValue = gain;
      } else {
        for (int i = 0; i < n; ++i) {
          const double v = fraction[i];
          const double level = ((1 - v) * prevLevel + v * level1) * levelTerm * levelAmount + 1;
          const double gate = ((1 - v) * prevGate + v * gate1) * gateTerm;
          out[i] = static_cast<float>(level * (1 - (1 - gate) * gateAmount));
        }
        quiet = quiet && level1 == level1 && gate1 == gate1;
        if (quiet) QuietGain = steadyGain(level1, gate1);
      }
    } else if (out && steady) {
      for (int i = 0; i < n; ++i) {
        const double level = prevLevel * (levelEnv * w[i] + levelBase) * levelAmount + 1;
        const double gate = prevGate * (gateEnv * w[i] + gateBase);
        out[i] = static_cast<float>(level * (1 - (1 - gate) * gateAmount));
      }
    } else if (out) {
      for (int i = 0; i < n; ++i) {
        const double v = fraction[i];
        const double level = ((1 - v) * prevLevel + v * level1) * (levelEnv * w[i] + levelBase) * levelAmount + 1;
        const double gate = ((1 - v) * prevGate + v * gate1) * (gateEnv * w[i] + gateBase);
        out[i] = static_cast<float>(level * (1 - (1 - gate) * gateAmount));
      }
    }
  } else {
    for (int i = 0; i < n; ++i) {
      float w = EnvelopeAt(position + i, n, st);
      Curves::ApplyTable(Curve, &w, 1);
      if (i == 0) w0 = w;
      const double v = static_cast<double>(i) / n;
      const double level =
          ((1 - v) * PrevLevelFactor + v * LevelFactor) * (LevelEnvAmount * w + LevelEnvBase) * LevelAmount + 1;
      const double gate = ((1 - v) * PrevGateLevel + v * GateLevel) * (GateEnvAmount * w + GateEnvBase);
      if (out) out[i] = static_cast<float>(level * (1 - (1 - gate) * GateAmount));
    }
  }
  EnvOut = w0;
  GateOut = static_cast<float>((GateEnvAmount * w0 + GateEnvBase) * gateLevel);
  PitchOut = static_cast<float>((PitchEnvAmount * w0 + PitchEnvBase) * PitchValue);
  LevelOut = static_cast<float>(LevelValue * (LevelEnvAmount * w0 + LevelEnvBase));
  PrevGateLevel = gateLevel;
  PrevLevelFactor = levelFactor;

  EnvClock += TickRate;
  if (Peak >= MinPeak && EnvClock - StartDelay >= Attack + Peak + Release + SpaceActual - ClockEpsilon) {
    EnvClock = 0;
    ReleaseStart = SpaceStart = -1;
    FadeActive = false;
    ++Cycles;
    RollSpace();
  }
  Clock += TickRate;
  if (AdvanceStep(s) || !quiet) return;
  // The gate check below the gate's end, or on a closed or off step's gate,
  // changes nothing: only the step's end can then end the run.
  const bool gateAhead = !s.StepOff && s.GateOpen;
  const double stepEnd = s.StepLength - ClockEpsilon, gateEnd = s.GateLength - ClockEpsilon;
  QuietUntil = gateAhead && gateEnd < stepEnd ? gateEnd : stepEnd;
  QuietChunk = n;
  QuietSpm = RateInfo->SamplesPerMs;
  Quiet = true;
}

bool TDSPSequencer::AdvanceStep(SeqStep& s) {
  const double d = Clock - StepStart;
  bool changed = false;
  if (!s.StepOff && d >= s.GateLength - ClockEpsilon) {
    changed = s.GateOpen;
    s.GateOpen = false;
  }
  if (d >= s.StepLength - ClockEpsilon) {
    changed = true;
    PrevPitch = PitchValue;
    PrevLevel = LevelValue;
    s.GateOpen = false;
    if (++CurrentStep >= StepCount) CurrentStep = 0;
    Steps[CurrentStep].GateOpen = true;
    // Keep the part of the tick that overshot the step, so steps stay on the
    // tempo grid instead of rounding every step up to whole milliseconds.
    StepStart += s.StepLength;
    if (Clock - StepStart >= Steps[CurrentStep].StepLength) StepStart = Clock;
    if (++PatternPos >= PatternLength) PatternPos = 0;
    NextOctave();
  }
  return changed;
}
