#include "synth/voice/DSPSynthVoice1.h"

#include <cmath>

// ---- TDSPXVoice -------------------------------------------------------------

TDSPXVoice::TDSPXVoice() = default;

void TDSPXVoice::ResetVoice() {
  State = VoiceState::Free;
  Age = 0;
  ReleaseAge = 0;
  Note = RestNote;
  GlideFrom = static_cast<float>(RestNote);
  TargetNote = static_cast<float>(RestNote);
}

void TDSPXVoice::ReleaseNote() {
  ReleaseAge = 0;
  State = VoiceState::Releasing;
}

// ---- TDSPEnvVoice -----------------------------------------------------------

TDSPEnvVoice::TDSPEnvVoice() = default;

void TDSPEnvVoice::SetRateInfo(TSampleRateInfo& info) {
  TDSPXVoice::SetRateInfo(info);
  Envelope1.SetRateInfo(*RateInfo);
  Envelope2.SetRateInfo(*RateInfo);
}

void TDSPEnvVoice::ResetVoice() {
  TDSPXVoice::ResetVoice();
  for (TDSPADSR* e : {&Envelope1, &Envelope2}) {
    e->SetElapsed(0);
    e->SetGate(0);
  }
}

void TDSPEnvVoice::ReleaseNote() {
  TDSPXVoice::ReleaseNote();
  for (TDSPADSR* e : {&Envelope1, &Envelope2}) {
    e->SetGate(0);
    e->SetElapsed(0);
  }
}

void TDSPEnvVoice::StartNote() {
  TDSPXVoice::StartNote();
  for (TDSPADSR* e : {&Envelope1, &Envelope2}) {
    e->Ramping = false;
    e->StartGate(Velocity);
    e->SetElapsed(0);
  }
}

void TDSPEnvVoice::TakeOver(TDSPXVoice& other, bool fresh) {
  TDSPXVoice::TakeOver(other, fresh);
  auto& o = static_cast<TDSPEnvVoice&>(other);
  // Envelope 1 ramps to where the other voice is; envelope 2 to the level it
  // holds, which survives its restart fade.
  TakeOverEnvelope(Envelope1, o.Envelope1, o.Envelope1.Current, fresh);
  TakeOverEnvelope(Envelope2, o.Envelope2, o.Envelope2.Held, fresh);
}

void TDSPEnvVoice::TakeOverEnvelope(TDSPADSR& mine, const TDSPADSR& theirs, float rampTarget, bool fresh) {
  mine.Finished = false;
  mine.ForceGate(Velocity);
  const int32_t spm = RateInfo->SamplesPerMs;
  if (VoiceCount < 2) {
    // One voice: the envelope simply carries on.
    mine.Declicking = theirs.Declicking;
    mine.DeclickCount = theirs.DeclickCount;
    mine.DeclickLength = theirs.DeclickLength;
    mine.Elapsed = theirs.Elapsed;
    mine.Output = theirs.Output;
    mine.Current = theirs.Current;
    mine.Held = theirs.Held;
  } else {
    if (fresh) {
      mine.Declicking = false;
      mine.DeclickCount = 0;
      mine.DeclickLength = 0;
      mine.Output = 0;
      mine.Current = 0;
      mine.Held = 0;
    } else {
      // Taken from a releasing note: fade out what this voice was playing first.
      mine.Declicking = true;
      mine.DeclickCount = 0;
      mine.DeclickLength = TakeOverFadeMs * spm;
    }
    mine.Ramping = true;
    mine.RampCount = 0;
    mine.RampLength = TakeOverRampMs * spm;
    mine.RampTarget = rampTarget;
    mine.Elapsed = theirs.Elapsed;
  }
  mine.Counter = theirs.Counter;
}

// ---- TDSPSynthVoice ---------------------------------------------------------

TDSPSynthVoice::TDSPSynthVoice() = default;

// Components share their owner's rate record, so a rate change reaches them
// all through the voice.
void TDSPSynthVoice::SetRateInfo(TSampleRateInfo& info) {
  TDSPEnvVoice::SetRateInfo(info);
  // LFOs are stepped once per millisecond against the fixed 10000 Hz record.
  for (TDSPOscillator& lfo : Lfo) lfo.SetRateInfo(LfoRateInfo);
  Sequencer1.SetRateInfo(*RateInfo);
  Sequencer2.SetRateInfo(*RateInfo);
  for (TDSPMultiFilter* f : {&Filter1L, &Filter1R, &Filter2L, &Filter2R}) f->SetRateInfo(*RateInfo);
  ShaperL.SetRateInfo(*RateInfo);
  ShaperR.SetRateInfo(*RateInfo);
}

