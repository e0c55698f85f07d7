// Hands MIDI messages to a plug-in object as the host's event list does.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "host/DAudioEffectX.h"

namespace TestSupport {

struct TMidiEventAt {
  int32_t Offset;  // frames into the next processing call
  std::array<uint8_t, 3> Bytes;
};

inline void SendMidi(AudioEffectX& plugin, const std::vector<TMidiEventAt>& messages) {
  std::vector<VstMidiEvent> events;
  for (const auto& m : messages) {
    VstMidiEvent e{};
    e.type = kVstMidiType;
    e.byteSize = sizeof e;
    e.deltaFrames = m.Offset;
    for (int i = 0; i < 3; ++i) e.midiData[i] = static_cast<char>(m.Bytes[static_cast<size_t>(i)]);
    events.push_back(e);
  }
  std::vector<char> storage(sizeof(VstEvents) + sizeof(VstEvent*) * events.size());
  auto* list = reinterpret_cast<VstEvents*>(storage.data());
  list->numEvents = static_cast<int32_t>(events.size());
  for (size_t i = 0; i < events.size(); ++i) list->events[i] = reinterpret_cast<VstEvent*>(&events[i]);
  plugin.processEvents(list);
}

}  // namespace TestSupport
