#include "fx/rack/RivuvIdarGFXSynth.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <utility>

#include "dsp/DSPMath.h"
#include "dsp/filter/FilterTypes.h"
#include "dsp/osc/DSPWaveforms.h"
#include "fx/rack/RivuvIdarGFXSynthParams.h"

using namespace FxRack;

namespace {

// Choice lists of the effects and of the components they hold; process-wide.
void RegisterFxDisplayLists() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Each shows what plays for a number, also past the end of its list.
    TDSPPluginX::RegisterDisplayList(DisplayKinds::Waveform, &Waveforms::PlayedName);
    TDSPPluginX::RegisterDisplayList(FilterTypes::DisplayKind, &PlayedFilterTypeName);
    TDSPPluginX::RegisterDisplayList(DisplayKinds::ReverbMode, &TDSPReverbX::PlayedModeName);
    TDSPPluginX::RegisterDisplayList(DisplayKinds::XFilterInterpolation, &TDSPXXFilter::PlayedInterpolationName);
    TDSPPluginX::RegisterDisplayList(DisplayKinds::DistortionCurve, &TDSPXDistortion::PlayedCurveName);
  });
}

constexpr int DistClipModeParam = 68;
constexpr int DistClipTypeParam = 71;

// Exchanges each sample with the line's oldest one: a line of length L delays by L samples.
void ShiftThrough(float* x, TRivuvidarGFXSynth::TShiftLine& line, int n) {
  int pos = line.Position;
  const int length = line.Length;
  line.Samples.Uses(length);
  float* s = line.Samples.Data;
  for (int i = 0; i < n; ++i) {
    std::swap(x[i], s[pos]);
    if (++pos >= length) pos = 0;
  }
  line.Position = pos;
}

struct TFlagGuard {
  bool& Flag;
  explicit TFlagGuard(bool& f) : Flag(f) { Flag = true; }
  ~TFlagGuard() { Flag = false; }
};

}  // namespace

TRivuvidarGFXSynth::TRivuvidarGFXSynth() {
  // With a pinned seed each instance also starts the effects' shared noise
  // cursor afresh, so instances opened one after another render alike.
  if (Random::Pinned()) SetNoiseCursor(0);
  RegisterFxDisplayLists();
  EditorWidth = 774;
  EditorHeight = 400;
  FxParamIndex.fill(-1);
  PrevModDest.fill(-1);
  for (auto& lfo : FxLfo) {
    lfo = std::make_unique<TDSPOscillator>();
    lfo->SetRateInfo(LfoRateInfo);
  }
  ReverbPtr = std::make_unique<TDSPReverbX>();
  DistortionPtr = std::make_unique<TDSPXDistortion>();
  ChorusPtr = std::make_unique<TDSPXChorus>();
  XFilterPtr = std::make_unique<TDSPXXFilter>();
  DelayPtr = std::make_unique<TDSPXDelay>();
  PhaserPtr = std::make_unique<TDSPXPhaser>();
  EqPtr = std::make_unique<TDSPXEq>();
  Effects = {ReverbPtr.get(), DistortionPtr.get(), ChorusPtr.get(), XFilterPtr.get(),
             DelayPtr.get(),  PhaserPtr.get(),     EqPtr.get()};
  for (int i = 0; i < EffectCount; ++i) EffectSlots[i] = static_cast<TEffectKind>(i);
  // The base constructors ran before this layer existed, so give the rack its
  // buffers and the effects their rate now.
  RateChanged();
  for (TDSPStereoEffect* e : Effects) e->SetRateInfo(*RateInfo);
  PushTempo();
  Reserved = -1;
}

TRivuvidarGFXSynth::~TRivuvidarGFXSynth() = default;

// ---- rate and buffers --------------------------------------------------------------

void TRivuvidarGFXSynth::SetRateInfo(TSampleRateInfo& info) {
  TDSPPluginX::SetRateInfo(info);
  for (auto& lfo : FxLfo) lfo->SetRateInfo(LfoRateInfo);
  for (TDSPStereoEffect* e : Effects)
    if (e) e->SetRateInfo(*RateInfo);
  PushTempo();
}

