// A small instrument on the plug-in framework, built for every target so the
// builds can be compared with each other before the real engine makes sound:
// one sine per held note plus a little seeded noise, through the same entry,
// processing loop, MIDI timing and master stage as the instrument.
//
// It also answers a few vendor-specific questions that a checking host asks:
// the floating-point state seen inside each kind of call, and how its
// postbacks were delivered.
#include <atomic>
#include <cmath>
#include <cstdint>
#include <thread>

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

#include "SineTestQueries.h"
#include "dsp/DSPMath.h"
#include "host/FpuGuard.h"
#include "host/PluginEntry.h"
#include "host/VstInterface.h"
#include "plugin/DSPPluginX.h"
#include "plugin/PostbackMsg1.h"

namespace {

// x87 control word in the high half, MXCSR in the low half.
uint32_t FpuWords() {
#if defined(__x86_64__) || defined(__i386__)
  uint16_t x87 = 0;
  __asm__ __volatile__("fnstcw %0" : "=m"(x87));
  return (static_cast<uint32_t>(x87) << 16) | (_mm_getcsr() & 0xFFFFu);
#else
  return 0;
#endif
}

uint64_t ThreadTag() { return std::hash<std::thread::id>{}(std::this_thread::get_id()); }

class TSineTestInstrument : public TDSPPluginX {
 public:
  static constexpr int Voices = 16;
  static constexpr float Level = 0.2f;
  static constexpr float NoiseLevel = 0.001f;
  static constexpr float AttackMs = 5, ReleaseMs = 20;
  static constexpr double TwoPi = 6.283185307179586;
  // A parameter of its own: the framework's are global and not part of a program.
  static constexpr int LevelParam = FrameworkParams::Count;

  TSineTestInstrument() {
    SetParamCount(FrameworkParams::Count + 1);
    SetUniqueID('T', 's', 'i', 'n');
    HostEffectName = "TalvaraSineTest";
    HostVendorString = "Talvara";
    VendorVersion = 1;
  }

  using TDSPPluginX::Initialize;
  void Initialize(audioMasterCallback audioMaster) override {
    EntryWords = FpuWords();
    TDSPPluginX::Initialize(audioMaster);
    // As the instrument does when its bank is in, so the postback window is
    // made on the thread that creates the plug-in.
    Post();
  }

  void CreateParamInfos() override {
    TDSPPluginX::CreateParamInfos();
    RegisterParam(26, ParamsInfo[LevelParam], "Level", "", 127, 0, 127, 0);
  }

  void ParameterChanged(int index) override {
    TDSPPluginX::ParameterChanged(index);
    if (index == LevelParam) LevelGain = GetParamNormalized(index);
  }

  intptr_t dispatcher(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) override {
    if (opcode != effVendorSpecific) return TDSPPluginX::dispatcher(opcode, index, value, ptr, opt);
    switch (index) {
      case SineQuery::EntryFpu:
        return EntryWords;
      case SineQuery::DispatcherFpu:
        return FpuWords();
      case SineQuery::ProcessFpu:
        return ProcessWords.load();
      case SineQuery::SetParameterFpu:
        return SetParameterWords.load();
      case SineQuery::GetParameterFpu:
        return GetParameterWords.load();
      case SineQuery::Posted:
        return PostedCount.load();
      case SineQuery::Handled:
        return HandledCount.load();
      case SineQuery::Pending:
        return Postbacks::PendingCount();
      case SineQuery::HandledHere:
        return HandledCount.load() > 0 && HandlerThread.load() == ThreadTag();
      default:
        return 0;
    }
  }

  void setParameter(int32_t index, float value) override {
    SetParameterWords = FpuWords();
    TDSPPluginX::setParameter(index, value);
  }

  float getParameter(int32_t index) override {
    GetParameterWords = FpuWords();
    return TDSPPluginX::getParameter(index);
  }

