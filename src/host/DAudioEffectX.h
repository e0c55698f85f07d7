// The published adapter, second level: the extended operations.
#pragma once

#include "host/DAudioEffect.h"

// Adds the extended operations to AudioEffect as virtual methods, most of them reached through the
// dispatcher override. A derived class changes an answer by overriding the method behind it,
// without touching the dispatch.
class AudioEffectX : public AudioEffect {
 public:
  intptr_t dispatcher(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) override;

  virtual void wantEvents(int32_t filter);
  virtual VstTimeInfo* getTimeInfo(int32_t filter);
  // This default drops the events; TDSPVSTBase overrides it to queue MIDI events for the next
  // processing call. The dispatcher answers 1 whatever is returned here.
  virtual int32_t processEvents(VstEvents* /*events*/) { return 0; }
  virtual bool canParameterBeAutomated(int32_t /*index*/) { return true; }
  virtual bool string2parameter(int32_t /*index*/, char* /*text*/) { return false; }
  virtual int32_t getNumCategories() { return 1; }
  virtual bool getProgramNameIndexed(int32_t category, int32_t index, char* text);
  virtual bool copyProgram(int32_t destination) { return CopyProgramTo(destination); }
  virtual bool getInputProperties(int32_t /*index*/, VstPinProperties* /*properties*/) { return false; }
  virtual bool getOutputProperties(int32_t index, VstPinProperties* properties);
  virtual int32_t getPlugCategory();
  virtual bool getEffectName(char* name);
  virtual bool getVendorString(char* text);
  virtual bool getProductString(char* text);
  virtual int32_t getVendorVersion() { return VendorVersion; }
  virtual int32_t canDo(const char* text);
  virtual int32_t getVstVersion() { return 2300; }
  // Sets or clears the bit in the effect record that getPlugCategory reads.
  virtual void isSynth(bool state) { SetFlag(effFlagsIsSynth, state); }
  virtual bool ioChanged();
};