void TRivuvidarGFXSynth::RateChanged() {
  TDSPPluginX::RateChanged();
  // Reached from the base constructors too, before this layer's members exist.
  if (!Effects[0]) return;
  ReleaseResources();
  const int spm = std::max(0, RateInfo->SamplesPerMs);
  const size_t padded = static_cast<size_t>(std::max(RateInfo->PaddedBlock, RateInfo->BlockSize + 16));
  MixStore.assign(4 * padded, 0.0f);
  MixL = MixStore.data();
  MixR = MixL + padded;
  VoiceScratchL = MixR + padded;
  VoiceScratchR = VoiceScratchL + padded;
  // Zeroed pages: a shift that is never used costs no memory and no fill.
  const int capacity = spm * ShiftCapacityMs + ShiftSlack;
  const bool room = ShiftStore.Allocate(4 * static_cast<size_t>(capacity));
  float* p = ShiftStore.Data();
  for (TShiftLine* line : {&PreLeft, &PreRight, &PostLeft, &PostRight}) {
    line->Samples.Attach(room ? p : nullptr, capacity);
    if (room) p += capacity;
  }
  // Lengths follow the stored shifts at the new rate, so they stay inside the new lines.
  ShiftLengths(PreShiftMs, PreLeft, PreRight);
  ShiftLengths(PostShiftMs, PostLeft, PostRight);
}

void TRivuvidarGFXSynth::ReleaseResources() {
  std::vector<float>().swap(MixStore);
  ShiftStore.Free();
  for (TShiftLine* line : {&PreLeft, &PreRight, &PostLeft, &PostRight}) line->Samples.Attach(nullptr, 0);
  ClearResources();
}

void TRivuvidarGFXSynth::ClearResources() {
  TDSPPluginX::ClearResources();
  MixL = MixR = VoiceScratchL = VoiceScratchR = nullptr;
}

// Resuming runs off the audio thread, with processing held off: the place to
// let an effect that is off (or the whole rack) give back what its lines took
// while it was on. It starts from silence when it is switched on again.
void TRivuvidarGFXSynth::resume() {
  TDSPPluginX::resume();
  for (TDSPStereoEffect* e : Effects)
    if (e && (!e->Enabled || !FxEnabled)) e->ReturnLinePages();
}

void TRivuvidarGFXSynth::TempoChanged() {
  TDSPPluginX::TempoChanged();
  PushTempo();
}

void TRivuvidarGFXSynth::PushTempo() {
  for (TDSPStereoEffect* e : Effects)
    if (e) e->SetTempo(HostTimeInfo.Tempo);
}

// ---- rack order and shifts ------------------------------------------------------------

void TRivuvidarGFXSynth::MoveEffect(TEffectKind effect, int position) {
  if (position < 0 || position >= EffectCount || Moving) return;
  TFlagGuard guard(Moving);
  int from = -1;
  for (int i = 0; i < EffectCount; ++i)
    if (EffectSlots[i] == effect) from = i;
  if (from < 0 || from == position) return;
  const TEffectKind other = EffectSlots[position];
  // The displaced effect takes the old slot; its own handler is held off by the flag.
  SetParamValue(FxHostIndex(PositionParam(other)), static_cast<float>(from));
  EffectSlots[from] = other;
  EffectSlots[position] = effect;
}

void TRivuvidarGFXSynth::ApplyPosition(int fx) {
  if (BulkApply) return;  // a program's order is set as a whole once all its values are in
  MoveEffect(Param(fx).Effect, RoundToInt(RawValue(fx)));
}

void TRivuvidarGFXSynth::ApplyAllParameters() {
  if (!FxDeclared || !FirstProcessDone()) {
    TDSPPluginX::ApplyAllParameters();
    return;
  }
  std::lock_guard<std::recursive_mutex> g(ProcessLock());
  {
    TFlagGuard bulk(BulkApply);
    TDSPPluginX::ApplyAllParameters();
  }
  // A program's order follows from its stored positions alone, whatever order
  // the rack had before, and applying it rewrites none of them: a loaded state
  // then sounds the same in every instance and saves back byte for byte.
  // Positions that form a permutation are the order itself. Anything else
  // (repeats, the ignored values 7...12) runs the swap rule of an edit, in
  // parameter order, from the creation order, on the slots only.
  std::array<TEffectKind, EffectCount> slots{};
  for (int i = 0; i < EffectCount; ++i) slots[i] = static_cast<TEffectKind>(i);
  for (int fx = PositionParam(Reverb); fx <= PositionParam(Eq); ++fx) {
    const TEffectKind effect = Param(fx).Effect;
    const int position = RoundToInt(RawValue(fx));
    if (position < 0 || position >= EffectCount) continue;
    const auto from = static_cast<int>(std::find(slots.begin(), slots.end(), effect) - slots.begin());
    if (from >= EffectCount) continue;
    std::swap(slots[from], slots[position]);
  }
  EffectSlots = slots;
}

void TRivuvidarGFXSynth::ShiftLengths(float ms, TShiftLine& left, TShiftLine& right) const {
  const int capacity = left.Samples.Capacity - ShiftSlack;
  if (capacity < 2 || right.Samples.Capacity != left.Samples.Capacity) {
    left.Length = right.Length = 0;
    left.Position = right.Position = 0;
    return;
  }
  if (!(std::fabs(ms) >= 0.05f)) {  // also a value that is not a number
    left.Length = right.Length = 1;
    left.Position = right.Position = 0;
    return;
  }
  TShiftLine& delayed = ms >= 0 ? right : left;
  TShiftLine& other = ms >= 0 ? left : right;
  other.Length = 1;
  other.Position = 0;
  int n = RoundToInt(std::fabs(ms) * static_cast<float>(RateInfo->SamplesPerMs));
  ClampInt(n, 1, capacity - 1);
  delayed.Length = n;
  if (delayed.Position >= n) delayed.Position = 0;
}

