#include "plugin/DSPPluginX.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <typeindex>

#include "dsp/DSPMath.h"
#include "gui/SPEditor.h"
#include "platform/Platform.h"

void TChannelSum::RateChanged() {
  TDSPControl::RateChanged();
  Buffer.assign(static_cast<size_t>(std::max(0, RateInfo->DoubleChunk)), 0.0f);
}

void TChannelSum::Clear() { std::fill(Buffer.begin(), Buffer.end(), 0.0f); }

TDSPPluginX::TDSPPluginX() {
  // Noise sources draw from the process-wide generator, seeded as each instance starts.
  Random::SeedForNewInstance();
  SetParamCount(FrameworkParams::Count);
  RpnMap.assign(RpnMapSize, -1);
  CcMap.fill(-1);
  for (TChannelSum* sum : {static_cast<TChannelSum*>(&InputSum), static_cast<TChannelSum*>(&OutputSum),
                           static_cast<TChannelSum*>(&MidiInputSum), static_cast<TChannelSum*>(&MidiOutputSum)})
    sum->SetRateInfo(*RateInfo);
}

TDSPPluginX::~TDSPPluginX() {
  // The window's thread may still be showing the view; it stops first.
  editClose();
  Postbacks::CancelPostBacks(this);
  DestroyComponents();
}

void TDSPPluginX::RateChanged() {
  TDSPVSTBase::RateChanged();
  for (TChannelSum* sum : {static_cast<TChannelSum*>(&InputSum), static_cast<TChannelSum*>(&OutputSum),
                           static_cast<TChannelSum*>(&MidiInputSum), static_cast<TChannelSum*>(&MidiOutputSum)})
    sum->SetRateInfo(*RateInfo);
  // Ring lead and ramps are counted in engine blocks of the new rate.
  ResetRings();
}

void TDSPPluginX::Initialize(audioMasterCallback audioMaster) {
  TDSPVSTBase::Initialize(audioMaster);
  Effect.numInputs = 0;
  Effect.numOutputs = 2;
  RebuildRings();
  Effect.numPrograms = NumPrograms;
  programsAreChunks(true);
  canProcessReplacing(true);
  Effect.uniqueID = UniqueID;
  hasVu(false);
  hasClip(false);
  isSynth(true);
  canMono(false);
  Effect.numParams = NumParams;
  BuildAll();
  LoadFactoryBank();
  Effect.numPrograms = NumPrograms;
  SetFlag(effFlagsHasEditor, HasEditor);
  ProgramsPending = true;
  wantEvents(0);
}

void TDSPPluginX::BuildAll() {
  CreateComponents();
  DeclareParamInfos();
  CreatePrograms();
  BuildMidiMaps();
  // The editor's own steps (CreateEditorBody, LayoutPanels,
  // BuildParameterControls, BuildPageControls) wait for EnsureEditor.
  if (HasEditor) DeclareSubPresetGroups();
  Built = true;
}

namespace {

// The registry of each class that shares its records, as its first instance declared it.
std::mutex SharedParamInfosGuard;
std::map<std::type_index, std::shared_ptr<const TDSPPluginParamsInfo>>& SharedParamInfos() {
  static std::map<std::type_index, std::shared_ptr<const TDSPPluginParamsInfo>> byClass;
  return byClass;
}

}  // namespace

// Declaring the records (some 600 names, hints and captions, each a string
// made and copied) was the largest part of a further instance's start after
// the factory bank; a copy of the finished registry costs a fraction of it.
void TDSPPluginX::DeclareParamInfos() {
  if (!ParamInfosSharedByClass()) {
    CreateParamInfos();
    return;
  }
  const std::type_index type(typeid(*this));
  std::shared_ptr<const TDSPPluginParamsInfo> shared;
  {
    std::lock_guard<std::mutex> g(SharedParamInfosGuard);
    auto it = SharedParamInfos().find(type);
    if (it != SharedParamInfos().end()) shared = it->second;
  }
  if (shared && shared->size() == static_cast<size_t>(std::max(0, NumParams))) {
    ParamsInfo = *shared;
    MapParamRoles();
    return;
  }
  CreateParamInfos();
  auto made = std::make_shared<const TDSPPluginParamsInfo>(ParamsInfo);
  std::lock_guard<std::mutex> g(SharedParamInfosGuard);
  // Instances started at once on several threads each declare; the first to finish is kept.
  SharedParamInfos().emplace(type, std::move(made));
}

