// A clear must forget all a line held, however far the line reached before,
// also where it zeroes the old samples only as the position comes to them:
// an effect that was cleared sounds exactly like one that never ran.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "fx/effects/DSPReverbX.h"
#include "fx/effects/DSPXChorus.h"
#include "fx/effects/DSPXDelay.h"
#include "fx/effects/DSPXPhaser.h"
#include "fx/effects/DelayLines.h"

namespace {

struct ClearCase {
  const char* Name;
  std::function<std::unique_ptr<TDSPStereoEffect>()> Make;
  // Settings of the run that fills the lines; then the settings both runs
  // share, reached through the forgetting step on the used one.
  std::function<void(TDSPStereoEffect&)> Fill, Settle, Forget;
  int Chunks;  // of each run: long enough for every line to come round
};

template <class T>
std::unique_ptr<TDSPStereoEffect> Make(TSampleRateInfo& info) {
  auto e = std::make_unique<T>();
  e->SetRateInfo(info);
  return e;
}

template <class T>
T& As(TDSPStereoEffect& e) {
  return static_cast<T&>(e);
}

// Every chunk reads the same stretch of the shared noise in both runs.
std::vector<float> RunChunks(TDSPStereoEffect& e, int chunks, int n, bool loud) {
  std::vector<float> out, left(n), right(n);
  for (int c = 0; c < chunks; ++c) {
    for (int i = 0; i < n; ++i) {
      const long k = static_cast<long>(c) * n + i;
      left[i] = loud ? std::sin(0.05f * k) : (k == 0 ? 1.0f : 0.0f);
      right[i] = loud ? std::cos(0.03f * k) : (k == 7 ? -0.5f : 0.0f);
    }
    SetNoiseCursor(0);
    e.ProcessStereoChunk(left.data(), right.data());
    out.insert(out.end(), left.begin(), left.end());
    out.insert(out.end(), right.begin(), right.end());
  }
  return out;
}

class LineClear : public ::testing::TestWithParam<int> {};

TEST_P(LineClear, AClearedEffectSoundsLikeAFreshOne) {
  TSampleRateInfo info(GetParam(), GetParam() / 1000);
  const int n = info.ChunkSize;
  const ClearCase cases[] = {
      {"ReverbModeAndSizeAfterTheLongestLines", [&] { return Make<TDSPReverbX>(info); },
       [](TDSPStereoEffect& e) {
         As<TDSPReverbX>(e).SetPreDelay(127);
         As<TDSPReverbX>(e).SetMode(1);
         As<TDSPReverbX>(e).SetSize(127);
       },
       [](TDSPStereoEffect& e) { As<TDSPReverbX>(e).SetPreDelay(70); },
       [](TDSPStereoEffect& e) {
         As<TDSPReverbX>(e).SetSize(40);
         As<TDSPReverbX>(e).SetMode(2);
       },
       700},
      {"ReverbAllSoundOff", [&] { return Make<TDSPReverbX>(info); },
       [](TDSPStereoEffect& e) { As<TDSPReverbX>(e).SetMode(4); },
       [](TDSPStereoEffect& e) {
         As<TDSPReverbX>(e).SetPreDelay(60);
         As<TDSPReverbX>(e).SetMode(4);
       },
       [](TDSPStereoEffect& e) { e.ClearState(); }, 200},
      {"DelayAllSoundOff", [&] { return Make<TDSPXDelay>(info); },
       [](TDSPStereoEffect& e) {
         As<TDSPXDelay>(e).SetLengthLeft(2048);
         As<TDSPXDelay>(e).SetLengthRight(700);
       },
       [](TDSPStereoEffect& e) {
         As<TDSPXDelay>(e).SetLengthLeft(1200);  // beyond the line: its whole length
         As<TDSPXDelay>(e).SetLengthRight(900);
       },
       [](TDSPStereoEffect& e) { e.ClearState(); }, 4200},
      {"PhaserStageCount", [&] { return Make<TDSPXPhaser>(info); },
       [](TDSPStereoEffect& e) { As<TDSPXPhaser>(e).SetShift(250); },
       [](TDSPStereoEffect& e) {
         // Depth 0 keeps the coefficient off the LFO, which the used run has moved on.
         As<TDSPXPhaser>(e).SetDepthLeft(0);
         As<TDSPXPhaser>(e).SetDepthRight(0);
         As<TDSPXPhaser>(e).SetShift(-120);
       },
       [](TDSPStereoEffect& e) { As<TDSPXPhaser>(e).SetStagesLeft(10); }, 400},
      {"ChorusAllSoundOff", [&] { return Make<TDSPXChorus>(info); },
       [](TDSPStereoEffect& e) {
         // Still taps: the used run's LFOs have moved on.
         auto& c = As<TDSPXChorus>(e);
         for (auto slot : {TDSPXChorus::Left1, TDSPXChorus::Left2, TDSPXChorus::Right1, TDSPXChorus::Right2})
           c.Lfo(slot).SetAmplitude(0);
         c.SetLengthLeft(1000);
       },
       [](TDSPStereoEffect& e) { As<TDSPXChorus>(e).SetLengthLeft(400); }, [](TDSPStereoEffect& e) { e.ClearState(); },
       600},
  };
  for (const ClearCase& c : cases) {
    auto used = c.Make();
    c.Fill(*used);
    RunChunks(*used, c.Chunks, n, true);
    c.Settle(*used);
    c.Forget(*used);
    auto fresh = c.Make();
    c.Fill(*fresh);
    c.Settle(*fresh);
    c.Forget(*fresh);
    const std::vector<float> a = RunChunks(*used, c.Chunks, n, false);
    const std::vector<float> b = RunChunks(*fresh, c.Chunks, n, false);
    EXPECT_EQ(a, b) << c.Name;
    double energy = 0;
    for (float x : b) energy += double(x) * x;
    EXPECT_GT(energy, 0) << c.Name << ": the check needs a sound";
  }
}

INSTANTIATE_TEST_SUITE_P(Rates, LineClear, ::testing::Values(44100, 192000));

}  // namespace

