#include "synth/RivuvidarSynthBase1.h"

#include <algorithm>
#include <mutex>

namespace {
// The voice scan of a note-on, in index order.
struct TVoicePick {
  int Pick = 0;
  int ReleasingPick = -1;
  bool NoneHeld = true;
};

TVoicePick ScanVoices(const std::vector<std::unique_ptr<TDSPXVoice>>& voices) {
  TVoicePick r;
  bool freeSeen = false;
  int32_t oldestAge = 0;
  for (size_t i = 0; i < voices.size(); ++i) {
    const TDSPXVoice& v = *voices[i];
    if (v.State == VoiceState::Free) {
      freeSeen = true;
      r.Pick = -1;
      continue;
    }
    // Ties go to the later voice; a releasing pick survives an older held voice after it.
    if (!freeSeen && v.Age >= oldestAge) {
      oldestAge = v.Age;
      r.Pick = static_cast<int>(i);
      if (v.State == VoiceState::Releasing) r.ReleasingPick = static_cast<int>(i);
    }
    if (v.State == VoiceState::Playing) r.NoneHeld = false;
  }
  return r;
}
}  // namespace

TRivuvIdarSynthBase::TRivuvIdarSynthBase() = default;

TRivuvIdarSynthBase::~TRivuvIdarSynthBase() {
  std::lock_guard<std::recursive_mutex> g(ProcessLock());
  FreeVoices();
}

void TRivuvIdarSynthBase::AllNotesOff() {
  for (auto& v : Voices) v->ResetVoice();
  if (LastVoice) LastVoice->TargetNote = TDSPXVoice::NoPreviousNote;
  // Every voice is free now, so the count of sounding notes is exactly zero.
  ActiveNotes = 0;
  Sustained.fill(false);
}

void TRivuvIdarSynthBase::SustainPedal(bool down) {
  SustainDown = down;
  if (down) return;
  for (size_t i = 0; i < Voices.size(); ++i) {
    if (Sustained[i] && Voices[i]->State == VoiceState::Playing) Voices[i]->ReleaseNote();
    Sustained[i] = false;
  }
}

void TRivuvIdarSynthBase::AllSoundOff() {
  AllNotesOff();
  for (int k = 0; k < FxRack::EffectCount; ++k) EffectOf(static_cast<FxRack::TEffectKind>(k)).ClearState();
}

void TRivuvIdarSynthBase::ReleaseAllNotes() {
  for (auto& v : Voices)
    if (v->State == VoiceState::Playing) v->ReleaseNote();
  Sustained.fill(false);
}

void TRivuvIdarSynthBase::RequestVoiceCount(int count) {
  std::lock_guard<std::recursive_mutex> g(ProcessLock());
  PendingVoiceCount = std::clamp(count, 1, MaxVoices);
  VoiceCountPending = true;
}

void TRivuvIdarSynthBase::ApplyVoiceCount() {
  if (!VoiceCountPending) return;
  VoiceCountPending = false;
  if (PendingVoiceCount == VoiceTotal) return;
  {
    // The guard releases the lock when a rebuild throws.
    std::lock_guard<std::recursive_mutex> g(ProcessLock());
    FreeVoices();
    VoiceTotal = PendingVoiceCount;
    CreateVoices();
    SetVoicesRateInfo();
    SetVoicesTempo();
  }
  // New voices take the current sound settings.
  ApplyAllParameters();
}

void TRivuvIdarSynthBase::CreateVoices() {
  Voices.clear();
  Voices.reserve(static_cast<size_t>(std::max(0, VoiceTotal)));
  for (int i = 0; i < VoiceTotal; ++i) {
    std::unique_ptr<TDSPXVoice> v = CreateVoice(i);
    // A layer without voices of its own builds none.
    if (!v) break;
    v->VoiceIndex = static_cast<int16_t>(i);
    v->VoiceCount = VoiceTotal;
    v->Owner = this;
    v->ControlCounter = -1;
    // A voice leaves its constructor as if it were playing; it waits free.
    v->ResetVoice();
    Voices.push_back(std::move(v));
  }
  VoiceTotal = static_cast<int32_t>(Voices.size());
  ActiveNotes = 0;
  Sustained.fill(false);
  LastVoice = Voices.empty() ? nullptr : Voices[0].get();
  if (LastVoice) LastVoice->TargetNote = TDSPXVoice::NoPreviousNote;
}

void TRivuvIdarSynthBase::FreeVoices() {
  LastVoice = nullptr;
  Voices.clear();
  VoiceTotal = -1;
}

void TRivuvIdarSynthBase::SetVoicesRateInfo() {
  for (auto& v : Voices) v->SetRateInfo(*RateInfo);
}

void TRivuvIdarSynthBase::SetVoicesTempo() {
  for (auto& v : Voices) v->SetTempo(HostTimeInfo.Tempo);
}

void TRivuvIdarSynthBase::VoiceStarted(int index) { Voice(index)->NoteStarted(); }

void TRivuvIdarSynthBase::StartVoice(int index) {
  std::lock_guard<std::recursive_mutex> g(ProcessLock());
  Voice(index)->StartNote();
}

