// The voice architecture: what a voice does with its components. The chunk
// chain (oscillator, envelopes, pan, shapers, two filters, amplitude), the
// control tick that recomputes pitch, amplitude, pan, filters, LFOs and the
// 22-slot modulation matrix once per millisecond, and the control values the
// parameter handlers write and every voice reads.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "dsp/DSPCurves.h"
#include "synth/InstrRivuvIdarXSPSynthParams.h"
#include "synth/RivuvIdarArpSynth.h"

namespace VoiceModulation {

constexpr int SlotCount = 22;
constexpr int LfoCount = TDSPSynthVoice::LfoCount;

// Modulation sources by list number; 0 is "---".
enum TSource : int {
  None = 0,
  Lfo1 = 1,  // 1 ... 3
  Seq1Level = 4,
  Seq1Gate,
  Seq1Pitch,
  Seq1Env,
  Seq2Level = 8,
  Seq2Gate,
  Seq2Pitch,
  Seq2Env,
  Env1 = 12,
  Env2 = 13,
  Pitch = 14,
  Rnd = 15,
  SourceCount = 16,
};

// Display names of the sources, list order; null outside the list.
const char* SourceName(int source);

// Parameter indices whose modulation sums the engine reads. The defaults are
// this instrument's registry layout.
struct TFilterKeys {
  int16_t Cutoff, Resonance, Bandwidth, Env[2], Lfo[LfoCount];
};
struct TKeys {
  int16_t OscAmount = 25;
  int16_t OscPan = 26;
  int16_t OscPitch = 28;
  int16_t Tune = 11;
  int16_t OscScale = 92;
  // [filter][side]: filter 1 and 2, left and right.
  TFilterKeys Filter[2][2] = {{{33, 34, 35, {36, 37}, {38, 39, 40}}, {110, 111, 112, {113, 114}, {115, 116, 117}}},
                              {{43, 44, 45, {46, 47}, {48, 49, 50}}, {120, 121, 122, {123, 124}, {125, 126, 127}}}};
  int16_t ShapeAmountL = 64;
  int16_t ShapeAmountR = 129;
  int16_t LfoFrequency[LfoCount] = {51, 55, 59};
  int16_t LfoAmp[LfoCount] = {53, 57, 61};
  // [sequencer]: level, gate and pitch.
  int16_t SeqLevel[2] = {206, 275};
  int16_t SeqGate[2] = {205, 274};
  int16_t SeqPitch[2] = {208, 277};
};

// One slot of the matrix: source number, destination list position and the
// tapered amount (GainTaper of the raw amount / 1000).
struct TSlot {
  int Source = None;
  int Destination = 0;
  float Amount = 1.0f;
};

// A slot that does something: its source is in the list and its destination
// names a parameter the sums have room for.
struct TLiveSlot {
  int Source = None;
  int16_t Target = 0;
  float Amount = 0;
};

}  // namespace VoiceModulation

// The amplitude stage's pieces, shared by the chunk chain and its tests.
namespace AmpStage {
// Every sample of the chunk has the same bits (-0 and +0 differ): whatever is
// computed from one sample is what every one of them gives.
bool FlatChunk(const float* x, int n);
// The amplitude factor 1 - (1 - curve(e)) x depth of one envelope value
// (curve: a table of Curves::CurveTable, null for linear).
float DepthFactor(const float* curve, float e, float depth);
// DepthFactor of each of n values, in place, with the same bits.
void ShapeDepthChunk(const float* curve, float* e, float depth, int n);
}  // namespace AmpStage

struct TFilterSettings {
  float Cutoff = 4096;
  float Resonance = 0.001f;
  float Bandwidth = 0.001f;
  float EnvAmount[2] = {0, 0};
  float LfoAmount[VoiceModulation::LfoCount] = {0, 0, 0};
};

class TRivuvIdarXSPSynth : public TRivuvIdarArpSynth {
 public:
  // Frequency modulation: Hz per unit of LFO output.
  static constexpr float LfoHzPerUnit = 164.0f;
  // Note that the scale tuning keeps in place (it lands on RootKey).
  static constexpr float ScalePivot = 64.0f;

  TRivuvIdarXSPSynth();

  void AddVoiceModDestination(int paramIndex, const std::string& shortName);

