// The built-in phrase of the demo verb, and what the demo and bench verbs
// need to drive one or more hosts block by block.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "VstHost.h"

namespace Demo {

// Tempo of the phrase; its length is Bars bars of four beats.
constexpr double Tempo = 120;
constexpr int Bars = 10;
// The phrase plus a tail for the last release.
constexpr double TailSeconds = 1.5;

// Chords, a bass line and a lead over Bars bars, about 20 seconds.
std::vector<THostNote> Phrase();
double PhraseSeconds();

// The phrase in its three parts, each with the factory program that plays it.
struct TPart {
  std::string Role;
  std::string Program;
  std::vector<THostNote> Notes;
};
std::vector<TPart> Parts();

// The phrase through a library: each part on an instance of its own with its
// program, when the library has programs of those names and no program is
// asked for; otherwise every part on one instance with the given program
// (-1: the library's current one). Title names what played.
TRenderResult Render(const std::string& library, double sampleRate, int blockSize, int program, std::string& title);

// Note-ons and note-offs in frame order, handed out one host block at a time.
class TSchedule {
 public:
  TSchedule(const std::vector<THostNote>& notes, double sampleRate);
  // The events that fall into [position, position + frames), as offsets into that block.
  void Take(int64_t position, int frames, std::vector<std::array<uint8_t, 3>>& messages, std::vector<int>& offsets);
  void Rewind() { Next = 0; }

 private:
  struct TEvent {
    int64_t Frame;
    std::array<uint8_t, 3> Bytes;
  };
  std::vector<TEvent> Events;
  size_t Next = 0;
};

// Renders `frames` frames through every host in turn, one block of at most
// blockSize each, every host fed its own schedule, so load and clock changes
// of the machine fall on all alike; adds each host's audio-thread CPU seconds
// to cpu[h].
void RenderInTurn(const std::vector<TVstHost*>& hosts, std::vector<TSchedule>& schedules, int64_t frames, int blockSize,
                  std::vector<double>& cpu);

}  // namespace Demo
