#include "synth/InstrRivuvIdarXSPSynth.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "dsp/DSPMath.h"

namespace VoiceModulation {

namespace {
// clang-format off
const char* const SourceNames[SourceCount] = {"---",     "LFO1",     "LFO2",      "LFO3",    "Seq1Lvl", "Seq1Gate",
                                              "Seq1Pitch", "Seq1Env", "Seq2Lvl",   "Seq2Gate", "Seq2Pitch", "Seq2Env",
                                              "Env1",    "Env2",     "Pitch",     "RND"};
// clang-format on
}  // namespace

const char* SourceName(int source) { return source >= 0 && source < SourceCount ? SourceNames[source] : nullptr; }

}  // namespace VoiceModulation

namespace AmpStage {

bool FlatChunk(const float* x, int n) {
  uint32_t first;
  std::memcpy(&first, x, sizeof first);
  uint32_t differ = 0;
  // From 0, so the loop runs in whole vectors for the usual chunk lengths.
  for (int j = 0; j < n; ++j) {
    uint32_t bits;
    std::memcpy(&bits, x + j, sizeof bits);
    differ |= bits ^ first;
  }
  return differ == 0;
}

// Whether a chunk is one value: the mark its writer left, or, for the plain
// forms the tests hold the marks to, a scan of the chunk.
bool OneValue(bool plain, bool marked, const float* x, int n) { return plain ? FlatChunk(x, n) : marked; }

float DepthFactor(const float* curve, float e, float depth) {
  Curves::ApplyTable(curve, &e, 1);
  return 1.0f - (1.0f - e) * depth;
}

// The curve shapes the chunk in place (four table indices at a time where
// SSE2 is there), then each value becomes its depth factor.
void ShapeDepthChunk(const float* curve, float* e, float depth, int n) {
  Curves::ApplyTable(curve, e, n);
  for (int k = 0; k < n; ++k) e[k] = 1.0f - (1.0f - e[k]) * depth;
}
}  // namespace AmpStage

using namespace VoiceModulation;

namespace {
constexpr float DefaultLfoNote = -36.0f;
// LFOs are stepped once per millisecond against a 10000 Hz record: ten times
// the audible rate.
constexpr float LfoRateFactor = 10.0f;

// The lines of a filter that hold its settings and, after them, the
// coefficients of its design.
inline void PrefetchSettings(const TDSPFilter& f) {
  const char* at = reinterpret_cast<const char*>(&f.Cutoff);
  __builtin_prefetch(at);
  __builtin_prefetch(at + 64);
  __builtin_prefetch(at + 128);
}

// Counters of long-held notes stop short of overflowing.
inline void Advance(int32_t& counter, int32_t by) { counter = counter <= INT32_MAX - by ? counter + by : INT32_MAX; }

enum TSeqOut { Level = 0, Gate = 1, PitchOut = 2, Env = 3 };
}  // namespace

TRivuvIdarXSPSynth::TRivuvIdarXSPSynth() {
  for (float& f : LfoFrequency) f = NoteToFrequency(DefaultLfoNote) * LfoRateFactor;
  VoiceModDestinations.emplace_back(int16_t(-1), "---");
  // Filter types change from host threads while the audio thread filters.
  TDSPMultiFilter::SetDefaultTypeLock(&ProcessLock());
  PrepareModSums();
}

void TRivuvIdarXSPSynth::AddVoiceModDestination(int paramIndex, const std::string& shortName) {
  VoiceModDestinations.emplace_back(static_cast<int16_t>(paramIndex), shortName.substr(0, 24));
  // The sums only need room for the new key: sizing them for it alone keeps
  // construction linear, where preparing every key again for each of the
  // instrument's fifty destinations sorted them all fifty times. Voice
  // rebuilds prepare the sums afresh.
  const int16_t key = VoiceModDestinations.back().first;
  if (key >= 0 && VoiceMod.size() <= static_cast<size_t>(key)) VoiceMod.resize(static_cast<size_t>(key) + 1, 0.0f);
  MarkSlotsChanged();
}