void TRivuvIdarSynthBase::NoteOn(const TMidiMessage& message) {
  // The voices are first built at the start of a render pass, which comes after
  // the events of that block: a note in the very first block would find none.
  if (VoiceTotal < 1) ApplyVoiceCount();
  if (VoiceTotal < 1) return;
  std::lock_guard<std::recursive_mutex> g(ProcessLock());
  const int note = static_cast<int16_t>(message.Number);
  const int velocity = static_cast<int16_t>(message.Value);
  // A note struck again while the pedal holds it starts anew: the held voice fades.
  for (size_t i = 0; i < Voices.size(); ++i)
    if (Sustained[i] && Voices[i]->State == VoiceState::Playing && Voices[i]->Note == note) {
      Voices[i]->ReleaseNote();
      Sustained[i] = false;
    }

  const TVoicePick scan = ScanVoices(Voices);
  bool fresh = true;
  bool stoleHeld = false;
  if (scan.Pick >= 0) {
    if (scan.ReleasingPick >= 0) {
      Voice(scan.ReleasingPick)->State = VoiceState::Free;
      fresh = false;
    } else {
      Voice(scan.Pick)->State = VoiceState::Free;
      stoleHeld = true;
    }
  }

  auto firstIn = [this](VoiceState s) -> int {
    for (int i = 0; i < VoiceTotal; ++i)
      if (Voice(i)->State == s) return i;
    return -1;
  };
  const int index = firstIn(VoiceState::Free);
  if (index < 0) return;
  TDSPXVoice& v = *Voice(index);
  Sustained[static_cast<size_t>(index)] = false;
  v.Velocity = static_cast<float>(velocity) * TDSPXVoice::VelocityScale;
  if (!LegatoMode || scan.NoneHeld) {
    StartVoice(index);
  } else if (stoleHeld) {
    v.ContinueNote();
  } else {
    TDSPXVoice* other = nullptr;
    if (VoiceTotal == 1) {
      other = LastVoice;
    } else {
      const int held = firstIn(VoiceState::Playing);
      if (held >= 0) other = Voice(held);
    }
    if (other)
      v.TakeOver(*other, fresh);
    else
      StartVoice(index);
  }

  v.State = VoiceState::Playing;
  v.GlideFrom = LastVoice->TargetNote;
  v.Note = note;
  if (LastVoice->TargetNote == TDSPXVoice::NoPreviousNote) {
    // Nothing sounded before: start on the note itself.
    v.GlideFrom = static_cast<float>(note);
    LastVoice->TargetNote = static_cast<float>(note);
  }
  v.Age = 0;
  v.ControlCounter = -1;
  VoiceStarted(index);
  LastVoice = &v;
  ++ActiveNotes;
}

void TRivuvIdarSynthBase::NoteOff(const TMidiMessage& message) {
  const int note = static_cast<int16_t>(message.Number);
  for (size_t i = 0; i < Voices.size(); ++i) {
    TDSPXVoice& v = *Voices[i];
    if (v.State != VoiceState::Playing || v.Note != note || Sustained[i]) continue;
    if (SustainDown)
      Sustained[i] = true;
    else
      v.ReleaseNote();
    return;
  }
}

void TRivuvIdarSynthBase::RateChanged() {
  TRivuvidarGFXSynth::RateChanged();
  std::lock_guard<std::recursive_mutex> g(ProcessLock());
  SetVoicesRateInfo();
  SetVoicesTempo();
}

void TRivuvIdarSynthBase::TempoChanged() {
  TRivuvidarGFXSynth::TempoChanged();
  SetVoicesTempo();
}

void TRivuvIdarSynthBase::RenderBlock() {
  ApplyVoiceCount();
  // The framework's part: no sound yet, output sum cleared. The rack's own
  // pass is replaced by this one, which calls ProcessEffects itself.
  TDSPPluginX::RenderBlock();
  const int block = RateInfo->BlockSize;
  const int chunk = RateInfo->ChunkSize;
  if (!MixL || !MixR || chunk <= 0) return;
  std::fill(MixL, MixL + block, 0.0f);
  std::fill(MixR, MixR + block, 0.0f);

  if (ActiveNotes >= 1) RenderVoices();
  ProcessEffects();
}

void TRivuvIdarSynthBase::RenderVoices() {
  const int block = RateInfo->BlockSize;
  const int chunk = RateInfo->ChunkSize;
  const int spm = RateInfo->SamplesPerMs;
  for (auto& slot : Voices) {
    TDSPXVoice& v = *slot;
    if (v.State == VoiceState::Free) continue;
    BlockHasSound = true;
    if (v.ControlCounter == -1) ControlTick(v);
    for (int p = 0; p + chunk <= block; p += chunk) {
      if (v.ControlCounter >= spm) ControlTick(v);
      v.ControlCounter += chunk;
      RenderVoiceChunk(v, p);
    }
    if (v.SoundFinished()) {
      v.State = VoiceState::Free;
      --ActiveNotes;
    }
  }
}