  // A synth voice with the buffers of its envelopes and oscillator, which the
  // chunk chain works in.
  std::unique_ptr<TDSPXVoice> CreateVoice(int index) override;
  void CreateVoices() override;
  void FreeVoices() override;
  void ControlTick(TDSPXVoice& voice) override;
  void RenderVoiceChunk(TDSPXVoice& voice, int position) override;
  // With a filter on, voices are rendered in groups of GroupVoices: each
  // voice's tick and the chain up to filter 1 in voice order, then the
  // filters of the whole group in one interleaved pass, then each voice's
  // amplitude stage in voice order. Random draws (ticks, oscillators,
  // shapers) keep their order, so the result is the same as voice by voice.
  void RenderVoices() override;
  void RateChanged() override;
  static constexpr int GroupVoices = TDSPFilter::MaxChunkGroup / 2;

  TDSPSynthVoice1* SynthVoice(int index) const { return SynthVoices[static_cast<size_t>(index)]; }
  // The voices as synth voices, in index order; rebuilt with the voice set.
  std::vector<TDSPSynthVoice1*> SynthVoices;

  // ---- control values, written by the parameter handlers ----
  // Master
  float MasterGain = 1.0f;
  float MasterTune = 0;      // semitones
  float GlideLength = 0;     // samples
  float GlideStep = 0;       // 1 / GlideLength, 0 without glide
  int32_t PitchModMode = 1;  // 1: LFOs move the pitch, 0: the frequency
  // Amplitude
  float AmpEnv1 = 1.0f;
  float AmpEnv2 = 0;
  // The tables of the response curves (null: linear), applied to whole chunks.
  const float* Curve1 = Curves::CurveTable(1);
  const float* Curve2 = Curves::CurveTable(1);
  // Oscillator
  float OscAmount = 1.0f;
  float OscPan = 64 * TDSPXVoice::VelocityScale;
  float OscEnv1 = 1.0f;
  float OscEnv2 = 0;
  float AmpLfo[VoiceModulation::LfoCount] = {0, 0, 0};
  float PitchLfo[VoiceModulation::LfoCount] = {0, 0, 0};
  float PitchEnv1 = 0;
  float PitchEnv2 = 0;
  float AttackPitchStart = 0;
  float AttackPitchEnd = 0;
  float AttackPitchLength = 0;  // samples
  float AttackPitchStep = 0;
  float ReleasePitchEnd = 0;
  float ReleasePitchLength = 0;  // samples
  float ReleasePitchStep = 0;
  float ScaleTune = 1.0f;
  float RootKey = 64;
  // Filters, [filter][side] with side 0 left and 1 right.
  TFilterSettings FilterSettings[2][2];
  bool FilterOn[2] = {false, false};
  // 0: left and right apart; 1: the right filter uses the left settings.
  int32_t FilterChannelMode[2] = {1, 1};
  // Shaping
  bool ShapeOn = false;
  int32_t ShapeRouteL = 0;  // 0 before filter 1, 1 after it
  int32_t ShapeRouteR = 0;
  float ShapeAmountL = 0.5f;
  float ShapeAmountR = 0.5f;
  int32_t ShaperChannelMode = 1;
  // LFOs; the frequency is ten times the audible rate (they step once per ms at 10000 Hz).
  float LfoAmp[VoiceModulation::LfoCount] = {1, 1, 1};
  float LfoFrequency[VoiceModulation::LfoCount];
  int32_t LfoDelay[VoiceModulation::LfoCount] = {0, 0, 0};  // samples
  int32_t LfoAttack[VoiceModulation::LfoCount] = {0, 0, 0};
  int32_t LfoHold[VoiceModulation::LfoCount] = {0, 0, 0};
  int32_t LfoRelease[VoiceModulation::LfoCount] = {0, 0, 0};
  int32_t LfoCycleLimit[VoiceModulation::LfoCount] = {0, 0, 0};  // 0: endless
  // Sequencers
  float SeqToPitch[2] = {0, 0};
  // Modulation
  bool ModOn = true;
  // The slots of the matrix; the tick applies the live ones, listed afresh
  // after any slot, destination or key changes.
  const VoiceModulation::TSlot& ModSlot(int index) const { return ModSlots[static_cast<size_t>(index)]; }
  void SetModSlot(int index, const VoiceModulation::TSlot& slot);
  VoiceModulation::TKeys ModKeys;
  // (parameter index, short name); entry 0 is "---" with no parameter.
  std::vector<std::pair<int16_t, std::string>> VoiceModDestinations;
  // Modulation sums of the voice ticked last, by parameter index.
  std::vector<float> VoiceMod;

  // ---- tick scratch, from the voice ticked last ----
  float LfoOut[VoiceModulation::LfoCount] = {0, 0, 0};
  float PanL = 0.5f;
  float PanR = 0.5f;
  // [sequencer]: level, gate, pitch (each times its multiplier) and envelope.
  float SeqOut[2][4] = {};

