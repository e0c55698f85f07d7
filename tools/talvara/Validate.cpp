#include "Validate.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "EditorHostWindow.h"
#include "VstHost.h"

namespace {

// No sound settings should come near this: 80 dB above full scale.
constexpr double kCeiling = 1e4;
// Below this a block counts as silent.
constexpr double kAudible = 1e-4;
constexpr double kRate = 44100;
constexpr int kBlock = 512;
// Host text buffers: a text must end within this many bytes.
constexpr size_t kTextBuffer = 64;

using Bytes = std::vector<uint8_t>;
using Midi = std::array<uint8_t, 3>;

std::string Format(const char* format, ...) {
  char buffer[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return buffer;
}

struct TSettings {
  std::string Library;
  bool Strict = false;
  double Seconds = 2;
  uint32_t Seed = 1;
  // Parameters whose display text may be empty (inclusive ranges).
  std::vector<std::pair<int, int>> AllowEmpty;
  // Whether effEditGetRect may be asked: some toolkits end the process when
  // asked for a window size without a display.
  bool AskEditorSize = false;
  // Checks to run; all when empty.
  std::vector<std::string> Only;
  bool Runs(const std::string& check) const {
    return Only.empty() || std::find(Only.begin(), Only.end(), check) != Only.end();
  }
  bool EmptyAllowed(int index) const {
    for (const auto& [a, b] : AllowEmpty)
      if (index >= a && index <= b) return true;
    return false;
  }
};

// Peak and finiteness of everything an instance played.
struct TLevel {
  double Peak = 0;
  bool Finite = true;
  void Add(const float* x, int n) {
    for (int i = 0; i < n; ++i) {
      if (!std::isfinite(x[i])) {
        Finite = false;
        continue;
      }
      Peak = std::max(Peak, double(std::fabs(x[i])));
    }
  }
  void Add(const TLevel& other) {
    Peak = std::max(Peak, other.Peak);
    Finite = Finite && other.Finite;
  }
  bool Bounded() const { return Finite && Peak <= kCeiling; }
  std::string Text() const { return Finite ? Format("peak %.3g", Peak) : std::string("NOT FINITE"); }
};

// One host block after another, with the events of each block.
class TPlayer {
 public:
  TPlayer(TVstHost& host, int block)
      : Host(host), Block(block), Left(static_cast<size_t>(block)), Right(static_cast<size_t>(block)) {}
  TLevel Run(int frames, const std::vector<Midi>& events = {}) {
    TLevel level;
    if (!events.empty()) Host.SendMidi(events, std::vector<int>(events.size(), 0));
    for (int done = 0; done < frames;) {
      const int n = std::min(Block, frames - done);
      Host.ProcessBlock(Left.data(), Right.data(), n);
      level.Add(Left.data(), n);
      level.Add(Right.data(), n);
      done += n;
    }
    return level;
  }
  TVstHost& Host;
  int Block;
  std::vector<float> Left, Right;
};

std::vector<Midi> Chord(bool on) {
  std::vector<Midi> m;
  for (uint8_t note : {48, 55, 60, 64}) m.push_back({uint8_t(on ? 0x90 : 0x80), note, uint8_t(on ? 100 : 0)});
  return m;
}

void SetRandomValues(TVstHost& host, uint32_t seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  for (int i = 0; i < host.Effect()->numParams; ++i) host.SetParameter(i, unit(gen));
}

// The phrase whose renders are compared bit for bit.
TRenderResult RenderPhrase(TVstHost& host) {
  return host.Render({{60, 0.01, 0.3, 100, 0}, {64, 0.05, 0.3, 90, 3}, {67, 0.1, 0.3, 80, 9}}, 0.6);
}

bool SameRender(const TRenderResult& a, const TRenderResult& b) {
  return a.Left.size() == b.Left.size() &&
         std::memcmp(a.Left.data(), b.Left.data(), a.Left.size() * sizeof(float)) == 0 &&
         std::memcmp(a.Right.data(), b.Right.data(), a.Right.size() * sizeof(float)) == 0;
}

// What the plug-in told the host about its editor's gestures: begins and
// ends per parameter, and the automation between them.
class TEditLog {
 public:
  struct TSummary {
    int Begins = 0, Ends = 0, Unmatched = 0, Nested = 0, OutsideGesture = 0;
    std::set<int> Automated;
  };
  void Add(int32_t opcode, int32_t index) {
    std::lock_guard<std::mutex> g(Guard);
    const bool open = Open.count(index) != 0;
    if (opcode == audioMasterBeginEdit) {
      ++Log.Begins;
      if (open) ++Log.Nested;
      Open.insert(index);
    } else if (opcode == audioMasterEndEdit) {
      ++Log.Ends;
      if (!open) ++Log.Unmatched;
      Open.erase(index);
    } else if (opcode == audioMasterAutomate) {
      if (!open) ++Log.OutsideGesture;
      Log.Automated.insert(index);
    }
  }
  int OpenGestures() {
    std::lock_guard<std::mutex> g(Guard);
    return static_cast<int>(Open.size());
  }
  TSummary Summary() {
    std::lock_guard<std::mutex> g(Guard);
    return Log;
  }

 private:
  std::mutex Guard;
  std::set<int> Open;
  TSummary Log;
};

// Ends the process with a failure line when the step it was told of takes
// longer than the limit: a plug-in that hangs in a call must not hang the
// validator with it.
class TWatchdog {
 public:
  explicit TWatchdog(double limitSeconds) : Limit(limitSeconds), Thread([this] { Watch(); }) {}
  ~TWatchdog() {
    {
      std::lock_guard<std::mutex> g(Guard);
      Done = true;
    }
    Wake.notify_all();
    Thread.join();
  }
  // A new step begins now; an empty name ends the watch of steps.
  void Step(const char* name) {
    std::lock_guard<std::mutex> g(Guard);
    Name = name;
    Since = std::chrono::steady_clock::now();
  }

 private:
  void Watch() {
    std::unique_lock<std::mutex> g(Guard);
    while (!Done) {
      Wake.wait_for(g, std::chrono::milliseconds(200));
      if (Done || !*Name) continue;
      const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - Since).count();
      if (waited < Limit) continue;
      std::printf("FAIL editor: %s did not come back within %.0f s\n", Name, Limit);
      std::fflush(stdout);
      std::_Exit(1);
    }
  }

  double Limit;
  std::mutex Guard;
  std::condition_variable Wake;
  const char* Name = "";
  std::chrono::steady_clock::time_point Since = std::chrono::steady_clock::now();
  bool Done = false;
  std::thread Thread;
};

class TValidator {
 public:
  explicit TValidator(TSettings settings) : S(std::move(settings)) {}