  void NoteOn(const TMidiMessage& m) override {
    if (m.Value == 0) return NoteOff(m);
    TVoice* pick = &Voice[0];
    for (TVoice& v : Voice) {
      if (v.Gain == 0 && v.Target == 0) {
        pick = &v;
        break;
      }
      if (v.Gain < pick->Gain) pick = &v;
    }
    pick->Note = m.Number;
    pick->Phase = 0;
    pick->Increment = TwoPi * 440.0 * std::pow(2.0, (m.Number - 69) / 12.0) / RateInfo->SampleRate;
    pick->Target = Level * m.Value / 127.0f;
    pick->Step = pick->Target / (AttackMs * RateInfo->SamplesPerMs);
    Post();
  }

  void NoteOff(const TMidiMessage& m) override {
    for (TVoice& v : Voice)
      if (v.Note == m.Number && v.Target > 0) {
        v.Target = 0;
        v.Step = -v.Gain / (ReleaseMs * RateInfo->SamplesPerMs);
      }
    Post();
  }

  void RenderBlock() override {
    TDSPPluginX::RenderBlock();
    ProcessWords = FpuWords();
    const size_t frames = OutputSum.Buffer.size() / 2;
    bool sounding = false;
    for (const TVoice& v : Voice) sounding |= v.Gain > 0 || v.Target > 0;
    if (!sounding) return;
    for (size_t i = 0; i < frames; ++i) {
      float left = 0, right = 0;
      for (TVoice& v : Voice) {
        if (v.Gain == 0 && v.Target == 0) continue;
        const float s = v.Gain * std::sin(static_cast<float>(v.Phase));
        // Low notes lean left, high notes right, so both channels carry something of their own.
        const float pan = static_cast<float>(v.Note) / 127.0f;
        left += s * (1 - pan);
        right += s * pan;
        v.Phase += v.Increment;
        if (v.Phase >= TwoPi) v.Phase -= TwoPi;
        v.Gain += v.Step;
        if ((v.Step > 0 && v.Gain >= v.Target) || (v.Step < 0 && v.Gain <= 0)) {
          v.Gain = v.Target;
          v.Step = 0;
        }
      }
      const float noise = NoiseLevel * (2 * Random::Uniform() - 1);
      const float gain = LevelGain;
      OutputSum.Buffer[2 * i] = gain * (left + noise);
      OutputSum.Buffer[2 * i + 1] = gain * (right - noise);
    }
    BlockHasSound = true;
  }

  void HandlePostback(const TPostbackRecord& record) override {
    if (record.Code != PostbackCode) return TDSPPluginX::HandlePostback(record);
    HandlerThread = ThreadTag();
    ++HandledCount;
  }

 private:
  // Outside the framework's codes.
  static constexpr int32_t PostbackCode = 31001;

  struct TVoice {
    int Note = -1;
    double Phase = 0, Increment = 0;
    float Gain = 0, Target = 0, Step = 0;
  };

  void Post() {
    // Each record carries its own number, so none is merged with another.
    const int32_t n = PostedCount.fetch_add(1) + 1;
    if (!Postbacks::PostBack(PostbackCode, n, 0, 0, this)) PostedCount.fetch_sub(1);
  }

  TVoice Voice[Voices];
  std::atomic<float> LevelGain{1.0f};
  uint32_t EntryWords = 0;
  std::atomic<uint32_t> ProcessWords{0}, SetParameterWords{0}, GetParameterWords{0};
  std::atomic<int32_t> PostedCount{0}, HandledCount{0};
  std::atomic<uint64_t> HandlerThread{0};
};

}  // namespace

TALVARA_EXPORT AEffect* VSTCALL VSTPluginMain(audioMasterCallback audioMaster) {
  return CreatePluginEffect<TSineTestInstrument>(audioMaster);
}

#if defined(_WIN32)
extern "C" AEffect* VSTCALL TalvaraLegacyMain(audioMasterCallback audioMaster);
#else
TALVARA_EXPORT AEffect* VSTCALL TalvaraLegacyMain(audioMasterCallback audioMaster) __asm__("main");
#endif
extern "C" AEffect* VSTCALL TalvaraLegacyMain(audioMasterCallback audioMaster) { return VSTPluginMain(audioMaster); }