void TDSPSynthVoice::RestartSequencers(bool retriggerOnly) {
  for (TDSPSequencer* s : {&Sequencer1, &Sequencer2})
    if (s->GetResetOnNewNote() && (!retriggerOnly || s->GetRetrigger())) s->Restart();
}

void TDSPSynthVoice::ResetLfos() {
  for (int k = 0; k < LfoCount; ++k) {
    if (!LfoReset[k]) continue;
    Lfo[k].ResetPhase();
    LfoAge[k] = 0;
    LfoCycles[k] = 0;
  }
}

void TDSPSynthVoice::TakeOver(TDSPXVoice& other, bool fresh) {
  TDSPEnvVoice::TakeOver(other, fresh);
  if (fresh) {
    RestartSequencers(false);
    ResetLfos();
  } else {
    RestartSequencers(true);
  }
}

void TDSPSynthVoice::ContinueNote() {
  TDSPEnvVoice::ContinueNote();
  RestartSequencers(true);
}

void TDSPSynthVoice::StartNote() {
  TDSPEnvVoice::StartNote();
  RestartSequencers(false);
  ResetLfos();
}

void TDSPSynthVoice::SetTempo(double bpm) {
  TDSPEnvVoice::SetTempo(bpm);
  Sequencer1.SetTempo(bpm);
  Sequencer2.SetTempo(bpm);
}

// ---- TDSPSynthVoice1 --------------------------------------------------------

TDSPSynthVoice1::TDSPSynthVoice1() = default;

TDSPSynthVoice1::TPitchMark TDSPSynthVoice1::PitchMarkOf(float note) const {
  const TDSPBaseOscillator& o = Oscillator.Current();
  return {&o,
          note,
          o.Pitch,
          o.CarriedNote(),
          o.CurrentNote,
          o.Frequency,
          o.Increment,
          o.PitchOffset,
          RateInfo ? RateInfo->InvSampleRate : 0.0f};
}

// Fields compare by value: a NaN note never matches, so it is always handed on.
void TDSPSynthVoice1::SetOscillatorPitch(float note) {
  if (PitchMark.Owner && PitchMarkOf(note) == PitchMark) return;
  Oscillator.SetPitch(note);
  PitchMark = PitchMarkOf(note);
}

void TDSPSynthVoice1::SetRateInfo(TSampleRateInfo& info) {
  TDSPSynthVoice::SetRateInfo(info);
  PitchMark = {};
  Oscillator.SetRateInfo(*RateInfo);
  Tuning.SetRateInfo(*RateInfo);
  // The buffers may have been made anew: nothing is known of their chunks.
  Env1IsOneValue = Env2IsOneValue = GainIsOneValue = false;
  // The oscillator was rebuilt: there is no old sound left to fade.
  Fading = false;
  ReleasePending = false;
  ReleaseDelay = 0;
  Audible = false;
}

void TDSPSynthVoice1::ResetVoice() {
  TDSPSynthVoice::ResetVoice();
  Fading = false;
  ReleasePending = false;
  ReleaseDelay = 0;
  Audible = false;
}