namespace {

struct TLengthChangeCase {
  const char* Name;
  std::function<std::unique_ptr<TDSPStereoEffect>()> Make;
  std::function<void(TDSPStereoEffect&)> Fill;
  // The length change made before the given chunk of the run after the clear.
  std::function<void(TDSPStereoEffect&, int chunk)> Move;
  int Chunks;
};

class LazyLineClear : public ::testing::TestWithParam<int> {};

// Positions go on after the clear and lengths change before a line has come
// round once, so what is read depends on where the old samples were: the
// lazy clear must still read silence wherever the old content was.
TEST_P(LazyLineClear, MatchesLinesGivenBackToTheSystemThroughLengthChanges) {
  TSampleRateInfo info(GetParam(), GetParam() / 1000);
  const int n = info.ChunkSize;
  const TLengthChangeCase cases[] = {
      {"Delay", [&] { return Make<TDSPXDelay>(info); },
       [](TDSPStereoEffect& e) {
         As<TDSPXDelay>(e).SetLengthLeft(2048);
         As<TDSPXDelay>(e).SetLengthRight(1500);
       },
       [](TDSPStereoEffect& e, int c) {
         // Shorter than the position (back to 0), then longer than any before.
         static const int left[] = {2048, 40, 300, 2048, 7, 900};
         static const int right[] = {10, 1500, 600, 20, 2048, 333};
         if (c % 150 == 0) {
           As<TDSPXDelay>(e).SetLengthLeft(left[(c / 150) % 6]);
           As<TDSPXDelay>(e).SetLengthRight(right[(c / 150) % 6]);
         }
       },
       4500},
      {"Phaser", [&] { return Make<TDSPXPhaser>(info); }, [](TDSPStereoEffect& e) { As<TDSPXPhaser>(e).SetShift(254); },
       [](TDSPStereoEffect& e, int c) {
         static const float shift[] = {254, 30, -200, 254, -5, 120};
         if (c % 60 == 0) As<TDSPXPhaser>(e).SetShift(shift[(c / 60) % 6]);
       },
       900},
  };
  for (const TLengthChangeCase& c : cases) {
    auto lazy = c.Make();
    auto given = c.Make();
    for (auto* e : {lazy.get(), given.get()}) {
      c.Fill(*e);
      RunChunks(*e, c.Chunks, n, true);
    }
    lazy->ClearState();
    // Fresh zero pages under the same lengths and positions.
    given->ReturnLinePages();
    given->ClearState();
    std::vector<float> a, b;
    for (int k = 0; k < c.Chunks; ++k) {
      c.Move(*lazy, k);
      c.Move(*given, k);
      const std::vector<float> x = RunChunks(*lazy, 1, n, k == 0 ? false : true);
      const std::vector<float> y = RunChunks(*given, 1, n, k == 0 ? false : true);
      a.insert(a.end(), x.begin(), x.end());
      b.insert(b.end(), y.begin(), y.end());
    }
    EXPECT_EQ(a, b) << c.Name;
  }
}

INSTANTIATE_TEST_SUITE_P(Rates, LazyLineClear, ::testing::Values(44100, 192000));

}  // namespace

// The line on its own against a plain array cleared at once: a reader going
// round at lengths that change (and restart it at 0 when they shrink below
// it), chunks of any size, clears at any moment, lazy or at once.
TEST(DelayLine, ReadsWhatALineClearedAtOnceHolds) {
  constexpr int Capacity = 1000;
  std::vector<float> memory(Capacity), reference(Capacity);
  uint32_t seed = 1;
  auto next = [&](int range) {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<int>((seed >> 8) % static_cast<uint32_t>(range));
  };
  int wrong = 0;
  for (int trial = 0; trial < 2000 && wrong == 0; ++trial) {
    std::fill(memory.begin(), memory.end(), 0.0f);
    std::fill(reference.begin(), reference.end(), 0.0f);
    TDelayLine line;
    line.Attach(memory.data(), Capacity);
    int length = 1 + next(Capacity - 1), pos = 0;
    float value = 1;
    for (int step = 0; step < 200 && wrong == 0; ++step) {
      const int r = next(12);
      if (r == 0 || r == 1) {
        if (r == 0)
          line.ClearLazily();
        else
          line.Clear();
        std::fill(reference.begin(), reference.end(), 0.0f);
      } else if (r < 5) {
        length = 1 + next(r == 2 ? 40 : Capacity - 1);
        if (pos >= length) pos = 0;
      }
      const int n = 1 + next(60);
      line.Prepare(pos, n, length);
      for (int i = 0; i < n; ++i) {
        if (memory[pos] != reference[pos]) ++wrong;
        memory[pos] = reference[pos] = value++;
        if (++pos >= length) pos = 0;
      }
      if (step % 20 == 0)
        for (int k = line.Dirty; k < Capacity; ++k) wrong += memory[k] != 0.0f;  // zero above Dirty
    }
  }
  EXPECT_EQ(wrong, 0);
}