void TRivuvIdarXSPSynth::PrepareModSums() {
  const TKeys& k = ModKeys;
  std::vector<int16_t> keys = {k.OscAmount, k.OscPan, k.OscPitch, k.Tune, k.OscScale, k.ShapeAmountL, k.ShapeAmountR};
  for (const auto& filter : k.Filter)
    for (const TFilterKeys& side : filter) {
      keys.insert(keys.end(), {side.Cutoff, side.Resonance, side.Bandwidth, side.Env[0], side.Env[1]});
      keys.insert(keys.end(), side.Lfo, side.Lfo + LfoCount);
    }
  keys.insert(keys.end(), k.LfoFrequency, k.LfoFrequency + LfoCount);
  keys.insert(keys.end(), k.LfoAmp, k.LfoAmp + LfoCount);
  for (int s = 0; s < 2; ++s) keys.insert(keys.end(), {k.SeqLevel[s], k.SeqGate[s], k.SeqPitch[s]});
  for (const auto& d : VoiceModDestinations) keys.push_back(d.first);
  keys.erase(std::remove_if(keys.begin(), keys.end(), [](int16_t i) { return i < 0; }), keys.end());
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  const size_t size =
      std::max<size_t>(static_cast<size_t>(std::max(0, NumParams)), keys.empty() ? 0 : keys.back() + 1u);
  if (VoiceMod.size() < size) VoiceMod.resize(size, 0.0f);
  MarkSlotsChanged();
}

std::unique_ptr<TDSPXVoice> TRivuvIdarXSPSynth::CreateVoice(int /*index*/) {
  auto v = std::make_unique<TDSPSynthVoice1>();
  v->Envelope1.SetUseBuffers(true);
  v->Envelope2.SetUseBuffers(true);
  v->Oscillator.SetUseBuffers(true);
  return v;
}

void TRivuvIdarXSPSynth::CreateVoices() {
  TRivuvIdarArpSynth::CreateVoices();
  // A rebuild point: the registry has its final size by now.
  PrepareModSums();
  SynthVoices.clear();
  for (auto& v : Voices) SynthVoices.push_back(dynamic_cast<TDSPSynthVoice1*>(v.get()));
}

void TRivuvIdarXSPSynth::FreeVoices() {
  SynthVoices.clear();
  TRivuvIdarArpSynth::FreeVoices();
}

// ---- control tick -------------------------------------------------------------

// Between two ticks of a voice every other voice and the effects have run,
// so what the tick reads of this one has left the nearest cache. The fields
// are asked for at the start, where they arrive side by side while the
// LFOs and the pitch are worked out, instead of each stalling the step that
// needs it: the filter updates at the end above all. Hints only; no value
// changes. Only the few lines the tick itself reads: asking for whole
// components crowds out more than it brings.
void TRivuvIdarXSPSynth::PrefetchTickState(const TDSPSynthVoice1& v) const {
  for (int f = 0; f < 2; ++f)
    if (FilterOn[f])
      for (const TDSPMultiFilter* m : {f == 0 ? &v.Filter1L : &v.Filter2L, f == 0 ? &v.Filter1R : &v.Filter2R})
        if (m->Filter) PrefetchSettings(*m->Filter);
  for (const TDSPOscillator& lfo : v.Lfo) {
    __builtin_prefetch(&lfo.Current().Phase);
    __builtin_prefetch(&lfo.Current().Amplitude);
  }
  __builtin_prefetch(&v.Oscillator.Current().Pitch);
  for (const TDSPADSR* e : {&v.Envelope1, &v.Envelope2}) {
    __builtin_prefetch(&e->Output);
    __builtin_prefetch(&e->Level);
  }
  for (const TDSPSequencer* q : {&v.Sequencer1, &v.Sequencer2}) {
    __builtin_prefetch(&q->LevelOut);
    __builtin_prefetch(&q->LevelMult);
  }
}

void TRivuvIdarXSPSynth::TickLfos(TDSPSynthVoice1& v) {
  const int32_t spm = RateInfo->SamplesPerMs;
  for (int k = 0; k < LfoCount; ++k) {
    int32_t& age = v.LfoAge[k];
    const int32_t delay = LfoDelay[k], attack = LfoAttack[k], hold = LfoHold[k], release = LfoRelease[k];
    if (age < delay || (LfoCycleLimit[k] != 0 && v.LfoCycles[k] >= LfoCycleLimit[k])) {
      LfoOut[k] = 0;
    } else {
      v.Lfo[k].Process();
      float out = v.Lfo[k].Output;
      if (attack > 0 && age < delay + attack) {
        out *= static_cast<float>(age - delay) / static_cast<float>(attack);
      } else if (hold > 0 && delay + attack + hold < age && release > 0) {
        const int32_t f = age - (delay + attack + hold);
        if (f < release) {
          out *= 1.0f - static_cast<float>(f) / static_cast<float>(release);
        } else {
          // One delay-attack-hold-release cycle is over; the next starts now.
          out = 0;
          ++v.LfoCycles[k];
          age = -spm;
        }
      }
      LfoOut[k] = out;
    }
    Advance(age, spm);
  }
}

