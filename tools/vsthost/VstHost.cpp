/*
 * Loads a plug-in library, finds its entry function and drives the effect through dispatcher
 * opcodes. The order is constructor, Start, then SendMidi before the ProcessBlock it belongs to,
 * and finally Close, which the destructor also runs. In the other direction the plug-in calls
 * Callback, which finds its host and answers from the same SampleRate, BlockSize, Tempo and
 * SamplePosition that Start and ProcessBlock maintain. Render builds on these steps to play a list
 * of notes.
 */
#include "VstHost.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <stdexcept>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

using Entry = AEffect*(VSTCALL*)(audioMasterCallback);

// The plug-in may call back from inside its entry function, before effect->user can point to the
// host; Callback then uses this pointer. Being thread_local, it keeps hosts built on different
// threads apart.
thread_local TVstHost* gConstructing = nullptr;

// Returns null and fills error on failure; the handle is otherwise the caller's to close.
void* OpenLibrary(const std::string& path, std::string& error) {
#ifdef _WIN32
  HMODULE h = LoadLibraryA(path.c_str());
  if (!h) error = "cannot load " + path + " (error " + std::to_string(GetLastError()) + ")";
  return reinterpret_cast<void*>(h);
#else
  // RTLD_NOW makes an unresolved symbol fail here instead of at its first call, and RTLD_LOCAL
  // keeps the plug-in's symbols out of later lookups by other libraries.
  void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!h) error = dlerror();
  return h;
#endif
}

void* Symbol(void* lib, const char* name) {
#ifdef _WIN32
  return reinterpret_cast<void*>(GetProcAddress(reinterpret_cast<HMODULE>(lib), name));
#else
  return dlsym(lib, name);
#endif
}

// VSTPluginMain is preferred; main is the older name of the same entry point. Null means that
// neither is exported.
Entry FindEntry(void* lib) {
  if (void* p = Symbol(lib, "VSTPluginMain")) return reinterpret_cast<Entry>(p);
  return reinterpret_cast<Entry>(Symbol(lib, "main"));
}

}  // namespace

// Has meaning as a difference of two readings on the same thread, as Render takes it.
double ThreadCpuSeconds() {
#ifdef _WIN32
  FILETIME c, e, k, u;
  GetThreadTimes(GetCurrentThread(), &c, &e, &k, &u);
  // FILETIME splits a count of 100 ns units into two 32-bit halves. User and kernel time are
  // added, and 10000000 units make one second.
  const auto ticks =
      (uint64_t(u.dwHighDateTime) << 32 | u.dwLowDateTime) + (uint64_t(k.dwHighDateTime) << 32 | k.dwLowDateTime);
  return ticks * 1e-7;
#else
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec + ts.tv_nsec * 1e-9;
#endif
}

// The caller owns the handle and gives it back through CloseLibrary.
void* OpenLibraryOnly(const std::string& libraryPath) {
  std::string error;
  void* library = OpenLibrary(libraryPath, error);
  if (!library) throw std::runtime_error(error);
  return library;
}

void CloseLibrary(void* library) {
  if (!library) return;
#ifdef _WIN32
  FreeLibrary(reinterpret_cast<HMODULE>(library));
#else
  dlclose(library);
#endif
}

double TRenderResult::Peak() const {
  double p = 0;
  for (float s : Left) p = std::max(p, double(std::fabs(s)));
  for (float s : Right) p = std::max(p, double(std::fabs(s)));
  return p;
}

double TRenderResult::Rms() const {
  double sum = 0;
  for (float s : Left) sum += double(s) * s;
  for (float s : Right) sum += double(s) * s;
  const size_t n = Left.size() + Right.size();
  return n ? std::sqrt(sum / n) : 0.0;
}

