// The demo phrase, its block-by-block schedule and the render picture.
#include <gtest/gtest.h>

#include <cmath>

#include "Demo.h"
#include "WavePicture.h"

TEST(DemoPhrase, LastsAboutTwentySecondsWithChordsBassAndLead) {
  const std::vector<THostNote> notes = Demo::Phrase();
  double end = 0;
  int low = 0, high = 0;
  for (const THostNote& n : notes) {
    EXPECT_GE(n.Note, 0);
    EXPECT_LE(n.Note, 127);
    EXPECT_GE(n.Velocity, 1);
    EXPECT_LE(n.Velocity, 127);
    EXPECT_GT(n.LengthSeconds, 0);
    // Tracks the latest note end, since the last note to start need not be the last to stop.
    end = std::max(end, n.StartSeconds + n.LengthSeconds);
    low += n.Note < 48;
    high += n.Note >= 69;
  }
  EXPECT_NEAR(end, 20.0, 0.5);
  // The phrase's stated length runs past the last note-off, which leaves time for the sound to die
  // away.
  EXPECT_LT(end, Demo::PhraseSeconds());
  EXPECT_GE(low, 40);   // the bass line
  EXPECT_GE(high, 30);  // the lead
}

// The order of the parts counts: index 1 is checked as the bass and index 2 as the lead. The sum
// of their notes must equal the phrase, so a note left out of the parts shows.
TEST(DemoPhrase, ItsPartsAreChordsBassAndLeadOfThePhrase) {
  const std::vector<Demo::TPart> parts = Demo::Parts();
  ASSERT_EQ(parts.size(), 3u);
  size_t notes = 0;
  for (const Demo::TPart& p : parts) {
    EXPECT_FALSE(p.Program.empty()) << p.Role;
    notes += p.Notes.size();
  }
  EXPECT_EQ(notes, Demo::Phrase().size());
  // Starts from 127, the highest MIDI note, which is also the answer for an empty part.
  auto lowest = [](const std::vector<THostNote>& v) {
    int n = 127;
    for (const THostNote& x : v) n = std::min(n, x.Note);
    return n;
  };
  EXPECT_LT(lowest(parts[1].Notes), 48) << "the bass";
  EXPECT_GE(lowest(parts[2].Notes), 64) << "the lead";
}

// Offsets count from the start of the block: frame 511 in the block at 256 gives 255, and frame
// 1000 in the block at 768 gives 232. The last field of a note is its channel, hence 0x91 and 0x81
// for note 62.
TEST(DemoSchedule, HandsOutEveryEventOnceAtItsOffset) {
  // Notes at frames 0, 511, 512 and 1000 (one frame is one second here).
  const std::vector<THostNote> notes = {{60, 0, 511, 100, 0}, {62, 511, 1, 90, 1}, {64, 1000, 24, 80, 0}};
  Demo::TSchedule schedule(notes, 1.0);
  std::vector<std::array<uint8_t, 3>> messages;
  std::vector<int> offsets;
  struct Expect {
    int64_t Pos;
    std::vector<std::array<uint8_t, 3>> Messages;
    std::vector<int> Offsets;
  };
  const Expect blocks[] = {
      {0, {{0x90, 60, 100}}, {0}},
      // At frame 511 the off of note 60 comes before the on of note 62.
      {256, {{0x80, 60, 0}, {0x91, 62, 90}}, {255, 255}},
      {512, {{0x81, 62, 0}}, {0}},
      {768, {{0x90, 64, 80}}, {232}},
      {1024, {{0x80, 64, 0}}, {0}},
      {1280, {}, {}},
  };
  for (const Expect& e : blocks) {
    // Both vectors are reused from block to block, so Take has to replace their contents; the last
    // block expects them empty.
    schedule.Take(e.Pos, 256, messages, offsets);
    EXPECT_EQ(messages, e.Messages) << "block at " << e.Pos;
    EXPECT_EQ(offsets, e.Offsets) << "block at " << e.Pos;
  }
  schedule.Rewind();
  // After the rewind one long block holds the whole list: three notes, each with an on and an off.
  schedule.Take(0, 2000, messages, offsets);
  EXPECT_EQ(messages.size(), 6u);
}

TEST(WavePicture, FullScaleSineShowsAtZeroDecibelsInItsBin) {
  const double rate = 44100;
  const int bin = 93;  // a bin-centred frequency, about 1001 Hz
  // A frequency in the centre of a bin keeps the sine's level in that bin instead of sharing it
  // with a neighbour, so 0 dB can be expected closely.
  const double hz = bin * rate / WavePicture::FftSize;
  std::vector<float> s(44100);
  for (size_t i = 0; i < s.size(); ++i) s[i] = float(std::sin(2 * 3.14159265358979323846 * hz * double(i) / rate));
  const std::vector<double> db = WavePicture::MeanSpectrumDb(s, s);
  // A real signal's transform has FftSize / 2 + 1 distinct bins, from zero up to half the sample
  // rate.
  ASSERT_EQ(db.size(), size_t(WavePicture::FftSize / 2 + 1));
  EXPECT_NEAR(db[bin], 0.0, 0.05);
  EXPECT_LT(db[bin + 10], -60.0);
  const WavePicture::TPicture p = WavePicture::Draw(s, s, rate);
  EXPECT_EQ(p.Rgb.size(), size_t(p.Width) * size_t(p.Height) * 3);
  // Silence and an empty render still draw, with the spectrum at its floor.
  EXPECT_EQ(WavePicture::MeanSpectrumDb({}, {}).front(), WavePicture::FloorDb);
  // The picture's size does not depend on how much audio there is.
  EXPECT_EQ(WavePicture::Draw({}, {}, rate).Rgb.size(), p.Rgb.size());
}