void TRivuvIdarXSPSynth::SetModSlot(int index, const TSlot& slot) {
  if (index < 0 || index >= SlotCount) return;
  ModSlots[static_cast<size_t>(index)] = slot;
  MarkSlotsChanged();
}

// A slot whose source or destination is "---" or beyond its list does
// nothing; one whose destination has no sum does nothing either, except that
// a random source still draws its number, so the generator's sequence stays
// that of every slot walked in turn.
void TRivuvIdarXSPSynth::ListLiveSlots() {
  const uint32_t changed = SlotsChanged.load(std::memory_order_acquire);
  const int destinations = static_cast<int>(VoiceModDestinations.size());
  LiveSlotCount = 0;
  for (const TSlot& slot : ModSlots) {
    if (slot.Source <= None || slot.Source >= SourceCount) continue;
    if (slot.Destination <= 0 || slot.Destination >= destinations) continue;
    const int16_t target = VoiceModDestinations[static_cast<size_t>(slot.Destination)].first;
    const bool summed = target >= 0 && static_cast<size_t>(target) < VoiceMod.size();
    if (!summed && slot.Source != Rnd) continue;
    LiveSlots[LiveSlotCount++] = {slot.Source, summed ? target : int16_t(-1), slot.Amount};
  }
  SlotsListed = changed;
}

float TRivuvIdarXSPSynth::SourceValue(const TDSPSynthVoice1& v, int source) const {
  switch (source) {
    case Lfo1:
    case Lfo1 + 1:
    case Lfo1 + 2:
      return LfoOut[source - Lfo1];
    case Env1:
      return v.Envelope1.Output;
    case Env2:
      return v.Envelope2.Output;
    case Pitch:
      return (static_cast<float>(std::clamp(v.Note, 0, 127)) * TDSPXVoice::VelocityScale - 0.5f) * 2.0f;
    case Rnd:
      return ::Random::Uniform() * 2.0f - 1.0f;
    default: {
      const int s = source - Seq1Level;
      return SeqOut[s / 4][s % 4];
    }
  }
}

// Slot order, and each sum grows from +0 in that order, as in the plain walk.
void TRivuvIdarXSPSynth::ApplyModSlots(const TDSPSynthVoice1& v) {
  if (PlainTick) {
    ApplyModSlotsPlain(v);
    return;
  }
  if (SlotsChanged.load(std::memory_order_relaxed) != SlotsListed) ListLiveSlots();
  for (int i = 0; i < LiveSlotCount; ++i) {
    const TLiveSlot& slot = LiveSlots[i];
    const float x = SourceValue(v, slot.Source);
    if (slot.Target < 0) continue;
    VoiceMod[static_cast<size_t>(slot.Target)] += slot.Amount * x;
    ModTouched[ModTouchedCount++] = slot.Target;
  }
}

void TRivuvIdarXSPSynth::ApplyModSlotsPlain(const TDSPSynthVoice1& v) {
  const int destinations = static_cast<int>(VoiceModDestinations.size());
  for (const TSlot& slot : ModSlots) {
    if (slot.Source <= None || slot.Source >= SourceCount) continue;
    if (slot.Destination <= 0 || slot.Destination >= destinations) continue;
    const float x = SourceValue(v, slot.Source);
    const int16_t target = VoiceModDestinations[static_cast<size_t>(slot.Destination)].first;
    if (target >= 0 && static_cast<size_t>(target) < VoiceMod.size()) {
      VoiceMod[static_cast<size_t>(target)] += slot.Amount * x;
      ModTouched[ModTouchedCount++] = target;
    }
  }
}