// A note that takes a voice which can still be heard (a stolen one) fades
// the old sound out before the new note starts, and the oscillator's phase
// restarts only then: restarting it at once would cut the old waveform
// mid-cycle while it is loud.
//
// During the fade the old sound keeps everything it had (envelope levels,
// gain with its velocity, pitch, amplitude). First the voice's output falls
// along a quarter cosine over at least 0.3 of the old note's period: on a
// sine the faded wave then never changes faster from one sample to the next
// than the unfaded one did, so the steal adds no step larger than the old
// note's own, whatever the envelope curves, filters and shapers make of the
// sound. Then, with the output silent, the oscillator itself fades out over
// 2 ms, so the filters and shapers see their input end smoothly instead of
// jumping to the new note, and hardly ring into it. The envelopes' declick
// spans both, so the new note's attack begins with the phase reset: 3 ms
// after the steal for high notes, up to 12 ms for the lowest.
void TDSPSynthVoice1::StartNote() {
  TDSPSynthVoice::StartNote();
  ReleasePending = false;
  ReleaseDelay = 0;
  if (!Audible && !Fading) {
    Oscillator.ResetPhase();
    return;
  }
  const int32_t spm = RateInfo->SamplesPerMs;
  const int32_t chunk = RateInfo->ChunkSize;
  if (!Fading) {
    const int32_t shortest = MinStealFadeMs * spm;
    const int32_t longest = (MaxStealFadeMs - StealQuietMs) * spm;
    const double span = HeldFrequency > 0 ? StealFadePeriods * RateInfo->SampleRate / HeldFrequency : longest;
    int32_t length = shortest;
    if (span > length) length = span >= longest ? longest : static_cast<int32_t>(std::ceil(span));
    // Whole chunks: the fade and the phase reset happen at chunk starts.
    if (chunk > 0) length = (length + chunk - 1) / chunk * chunk;
    FadeOutLength = length;
    FadeLength = length + StealQuietMs * spm;
    FadeAt = 0;
    Fading = true;
  }
  ReleaseDelay = FadeLength - FadeAt;
  // The declick holds each envelope until the fade is over. A delayed
  // envelope 2 is not running yet and keeps its own declick.
  for (TDSPADSR* e : {&Envelope1, &Envelope2}) {
    if (e->Gate <= 0 || (e == &Envelope2 && e->DelayLength > 0)) continue;
    e->Declicking = true;
    e->DeclickCount = 0;
    e->DeclickLength = FadeLength - FadeAt;
    e->Held = e->Current;
    e->Counter = 0;
  }
}

// A note that waited for a fade is heard that much later, and so is its
// release: a short note (a drum machine's trigger) sounds as long as it
// would have on a free voice.
void TDSPSynthVoice1::ReleaseNote() {
  if (ReleaseDelay <= 0) {
    TDSPSynthVoice::ReleaseNote();
    return;
  }
  TDSPXVoice::ReleaseNote();
  ReleasePending = true;
  ReleaseIn = ReleaseDelay;
}

void TDSPSynthVoice1::TakeOver(TDSPXVoice& other, bool fresh) {
  TDSPSynthVoice::TakeOver(other, fresh);
  ReleaseDelay = 0;
  ReleasePending = false;
}

void TDSPSynthVoice1::BeginChunk(int samples) {
  if (ReleasePending) {
    if (ReleaseIn <= 0) {
      ReleasePending = false;
      for (TDSPADSR* e : {&Envelope1, &Envelope2}) {
        e->SetGate(0);
        e->SetElapsed(0);
      }
    } else {
      ReleaseIn -= samples;
    }
  }
  if (!Fading) return;
  if (FadeAt < FadeLength) {
    // The control tick has set the new note's pitch and amplitude; the old
    // sound keeps its own until it is gone.
    Oscillator.SetPitch(HeldPitch);
    Oscillator.SetFrequency(HeldFrequency);
    Oscillator.SetAmplitude(HeldAmplitude);
    return;
  }
  Fading = false;
  Oscillator.ResetPhase();
}

void TDSPSynthVoice1::FinishSources(int samples) {
  float* e1 = Envelope1.OutputBuffer;
  float* e2 = Envelope2.OutputBuffer;
  float* o = Oscillator.OutputBuffer;
  float* g = Sequencer1.OutputBuffer;
  if (!e1 || !e2 || !o || !g || samples <= 0) return;
  const size_t last = static_cast<size_t>(samples - 1);
  if (!Fading) {
    HeldEnv1 = e1[last];
    HeldEnv2 = e2[last];
    HeldGain = g[last];
    const TDSPBaseOscillator& osc = Oscillator.Current();
    HeldPitch = osc.Pitch;
    HeldFrequency = osc.Frequency;
    HeldAmplitude = osc.Amplitude;
    Audible = (HeldEnv1 != 0 || HeldEnv2 != 0) && HeldGain != 0;
    return;
  }
  Env1IsOneValue = Env2IsOneValue = GainIsOneValue = false;
  constexpr double QuarterTurn = 1.5707963267948966;
  const double out = QuarterTurn / FadeOutLength;
  const double quiet = 2 * QuarterTurn / (FadeLength - FadeOutLength);
  for (int j = 0; j < samples; ++j) {
    e1[j] = HeldEnv1;
    e2[j] = HeldEnv2;
    const int32_t k = FadeAt + j;
    if (k < FadeOutLength) {
      g[j] = static_cast<float>(HeldGain * std::cos(out * k));
    } else {
      g[j] = 0;
      o[j] *= k < FadeLength ? static_cast<float>(0.5 + 0.5 * std::cos(quiet * (k - FadeOutLength))) : 0.0f;
    }
  }
  FadeAt += samples;
}