void TRivuvidarGFXSynth::UpdateShifts() {
  PreShiftMs = RawValue(PreShiftParam) * 0.1f;
  PostShiftMs = RawValue(PostShiftParam) * 0.1f;
  ShiftLengths(PreShiftMs, PreLeft, PreRight);
  ShiftLengths(PostShiftMs, PostLeft, PostRight);
}

// ---- processing ------------------------------------------------------------------------------

void TRivuvidarGFXSynth::ClearMixBuffers() { std::fill(MixStore.begin(), MixStore.end(), 0.0f); }

void TRivuvidarGFXSynth::RenderBlock() {
  TDSPPluginX::RenderBlock();
  ClearMixBuffers();
}

void TRivuvidarGFXSynth::RunChunk(float* left, float* right, int count) {
  if (PreLeft.Length > 1 || PreRight.Length > 1) {
    ShiftThrough(left, PreLeft, count);
    ShiftThrough(right, PreRight, count);
  }
  for (TEffectKind kind : EffectSlots) {
    TDSPStereoEffect& e = *Effects[kind];
    if (e.Enabled) e.ProcessStereoChunk(left, right);
  }
  if (PostLeft.Length > 1 || PostRight.Length > 1) {
    ShiftThrough(left, PostLeft, count);
    ShiftThrough(right, PostRight, count);
  }
}

void TRivuvidarGFXSynth::ProcessEffects() {
  if (!MixL) {
    BlockHasSound = false;
    return;
  }
  const int block = RateInfo->BlockSize;
  const int chunk = RateInfo->ChunkSize;
  if (FxEnabled) {
    if (BlockHasSound) SilentBlocks = 0;
    if (SilentBlocks < SilentBlockLimit && chunk > 0) {
      if (Reserved == -1) {
        TickFxModulation();
        Reserved = 0;
      }
      for (int a = 0; a < block; a += chunk) {
        if (Reserved >= RateInfo->SamplesPerMs) {
          TickFxModulation();
          Reserved = 0;
        }
        Reserved += chunk;
        RunChunk(MixL + a, MixR + a, std::min(chunk, block - a));
      }
    }
  }
  CopyToOutputSum();
}

void TRivuvidarGFXSynth::CopyToOutputSum() {
  BlockHasSound = false;
  float* out = OutputSum.Buffer.data();
  const int frames = std::min(RateInfo->BlockSize, static_cast<int>(OutputSum.Buffer.size() / 2));
  bool sound = false;
  for (int i = 0; i < frames; ++i) {
    out[2 * i] = MixL[i];
    out[2 * i + 1] = MixR[i];
    sound = sound || std::fabs(MixL[i]) > SoundThreshold || std::fabs(MixR[i]) > SoundThreshold;
  }
  BlockHasSound = sound;
  if (sound) SilentBlocks = 0;
  if (SilentBlocks < SilentBlockLimit) ++SilentBlocks;
}

// ---- parameters ---------------------------------------------------------------------------------

int TRivuvidarGFXSynth::FxIndexOf(int hostIndex) const {
  if (hostIndex < 0 || hostIndex >= static_cast<int>(FxIndexOfParam.size())) return -1;
  return FxIndexOfParam[hostIndex];
}

float TRivuvidarGFXSynth::RawValue(int fx) const { return GetParamValue(FxHostIndex(fx)); }

bool TRivuvidarGFXSynth::LinkedChannels(TEffectKind kind) const {
  return kind >= 0 && kind < EffectCount && ChannelMode[kind] == 1;
}

void TRivuvidarGFXSynth::PlaceFxParameters(int first) {
  for (int k = 0; k < ParamCount; ++k) {
    const int host = first + k;
    FxParamIndex[k] = static_cast<int16_t>(first >= 0 && host < NumParams ? host : -1);
  }
  FxDeclared = true;
  BuildModDestinations();
}

void TRivuvidarGFXSynth::ParameterChanged(int hostIndex) {
  TDSPPluginX::ParameterChanged(hostIndex);
  if (!FxDeclared) return;
  const int fx = FxIndexOf(hostIndex);
  if (fx < 0) return;
  // Some setters rebuild delay lines or clear filter state, so they must not
  // overlap the rendering of the same effect.
  std::lock_guard<std::recursive_mutex> g(ProcessLock());
  ApplyFxParameter(fx);
}