void TRivuvIdarXSPSynth::TickModulation(TDSPSynthVoice1& v) {
  TickLfos(v);

  TDSPSequencer* seqs[2] = {&v.Sequencer1, &v.Sequencer2};
  for (int s = 0; s < 2; ++s) {
    TDSPSequencer& q = *seqs[s];
    if (!q.AtRest()) q.Process();
    SeqOut[s][Level] = q.LevelOut * q.LevelMult;
    SeqOut[s][Gate] = q.GateOut * q.GateMult;
    SeqOut[s][PitchOut] = q.PitchOut * q.PitchMult;
    SeqOut[s][Env] = q.EnvOut;
  }

  // Only the slots' targets and the tune ever hold a sum, so clearing what
  // the last tick wrote zeroes every destination.
  for (int t = 0; t < ModTouchedCount; ++t) VoiceMod[static_cast<size_t>(ModTouched[t])] = 0;
  ModTouchedCount = 0;
  if (ModOn) ApplyModSlots(v);

  const TKeys& k = ModKeys;
  float left = Factor(k.ShapeAmountL) * ShapeAmountL;
  ClampSingle(left, 0.0f, 1.0f);
  float right = left;
  if (ShaperChannelMode != 1) {
    right = Factor(k.ShapeAmountR) * ShapeAmountR;
    ClampSingle(right, 0.0f, 1.0f);
  }
  v.ShaperL.SetShapeAmount(left);
  v.ShaperR.SetShapeAmount(right);

  // The sequencers' pitch reaches the tuning whether or not the matrix is on.
  // Adding a zero of either sign leaves a sum as it is (no sum is -0).
  const float seqTune = SeqOut[0][PitchOut] * SeqToPitch[0] + SeqOut[1][PitchOut] * SeqToPitch[1];
  if (seqTune != 0 && k.Tune >= 0 && static_cast<size_t>(k.Tune) < VoiceMod.size()) {
    VoiceMod[static_cast<size_t>(k.Tune)] += seqTune;
    ModTouched[ModTouchedCount++] = k.Tune;
  }

  for (int n = 0; n < LfoCount; ++n) {
    v.Lfo[n].SetAmplitude(Factor(k.LfoAmp[n]) * LfoAmp[n]);
    v.Lfo[n].SetFrequency(Factor(k.LfoFrequency[n]) * LfoFrequency[n]);
  }
  for (int s = 0; s < 2; ++s) {
    seqs[s]->LevelMult = Factor(k.SeqLevel[s]);
    seqs[s]->GateMult = Factor(k.SeqGate[s]);
    seqs[s]->PitchMult = Factor(k.SeqPitch[s]);
  }
}

void TRivuvIdarXSPSynth::TickFilter(TDSPSynthVoice1& v, int filter) {
  TDSPMultiFilter* sides[2] = {filter == 0 ? &v.Filter1L : &v.Filter2L, filter == 0 ? &v.Filter1R : &v.Filter2R};
  const float d1 = v.Envelope1.Level - v.Envelope1.Output;
  const float d2 = v.Envelope2.Level - v.Envelope2.Output;
  float cutoff = 0, resonance = 0, bandwidth = 0;
  for (int side = 0; side < 2; ++side) {
    // Linked channels: the right filter gets exactly the left results.
    if (side == 0 || FilterChannelMode[filter] != 1) {
      const TFilterSettings& s = FilterSettings[filter][side];
      const TFilterKeys& m = ModKeys.Filter[filter][side];
      float lfo = 0;
      for (int k = 0; k < LfoCount; ++k) lfo += Factor(m.Lfo[k]) * s.LfoAmount[k] * LfoOut[k];
      const float env =
          d1 * s.Cutoff * Factor(m.Env[0]) * s.EnvAmount[0] + d2 * s.Cutoff * Factor(m.Env[1]) * s.EnvAmount[1];
      cutoff = Factor(m.Cutoff) * (s.Cutoff - env * 0.5f + lfo);
      resonance = Factor(m.Resonance) * s.Resonance;
      bandwidth = Factor(m.Bandwidth) * s.Bandwidth;
    }
    TDSPFilter& f = *sides[side]->Filter;
    // The setters ignore a value equal to the one they hold, and recomputing
    // unchanged settings leaves a filter as it was: a cutoff that stands
    // still (an envelope at its sustain, no LFO) costs no update.
    if (cutoff == f.Cutoff && resonance == f.Resonance && bandwidth == f.Bandwidth && f.UpdateLock == 0) continue;
    // The right side takes the left side's coefficients where it holds the
    // same settings (linked channels, or equal ones) in the same design.
    f.UpdateSettings(cutoff, resonance, bandwidth, side == 1 ? sides[0]->Filter.get() : nullptr);
  }
}

