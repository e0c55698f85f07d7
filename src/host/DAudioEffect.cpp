#include "host/DAudioEffect.h"

#include <cmath>
#include <cstring>

#include "host/FpuGuard.h"

void CopyHostString(char* dest, const std::string& text) {
  if (!dest) return;
  const size_t n = std::min<size_t>(text.size(), kVstStringMax);
  std::memcpy(dest, text.data(), n);
  dest[n] = 0;
}

namespace {

// The C entry points. Each runs the plug-in under its floating-point rule and
// keeps every exception on this side of the boundary.
intptr_t VSTCALL DispatcherEntry(AEffect* e, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
  TFpuGuard fpu;
  AudioEffect* fx = AudioEffect::FromEffect(e);
  if (!fx) return 0;
  intptr_t result = 0;
  try {
    // Hosts call from several threads at once (a background save beside the
    // user's program changes, the audio thread's events): every dispatcher
    // call runs under the process-wide lock that processing holds, so the
    // programs, their names, the chunks and the editor rectangle are never
    // read while another thread writes them. The lock is re-entrant, so calls
    // made back into the plug-in from inside one of these still go through.
    //
    // The editor's window calls are the exception. They run under the
    // window-thread lock instead and take the process-wide lock only where
    // they touch the plug-in's state, always in that order: the editor's own
    // window thread does the same (window-thread lock, then the process-wide
    // lock for an edit), so taking them the other way round here could
    // deadlock, and the audio thread would wait for the painting. effClose
    // is one of them: it closes the editor, and under the process-wide lock
    // that close would wait for the window-thread lock while another
    // instance's window thread, in the middle of an edit, waits for ours.
    const bool windowCall = opcode == effEditOpen || opcode == effEditClose || opcode == effEditIdle ||
                            opcode == effClose || (opcode == effVendorSpecific && index == kTalvaraPictureIndex);
    if (windowCall) {
      result = fx->dispatcher(opcode, index, value, ptr, opt);
    } else {
      std::lock_guard<std::recursive_mutex> guard(TDSPBasePlugin::ProcessLock());
      result = fx->dispatcher(opcode, index, value, ptr, opt);
    }
  } catch (...) {
    result = 0;
  }
  if (opcode == effClose) {
    try {
      delete fx;
    } catch (...) {
    }
    return 1;
  }
  return result;
}

void VSTCALL ProcessEntry(AEffect* e, float** inputs, float** outputs, int32_t frames) {
  TFpuGuard fpu;
  if (AudioEffect* fx = AudioEffect::FromEffect(e)) try {
      fx->process(inputs, outputs, frames);
    } catch (...) {
    }
}

void VSTCALL ProcessReplacingEntry(AEffect* e, float** inputs, float** outputs, int32_t frames) {
  TFpuGuard fpu;
  if (AudioEffect* fx = AudioEffect::FromEffect(e)) try {
      fx->processReplacing(inputs, outputs, frames);
    } catch (...) {
    }
}

void VSTCALL SetParameterEntry(AEffect* e, int32_t index, float value) {
  TFpuGuard fpu;
  if (AudioEffect* fx = AudioEffect::FromEffect(e)) try {
      fx->setParameter(index, value);
    } catch (...) {
    }
}

float VSTCALL GetParameterEntry(AEffect* e, int32_t index) {
  TFpuGuard fpu;
  if (AudioEffect* fx = AudioEffect::FromEffect(e)) try {
      return fx->getParameter(index);
    } catch (...) {
    }
  return 0;
}

}  // namespace

AudioEffect::AudioEffect() {
  // The plug-in's rate record is private, so rate changes never touch the shared default.
  CreateOwnRateInfo();
}

AudioEffect::~AudioEffect() = default;

void AudioEffect::Initialize(audioMasterCallback audioMaster, int32_t numPrograms, int32_t numParams) {
  AudioMaster = audioMaster;
  std::memset(&Effect, 0, sizeof(Effect));
  Effect.magic = kEffectMagic;
  Effect.dispatcher = DispatcherEntry;
  Effect.process = ProcessEntry;
  Effect.setParameter = SetParameterEntry;
  Effect.getParameter = GetParameterEntry;
  Effect.processReplacing = ProcessReplacingEntry;
  Effect.numPrograms = numPrograms;
  Effect.numParams = numParams;
  Effect.numInputs = 0;
  Effect.numOutputs = 2;
  Effect.ioRatio = 1.0f;
  Effect.object = this;
  Effect.uniqueID = UniqueID;
  Effect.version = 1;
}

intptr_t AudioEffect::CallHost(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
  if (!AudioMaster) return 0;
  return AudioMaster(&Effect, opcode, index, value, ptr, opt);
}

void AudioEffect::setSampleRate(float sampleRate) {
  if (!std::isfinite(sampleRate)) return;
  const double r = std::nearbyint(static_cast<double>(sampleRate));
  // Rates a host cannot mean (zero, negative, absurd) would give an empty engine block.
  if (r < 1000 || r > 1536000) return;
  const bool force = !SampleRateSet;
  SampleRateSet = true;
  SampleRateChanged(static_cast<int>(r), force);
}