  int Run() {
    std::printf("validating %s%s, %.2g s per timed check, seed %u\n", S.Library.c_str(), S.Strict ? " (strict)" : "",
                S.Seconds, S.Seed);
    Check("instances", [this] { return Instances(); });
    Check("rates-and-blocks", [this] { return RatesAndBlocks(); });
    Check("parameter-fuzz", [this] { return ParameterFuzz(); });
    Check("automation", [this] { return Automation(); });
    Check("state-round-trip", [this] { return StateRoundTrip(); });
    Check("damaged-chunks", [this] { return DamagedChunks(); });
    Check("threads", [this] { return Threads(); });
    Check("midi-fuzz", [this] { return MidiFuzz(); });
    Check("display-texts", [this] { return DisplayTexts(); });
    Check("editor", [this] { return Editor(); });
    std::printf("%d passed, %d failed\n", Passed, Failed);
    return Failed ? 1 : 0;
  }

 private:
  struct TVerdict {
    bool Pass;
    std::string Figures;
    // Nothing could be checked (no display for a window): neither a pass nor a failure.
    bool Skipped = false;
  };
  static TVerdict Skip(const std::string& why) { return {false, why, true}; }

  void Check(const char* name, const std::function<TVerdict()>& check) {
    if (!S.Runs(name)) return;
    TVerdict v{false, ""};
    try {
      v = check();
    } catch (const std::exception& e) {
      v = {false, std::string("stopped: ") + e.what()};
    }
    std::printf("%s %s: %s\n", v.Skipped ? "SKIP" : v.Pass ? "PASS" : "FAIL", name, v.Figures.c_str());
    std::fflush(stdout);
    if (!v.Skipped) (v.Pass ? Passed : Failed)++;
  }

  std::unique_ptr<TVstHost> Open(double rate = kRate, int block = kBlock) {
    auto host = std::make_unique<TVstHost>(S.Library);
    host->Start(rate, block);
    return host;
  }

  // Scales a count with --seconds, at least `minimum`.
  int Count(double perSecond, int minimum) const {
    return std::max(minimum, static_cast<int>(std::lround(perSecond * S.Seconds)));
  }

  // 50 instances opened and closed one after another, then 8 open at once,
  // each playing, closed in the order they were opened.
  TVerdict Instances() {
    TLevel level;
    for (int i = 0; i < 50; ++i) {
      auto host = Open();
      TPlayer p(*host, kBlock);
      level.Add(p.Run(kBlock, {{0x90, uint8_t(40 + i), 100}}));
    }
    std::vector<std::unique_ptr<TVstHost>> open;
    for (int i = 0; i < 8; ++i) open.push_back(Open());
    std::vector<TPlayer> players;
    for (auto& h : open) players.emplace_back(*h, kBlock);
    for (int b = 0; b < 40; ++b)
      for (size_t i = 0; i < players.size(); ++i)
        level.Add(
            players[i].Run(kBlock, b == 0 ? std::vector<Midi>{{0x90, uint8_t(48 + 4 * i), 100}} : std::vector<Midi>{}));
    open.clear();
    return {level.Bounded(), "50 opened and closed one after another, 8 open at once, " + level.Text()};
  }