// The gain chunk: level x (first + second sequencer), of those that are on.
// Where each sequencer that is on wrote one value over its chunk, every
// sample's operands are the same, so the one product computed here has the
// bits of each per-sample one; the voice then knows the chunk is one value.
void TRivuvIdarXSPSynth::FillGain(TDSPSynthVoice1& v) {
  float* g = v.Sequencer1.OutputBuffer;
  const float* s2 = v.Sequencer2.OutputBuffer;
  TDSPSequencer& q1 = v.Sequencer1;
  TDSPSequencer& q2 = v.Sequencer2;
  // The claims hold for the chunks just written; taken once, so a later tick
  // that does not run a sequencer cannot reuse them.
  const bool one1 = q1.ChunkIsOneValue, one2 = q2.ChunkIsOneValue;
  q1.ChunkIsOneValue = q2.ChunkIsOneValue = false;
  v.GainIsOneValue = false;
  if (!g) return;
  const float level = v.Velocity * MasterGain;
  const bool on1 = q1.GetPower(), on2 = q2.GetPower() && s2;
  const int n = RateInfo->ChunkSize;
  if (n <= 0) return;
  if (PlainGlue) {
    for (int j = 0; j < n; ++j) {
      if (on1 && on2)
        g[j] = level * (g[j] + s2[j]);
      else if (on1)
        g[j] = level * g[j];
      else if (on2)
        g[j] = level * s2[j];
      else
        g[j] = level;
    }
    return;
  }
  if ((!on1 || one1) && (!on2 || one2)) {
    const float a = q1.ChunkValue, b = q2.ChunkValue;
    const float u = on1 && on2 ? level * (a + b) : on1 ? level * a : on2 ? level * b : level;
    std::fill(g, g + n, u);
    v.GainIsOneValue = true;
    return;
  }
  if (on1 && on2) {
    for (int j = 0; j < n; ++j) g[j] = level * (g[j] + s2[j]);
  } else if (on1) {
    for (int j = 0; j < n; ++j) g[j] = level * g[j];
  } else {
    for (int j = 0; j < n; ++j) g[j] = level * s2[j];
  }
}

void TRivuvIdarXSPSynth::ControlTick(TDSPXVoice& voice) {
  TDSPSynthVoice1* sv =
      voice.VoiceIndex < static_cast<int>(SynthVoices.size()) ? SynthVoice(voice.VoiceIndex) : nullptr;
  if (!sv) {
    TRivuvIdarArpSynth::ControlTick(voice);
    return;
  }
  TDSPSynthVoice1& v = *sv;
  const int32_t spm = RateInfo->SamplesPerMs;
  const TKeys& k = ModKeys;
  PrefetchTickState(v);

  if (v.ControlCounter != -1) {
    Advance(v.Age, spm);
    v.Envelope1.SetElapsed(v.Age);
    v.Envelope2.SetElapsed(v.Age);
  }

  TickModulation(v);

  float amp = OscAmount;
  for (int n = 0; n < LfoCount; ++n) amp += AmpLfo[n] * LfoOut[n];
  v.Oscillator.SetAmplitude(amp * Factor(k.OscAmount));

  float t = Factor(k.OscPan) * OscPan;
  ClampSingle(t, 0.0f, 1.0f);
  PanR = t;
  PanL = 1.0f - t;

  const float age = static_cast<float>(v.Age);
  const float note = static_cast<float>(v.Note);
  const float a = age >= GlideLength ? note : v.GlideFrom + age * GlideStep * (note - v.GlideFrom);
  float b = age >= AttackPitchLength ? AttackPitchEnd
                                     : AttackPitchStart + age * AttackPitchStep * (AttackPitchEnd - AttackPitchStart);
  if (v.State == VoiceState::Releasing) {
    const float released = static_cast<float>(v.ReleaseAge);
    b += released >= ReleasePitchLength ? ReleasePitchEnd : ReleasePitchEnd * released * ReleasePitchStep;
    Advance(v.ReleaseAge, spm);
  }

  v.Tuning.Input = a + Mod(k.OscPitch) + Mod(k.Tune) + b + MasterTune;
  v.TargetNote = note;
  v.Tuning.Process();

  // Zero while an envelope sits at its sustain.
  const float e1 = v.Envelope1.Output - v.Envelope1.SustainLevel * v.Envelope1.Level;
  const float e2 = v.Envelope2.Output - v.Envelope2.SustainLevel * v.Envelope2.Level;
  const float p = v.Tuning.Output + BendAmount + e1 * PitchEnv1 + e2 * PitchEnv2;
  const float q = Factor(k.OscScale) * ScaleTune * (p - ScalePivot) + RootKey;

  float r = 0;
  for (int n = 0; n < LfoCount; ++n) r += LfoOut[n] * PitchLfo[n];
  if (PitchModMode == 1) {
    v.SetOscillatorPitch(q + r);
  } else {
    v.SetOscillatorPitch(q);
    v.Oscillator.SetFrequency(v.Oscillator.GetFrequency() + r * LfoHzPerUnit);
  }

  if (FilterOn[0]) TickFilter(v, 0);
  if (FilterOn[1]) TickFilter(v, 1);

  FillGain(v);
  v.ControlCounter = 0;
}

// ---- chunk chain --------------------------------------------------------------

void TRivuvIdarXSPSynth::RunShapers(TDSPSynthVoice1& v, int route, float* left, float* right) {
  if (!ShapeOn) return;
  auto run = [](TDSPMultiShaper1& s, float* x) { s.ProcessChunk(x); };
  if (ShaperChannelMode == 0) {
    if (ShapeRouteL == route) run(v.ShaperL, left);
    if (ShapeRouteR == route) run(v.ShaperR, right);
  } else if (ShapeRouteL == route) {
    run(v.ShaperL, left);
    run(v.ShaperR, right);
  }
}

