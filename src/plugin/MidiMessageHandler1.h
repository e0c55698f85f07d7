// Decodes MIDI bytes into event records and assembles registered and
// non-registered parameter writes from their controller sequences.
#pragma once

#include <cstdint>
#include <functional>

struct TEventRecord {
  int32_t Type = 0;  // status without channel, a full system status, 20 RPN write, 21 NRPN write
  int32_t Reserved = 0;
  int32_t Number = 0;
  int32_t Value = 0;
  int32_t NoteFlag = 0;  // 29 for note messages
  int32_t Channel = 0;
};

namespace MidiTypes {
constexpr int32_t NoteOff = 0x80;
constexpr int32_t NoteOn = 0x90;
constexpr int32_t PolyPressure = 0xA0;
constexpr int32_t Controller = 0xB0;
constexpr int32_t ProgramChange = 0xC0;
constexpr int32_t ChannelPressure = 0xD0;
constexpr int32_t PitchBend = 0xE0;
constexpr int32_t System = 0xF0;
constexpr int32_t SongPosition = 0xF2;
constexpr int32_t RpnWrite = 20;
constexpr int32_t NrpnWrite = 21;
constexpr int32_t ParamChanged = 22;
constexpr int32_t NoteFlag = 29;
}  // namespace MidiTypes

class TMidiMessageHandler {
 public:
  using Callback = std::function<void(const TEventRecord&)>;

  explicit TMidiMessageHandler(Callback callback) : Deliver(std::move(callback)) {}

  void Parse(uint8_t status, uint8_t data1, uint8_t data2);

  bool ParsingEnabled = true;
  static constexpr uint8_t RpnMsb = 101, RpnLsb = 100, NrpnMsb = 99, NrpnLsb = 98;
  static constexpr uint8_t DataMsb = 6, DataLsb = 38;

 private:
  void Assemble(const TEventRecord& record);

  Callback Deliver;
  uint8_t Expected = 0;
  bool Pending = false;
  bool ParamComplete = false;
  TEventRecord Saved;
  TEventRecord Built;
};