void TRivuvidarGFXSynth::ApplyFxParameter(int fx) {
  if (fx < 0 || fx >= ParamCount || FxHostIndex(fx) < 0) return;
  const TParamRow& row = Param(fx);
  switch (row.Role) {
    case TRole::Value: {
      const bool linked = LinkedChannels(row.Effect);
      // A linked right channel takes switches, ints and types from its left partner.
      const int source = linked && row.Left >= 0 && !row.Modulated ? row.Left : fx;
      const float value = Convert(row, RawValue(source));
      if (row.Modulated) {
        ModBase[fx] = value;
        SetModulated(fx, 0.0f);
      } else {
        row.Set(*this, value);
        if (linked && row.Partner >= 0) ApplyFxParameter(row.Partner);
      }
      break;
    }
    case TRole::RackOn:
      FxEnabled = RoundToInt(RawValue(fx)) == 1;
      break;
    case TRole::Shift:
      UpdateShifts();
      break;
    case TRole::Position:
      ApplyPosition(fx);
      break;
    case TRole::ChannelMode: {
      int mode = RoundToInt(RawValue(fx));
      ClampInt(mode, 0, 255);
      ChannelMode[row.Effect] = static_cast<uint8_t>(mode);
      const TRange r = ChannelModeRange(row.Effect);
      ReapplyFxRange(r.First, r.Last);
      break;
    }
    case TRole::ModSource:
    case TRole::ModDest:
      ApplyModSlot(fx);
      break;
    case TRole::Stored:
      break;
  }
}

void TRivuvidarGFXSynth::CreateParamInfos() {
  TDSPPluginX::CreateParamInfos();
  if (!FxDeclared) return;
  const int size = static_cast<int>(ParamsInfo.size());
  for (int k = 0; k < ParamCount; ++k) {
    const int host = FxParamIndex[k];
    if (host < 0 || host >= size) continue;
    const TParamRow& r = Param(k);
    TDSPPluginParamInfo& rec = ParamsInfo[host];
    if (r.FloatLimits)
      RegisterParamFloat(r.Kind, rec, r.Name, r.Hint, 0, r.Step, static_cast<float>(r.Max), static_cast<float>(r.Min),
                         r.Max, r.Min, static_cast<float>(r.Default), r.UserFlag);
    else if (r.Step != 1.0f)
      RegisterParamStep(r.Kind, rec, r.Name, r.Hint, r.Max, r.Min, r.Default, r.UserFlag, r.Step);
    else
      RegisterParam(r.Kind, rec, r.Name, r.Hint, r.Max, r.Min, r.Default, r.UserFlag);
  }
  for (const TPlacement& p : Placements()) {
    const int host = FxHostIndex(p.Fx);
    if (host < 0 || host >= size) continue;
    PlaceParamControl(ParamsInfo[host], p.Kind, p.Panel, p.Options, p.Caption, p.Style, p.Top, p.Left);
  }
}

void TRivuvidarGFXSynth::GetParamDisplay(int mode, int index, std::string& text, float value) {
  if (!FxDeclared) {
    TDSPPluginX::GetParamDisplay(mode, index, text, value);
    return;
  }
  int p = -1;
  float e = 0;
  if (!ResolveMidiTarget(p, e, value, index, mode)) {
    text = "---";
    return;
  }
  const int fx = FxIndexOf(p);
  const int n = RoundToInt(e);
  if (fx >= 0) {
    const TParamRow& row = Param(fx);
    if (row.Kind == DisplayKinds::FxModSource) {
      // A source past the LFOs adds nothing, as "---".
      text = n >= 1 && n <= LfoCount ? "FXLFO" + std::to_string(n) : "---";
      return;
    }
    if (row.Kind == DisplayKinds::FxModDestination) {
      // A destination past the list routes nothing, as the first ("---").
      text = n > 0 && n < static_cast<int>(ModDestinations.size()) ? ModDestinations[n].Name : ModDestinations[0].Name;
      return;
    }
    if (row.Role == TRole::Position) {
      text = n >= 0 && n < EffectCount ? std::to_string(n) : "";
      return;
    }
    if (row.Role == TRole::ChannelMode) {
      // Only 1 links the channels; every other number runs them apart.
      text = n == 1 ? "Left" : "LeftRight";
      return;
    }
    if (fx == DistClipModeParam) {
      // Numbers other than 1 and 2 do not clip.
      text = n == 1 ? "Pre" : n == 2 ? "Post" : "No Clip";
      return;
    }
    if (fx == DistClipTypeParam) {
      // Every clip type clips alike.
      text = "Linear";
      return;
    }
  }
  const TDSPPluginParamInfo& r = ParamsInfo[p];
  FormatParamValue(r.DisplayKind, text, r.MaxValue, r.MinValue, e);
}