void TRivuvIdarXSPSynth::RateChanged() {
  TRivuvIdarArpSynth::RateChanged();
  const int chunk = std::max(0, static_cast<int>(RateInfo->ChunkSize));
  GroupScratch.assign(static_cast<size_t>(2 * GroupVoices * chunk), 0.0f);
}

void TRivuvIdarXSPSynth::ChainSources(TDSPSynthVoice1& v) {
  float* e2 = v.Envelope2.OutputBuffer;
  const int n = RateInfo->ChunkSize;
  v.BeginChunk(n);
  v.Envelope1.ProcessChunk(v.Envelope1.OutputBuffer);
  v.Env1IsOneValue = v.Envelope1.ChunkIsOneValue && !PlainGlue;
  if (v.Envelope2.Elapsed < v.Envelope2.DelayLength) {
    std::fill(e2, e2 + n, 0.0f);
    v.Env2IsOneValue = !PlainGlue;
  } else {
    v.Envelope2.ProcessChunk(e2);
    v.Env2IsOneValue = v.Envelope2.ChunkIsOneValue && !PlainGlue;
  }
  v.Oscillator.ProcessChunk(v.Oscillator.OutputBuffer);
  v.FinishSources(n);
}

void TRivuvIdarXSPSynth::ChainFront(TDSPSynthVoice1& v, float* left, float* right) {
  float* e1 = v.Envelope1.OutputBuffer;
  float* e2 = v.Envelope2.OutputBuffer;
  float* o = v.Oscillator.OutputBuffer;
  const int n = RateInfo->ChunkSize;
  ChainSources(v);
  const float panL = PanL, panR = PanR;
  if (v.Env1IsOneValue && v.Env2IsOneValue) {
    // The oscillator's level is one number, from the operands of every sample.
    const float level = OscEnv1 * e1[0] + OscEnv2 * e2[0];
    for (int j = 0; j < n; ++j) {
      const float x = level * o[j];
      left[j] = x * panL;
      right[j] = x * panR;
    }
  } else {
    for (int j = 0; j < n; ++j) {
      const float x = (OscEnv1 * e1[j] + OscEnv2 * e2[j]) * o[j];
      left[j] = x * panL;
      right[j] = x * panR;
    }
  }
  RunShapers(v, 0, left, right);
}

void TRivuvIdarXSPSynth::RenderGroup(TDSPSynthVoice1* const* voices, int count) {
  if (count <= 0) return;
  const int n = RateInfo->ChunkSize;
  TDSPFilter* filters[2][TDSPFilter::MaxChunkGroup];
  float* values[TDSPFilter::MaxChunkGroup];
  for (int k = 0; k < count; ++k) {
    TDSPSynthVoice1& v = *voices[k];
    filters[0][2 * k] = v.Filter1L.Filter.get();
    filters[0][2 * k + 1] = v.Filter1R.Filter.get();
    filters[1][2 * k] = v.Filter2L.Filter.get();
    filters[1][2 * k + 1] = v.Filter2R.Filter.get();
    values[2 * k] = GroupScratch.data() + static_cast<size_t>(2 * k * n);
    values[2 * k + 1] = values[2 * k] + n;
  }
  // Both filters of a design in one pass where it has one.
  const bool paired =
      FilterOn[0] && FilterOn[1] && filters[0][0]->ProcessChunkGroupPair(filters[0], filters[1], values, 2 * count);
  for (int f = 0; f < 2 && !paired; ++f) {
    if (!FilterOn[f]) continue;
    if (!filters[f][0]->ProcessChunkGroup(filters[f], values, 2 * count))
      for (int k = 0; k < 2 * count; ++k) filters[f][k]->ProcessChunk(values[k]);
  }
  for (int k = 0; k < count; ++k) {
    TDSPSynthVoice1& v = *voices[k];
    const float* left = GroupScratch.data() + static_cast<size_t>(2 * k * n);
    MixChunk(v, left, left + n, 1.0f, 1.0f, 0);
    if (v.SoundFinished()) {
      v.State = VoiceState::Free;
      --ActiveNotes;
    }
  }
}

