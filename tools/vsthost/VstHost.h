// A minimal VST 2 host: loads an instrument library through its exported
// entry, exactly as a sequencer does, and drives it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/VstInterface.h"

struct THostNote {
  int Note = 60;
  double StartSeconds = 0;
  double LengthSeconds = 1;
  int Velocity = 100;
  int Channel = 0;
};

struct TRenderResult {
  std::vector<float> Left, Right;
  double CpuSeconds = 0;
  double Peak() const;
  double Rms() const;
};

class TVstHost {
 public:
  // Loads the library and calls its entry; throws std::runtime_error with the reason on failure.
  explicit TVstHost(const std::string& libraryPath);
  ~TVstHost();
  TVstHost(const TVstHost&) = delete;
  TVstHost& operator=(const TVstHost&) = delete;

  AEffect* Effect() const { return EffectPtr; }
  intptr_t Dispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0);
  std::string DispatchString(int32_t opcode, int32_t index = 0);

  void Start(double sampleRate, int blockSize);  // open, rate, block, resume
  // Suspends and closes the plug-in, which destroys it; answers effClose's result.
  // The destructor does this when it has not been done.
  intptr_t Close();
  void SetParameter(int index, float value) { EffectPtr->setParameter(EffectPtr, index, value); }
  float GetParameter(int index) { return EffectPtr->getParameter(EffectPtr, index); }
  void SendMidi(const std::vector<std::array<uint8_t, 3>>& messages, const std::vector<int>& offsets);
  // Runs one host block through processReplacing (or process, adding) into the given buffers.
  void ProcessBlock(float* left, float* right, int frames, bool replacing = true);
  // Renders the notes for `seconds`, in host blocks of the started size.
  TRenderResult Render(const std::vector<THostNote>& notes, double seconds);

  std::vector<uint8_t> GetChunk(bool program);
  intptr_t SetChunk(const std::vector<uint8_t>& data, bool program);

  // What the plug-in asked of the host.
  int WantMidiCalls = 0;
  int AutomateCalls = 0;
  // Told of every audioMasterAutomate, audioMasterBeginEdit and
  // audioMasterEndEdit (opcode, parameter index, value), from whichever
  // thread the plug-in calls on; set it before the plug-in may call.
  std::function<void(int32_t opcode, int32_t index, float value)> EditObserver;
  int TimeInfoCalls = 0;
  double SampleRate = 44100;
  int BlockSize = 512;
  double Tempo = 120;
  bool AnswerVersion = true;

  static intptr_t VSTCALL Callback(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                                   float opt);

 private:
  void* Library = nullptr;
  AEffect* EffectPtr = nullptr;
  VstTimeInfo TimeInfo{};
  double SamplePosition = 0;
};

// CPU time of the calling thread in seconds.
double ThreadCpuSeconds();

// Loads only the entry, for hosts that must see a null effect; answers the effect.
AEffect* LoadEntryWithoutVersion(const std::string& libraryPath, void** libraryOut);
// Only loads the library (no entry call), for timing the load on its own; throws with the reason.
void* OpenLibraryOnly(const std::string& libraryPath);
void CloseLibrary(void* library);
