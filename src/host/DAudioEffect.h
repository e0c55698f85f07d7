// The published adapter, first level: the effect record and the virtual
// operations that the five C entry points call.
#pragma once

#include <cstdint>

#include "host/VstInterface.h"
#include "plugin/DSPBasePlugin.h"

// Copies at most kVstStringMax characters and a terminator.
void CopyHostString(char* dest, const std::string& text);

class AudioEffect : public TDSPBasePlugin {
 public:
  AudioEffect();
  ~AudioEffect() override;

  AEffect* GetAEffect() { return &Effect; }
  static AudioEffect* FromEffect(AEffect* e) { return e ? static_cast<AudioEffect*>(e->object) : nullptr; }

  virtual void setSampleRate(float sampleRate);
  virtual void setBlockSize(int32_t blockSize) { HostBlockSize = blockSize; }
  virtual void SampleRateChanged(int rate, bool force);
  virtual void Initialize(audioMasterCallback audioMaster, int32_t numPrograms, int32_t numParams);
  virtual void setParameter(int32_t index, float value);
  virtual float getParameter(int32_t index);
  virtual void setParameterAutomated(int32_t index, float value);
  virtual void process(float** /*inputs*/, float** /*outputs*/, int32_t /*frames*/) {}
  virtual void processReplacing(float** /*inputs*/, float** /*outputs*/, int32_t /*frames*/) {}
  virtual intptr_t dispatcher(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);
  virtual void open() {}
  virtual void close() { editClose(); }
  virtual int32_t getProgram() { return CurrentProgram; }
  virtual void setProgram(int32_t program) { SetCurrentProgram(program); }
  virtual void setProgramName(const char* name);
  virtual void getProgramName(char* name);
  virtual void getParameterLabel(int32_t index, char* label);
  virtual void getParameterDisplay(int32_t index, char* text);
  virtual void getParameterName(int32_t index, char* text);
  virtual float getVu() { return 0; }
  virtual int32_t getChunk(void** data, bool isPreset);
  virtual int32_t setChunk(void* data, int32_t byteSize, bool isPreset);
  virtual void suspend() {}
  virtual void resume() {}
  virtual void setUniqueID(int32_t id) { Effect.uniqueID = id; }
  virtual void setNumInputs(int32_t n) { Effect.numInputs = n; }
  virtual void setNumOutputs(int32_t n) { Effect.numOutputs = n; }
  virtual void hasVu(bool state) { SetFlag(effFlagsHasVu, state); }
  virtual void hasClip(bool state) { SetFlag(effFlagsHasClip, state); }
  virtual void canMono(bool state) { SetFlag(effFlagsCanMono, state); }
  virtual void canProcessReplacing(bool state) { SetFlag(effFlagsCanReplacing, state); }
  virtual void programsAreChunks(bool state) { SetFlag(effFlagsProgramChunks, state); }
  virtual void setRealtimeQualities(int32_t q) { Effect.realQualities = q; }
  virtual void setOfflineQualities(int32_t q) { Effect.offQualities = q; }
  virtual void setInitialDelay(int32_t delay) { Effect.initialDelay = delay; }
  virtual int32_t getMasterVersion();
  virtual int32_t getCurrentUniqueId();
  virtual void masterIdle();
  virtual bool isInputConnected(int32_t input);
  virtual bool isOutputConnected(int32_t output);
  virtual intptr_t editOpen(void* /*parent*/) { return 0; }
  virtual void editClose() {}
  virtual intptr_t editGetRect(ERect** /*rect*/) { return 0; }
  virtual void editIdle() {}
  virtual bool IsEditorOpen() const { return false; }
  virtual int32_t onKeyDown(int32_t /*key*/) { return -1; }
  virtual int32_t onKeyUp(int32_t /*key*/) { return -1; }
  virtual int32_t setKnobMode(int32_t /*mode*/) { return 0; }

  // Host strings of the concrete plug-in.
  virtual std::string EffectName() const { return "Plugin"; }
  virtual std::string VendorString() const { return "X"; }

  intptr_t CallHost(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0);

  AEffect Effect{};
  audioMasterCallback AudioMaster = nullptr;
  // What effGetChunk handed out, one per kind (bank, program): a chunk stays
  // valid and unchanged until the next request of the same kind, so a host
  // thread saving the bank is not undone by another asking for a program or
  // loading a chunk.
  TMemoryStream BankChunkStream;
  TMemoryStream ProgramChunkStream;
  int32_t HostBlockSize = 0;
  bool SampleRateSet = false;
  int32_t SamplesPerMs = 44;

 protected:
  void SetFlag(int32_t flag, bool state) {
    if (state)
      Effect.flags |= flag;
    else
      Effect.flags &= ~flag;
  }
  // The display text of a parameter; the framework fills it from the registry.
  virtual std::string ParamDisplayText(int32_t /*index*/) { return {}; }
};