  // Every rate with several blocks sizes, changed between suspend and resume
  // as hosts do; a held note must sound, finite and bounded, at each.
  TVerdict RatesAndBlocks() {
    const int rates[] = {22050, 32000, 44100, 48000, 88200, 96000, 176400, 192000};
    const int blocks[] = {1, 17, 64, 256, 512, 1000, 4096, 8192};
    auto host = Open();
    TLevel level;
    double quietest = 1e30;
    std::string quietWhere, badWhere;
    int combinations = 0;
    for (int rate : rates)
      for (int block : blocks) {
        host->Dispatch(effMainsChanged, 0, 0);
        host->SampleRate = rate;
        host->BlockSize = block;
        host->Dispatch(effSetSampleRate, 0, 0, nullptr, static_cast<float>(rate));
        host->Dispatch(effSetBlockSize, 0, block);
        host->Dispatch(effMainsChanged, 0, 1);
        TPlayer p(*host, block);
        const TLevel held = p.Run(static_cast<int>(0.12 * rate), {{0x90, 69, 110}});
        const TLevel after = p.Run(static_cast<int>(0.03 * rate), {{0x80, 69, 0}});
        level.Add(held);
        level.Add(after);
        if (!held.Bounded() || !after.Bounded()) badWhere = Format(" (%d Hz, block %d)", rate, block);
        if (held.Peak < quietest) {
          quietest = held.Peak;
          quietWhere = Format("%d Hz, block %d", rate, block);
        }
        ++combinations;
      }
    const bool sounds = quietest > kAudible;
    return {level.Bounded() && (sounds || !S.Strict),
            Format("%d rate and block combinations, 22050-192000 Hz, blocks 1-8192; quietest note %.3g at %s; ",
                   combinations, quietest, quietWhere.c_str()) +
                level.Text() + badWhere + (sounds ? "" : "; a note stayed silent")};
  }

  // Random values for every parameter: output finite and bounded; strictly,
  // also no tail that grows after the notes end.
  TVerdict ParameterFuzz() {
    const int sets = Count(8, 4);
    TLevel all;
    int loudest = -1, growing = -1;
    double growFrom = 0, growTo = 0;
    std::string firstBad;
    for (int s = 0; s < sets; ++s) {
      const uint32_t seed = S.Seed * 1000003u + static_cast<uint32_t>(s);
      auto host = Open();
      SetRandomValues(*host, seed);
      TPlayer p(*host, kBlock);
      TLevel level = p.Run(static_cast<int>(kRate), Chord(true));
      level.Add(p.Run(static_cast<int>(0.1 * kRate), Chord(false)));
      // The tail in half seconds: one still rising to a new height at its
      // end grows (a long tail may linger, and a pre-delayed echo come late,
      // but both peak earlier).
      double before = 0, last = 0;
      for (int w = 0; w < 6; ++w) {
        const TLevel window = p.Run(static_cast<int>(0.5 * kRate));
        level.Add(window);
        if (w < 5) before = std::max(before, window.Peak);
        last = window.Peak;
      }
      if (level.Peak > all.Peak) loudest = s;
      all.Add(level);
      if (!level.Bounded() && firstBad.empty())
        firstBad = Format("; set %d (seed %u): %s", s, seed, level.Text().c_str());
      if (growing < 0 && last > 1e-2 && last > 2 * before) {
        growing = s;
        growFrom = before;
        growTo = last;
      }
    }
    std::string figures =
        Format("%d random sets (seed %u), loudest %s in set %d", sets, S.Seed, all.Text().c_str(), loudest) + firstBad;
    if (growing >= 0)
      figures += Format("; set %d (seed %u): tail grows from %.3g to %.3g after the notes end", growing,
                        S.Seed * 1000003u + static_cast<uint32_t>(growing), growFrom, growTo);
    return {all.Bounded() && (growing < 0 || !S.Strict), figures};
  }

  // A handful of parameters moved to random values before every block, on
  // the audio thread as hosts send automation, while notes come and go.
  TVerdict Automation() {
    auto host = Open();
    std::mt19937 gen(S.Seed * 7919u);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const int n = host->Effect()->numParams;
    std::uniform_int_distribution<int> param(0, std::max(0, n - 1));
    const int blocks = Count(kRate / 256, 100);
    TPlayer p(*host, 256);
    TLevel level;
    int changes = 0;
    for (int b = 0; b < blocks; ++b) {
      for (int k = 0; k < 8 && n > 0; ++k, ++changes) host->SetParameter(param(gen), unit(gen));
      std::vector<Midi> events;
      if (b % 40 == 0) events = Chord(true);
      if (b % 40 == 30) events = Chord(false);
      level.Add(p.Run(256, events));
    }
    return {level.Bounded(), Format("%d blocks of 256 with %d parameter changes, ", blocks, changes) + level.Text()};
  }

