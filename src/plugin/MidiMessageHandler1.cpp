/*
 * Parse turns a status and two data bytes into one record and hands it to Assemble, which delivers
 * it or holds it as a step of a parameter write. Such a write takes four controllers in a row:
 * number MSB, number LSB, data MSB, data LSB. The progress lives in members between calls, so
 * messages must be passed in the order they arrive.
 */
#include "plugin/MidiMessageHandler1.h"

namespace {
int32_t Combine(int32_t lsb, int32_t msb) { return (msb << 7) | (lsb & 0xFF); }
}  // namespace

void TMidiMessageHandler::Parse(uint8_t status, uint8_t data1, uint8_t data2) {
  // Data bytes carry seven bits; hosts hand over whatever sits in the event, and
  // a note or controller number beyond 127 must never reach the tables behind it.
  data1 &= 0x7F;
  data2 &= 0x7F;
  TEventRecord r;
  if (status == MidiTypes::SongPosition) {
    r.Type = MidiTypes::SongPosition;
    r.Value = (data2 << 7) | data1;
  } else if (status >= 0xF8 && status <= 0xFC) {
    r.Type = status;
  } else {
    r.Type = status & 0xF0;
    r.Channel = status & 0x0F;
    switch (r.Type) {
      case MidiTypes::NoteOff:
      case MidiTypes::NoteOn:
        r.Number = data1;
        r.Value = data2;
        r.NoteFlag = MidiTypes::NoteFlag;
        // A note-on with velocity 0 means note-off in MIDI, so receivers see a single form.
        if (r.Type == MidiTypes::NoteOn && r.Value == 0) r.Type = MidiTypes::NoteOff;
        break;
      case MidiTypes::PolyPressure:
      case MidiTypes::Controller:
      case MidiTypes::ChannelPressure:
        r.Number = data1;
        r.Value = data2;
        break;
      case MidiTypes::ProgramChange:
        r.Value = data1;
        r.Number = data2;
        break;
      case MidiTypes::PitchBend:
        // Centres the 14-bit value: data bytes 0 and 64 give 0, and the range is -8192 to 8191.
        r.Value = ((((data2 << 7) & 0x3FFF) | (data1 & 0x7F))) - 8192;
        break;
      default:
        // Clears the channel taken from the low nibble above, which is no channel in a system
        // message.
        r = TEventRecord{};
        r.Type = MidiTypes::System;
        break;
    }
  }
  Assemble(r);
}

void TMidiMessageHandler::Assemble(const TEventRecord& r) {
  const bool isController = r.Type == MidiTypes::Controller;
  if (Pending) {
    // The wait lasts for one message, whether or not it is the expected controller.
    Pending = false;
    ParamComplete = false;
    if (isController && r.Number == Expected) {
      if (Expected == RpnLsb || Expected == NrpnLsb) {
        Built = Saved;
        Built.Type = Expected == RpnLsb ? MidiTypes::RpnWrite : MidiTypes::NrpnWrite;
        // MSB 1 and LSB 2 give parameter number 130.
        Built.Number = Combine(r.Value, Saved.Value);
        ParamComplete = true;
        return;
      }
      if (Expected == DataLsb) {
        Built.Value = Combine(r.Value, Saved.Value);
        if (Deliver) Deliver(Built);
        return;
      }
    }
    if (Deliver) Deliver(r);
    return;
  }
  if (isController && ParsingEnabled) {
    switch (r.Number) {
      case RpnMsb:
        Saved = r;
        Expected = RpnLsb;
        Pending = true;
        return;
      case NrpnMsb:
        Saved = r;
        Expected = NrpnLsb;
        Pending = true;
        return;
      case DataMsb:
        // Data entry without a completed number is swallowed; clearing the flag makes the next
        // write send its number again.
        if (ParamComplete) {
          ParamComplete = false;
          Saved = r;
          Expected = DataLsb;
          Pending = true;
        }
        return;
      default:
        ParamComplete = false;
        if (Deliver) Deliver(r);
        return;
    }
  }
  ParamComplete = false;
  if (Deliver) Deliver(r);
}