intptr_t VSTCALL TVstHost::Callback(AEffect* effect, int32_t opcode, int32_t index, intptr_t /*value*/, void* ptr,
                                    float opt) {
  // Can still be null, for a call with no user pointer outside construction, so the cases below
  // test host before using it.
  TVstHost* host = effect && effect->user ? static_cast<TVstHost*>(effect->user) : gConstructing;
  switch (opcode) {
    case audioMasterVersion:
      // With AnswerVersion off the host reports version 0; otherwise 2400 stands for VST 2.4.
      return host && !host->AnswerVersion ? 0 : 2400;
    case audioMasterCurrentId:
      return 0;
    case audioMasterIdle:
      return 0;
    case audioMasterWantMidi:
      if (host) ++host->WantMidiCalls;
      return 1;
    case audioMasterAutomate:
      if (host) ++host->AutomateCalls;
      if (host && host->EditObserver) host->EditObserver(opcode, index, opt);
      return 0;
    case audioMasterBeginEdit:
    case audioMasterEndEdit:
      if (host && host->EditObserver) host->EditObserver(opcode, index, opt);
      return 1;
    case audioMasterGetTime: {
      if (!host) return 0;
      ++host->TimeInfoCalls;
      // The answer points into the host object, so it outlives this call, but the next request
      // overwrites it.
      VstTimeInfo& t = host->TimeInfo;
      std::memset(&t, 0, sizeof t);
      t.samplePos = host->SamplePosition;
      t.sampleRate = host->SampleRate;
      t.tempo = host->Tempo;
      // Seconds played times beats per second: 48000 samples at 48000 Hz and tempo 120 give 2
      // quarter notes.
      t.ppqPos = host->SamplePosition / host->SampleRate * host->Tempo / 60.0;
      t.timeSigNumerator = 4;
      t.timeSigDenominator = 4;
      t.flags = kVstTransportPlaying | kVstTempoValid | kVstTimeSigValid | kVstPpqPosValid;
      return reinterpret_cast<intptr_t>(&t);
    }
    case audioMasterGetSampleRate:
      // The answer is an integer, so a fractional sample rate loses its fraction here; the time
      // info carries it in full.
      return host ? static_cast<intptr_t>(host->SampleRate) : 44100;
    case audioMasterGetBlockSize:
      return host ? host->BlockSize : 512;
    case audioMasterGetCurrentProcessLevel:
      return 0;
    case audioMasterGetVendorString:
      if (ptr) std::strcpy(static_cast<char*>(ptr), "Talvara");
      return 1;
    case audioMasterGetProductString:
      if (ptr) std::strcpy(static_cast<char*>(ptr), "talvara host");
      return 1;
    case audioMasterGetVendorVersion:
      return 1;
    case audioMasterCanDo: {
      const char* text = static_cast<const char*>(ptr);
      if (!text) return 0;
      for (const char* yes : {"sendVstEvents", "sendVstMidiEvent", "sendVstTimeInfo", "supplyIdle"})
        if (std::strcmp(text, yes) == 0) return 1;
      return 0;
    }
    default:
      return 0;
  }
}

TVstHost::TVstHost(const std::string& libraryPath) {
  std::string error;
  Library = OpenLibrary(libraryPath, error);
  if (!Library) throw std::runtime_error(error);
  Entry entry = FindEntry(Library);
  if (!entry) {
    // A constructor that throws gets no destructor call, so the library has to be closed here and
    // in the check below.
    CloseLibrary(Library);
    throw std::runtime_error(libraryPath + " exports neither VSTPluginMain nor main");
  }
  gConstructing = this;
  EffectPtr = entry(&TVstHost::Callback);
  gConstructing = nullptr;
  // The magic number is checked before anything else in the effect is used.
  if (!EffectPtr || EffectPtr->magic != kEffectMagic) {
    CloseLibrary(Library);
    throw std::runtime_error(libraryPath + " answered no effect");
  }
  // From here on Callback finds this host through the effect, on whatever thread the call arrives.
  EffectPtr->user = this;
}

TVstHost::~TVstHost() {
  // The effect's code lives in the library, so it must be closed before the library is unloaded.
  Close();
  CloseLibrary(Library);
}

// Clearing EffectPtr makes a second call return 0, so a caller may close early to see the
// plug-in's answer and leave the rest to the destructor. Dispatch and ProcessBlock need a live
// effect and must not follow.
intptr_t TVstHost::Close() {
  if (!EffectPtr) return 0;
  // Processing is switched off before the effect is closed, the reverse of the order in Start.
  Dispatch(effMainsChanged, 0, 0);
  const intptr_t answer = Dispatch(effClose);
  EffectPtr = nullptr;
  return answer;
}

