// What hosts and players expect of the built library beyond the plain calls:
// muted output is silence, the chunk a host saves holds every edit and loads
// back the same in any instance, display texts are never empty, the
// channel-mode controllers work, and two host threads may call at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "VstHost.h"

namespace {

const char* kLibrary = TALVARA_PLUGIN_PATH;
constexpr double Rate = 44100;
constexpr int Block = 441;  // 10 ms
constexpr int MuteParam = 2;
constexpr int FirstFxParam = 338;
constexpr int FxPositionParams = FirstFxParam + 3;  // seven, FX 3...9
using Bytes = std::vector<uint8_t>;
using Midi = std::array<uint8_t, 3>;

// On the registry defaults: the factory bank leaves its last programs blank.
std::unique_ptr<TVstHost> Open() {
  auto host = std::make_unique<TVstHost>(kLibrary);
  host->Start(Rate, Block);
  host->Dispatch(effSetProgram, 0, host->Effect()->numPrograms - 1);
  return host;
}

// Plays blocks of 10 ms; events are sent at the start of the block they name.
struct TScript {
  struct TEvent {
    int Block;
    Midi Bytes;
  };
  std::vector<TEvent> Events;
  TScript& At(double seconds, Midi m) {
    Events.push_back({static_cast<int>(std::lround(seconds * 100)), m});
    return *this;
  }
};

// Peak of each 10 ms block.
std::vector<double> Play(TVstHost& host, const TScript& script, double seconds) {
  const int blocks = static_cast<int>(std::lround(seconds * 100));
  std::vector<double> peaks;
  std::vector<float> l(Block), r(Block);
  for (int b = 0; b < blocks; ++b) {
    std::vector<Midi> messages;
    std::vector<int> offsets;
    for (const auto& e : script.Events)
      if (e.Block == b) {
        messages.push_back(e.Bytes);
        offsets.push_back(0);
      }
    if (!messages.empty()) host.SendMidi(messages, offsets);
    host.ProcessBlock(l.data(), r.data(), Block);
    double p = 0;
    for (int i = 0; i < Block; ++i) p = std::max({p, double(std::fabs(l[i])), double(std::fabs(r[i]))});
    peaks.push_back(p);
  }
  return peaks;
}

// Empty when equal, else where the two first differ.
std::string Difference(const Bytes& a, const Bytes& b) {
  if (a == b) return {};
  size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size()) + ", first difference at byte " +
         std::to_string(i);
}

double PeakAt(const std::vector<double>& peaks, double seconds) {
  return peaks.at(static_cast<size_t>(std::lround(seconds * 100)));
}

// ---- muted output ----

TEST(MutedOutput, ReplacingWritesSilenceAndAccumulatingAddsNothing) {
  struct TCase {
    const char* How;
    bool ByController;
    bool Replacing;
  };
  for (const TCase c : {TCase{"parameter, replacing", false, true}, TCase{"parameter, accumulating", false, false},
                        TCase{"CC 18, replacing", true, true}, TCase{"CC 18, accumulating", true, false}}) {
    SCOPED_TRACE(c.How);
    auto host = Open();
    Play(*host, TScript().At(0, {0x90, 60, 100}), 0.2);
    if (c.ByController) {
      host->SendMidi({{0xB0, 18, 127}}, {0});
      std::vector<float> l(Block), r(Block);
      host->ProcessBlock(l.data(), r.data(), Block);
    } else {
      host->SetParameter(MuteParam, 1.0f);
    }
    ASSERT_EQ(host->GetParameter(MuteParam), 1.0f);
    std::vector<float> l(Block, 0.25f), r(Block, 0.25f);
    host->ProcessBlock(l.data(), r.data(), Block, c.Replacing);
    const float expected = c.Replacing ? 0.0f : 0.25f;
    for (int i = 0; i < Block; ++i) {
      ASSERT_EQ(l[i], expected) << "frame " << i;
      ASSERT_EQ(r[i], expected) << "frame " << i;
    }
  }
}

