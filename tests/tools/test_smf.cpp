// The Standard MIDI File reader and the render of its events.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "Smf.h"
#include "VstHost.h"
#include "support/Peers.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Header(int format, int tracks, int division) {
  return {'M',
          'T',
          'h',
          'd',
          0,
          0,
          0,
          6,
          uint8_t(format >> 8),
          uint8_t(format),
          uint8_t(tracks >> 8),
          uint8_t(tracks),
          uint8_t(division >> 8),
          uint8_t(division)};
}

Bytes Chunk(const char* tag, const Bytes& body) {
  Bytes b(tag, tag + 4);
  const auto n = static_cast<uint32_t>(body.size());
  for (int s = 24; s >= 0; s -= 8) b.push_back(uint8_t(n >> s));
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

const Bytes kEnd = {0x00, 0xFF, 0x2F, 0x00};

TSmfSequence Read(const Bytes& b) { return ReadSmf(b.data(), b.size()); }

}  // namespace

TEST(Smf, FormatZeroWithRunningStatus) {
  // 96 ticks per quarter at the default 120 beats per minute: one tick is 1/192 s.
  // clang-format off
  const Bytes track = Cat({{0x00, 0x90, 60, 100},  // note on
                           {0x60, 64, 90},         // running status: another note on, a quarter later
                           {0x60, 60, 0},          // and a note on of velocity 0
                           // clang-format on
                           {0x81, 0x40, 0xB3, 7, 127},  // a VLQ delta of 192 ticks, controller on channel 4
                           {0x00, 0xE3, 0x00, 0x40},    // pitch bend
                           {0x00, 0xC3, 5},             // program change: one data byte
                           {0x00, 0xD3, 20},            // channel pressure: one data byte
                           kEnd});
  const TSmfSequence s = Read(Cat({Header(0, 1, 96), Chunk("MTrk", track)}));
  EXPECT_EQ(s.Format, 0);
  ASSERT_EQ(s.Events.size(), 7u);
  const struct {
    double seconds;
    std::array<uint8_t, 3> bytes;
    // clang-format off
  } expected[] = {{0.0, {0x90, 60, 100}}, {0.5, {0x90, 64, 90}}, {1.0, {0x90, 60, 0}}, {2.0, {0xB3, 7, 127}},
                  {2.0, {0xE3, 0x00, 0x40}}, {2.0, {0xC3, 5, 0}}, {2.0, {0xD3, 20, 0}}};
  // clang-format on
  for (size_t i = 0; i < s.Events.size(); ++i) {
    EXPECT_DOUBLE_EQ(s.Events[i].Seconds, expected[i].seconds) << i;
    EXPECT_EQ(s.Events[i].Bytes, expected[i].bytes) << i;
  }
  EXPECT_DOUBLE_EQ(s.LengthSeconds, 2.0);
}

TEST(Smf, FormatOneMergesTracksThroughTheTempoMap) {
  // Track 0 holds the tempo: 120 bpm, then 60 bpm from beat 1, then 240 bpm from beat 3.
  // clang-format off
  const Bytes tempo = Cat({{0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20},  // 500000 us
                           {0x60, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40},  // 1000000 us at tick 96
                           {0x81, 0x40, 0xFF, 0x51, 0x03, 0x03, 0xD0, 0x90},  // 250000 us at tick 288
                           kEnd});
  const Bytes notes = Cat({{0x60, 0x91, 60, 100},   // tick 96: 0.5 s
                           {0x81, 0x40, 0x81, 60, 0},  // tick 288: 0.5 + 2 x 1 s
                           {0x60, 0x91, 62, 100},   // tick 384: 2.5 + 1 x 0.25 s
                           // clang-format on
                           kEnd});
  const Bytes other = Cat({{0x60, 0x92, 48, 80}, kEnd});  // tick 96 on another track
  const Bytes unknown = Chunk("XTra", {1, 2, 3});         // chunks of other types are skipped
  const TSmfSequence s =
      Read(Cat({Header(1, 3, 96), Chunk("MTrk", tempo), unknown, Chunk("MTrk", notes), Chunk("MTrk", other)}));
  ASSERT_EQ(s.Events.size(), 4u);
  EXPECT_DOUBLE_EQ(s.Events[0].Seconds, 0.5);
  EXPECT_EQ(s.Events[0].Track, 1);  // same tick: track order
  EXPECT_EQ(s.Events[1].Track, 2);
  EXPECT_DOUBLE_EQ(s.Events[1].Seconds, 0.5);
  EXPECT_DOUBLE_EQ(s.Events[2].Seconds, 2.5);
  EXPECT_DOUBLE_EQ(s.Events[3].Seconds, 2.75);
  EXPECT_DOUBLE_EQ(s.LengthSeconds, 2.75);
}