namespace {

// Loading the factory bank (copying and parsing some 400 KB) was most of a
// further instance's start, yet it is a pure function of the instance's state
// before the load and the bank's bytes. So the outcome is remembered: the
// state before (programs, global values, sub-preset groups) and the bytes are
// the key, the state after is the value. A fresh instance of one class always
// brings the same state, so every instance after the first copies instead of
// parsing; anything else (another class, a bank registered anew, as the tests
// do) misses and loads as before.
struct TLoadState {
  TDSPPluginPrograms Programs;
  std::vector<float> GlobalValues;
  TSubPresetGroups Groups;
  bool operator==(const TLoadState& o) const = default;
};

struct TFactoryBankLoad {
  std::type_index Class{typeid(void)};
  std::vector<uint8_t> Source;
  TLoadState Before, After;
};

std::mutex FactoryBankGuard;
std::shared_ptr<const TFactoryBankLoad> FactoryBankMemo;

}  // namespace

void TDSPPluginX::LoadFactoryBank() {
  const Resources::TResource* bank = Resources::Find("FACTORYBANKFXB");
  if (!bank) return;
  const std::type_index type(typeid(*this));
  auto capture = [this] {
    TLoadState s;
    s.Programs = Programs;
    s.GlobalValues.reserve(ParamsInfo.size());
    for (const auto& info : ParamsInfo) s.GlobalValues.push_back(info.GlobalValue);
    s.Groups = SubPresetGroups;
    return s;
  };
  std::shared_ptr<const TFactoryBankLoad> memo;
  {
    std::lock_guard<std::mutex> g(FactoryBankGuard);
    memo = FactoryBankMemo;
  }
  // Compared in place: copying the state only to compare it would cost most of what the memo saves.
  auto sameAsBefore = [this](const TLoadState& b) {
    if (b.GlobalValues.size() != ParamsInfo.size()) return false;
    for (size_t i = 0; i < ParamsInfo.size(); ++i)
      if (!(ParamsInfo[i].GlobalValue == b.GlobalValues[i])) return false;
    // Bit for bit, a whole program at a time: the programs hold some 80000 values.
    auto sameProgram = [](const TDSPPluginProgram& x, const TDSPPluginProgram& y) {
      return x.Name == y.Name && x.Values.size() == y.Values.size() &&
             (x.Values.empty() || std::memcmp(x.Values.data(), y.Values.data(), x.Values.size() * sizeof(float)) == 0);
    };
    return std::equal(Programs.begin(), Programs.end(), b.Programs.begin(), b.Programs.end(), sameProgram) &&
           SubPresetGroups == b.Groups;
  };
  if (memo && memo->Class == type && memo->Source.size() == bank->Size &&
      std::equal(memo->Source.begin(), memo->Source.end(), bank->Data) && sameAsBefore(memo->Before)) {
    Programs = memo->After.Programs;
    for (size_t i = 0; i < ParamsInfo.size(); ++i) ParamsInfo[i].GlobalValue = memo->After.GlobalValues[i];
    SubPresetGroups = memo->After.Groups;
    // As loading the bank itself ends.
    ProgramsPending = true;
    PostBankChanged();
    return;
  }
  TLoadState before = capture();
  TMemoryStream stream(bank->Data, bank->Size);
  try {
    LoadBankFromStream(stream);
  } catch (const std::exception&) {
    // A damaged factory bank must not stop the instrument: it starts from the defaults.
    return;
  }
  auto made = std::make_shared<TFactoryBankLoad>();
  made->Class = type;
  made->Source.assign(bank->Data, bank->Data + bank->Size);
  made->Before = std::move(before);
  made->After = capture();
  std::lock_guard<std::mutex> g(FactoryBankGuard);
  FactoryBankMemo = std::move(made);
}