  // ---- parameters: declarations, handlers and display texts of this
  // layer's roles (InstrRivuvIdarXSPSynthParams.cpp) ----
  void CreateParamInfos() override;
  void MapParamRoles() override;
  void MapSynthRoles();
  void ParameterChanged(int index) override;
  void GetParamDisplay(int mode, int index, std::string& text, float value) override;
  // Places a role at a registry index and marks its section mapped; the
  // instrument maps every role before the registry is built.
  void CreateEditorBody() override;
  void LayoutPanels() override;
  void BuildPageControls() override;
  // The editor fields of the synth roles and of the oscillator section.
  void PlaceSynthControls();
  void PlaceOscillatorControls();

  void MapRole(int role, int index);
  int RoleOf(int index) const;
  bool RoleActive(int role) const;
  // Runs the handler of every mapped role in first ... last.
  void ReapplyRoles(int first, int last);
  // The handlers whose values are counted in samples, after a rate change.
  void ReapplyTimeRoles();

  std::array<int16_t, SynthParams::RoleCount> RoleParamIndex = SynthParams::UnmappedRoles();
  std::vector<int16_t> RoleOfParam;
  std::array<bool, static_cast<size_t>(SynthParams::TSection::Count)> SectionMapped{};
  int VoiceCountParam = -1;

  // Runs the tick's plain forms in place of its shortcuts, which must give
  // the same bits; for tests that compare the two.
  bool PlainTick = false;
  // Runs the gain fill, the chain front and the amplitude stage in their
  // plain forms, which look at every sample instead of taking the writers'
  // word that a chunk is one value; for tests that compare the two.
  bool PlainGlue = false;

 protected:
  // Sums that start from +0 never become -0, so with nothing added every
  // entry is +0, the value returned without reading it.
  float Mod(int16_t index) const {
    if (ModTouchedCount == 0) return 0.0f;
    return index >= 0 && static_cast<size_t>(index) < VoiceMod.size() ? VoiceMod[static_cast<size_t>(index)] : 0.0f;
  }
  float Factor(int16_t index) const { return 1.0f + Mod(index); }

 private:
  // Asks the cache for what the tick of v reads (see the definition).
  void PrefetchTickState(const TDSPSynthVoice1& v) const;
  void TickModulation(TDSPSynthVoice1& v);
  void TickLfos(TDSPSynthVoice1& v);
  void ApplyModSlots(const TDSPSynthVoice1& v);
  void ApplyModSlotsPlain(const TDSPSynthVoice1& v);
  // The value of a modulation source for this tick (a random source draws).
  float SourceValue(const TDSPSynthVoice1& v, int source) const;
  void TickFilter(TDSPSynthVoice1& v, int filter);
  void FillGain(TDSPSynthVoice1& v);
  void RunShapers(TDSPSynthVoice1& v, int route, float* left, float* right);
  void MixChunk(TDSPSynthVoice1& v, const float* left, const float* right, float panL, float panR, int position);
  bool MixFlatEnvelopes(TDSPSynthVoice1& v, int position);
  // Step 1 of the chain for both render paths: the chunk start, the envelope
  // chunks and the oscillator chunk in their buffers.
  void ChainSources(TDSPSynthVoice1& v);
  // The chain from the envelopes to shaping stage 0, into left and right.
  void ChainFront(TDSPSynthVoice1& v, float* left, float* right);
  // Filters (and nothing between them) of `count` voices whose fronts are in
  // the group scratch, then their amplitude stages into the mix.
  void RenderGroup(TDSPSynthVoice1* const* voices, int count);
  // Left and right chunks of each voice of a group.
  std::vector<float> GroupScratch;
  void ApplyRole(int role);
  float RoleValue(int role) const;
  int RoleInt(int role) const;
  // Sizes the modulation sums so every key and destination has a slot.
  void PrepareModSums();

  // The slots in slot order, and the live ones among them as of the last
  // listing. Slots are written from host threads: a change bumps
  // SlotsChanged, and the audio thread lists them again at its next tick.
  std::array<VoiceModulation::TSlot, VoiceModulation::SlotCount> ModSlots{};
  VoiceModulation::TLiveSlot LiveSlots[VoiceModulation::SlotCount];
  int LiveSlotCount = 0;
  std::atomic<uint32_t> SlotsChanged{1};
  uint32_t SlotsListed = 0;
  void ListLiveSlots();
  void MarkSlotsChanged() { SlotsChanged.fetch_add(1, std::memory_order_release); }

  // Parameter indices the last tick added into (each slot's target, the tune):
  // every other entry of VoiceMod is 0.
  int16_t ModTouched[VoiceModulation::SlotCount + 1] = {};
  int ModTouchedCount = 0;
};
