/*
 * Parses a MIDI file held in memory into one list of channel messages stamped in seconds, and
 * plays such a list through a host block by block. ReadSmf walks the chunks with a bounds-checked
 * reader, hands the tracks to ReadTrack and merges what they return. A tempo change in one track
 * affects the events of the others, so seconds are filled in after the last track is read.
 * RenderMidiEvents relies on the time order that ReadSmf establishes.
 */
#include "Smf.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <fstream>

#include "VstHost.h"

namespace {

constexpr uint32_t kDefaultTempo = 500000;  // microseconds per quarter note: 120 beats per minute
// 64 MiB, compared with the file size before the buffer is allocated.
constexpr size_t kMaxFileSize = 64u << 20;

// A cursor over bytes it does not own, which must outlive it. Reads and skips go through Need
// first, so Pos stays at or below Size and Remaining cannot wrap around.
class TReader {
 public:
  TReader(const uint8_t* data, size_t size) : Data(data), Size(size) {}
  size_t Tell() const { return Pos; }
  size_t Remaining() const { return Size - Pos; }
  // Comparing n with the rest, instead of Pos + n with Size, avoids overflow for a huge n.
  void Need(size_t n, const char* what) const {
    if (n > Remaining()) throw TSmfError(std::string("MIDI file is cut short in ") + what);
  }
  uint8_t U8(const char* what) {
    Need(1, what);
    return Data[Pos++];
  }
  uint8_t PeekU8(const char* what) const {
    Need(1, what);
    return Data[Pos];
  }
  uint32_t BE(int bytes, const char* what) {
    Need(static_cast<size_t>(bytes), what);
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v = (v << 8) | Data[Pos++];
    return v;
  }
  // Variable-length quantity: at most four bytes of seven bits.
  uint32_t Vlq(const char* what) {
    // The bytes 81 48 (hex) give (1 << 7) | 0x48 = 200. Four bytes fill 28 bits, so v cannot
    // overflow.
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
      const uint8_t b = U8(what);
      v = (v << 7) | (b & 0x7F);
      if (!(b & 0x80)) return v;
    }
    throw TSmfError(std::string("variable-length number longer than four bytes in ") + what);
  }
  void Skip(size_t n, const char* what) {
    Need(n, what);
    Pos += n;
  }
  bool Match(const char* tag) const { return Remaining() >= 4 && std::memcmp(Data + Pos, tag, 4) == 0; }

 private:
  const uint8_t* Data;
  size_t Size;
  size_t Pos = 0;
};

struct TTempo {
  int64_t Tick;
  uint32_t MicrosPerQuarter;
};

struct TParsedTrack {
  std::vector<TSmfEvent> Events;
  std::vector<TTempo> Tempi;
  int64_t EndTick = 0;
};

// Meant for channel statuses 0x80 to 0xEF: program change and channel pressure carry one data
// byte, the others two.
int DataBytes(uint8_t status) {
  const uint8_t kind = status & 0xF0;
  return kind == 0xC0 || kind == 0xD0 ? 1 : 2;
}

TParsedTrack ReadTrack(const uint8_t* data, size_t size, int track) {
  TReader r(data, size);
  TParsedTrack out;
  int64_t tick = 0;
  uint8_t running = 0;  // 0: no running status in effect
  while (r.Remaining() > 0) {
    // The file stores the distance from the previous event, so times add up here, in 64 bits.
    tick += r.Vlq("an event time");
    // Peeked, not read: under running status this byte is already data and must stay for the
    // channel message loop.
    uint8_t status = r.PeekU8("an event");
    if (status & 0x80) {
      r.U8("an event");
    } else if (running) {
      status = running;  // running status: the byte read next is the first data byte
    } else {
      throw TSmfError("data byte without a status in track " + std::to_string(track));
    }

    if (status == 0xFF) {
      running = 0;  // meta and system exclusive events cancel running status
      const uint8_t type = r.U8("a meta event");
      const uint32_t len = r.Vlq("a meta event");
      r.Need(len, "a meta event");
      // The payload is read straight from data below, which the Need above has shown to lie inside
      // the track.
      const size_t at = r.Tell();
      if (type == 0x2F) {  // end of track: anything after it is not part of the track
        out.EndTick = tick;
        return out;
      }
      // The bytes 07 A1 20 (hex) make 500000 microseconds, 120 beats per minute. A tempo of zero
      // is dropped, so the previous one stays in force.
      if (type == 0x51 && len >= 3) {
        const uint32_t micros = uint32_t(data[at]) << 16 | uint32_t(data[at + 1]) << 8 | data[at + 2];
        if (micros > 0) out.Tempi.push_back({tick, micros});
      }
      r.Skip(len, "a meta event");
    } else if (status == 0xF0 || status == 0xF7) {
      running = 0;
      r.Skip(r.Vlq("a system exclusive event"), "a system exclusive event");
    } else if (status >= 0xF0) {
      throw TSmfError("status byte " + std::to_string(status) + " is not allowed in a MIDI file (track " +
                      std::to_string(track) + ")");
    } else {
      running = status;
      TSmfEvent e;
      e.Tick = tick;
      e.Track = track;
      e.Bytes[0] = status;
      // A data byte has its top bit clear. One-byte messages leave Bytes[2] at 0.
      for (int i = 0; i < DataBytes(status); ++i) {
        const uint8_t b = r.U8("a channel message");
        if (b & 0x80) throw TSmfError("channel message cut short by a status byte in track " + std::to_string(track));
        e.Bytes[1 + i] = b;
      }
      out.Events.push_back(e);
    }
  }
  // Reached when the data runs out without an end-of-track event; the last event's time then
  // counts as the end.
  out.EndTick = tick;
  return out;
}

