// The effects-rack layer of the plug-in chain: seven stereo effects run in a
// user-chosen order over the summed voices, a channel shift before and after
// the chain, six FX LFOs routed through a 16-slot modulation matrix, and the
// 290 FX parameters that drive all of it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dsp/osc/DSPOscillator.h"
#include "fx/effects/DSPReverbX.h"
#include "fx/effects/DSPXChorus.h"
#include "fx/effects/DSPXDelay.h"
#include "fx/effects/DSPXDistortion.h"
#include "fx/effects/DSPXEq.h"
#include "fx/effects/DSPXPhaser.h"
#include "fx/effects/DSPXXFilter.h"
#include "plugin/DSPPluginX.h"

namespace FxRack {

constexpr int ParamCount = 290;
constexpr int LfoCount = 6;
constexpr int SlotCount = 16;
constexpr int FirstSlotParam = 242;
constexpr int ModOnParam = 223;
constexpr int PreShiftParam = 1;
constexpr int PostShiftParam = 2;
constexpr int DestinationCount = 134;
// Sources above the six LFOs are accepted and contribute nothing.
constexpr int SourceMax = 12;
// Blocks of silence after which the whole chain is skipped (half a second).
constexpr uint32_t SilentBlockLimit = 500;
constexpr int ShiftCapacityMs = 255;
constexpr int ShiftSlack = 100 / static_cast<int>(sizeof(float));
constexpr float SoundThreshold = 0.00001f;

// Creation order; also the order of the fixed references and of the channel modes.
enum TEffectKind : int8_t { Reverb, Distortion, Chorus, XFilter, Delay, Phaser, Eq, EffectCount, NoEffect = -1 };

// The rack's amplitude law: raw / 1000 on a 60 dB taper, sign kept.
float GainTaper(float x);

}  // namespace FxRack

class TSPThemeGUIPanel;
// Places a panel at body pixels and keeps its position relative to its parent.
void PlacePanel(TSPThemeGUIPanel& panel, int left, int top, int width, int height);

class TRivuvidarGFXSynth : public TDSPPluginX {
 public:
  using TModSetter = void (TRivuvidarGFXSynth::*)(int fx, float modulation);
  struct TModDestination {
    std::string Name;
    int16_t FxIndex;
    TModSetter Setter;
  };
  struct TShiftLine {
    TDelayLine Samples;
    int Length = 0;
    int Position = 0;
  };

  TRivuvidarGFXSynth();
  ~TRivuvidarGFXSynth() override;

  // Plug-in chain overrides.
  void SetRateInfo(TSampleRateInfo& info) override;
  void RateChanged() override;
  void ReleaseResources() override;
  void ClearResources() override;
  // Gives the pages of effects that are off back to the system.
  void resume() override;
  void TempoChanged() override;
  void ParameterChanged(int hostIndex) override;
  void GetParamDisplay(int mode, int index, std::string& text, float value) override;
  void CreateParamInfos() override;
  void CreateEditorBody() override;
  void LayoutPanels() override;
  void BuildPageControls() override;
  void DeclareSubPresetGroups() override;
  void ApplyAllParameters() override;
  void RenderBlock() override;

  // Turns MixL/MixR into the framework's output sum; called once per engine
  // block by the block renderer after it summed the voices.
  virtual void ProcessEffects();

  void MoveEffect(FxRack::TEffectKind effect, int position);
  void UpdateShifts();
  void PushTempo();
  void TickFxModulation();
  void BuildModDestinations();
  void AddModDestination(int fx, const std::string& name, TModSetter setter);
  void ReapplyFxRange(int first, int last);
  // FX parameter k at host parameter first + k, as the instrument lays them out.
  void PlaceFxParameters(int first);

  // Applies FX parameter k from its stored value (the handler of step 3 on).
  void ApplyFxParameter(int fx);
  // Passes base * (1 + modulation) to the target of FX parameter fx, and to
  // its right partner when the channels are linked.
  void SetModulated(int fx, float modulation);

  TDSPReverbX& ReverbFx() { return *ReverbPtr; }
  TDSPXDistortion& DistortionFx() { return *DistortionPtr; }
  TDSPXChorus& ChorusFx() { return *ChorusPtr; }
  TDSPXXFilter& XFilterFx() { return *XFilterPtr; }
  TDSPXDelay& DelayFx() { return *DelayPtr; }
  TDSPXPhaser& PhaserFx() { return *PhaserPtr; }
  TDSPXEq& EqFx() { return *EqPtr; }
  TDSPStereoEffect& EffectOf(FxRack::TEffectKind kind) { return *Effects[kind]; }
  TDSPOscillator& FxLfoAt(int n) { return *FxLfo[n]; }
  // The effect running at rack position 0...6.
  FxRack::TEffectKind SlotKind(int position) const { return EffectSlots[position]; }
  bool LinkedChannels(FxRack::TEffectKind kind) const;
  int FxHostIndex(int fx) const { return fx >= 0 && fx < FxRack::ParamCount ? FxParamIndex[fx] : -1; }
  int FxIndexOf(int hostIndex) const;

  float* MixL = nullptr;
  float* MixR = nullptr;
  // Left and right scratch blocks of the voice chain.
  float* VoiceScratchL = nullptr;
  float* VoiceScratchR = nullptr;

  std::array<int16_t, FxRack::ParamCount> FxParamIndex;
  std::vector<int16_t> FxIndexOfParam;
  bool FxDeclared = false;
  bool FxEnabled = true;
  std::array<uint8_t, FxRack::EffectCount> ChannelMode{};
  std::array<float, FxRack::ParamCount> ModBase{};
  std::array<float, FxRack::ParamCount> ModSum{};
  std::vector<TModDestination> ModDestinations;
  std::vector<uint8_t> ModTouched;
  std::array<int16_t, FxRack::ParamCount> PrevModDest;
  bool ModWasOn = false;
  TShiftLine PreLeft, PreRight, PostLeft, PostRight;
  uint32_t SilentBlocks = 0;

 protected:
  void ApplyPosition(int fx);
  void ApplyModSlot(int fx);
  float RawValue(int fx) const;
  void ClearMixBuffers();
  void CopyToOutputSum();
  void RunChunk(float* left, float* right, int count);
  void ShiftLengths(float ms, TShiftLine& left, TShiftLine& right) const;
  void RestoreDestination(int fx);

 private:
  std::unique_ptr<TDSPReverbX> ReverbPtr;
  std::unique_ptr<TDSPXDistortion> DistortionPtr;
  std::unique_ptr<TDSPXChorus> ChorusPtr;
  std::unique_ptr<TDSPXXFilter> XFilterPtr;
  std::unique_ptr<TDSPXDelay> DelayPtr;
  std::unique_ptr<TDSPXPhaser> PhaserPtr;
  std::unique_ptr<TDSPXEq> EqPtr;
  std::array<TDSPStereoEffect*, FxRack::EffectCount> Effects{};
  std::array<FxRack::TEffectKind, FxRack::EffectCount> EffectSlots{};
  std::array<std::unique_ptr<TDSPOscillator>, FxRack::LfoCount> FxLfo;
  std::vector<float> MixStore;
  TLineBlock ShiftStore;
  float PreShiftMs = 0;
  float PostShiftMs = 0;
  bool Moving = false;
  bool BulkApply = false;
};