  // Random sets saved, loaded into a fresh instance and into one that held
  // other values, saved again: the same bytes, and the same render.
  TVerdict StateRoundTrip() {
    const int sets = Count(2, 3);
    int sameBytes = 0, sameRenders = 0;
    std::string firstBad;
    auto note = [&](int s, const char* what) {
      if (firstBad.empty()) firstBad = Format("; set %d: %s", s, what);
    };
    for (int s = 0; s < sets; ++s) {
      const uint32_t seed = S.Seed * 2000003u + static_cast<uint32_t>(s);
      Bytes bank, program;
      {
        auto source = Open();
        SetRandomValues(*source, seed);
        TPlayer(*source, kBlock).Run(kBlock);
        bank = source->GetChunk(false);
        program = source->GetChunk(true);
      }
      if (bank.empty()) throw std::runtime_error("the instrument gives no chunk");
      auto used = Open();
      SetRandomValues(*used, seed ^ 0x5555u);
      if (used->SetChunk(bank, false) == 0) note(s, "a chunk it wrote itself was refused");
      // Each compared render comes right after an instance was opened, so
      // instruments that seed their noise per instance start both alike.
      TRenderResult freshRender;
      bool ok = true;
      auto expectSame = [&](const Bytes& saved, const Bytes& original, const char* what) {
        if (saved == original) return;
        ok = false;
        note(s, what);
      };
      {
        auto fresh = Open();
        if (fresh->SetChunk(bank, false) == 0) note(s, "a chunk it wrote itself was refused");
        freshRender = RenderPhrase(*fresh);
        expectSame(fresh->GetChunk(false), bank, "the bank chunk saved after loading differs");
        expectSame(fresh->GetChunk(true), program, "the program chunk saved after loading differs");
      }
      { auto reseed = Open(); }
      const TRenderResult usedRender = RenderPhrase(*used);
      expectSame(used->GetChunk(false), bank, "loaded over other values, the bank saves differently");
      if (ok) ++sameBytes;
      if (SameRender(freshRender, usedRender))
        ++sameRenders;
      else
        note(s, "loaded over other values, it renders differently");
    }
    return {
        sameBytes == sets && sameRenders == sets,
        Format("%d random sets: %d saved back byte-identical, %d rendered identically", sets, sameBytes, sameRenders) +
            firstBad};
  }

  // Cut and garbled chunks of another state: refused, and the state of the
  // instance that got them unchanged.
  TVerdict DamagedChunks() {
    Bytes otherBank, otherProgram;
    {
      auto other = Open();
      SetRandomValues(*other, S.Seed * 3000017u);
      TPlayer(*other, kBlock).Run(kBlock);
      otherBank = other->GetChunk(false);
      otherProgram = other->GetChunk(true);
    }
    auto host = Open();
    SetRandomValues(*host, S.Seed * 3000019u);
    TPlayer p(*host, kBlock);
    p.Run(kBlock, Chord(true));
    const Bytes bank = host->GetChunk(false), program = host->GetChunk(true);
    std::mt19937 gen(S.Seed * 3000023u);
    int tried = 0, refused = 0, changed = 0;
    std::string firstBad;
    for (bool isProgram : {false, true}) {
      const Bytes& good = isProgram ? otherProgram : otherBank;
      if (good.size() < 2) continue;
      std::vector<size_t> cuts = {1,
                                  2,
                                  3,
                                  4,
                                  5,
                                  6,
                                  7,
                                  8,
                                  9,
                                  10,
                                  11,
                                  12,
                                  13,
                                  14,
                                  15,
                                  16,
                                  20,
                                  24,
                                  good.size() / 4,
                                  good.size() / 3,
                                  good.size() / 2,
                                  good.size() - 4,
                                  good.size() - 1};
      std::uniform_int_distribution<size_t> anywhere(1, good.size() - 1);
      for (int k = 0; k < 16; ++k) cuts.push_back(anywhere(gen));
      std::vector<Bytes> damaged;
      for (size_t c : cuts)
        if (c > 0 && c < good.size()) damaged.emplace_back(good.begin(), good.begin() + static_cast<long>(c));
      for (size_t size : {size_t(16), size_t(100), good.size()}) {
        Bytes garbage(size);
        for (auto& b : garbage) b = static_cast<uint8_t>(gen());
        damaged.push_back(garbage);
      }
      for (const Bytes& d : damaged) {
        ++tried;
        if (host->SetChunk(d, isProgram) == 0) ++refused;
        if (host->GetChunk(false) != bank || host->GetChunk(true) != program) {
          ++changed;
          if (firstBad.empty())
            firstBad =
                Format("; a %s of %zu bytes changed the state", isProgram ? "program chunk" : "bank chunk", d.size());
          host->SetChunk(bank, false);
        }
      }
    }
    const TLevel level = p.Run(static_cast<int>(0.2 * kRate), Chord(false));
    const bool pass = changed == 0 && level.Bounded() && (refused == tried || !S.Strict);
    return {pass, Format("%d damaged chunks, %d refused, %d changed the state; then ", tried, refused, changed) +
                      level.Text() + firstBad};
  }