bool TDSPPluginX::DetectSound(const float* buffer, int count) const {
  for (int i = 0; i < count; ++i)
    if (std::fabs(buffer[i]) > SilenceThreshold) return true;
  return false;
}

void TDSPPluginX::RenderBlock() {
  BlockHasSound = false;
  OutputSum.Clear();
}

void TDSPPluginX::StartRamp(TRamp& ramp, float target) {
  ramp.Start = ramp.Current;
  ramp.Target = target;
  ramp.Counter = 0;
  ramp.Length = 4 * std::max(1, RateInfo->SamplesPerMs);
  ramp.Step = 1.0f / static_cast<float>(ramp.Length);
  ramp.Active = true;
}

void TDSPPluginX::ApplyMasterGain() {
  const float volume = VolumeTarget.load(std::memory_order_relaxed);
  const float pan = PanTarget.load(std::memory_order_relaxed);
  if (volume != VolumeRamp.Target) StartRamp(VolumeRamp, volume);
  if (pan != PanRamp.Target) StartRamp(PanRamp, pan);

  float* s = OutputSum.Buffer.data();
  const int frames = static_cast<int>(OutputSum.Buffer.size() / 2);
  if (!VolumeRamp.Active && !PanRamp.Active) {
    for (int i = 0; i < frames; ++i) {
      s[2 * i] *= GainL;
      s[2 * i + 1] *= GainR;
    }
    return;
  }
  auto advance = [](TRamp& r) {
    if (!r.Active) return false;
    r.Current = r.Start + (r.Target - r.Start) * static_cast<float>(r.Counter) * r.Step;
    if (++r.Counter > r.Length) r.Active = false;
    return true;
  };
  for (int i = 0; i < frames; ++i) {
    const bool v = advance(VolumeRamp);
    const bool p = advance(PanRamp);
    if (v || p) {
      GainL = (1.0f - PanRamp.Current) * VolumeRamp.Current * 2.0f;
      GainR = PanRamp.Current * VolumeRamp.Current * 2.0f;
    }
    s[2 * i] *= GainL;
    s[2 * i + 1] *= GainR;
  }
}

void TDSPPluginX::SetEnabledFromParams() { Enabled = GetParamInt(FrameworkParams::Mute) != 1; }

void TDSPPluginX::ParameterChanged(int index) {
  TDSPVSTBase::ParameterChanged(index);
  switch (index) {
    case FrameworkParams::Volume:
      VolumeTarget = GetParamNormalized(index) * 2.0f;
      break;
    case FrameworkParams::Pan:
      PanTarget = GetParamNormalized(index);
      break;
    case FrameworkParams::Mute:
    case FrameworkParams::Solo:
      SetEnabledFromParams();
      break;
    case FrameworkParams::Bypass:
      Bypassed = GetParamInt(index) == 1;
      break;
    default:
      break;
  }
  UpdateControl(index, false);
}

void TDSPPluginX::SetCurrentProgram(int index) {
  if (Enabled && SignalSourceCount > 0) {
    TDSPVSTBase::SetCurrentProgram(index);
    return;
  }
  std::lock_guard<std::recursive_mutex> g(ProcessLock());
  CurrentProgram = static_cast<int16_t>(index);
  ApplyAllParameters();
  ProgramsPending = !FirstProcessDone();
  // The editor shows the new program's values even before the next
  // processing call applies them to the engine.
  RefreshControlsLater();
}

void TDSPPluginX::RefreshControlsLater() {
  if (!HasEditor) return;
  for (int i = 0; i < static_cast<int>(ParamsInfo.size()); ++i)
    if (ParamsInfo[static_cast<size_t>(i)].BoundControl) UpdateControl(i, false);
}

