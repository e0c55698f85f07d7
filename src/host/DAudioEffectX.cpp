/*
 * Answers the extended range of host opcodes and wraps a few requests that go the other way, from
 * plug-in to host. The dispatcher takes the opcodes from effProcessEvents to effBeginLoadProgram
 * and hands the rest to AudioEffect. Handlers share the effect record with the base class and
 * write text through CopyHostString, which bounds the length and ignores a null destination.
 */
#include "host/DAudioEffectX.h"

#include <cstdio>
#include <cstring>
#include <string>

void AudioEffectX::wantEvents(int32_t filter) { CallHost(audioMasterWantMidi, 0, filter); }

// The host's answer is a pointer carried in an integer. With no host callback CallHost gives 0, so
// the result is null and callers must test it, as UpdateTimeInfo does.
VstTimeInfo* AudioEffectX::getTimeInfo(int32_t filter) {
  return reinterpret_cast<VstTimeInfo*>(CallHost(audioMasterGetTime, 0, filter));
}

bool AudioEffectX::ioChanged() { return CallHost(audioMasterIOChanged) != 0; }

bool AudioEffectX::getProgramNameIndexed(int32_t /*category*/, int32_t index, char* text) {
  if (!ValidProgram(index)) return false;
  CopyHostString(text, GetProgramNameAt(index));
  return true;
}

bool AudioEffectX::getOutputProperties(int32_t index, VstPinProperties* properties) {
  if (index < 0 || index >= Effect.numOutputs || !properties) return false;
  std::memset(properties, 0, sizeof *properties);
  // Host pins count from 0 and labels from 1, so index 0 reads "IO 1".
  const std::string label = "IO " + std::to_string(index + 1);
  // std::string::copy adds no terminator. Stopping one short of each limit leaves a zero from the
  // memset above to end the text.
  label.copy(properties->label, kVstMaxLabelLen - 1);
  label.copy(properties->shortLabel, kVstMaxShortLabelLen - 1);
  properties->flags = kVstPinIsActive;
  if (index < 2) properties->flags |= kVstPinIsStereo;
  return true;
}

int32_t AudioEffectX::getPlugCategory() { return (Effect.flags & effFlagsIsSynth) ? kPlugCategSynth : 0; }

bool AudioEffectX::getEffectName(char* name) {
  CopyHostString(name, EffectName());
  return true;
}

bool AudioEffectX::getVendorString(char* text) {
  CopyHostString(text, VendorString());
  return true;
}

bool AudioEffectX::getProductString(char* text) {
  CopyHostString(text, EffectName());
  return true;
}

int32_t AudioEffectX::canDo(const char* text) {
  // Matching is exact and case-sensitive; a null or unknown name gets -1, not 0.
  if (!text) return -1;
  if (std::strcmp(text, "receiveVstEvents") == 0 || std::strcmp(text, "receiveVstMidiEvent") == 0) return 1;
  return -1;
}

intptr_t AudioEffectX::dispatcher(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
  // An opcode inside this range never reaches the base class, so one without a case below ends in
  // the default and answers 0.
  if (opcode < effProcessEvents || opcode > effBeginLoadProgram)
    return AudioEffect::dispatcher(opcode, index, value, ptr, opt);
  switch (opcode) {
    case effProcessEvents:
      processEvents(static_cast<VstEvents*>(ptr));
      return 1;
    case effCanBeAutomated:
      return 1;
    case effGetNumProgramCategories:
      return 1;
    case effGetProgramNameIndexed:
      if (index >= 0 && index < Effect.numPrograms)
        getProgramNameIndexed(static_cast<int32_t>(value), index, static_cast<char*>(ptr));
      return 0;
    case effCopyProgram:
      return copyProgram(index) ? 1 : 0;
    case effGetInputProperties:
      return 0;
    case effGetOutputProperties:
      return getOutputProperties(index, static_cast<VstPinProperties*>(ptr)) ? 1 : 0;
    case effGetPlugCategory:
      return kPlugCategSynth;
    case effGetEffectName:
      return getEffectName(static_cast<char*>(ptr)) ? 1 : 0;
    case effGetProductString:
      return getProductString(static_cast<char*>(ptr)) ? 1 : 0;
    case effGetVendorString:
      return getVendorString(static_cast<char*>(ptr)) ? 1 : 0;
    case effGetVendorVersion:
      return getVendorVersion();
    case effCanDo:
      return canDo(static_cast<const char*>(ptr));
    case effGetVstVersion:
      return getVstVersion();
    case effKeysRequired:
      return 1;
    case effBeginSetProgram:
    case effEndSetProgram:
      return 1;
    case effConnectInput:
    case effConnectOutput:
      return 1;
    case effSetBlockSizeAndSampleRate:
      // The block size travels in value and the rate in opt. setSampleRate ignores a rate that is
      // not finite or rounds outside 1000 to 1536000, yet the answer is still 1.
      setBlockSize(static_cast<int32_t>(value));
      setSampleRate(opt);
      return 1;
    default:
      return 0;
  }
}
