// Standard MIDI Files (formats 0 and 1): the channel messages of all tracks
// on one time line in seconds, with the tempo map applied.
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

class TVstHost;
struct TRenderResult;

class TSmfError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct TSmfEvent {
  double Seconds = 0;
  int64_t Tick = 0;
  int Track = 0;
  std::array<uint8_t, 3> Bytes{};  // status and up to two data bytes; unused bytes 0
};

struct TSmfSequence {
  int Format = 0;
  int TrackCount = 0;
  int Division = 0;               // ticks per quarter note, or the raw SMPTE division when negative
  std::vector<TSmfEvent> Events;  // in time order; events of one tick keep track and file order
  double LengthSeconds = 0;       // up to the last event or end of track
};

// Reads a whole file held in memory. Throws TSmfError for data that is cut
// short, counts or lengths beyond the data, format 2, and malformed events.
TSmfSequence ReadSmf(const uint8_t* data, size_t size);
TSmfSequence ReadSmfFile(const std::string& path);

// Plays the events through the host in blocks of its started size, each at the
// frame offset of its time, and renders `seconds` of audio.
TRenderResult RenderMidiEvents(TVstHost& host, const std::vector<TSmfEvent>& events, double seconds);