TEST(Smf, SmpteDivisionIgnoresTempo) {
  // 25 frames of 40 ticks: one millisecond per tick.
  const Bytes track = Cat({{0x00, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40}, {0x83, 0x68, 0x90, 60, 100}, kEnd});
  const TSmfSequence s = Read(Cat({Header(0, 1, 0xE728), Chunk("MTrk", track)}));
  ASSERT_EQ(s.Events.size(), 1u);
  EXPECT_NEAR(s.Events[0].Seconds, 0.488, 1e-12);
}

TEST(Smf, MalformedFilesAreRefused) {
  const Bytes good = Cat({Header(0, 1, 96), Chunk("MTrk", Cat({{0x00, 0x90, 60, 100}, kEnd}))});
  Bytes shortTrack = good;
  shortTrack[14 + 7] = 0x40;  // track length beyond the file
  const struct {
    const char* what;
    Bytes data;
  } cases[] = {
      {"empty", {}},
      {"no header", Chunk("MTrk", kEnd)},
      {"cut in the header", {good.begin(), good.begin() + 10}},
      {"format 2", Cat({Header(2, 1, 96), Chunk("MTrk", kEnd)})},
      {"division 0", Cat({Header(0, 1, 0), Chunk("MTrk", kEnd)})},
      {"fewer tracks than counted", Cat({Header(1, 3, 96), Chunk("MTrk", kEnd)})},
      {"track longer than the file", shortTrack},
      {"cut inside an event", Cat({Header(0, 1, 96), Chunk("MTrk", {0x00, 0x90, 60})})},
      {"time of five bytes", Cat({Header(0, 1, 96), Chunk("MTrk", {0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 60, 1})})},
      {"data byte without status", Cat({Header(0, 1, 96), Chunk("MTrk", {0x00, 60, 100})})},
      {"running status after a meta event",
       Cat({Header(0, 1, 96), Chunk("MTrk", {0x00, 0x90, 60, 1, 0x00, 0xFF, 0x01, 0x00, 0x00, 61, 1})})},
      {"running status after system exclusive",
       Cat({Header(0, 1, 96), Chunk("MTrk", {0x00, 0x90, 60, 1, 0x00, 0xF0, 0x01, 0xF7, 0x00, 61, 1})})},
      {"system status in a track", Cat({Header(0, 1, 96), Chunk("MTrk", {0x00, 0xF1, 0x00})})},
      {"message cut by a status", Cat({Header(0, 1, 96), Chunk("MTrk", {0x00, 0x90, 60, 0x80, 60, 0})})},
      {"meta length beyond the track", Cat({Header(0, 1, 96), Chunk("MTrk", {0x00, 0xFF, 0x01, 0x7F, 'a'})})},
      {"sysex length beyond the track", Cat({Header(0, 1, 96), Chunk("MTrk", {0x00, 0xF0, 0x8F, 0x7F, 0xF7})})},
  };
  for (const auto& c : cases) EXPECT_THROW(Read(c.data), TSmfError) << c.what;
  EXPECT_THROW(ReadSmfFile("/nonexistent/file.mid"), TSmfError);
}

TEST(Smf, EventsSoundAtTheirTimeThroughAHost) {
  const std::string peer = TestSupport::FindAmsynth();
  if (peer.empty()) GTEST_SKIP() << "amsynth's VST 2 library is not installed";
  // A note from 0.5 s to 1.0 s, with a tempo change before it.
  const Bytes track = Cat({{0x00, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40},  // 60 bpm: 96 ticks a second
                           {0x30, 0x90, 60, 110},
                           {0x30, 60, 0},
                           kEnd});
  const TSmfSequence s = Read(Cat({Header(0, 1, 96), Chunk("MTrk", track)}));
  ASSERT_EQ(s.Events.size(), 2u);
  IGNORE_PEER_LEAKS();
  TVstHost host(peer);
  host.Start(44100, 256);
  const TRenderResult r = RenderMidiEvents(host, s.Events, 1.5);
  ASSERT_EQ(r.Left.size(), 66150u);
  auto peak = [&](double from, double to) {
    float p = 0;
    for (size_t i = size_t(from * 44100); i < size_t(to * 44100); ++i)
      p = std::max({p, std::fabs(r.Left[i]), std::fabs(r.Right[i])});
    return p;
  };
  EXPECT_LT(peak(0.0, 0.49), 1e-6f);
  EXPECT_GT(peak(0.5, 0.9), 0.01f);
}
