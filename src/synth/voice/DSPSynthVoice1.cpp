#include "synth/voice/DSPSynthVoice1.h"

#include <algorithm>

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

void TDSPSynthVoice1::SetRateInfo(TSampleRateInfo& info) {
  TDSPSynthVoice::SetRateInfo(info);
  Oscillator.SetRateInfo(*RateInfo);
  Tuning.SetRateInfo(*RateInfo);
}

// A voice that was still sounding (a stolen one) fades its old sound over
// the envelopes' declick before the new note's attack. Restarting the
// oscillator's phase at once would cut the old waveform mid-cycle while it
// is still loud, a click five times the largest step before it; the reset
// waits until the fade has brought the level to zero, so the new note starts
// exactly as it would on a silent voice. A silent voice resets at once.
void TDSPSynthVoice1::StartNote() {
  TDSPSynthVoice::StartNote();
  int32_t fade = 0;
  for (const TDSPADSR* e : {&Envelope1, &Envelope2})
    if (e->Declicking && e->Held != 0) fade = std::max(fade, e->DeclickLength);
  PhaseResetPending = fade > 0;
  PhaseResetIn = fade;
  if (!PhaseResetPending) Oscillator.ResetPhase();
}

void TDSPSynthVoice1::BeginChunk(int samples) {
  if (!PhaseResetPending) return;
  if (PhaseResetIn <= 0) {
    Oscillator.ResetPhase();
    PhaseResetPending = false;
    return;
  }
  PhaseResetIn -= samples;
}