intptr_t TVstHost::Dispatch(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
  return EffectPtr->dispatcher(EffectPtr, opcode, index, value, ptr, opt);
}

std::string TVstHost::DispatchString(int32_t opcode, int32_t index) {
  char buffer[512] = {};
  Dispatch(opcode, index, 0, buffer);
  // The last byte is forced to zero, so the string ends even when the plug-in fills the whole
  // buffer.
  buffer[sizeof buffer - 1] = 0;
  return buffer;
}

void TVstHost::Start(double sampleRate, int blockSize) {
  // Stored before the first dispatch, because the plug-in may ask for rate and block size while it
  // opens.
  SampleRate = sampleRate;
  BlockSize = blockSize;
  Dispatch(effOpen);
  Dispatch(effSetSampleRate, 0, 0, nullptr, static_cast<float>(sampleRate));
  Dispatch(effSetBlockSize, 0, blockSize);
  // Processing is switched on last, once the plug-in knows its rate and block size.
  Dispatch(effMainsChanged, 0, 1);
}

// offsets needs an entry for each message, counted in frames from the start of the next block. The
// events and their list exist until this call returns.
void TVstHost::SendMidi(const std::vector<std::array<uint8_t, 3>>& messages, const std::vector<int>& offsets) {
  std::vector<VstMidiEvent> events(messages.size());
  // VstEvents ends in an array of pointers that runs past its declared length, so the storage adds
  // room for one pointer per message.
  std::vector<char> storage(sizeof(VstEvents) + sizeof(VstEvent*) * messages.size());
  auto* list = reinterpret_cast<VstEvents*>(storage.data());
  list->numEvents = static_cast<int32_t>(messages.size());
  list->reserved = 0;
  for (size_t i = 0; i < messages.size(); ++i) {
    VstMidiEvent& e = events[i];
    std::memset(&e, 0, sizeof e);
    e.type = kVstMidiType;
    e.byteSize = sizeof e;
    e.deltaFrames = offsets[i];
    for (int b = 0; b < 3; ++b) e.midiData[b] = static_cast<char>(messages[i][b]);
    list->events[i] = reinterpret_cast<VstEvent*>(&e);
  }
  Dispatch(effProcessEvents, 0, 0, list);
}

void TVstHost::ProcessBlock(float* left, float* right, int frames, bool replacing) {
  float* outs[2] = {left, right};
  // Instruments with inputs get silence.
  const int nIn = std::max(0, EffectPtr->numInputs);
  std::vector<std::vector<float>> inBuf(static_cast<size_t>(nIn), std::vector<float>(static_cast<size_t>(frames)));
  // The extra null entry keeps the array non-empty, so an instrument without inputs still receives
  // a valid array pointer.
  std::vector<float*> ins(static_cast<size_t>(nIn) + 1, nullptr);
  for (int i = 0; i < nIn; ++i) ins[static_cast<size_t>(i)] = inBuf[static_cast<size_t>(i)].data();
  // Outputs beyond the first pair are rendered into scratch buffers.
  const int nOut = std::max(2, EffectPtr->numOutputs);
  std::vector<std::vector<float>> extra(static_cast<size_t>(nOut - 2), std::vector<float>(static_cast<size_t>(frames)));
  std::vector<float*> outv(static_cast<size_t>(nOut));
  outv[0] = outs[0];
  outv[1] = outs[1];
  for (int i = 2; i < nOut; ++i) outv[static_cast<size_t>(i)] = extra[static_cast<size_t>(i - 2)].data();
  // The older process call adds to its outputs instead of overwriting them, so the buffers must
  // hold zeros beforehand, as resize leaves them in Render.
  if (replacing && EffectPtr->processReplacing)
    EffectPtr->processReplacing(EffectPtr, ins.data(), outv.data(), frames);
  else
    EffectPtr->process(EffectPtr, ins.data(), outv.data(), frames);
  // Advanced after the call, so a time request made during the block sees the position of its
  // first frame.
  SamplePosition += frames;
}