void TRivuvIdarXSPSynth::RenderVoices() {
  const int block = RateInfo->BlockSize;
  const int chunk = RateInfo->ChunkSize;
  const int spm = RateInfo->SamplesPerMs;
  // Shaping between the filters would move its random draws behind the next
  // voices' ticks; one chunk per block keeps every voice's order of ticks.
  const bool middleShaping = ShapeOn && (ShapeRouteL == 1 || ShapeRouteR == 1);
  const bool grouped = (FilterOn[0] || FilterOn[1]) && !middleShaping && chunk > 0 && block == chunk &&
                       GroupScratch.size() == static_cast<size_t>(2 * GroupVoices * chunk) && MixL && MixR;
  if (!grouped) {
    TRivuvIdarArpSynth::RenderVoices();
    return;
  }
  TDSPSynthVoice1* group[GroupVoices];
  int count = 0;
  for (auto& slot : Voices) {
    TDSPXVoice& v = *slot;
    if (v.State == VoiceState::Free) continue;
    BlockHasSound = true;
    TDSPSynthVoice1* sv = v.VoiceIndex < static_cast<int>(SynthVoices.size()) ? SynthVoice(v.VoiceIndex) : nullptr;
    if (!sv || !sv->Envelope1.OutputBuffer || !sv->Envelope2.OutputBuffer || !sv->Oscillator.OutputBuffer ||
        !sv->Sequencer1.OutputBuffer) {
      // Not a voice of this chain: rendered on its own, after the group so far.
      RenderGroup(group, count);
      count = 0;
      if (v.ControlCounter == -1) ControlTick(v);
      if (v.ControlCounter >= spm) ControlTick(v);
      v.ControlCounter += chunk;
      RenderVoiceChunk(v, 0);
      if (v.SoundFinished()) {
        v.State = VoiceState::Free;
        --ActiveNotes;
      }
      continue;
    }
    if (v.ControlCounter == -1) ControlTick(v);
    if (v.ControlCounter >= spm) ControlTick(v);
    v.ControlCounter += chunk;
    float* left = GroupScratch.data() + static_cast<size_t>(2 * count * chunk);
    ChainFront(*sv, left, left + chunk);
    group[count++] = sv;
    if (count == GroupVoices) {
      RenderGroup(group, count);
      count = 0;
    }
  }
  RenderGroup(group, count);
}

void TRivuvIdarXSPSynth::RenderVoiceChunk(TDSPXVoice& voice, int position) {
  TDSPSynthVoice1* sv =
      voice.VoiceIndex < static_cast<int>(SynthVoices.size()) ? SynthVoice(voice.VoiceIndex) : nullptr;
  if (!sv) return;
  TDSPSynthVoice1& v = *sv;
  float* e1 = v.Envelope1.OutputBuffer;
  float* e2 = v.Envelope2.OutputBuffer;
  float* o = v.Oscillator.OutputBuffer;
  const float* g = v.Sequencer1.OutputBuffer;
  float* left = VoiceScratchL;
  float* right = VoiceScratchR;
  if (!e1 || !e2 || !o || !g || !left || !right) return;
  const int n = RateInfo->ChunkSize;
  ChainSources(v);
  const bool direct = !ShapeOn && !FilterOn[0] && !FilterOn[1];
  if (direct && MixFlatEnvelopes(v, position)) return;

  // The oscillator's chunk becomes the panned-before signal x in place.
  if (v.Env1IsOneValue && v.Env2IsOneValue) {
    const float level = OscEnv1 * e1[0] + OscEnv2 * e2[0];
    for (int j = 0; j < n; ++j) o[j] = level * o[j];
  } else {
    for (int j = 0; j < n; ++j) o[j] = (OscEnv1 * e1[j] + OscEnv2 * e2[j]) * o[j];
  }

  if (direct) {
    // Nothing between pan and amplitude: one pass, with the same products
    // in the same order as the staged chain below.
    MixChunk(v, o, o, PanL, PanR, position);
    return;
  }
  for (int j = 0; j < n; ++j) {
    left[j] = o[j] * PanL;
    right[j] = o[j] * PanR;
  }
  RunShapers(v, 0, left, right);
  if (FilterOn[0]) TDSPMultiFilter::ProcessChunkPair(v.Filter1L, v.Filter1R, left, right);
  RunShapers(v, 1, left, right);
  if (FilterOn[1]) TDSPMultiFilter::ProcessChunkPair(v.Filter2L, v.Filter2R, left, right);
  MixChunk(v, left, right, 1.0f, 1.0f, position);
}