void AudioEffect::SampleRateChanged(int rate, bool force) {
  if (!force && rate == RateInfo->SampleRate) return;
  SamplesPerMs = rate / 1000;
  SetSampleRate(rate, rate / 1000);
}

void AudioEffect::setParameter(int32_t index, float value) { SetParamNormalized(index, value); }

float AudioEffect::getParameter(int32_t index) { return GetParamNormalized(index); }

void AudioEffect::setParameterAutomated(int32_t index, float value) {
  setParameter(index, value);
  CallHost(audioMasterAutomate, index, 0, nullptr, value);
}

void AudioEffect::setProgramName(const char* name) {
  if (name) SetProgramNameAt(CurrentProgram, std::string(name, strnlen(name, 255)));
}

void AudioEffect::getProgramName(char* name) { CopyHostString(name, GetProgramNameAt(CurrentProgram)); }

void AudioEffect::getParameterLabel(int32_t index, char* label) { CopyHostString(label, ParamsInfo[index].ShortName); }

void AudioEffect::getParameterName(int32_t index, char* text) { CopyHostString(text, ParamsInfo[index].ShortName); }

void AudioEffect::getParameterDisplay(int32_t index, char* text) { CopyHostString(text, ParamDisplayText(index)); }

int32_t AudioEffect::getChunk(void** data, bool isPreset) {
  TMemoryStream& stream = isPreset ? ProgramChunkStream : BankChunkStream;
  stream.Clear();
  SaveChunk(stream, isPreset);
  stream.Seek(0);
  if (data) *data = stream.Data();
  return static_cast<int32_t>(stream.Size());
}

int32_t AudioEffect::setChunk(void* data, int32_t byteSize, bool isPreset) {
  if (!data || byteSize <= 0) return 0;
  // A copy of its own: the host's memory may be the chunk another call handed out.
  TMemoryStream stream;
  stream.Assign(data, static_cast<size_t>(byteSize));
  LoadChunk(stream, static_cast<size_t>(byteSize), isPreset);
  ProgramsPending = true;
  return byteSize;
}

int32_t AudioEffect::getMasterVersion() {
  if (!AudioMaster) return 1;
  return static_cast<int32_t>(CallHost(audioMasterVersion));
}

int32_t AudioEffect::getCurrentUniqueId() { return static_cast<int32_t>(CallHost(audioMasterCurrentId)); }

void AudioEffect::masterIdle() { CallHost(audioMasterIdle); }

bool AudioEffect::isInputConnected(int32_t /*input*/) { return true; }
bool AudioEffect::isOutputConnected(int32_t /*output*/) { return true; }

intptr_t AudioEffect::dispatcher(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
  const bool paramOk = index >= 0 && index < NumParams && index < static_cast<int>(ParamsInfo.size());
  switch (opcode) {
    case effOpen:
      open();
      return 0;
    case effClose:
      close();
      return 1;
    case effSetProgram:
      if (value >= 0 && value < Effect.numPrograms) setProgram(static_cast<int32_t>(value));
      return 0;
    case effGetProgram:
      return getProgram();
    case effSetProgramName:
      if (CurrentProgram < Effect.numPrograms) setProgramName(static_cast<const char*>(ptr));
      return 0;
    case effGetProgramName:
      getProgramName(static_cast<char*>(ptr));
      return 0;
    case effGetParamLabel:
      if (paramOk) getParameterLabel(index, static_cast<char*>(ptr));
      return 0;
    case effGetParamDisplay:
      if (paramOk) getParameterDisplay(index, static_cast<char*>(ptr));
      return 0;
    case effGetParamName:
      if (paramOk) getParameterName(index, static_cast<char*>(ptr));
      return 0;
    case effGetVu:
      return static_cast<intptr_t>(std::nearbyint(getVu() * 32767.0));
    case effSetSampleRate:
      setSampleRate(opt);
      return 0;
    case effSetBlockSize:
      setBlockSize(static_cast<int32_t>(value));
      return 0;
    case effMainsChanged:
      if (value == 0)
        suspend();
      else
        resume();
      return 0;
    case effEditGetRect: {
      if (!ptr) return 0;
      ERect* rect = *static_cast<ERect**>(ptr);
      const intptr_t r = editGetRect(&rect);
      *static_cast<ERect**>(ptr) = rect;
      return r;
    }
    case effEditOpen:
      // 0 when no window could be made (no parent, a parent that names no window).
      return editOpen(ptr) ? 1 : 0;
    case effEditClose: {
      const intptr_t wasOpen = IsEditorOpen() ? 1 : 0;
      editClose();
      return wasOpen;
    }
    case effEditIdle:
      editIdle();
      return 0;
    case effIdentify:
      return FourCC('N', 'v', 'E', 'f');
    case effGetChunk:
      return getChunk(static_cast<void**>(ptr), index != 0);
    case effSetChunk:
      // The size read, or 0 when the chunk was refused (the entry answers 0 on errors too).
      return setChunk(ptr, static_cast<int32_t>(value), index != 0);
    default:
      return 0;
  }
}
