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

// Notes of one part of the phrase: 0 chords, 1 bass, 2 lead.
std::vector<THostNote> PartNotes(int part) {
  std::vector<THostNote> notes;
  const double eighth = Beat / 2;
  for (int bar = 0; bar < Bars; ++bar) {
    const double t0 = bar * Bar;
    const TChord& c = Progression[bar];
    const bool last = bar == Bars - 1;
    // Chords a touch shorter than the bar so each one releases before the next.
    if (part == 0)
      for (int tone : c.Tones) notes.push_back({tone, t0, last ? Bar : Bar - 0.05, 72, 0});
    // Bass: root on the beats, the octave on the off-beat of beat 4.
    if (part == 1) {
      for (int b = 0; b < 4; ++b) notes.push_back({c.Bass, t0 + b * Beat, Beat * 0.8, b == 0 ? 110 : 92, 0});
      if (!last) notes.push_back({c.Bass + 12, t0 + 3.5 * Beat, eighth * 0.8, 84, 0});
    }
    if (part == 2)
      for (const TLeadNote& l : LeadBars[bar])
        notes.push_back({l.Note, t0 + l.Start * eighth, l.Length * eighth * 0.9, l.Start == 0 ? 104 : 90, 0});
  }
  return notes;
}

// The factory programs that play the parts, and how loud each sits in the mix.
const struct {
  const char* Role;
  const char* Program;
  float Level;
} PartPrograms[] = {
    {"chords", "ST Ensemble", 0.8f}, {"bass", "BS Synth Punch", 1.4f}, {"lead", "LD Classic Saw", 1.3f}};

int FindProgram(TVstHost& host, const std::string& name) {
  for (int k = 0; k < host.Effect()->numPrograms; ++k) {
    char text[256] = {};
    host.Dispatch(effGetProgramNameIndexed, k, -1, text);
    if (name == text) return k;
  }
  return -1;
}

std::vector<THostNote> Phrase() {
  std::vector<THostNote> notes;
  for (int part = 0; part < 3; ++part) {
    const std::vector<THostNote> p = PartNotes(part);
    notes.insert(notes.end(), p.begin(), p.end());
  }
  return notes;
}

double PhraseSeconds() { return Bars * Bar + TailSeconds; }

std::vector<TPart> Parts() {
  std::vector<TPart> parts;
  for (int part = 0; part < 3; ++part)
    parts.push_back({PartPrograms[part].Role, PartPrograms[part].Program, PartNotes(part)});
  return parts;
}

TRenderResult Render(const std::string& library, double sampleRate, int blockSize, int program, std::string& title) {
  const double seconds = PhraseSeconds();
  std::vector<int> programs;
  if (program < 0) {
    TVstHost probe(library);
    probe.Start(sampleRate, blockSize);
    for (const auto& p : PartPrograms) programs.push_back(FindProgram(probe, p.Program));
    if (std::find(programs.begin(), programs.end(), -1) != programs.end()) programs.clear();
  }
  if (programs.empty()) {
    TVstHost host(library);
    host.Start(sampleRate, blockSize);
    if (program >= 0) host.Dispatch(effSetProgram, 0, program);
    char name[256] = {};
    host.Dispatch(effGetProgramName, 0, 0, name);
    title = name;
    return host.Render(Phrase(), seconds);
  }
  // One instance a part, as a sequencer plays three tracks, mixed at their levels.
  TRenderResult mix;
  title.clear();
  const std::vector<TPart> parts = Parts();
  for (size_t k = 0; k < parts.size(); ++k) {
    TVstHost host(library);
    host.Start(sampleRate, blockSize);
    host.Dispatch(effSetProgram, 0, programs[k]);
    const TRenderResult r = host.Render(parts[k].Notes, seconds);
    if (mix.Left.empty()) mix.Left.assign(r.Left.size(), 0.0f), mix.Right.assign(r.Right.size(), 0.0f);
    for (size_t i = 0; i < r.Left.size() && i < mix.Left.size(); ++i) {
      mix.Left[i] += PartPrograms[k].Level * r.Left[i];
      mix.Right[i] += PartPrograms[k].Level * r.Right[i];
    }
    mix.CpuSeconds += r.CpuSeconds;
    title += (title.empty() ? "" : " + ") + parts[k].Program;
  }
  return mix;
}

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

void RenderInTurn(const std::vector<TVstHost*>& hosts, std::vector<TSchedule>& schedules, int64_t frames, int blockSize,
                  std::vector<double>& cpu) {
  std::vector<float> left(static_cast<size_t>(blockSize)), right(static_cast<size_t>(blockSize));
  std::vector<std::array<uint8_t, 3>> messages;
  std::vector<int> offsets;
  cpu.resize(hosts.size(), 0.0);
  for (int64_t pos = 0; pos < frames; pos += blockSize) {
    const int n = static_cast<int>(std::min<int64_t>(blockSize, frames - pos));
    for (size_t h = 0; h < hosts.size(); ++h) {
      schedules[h].Take(pos, n, messages, offsets);
      const double start = ThreadCpuSeconds();
      if (!messages.empty()) hosts[h]->SendMidi(messages, offsets);
      hosts[h]->ProcessBlock(left.data(), right.data(), n);
      cpu[h] += ThreadCpuSeconds() - start;
    }
  }
}

}  // namespace Demo
