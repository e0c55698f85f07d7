#include "host/DSPVSTBase.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/Platform.h"

TDSPVSTBase::TDSPVSTBase() {
  LibraryFilePath = Platform::LibraryPath();
  LibraryPath = LibraryFilePath;
  MidiParser = std::make_unique<TMidiMessageHandler>([this](const TEventRecord& r) { HandleParsedMidi(r); });
  // Room for a busy block of events without growing on the audio thread.
  EventList.reserve(4096);
}

TDSPVSTBase::~TDSPVSTBase() = default;

void TDSPVSTBase::Initialize(audioMasterCallback audioMaster) { AudioEffect::Initialize(audioMaster, 0, 0); }

void TDSPVSTBase::HandleParsedMidi(const TEventRecord& r) {
  TMidiMessage m;
  m.Type = static_cast<uint16_t>(r.Type);
  m.Number = static_cast<uint16_t>(r.Number);
  m.Value = static_cast<uint16_t>(r.Value);
  m.Channel = static_cast<uint16_t>(r.Channel);
  HandleMidiMessage(m);
}

void TDSPVSTBase::resume() {
  TimeInfoFetched = false;
  Suspended = false;
  wantEvents(1);
}

void TDSPVSTBase::setNumInputs(int32_t n) {
  AudioEffect::setNumInputs(std::max(0, n));
  RebuildRings();
}

void TDSPVSTBase::setNumOutputs(int32_t n) {
  AudioEffect::setNumOutputs(std::max(0, n));
  RebuildRings();
}

void TDSPVSTBase::RebuildRings() {
  InputRings.assign(static_cast<size_t>(Effect.numInputs), TAudioRing{});
  OutputRings.assign(static_cast<size_t>(Effect.numOutputs), TAudioRing{});
  for (auto& r : InputRings) r.Samples.assign(RingSize, 0.0f);
  for (auto& r : OutputRings) r.Samples.assign(RingSize, 0.0f);
  ResetRings();
}

void TDSPVSTBase::ResetRings() {
  const int32_t inputLead = RingSize - SamplesPerMs;
  for (auto& r : InputRings) {
    r.WriteIndex = 0;
    r.ReadIndex = inputLead;
  }
  for (auto& r : OutputRings) {
    r.WriteIndex = 0;
    r.ReadIndex = Effect.numInputs > 0 ? inputLead : 0;
  }
  Available = 0;
}

int32_t TDSPVSTBase::processEvents(VstEvents* events) {
  if (!events) return 1;
  std::lock_guard<std::recursive_mutex> g(ProcessLock());
  const int32_t n = std::max(0, events->numEvents);
  for (int32_t i = 0; i < n; ++i) {
    const VstEvent* e = events->events[i];
    if (!e || e->type != kVstMidiType) continue;
    VstMidiEvent copy;
    std::memcpy(&copy, e, sizeof copy);
    EventList.push_back(copy);
  }
  return 1;
}

void TDSPVSTBase::UpdateTimeInfo() {
  TimeInfoFetched = true;
  const VstTimeInfo* t = getTimeInfo(kVstTempoValid | kVstTimeSigValid);
  HostTimeInfo.TempoValid = false;
  HostTimeInfo.TimeSigValid = false;
  if (!t) return;
  if (t->flags & kVstTempoValid) {
    const float tempo = static_cast<float>(t->tempo);
    const bool changed = tempo != HostTimeInfo.Tempo;
    HostTimeInfo.Tempo = tempo;
    HostTimeInfo.MsPerTick = tempo > 0 ? 60000.0f / tempo / 120.0f : 0.001f;
    HostTimeInfo.Hundred = 100.0f;
    HostTimeInfo.TempoValid = true;
    if (changed) TempoChanged();
  }
  if (t->flags & kVstTimeSigValid) {
    HostTimeInfo.TimeSigValid = true;
    const auto num = static_cast<uint8_t>(t->timeSigNumerator);
    const auto den = static_cast<uint8_t>(t->timeSigDenominator);
    const bool changed = num != HostTimeInfo.Numerator || den != HostTimeInfo.Denominator;
    HostTimeInfo.Numerator = num;
    HostTimeInfo.Denominator = den;
    if (changed) TimeSignatureChanged();
  }
}

void TDSPVSTBase::process(float** /*inputs*/, float** outputs, int32_t frames) { ProcessCommon(outputs, frames, true); }

void TDSPVSTBase::processReplacing(float** /*inputs*/, float** outputs, int32_t frames) {
  ProcessCommon(outputs, frames, false);
}

void TDSPVSTBase::DispatchEvents(int32_t from, int32_t to) {
  for (const VstMidiEvent& e : EventList) {
    // A negative offset is a host fault; play it at the start of the block rather than lose it.
    const int32_t d = std::max(0, e.deltaFrames);
    if (d >= from && d < to)
      MidiParser->Parse(static_cast<uint8_t>(e.midiData[0]), static_cast<uint8_t>(e.midiData[1]),
                        static_cast<uint8_t>(e.midiData[2]));
  }
}