void TDSPPluginX::ApplyAllParameters() {
  if (!FirstProcessDone()) return;
  TDSPVSTBase::ApplyAllParameters();
}

void TDSPPluginX::PostProgramChanged() { Postbacks::PostBack(PostbackCodes::ProgramChanged, 0, 0, 0, this); }

void TDSPPluginX::PostBankChanged() { Postbacks::PostBack(PostbackCodes::BankChanged, 0, 0, 0, this); }

void TDSPPluginX::OnProgramChanged() { Notify(NotifyCodes::ProgramChanged); }
void TDSPPluginX::OnBankChanged() {
  Notify(NotifyCodes::BankChanged);
  for (int i = 0; i < static_cast<int>(ParamsInfo.size()); ++i) RefreshControl(i);
}

void TDSPPluginX::UpdateControl(int index, bool immediate) {
  if (!HasEditor || index < 0 || index >= static_cast<int>(ParamsInfo.size())) return;
  // Parameters without a control have nothing to refresh.
  if (!ParamsInfo[index].BoundControl) return;
  if (immediate)
    RefreshControl(index);
  else
    Postbacks::PostBack(PostbackCodes::RefreshControl, index, 0, 0, this);
}

void TDSPPluginX::HandlePostback(const TPostbackRecord& record) {
  switch (record.Code) {
    case PostbackCodes::ProgramChanged:
      OnProgramChanged();
      break;
    case PostbackCodes::BankChanged:
      OnBankChanged();
      break;
    case PostbackCodes::RefreshControl:
      RefreshControl(record.Value);
      break;
    default:
      break;
  }
}

int TDSPPluginX::Notify(int code, int /*value*/) {
  if (code == NotifyCodes::IoChanged) ioChanged();
  return 0;
}

int TDSPPluginX::FrameworkMessage(int code, const char* text, int a, int b, int c) {
  return FrameworkMessage(code, text, a, b, c, nullptr);
}

int TDSPPluginX::FrameworkMessage(int code, const char* /*text*/, int a, int b, int /*c*/, TFrameworkReply* reply) {
  switch (code) {
    case FrameworkMessages::SaveState:
      if (!reply || !reply->Stream) return 0;
      SaveStateToStream(*reply->Stream);
      return 1;
    case FrameworkMessages::LoadState:
      if (!reply || !reply->Stream) return 0;
      try {
        return LoadStateFromStream(*reply->Stream) ? 1 : 0;
      } catch (const TPluginError&) {
        return 0;
      }
    case FrameworkMessages::BankName:
      if (!reply) return 0;
      reply->Text = BankName;
      return 1;
    case FrameworkMessages::ProgramName:
      if (!reply || !ValidProgram(b)) return 0;
      reply->Text = GetProgramNameAt(b);
      return 1;
    case FrameworkMessages::BankNames:
      if (!reply) return 0;
      ListBankNames(reply->Lines);
      return 1;
    case FrameworkMessages::ProgramNames:
      if (!reply) return 0;
      ListProgramNames(reply->Lines);
      return 1;
    case FrameworkMessages::Forward1:
      return Notify(NotifyCodes::Forwarded1, a);
    case FrameworkMessages::ReapplyProgram:
      ReapplyCurrentProgram();
      return 1;
    case FrameworkMessages::AskHasEditor:
      return HasEditor ? 2 : 0;
    case FrameworkMessages::Forward2:
      return Notify(NotifyCodes::Forwarded2, a);
    case FrameworkMessages::Forward3:
      return Notify(NotifyCodes::Forwarded3, a);
    case FrameworkMessages::ParameterChanged:
      ParameterChanged(a);
      return 1;
    default:
      return 1;
  }
}

intptr_t TDSPPluginX::editGetRect(ERect** rect) {
  // Hosts size their window from this before they open the editor, so the
  // answer is the editor's real size whether or not a window exists yet.
  EditorRect = {0, 0, static_cast<int16_t>(EditorHeight), static_cast<int16_t>(EditorWidth)};
  if (rect) *rect = &EditorRect;
  return 1;
}