// Converts ticks to seconds through the tempo map; with an SMPTE division the
// tick length is fixed and tempo events do not apply.
class TTimeLine {
 public:
  TTimeLine(int division, std::vector<TTempo> tempi) {
    if (division < 0) {
      // The high byte is the negated frame rate, the low byte the ticks per frame. 0xE728 gives 25
      // frames of 40 ticks, so a tick lasts 0.001 s.
      const int fps = -static_cast<int8_t>(static_cast<uint16_t>(division) >> 8);
      const int perFrame = division & 0xFF;
      if (fps <= 0 || perFrame == 0) throw TSmfError("SMPTE division without frames or ticks");
      FixedSecondsPerTick = 1.0 / (fps == 29 ? 29.97 * perFrame : double(fps) * perFrame);
      return;
    }
    Ppq = division;
    // Tempo changes on one tick keep their order, and the lookup in Seconds lands on the last of
    // them, so the later one wins.
    std::stable_sort(tempi.begin(), tempi.end(), [](const TTempo& a, const TTempo& b) { return a.Tick < b.Tick; });
    double seconds = 0;
    int64_t tick = 0;
    uint32_t tempo = kDefaultTempo;
    for (const TTempo& t : tempi) {
      // The stretch up to a change runs at the tempo before it. With Ppq 480 and a change to
      // 250000 at tick 960, that point lies at 960 * 500000 / 1e6 / 480 = 1 s, and tick 1440 then
      // falls at 1.25 s.
      seconds += double(t.Tick - tick) * tempo / 1e6 / Ppq;
      tick = t.Tick;
      tempo = t.MicrosPerQuarter;
      Points.push_back({tick, seconds, tempo});
    }
  }
  double Seconds(int64_t tick) const {
    if (FixedSecondsPerTick > 0) return double(tick) * FixedSecondsPerTick;
    // Last tempo point at or before the tick.
    auto it =
        std::upper_bound(Points.begin(), Points.end(), tick, [](int64_t t, const Point& p) { return t < p.Tick; });
    // No tempo change at or before this tick, so the default tempo has applied since tick 0.
    if (it == Points.begin()) return double(tick) * kDefaultTempo / 1e6 / Ppq;
    --it;
    return it->Seconds + double(tick - it->Tick) * it->Tempo / 1e6 / Ppq;
  }

 private:
  struct Point {
    int64_t Tick;
    double Seconds;
    uint32_t Tempo;
  };
  std::vector<Point> Points;
  int Ppq = 0;
  double FixedSecondsPerTick = 0;
};

}  // namespace