// The rings are walked in at most two contiguous runs, so the loops over the
// samples carry no wrap test and the compiler can vectorise them: an idle
// instance spends its whole block on these copies.
namespace {

template <typename F>
void ForEachRun(int32_t start, int32_t count, int32_t size, F&& run) {
  while (count > 0) {
    const int32_t n = std::min(count, size - start);
    run(start, n);
    count -= n;
    start = 0;
  }
}

int32_t Advanced(int32_t index, int32_t by, int32_t size) {
  index += by;
  return index >= size ? index - size : index;
}

}  // namespace

void TDSPVSTBase::WriteSilence(int32_t blockSize) {
  for (auto& ring : OutputRings) {
    ForEachRun(ring.WriteIndex, blockSize, RingSize,
               [&](int32_t at, int32_t n) { std::fill_n(ring.Samples.data() + at, n, 0.0f); });
    ring.WriteIndex = Advanced(ring.WriteIndex, blockSize, RingSize);
  }
}

void TDSPVSTBase::RenderIntoRings(int32_t blockSize) {
  RenderBlock();
  if (BlockHasSoundNow()) ApplyMasterGain();
  const float* sum = OutputSumBuffer();
  if (!sum) {
    WriteSilence(blockSize);
    return;
  }
  for (size_t o = 0; o < OutputRings.size(); ++o) {
    TAudioRing& ring = OutputRings[o];
    // Left into the even rings, right into the odd ones.
    const float* src = sum + (o & 1);
    float* samples = ring.Samples.data();
    ForEachRun(ring.WriteIndex, blockSize, RingSize, [&](int32_t at, int32_t n) {
      for (int32_t i = 0; i < n; ++i) samples[at + i] = src[2 * i];
      src += 2 * n;
    });
    ring.WriteIndex = Advanced(ring.WriteIndex, blockSize, RingSize);
  }
}

void TDSPVSTBase::ProcessCommon(float** outputs, int32_t frames, bool add) {
  std::lock_guard<std::recursive_mutex> g(ProcessLock());
  struct ClearEvents {
    std::vector<VstMidiEvent>& list;
    ~ClearEvents() { list.clear(); }
  } clearEvents{EventList};

  if (!FirstProcess) {
    FirstProcess = true;
    ProgramsPending = true;
  }
  if (frames < 0 || (frames > 0 && !outputs)) return;
  // A program or chunk loaded while muted may carry Mute off; it applies here,
  // or the instance would stay muted with its Mute parameter saying otherwise.
  if (!EngineEnabled() && UpdateDepth == 0 && !Suspended) ProcessPendingChanges();
  if (!EngineEnabled()) {
    // Muted: the host plays its buffers as they are, so they must hold
    // silence, not whatever they held before; the accumulating call adds nothing.
    if (!add)
      for (int32_t o = 0; o < Effect.numOutputs && frames > 0; ++o)
        if (outputs[o]) std::fill(outputs[o], outputs[o] + frames, 0.0f);
    return;
  }
  if (UpdateDepth > 0 || Suspended) return;
  // A call of zero frames still delivers its events (some hosts send them so).

  ProcessPendingChanges();
  if (!TimeInfoFetched) UpdateTimeInfo();
  TimeInfoFetched = false;

  const int32_t block = RateInfo->SamplesPerMs;
  // The rings must hold the samples of one host segment plus up to two engine blocks.
  const int32_t maxSegment = RingSize - 2 * block;
  if (block <= 0 || maxSegment <= 0) {
    if (!add)
      for (int32_t o = 0; o < Effect.numOutputs && frames > 0; ++o)
        if (outputs[o]) std::fill(outputs[o], outputs[o] + frames, 0.0f);
    return;
  }

  int32_t rendered = 0;  // samples rendered in this call
  int32_t done = 0;      // samples handed to the host
  do {
    // Host blocks longer than the rings are served in several passes.
    const int32_t segment = std::min(frames - done, maxSegment);
    while (Available < segment + block) {
      DispatchEvents(rendered, rendered + block);
      if (IdleCounter >= IdleBlocks) {
        WriteSilence(block);
      } else if (!EngineEnabled() || EngineBypassed()) {
        WriteSilence(block);
      } else {
        RenderIntoRings(block);
      }
      ++IdleCounter;
      Available += block;
      rendered += block;
    }
    if (done + segment == frames) DispatchEvents(rendered, rendered + LateEventWindow);
    for (size_t o = 0; o < OutputRings.size(); ++o) {
      TAudioRing& ring = OutputRings[o];
      float* dest = outputs && outputs[o] ? outputs[o] + done : nullptr;
      const float* samples = ring.Samples.data();
      int heard = 0;
      ForEachRun(ring.ReadIndex, segment, RingSize, [&](int32_t at, int32_t n) {
        const float* s = samples + at;
        for (int32_t i = 0; i < n; ++i) heard |= std::fabs(s[i]) > SilenceThreshold;
        if (!dest) return;
        if (add)
          for (int32_t i = 0; i < n; ++i) dest[i] += s[i];
        else
          std::copy_n(s, n, dest);
        dest += n;
      });
      ring.ReadIndex = Advanced(ring.ReadIndex, segment, RingSize);
      if (heard) IdleCounter = 0;
    }
    Available -= segment;
    done += segment;
  } while (done < frames);
}