// The whole chain in one pass when nothing lies between pan and amplitude
// and both envelope chunks hold one value (a held note at its sustain): the
// oscillator level and both amplitude factors are then single numbers,
// computed from the same operands as per sample, so the sum has the same
// bits as the staged form. Answers false, having done nothing, otherwise.
bool TRivuvIdarXSPSynth::MixFlatEnvelopes(TDSPSynthVoice1& v, int position) {
  const int n = RateInfo->ChunkSize;
  const float* e1 = v.Envelope1.OutputBuffer;
  const float* e2 = v.Envelope2.OutputBuffer;
  const float* o = v.Oscillator.OutputBuffer;
  const float* g = v.Sequencer1.OutputBuffer;
  if (n <= 0) return false;
  if (!AmpStage::OneValue(PlainGlue, v.Env1IsOneValue, e1, n) ||
      !AmpStage::OneValue(PlainGlue, v.Env2IsOneValue, e2, n))
    return false;
  const float level = OscEnv1 * e1[0] + OscEnv2 * e2[0];
  const float f1 = AmpEnv1 == 0 ? 1.0f : AmpStage::DepthFactor(Curve1, e1[0], AmpEnv1);
  const float f2 = AmpEnv2 == 0 ? 1.0f : AmpStage::DepthFactor(Curve2, e2[0], AmpEnv2);
  const float f = f1 * f2;
  const float panL = PanL, panR = PanR;
  float* __restrict mixL = MixL + position;
  float* __restrict mixR = MixR + position;
  if (AmpStage::OneValue(PlainGlue, v.GainIsOneValue, g, n)) {
    const float u = f * g[0];
    for (int j = 0; j < n; ++j) {
      const float x = level * o[j];
      mixL[j] += x * panL * u;
      mixR[j] += x * panR * u;
    }
  } else {
    for (int j = 0; j < n; ++j) {
      const float x = level * o[j];
      const float u = f * g[j];
      mixL[j] += x * panL * u;
      mixR[j] += x * panR * u;
    }
  }
  return true;
}

// Amplitude stage: the response curves shape the envelope chunks, then the
// chain's signal, times the envelope depths and the gain buffer, adds into
// the mix. `panL` and `panR` scale the signal first (1 when it is panned
// already); a depth of 0 makes its factor exactly 1, so its curve is skipped.
//
// Most chunks hold one value in an envelope (sustain, silence) and in the
// gain (no sequencer): such a chunk is shaped once and its factor is one
// number. Every product keeps its operands and its order, (factor1 x
// factor2) x gain, then signal x pan x that, so the sum is the same, bit for
// bit, as the per-sample form; a missing factor is an exact 1.
void TRivuvIdarXSPSynth::MixChunk(TDSPSynthVoice1& v, const float* left, const float* right, float panL, float panR,
                                  int position) {
  const int n = RateInfo->ChunkSize;
  if (n <= 0) return;
  float* e1 = v.Envelope1.OutputBuffer;
  float* e2 = v.Envelope2.OutputBuffer;
  const float* g = v.Sequencer1.OutputBuffer;
  float* __restrict mixL = MixL + position;
  float* __restrict mixR = MixR + position;
  const float a1 = AmpEnv1, a2 = AmpEnv2;
  const bool plain = PlainGlue;
  const bool flat1 = a1 == 0 || AmpStage::OneValue(plain, v.Env1IsOneValue, e1, n);
  const bool flat2 = a2 == 0 || AmpStage::OneValue(plain, v.Env2IsOneValue, e2, n);
  const float f1 = a1 == 0 ? 1.0f : flat1 ? AmpStage::DepthFactor(Curve1, e1[0], a1) : 1.0f;
  const float f2 = a2 == 0 ? 1.0f : flat2 ? AmpStage::DepthFactor(Curve2, e2[0], a2) : 1.0f;
  if (!flat1) AmpStage::ShapeDepthChunk(Curve1, e1, a1, n);
  if (!flat2) AmpStage::ShapeDepthChunk(Curve2, e2, a2, n);
  const bool panned = panL == 1.0f && panR == 1.0f;
  auto run = [&](auto factor) {
    if (panned) {
      for (int j = 0; j < n; ++j) {
        const float u = factor(j);
        mixL[j] += left[j] * u;
        mixR[j] += right[j] * u;
      }
    } else {
      for (int j = 0; j < n; ++j) {
        const float u = factor(j);
        mixL[j] += left[j] * panL * u;
        mixR[j] += right[j] * panR * u;
      }
    }
  };
  const float f = f1 * f2;
  if (flat1 && flat2) {
    if (AmpStage::OneValue(plain, v.GainIsOneValue, g, n)) {
      const float u = f * g[0];
      run([u](int) { return u; });
    } else {
      run([&](int j) { return f * g[j]; });
    }
  } else if (flat1) {
    run([&](int j) { return (f1 * e2[j]) * g[j]; });
  } else if (flat2) {
    run([&](int j) { return (e1[j] * f2) * g[j]; });
  } else {
    run([&](int j) { return (e1[j] * e2[j]) * g[j]; });
  }
}