TRenderResult TVstHost::Render(const std::vector<THostNote>& notes, double seconds) {
  struct Scheduled {
    int64_t Frame;
    std::array<uint8_t, 3> Bytes;
  };
  std::vector<Scheduled> schedule;
  for (const THostNote& n : notes) {
    const auto ch = static_cast<uint8_t>(n.Channel & 15);
    const auto on = static_cast<int64_t>(std::llround(n.StartSeconds * SampleRate));
    const auto off = static_cast<int64_t>(std::llround((n.StartSeconds + n.LengthSeconds) * SampleRate));
    // The masks keep note and velocity inside seven bits and the channel inside four, so no data
    // byte can look like a status.
    schedule.push_back({on, {uint8_t(0x90 | ch), uint8_t(n.Note & 127), uint8_t(n.Velocity & 127)}});
    schedule.push_back({off, {uint8_t(0x80 | ch), uint8_t(n.Note & 127), 0}});
  }
  // At equal frames the listed order holds: when one note ends where the next in the list begins,
  // the note off goes out first.
  std::stable_sort(schedule.begin(), schedule.end(),
                   [](const Scheduled& a, const Scheduled& b) { return a.Frame < b.Frame; });

  const auto total = static_cast<int64_t>(std::llround(seconds * SampleRate));
  TRenderResult result;
  result.Left.resize(static_cast<size_t>(total));
  result.Right.resize(static_cast<size_t>(total));
  size_t next = 0;
  const double cpuStart = ThreadCpuSeconds();
  for (int64_t pos = 0; pos < total; pos += BlockSize) {
    // The last block is cut to what is left, so rendering stops exactly at total.
    const int frames = static_cast<int>(std::min<int64_t>(BlockSize, total - pos));
    std::vector<std::array<uint8_t, 3>> messages;
    std::vector<int> offsets;
    // At 44100 Hz and blocks of 512, a note at 0.1 s is frame 4410 and goes into the block
    // starting at 4096 with offset 314. Messages at or after total are not sent.
    while (next < schedule.size() && schedule[next].Frame < pos + frames) {
      messages.push_back(schedule[next].Bytes);
      // A note that starts before time 0 is moved to the first frame.
      offsets.push_back(static_cast<int>(std::max<int64_t>(0, schedule[next].Frame - pos)));
      ++next;
    }
    if (!messages.empty()) SendMidi(messages, offsets);
    ProcessBlock(result.Left.data() + pos, result.Right.data() + pos, frames);
  }
  result.CpuSeconds = ThreadCpuSeconds() - cpuStart;
  return result;
}

std::vector<uint8_t> TVstHost::GetChunk(bool program) {
  void* data = nullptr;
  // The plug-in stores the address of its own memory in data, which is why the bytes are copied
  // out below. Index 1 asks for the current program, 0 for the whole bank.
  const intptr_t size = Dispatch(effGetChunk, program ? 1 : 0, 0, &data);
  if (size <= 0 || !data) return {};
  const auto* bytes = static_cast<const uint8_t*>(data);
  return std::vector<uint8_t>(bytes, bytes + size);
}

intptr_t TVstHost::SetChunk(const std::vector<uint8_t>& data, bool program) {
  // The dispatcher takes a plain void pointer for both directions, hence the const_cast.
  return Dispatch(effSetChunk, program ? 1 : 0, static_cast<intptr_t>(data.size()), const_cast<uint8_t*>(data.data()));
}

// Calls the entry function with a callback that answers 0 to everything, the version request
// included. The handle is stored in libraryOut before the checks, so the caller can close the
// library even when no effect comes back; it is null when loading failed.
AEffect* LoadEntryWithoutVersion(const std::string& libraryPath, void** libraryOut) {
  std::string error;
  void* lib = OpenLibrary(libraryPath, error);
  *libraryOut = lib;
  if (!lib) return nullptr;
  Entry entry = FindEntry(lib);
  if (!entry) return nullptr;
  return entry([](AEffect*, int32_t, int32_t, intptr_t, void*, float) -> intptr_t { return 0; });
}