// A muted instance that loads a state with Mute off plays again, as its Mute
// parameter then says.
TEST(MutedOutput, LoadingAnUnmutedStateUnmutes) {
  Bytes bank;
  {
    auto source = Open();
    bank = source->GetChunk(false);
  }
  auto host = Open();
  host->SetParameter(MuteParam, 1.0f);
  Play(*host, TScript(), 0.05);
  ASSERT_GT(host->SetChunk(bank, false), 0);
  EXPECT_EQ(host->GetParameter(MuteParam), 0.0f);
  const auto peaks = Play(*host, TScript().At(0.02, {0x90, 60, 100}), 0.3);
  EXPECT_GT(*std::max_element(peaks.begin(), peaks.end()), 0.01);
}

// ---- channel-mode controllers ----

class Controllers : public ::testing::Test {
 protected:
  void SetUp() override { host = Open(); }
  std::unique_ptr<TVstHost> host;
};

TEST_F(Controllers, SustainPedalHoldsReleasedNotesUntilItComesUp) {
  const Midi down = {0xB0, 64, 127}, up = {0xB0, 64, 0};
  const auto plain = Play(*Open(), TScript().At(0.05, {0x90, 60, 100}).At(0.5, {0x80, 60, 0}), 2.0);
  const auto held =
      Play(*host, TScript().At(0.05, {0x90, 60, 100}).At(0.3, down).At(0.5, {0x80, 60, 0}).At(1.2, up), 2.0);
  const double level = PeakAt(plain, 0.45);
  ASSERT_GT(level, 0.01);
  EXPECT_LT(PeakAt(plain, 1.1), 0.1 * level) << "without the pedal the note has faded";
  EXPECT_GT(PeakAt(held, 1.1), 0.8 * level) << "the pedal keeps the released note sounding";
  EXPECT_LT(PeakAt(held, 1.9), 0.1 * level) << "the note fades once the pedal comes up";
}

TEST_F(Controllers, ANoteStruckAgainUnderThePedalStartsAnew) {
  const Midi down = {0xB0, 64, 127}, up = {0xB0, 64, 0};
  const auto peaks = Play(*host,
                          TScript()
                              .At(0.05, {0x90, 60, 100})
                              .At(0.1, down)
                              .At(0.3, {0x80, 60, 0})
                              .At(0.6, {0x90, 60, 100})
                              .At(0.8, {0x80, 60, 0})
                              .At(1.0, up),
                          2.0);
  const double level = PeakAt(peaks, 0.25);
  ASSERT_GT(level, 0.01);
  EXPECT_GT(PeakAt(peaks, 0.9), 0.8 * level);
  EXPECT_LT(PeakAt(peaks, 1.9), 0.1 * level) << "neither the old voice nor the new one is left hanging";
}

TEST_F(Controllers, AllNotesOffReleasesEveryNoteAndAllSoundOffSilencesAtOnce) {
  struct TCase {
    int Controller;
    double LevelAfter10ms;  // fraction of the held level, at most
    double LevelAfter1s;
  };
  for (const TCase c : {TCase{123, 2.0, 0.1}, TCase{120, 1e-6, 1e-6}}) {
    SCOPED_TRACE(c.Controller);
    auto h = Open();
    const Midi pedal = {0xB0, 64, 127};
    const auto peaks = Play(*h,
                            TScript()
                                .At(0.05, {0x90, 60, 100})
                                .At(0.05, {0x91, 64, 100})
                                .At(0.05, {0x9F, 67, 100})
                                .At(0.1, pedal)
                                .At(0.5, {0xB3, static_cast<uint8_t>(c.Controller), 0}),
                            2.0);
    const double level = PeakAt(peaks, 0.45);
    ASSERT_GT(level, 0.01);
    EXPECT_LE(PeakAt(peaks, 0.52), c.LevelAfter10ms * level);
    EXPECT_LE(PeakAt(peaks, 1.5), c.LevelAfter1s * level);
  }
}

// Frequency of the left channel from its rising zero crossings.
double Frequency(TVstHost& host, double seconds) {
  std::vector<float> l(Block), r(Block), all;
  for (int b = 0; b < static_cast<int>(seconds * 100); ++b) {
    host.ProcessBlock(l.data(), r.data(), Block);
    all.insert(all.end(), l.begin(), l.end());
  }
  double first = -1, last = -1;
  int crossings = 0;
  for (size_t i = 1; i < all.size(); ++i)
    if (all[i - 1] < 0 && all[i] >= 0) {
      const double t = double(i - 1) + all[i - 1] / (all[i - 1] - all[i]);
      if (first < 0) first = t;
      last = t;
      ++crossings;
    }
  return crossings < 2 ? 0 : (crossings - 1) * Rate / (last - first);
}