TSmfSequence ReadSmf(const uint8_t* data, size_t size) {
  TReader r(data, size);
  if (!r.Match("MThd")) throw TSmfError("not a Standard MIDI File (no MThd header)");
  r.Skip(4, "the header");
  const uint32_t headerLength = r.BE(4, "the header");
  if (headerLength < 6) throw TSmfError("MIDI file header is shorter than six bytes");
  r.Need(headerLength, "the header");
  TSmfSequence seq;
  seq.Format = static_cast<int>(r.BE(2, "the header"));
  seq.TrackCount = static_cast<int>(r.BE(2, "the header"));
  // The cast to int16_t keeps the sign, which tells an SMPTE division from ticks per quarter note.
  seq.Division = static_cast<int16_t>(r.BE(2, "the header"));
  // Six header bytes are read above; a longer header is passed over by its stated length.
  r.Skip(headerLength - 6, "the header");
  if (seq.Format == 2) throw TSmfError("MIDI file format 2 (independent sequences) is not supported");
  if (seq.Format > 2) throw TSmfError("unknown MIDI file format " + std::to_string(seq.Format));
  if (seq.Division == 0) throw TSmfError("MIDI file division is 0 ticks per quarter note");

  std::vector<TParsedTrack> tracks;
  // Chunks of other types do not count towards TrackCount.
  while (static_cast<int>(tracks.size()) < seq.TrackCount) {
    if (r.Remaining() == 0)
      throw TSmfError("MIDI file holds " + std::to_string(tracks.size()) + " of the " + std::to_string(seq.TrackCount) +
                      " tracks its header counts");
    const bool isTrack = r.Match("MTrk");
    r.Skip(4, "a chunk header");
    const uint32_t length = r.BE(4, "a chunk header");
    r.Need(length, "a track");
    // The track's reader sees its own chunk alone, so a malformed event cannot run into the next
    // one. The Skip below starts from the chunk's beginning, wherever ReadTrack stopped.
    if (isTrack) tracks.push_back(ReadTrack(data + r.Tell(), length, static_cast<int>(tracks.size())));
    r.Skip(length, "a track");  // chunks of unknown type are skipped, as the format asks
  }

  std::vector<TTempo> tempi;
  int64_t endTick = 0;
  for (const TParsedTrack& t : tracks) {
    tempi.insert(tempi.end(), t.Tempi.begin(), t.Tempi.end());
    endTick = std::max(endTick, t.EndTick);
    seq.Events.insert(seq.Events.end(), t.Events.begin(), t.Events.end());
  }
  const TTimeLine line(seq.Division, std::move(tempi));
  // Stability matters here: a note off and a note on at the same tick must not change places.
  std::stable_sort(seq.Events.begin(), seq.Events.end(),
                   [](const TSmfEvent& a, const TSmfEvent& b) { return a.Tick < b.Tick; });
  for (TSmfEvent& e : seq.Events) e.Seconds = line.Seconds(e.Tick);
  seq.LengthSeconds = line.Seconds(endTick);
  return seq;
}

TSmfSequence ReadSmfFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw TSmfError("cannot open " + path);
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (size < 0) throw TSmfError("cannot read " + path);
  if (static_cast<uint64_t>(size) > kMaxFileSize) throw TSmfError(path + " is too large for a MIDI file");
  in.seekg(0);
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  // An empty file skips the read and is turned down by ReadSmf for its missing header.
  if (size > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), size)) throw TSmfError("cannot read " + path);
  try {
    return ReadSmf(bytes.data(), bytes.size());
  } catch (const TSmfError& e) {
    throw TSmfError(path + ": " + e.what());
  }
}

// The host must have been started, since SampleRate and BlockSize set the frame count and the step
// of the loop, and events must be sorted by Seconds.
TRenderResult RenderMidiEvents(TVstHost& host, const std::vector<TSmfEvent>& events, double seconds) {
  const auto total = static_cast<int64_t>(std::llround(seconds * host.SampleRate));
  TRenderResult result;
  result.Left.resize(static_cast<size_t>(total));
  result.Right.resize(static_cast<size_t>(total));
  size_t next = 0;
  const std::clock_t start = std::clock();
  for (int64_t pos = 0; pos < total; pos += host.BlockSize) {
    const int frames = static_cast<int>(std::min<int64_t>(host.BlockSize, total - pos));
    std::vector<std::array<uint8_t, 3>> messages;
    std::vector<int> offsets;
    while (next < events.size()) {
      const auto frame = static_cast<int64_t>(std::llround(events[next].Seconds * host.SampleRate));
      // Events from the next block onwards wait. At 48000 Hz and blocks of 512, an event at 0.02 s
      // is frame 960 and goes into the second block at offset 448.
      if (frame >= pos + frames) break;
      messages.push_back(events[next].Bytes);
      // An event earlier than the block is sent at its first frame instead of with a negative
      // offset.
      offsets.push_back(static_cast<int>(std::max<int64_t>(0, frame - pos)));
      ++next;
    }
    // Messages go in before the block they belong to, because their offsets count from its first
    // frame.
    if (!messages.empty()) host.SendMidi(messages, offsets);
    host.ProcessBlock(result.Left.data() + pos, result.Right.data() + pos, frames);
  }
  result.CpuSeconds = double(std::clock() - start) / CLOCKS_PER_SEC;
  return result;
}