  // A thread saving the bank beside one changing programs, names and program
  // chunks and asking for texts and the editor size, while this thread plays.
  TVerdict Threads() {
    auto host = Open();
    const Bytes program = host->GetChunk(true);
    std::atomic<bool> stop{false};
    std::atomic<int> saves{0}, edits{0}, moved{0};
    std::thread saver([&] {
      while (!stop) {
        void* data = nullptr;
        const intptr_t size = host->Dispatch(effGetChunk, 0, 0, &data);
        if (size <= 0 || !data) continue;
        const Bytes copy(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
        std::this_thread::yield();
        // The chunk handed out must stay as it was until this thread asks again.
        if (std::memcmp(copy.data(), data, copy.size()) != 0) ++moved;
        ++saves;
      }
    });
    std::thread editor([&] {
      const int programs = std::max(1, host->Effect()->numPrograms);
      const int params = std::max(1, host->Effect()->numParams);
      char text[256];
      for (int k = 0; !stop; ++k, ++edits) {
        host->Dispatch(effSetProgram, 0, k % std::min(programs, 8));
        const std::string name = "Edit " + std::to_string(k);
        host->Dispatch(effSetProgramName, 0, 0, const_cast<char*>(name.c_str()));
        host->Dispatch(effGetProgramName, 0, 0, text);
        host->Dispatch(effGetProgramNameIndexed, k % programs, 0, text);
        if (!program.empty())
          host->Dispatch(effSetChunk, 1, static_cast<intptr_t>(program.size()), const_cast<uint8_t*>(program.data()));
        void* data = nullptr;
        host->Dispatch(effGetChunk, 1, 0, &data);
        if (S.AskEditorSize) {
          ERect* rect = nullptr;
          host->Dispatch(effEditGetRect, 0, 0, &rect);
        }
        host->Dispatch(effGetParamDisplay, k % params, 0, text);
        host->Dispatch(effGetParamName, k % params, 0, text);
        host->Dispatch(effCanDo, 0, 0, const_cast<char*>("receiveVstMidiEvent"));
      }
    });
    TPlayer p(*host, 256);
    TLevel level;
    // Audio runs for the given time and until both threads have been at it a
    // while, however fast or slow the machine (a sanitizer build is slow).
    const auto start = std::chrono::steady_clock::now();
    auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
    int blocks = 0;
    while (elapsed() < 120 && (elapsed() < S.Seconds || saves < 50 || edits < 50)) {
      std::vector<Midi> events;
      if (blocks % 20 == 0) events = Chord(true);
      if (blocks % 20 == 15) events = Chord(false);
      level.Add(p.Run(256, events));
      ++blocks;
    }
    stop = true;
    saver.join();
    editor.join();
    return {level.Bounded() && moved == 0 && saves >= 50 && edits >= 50,
            Format("%d audio blocks beside %d bank saves and %d rounds of program, name and chunk changes; "
                   "%d saved chunks changed while held; ",
                   blocks, saves.load(), edits.load(), moved.load()) +
                level.Text() + (S.AskEditorSize ? "" : "; editor size not asked (no display; --editor asks)")};
  }

  // Random events on all channels: notes, controllers (RPN and NRPN numbers
  // among them), programs, bend, pressure, system bytes, and data bytes
  // without a status as running status leaves them.
  TVerdict MidiFuzz() {
    auto host = Open();
    std::mt19937 gen(S.Seed * 5000011u);
    auto byte = [&](int lo, int hi) { return static_cast<uint8_t>(std::uniform_int_distribution<int>(lo, hi)(gen)); };
    const int blocks = Count(kRate / 256, 100);
    std::vector<float> l(256), r(256);
    TLevel level;
    int events = 0, running = 0;
    unsigned channels = 0;
    for (int b = 0; b < blocks; ++b) {
      std::vector<Midi> messages;
      std::vector<int> offsets;
      const int count = byte(0, 12);
      for (int k = 0; k < count; ++k) {
        const uint8_t channel = byte(0, 15);
        const int kind = byte(0, 19);
        Midi m;
        if (kind < 6) {
          m = {uint8_t(0x90 | channel), byte(0, 127), byte(0, 127)};
        } else if (kind < 9) {
          m = {uint8_t(0x80 | channel), byte(0, 127), byte(0, 127)};
        } else if (kind < 13) {
          m = {uint8_t(0xB0 | channel), byte(0, 127), byte(0, 127)};
        } else if (kind == 13) {
          m = {uint8_t(0xC0 | channel), byte(0, 127), 0};
        } else if (kind == 14) {
          m = {uint8_t(0xE0 | channel), byte(0, 127), byte(0, 127)};
        } else if (kind == 15) {
          m = {uint8_t(byte(0, 1) ? 0xA0 | channel : 0xD0 | channel), byte(0, 127), byte(0, 127)};
        } else if (kind == 16) {
          m = {byte(0xF0, 0xFF), byte(0, 127), byte(0, 127)};
        } else {
          m = {byte(0, 127), byte(0, 127), 0};  // running status: the data bytes alone
          ++running;
        }
        if (m[0] >= 0x80 && m[0] < 0xF0) channels |= 1u << (m[0] & 15);
        messages.push_back(m);
        offsets.push_back(byte(0, 255));
      }
      std::sort(offsets.begin(), offsets.end());
      if (!messages.empty()) host->SendMidi(messages, offsets);
      events += count;
      host->ProcessBlock(l.data(), r.data(), 256);
      level.Add(l.data(), 256);
      level.Add(r.data(), 256);
    }
    int reached = 0;
    for (unsigned c = channels; c; c &= c - 1) ++reached;
    return {level.Bounded() && reached == 16,
            Format("%d events in %d blocks on %d channels, %d in running status; ", events, blocks, reached, running) +
                level.Text()};
  }

  // Whether the text a host buffer received ends within the buffer, and how long it is.
  static bool Terminated(const char* buffer, size_t& length) {
    const void* end = std::memchr(buffer, 0, kTextBuffer);
    if (!end) return false;
    length = static_cast<size_t>(static_cast<const char*>(end) - buffer);
    return true;
  }

  // Every parameter's name, label and display text over its whole range,
  // every program name and the identity strings: terminated, and names and
  // display texts not empty.
  TVerdict DisplayTexts() {
    auto host = Open();
    const int n = host->Effect()->numParams;
    const int steps = S.Strict ? 200 : 100;
    int texts = 0, bad = 0, allowedEmpty = 0;
    size_t longest = 0;
    std::string firstBad;
    char buffer[512];
    auto ask = [&](int32_t opcode, int index, intptr_t value, bool mayBeEmpty, const std::string& what) {
      std::memset(buffer, 0x7F, sizeof buffer);
      host->Dispatch(opcode, index, value, buffer);
      ++texts;
      size_t length = 0;
      const bool terminated = Terminated(buffer, length);
      if (terminated) longest = std::max(longest, length);
      if (terminated && (length > 0 || mayBeEmpty)) return true;
      ++bad;
      if (firstBad.empty()) firstBad = "; " + what + (terminated ? " is empty" : " is not terminated");
      return false;
    };
    for (int opcode : {effGetEffectName, effGetVendorString, effGetProductString})
      ask(opcode, 0, 0, false, Format("identity string %d", opcode));
    for (int k = 0; k < host->Effect()->numPrograms; ++k)
      ask(effGetProgramNameIndexed, k, -1, true, Format("program %d's name", k));
    for (int i = 0; i < n; ++i) {
      ask(effGetParamName, i, 0, false, Format("parameter %d's name", i));
      ask(effGetParamLabel, i, 0, true, Format("parameter %d's label", i));
      const float before = host->GetParameter(i);
      bool allowedSeen = false;
      for (int step = 0; step <= steps; ++step) {
        const float v = static_cast<float>(step) / static_cast<float>(steps);
        host->SetParameter(i, v);
        const bool allowed = S.EmptyAllowed(i);
        if (!ask(effGetParamDisplay, i, 0, allowed, Format("parameter %d's display text at %.3f", i, v))) break;
        if (allowed && buffer[0] == 0) allowedSeen = true;
      }
      if (allowedSeen) ++allowedEmpty;
      host->SetParameter(i, before);
    }
    std::string figures = Format("%d parameters at %d values each, %d texts in all, longest %zu characters, %d faulty",
                                 n, steps + 1, texts, longest, bad);
    if (allowedEmpty) figures += Format(", %d parameters empty where --allow-empty lets them be", allowedEmpty);
    return {bad == 0, figures + firstBad};
  }

  // The editor opened in a host window of our own, driven with the mouse and
  // closed again, several times, while another thread plays notes as a
  // sequencer's audio thread does: presses, drags and the wheel at random
  // places must move parameters, every gesture towards the host must come as
  // a begin and an end around its automation, a close in the middle of a drag
  // must end that gesture, the window must come and go with open and close,
  // and the sound must stay finite and bounded. A watchdog ends the process
  // with a failure when a call does not come back.
  TVerdict Editor() {
    auto host = Open();
    if (!(host->Effect()->flags & effFlagsHasEditor)) return Skip("the instrument has no editor");
    std::string why;
    std::unique_ptr<TEditorHostWindow> window = TEditorHostWindow::Open(640, 480, why);
    if (!window) return Skip(why + "; the editor needs a window to open in");

    TWatchdog watchdog(120);
    TEditLog log;
    host->EditObserver = [&log](int32_t opcode, int32_t index, float) { log.Add(opcode, index); };
    const int n = host->Effect()->numParams;

    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    TLevel level;
    double longestBlock = 0;
    std::thread audio([&] {
      TPlayer p(*host, 256);
      const auto period = std::chrono::duration<double>(256 / kRate);
      auto next = std::chrono::steady_clock::now();
      for (int b = 0; !stop; ++b) {
        std::vector<Midi> events;
        if (b % 40 == 0) events = Chord(true);
        if (b % 40 == 30) events = Chord(false);
        const auto start = std::chrono::steady_clock::now();
        level.Add(p.Run(256, events));
        longestBlock =
            std::max(longestBlock, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        ++blocks;
        // About real time, as a sound card asks for blocks.
        next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(period);
        std::this_thread::sleep_until(next);
      }
    });
    struct TStopAudio {
      std::atomic<bool>& Stop;
      std::thread& Thread;
      ~TStopAudio() {
        Stop = true;
        if (Thread.joinable()) Thread.join();
      }
    } stopAudio{stop, audio};

    std::mt19937 gen(S.Seed * 6000011u);
    const int rounds = std::max(3, Count(2, 3));
    const int gestures = Count(12, 12);
    int width = 0, height = 0, presses = 0, drags = 0, wheels = 0, changed = 0, stalls = 0, heldAtClose = 0;
    // Where a drag took hold of a control (it began a gesture).
    std::vector<std::pair<int, int>> grips;
    std::vector<float> start(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) start[static_cast<size_t>(i)] = host->GetParameter(i);
    std::vector<bool> moved(static_cast<size_t>(n), false);
    std::string firstBad;
    auto bad = [&](const std::string& what) {
      if (firstBad.empty()) firstBad = "; " + what;
    };
    auto idle = [&](int times = 1) {
      for (int k = 0; k < times; ++k) {
        watchdog.Step("effEditIdle");
        host->Dispatch(effEditIdle);
        window->Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    };
    for (int round = 0; round < rounds; ++round) {
      const bool last = round == rounds - 1;
      watchdog.Step("effEditOpen");
      if (host->Dispatch(effEditOpen, 0, 0, window->Parent()) != 1) {
        bad(Format("effEditOpen answered 0 in round %d", round + 1));
        break;
      }
      if (round == 0) {
        ERect* rect = nullptr;
        watchdog.Step("effEditGetRect");
        host->Dispatch(effEditGetRect, 0, 0, &rect);
        if (rect) {
          width = rect->right - rect->left;
          height = rect->bottom - rect->top;
        }
        if (width <= 0 || height <= 0 || width > 16384 || height > 16384) {
          bad(Format("effEditGetRect gave no usable size (%d x %d) with the editor open", width, height));
          host->Dispatch(effEditClose);
          break;
        }
        window->Resize(width, height);
      }
      for (int k = 0; k < 100 && window->EditorWindows() == 0; ++k) idle();
      if (window->EditorWindows() != 1) {
        bad(Format("%d editor windows in the host window after effEditOpen", window->EditorWindows()));
        host->Dispatch(effEditClose);
        break;
      }
      idle(5);
      const int blocksBefore = blocks;
      std::uniform_int_distribution<int> px(0, width - 1), py(0, height - 1), kind(0, 3), notches(-3, 3);
      for (int g = 0; g < gestures; ++g) {
        const int x = px(gen), y = py(gen);
        switch (kind(gen)) {
          case 0:
          case 1: {  // a drag upwards and a little sideways, released where it ends
            const int begunBefore = log.Summary().Begins;
            window->Press(x, y);
            ++presses;
            idle();
            for (int step = 1; step <= 4; ++step) {
              window->Drag(x + step, y - 8 * step);
              ++drags;
              idle();
            }
            if (log.Summary().Begins > begunBefore) grips.emplace_back(x, y);
            window->Release(x + 4, y - 32);
            break;
          }
          case 2:  // a click
            window->Press(x, y);
            ++presses;
            idle();
            window->Release(x, y);
            break;
          default:
            window->Wheel(x, y, notches(gen) | 1);
            ++wheels;
            break;
        }
        idle(2);
      }
      // Finally a drag that the close interrupts, where an earlier drag took
      // hold of a control (the latest first, since clicks may have turned
      // the page since): its gesture must end with the editor.
      for (size_t k = grips.size(); last && k-- > 0 && heldAtClose == 0;) {
        const auto [x, y] = grips[k];
        window->Press(x, y);
        ++presses;
        idle();
        window->Drag(x, y - 20);
        ++drags;
        idle(3);
        heldAtClose = log.OpenGestures();
        if (heldAtClose == 0) window->Release(x, y - 20);
      }
      idle(3);
      if (blocks == blocksBefore) ++stalls;
      watchdog.Step("effEditClose");
      host->Dispatch(effEditClose);
      window->Pump();
      if (window->EditorWindows() != 0) bad(Format("the editor window outlived effEditClose in round %d", round + 1));
      // The host's idle calls go on while the editor is closed.
      idle(3);
      if (log.OpenGestures() != 0) bad(Format("%d gestures still open after effEditClose", log.OpenGestures()));
    }
    watchdog.Step("the end of the audio thread");
    stop = true;
    audio.join();
    watchdog.Step("");
    host->EditObserver = nullptr;

    const TEditLog::TSummary edits = log.Summary();
    int silent = 0, firstSilent = -1;
    for (int i = 0; i < n; ++i) {
      if (host->GetParameter(i) == start[static_cast<size_t>(i)]) continue;
      ++changed;
      if (edits.Automated.count(i)) continue;
      if (silent++ == 0) firstSilent = i;
    }
    const std::string silentText =
        Format("%d parameters changed without audioMasterAutomate (the first %d, %s)", silent, firstSilent,
               silent ? host->DispatchString(effGetParamName, firstSilent).c_str() : "");
    if (changed == 0) bad("no parameter changed under the mouse");
    if (!grips.empty() && heldAtClose == 0) bad("no drag could be held open over the last close");
    if (edits.Unmatched) bad(Format("%d audioMasterEndEdit without its audioMasterBeginEdit", edits.Unmatched));
    if (edits.Nested) bad(Format("%d audioMasterBeginEdit for a parameter whose gesture was open", edits.Nested));
    if (edits.Begins != edits.Ends) bad(Format("%d gestures begun, %d ended", edits.Begins, edits.Ends));
    // An instrument may move a parameter along with the one edited (as a swap
    // of two positions does); that is worth knowing, but an editor whose edits
    // never reach the host as automation is at fault.
    if (changed > 0 && silent == changed) bad("no changed parameter came with its audioMasterAutomate");
    if (stalls) bad(Format("the audio thread stood still through %d rounds", stalls));
    if (blocks == 0) bad("no audio block was played");
    std::string figures =
        Format(
            "%d opens and closes in a %d x %d window, %d presses, %d drag moves, %d wheel turns; %d parameters "
            "changed, %d gestures begun and %d ended (%d held at the last close, which ended them), %d automations "
            "outside a gesture; %d audio blocks meanwhile, longest %.1f ms; ",
            rounds, width, height, presses, drags, wheels, changed, edits.Begins, edits.Ends, heldAtClose,
            edits.OutsideGesture, blocks.load(), longestBlock * 1e3) +
        level.Text();
    if (silent) figures += "; " + silentText;
    return {firstBad.empty() && level.Bounded(), figures + firstBad};
  }

  TSettings S;
  int Passed = 0, Failed = 0;
};

int Usage() {
  std::fprintf(stderr,
               "usage: talvara validate LIB [--strict] [--seconds S] [--seed N] [--allow-empty I-J,...]\n"
               "                        [--only CHECK,...] [--editor]\n"
               "Drives LIB as strict validators and demanding hosts do and prints one line per check;\n"
               "exits 1 when a check fails. --seconds scales the timed checks (default 2), --seed\n"
               "picks the random parameter sets, MIDI and chunk damage (a failure repeats with the\n"
               "same seed), --allow-empty names parameters whose display text may be empty, --only\n"
               "runs the named checks alone (an instrument that ends the process in one check can\n"
               "still be tried on the others). The editor size is asked only with a display or\n"
               "with --editor, as info does. The editor check opens the editor in a window of its\n"
               "own and needs a display (on Linux, DISPLAY; xvfb-run gives one); without it, SKIP.\n");
  return 2;
}

double Number(const std::string& text, const char* what) {
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (text.empty() || *end || !std::isfinite(v)) throw std::runtime_error(std::string("not a number for ") + what);
  return v;
}

}  // namespace

int Validate(int argc, char** argv) {
  TSettings s;
  try {
    for (int i = 0; i < argc; ++i) {
      const std::string a = argv[i];
      auto value = [&]() -> std::string {
        if (i + 1 >= argc) throw std::runtime_error("option " + a + " needs a value");
        return argv[++i];
      };
      if (a == "--strict") {
        s.Strict = true;
      } else if (a == "--editor") {
        s.AskEditorSize = true;
      } else if (a == "--seconds") {
        s.Seconds = Number(value(), "--seconds");
        if (s.Seconds <= 0 || s.Seconds > 3600) throw std::runtime_error("--seconds must lie in (0, 3600]");
      } else if (a == "--seed") {
        const double seed = Number(value(), "--seed");
        if (seed < 0 || seed > 4294967295.0) throw std::runtime_error("--seed must lie in 0..4294967295");
        s.Seed = static_cast<uint32_t>(seed);
      } else if (a == "--allow-empty") {
        const std::string list = value();
        for (size_t pos = 0; pos < list.size();) {
          size_t comma = list.find(',', pos);
          if (comma == std::string::npos) comma = list.size();
          const std::string item = list.substr(pos, comma - pos);
          pos = comma + 1;
          const size_t dash = item.find('-');
          const int first = static_cast<int>(Number(item.substr(0, dash), "--allow-empty"));
          const int last =
              dash == std::string::npos ? first : static_cast<int>(Number(item.substr(dash + 1), "--allow-empty"));
          s.AllowEmpty.emplace_back(first, last);
        }
      } else if (a == "--only") {
        const std::string list = value();
        for (size_t pos = 0; pos <= list.size();) {
          size_t comma = list.find(',', pos);
          if (comma == std::string::npos) comma = list.size();
          if (comma > pos) s.Only.push_back(list.substr(pos, comma - pos));
          pos = comma + 1;
        }
      } else if (a.rfind("--", 0) == 0 || !s.Library.empty()) {
        return Usage();
      } else {
        s.Library = a;
      }
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "talvara validate: %s\n", e.what());
    return 2;
  }
  if (s.Library.empty()) return Usage();
#ifdef _WIN32
  s.AskEditorSize = true;
#else
  if (const char* display = std::getenv("DISPLAY"); display && *display) s.AskEditorSize = true;
#endif
  // Renders compared bit for bit need the instrument's noise pinned.
  const std::string seed = std::to_string(s.Seed);
#ifdef _WIN32
  _putenv_s("TALVARA_SEED", seed.c_str());
#else
  setenv("TALVARA_SEED", seed.c_str(), 1);
#endif
  return TValidator(s).Run();
}