TEST_F(Controllers, ResetControllersCentresTheBendAndLiftsThePedal) {
  host->SendMidi({{0x90, 69, 100}}, {0});
  const double plain = Frequency(*host, 0.3);
  host->SendMidi({{0xE0, 0x7F, 0x7F}}, {0});
  Frequency(*host, 0.05);
  const double bent = Frequency(*host, 0.3);
  host->SendMidi({{0xB0, 64, 127}, {0x80, 69, 0}, {0xB0, 121, 0}}, {0, 0, 0});
  Frequency(*host, 0.05);
  const double reset = Frequency(*host, 0.3);
  EXPECT_GT(bent, plain * 1.05);
  EXPECT_NEAR(reset, plain, plain * 0.005);
  // The pedal is up, so the note released under it fades.
  const auto tail = Play(*host, TScript(), 1.5);
  EXPECT_LT(tail.back(), 1e-3);
}

// ---- the state a host saves ----

// Random values for every parameter but the framework's own, reproducible by seed;
// the effect positions get the values that do not form an order as often as the others.
void SetRandomValues(TVstHost& host, uint32_t seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  const int n = host.Effect()->numParams;
  for (int i = 10; i < n; ++i) host.SetParameter(i, unit(gen));
}

// Programs are applied at the first processing call; a few blocks settle everything.
TRenderResult RenderChord(TVstHost& host) {
  return host.Render({{60, 0.02, 0.3, 100, 0}, {67, 0.05, 0.3, 90, 0}}, 0.5);
}

TEST(HostState, BlankProgramKeepsEveryEditThroughItsChunks) {
  auto host = Open();
  ASSERT_EQ(host->DispatchString(effGetProgramName), "") << "the last factory program is blank";
  const std::vector<std::pair<int, float>> edits = {{10, 0.25f}, {27, 0.5f}, {85, 0.75f}, {500, 0.125f}};
  for (const auto& [index, value] : edits) host->SetParameter(index, value);
  const Bytes program = host->GetChunk(true);
  const Bytes bank = host->GetChunk(false);
  EXPECT_GT(program.size(), 14u + 4 * 600) << "a blank program's chunk carries its values";

  for (bool asProgram : {true, false}) {
    SCOPED_TRACE(asProgram ? "program chunk" : "bank chunk");
    // Into a fresh instance, and into the same instance after other changes.
    auto fresh = Open();
    ASSERT_GT(fresh->SetChunk(asProgram ? program : bank, asProgram), 0);
    for (const auto& [index, value] : edits) EXPECT_EQ(fresh->GetParameter(index), value) << index;
    for (const auto& [index, value] : edits) host->SetParameter(index, 1.0f - value);
    ASSERT_GT(host->SetChunk(asProgram ? program : bank, asProgram), 0);
    for (const auto& [index, value] : edits) EXPECT_EQ(host->GetParameter(index), value) << index;
  }
}

// The effect positions of many random sets are no order at all; whatever order
// the loading instance had, the state comes back the same.
TEST(HostState, EveryParameterSetSavesLoadsAndSavesByteIdentical) {
  for (uint32_t seed = 1; seed <= 6; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    auto source = Open();
    SetRandomValues(*source, seed);
    const Bytes bank = source->GetChunk(false);
    const Bytes program = source->GetChunk(true);
    source.reset();

    // Loaded into a fresh instance and into one whose rack was reordered by other values.
    auto fresh = Open();
    ASSERT_GT(fresh->SetChunk(bank, false), 0);
    RenderChord(*fresh);
    EXPECT_EQ(Difference(fresh->GetChunk(false), bank), "");
    EXPECT_EQ(Difference(fresh->GetChunk(true), program), "");

    auto used = Open();
    SetRandomValues(*used, seed + 1000);
    ASSERT_GT(used->SetChunk(bank, false), 0);
    RenderChord(*used);
    EXPECT_EQ(Difference(used->GetChunk(false), bank), "");
    for (int i = FxPositionParams; i < FxPositionParams + 7; ++i)
      EXPECT_EQ(used->GetParameter(i), fresh->GetParameter(i)) << "position parameter " << i;
  }
}

