// The audio path between host buffers and the engine: one-millisecond engine
// blocks rendered into output rings, host-sized blocks copied out of them, MIDI
// events applied at the engine block that holds their frame offset.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "host/DAudioEffectX.h"
#include "plugin/MidiMessageHandler1.h"

struct TAudioRing {
  std::vector<float> Samples;
  int32_t WriteIndex = 0;
  int32_t ReadIndex = 0;
};

class TDSPVSTBase : public AudioEffectX {
 public:
  static constexpr int RingSize = 8096;
  // Engine blocks without audible output or note events before rendering stops.
  static constexpr int IdleBlocks = 2048;
  static constexpr float SilenceThreshold = 0.00001f;
  // Events this far past the rendered samples of a call are dropped.
  static constexpr int LateEventWindow = 64000;

  TDSPVSTBase();
  ~TDSPVSTBase() override;

  // The adapter's three-argument Initialize (programs and parameters given
  // by the caller) stays reachable beside the one the framework overrides.
  using AudioEffectX::Initialize;
  virtual void Initialize(audioMasterCallback audioMaster);
  virtual void HandleParsedMidi(const TEventRecord& record);

  void process(float** inputs, float** outputs, int32_t frames) override;
  void processReplacing(float** inputs, float** outputs, int32_t frames) override;
  int32_t processEvents(VstEvents* events) override;
  void suspend() override { Suspended = true; }
  void resume() override;
  void setNumInputs(int32_t n) override;
  void setNumOutputs(int32_t n) override;
  void UpdateTimeInfo() override;

  // Engine hooks the framework fills in.
  virtual bool EngineEnabled() const { return true; }
  virtual bool EngineBypassed() const { return false; }
  virtual void RenderBlock() {}
  virtual void ApplyMasterGain() {}
  virtual bool BlockHasSoundNow() const { return false; }
  // One engine block of interleaved stereo samples, or null.
  virtual const float* OutputSumBuffer() const { return nullptr; }
  // Whether ApplyAllParameters may run: not before the first processing call.
  bool FirstProcessDone() const { return FirstProcess; }

  std::string LibraryFilePath;
  // Written by the host's dispatcher thread (suspend, resume) while processing reads them.
  std::atomic<bool> Suspended{false};
  std::atomic<bool> TimeInfoFetched{false};
  bool FirstProcess = false;
  std::vector<TAudioRing> InputRings;
  std::vector<TAudioRing> OutputRings;
  int32_t Available = 0;
  std::vector<VstMidiEvent> EventList;
  std::unique_ptr<TMidiMessageHandler> MidiParser;

 protected:
  void RebuildRings();
  void ResetRings();

 private:
  void ProcessCommon(float** outputs, int32_t frames, bool add);
  void DispatchEvents(int32_t from, int32_t to);
  void RenderIntoRings(int32_t blockSize);
  void WriteSilence(int32_t blockSize);
};
