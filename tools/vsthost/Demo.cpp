#include "Demo.h"

#include <algorithm>
#include <cmath>

namespace Demo {

namespace {

constexpr double Beat = 60.0 / Tempo;
constexpr double Bar = 4 * Beat;

// One chord per bar: root of the bass and the three chord tones.
struct TChord {
  int Bass;
  int Tones[3];
};
const TChord Progression[Bars] = {
    {36, {60, 64, 67}},  // C
    {45, {57, 60, 64}},  // Am
    {41, {57, 60, 65}},  // F
    {43, {55, 59, 62}},  // G
    {36, {60, 64, 67}},  // C
    {40, {59, 64, 67}},  // Em
    {41, {57, 60, 65}},  // F
    {43, {55, 59, 62}},  // G
    {41, {57, 60, 65}},  // F
    {36, {55, 60, 64}},  // C, held to the end
};

// The lead: note, start and length in eighths from the start of the bar.
struct TLeadNote {
  int Note, Start, Length;
};
const std::vector<TLeadNote> LeadBars[Bars] = {
    {{72, 0, 2}, {74, 2, 1}, {76, 3, 3}, {79, 6, 2}},
    {{76, 0, 3}, {72, 3, 1}, {69, 4, 4}},
    {{72, 0, 2}, {77, 2, 2}, {76, 4, 1}, {74, 5, 1}, {72, 6, 2}},
    {{71, 0, 4}, {74, 4, 2}, {79, 6, 2}},
    {{84, 0, 2}, {83, 2, 1}, {81, 3, 1}, {79, 4, 4}},
    {{76, 0, 2}, {79, 2, 2}, {83, 4, 4}},
    {{81, 0, 3}, {77, 3, 1}, {72, 4, 2}, {76, 6, 2}},
    {{74, 0, 2}, {71, 2, 2}, {67, 4, 2}, {74, 6, 2}},
    {{72, 0, 4}, {69, 4, 2}, {65, 6, 2}},
    {{72, 0, 8}},
};

}  // namespace

std::vector<THostNote> Phrase() {
  std::vector<THostNote> notes;
  const double eighth = Beat / 2;
  for (int bar = 0; bar < Bars; ++bar) {
    const double t0 = bar * Bar;
    const TChord& c = Progression[bar];
    const bool last = bar == Bars - 1;
    // Chords a touch shorter than the bar so each one releases before the next.
    for (int tone : c.Tones) notes.push_back({tone, t0, last ? Bar : Bar - 0.05, 72, 0});
    // Bass: root on the beats, the octave on the off-beat of beat 4.
    for (int b = 0; b < 4; ++b) notes.push_back({c.Bass, t0 + b * Beat, Beat * 0.8, b == 0 ? 110 : 92, 0});
    if (!last) notes.push_back({c.Bass + 12, t0 + 3.5 * Beat, eighth * 0.8, 84, 0});
    for (const TLeadNote& l : LeadBars[bar])
      notes.push_back({l.Note, t0 + l.Start * eighth, l.Length * eighth * 0.9, l.Start == 0 ? 104 : 90, 0});
  }
  return notes;
}

double PhraseSeconds() { return Bars * Bar + TailSeconds; }

TSchedule::TSchedule(const std::vector<THostNote>& notes, double sampleRate) {
  for (const THostNote& n : notes) {
    const auto ch = static_cast<uint8_t>(n.Channel & 15);
    const auto on = static_cast<int64_t>(std::llround(n.StartSeconds * sampleRate));
    const auto off = static_cast<int64_t>(std::llround((n.StartSeconds + n.LengthSeconds) * sampleRate));
    Events.push_back({on, {uint8_t(0x90 | ch), uint8_t(n.Note & 127), uint8_t(n.Velocity & 127)}});
    Events.push_back({off, {uint8_t(0x80 | ch), uint8_t(n.Note & 127), 0}});
  }
  // Offs before ons at the same frame, so a repeated note is released before it restarts.
  std::stable_sort(Events.begin(), Events.end(), [](const TEvent& a, const TEvent& b) {
    if (a.Frame != b.Frame) return a.Frame < b.Frame;
    return (a.Bytes[0] & 0xF0) == 0x80 && (b.Bytes[0] & 0xF0) == 0x90;
  });
}

void TSchedule::Take(int64_t position, int frames, std::vector<std::array<uint8_t, 3>>& messages,
                     std::vector<int>& offsets) {
  messages.clear();
  offsets.clear();
  while (Next < Events.size() && Events[Next].Frame < position + frames) {
    messages.push_back(Events[Next].Bytes);
    offsets.push_back(static_cast<int>(std::max<int64_t>(0, Events[Next].Frame - position)));
    ++Next;
  }
}

}  // namespace Demo