// ---- display texts ----

// Hosts show these texts in generic editors and automation lanes: a value past
// the end of a list shows what plays there.

TEST(DisplayTexts, NoParameterShowsAnEmptyTextAnywhereInItsRange) {
  auto host = Open();
  const int n = host->Effect()->numParams;
  std::vector<std::string> empty;
  for (int i = 0; i < n; ++i) {
    const float before = host->GetParameter(i);
    for (int step = 0; step <= 200; ++step) {
      host->SetParameter(i, step / 200.0f);
      if (host->DispatchString(effGetParamDisplay, i).empty()) {
        empty.push_back(std::to_string(i) + " " + host->DispatchString(effGetParamName, i) + " at " +
                        std::to_string(step / 200.0));
        break;
      }
    }
    host->SetParameter(i, before);
  }
  // The rack positions show an empty text on purpose for the values 7...12.
  std::vector<std::string> unexpected;
  for (const std::string& e : empty) {
    const int index = std::stoi(e);
    if (index < FxPositionParams || index >= FxPositionParams + 7) unexpected.push_back(e);
  }
  EXPECT_EQ(empty.size() - unexpected.size(), 7u);
  std::string list;
  for (const std::string& e : unexpected) list += "\n  " + e;
  EXPECT_TRUE(unexpected.empty()) << unexpected.size() << " parameters:" << list;
}

// ---- two host threads at once ----

// One thread saves the project (bank chunks) as hosts with background saving
// do, while another changes programs, names and program chunks and asks for the
// editor's size; the audio thread plays. The saved chunk must stay as handed
// out until the next bank request, and nothing may crash (a thread-sanitizer
// build of this test sees every unguarded access).
TEST(HostThreads, SavingWhileAnotherThreadChangesProgramsAndChunks) {
  auto host = Open();
  const Bytes program = host->GetChunk(true);
  std::atomic<bool> stop{false};
  std::atomic<int> changed{0}, saves{0};

  std::thread saver([&] {
    while (!stop) {
      void* data = nullptr;
      const intptr_t size = host->Dispatch(effGetChunk, 0, 0, &data);
      if (size <= 0 || !data) {
        ++changed;
        continue;
      }
      const Bytes copy(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
      std::this_thread::yield();
      if (std::memcmp(copy.data(), data, copy.size()) != 0) ++changed;
      ++saves;
    }
  });
  std::thread editor([&] {
    char name[64];
    for (int k = 0; !stop; ++k) {
      host->Dispatch(effSetProgram, 0, k % 8);
      const std::string text = "Name " + std::to_string(k);
      host->Dispatch(effSetProgramName, 0, 0, const_cast<char*>(text.c_str()));
      host->Dispatch(effGetProgramName, 0, 0, name);
      host->Dispatch(effGetProgramNameIndexed, k % 128, 0, name);
      host->Dispatch(effSetChunk, 1, static_cast<intptr_t>(program.size()), const_cast<uint8_t*>(program.data()));
      void* data = nullptr;
      host->Dispatch(effGetChunk, 1, 0, &data);
      ERect* rect = nullptr;
      host->Dispatch(effEditGetRect, 0, 0, &rect);
      host->Dispatch(effGetParamDisplay, k % 628, 0, name);
    }
  });
  std::vector<float> l(Block), r(Block);
  bool finite = true;
  for (int b = 0; b < 3000; ++b) {
    if (b % 20 == 0) host->SendMidi({{0x90, static_cast<uint8_t>(48 + b / 20 % 24), 100}}, {0});
    if (b % 20 == 10) host->SendMidi({{0x80, static_cast<uint8_t>(48 + b / 20 % 24), 0}}, {0});
    host->ProcessBlock(l.data(), r.data(), Block);
    for (int i = 0; i < Block; ++i) finite = finite && std::isfinite(l[i]) && std::isfinite(r[i]);
  }
  stop = true;
  saver.join();
  editor.join();
  EXPECT_TRUE(finite);
  EXPECT_GT(saves.load(), 0);
  EXPECT_EQ(changed.load(), 0) << "bank chunks changed or vanished while the saving thread held them";
}

}  // namespace
